#include "text_width.h"

#include <algorithm>
#include <cstring>

namespace estados::mapa {
namespace {

/// A character's advance in DejaVu Sans, in ems, rounded up to the class it
/// falls in; other fonts the map names are narrower.
double advance_of(char c)
{
    if (c == ' ' || std::strchr(".,:;'!|iljI", c) != nullptr)
        return 0.34;
    if (std::strchr("ftr()[]{}/\\-", c) != nullptr)
        return 0.43;
    if (c == 'm' || c == 'M' || c == 'W' || c == '@' || c == '%')
        return 1.0;
    if (c == 'w')
        return 0.82;
    if (std::strchr("+=<>~#&^", c) != nullptr)
        return 0.84;
    if (c >= 'A' && c <= 'Z')
        return 0.79;
    return 0.64;  // digits (0.636 em), the other small letters and the rest
}

}  // namespace

double text_width(std::string_view text, double font_size)
{
    double ems = 0;
    for (const char c : text)
        ems += advance_of(c);
    return ems * font_size;
}

std::vector<std::string> wrapped(std::string_view text, double width, double font_size)
{
    std::vector<std::string> lines;
    std::string line;
    auto fits = [&](std::string_view candidate) { return text_width(candidate, font_size) <= width; };
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        std::string_view word = text.substr(0, blank);
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
        if (!line.empty() && !fits(line + " " + std::string(word))) {
            lines.push_back(std::move(line));
            line.clear();
        }
        if (!line.empty())
            line += ' ';
        // A word too wide for a line of its own: as much as fits, then the rest below.
        while (!fits(line + std::string(word))) {
            std::size_t taken = 0;
            while (taken < word.size() && fits(line + std::string(word.substr(0, taken + 1))))
                ++taken;
            taken = std::max<std::size_t>(taken, line.empty() ? 1 : 0);
            line.append(word.substr(0, taken));
            word.remove_prefix(taken);
            lines.push_back(std::move(line));
            line.clear();
        }
        line.append(word);
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

}  // namespace estados::mapa
