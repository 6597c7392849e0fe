#pragma once

// What each byte means to the reading, defined once: `byte_class_table` gives
// the classes of every byte value, from which the predicates here and every
// body of `classify_block` (block_classes.h) are held to the same bytes.
// Then the ways past the bytes between values that the plain paths take.
// Every pointer here lies in the reader's buffer, whose last byte is followed
// by a '\n' sentinel and readable padding.
//
// A CR reads as a blank between values, or ends the line with the LF after
// it; either way a value ends there and the next one starts past it, so the
// classes put it with the blanks and leave the line end to the LF.

#include "word_classes.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace estados {

/// The classes of a byte, one bit each; a byte may be in several.
enum byte_class : std::uint16_t {
    class_space = 1 << 0,  // the blank alone
    class_blank = 1 << 1,  // blank and TAB
    class_spacing = 1 << 2,  // blank, TAB and CR: what stands between values on a line
    class_line_end = 1 << 3,  // LF
    class_comma = 1 << 4,  // comma and semicolon, which separate values alike
    class_semicolon = 1 << 5,
    class_slash = 1 << 6,
    class_star = 1 << 7,
    class_separator = 1 << 8,  // what ends a value's text: spacing, LF, comma, semicolon, slash
    class_digit = 1 << 9,
    class_point = 1 << 10,
    class_sign = 1 << 11,  // + and -
    class_minus = 1 << 12,
    class_letter = 1 << 13,  // the exponent letters E, e, D and d
};

inline constexpr std::array<std::uint16_t, 256> byte_class_table = [] {
    std::array<std::uint16_t, 256> table{};
    auto add = [&](char c, unsigned classes) { table[static_cast<unsigned char>(c)] |= static_cast<std::uint16_t>(classes); };
    add(' ', class_space | class_blank | class_spacing | class_separator);
    add('\t', class_blank | class_spacing | class_separator);
    add('\r', class_spacing | class_separator);
    add('\n', class_line_end | class_separator);
    add(',', class_comma | class_separator);
    add(';', class_comma | class_semicolon | class_separator);
    add('/', class_slash | class_separator);
    add('*', class_star);
    for (char c = '0'; c <= '9'; ++c)
        add(c, class_digit);
    add('.', class_point);
    add('+', class_sign);
    add('-', class_sign | class_minus);
    for (char c : {'E', 'e', 'D', 'd'})
        add(c, class_letter);
    return table;
}();

/// Whether `c` is in any of the classes `of` (bits of `byte_class`).
constexpr bool has_class(char c, unsigned of) { return (byte_class_table[static_cast<unsigned char>(c)] & of) != 0; }

constexpr bool is_digit(char c) { return has_class(c, class_digit); }

/// The blank and TAB: between values, and what the long layout's runs of
/// blanks are made of. (A CR is one only where no LF follows it.)
constexpr bool is_blank(char c) { return has_class(c, class_blank); }

constexpr bool is_sign(char c) { return has_class(c, class_sign); }

constexpr bool is_exponent_letter(char c) { return has_class(c, class_letter); }

/// A comma or a semicolon, which separate values alike.
constexpr bool is_comma(char c) { return has_class(c, class_comma); }

/// What ends a value's text.
constexpr bool is_separator(char c) { return has_class(c, class_separator); }

/// What lies between records and before a record's first value: blanks and
/// line ends (a CR reads as a blank, or ends the line with the LF after it).
constexpr bool is_blank_or_line_end(char c) { return has_class(c, class_spacing | class_line_end); }

/// The classes of a 64-byte block, one bit per byte, the first byte in the
/// lowest bit; each field the bytes of the class of the same name, in the
/// order of their bits in `byte_class`.
struct block_classes {
    std::uint64_t spaces = 0;
    std::uint64_t blanks = 0;
    std::uint64_t spacing = 0;
    std::uint64_t line_ends = 0;
    std::uint64_t commas = 0;
    std::uint64_t semicolons = 0;
    std::uint64_t slashes = 0;
    std::uint64_t stars = 0;
    std::uint64_t separators = 0;
    std::uint64_t digits = 0;
    std::uint64_t points = 0;
    std::uint64_t signs = 0;
    std::uint64_t minus = 0;
    std::uint64_t letters = 0;
};

/// The reference body, a byte at a time from the table: what the others must give.
constexpr block_classes classify_block_bytes(const char* p)
{
    block_classes classes;
    std::uint64_t block_classes::*const fields[] = {
        &block_classes::spaces,  &block_classes::blanks,     &block_classes::spacing, &block_classes::line_ends,
        &block_classes::commas,  &block_classes::semicolons, &block_classes::slashes, &block_classes::stars,
        &block_classes::separators, &block_classes::digits,  &block_classes::points,  &block_classes::signs,
        &block_classes::minus,   &block_classes::letters};
    for (unsigned k = 0; k < 64; ++k) {
        const unsigned of = byte_class_table[static_cast<unsigned char>(p[k])];
        for (unsigned c = 0; c < std::size(fields); ++c)
            classes.*fields[c] |= std::uint64_t{(of >> c) & 1u} << k;
    }
    return classes;
}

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

/// A separator after a value or at the start of a record: where the next
/// value starts, and the null values before it; or a slash there, which ends
/// the record.
struct separator_taken {
    const char* next;  // null when the full rules must read the record
    int nulls;
    bool slash;
};

/// The separator at `p`: blanks (TABs and CRs that start no line end among
/// them), then at most one comma or semicolon with the blanks and line ends
/// after it, each further one a null value; or line ends (the record goes on
/// on a later line) with a comma that may open the next line. Where it means
/// more than the fast paths take (null values before a line end, a semicolon
/// opening a line) `next` is null or stops where the next value's scan
/// fails; a separator reaching the end of the buffer stops there too.
/// Without `counting_nulls` (a plain record, which has none) a further comma
/// or semicolon is left at, for the value's scan to refuse, and `next` is
/// never null.
template <bool counting_nulls>
[[gnu::always_inline]] inline separator_taken take_separator(const char* p, const char* end)
{
    int nulls = 0;
    bool comma = false;
    for (p = past_blanks(p); is_separator(*p); p = past_blanks(p + 1)) {
        if (is_comma(*p)) {
            if (comma) {
                if (!counting_nulls)
                    return {p, 0, false};
                ++nulls;  // each further comma or semicolon stands for a null value
            }
            comma = true;
        } else if (*p != '\r' || p + 1 >= end || p[1] == '\n') {
            // A line end, a slash, or a CR that may start a line end past the buffer's end.
            if (line_end_at(p, end) == 0)
                return {p, nulls, *p == '/'};
            if (nulls != 0)
                return {nullptr, 0, false};
            // The record goes on on a later line; a comma opening that line is
            // passed over when the separator held none.
            p = past_line_ends(p, end);
            if (!comma && *p == ',')
                p = past_blanks(p + 1);
            return {p, 0, false};
        }
        // (Else a CR that starts no line end, which reads as a blank.)
    }
    return {p, nulls, false};  // most often: a value, after blanks or one comma
}

/// Past the separator between two values of a plain record: at a slash or a
/// null value's comma, which the next value's scan refuses.
[[gnu::always_inline]] inline const char* past_plain_separator(const char* p, const char* end)
{
    return take_separator<false>(p, end).next;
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
    if (*p == '\n' && p < end)
        return p + 1;
    if (*p == '\r' && p[1] == '\n' && p + 1 < end)
        return p + 2;
    const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    return newline == nullptr ? nullptr : static_cast<const char*>(newline) + 1;
}

}  // namespace estados
