// The moving layout: 17 significant digits in fields of 26, the point moving
// with the magnitude.

#include "formatters.h"
#include "layouts.h"

namespace generator {

namespace {

char* header(char* out, const line_context& line, const block_start& block)
{
    // The magnitude must stay below 10^17, since only 17 digits are there to put before the point.
    out = put_moving_point(out, block.time_value, 26);
    out = put_unsigned(out, block.bodies, 12);
    return put_text(out, line.line_end);
}

char* record(char* out, const line_context& line, const orbit& body)
{
    out = put_unsigned(out, body.identifier, 12);
    // No separator is needed: the longest text, a negative E form, takes 24 characters and leaves
    // two blanks. 0.05 becomes 5.0000000000000000E-002, 23 characters after three blanks.
    for (const auto& value : body.values)
        out = put_moving_point(out, value, 26);
    return put_text(out, line.line_end);
}

}  // namespace

const layout moving_layout{"moving",
                           "moving    17 significant digits in fields of 26, the point moving with the\n"
                           "                  magnitude, E form with a 3-digit exponent below 0.1\n",
                           header, record};

}  // namespace generator
