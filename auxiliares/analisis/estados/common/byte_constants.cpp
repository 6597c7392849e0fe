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
    repeat(bytes.comma, ',');
    repeat(bytes.semicolon, ';');
    repeat(bytes.slash, '/');
    repeat(bytes.lower_case, 0x20);
    repeat(bytes.lower_e, 'e');
    repeat(bytes.lower_d, 'd');
    repeat(bytes.tens_and_units, 10 | 1 << 8, 2);
    repeat(bytes.hundreds_and_units, 100 | 1 << 16, 4);
    repeat(bytes.ten_thousands_and_units, 10000 | 1 << 16, 4);
    return bytes;
}();

#endif

}  // namespace estados
