#pragma once

// The byte classes that the fast paths' windows are read by, 16 or 32 bytes
// at a time: each helper gives 0xFF in the bytes of its class and 0 in the
// others; `bits16` and `bits32` turn such a mask into one bit per byte.

#include "build_features.h"
#include "byte_constants.h"

#include <cstdint>

#if defined(ESTADOS_SSE2)
#include <emmintrin.h>
#endif

namespace estados::byte_class {

#if defined(ESTADOS_SSE2)

inline __m128i equal16(__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }

inline __m128i digits16(__m128i bytes)
{
    const __m128i from_zero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    return _mm_cmpeq_epi8(_mm_min_epu8(from_zero, _mm_set1_epi8(9)), from_zero);
}

/// Blank, TAB and CR: a CR reads as a blank, or ends the line with the LF after it.
inline __m128i blanks16(__m128i bytes)
{
    return _mm_or_si128(_mm_or_si128(equal16(bytes, ' '), equal16(bytes, '\t')), equal16(bytes, '\r'));
}

inline std::uint64_t bits16(__m128i mask, unsigned shift)
{
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(mask))} << shift;
}

#endif

#if defined(ESTADOS_VECTOR_PATHS)

ESTADOS_VECTOR_TARGET inline __m256i equal32(__m256i bytes, const unsigned char (&repeated_byte)[32])
{
    return _mm256_cmpeq_epi8(bytes, repeated(repeated_byte));
}

ESTADOS_VECTOR_TARGET inline __m256i digits32(__m256i bytes)
{
    const repeated_bytes& is = repeated_byte_table;
    const __m256i from_zero = _mm256_sub_epi8(bytes, repeated(is.zero));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(from_zero, repeated(is.nine)), from_zero);
}

/// Blank, TAB and CR, as `blanks16`.
ESTADOS_VECTOR_TARGET inline __m256i blanks32(__m256i bytes)
{
    const repeated_bytes& is = repeated_byte_table;
    return _mm256_or_si256(_mm256_or_si256(equal32(bytes, is.blank), equal32(bytes, is.tab)),
                           equal32(bytes, is.carriage_return));
}

ESTADOS_VECTOR_TARGET inline __m256i signs32(__m256i bytes)
{
    const repeated_bytes& is = repeated_byte_table;
    return _mm256_or_si256(equal32(bytes, is.minus), equal32(bytes, is.plus));
}

ESTADOS_VECTOR_TARGET inline std::uint64_t bits32(__m256i mask, unsigned shift)
{
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(mask))} << shift;
}

#endif

}  // namespace estados::byte_class
