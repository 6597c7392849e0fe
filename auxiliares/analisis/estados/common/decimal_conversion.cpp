#include "decimal_conversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>

namespace estados::decimal {
namespace {

/// 5^0 to 5^27, every one below 2^63.
constexpr auto powers_of_five = [] {
    std::array<std::uint64_t, 28> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& entry : powers) {
        entry = power;
        power *= 5;
    }
    return powers;
}();

__extension__ typedef unsigned __int128 wide_integer;  // GCC and Clang on every 64-bit target

int bit_length(wide_integer value)
{
    const auto high = static_cast<std::uint64_t>(value >> 64);
    return high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<std::uint64_t>(value));
}

/// kept * 2^scale for kept from 2^52 to 2^53, built from its bits where the
/// result is a normal double (the scaling library call costs as much as the
/// whole conversion).
double scaled(std::uint64_t kept, int scale)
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

/// value * 2^scale, `value` rounded to 53 bits (to nearest, ties to even; a
/// non-zero `rest` lies below all its bits); the result must be a normal double.
double rounded_to_double(wide_integer value, bool rest, int scale)
{
    const int drop = std::max(bit_length(value) - 53, 0);
    if (drop == 0)
        return std::ldexp(static_cast<double>(static_cast<std::uint64_t>(value)), scale);
    auto kept = static_cast<std::uint64_t>(value >> drop);
    const wide_integer below = value & ((static_cast<wide_integer>(1) << drop) - 1);
    const wide_integer half = static_cast<wide_integer>(1) << (drop - 1);
    if (below > half || (below == half && (rest || (kept & 1) != 0)))
        ++kept;  // 2^53 after a carry is still exact
    return scaled(kept, drop + scale);
}

/// 2^(128 + L) / 5^q rounded up, with L such that the value lies between 2^127
/// and 2^128 (L is 5^q's bit length less one), for q from 0 to 27.
struct reciprocal_of_five_power {
    wide_integer value;
    int shift;  // 128 + L
};

constexpr auto reciprocals_of_five_powers = [] {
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

}  // namespace

bool convert_wide(std::uint64_t digits, int power, double& magnitude)
{
    // digits * 10^power = digits * 5^power * 2^power, in integers. For a
    // positive power the product is exact in 128 bits (5^27 < 2^63).
    if (power < -27 || power > 27 || digits == 0)
        return false;
    if (power >= 0) {
        magnitude = rounded_to_double(static_cast<wide_integer>(digits) * powers_of_five[static_cast<std::size_t>(power)],
                                      false, power);
        return true;
    }
    // For a negative one the digits, moved up to the top of 64 bits, are
    // multiplied by the reciprocal R of 5^-power, rounded up: the 192-bit
    // product P exceeds the exact D * 2^shift / 5^-power by less than 2^64.
    // P's top 128 bits H decide the rounding to 53 bits unless the bits below
    // the 53 kept are exactly a half in H: only there can the 2^64 matter, and
    // the exact division decides.
    const int zeros = std::countl_zero(digits);
    const std::uint64_t moved = digits << zeros;
    const reciprocal_of_five_power& reciprocal = reciprocals_of_five_powers[static_cast<std::size_t>(-power)];
    const auto reciprocal_high = static_cast<std::uint64_t>(reciprocal.value >> 64);
    const auto reciprocal_low = static_cast<std::uint64_t>(reciprocal.value);
    const wide_integer high = static_cast<wide_integer>(moved) * reciprocal_high +
                              ((static_cast<wide_integer>(moved) * reciprocal_low) >> 64);
    // H lies from 2^126 to 2^128: its top word holds the 53 bits kept and the
    // 10 or 11 below them.
    const auto top = static_cast<std::uint64_t>(high >> 64);
    const int below = 11 - std::countl_zero(top);
    const std::uint64_t rest = top & ((std::uint64_t{1} << below) - 1);
    const std::uint64_t half = std::uint64_t{1} << (below - 1);
    if (rest == half && static_cast<std::uint64_t>(high) == 0) [[unlikely]] {
        const int shift = zeros + 64;
        const wide_integer dividend = static_cast<wide_integer>(digits) << shift;
        const std::uint64_t divisor = powers_of_five[static_cast<std::size_t>(-power)];
        magnitude = rounded_to_double(dividend / divisor, dividend % divisor != 0, power - shift);
        return true;
    }
    const std::uint64_t kept = (top >> below) + (rest >= half ? 1 : 0);  // 2^53 after a carry is still exact
    magnitude = scaled(kept, below + 128 - reciprocal.shift - zeros + power);
    return true;
}

}  // namespace estados::decimal
