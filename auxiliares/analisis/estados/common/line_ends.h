#pragma once

// Counting line ends (LF bytes) over long runs of bytes: the places a failure
// report tells as lines, kept as the reading goes over every byte, so the
// count has to cost little beside the reading itself.

#include "build_features.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(ESTADOS_SSE2)
#include <emmintrin.h>
#endif
#if defined(ESTADOS_VECTOR_PATHS)
#include <immintrin.h>
#endif

namespace estados {

#if defined(ESTADOS_VECTOR_PATHS)
/// `count_line_ends` 32 bytes at a time, as its SSE2 body counts 16.
ESTADOS_VECTOR_TARGET inline std::uint64_t count_line_ends_32(const char*& first, const char* last)
{
    std::uint64_t count = 0;
    const __m256i line_feed = _mm256_set1_epi8('\n');
    while (last - first >= 32) {
        // 128 bytes a round where there are, each lane counting up to 4 a
        // round: 63 rounds keep it under 256.
        const std::size_t rounds = std::min<std::size_t>(static_cast<std::size_t>(last - first) / 128, 63);
        __m256i lanes = _mm256_setzero_si256();
        const auto* at = reinterpret_cast<const __m256i*>(first);
        for (std::size_t k = 0; k < rounds; ++k, at += 4) {
            const __m256i pair = _mm256_add_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(at), line_feed),
                                                 _mm256_cmpeq_epi8(_mm256_loadu_si256(at + 1), line_feed));
            const __m256i other = _mm256_add_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(at + 2), line_feed),
                                                  _mm256_cmpeq_epi8(_mm256_loadu_si256(at + 3), line_feed));
            lanes = _mm256_sub_epi8(lanes, _mm256_add_epi8(pair, other));
        }
        first += 128 * rounds;
        if (rounds == 0) {
            for (; last - first >= 32; first += 32)
                lanes = _mm256_sub_epi8(
                    lanes, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(first)), line_feed));
        }
        const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
        count += static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
    }
    return count;
}
#endif

/// The LF bytes in [first, last).
inline std::uint64_t count_line_ends(const char* first, const char* last)
{
    std::uint64_t count = 0;
#if defined(ESTADOS_VECTOR_PATHS)
    if (processor_has_vector_instructions())
        count += count_line_ends_32(first, last);
#endif
#if defined(ESTADOS_SSE2)
    // Each byte lane of `lanes` counts up (a match is -1, subtracted), and is
    // summed before it can pass 255.
    const __m128i line_feed = _mm_set1_epi8('\n');
    while (last - first >= 16) {
        const std::size_t rounds = std::min<std::size_t>(static_cast<std::size_t>(last - first) / 16, 255);
        __m128i lanes = _mm_setzero_si128();
        for (std::size_t k = 0; k < rounds; ++k, first += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, line_feed));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#else
    // Eight bytes a word: a byte's top bit is set where the byte is an LF,
    // exact, with no carry from one byte into the next. The bits, moved to
    // each byte's lowest place, add up in byte lanes for up to 255 words and
    // are then summed by one multiplication.
    constexpr std::uint64_t line_feeds = 0x0A0A0A0A0A0A0A0A;
    constexpr std::uint64_t low_bits = 0x7F7F7F7F7F7F7F7F;
    while (last - first >= 8) {
        const std::size_t rounds = std::min<std::size_t>(static_cast<std::size_t>(last - first) / 8, 255);
        std::uint64_t lanes = 0;
        for (std::size_t k = 0; k < rounds; ++k, first += 8) {
            std::uint64_t word;
            std::memcpy(&word, first, sizeof word);
            const std::uint64_t other = word ^ line_feeds;
            const std::uint64_t not_zero = ((other & low_bits) + low_bits) | other;
            lanes += (~not_zero & ~low_bits) >> 7;
        }
        // Sums of 8 lanes of at most 255 fit the top byte only as far as
        // 255: add the lanes in pairs first.
        const std::uint64_t pairs = (lanes & 0x00FF00FF00FF00FF) + ((lanes >> 8) & 0x00FF00FF00FF00FF);
        count += (pairs * 0x0001000100010001) >> 48;
    }
#endif
    for (; first != last; ++first)
        count += *first == '\n' ? 1 : 0;
    return count;
}

/// Where the line after the last LF in [first, last) starts, or null when none is there.
inline const char* after_last_line_end(const char* first, const char* last)
{
    while (last != first && last[-1] != '\n')
        --last;
    return last != first ? last : nullptr;
}

}  // namespace estados
