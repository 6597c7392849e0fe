// The column layout: one value per line.

#include "formatters.h"
#include "layouts.h"

namespace generator {

namespace {

char* header(char* out, const line_context& line, const block_start& block)
{
    out = put_shortest(out, block.time_value, 17);
    out = put_text(out, line.line_end);
    out = put_unsigned(out, block.bodies, 0);
    return put_text(out, line.line_end);
}

char* record(char* out, const line_context& line, const orbit& body)
{
    out = put_unsigned(out, body.identifier, 0);
    for (const auto& value : body.values) {
        // The line end goes before each value, so the identifier has a line to itself and the last
        // value is closed once, after the loop.
        out = put_text(out, line.line_end);
        out = put_shortest(out, value, shortest_digits(line.random));
    }
    return put_text(out, line.line_end);
}

}  // namespace

const layout column_layout{"column", "column    one value per line\n", header, record};

}  // namespace generator
