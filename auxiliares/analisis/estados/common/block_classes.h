#pragma once

// The classes of 64 bytes at once, one bit per byte, from the body the build
// and the processor have: AVX2, SSE2, NEON, or bit planes in 64-bit words. Every
// body marks exactly the bytes that `byte_class_table` gives (byte_classes.h);
// the tests hold each of them to it for every byte value in every place.

#include "build_features.h"
#include "byte_classes.h"
#include "byte_constants.h"
#include "word_classes.h"

#include <cstdint>

#if defined(ESTADOS_SSE2)
#include <emmintrin.h>
#endif
#if defined(ESTADOS_NEON)
#include <arm_neon.h>
#endif

namespace estados {

namespace block_classes_detail {

/// From the block's bit planes, for builds without SSE2. Each class is a few
/// operations on the planes, so that the planes, which cost most, are made
/// once for all of them; what a caller does not read is never computed.
[[gnu::always_inline]] inline block_classes classify_words(const char* p)
{
    const word_class::byte_planes planes = word_class::planes_of(p);
    block_classes classes;
    classes.spaces = planes.equal(' ');
    classes.blanks = classes.spaces | planes.equal('\t');
    // TAB (0x09) and CR (0x0D) differ in one bit.
    classes.spacing = classes.spaces | planes.matching('\t', 0xFB);
    classes.line_ends = planes.equal('\n');
    classes.semicolons = planes.equal(';');
    classes.commas = planes.equal(',') | classes.semicolons;
    classes.slashes = planes.equal('/');
    classes.stars = planes.equal('*');
    classes.separators = classes.spacing | classes.line_ends | classes.commas | classes.slashes;
    classes.digits = planes.digits();
    classes.points = planes.equal('.');
    classes.minus = planes.equal('-');
    classes.signs = classes.minus | planes.equal('+');
    // E, e, D and d: 0x44 with or without 0x01 and 0x20.
    classes.letters = planes.matching('D', 0xDE);
    return classes;
}

#if defined(ESTADOS_SSE2)

inline __m128i equal16(__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }

inline std::uint64_t bits16(__m128i mask, unsigned shift)
{
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(mask))} << shift;
}

/// 16 bytes at a time, for every x86-64 processor.
[[gnu::always_inline]] inline block_classes classify_sse2(const char* p)
{
    block_classes classes;
    for (unsigned part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
        const __m128i space = equal16(bytes, ' ');
        const __m128i blank = _mm_or_si128(space, equal16(bytes, '\t'));
        const __m128i spacing = _mm_or_si128(blank, equal16(bytes, '\r'));
        const __m128i line_end = equal16(bytes, '\n');
        const __m128i semicolon = equal16(bytes, ';');
        const __m128i comma = _mm_or_si128(equal16(bytes, ','), semicolon);
        const __m128i slash = equal16(bytes, '/');
        const __m128i separator = _mm_or_si128(_mm_or_si128(spacing, line_end), _mm_or_si128(comma, slash));
        const __m128i from_zero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
        const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(from_zero, _mm_set1_epi8(9)), from_zero);
        const __m128i minus = equal16(bytes, '-');
        const __m128i lowered = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
        const unsigned shift = 16 * part;
        classes.spaces |= bits16(space, shift);
        classes.blanks |= bits16(blank, shift);
        classes.spacing |= bits16(spacing, shift);
        classes.line_ends |= bits16(line_end, shift);
        classes.commas |= bits16(comma, shift);
        classes.semicolons |= bits16(semicolon, shift);
        classes.slashes |= bits16(slash, shift);
        classes.stars |= bits16(equal16(bytes, '*'), shift);
        classes.separators |= bits16(separator, shift);
        classes.digits |= bits16(digit, shift);
        classes.points |= bits16(equal16(bytes, '.'), shift);
        classes.signs |= bits16(_mm_or_si128(minus, equal16(bytes, '+')), shift);
        classes.minus |= bits16(minus, shift);
        classes.letters |= bits16(_mm_or_si128(equal16(lowered, 'e'), equal16(lowered, 'd')), shift);
    }
    return classes;
}

#endif

