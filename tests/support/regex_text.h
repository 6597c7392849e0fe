#pragma once

#include <string>
#include <string_view>

namespace estados::testing {

/// One or more decimal digits, in the regular expressions of death tests:
/// POSIX extended ones, or GoogleTest's own simple ones on Windows.
#if defined(_WIN32)
inline constexpr std::string_view digits_pattern = "\\d+";
#else
inline constexpr std::string_view digits_pattern = "[0-9]+";
#endif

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
