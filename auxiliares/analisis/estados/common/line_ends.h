#pragma once

// Counting line ends (LF bytes) over long runs of bytes, eight at a time:
// the places a failure report tells as lines, kept as the reading goes.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace estados {

/// The LF bytes in [first, last).
inline std::uint64_t count_line_ends(const char* first, const char* last)
{
    constexpr std::uint64_t line_feeds = 0x0A0A0A0A0A0A0A0A;
    constexpr std::uint64_t low_bits = 0x7F7F7F7F7F7F7F7F;
    std::uint64_t count = 0;
    for (; last - first >= 8; first += 8) {
        std::uint64_t word;
        std::memcpy(&word, first, sizeof word);
        // A byte's top bit is set where the byte is an LF: exact, with no
        // carry from one byte into the next.
        const std::uint64_t other = word ^ line_feeds;
        const std::uint64_t not_zero = ((other & low_bits) + low_bits) | other;
        // One bit a byte, summed by a multiplication: no population count,
        // which processors of the family's first level do not have.
        count += (((~not_zero & ~low_bits) >> 7) * 0x0101010101010101) >> 56;
    }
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
