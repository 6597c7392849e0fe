/*
 * Builds 17-digit decimal reals with integer arithmetic alone, so no binary rounding enters;
 * uniform_real draws a fixed-point number and passes it through from_fixed, while log_uniform_real
 * draws its decade and mantissa apart.
 */
#include "decimal_real.h"

namespace generator {

decimal_real from_fixed(u64 units, int decimals, random_source* filler)
{
    decimal_real result;
    if (units == 0)
        return result;
    const int digits = digit_count(units);
    if (digits >= significant_digits) {
        const int surplus = digits - significant_digits;
        result.mantissa = divide_by_pow10(units, surplus);
        result.exponent = surplus - decimals;
    } else {
        const int missing = significant_digits - digits;
        // 1234 with 3 decimals lacks 13 digits: the mantissa becomes 1234 * 10^13 and the exponent
        // -16, still 1.234.
        result.mantissa = units * powers_of_ten[static_cast<std::size_t>(missing)];
        // The filler stays below 10^missing, so it never carries into the digits of units.
        if (filler != nullptr)
            result.mantissa += filler->below(powers_of_ten[static_cast<std::size_t>(missing)]);
        result.exponent = -decimals - missing;
    }
    return result;
}

decimal_real uniform_real(random_source& random, u64 low_units, u64 width_units, int decimals)
{
    return from_fixed(low_units + random.below(width_units), decimals, &random);
}

decimal_real log_uniform_real(random_source& random, int first_decade, int end_decade)
{
    const int decade = first_decade + static_cast<int>(random.below(static_cast<u64>(end_decade - first_decade)));
    u64 mantissa = 0;
    // A mantissa is kept with probability 10^16 / mantissa: 1.0 always passes, 5.0 one time in
    // five.
    do {
        mantissa = smallest_mantissa + random.below(9 * smallest_mantissa);
    } while (mul_hi(random.next(), mantissa) >= smallest_mantissa);
    return decimal_real{mantissa, decade - (significant_digits - 1), false};
}

}  // namespace generator
