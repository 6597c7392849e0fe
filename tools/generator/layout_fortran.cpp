// The Fortran layouts: the E24.17 and D24.17 edit descriptors in fields of 25
// (1X, E24.17), the identifier as I8. Fortran's E form writes a leading "0."
// and all 17 significant digits after the point; an exponent beyond 99 loses
// its letter (0.12345678901234567-100), as the standard has it.

#include "formatters.h"
#include "layouts.h"

#include <cstring>

namespace generator {

namespace {

// 0.ddddddddddddddddd{E|D}+xx, right-aligned in width.
char* put_fortran_e(char* out, const decimal_real& value, char letter, int width)
{
    const bool minus = value.negative && value.mantissa != 0;
    const int exponent = value.mantissa == 0 ? 0 : leading_power(value) + 1;
    const unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    const int length = (minus ? 1 : 0) + 2 + significant_digits + 4;
    out = put_blanks(out, width - length);
    if (minus)
        *out++ = '-';
    *out++ = '0';
    *out++ = '.';
    if (value.mantissa == 0)
        std::memset(out, '0', significant_digits);
    else
        std::to_chars(out, out + significant_digits, value.mantissa);
    out += significant_digits;
    if (magnitude < 100)
        *out++ = letter;
    *out++ = exponent < 0 ? '-' : '+';
    if (magnitude < 10)
        *out++ = '0';
    return std::to_chars(out, out + 3, magnitude).ptr;
}

template <char letter>
char* header(char* out, const line_context& line, const block_start& block)
{
    out = put_fortran_e(out, block.time_value, letter, 24);
    out = put_unsigned(out, block.bodies, 9);
    return put_text(out, line.line_end);
}

template <char letter>
char* record(char* out, const line_context& line, const orbit& body)
{
    out = put_unsigned(out, body.identifier, 8);
    for (const auto& value : body.values)
        out = put_fortran_e(out, value, letter, 25);
    return put_text(out, line.line_end);
}

}  // namespace

const layout fortran_e_layout{"fortran-e",
                              "fortran-e Fortran's E24.17 in fields of 25 (0.74221290304772333E+03)\n"
                              "        fortran-d the same with D exponents (0.74221290304772333D+03)\n",
                              header<'E'>, record<'E'>};
const layout fortran_d_layout{"fortran-d", "", header<'D'>, record<'D'>};

}  // namespace generator
