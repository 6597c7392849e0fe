#include "byte_constants.h"

#include <cstdint>

namespace estados {

#if defined(ESTADOS_VECTOR_PATHS)

namespace {

/// `pattern`'s `width` low bytes, little-endian, over all 32 bytes of `into`.
void repeat(unsigned char (&into)[32], std::uint32_t pattern, int width = 1)
{
    for (int k = 0; k < 32; ++k)
        into[k] = static_cast<unsigned char>(pattern >> (8 * (k % width)));
}

}  // namespace

// Here rather than in the header: the compiler must not know these bytes where
// they are used.
const repeated_bytes repeated_byte_table = [] {
    repeated_bytes bytes{};
    repeat(bytes.line_end, '\n');
    repeat(bytes.zero, '0');
    repeat(bytes.nine, 9);
    repeat(bytes.blank, ' ');
    repeat(bytes.tab, '\t');
    repeat(bytes.carriage_return, '\r');
    repeat(bytes.point, '.');
    repeat(bytes.minus, '-');
    repeat(bytes.plus, '+');
    repeat(bytes.star, '*');
    repeat(bytes.low_nibble, 0x0F);
    repeat(bytes.high_classes, half_comma | half_semicolon | half_blank_or_slash | half_control);
    // Every class is a set of bytes whose high half-bytes and low ones may be
    // paired in any way: digits 0x30-0x39, point or slash 0x2E and 0x2F, signs
    // 0x2B and 0x2D, letters 0x44, 0x45, 0x64 and 0x65, comma 0x2C, semicolon
    // 0x3B, blank or slash 0x20 and 0x2F, TAB, LF and CR 0x09, 0x0A and 0x0D.
    // The slash, in two classes, is told from the point by being a separator
    // too, and the blank needs no class of its own.
    unsigned char low[16] = {};
    unsigned char high[16] = {};
    for (int k = 0; k <= 9; ++k)
        low[k] |= half_digit;
    low[0x0] |= half_blank_or_slash;
    low[4] |= half_letter;
    low[5] |= half_letter;
    low[0x9] |= half_control;
    low[0xA] |= half_control;
    low[0xB] |= half_sign | half_semicolon;
    low[0xC] |= half_comma;
    low[0xD] |= half_sign | half_control;
    low[0xE] |= half_point_or_slash;
    low[0xF] |= half_point_or_slash | half_blank_or_slash;
    high[0x0] = half_control;
    high[0x2] = half_point_or_slash | half_sign | half_comma | half_blank_or_slash;
    high[0x3] = half_digit | half_semicolon;
    high[0x4] = half_letter;
    high[0x6] = half_letter;
    for (int k = 0; k < 32; ++k) {
        bytes.low_half_classes[k] = low[k % 16];
        bytes.high_half_classes[k] = high[k % 16];
    }
    repeat(bytes.tens_and_units, 10 | 1 << 8, 2);
    repeat(bytes.hundreds_and_units, 100 | 1 << 16, 4);
    repeat(bytes.ten_thousands_and_units, 10000 | 1 << 16, 4);
    return bytes;
}();

#endif

}  // namespace estados
