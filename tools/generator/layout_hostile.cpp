// The hostile layout: every free-format feature, mixed from line to line.

#include "formatters.h"
#include "layouts.h"

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace generator {

namespace {

// A real in one of the forms an integrator may write, for the hostile mix:
// shortest, moving point, short fixed, or with a D or d exponent letter.
char* put_any_form(char* out, random_source& random, const decimal_real& value)
{
    switch (random.below(5)) {
    case 0: return put_moving_point(out, value, 0);
    case 1: return put_fixed(out, value, 7);
    case 2: {
        char* start = out;
        out = put_scientific(out, value, 0);
        for (char* p = start; p != out; ++p)
            if (*p == 'E')
                *p = random.chance(50) ? 'D' : 'd';
        return out;
    }
    default: return put_shortest(out, value, shortest_digits(random));
    }
}

char* put_one_of(char* out, random_source& random, std::initializer_list<std::string_view> texts)
{
    return put_text(out, texts.begin()[random.below(texts.size())]);
}

char* header(char* out, const line_context& line, const block_start& block)
{
    out = put_any_form(out, line.random, block.time_value);
    out = put_one_of(out, line.random, {", ", ";", " ", "\t", " ,"});
    out = put_unsigned(out, block.bodies, 0);
    return put_text(out, line.line_end);
}

// One body record with every free-format feature, any of them on any line:
// blanks, TABs, commas, semicolons, lone CRs, values split over lines, null
// values, repeat counts, a slash, text after the last value, blank lines,
// LF and CR LF. Its line ends are its own pick, whatever --crlf says.
char* record(char* out, const line_context& line, const orbit& body)
{
    random_source& random = line.random;
    const bool nulls = random.chance(50);  // else the record may spread over lines
    if (random.chance(5))
        out = put_one_of(out, random, {"\n", "   \r\n", "\t\n"});
    out = put_blanks(out, static_cast<int>(random.below(4)));
    out = put_unsigned(out, body.identifier, 0);
    auto separator = [&] {
        if (!nulls && random.chance(10))
            return put_one_of(out, random, {"\n  ", "\r\n", ",\n", "\n, ", " \r\n\t"});
        return put_one_of(out, random, {" ", "\t", ", ", ",", ";", " ; ", "  ", " \t", " \r "});
    };
    const int written = nulls ? 3 : 6;
    for (int k = 0; k < written; ++k) {
        out = separator();
        out = put_any_form(out, random, body.values[static_cast<std::size_t>(k)]);
    }
    if (nulls) {
        switch (random.below(6)) {
        case 0: out = put_text(out, " /"); break;  // x4, x5, x6 keep their values
        case 1: out = put_text(out, " 3*"); break;  // three null values
        case 2: out = put_text(out, ",,, 7.5"); break;  // x4 and x5 null
        case 3: out = put_text(out, "; 2*1.25 9"); break;  // a repeat count
        default:
            for (int k = 3; k < 6; ++k) {
                out = separator();
                out = put_any_form(out, random, body.values[static_cast<std::size_t>(k)]);
            }
        }
    }
    if (random.chance(10))
        out = put_one_of(out, random, {"  ! note", "\t12 more", " , junk"});
    return put_text(out, random.chance(50) ? "\r\n" : "\n");
}

}  // namespace

const layout hostile_layout{"hostile", "hostile   every free-format feature, mixed from line to line\n", header,
                            record};

}  // namespace generator
