// The random source: a small generator of 64-bit words and unbiased integers
// drawn from them, integer arithmetic only.

#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace generator {

using u64 = std::uint64_t;

inline u64 mul_hi(u64 a, u64 b)
{
    // Portable 64x64 -> high 64 bits; avoids the non-standard 128-bit type.
    const u64 a_lo = a & 0xffffffffU;
    const u64 a_hi = a >> 32;
    const u64 b_lo = b & 0xffffffffU;
    const u64 b_hi = b >> 32;
    const u64 lo_lo = a_lo * b_lo;
    const u64 hi_lo = a_hi * b_lo;
    const u64 lo_hi = a_lo * b_hi;
    const u64 hi_hi = a_hi * b_hi;
    const u64 cross = (lo_lo >> 32) + (hi_lo & 0xffffffffU) + lo_hi;
    return hi_hi + (hi_lo >> 32) + (cross >> 32);
}

class random_source {
public:
    explicit random_source(u64 seed)
    {
        for (auto& word : state_)
            word = splitmix64(seed);
    }

    u64 next()
    {
        const u64 result = std::rotl(state_[1] * 5, 7) * 9;
        const u64 shifted = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= shifted;
        state_[3] = std::rotl(state_[3], 45);
        return result;
    }

    // Unbiased integer in [0, range), range > 0; multiply-and-reject keeps divisions rare.
    u64 below(u64 range)
    {
        u64 x = next();
        u64 low = x * range;
        if (low < range) {
            const u64 threshold = (0 - range) % range;
            while (low < threshold) {
                x = next();
                low = x * range;
            }
        }
        return mul_hi(x, range);
    }

    // True with probability percent / 100.
    bool chance(u64 percent) { return below(100) < percent; }

private:
    static u64 splitmix64(u64& seed)
    {
        u64 z = (seed += 0x9e3779b97f4a7c15U);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9U;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebU;
        return z ^ (z >> 31);
    }

    std::array<u64, 4> state_{};
};

}  // namespace generator
