// The Fortran layouts: the E24.17 and D24.17 edit descriptors in fields of 25
// (1X, E24.17), the identifier as I8. Fortran's E form writes a leading "0."
// and all 17 significant digits after the point; an exponent beyond 99 loses
// its letter (0.12345678901234567-100), as the standard has it. And F25.17,
// a fixed point with 17 decimals whatever the magnitude: up to 23 digits,
// more than a double's 17 significant ones, which Fortran writes from the
// double's exact binary value; the digits past the 17 drawn are random here,
// as that tail looks. And G25.17, which writes a value from 0.1 to 10^17 in
// the F form of its 17 significant digits, the point where the magnitude puts
// it, right-aligned in 21 bytes and followed by 4 blanks, and any other in
// the E form: the point moves from line to line, and a field's value
// changes from one form to the other (as list-directed output does too).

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

// [-]w.ddddddddddddddddd, 17 decimals, right-aligned in 25 bytes: the drawn
// digits where they fall, random ones after them, and the decimals of a value
// below 10^-1 cut at the 17th (every drawn value has at most 6 whole digits
// with its sign, and fits).
char* put_fortran_f(char* out, const decimal_real& value, random_source& random)
{
    constexpr int decimals = 17;
    char digits[significant_digits + 1];
    if (value.mantissa == 0)
        std::memset(digits, '0', significant_digits);
    else
        std::to_chars(digits, digits + significant_digits, value.mantissa);
    const int power = leading_power(value);  // of digits[0]
    const bool minus = value.negative && value.mantissa != 0;
    const int whole_count = power >= 0 ? power + 1 : 1;
    out = put_blanks(out, 25 - ((minus ? 1 : 0) + whole_count + 1 + decimals));
    if (minus)
        *out++ = '-';
    // The digit of the place 10^place: drawn, 0 before the drawn ones, random past them.
    auto digit_at = [&](int place) {
        const int k = power - place;
        if (k < 0)
            return '0';
        if (k < significant_digits && value.mantissa != 0)
            return digits[k];
        return value.mantissa == 0 ? '0' : static_cast<char>('0' + random.below(10));
    };
    for (int place = whole_count - 1; place >= 0; --place)
        *out++ = digit_at(place);
    *out++ = '.';
    for (int place = -1; place >= -decimals; --place)
        *out++ = digit_at(place);
    return out;
}

// Gw.d with w = 25, d = 17: a value of k whole digits (0 for one below 1) as
// F(w-4).(d-k) and 4 blanks, 0 as F(w-4).(d-1) and 4 blanks, and one below
// 0.1 (or from 10^d on) as Ew.d.
char* put_fortran_g(char* out, const decimal_real& value)
{
    constexpr int width = 25;
    constexpr int trailing_blanks = 4;
    const int power = leading_power(value);
    if (value.mantissa != 0 && (power < -1 || power >= significant_digits))
        return put_fortran_e(out, value, 'E', width);
    char digits[significant_digits + 1];
    int whole_count = 0;  // of the digits drawn
    int decimals = 0;
    if (value.mantissa == 0) {
        std::memset(digits, '0', significant_digits);
        decimals = significant_digits - 1;
    } else {
        std::to_chars(digits, digits + significant_digits, value.mantissa);
        whole_count = power + 1;
        decimals = significant_digits - whole_count;
    }
    const bool minus = value.negative && value.mantissa != 0;
    // A value below 1 is written with its "0." (the F form may leave that 0 out; most compilers write it).
    const int length = (minus ? 1 : 0) + (whole_count == 0 ? 1 : whole_count) + 1 + decimals;
    out = put_blanks(out, width - trailing_blanks - length);
    if (minus)
        *out++ = '-';
    if (whole_count == 0)
        *out++ = '0';
    else
        out = put_text(out, {digits, static_cast<std::size_t>(whole_count)});
    *out++ = '.';
    out = put_text(out, {digits + whole_count, static_cast<std::size_t>(decimals)});
    return put_blanks(out, trailing_blanks);
}

char* record_g(char* out, const line_context& line, const orbit& body)
{
    out = put_unsigned(out, body.identifier, 8);
    for (const auto& value : body.values)
        out = put_fortran_g(out, value);
    return put_text(out, line.line_end);
}

char* record_f(char* out, const line_context& line, const orbit& body)
{
    out = put_unsigned(out, body.identifier, 8);
    for (const auto& value : body.values)
        out = put_fortran_f(out, value, line.random);
    return put_text(out, line.line_end);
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
const layout fortran_f_layout{"fortran-f",
                              "fortran-f Fortran's F25.17, 17 decimals at any magnitude (311.57380477239041738)\n",
                              header<'E'>, record_f};
const layout fortran_g_layout{"fortran-g",
                              "fortran-g Fortran's G25.17: from 0.1 on the F form, its point moving with\n"
                              "                  the magnitude (311.57380477239042    ), else the E form\n",
                              header<'E'>, record_g};

}  // namespace generator
