#pragma once

// What the bytes between values mean to the reading paths: separators, blanks,
// line ends (LF, or CR LF), and the ways past them that the plain paths take.
// Every pointer here lies in the reader's buffer, whose last byte is followed
// by a '\n' sentinel and readable padding.

#include "word_classes.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace estados {

/// The characters that end a value's text: blank, TAB, comma, semicolon, slash, CR, LF.
inline constexpr std::array<bool, 256> separator_table = [] {
    std::array<bool, 256> table{};
    for (char c : {' ', '\t', ',', ';', '/', '\r', '\n'})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

inline bool is_separator(char c) { return separator_table[static_cast<unsigned char>(c)]; }

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

/// What lies between records and before a record's first value: blanks and
/// line ends (a CR reads as a blank, or ends the line with the LF after it).
inline bool is_blank_or_line_end(char c) { return is_blank(c) || c == '\r' || c == '\n'; }

/// The end of the value text that starts at `p`; the '\n' sentinel stops it.
inline const char* token_end(const char* p)
{
    while (!is_separator(*p))
        ++p;
    return p;
}

/// Whether a plain value scanned from `start` stopped where a value may end:
/// not cut by the buffer's end, and followed by a separator.
inline bool ends_plain_value(const char* stop, const char* end)
{
    // (A plain value that was scanned holds a digit: it is never empty.)
    return stop != nullptr && stop < end && is_separator(*stop);
}

/// Past the blanks at `p`. The long layout's values stand two blanks apart:
/// a pair is passed with one comparison.
inline const char* past_blanks(const char* p)
{
    for (;;) {
        std::uint16_t pair;
        std::memcpy(&pair, p, sizeof pair);
        if (pair != (' ' | ' ' << 8))
            break;
        p += 2;
    }
    while (is_blank(*p))
        ++p;
    return p;
}

/// The length of the line end at `p` (LF or CR LF) that lies before `end`, or 0.
inline int line_end_at(const char* p, const char* end)
{
    if (*p == '\n')
        return p < end ? 1 : 0;
    return *p == '\r' && p[1] == '\n' && p + 1 < end ? 2 : 0;
}

/// Past the line ends at `p` and the blanks after each: blank lines are passed over.
inline const char* past_line_ends(const char* p, const char* end)
{
    while (const int length = line_end_at(p, end))
        p = past_blanks(p + length);
    return p;
}

/// Past the separator before a record's second or later value: blanks, and
/// then at most one comma or semicolon with the blanks and line ends after
/// it, or line ends (the record goes on on a later line) with a comma that
/// may open the next line. Where the separator would mean more (a second
/// comma or semicolon, or a semicolon opening a line: a null value; a slash)
/// or reaches the end of the buffer, the next value's scan stops at once and
/// the record is left to the full rules.
inline const char* past_value_separator(const char* p, const char* end)
{
    p = past_blanks(p);
    if (*p == ',' || *p == ';')
        return past_line_ends(past_blanks(p + 1), end);
    if (line_end_at(p, end) != 0) {
        p = past_line_ends(p, end);
        if (*p == ',')
            p = past_blanks(p + 1);
    }
    return p;
}

/// Whether the short line's path may take a record like the one in
/// [first, last), its line end at `last`: one line, no comma or semicolon.
/// Asked after every record the value-by-value path reads, so it looks at 8
/// bytes at a time; the bytes past `last` that the last word reaches are
/// readable (the buffer's padding) and left out.
inline bool suits_short_line_path(const char* first, const char* last)
{
    using namespace word_class;
    auto refused_in = [](const char* at) {
        const std::uint64_t bytes = load_word(at);
        return equal_bytes(bytes, '\n') | equal_bytes(bytes, ',') | equal_bytes(bytes, ';');
    };
    std::uint64_t found = 0;
    const char* p = first;
    for (; last - p >= 8; p += 8)
        found |= refused_in(p);
    if (p != last)
        found |= refused_in(p) & ((std::uint64_t{1} << (8 * (last - p))) - 1);
    return found == 0;
}

/// Past the line end after a record's last value: whatever follows that value
/// on its line is passed over. Null when the line does not end within the buffer.
inline const char* past_rest_of_line(const char* p, const char* end)
{
    if (*p == '\n')
        return p + 1;
    if (*p == '\r' && p[1] == '\n' && p + 1 < end)
        return p + 2;
    const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    return newline == nullptr ? nullptr : static_cast<const char*>(newline) + 1;
}

}  // namespace estados
