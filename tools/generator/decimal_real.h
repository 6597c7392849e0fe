// Decimal reals: 17 significant digits and a power of ten, built and drawn
// from integers alone.

#pragma once

#include "random_source.h"

#include <array>
#include <bit>
#include <cstddef>

namespace generator {

constexpr std::array<u64, 20> powers_of_ten = [] {
    std::array<u64, 20> table{};
    u64 value = 1;
    for (auto& entry : table) {
        entry = value;
        value *= 10;  // wraps after 10^19, which is never stored
    }
    return table;
}();

constexpr int significant_digits = 17;
constexpr u64 smallest_mantissa = 10'000'000'000'000'000U;  // 10^16

// Value = -(negative) * mantissa * 10^exponent; mantissa has exactly 17 digits or is 0.
struct decimal_real {
    u64 mantissa = 0;
    int exponent = 0;
    bool negative = false;
};

// Number of decimal digits of a non-zero value.
inline int digit_count(u64 value)
{
    const int estimate = static_cast<int>((std::bit_width(value) * 1233) >> 12);  // 1233 / 4096 ~ log10(2)
    return estimate + (value >= powers_of_ten[static_cast<std::size_t>(estimate)] ? 1 : 0);
}

// Constant divisors for the usual cases let the compiler multiply instead of divide.
inline u64 divide_by_pow10(u64 value, int power)
{
    switch (power) {
    case 0: return value;
    case 1: return value / 10;
    case 2: return value / 100;
    case 3: return value / 1000;
    case 9: return value / 1'000'000'000;
    case 10: return value / 10'000'000'000;
    default: return value / powers_of_ten[static_cast<std::size_t>(power)];
    }
}

// Turns the fixed-point value units * 10^-decimals into 17 significant digits,
// truncating surplus digits (so no bound of the drawn range is ever crossed) and,
// when filler is given, topping up short values with random digits so that every
// printed digit looks like a genuine double's.
decimal_real from_fixed(u64 units, int decimals, random_source* filler);

// Uniform in [low_units, low_units + width_units) * 10^-decimals; the sum must fit in 64 bits.
decimal_real uniform_real(random_source& random, u64 low_units, u64 width_units, int decimals);

// Density proportional to 1/x over [10^first_decade, 10^end_decade): a uniform decade,
// then a mantissa in [1, 10) accepted with probability 1/mantissa.
decimal_real log_uniform_real(random_source& random, int first_decade, int end_decade);

}  // namespace generator
