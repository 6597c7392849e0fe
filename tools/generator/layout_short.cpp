// The short layout: short fixed decimals, single blanks.

#include "formatters.h"
#include "layouts.h"

#include <cstddef>

namespace generator {

namespace {

char* header(char* out, const line_context& line, const block_start& block)
{
    // The time is written from its integer, so no digit is cut; the fixed .0 makes it read as a
    // real.
    out = put_unsigned(out, block.time, 0);
    out = put_text(out, ".0 ");
    out = put_unsigned(out, block.bodies, 0);
    return put_text(out, line.line_end);
}

char* record(char* out, const line_context& line, const orbit& body)
{
    out = put_unsigned(out, body.identifier, 4);
    for (std::size_t column = 0; column < body.values.size(); ++column) {
        *out++ = ' ';
        // The leading zero counts as a digit: with 7, 0.12345678 gives 0.123456 and 12.345678
        // gives 12.34567, both truncated.
        out = put_fixed(out, body.values[column], column == 0 ? 8 : 7);
    }
    return put_text(out, line.line_end);
}

}  // namespace

const layout short_layout{"short", "short     short fixed decimals, single blanks\n", header, record};

}  // namespace generator
