#pragma once

// The vector constants of the fast paths built for processors with AVX2: each
// byte, or 16- or 32-bit pattern, repeated over 32 bytes. They are defined out
// of sight of the compiler, so that the code takes them from memory instead of
// building each in a register, three instructions per use.

#include "build_features.h"

#if defined(ESTADOS_VECTOR_PATHS)
#include <immintrin.h>
#endif

namespace estados {

#if defined(ESTADOS_VECTOR_PATHS)

struct repeated_bytes {
    alignas(32) unsigned char line_end[32];
    alignas(32) unsigned char zero[32];
    alignas(32) unsigned char nine[32];
    alignas(32) unsigned char blank[32];
    alignas(32) unsigned char tab[32];
    alignas(32) unsigned char carriage_return[32];
    alignas(32) unsigned char point[32];
    alignas(32) unsigned char minus[32];
    alignas(32) unsigned char plus[32];
    alignas(32) unsigned char star[32];
    alignas(32) unsigned char low_nibble[32];  // 0x0F
    alignas(32) unsigned char high_classes[32];  // the classes from comma on, 0xF0: the separators
    // The classes of a byte are the classes of its low half-byte (looked up in
    // the first table) that are classes of its high half-byte too (the second).
    alignas(32) unsigned char low_half_classes[32];
    alignas(32) unsigned char high_half_classes[32];
    alignas(32) unsigned char tens_and_units[32];  // byte weights 10 and 1, for two digits
    alignas(32) unsigned char hundreds_and_units[32];  // 16-bit weights 100 and 1, for two pairs
    alignas(32) unsigned char ten_thousands_and_units[32];  // 16-bit weights 10000 and 1, for two fours
};

/// The byte classes of the half-byte tables, one bit each.
enum nibble_class : unsigned char {
    half_digit = 1 << 0,
    half_point_or_slash = 1 << 1,
    half_sign = 1 << 2,
    half_letter = 1 << 3,  // E, e, D, d
    half_comma = 1 << 4,
    half_semicolon = 1 << 5,
    half_blank_or_slash = 1 << 6,
    half_control = 1 << 7,  // TAB, LF, CR
};

extern const repeated_bytes repeated_byte_table;

ESTADOS_VECTOR_TARGET inline __m256i repeated(const unsigned char (&bytes)[32])
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

ESTADOS_VECTOR_TARGET inline __m128i repeated_half(const unsigned char (&bytes)[32])
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

#endif

}  // namespace estados
