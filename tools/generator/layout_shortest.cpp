// The shortest layouts: as few digits as each value needs, apart by single
// blanks, by ", " or by ";".

#include "formatters.h"
#include "layouts.h"

#include <string_view>

namespace generator {

namespace {

// The separators are named constants because a reference template parameter must bind to an object
// with static storage; a string_view cannot be a template argument by value.
constexpr std::string_view blank = " ";
constexpr std::string_view comma = ", ";
constexpr std::string_view semicolon = ";";

// Each separator yields an ordinary function, whose address fits the plain pointers in layout.
template <const std::string_view& separator>
char* header(char* out, const line_context& line, const block_start& block)
{
    out = put_shortest(out, block.time_value, 17);
    out = put_text(out, separator);
    out = put_unsigned(out, block.bodies, 0);
    return put_text(out, line.line_end);
}

template <const std::string_view& separator>
char* record(char* out, const line_context& line, const orbit& body)
{
    out = put_unsigned(out, body.identifier, 0);
    for (const auto& value : body.values) {
        // Written before each value, the separator also parts the identifier from the first one
        // and never trails the last.
        out = put_text(out, separator);
        // The digit count is drawn anew for each value, in the same order whatever the separator,
        // so from equal random states the three layouts differ only in what stands between the
        // values.
        out = put_shortest(out, value, shortest_digits(line.random));
    }
    return put_text(out, line.line_end);
}

}  // namespace

const layout shortest_layout{"shortest", "shortest  as few digits as each value needs, single blanks\n", header<blank>,
                             record<blank>};
const layout shortest_comma_layout{"shortest-comma",
                                   "shortest-comma, shortest-semicolon  the same, apart by ', ' or ';'\n",
                                   header<comma>, record<comma>};
const layout shortest_semicolon_layout{"shortest-semicolon", "", header<semicolon>, record<semicolon>};

}  // namespace generator
