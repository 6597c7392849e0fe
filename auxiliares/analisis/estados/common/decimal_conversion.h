#pragma once

// Decimal digits to binary: the digit helpers and the correctly rounded
// conversions that both number scanners (the full rules in number_scanner.cpp
// and the fast path in plain_number.h) build on.

#include <bit>
#include <cstdint>
#include <cstring>

namespace estados::decimal {

constexpr bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

constexpr std::uint64_t integer_powers_of_ten[] = {1,
                                                  10,
                                                  100,
                                                  1000,
                                                  10000,
                                                  100000,
                                                  1000000,
                                                  10000000,
                                                  100000000,
                                                  1000000000,
                                                  10000000000,
                                                  100000000000,
                                                  1000000000000,
                                                  10000000000000,
                                                  100000000000000,
                                                  1000000000000000,
                                                  10000000000000000};

constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

/// The value of 8 decimal digits, the first the most significant, in three multiplications.
inline std::uint32_t eight_digits_value(std::uint64_t bytes)
{
    bytes -= 0x3030303030303030;
    bytes = (bytes * 10) + (bytes >> 8);
    bytes = (((bytes & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
             (((bytes >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >> 32;
    return static_cast<std::uint32_t>(bytes);
}

inline std::uint64_t load_eight(const char* p)
{
    std::uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    static_assert(std::endian::native == std::endian::little, "the digit scanner reads bytes little-endian");
    return bytes;
}

/// True when the 8 bytes are all decimal digits.
inline bool is_eight_digits(std::uint64_t bytes)
{
    return (((bytes & 0xF0F0F0F0F0F0F0F0) | (((bytes + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) ==
            0x3333333333333333);
}

/// How many of the 8 bytes, from the first, are decimal digits before the first
/// byte that is not (8 when all are).
inline int leading_digit_count(std::uint64_t bytes)
{
    const std::uint64_t offset = bytes ^ 0x3030303030303030;  // digits become 0 to 9
    // A byte's top bit is set when it is not a digit: offset 10 or more, or a top bit of its own.
    const std::uint64_t not_digit =
        (((offset & 0x7F7F7F7F7F7F7F7F) + 0x7676767676767676) | offset) & 0x8080808080808080;
    return not_digit == 0 ? 8 : std::countr_zero(not_digit) / 8;
}

/// Passes a run of digits of any length at `p` without a branch on each
/// digit (whose length varies from value to value in layouts that write as
/// few digits as a value needs, and would be mispredicted); with `convert`,
/// appends them to `digits` (which wraps past 19 digits: the caller counts
/// them). Reads 8 bytes at each step, which may reach 7 bytes past the run.
template <bool convert>
inline const char* take_digit_run(const char* p, std::uint64_t& digits)
{
    for (;;) {
        const std::uint64_t bytes = load_eight(p);
        const int count = leading_digit_count(bytes);
        if (count < 8) {
            if constexpr (convert) {
                // The run's digits moved to the high end, '0's in before them.
                const int shift = 8 * (8 - count);
                const std::uint64_t moved = shift == 64 ? 0 : bytes << shift;
                const std::uint64_t zeros = count == 0 ? 0x3030303030303030 : 0x3030303030303030 >> (8 * count);
                digits = digits * integer_powers_of_ten[count] + eight_digits_value(moved | zeros);
            }
            return p + count;
        }
        if constexpr (convert)
            digits = digits * 100000000 + eight_digits_value(bytes);
        p += 8;
    }
}

/// digits * 10^power correctly rounded, by integer arithmetic, for |power|
/// up to 27 and digits that are not 0; false outside that.
bool convert_wide(std::uint64_t digits, int power, double& magnitude);

/// digits * 10^power correctly rounded, for digits of at most 19 decimal
/// digits and |power| at most 27, or false when the fast ways cannot promise it.
inline bool convert_short(std::uint64_t digits, int power, double& magnitude)
{
    if (digits <= (std::uint64_t{1} << 53) && power >= -22 && power <= 22) {
        // Both factors are exact doubles, so the one rounding of the product or
        // quotient is the correct rounding of the decimal value.
        const auto exact = static_cast<double>(digits);
        magnitude = power >= 0 ? exact * exact_powers_of_ten[power] : exact / exact_powers_of_ten[-power];
        return true;
    }
    return convert_wide(digits, power, magnitude);
}

}  // namespace estados::decimal
