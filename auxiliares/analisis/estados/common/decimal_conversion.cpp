#include "decimal_conversion.h"

#include <algorithm>
#include <cmath>

namespace estados::decimal {
namespace {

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

}  // namespace

double convert_exactly_in_integers(std::uint64_t digits, int power)
{
    // digits * 10^power = digits * 5^power * 2^power, in integers. For a
    // positive power the product is exact in 128 bits (5^27 < 2^63); for a
    // negative one the digits, moved up past 64 bits, are divided by 5^-power
    // and the remainder tells whether anything lies below the quotient.
    if (power >= 0)
        return rounded_to_double(static_cast<wide_integer>(digits) * powers_of_five[static_cast<std::size_t>(power)],
                                 false, power);
    const int shift = std::countl_zero(digits) + 64;
    const wide_integer dividend = static_cast<wide_integer>(digits) << shift;
    const std::uint64_t divisor = powers_of_five[static_cast<std::size_t>(-power)];
    return rounded_to_double(dividend / divisor, dividend % divisor != 0, power - shift);
}

double convert_near_a_half(std::uint64_t digits, int power)
{
    const int zeros = __builtin_clzll(digits);
    const std::uint64_t moved = digits << zeros;
    const reciprocal_of_five_power& reciprocal = reciprocals_of_five_powers[static_cast<std::size_t>(-power)];
    const auto reciprocal_high = static_cast<std::uint64_t>(reciprocal.value >> 64);
    const auto reciprocal_low = static_cast<std::uint64_t>(reciprocal.value);
    const wide_integer high = static_cast<wide_integer>(moved) * reciprocal_high +
                              ((static_cast<wide_integer>(moved) * reciprocal_low) >> 64);
    const auto top = static_cast<std::uint64_t>(high >> 64);
    const int below = 11 - __builtin_clzll(top);
    const std::uint64_t rest = top & ((std::uint64_t{1} << below) - 1);
    const std::uint64_t half = std::uint64_t{1} << (below - 1);
    if (rest == half && static_cast<std::uint64_t>(high) == 0)
        return convert_exactly_in_integers(digits, power);
    const std::uint64_t kept = (top >> below) + (rest >= half ? 1 : 0);
    return scaled(kept, below + 128 - reciprocal.shift - zeros + power);
}

}  // namespace estados::decimal
