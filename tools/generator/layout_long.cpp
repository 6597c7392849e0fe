// The long layout: 17-digit E format in fixed fields.

#include "formatters.h"
#include "layouts.h"

namespace generator {

namespace {

char* header(char* out, const line_context& line, const block_start& block)
{
    // 23 columns hold 17 digits, point and two-digit exponent (22 characters) plus a sign; longer
    // text widens the field, it is never cut.
    out = put_scientific(out, block.time_value, 23);
    out = put_unsigned(out, block.bodies, 9);
    return put_text(out, line.line_end);
}

char* record(char* out, const line_context& line, const orbit& body)
{
    out = put_unsigned(out, body.identifier, 8);
    // The blank stands outside the field, so values stay apart even when one fills all 23 columns.
    for (const auto& value : body.values) {
        *out++ = ' ';
        out = put_scientific(out, value, 23);
    }
    return put_text(out, line.line_end);
}

}  // namespace

const layout long_layout{"long", "long      17-digit E format in fixed fields\n", header, record};

}  // namespace generator
