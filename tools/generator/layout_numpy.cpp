// The numpy layout: numpy.savetxt's default format, %.18e apart by one blank.
// It writes 19 significant digits of the double; the two beyond the 17 drawn
// are random, as the tail of a double's decimal expansion looks.

#include "formatters.h"
#include "layouts.h"

#include <cstring>

namespace generator {

namespace {

// d.dddddddddddddddddde+xx: %.18e.
char* put_numpy(char* out, const decimal_real& value, random_source& random)
{
    if (value.negative && value.mantissa != 0)
        *out++ = '-';
    int exponent = 0;
    if (value.mantissa == 0) {
        std::memset(out, '0', significant_digits + 3);
    } else {
        exponent = leading_power(value);
        std::to_chars(out + 1, out + 1 + significant_digits, value.mantissa);
        out[0] = out[1];
        const auto tail = static_cast<unsigned>(random.below(100));
        out[significant_digits + 1] = static_cast<char>('0' + tail / 10);
        out[significant_digits + 2] = static_cast<char>('0' + tail % 10);
    }
    out[1] = '.';
    out += significant_digits + 3;
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    if (magnitude < 10)
        *out++ = '0';
    return std::to_chars(out, out + 3, magnitude).ptr;
}

char* header(char* out, const line_context& line, const block_start& block)
{
    out = put_numpy(out, block.time_value, line.random);
    *out++ = ' ';
    out = put_unsigned(out, block.bodies, 0);
    return put_text(out, line.line_end);
}

char* record(char* out, const line_context& line, const orbit& body)
{
    out = put_unsigned(out, body.identifier, 0);
    for (const auto& value : body.values) {
        *out++ = ' ';
        out = put_numpy(out, value, line.random);
    }
    return put_text(out, line.line_end);
}

}  // namespace

const layout numpy_layout{"numpy", "numpy     numpy.savetxt's default %.18e, apart by one blank\n", header, record};

}  // namespace generator
