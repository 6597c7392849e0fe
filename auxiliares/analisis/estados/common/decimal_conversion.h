#pragma once

// Decimal digits to binary: the digit helpers and the correctly rounded
// conversions that both number scanners (the full rules in number_scanner.cpp
// and the fast path in plain_number.h) build on.

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace estados::decimal {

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
                                                   10000000000000000,
                                                   100000000000000000,
                                                   1000000000000000000,
                                                   10000000000000000000u};

constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

/// The value of 8 decimal digits, the first the most significant, in three multiplications.
inline std::uint32_t eight_digits_value(std::uint64_t bytes)
{
    bytes -= 0x3030303030303030;
    bytes = (bytes * 10) + (bytes >> 8);
    bytes = (((bytes & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
             (((bytes >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
            32;
    return static_cast<std::uint32_t>(bytes);
}

inline std::uint64_t load_eight(const char* p)
{
    std::uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    static_assert(std::endian::native == std::endian::little, "the digit scanner reads bytes little-endian");
    return bytes;
}

/// The value of the `count` (0 to 8) digits at `p`; 8 readable bytes lie there.
inline std::uint64_t digits_value(const char* p, int count)
{
    constexpr std::uint64_t zeros = 0x3030303030303030;
    const std::uint64_t bytes = load_eight(p);
    const unsigned width = 8 * static_cast<unsigned>(count);
    // The digits move to the high end of the word, and '0's fill in before them.
    const std::uint64_t moved = count == 0 ? zeros : (bytes << (64 - width)) | ((zeros >> (width - 1)) >> 1);
    return eight_digits_value(moved);
}

/// The value of the `count` (0 to 19) digits at `p`; 24 readable bytes lie
/// there. Runs of more than 8 digits are taken in three words whatever their
/// length, so that a length that varies from value to value costs no branch.
inline std::uint64_t digit_run_value(const char* p, int count)
{
    if (count <= 8)
        return digits_value(p, count);
    const int second = count < 16 ? count - 8 : 8;
    const int third = count - 8 - second;
    const std::uint64_t first_sixteen =
        std::uint64_t{eight_digits_value(load_eight(p))} * integer_powers_of_ten[second] + digits_value(p + 8, second);
    return first_sixteen * integer_powers_of_ten[third] + digits_value(p + 16, third);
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
                const std::uint64_t zeros =
                    count == 0 ? std::uint64_t{0x3030303030303030} : std::uint64_t{0x3030303030303030} >> (8 * count);
                digits =
                    digits * integer_powers_of_ten[static_cast<std::size_t>(count)] + eight_digits_value(moved | zeros);
            }
            return p + count;
        }
        if constexpr (convert)
            digits = digits * 100000000 + eight_digits_value(bytes);
        p += 8;
    }
}

// The conversion of digits * 10^power for |power| up to 27: the common case
// (a negative power, no tie to settle) inline, for the fast path's loops;
// the rest in decimal_conversion.cpp.

/// 5^0 to 5^27, every one below 2^63.
inline constexpr auto powers_of_five = [] {
    std::array<std::uint64_t, 28> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& entry : powers) {
        entry = power;
        power *= 5;
    }
    return powers;
}();

__extension__ typedef unsigned __int128 wide_integer;  // GCC and Clang on every 64-bit target

inline int bit_length(wide_integer value)
{
    const auto high = static_cast<std::uint64_t>(value >> 64);
    return high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<std::uint64_t>(value));
}

/// kept * 2^scale for kept from 2^52 to 2^53, built from its bits where the
/// result is a normal double (the scaling library call costs as much as the
/// whole conversion).
inline double scaled(std::uint64_t kept, int scale)
{
    if (kept == std::uint64_t{1} << 53) {
        kept >>= 1;
        ++scale;
    }
    const int biased = scale + 52 + 1023;
    if (kept < (std::uint64_t{1} << 52) || biased <= 0 || biased >= 2047)
        return std::ldexp(static_cast<double>(kept), scale);
    return std::bit_cast<double>((static_cast<std::uint64_t>(biased) << 52) | (kept & ((std::uint64_t{1} << 52) - 1)));
}

/// 2^(128 + L) / 5^q rounded up, with L such that the value lies between 2^127
/// and 2^128 (L is 5^q's bit length less one), for q from 0 to 27.
struct reciprocal_of_five_power {
    wide_integer value;
    int shift;  // 128 + L
};

inline constexpr auto reciprocals_of_five_powers = [] {
    std::array<reciprocal_of_five_power, 28> table{};
    for (std::size_t q = 0; q < table.size(); ++q) {
        const std::uint64_t divisor = powers_of_five[q];
        const int length = 64 - std::countl_zero(divisor) - 1;
        // Long division of 2^(128 + L) by the divisor, a bit at a time.
        wide_integer quotient = 0;
        std::uint64_t remainder = 0;
        for (int bit = 128 + length; bit >= 0; --bit) {
            remainder = remainder * 2 + (bit == 128 + length ? 1 : 0);
            quotient = quotient * 2 + (remainder >= divisor ? 1 : 0);
            if (remainder >= divisor)
                remainder -= divisor;
        }
        table[q] = {quotient + (remainder != 0 ? 1 : 0), 128 + length};
    }
    return table;
}();

/// digits * 10^power for a power from 0 to 27, or a negative power where the
/// reciprocal's product leaves the rounding undecided: exact integer division.
double convert_exactly_in_integers(std::uint64_t digits, int power);

/// digits * 10^power for a negative power from -27 whose value lies next to a
/// point halfway between two doubles: both words of the reciprocal, and exact
/// division where they do not settle it. Apart, so that the common case keeps
/// its values in registers.
[[gnu::noinline]] double convert_near_a_half(std::uint64_t digits, int power);

/// digits * 10^power correctly rounded, by integer arithmetic, for digits
/// that are not 0 and a power from -27 to -1.
template <bool between>
[[gnu::always_inline]] inline bool negative_power_value(std::uint64_t digits, int power, double& magnitude)
{
    // For a negative power the digits, moved up to the top of 64 bits, are
    // multiplied by the reciprocal R of 5^-power, rounded up: the 192-bit
    // product P exceeds the exact D * 2^shift / 5^-power by less than 2^64.
    // P's top 128 bits H decide the rounding to 53 bits unless the bits below
    // the 53 kept are exactly a half in H: only there can the 2^64 matter, and
    // the exact division decides.
    //
    // H is first taken from R's top word alone. R's low word adds less than
    // 2^64 to it, so its top word is the one used here or one more; one more
    // changes the double only where the bits below the 53 kept are one short
    // of a half (or a half already): those few take both words.
    // (digits is not 0, so its leading zeros are counted without a test.)
    const int zeros = __builtin_clzll(digits);
    const std::uint64_t moved = digits << zeros;
    const reciprocal_of_five_power& reciprocal = reciprocals_of_five_powers[static_cast<std::size_t>(-power)];
    const auto reciprocal_high = static_cast<std::uint64_t>(reciprocal.value >> 64);
    // H lies from 2^126 to 2^128: its top word holds the 53 bits kept and the
    // 10 or 11 below them, 11 when its top bit is set (no count of leading
    // zeros, which without LZCNT is a slow bit scan).
    const auto top = static_cast<std::uint64_t>((static_cast<wide_integer>(moved) * reciprocal_high) >> 64);
    const int below = 10 + static_cast<int>(top >> 63);
    const std::uint64_t rest = top & ((std::uint64_t{1} << below) - 1);
    const std::uint64_t half = std::uint64_t{1} << (below - 1);
    if constexpr (between) {
        // The value lies strictly between digits and digits + 1 (times
        // 10^power): the one more adds 2^zeros to the moved digits, less than
        // 2^zeros to H, and the top word taken alone one more below it. Where
        // H's rest may reach a half over that span, the rounding is not
        // settled here.
        const std::uint64_t slack = (std::uint64_t{1} << zeros) + 2;
        if (rest + slack + 1 >= half && rest <= half)
            return false;
    } else if (rest - (half - 1) <= 1) [[unlikely]] {  // one short of a half, or a half
        magnitude = convert_near_a_half(digits, power);
        return true;
    }
    // kept * 2^scale, kept from 2^52 to 2^53 (2^53 after a carry), is a normal
    // double for every digits below 2^64 and power from -27 to -1: its bits
    // are the biased exponent over kept less its leading bit, and a kept of
    // 2^53 carries into the exponent as it should.
    const std::uint64_t kept = (top >> below) + (rest >= half ? 1 : 0);
    const int scale = below + 128 - reciprocal.shift - zeros + power;
    magnitude = std::bit_cast<double>((static_cast<std::uint64_t>(scale + 52 + 1023) << 52) +
                                      (kept - (std::uint64_t{1} << 52)));
    return true;
}

inline double convert_negative_power(std::uint64_t digits, int power)
{
    double magnitude = 0.0;
    negative_power_value<false>(digits, power, magnitude);
    return magnitude;
}

/// The double of every value strictly between digits and digits + 1 times
/// 10^power, for a power from -27 to -1 and digits that are not 0, where all
/// of them round to the same one; false where they may not.
inline bool convert_negative_power_between(std::uint64_t digits, int power, double& magnitude)
{
    return negative_power_value<true>(digits, power, magnitude);
}

/// digits * 10^power correctly rounded, by integer arithmetic, for |power|
/// up to 27 and digits that are not 0; false outside that.
inline bool convert_wide(std::uint64_t digits, int power, double& magnitude)
{
    if (power < -27 || power > 27 || digits == 0)
        return false;
    magnitude = power >= 0 ? convert_exactly_in_integers(digits, power) : convert_negative_power(digits, power);
    return true;
}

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

/// As convert_short, for digits that are not 0, but every negative power from
/// -27 takes the reciprocal's product whatever the digits: where the count of
/// digits varies from value to value, whether they fit 53 bits is a coin toss
/// that a branch would lose half the time.
inline bool convert_any_digits(std::uint64_t digits, int power, double& magnitude)
{
    if (static_cast<unsigned>(power + 27) < 27) {
        magnitude = convert_negative_power(digits, power);
        return true;
    }
    return convert_short(digits, power, magnitude);
}

}  // namespace estados::decimal