#if defined(ESTADOS_NEON)

/// One bit per byte of four 16-byte masks (0xFF or 0 each byte), the first
/// byte lowest: each byte keeps the bit of its place among 8, and three rounds
/// of pairwise additions sum every 8 bytes into one, as ARM has no
/// instruction that gathers the bytes' top bits.
inline std::uint64_t bits64(uint8x16_t first, uint8x16_t second, uint8x16_t third, uint8x16_t fourth)
{
    static constexpr std::uint8_t place_bits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t places = vld1q_u8(place_bits);
    const uint8x16_t halves = vpaddq_u8(vpaddq_u8(vandq_u8(first, places), vandq_u8(second, places)),
                                        vpaddq_u8(vandq_u8(third, places), vandq_u8(fourth, places)));
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(halves, halves)), 0);
}

/// 16 bytes at a time, for every 64-bit ARM processor. Each class of one
/// byte value is a comparison, and the classes of several values are the
/// bits of theirs joined: joining bits costs less than packing more masks.
[[gnu::always_inline]] inline block_classes classify_neon(const char* p)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
    const uint8x16_t part[4] = {vld1q_u8(bytes), vld1q_u8(bytes + 16), vld1q_u8(bytes + 32), vld1q_u8(bytes + 48)};
    auto equal = [&](char c) {
        const uint8x16_t repeated = vdupq_n_u8(static_cast<std::uint8_t>(c));
        return bits64(vceqq_u8(part[0], repeated), vceqq_u8(part[1], repeated), vceqq_u8(part[2], repeated),
                      vceqq_u8(part[3], repeated));
    };
    auto digits = [&](uint8x16_t v) { return vcleq_u8(vsubq_u8(v, vdupq_n_u8('0')), vdupq_n_u8(9)); };
    // E, e, D and d: 0x44 or 0x45 once lowered, with or without the bit that lowers them.
    auto letters = [&](uint8x16_t v) {
        return vceqq_u8(vandq_u8(vorrq_u8(v, vdupq_n_u8(0x20)), vdupq_n_u8(0xFE)), vdupq_n_u8('d'));
    };
    block_classes classes;
    classes.spaces = equal(' ');
    classes.blanks = classes.spaces | equal('\t');
    classes.spacing = classes.blanks | equal('\r');
    classes.line_ends = equal('\n');
    classes.semicolons = equal(';');
    classes.commas = equal(',') | classes.semicolons;
    classes.slashes = equal('/');
    classes.stars = equal('*');
    classes.separators = classes.spacing | classes.line_ends | classes.commas | classes.slashes;
    classes.digits = bits64(digits(part[0]), digits(part[1]), digits(part[2]), digits(part[3]));
    classes.points = equal('.');
    classes.minus = equal('-');
    classes.signs = classes.minus | equal('+');
    classes.letters = bits64(letters(part[0]), letters(part[1]), letters(part[2]), letters(part[3]));
    return classes;
}

#endif

#if defined(ESTADOS_VECTOR_PATHS)

ESTADOS_VECTOR_TARGET inline __m256i equal32(__m256i bytes, const unsigned char (&repeated_byte)[32])
{
    return _mm256_cmpeq_epi8(bytes, repeated(repeated_byte));
}

ESTADOS_VECTOR_TARGET inline std::uint64_t bits32(__m256i mask, unsigned shift)
{
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(mask))} << shift;
}

/// One bit for each byte of `class_bits` that has class bit `k`: the bit moved
/// to the byte's top, where the byte mask is taken from.
template <int k>
ESTADOS_VECTOR_TARGET inline std::uint64_t class_bits32(__m256i class_bits, unsigned shift)
{
    return bits32(_mm256_slli_epi16(class_bits, 7 - k), shift);
}

