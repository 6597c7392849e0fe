#pragma once

#include <string>
#include <string_view>

namespace estados::testing {

/// `text` as a POSIX extended regular expression that matches it literally, for
/// the patterns of death tests.
inline std::string literally(std::string_view text)
{
    std::string pattern;
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

}  // namespace estados::testing
