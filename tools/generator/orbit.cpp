/*
 * Draws one body, with the index choosing between the planet ranges and the wider ones for the
 * rest. Each uniform range is given as a lower bound, a width and a decimal shift. All draws come
 * from the shared random source, so their number and order also decide every later body.
 */
#include "orbit.h"

namespace generator {

namespace {

constexpr u64 hyperbolic_percent = 3;

}  // namespace

orbit draw_orbit(random_source& random, u64 index, u64 planets, bool inside_grid)
{
    orbit body;
    auto& [a, e, i, x4, x5, x6] = body.values;
    if (index < planets) {
        // Planet identifiers cycle through 1 to 9, so index 9 gets 1 again; the other bodies count
        // up from 10.
        body.identifier = 1 + index % 9;
        a = log_uniform_real(random, 0, 2);
        e = uniform_real(random, 0, powers_of_ten[18], 19);  // [0, 0.1)
        i = uniform_real(random, 0, powers_of_ten[19], 18);  // [0, 10)
    } else {
        body.identifier = 10 + (index - planets);
        if (random.chance(hyperbolic_percent)) {
            if (inside_grid) {
                // The short style keeps 8 digits of a, so 100.0000x would print as -100.
                do {
                    a = log_uniform_real(random, 2, 5);
                } while (a.exponent == 2 - (significant_digits - 1) &&
                         a.mantissa < smallest_mantissa + powers_of_ten[9]);
            } else {
                a = log_uniform_real(random, 0, 5);
            }
            a.negative = true;
            e = uniform_real(random, powers_of_ten[19], 3 * powers_of_ten[18], 19);  // [1, 1.3)
        } else {
            a = log_uniform_real(random, 0, 5);
            e = uniform_real(random, 0, powers_of_ten[19], 19);  // [0, 1)
        }
        i = uniform_real(random, 0, 18 * powers_of_ten[18], 17);  // [0, 180)
    }
    // 36 * 10^17 shifted by 16 places is 360; with one more digit, 36 * 10^18 would overflow u64.
    x4 = uniform_real(random, 0, 36 * powers_of_ten[17], 16);  // [0, 360)
    x5 = uniform_real(random, 0, 36 * powers_of_ten[17], 16);
    x6 = uniform_real(random, 0, 36 * powers_of_ten[17], 16);
    return body;
}

}  // namespace generator