/// 32 bytes at a time, for builds of the paths that may use AVX2 (the caller
/// has made sure the processor has it). The separators, commas, semicolons,
/// slashes and letters come from two table lookups, one for each half of the
/// byte, each class then one shift and one mask away; the blanks, line ends,
/// minus and star are compared for. The digits, points and signs come from
/// the lookups `by_table`, for callers that make them anyway, else from
/// comparisons, which cost less than the lookups alone. With one of the two
/// `halves`, only the first 32 bits of each class are the block's. (Built
/// into the callers by their flattening: a function for other processors
/// cannot be made to take it inline.)
template <bool by_table, unsigned halves = 2>
ESTADOS_VECTOR_TARGET inline block_classes classify_avx2(const char* p)
{
    const repeated_bytes& is = repeated_byte_table;
    const __m256i nibble = repeated(is.low_nibble);
    std::uint64_t not_separators = 0;
    std::uint64_t points_or_slashes = 0;
    block_classes classes;
    for (unsigned part = 0; part < halves; ++part) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * part));
        const __m256i low = _mm256_shuffle_epi8(repeated(is.low_half_classes), _mm256_and_si256(bytes, nibble));
        const __m256i high = _mm256_shuffle_epi8(repeated(is.high_half_classes),
                                                 _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
        const __m256i class_bits = _mm256_and_si256(low, high);
        const __m256i space = equal32(bytes, is.blank);
        const __m256i minus = equal32(bytes, is.minus);
        const unsigned shift = 32 * part;
        not_separators |= bits32(_mm256_cmpeq_epi8(_mm256_and_si256(class_bits, repeated(is.high_classes)),
                                                   _mm256_setzero_si256()),
                                 shift);
        classes.spaces |= bits32(space, shift);
        const __m256i blank = _mm256_or_si256(space, equal32(bytes, is.tab));
        classes.blanks |= bits32(blank, shift);
        classes.spacing |= bits32(_mm256_or_si256(blank, equal32(bytes, is.carriage_return)), shift);
        classes.line_ends |= bits32(equal32(bytes, is.line_end), shift);
        // The semicolon's bit moved onto the comma's, within each byte.
        classes.commas |= class_bits32<4>(_mm256_or_si256(class_bits, _mm256_srli_epi16(class_bits, 1)), shift);
        classes.semicolons |= class_bits32<5>(class_bits, shift);
        classes.stars |= bits32(equal32(bytes, is.star), shift);
        points_or_slashes |= class_bits32<1>(class_bits, shift);
        classes.minus |= bits32(minus, shift);
        classes.letters |= class_bits32<3>(class_bits, shift);
        if constexpr (by_table) {
            classes.digits |= class_bits32<0>(class_bits, shift);
            classes.signs |= class_bits32<2>(class_bits, shift);
        } else {
            classes.points |= bits32(equal32(bytes, is.point), shift);
            const __m256i from_zero = _mm256_sub_epi8(bytes, repeated(is.zero));
            classes.digits |= bits32(_mm256_cmpeq_epi8(_mm256_min_epu8(from_zero, repeated(is.nine)), from_zero), shift);
            classes.signs |= bits32(_mm256_or_si256(minus, equal32(bytes, is.plus)), shift);
        }
    }
    classes.separators = ~not_separators;
    if constexpr (by_table)
        classes.points = points_or_slashes & not_separators;
    classes.slashes = points_or_slashes & classes.separators;
    return classes;
}

#endif

}  // namespace block_classes_detail

/// The classes of the 64 bytes at `p`: 32 bytes at a time with `wide` (AVX2,
/// which the processor must have), else 16 where SSE2 or NEON is built, else
/// from the bit planes. Every field is right whatever `read` says; `read`, the classes
/// the caller reads (bits of `byte_class`), only lets a body make them the
/// cheapest way.
template <bool wide, unsigned read = ~0u>
[[gnu::always_inline]] inline block_classes classify_block(const char* p)
{
#if defined(ESTADOS_VECTOR_PATHS)
    constexpr unsigned by_table = class_separator | class_comma | class_semicolon | class_slash | class_letter;
    if constexpr (wide)
        return block_classes_detail::classify_avx2<(read & by_table) != 0>(p);
#endif
#if defined(ESTADOS_SSE2)
    return block_classes_detail::classify_sse2(p);
#elif defined(ESTADOS_NEON)
    return block_classes_detail::classify_neon(p);
#else
    return block_classes_detail::classify_words(p);
#endif
}

}  // namespace estados
