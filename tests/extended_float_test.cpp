// The extended format built in integer arithmetic, held to its definition by
// exact cases everywhere, and bit for bit to the x87 format where the
// processor has it.

#include "extended_float.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace estados {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

/// "finite -1.5 * 2^0" and the like, for messages.
std::string shown(extended x)
{
    switch (x.category()) {
    case extended::kind::zero: return x.negative() ? "-0" : "+0";
    case extended::kind::infinite: return x.negative() ? "-inf" : "+inf";
    case extended::kind::nan: return "nan";
    case extended::kind::finite: break;
    }
    char text[64];
    // The significand is read as a 64-bit integer, hence the 63 taken off the exponent: 1.0 shows
    // as +0x8000000000000000 * 2^-63.
    std::snprintf(text, sizeof text, "%s0x%016llx * 2^%d", x.negative() ? "-" : "+",
                  static_cast<unsigned long long>(x.significand()), x.exponent() - 63);
    return text;
}

// Stricter than ==, which takes -0 for +0, but two NaNs count as identical whatever their sign.
// For zeros and infinities the exponent and significand are compared as well, so an operation must
// leave them just as the conversion from a double does.
bool identical(extended x, extended y)
{
    if (x.category() != y.category())
        return false;
    if (x.category() == extended::kind::nan)
        return true;
    return x.negative() == y.negative() && x.exponent() == y.exponent() && x.significand() == y.significand();
}

TEST(Extended, RoundsEveryOperationToNearestWithTiesToEven)
{
    const double ulp_of_one = std::ldexp(1.0, -63);  // the extended format's step just above 1
    // Sums are written as the subtraction of a negative. Just above 1 the step is 2^-63, so 1 +
    // 2^-64 lies halfway to the next value and goes back to the even 1, while 1 + 3 * 2^-64 lies
    // halfway between an odd and an even significand and goes up to 1 + 2^-62. Just below 1 the
    // step is 2^-64, which puts the tie at 2^-65.
    const struct {
        const char* name;
        extended value;
        extended expected;
    } cases[] = {
        // (double)0.7 * 10 lies just below 7 in this format, and on 7 in double precision.
        {"0.7 * 10", extended(0.7) * extended(10.0), extended(7.0) - extended(std::ldexp(1.0, -51))},
        {"1 - 2^-65: a tie, to the even 1", extended(1.0) - extended(std::ldexp(1.0, -65)), extended(1.0)},
        {"1 + 2^-64: a tie, to the even 1", extended(1.0) - extended(-std::ldexp(1.0, -64)), extended(1.0)},
        {"1 + 3 * 2^-64: a tie, to the even 1 + 2^-62", extended(1.0) - extended(-3 * std::ldexp(1.0, -64)),
         extended(1.0) - extended(-std::ldexp(1.0, -62))},
        {"1 + 2^-63 + tiny: up", extended(1.0) - extended(-ulp_of_one) - extended(-1e-300),
         extended(1.0) - extended(-ulp_of_one)},
        {"1 / 3 * 3", extended(1.0) / extended(3.0) * extended(3.0), extended(1.0)},
        {"2^-1074 / 2^1023", extended(std::numeric_limits<double>::denorm_min()) / extended(std::ldexp(1.0, 1023)),
         extended(std::ldexp(1.0, -1074)) * extended(std::ldexp(1.0, -1023))},
        {"x - x is +0", extended(5.5) - extended(5.5), extended(0.0)},
        {"-0 - +0 is -0", extended(-0.0) - extended(0.0), extended(-0.0)},
        {"-0 - -0 is +0", extended(-0.0) - extended(-0.0), extended(0.0)},
        {"-2 * 0 is -0", extended(-2.0) * extended(0.0), extended(-0.0)},
        {"1 / -0 is -inf", extended(1.0) / extended(-0.0), extended(-infinity)},
        {"-1 / inf is -0", extended(-1.0) / extended(infinity), extended(-0.0)},
        {"inf - inf is NaN", extended(infinity) - extended(infinity), extended(nan)},
        {"0 * inf is NaN", extended(0.0) * extended(infinity), extended(nan)},
        {"0 / 0 is NaN", extended(0.0) / extended(0.0), extended(nan)},
        {"inf - 1e308 is inf", extended(infinity) - extended(1e308), extended(infinity)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(identical(c.value, c.expected))
            << c.name << ": " << shown(c.value) << " instead of " << shown(c.expected);

    // 1 - 2^-64 is exact: 64 ones.
    const extended below_one = extended(1.0) - extended(std::ldexp(1.0, -64));
    EXPECT_EQ(below_one.significand(), ~std::uint64_t{0});
    EXPECT_EQ(below_one.exponent(), -1);
    // The format's range holds the square of the largest double.
    const extended square = extended(std::numeric_limits<double>::max()) * extended(std::numeric_limits<double>::max());
    EXPECT_EQ(square.category(), extended::kind::finite);
    // The largest double is just under 2^1024, so its square is just under 2^2048.
    EXPECT_EQ(square.exponent(), 2047);
    EXPECT_EQ((extended(0.7) * extended(10.0)).truncated(), 6);
    // Truncation goes toward zero: -6.999 gives -6, not -7.
    EXPECT_EQ((extended(-69.99) / extended(10.0)).truncated(), -6);
    EXPECT_TRUE(extended(0.0) == extended(-0.0));
    EXPECT_FALSE(extended(nan) == extended(nan));
    // NaN is unordered, so both <= and >= are false. Writing either as the negation of the
    // opposite strict comparison would make it true.
    EXPECT_FALSE(extended(nan) <= extended(1.0));
    EXPECT_FALSE(extended(nan) >= extended(1.0));
    EXPECT_TRUE(extended(-infinity) <= extended(-1e308));
    EXPECT_TRUE((extended(1.0) / extended(0.0)).is_infinite());
    EXPECT_TRUE((extended(0.0) / extended(0.0)).is_nan());
}

#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))

long double as_long_double(extended x)
{
    switch (x.category()) {
    case extended::kind::zero: return x.negative() ? -0.0L : 0.0L;
    case extended::kind::infinite:
        return x.negative() ? -std::numeric_limits<long double>::infinity()
                            : std::numeric_limits<long double>::infinity();
    case extended::kind::nan: return std::numeric_limits<long double>::quiet_NaN();
    case extended::kind::finite: break;
    }
    // Exact for the exponents met here: long double has the same 64-bit significand, and the
    // scaling changes only the exponent.
    const long double magnitude = std::ldexp(static_cast<long double>(x.significand()), x.exponent() - 63);
    return x.negative() ? -magnitude : magnitude;
}

bool same_as_x87(extended x, long double reference)
{
    const long double value = as_long_double(x);
    if (std::isnan(reference))
        return std::isnan(value);
    // Zeros of opposite sign compare equal, so the sign is checked apart.
    return value == reference && std::signbit(value) == std::signbit(reference);
}

/// Operands of every kind the index arithmetic may meet: any bit pattern, cell
/// edges and their neighbours, powers of two and their neighbours, the huge,
/// the tiny, the subnormal, zeros, infinities and NaN.
struct operand_source {
    // Must not start at zero: the shifts and exclusive ors would keep it there, and next() would
    // return 0 for good. From a nonzero start it never reaches zero, since each step can be
    // undone.
    std::uint64_t state;

    std::uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }

    double operator()()
    {
        const std::uint64_t choice = next() % 8;
        const std::uint64_t bits = next();
        const int steps = static_cast<int>(next() % 9) - 4;
        double value = 0.0;
        switch (choice) {
        // Returned as drawn, like the specials below: no change of sign and no move to a
        // neighbour.
        case 0: std::memcpy(&value, &bits, sizeof value); return value;
        case 1: value = static_cast<double>(bits % 2000) / 10.0; break;  // q and i edges
        case 2: value = 100.0 / static_cast<double>(1 + bits % 22); break;  // a at the 1/a edges
        // Runs from 2^-1074 to 2^1025; the exponents 1024 and 1025 overflow to infinity.
        case 3: value = std::ldexp(1.0, static_cast<int>(bits % 2100) - 1074); break;  // powers of two
        // 52 random bits at the bottom of double's range give a subnormal or zero; the further
        // scaling, by up to 2^-7, rounds off low bits.
        case 4: value = std::ldexp(static_cast<double>(bits >> 12), -1074 - static_cast<int>(bits % 8)); break;
        // Stays below 2^1023, so the value is finite, yet the product of two such values usually
        // overflows a double.
        case 5: value = std::ldexp(static_cast<double>(bits >> 11), 950 + static_cast<int>(bits % 21)); break;
        // At most 1023 * 2^-60 is taken away, and doubles just below 1 lie 2^-53 apart, so
        // rounding leaves only 1 and the eight doubles under it.
        case 6: value = 1.0 - std::ldexp(static_cast<double>(bits % 1024), -60); break;  // e near 1
        default: {
            const double specials[] = {0.0, -0.0, infinity, -infinity, nan, 1.0, 10.0, 100.0};
            return specials[bits % 8];
        }
        }
        // The sign changes before the steps are taken, so a positive count moves toward +infinity
        // for negative values too.
        if (next() % 2 == 0)
            value = -value;
        for (int k = 0; k < std::abs(steps); ++k)
            value = std::nextafter(value, steps > 0 ? infinity : -infinity);
        return value;
    }
};

/// Operand sets in the seeded sweep; ESTADOS_EXTENDED_SWEEP sets another count
/// (a long run, say).
long sweep_size()
{
    const char* text = std::getenv("ESTADOS_EXTENDED_SWEEP");
    // atol gives 0 for text that is not a number, and then no sets are run.
    return text != nullptr ? std::atol(text) : 10'000'000;
}

TEST(Extended, AgreesWithTheX87FormatBitForBit)
{
    operand_source operand{0x9E3779B97F4A7C15};
    const long sets = sweep_size();
    long mismatches = 0;
    // Stops once ten mismatches are counted; a set runs to its end, so a few more can be reported.
    for (long n = 0; n < sets && mismatches < 10; ++n) {
        // The declarators are evaluated in order, so the fixed seed gives the same operands on
        // each run.
        const double x = operand(), y = operand(), z = operand();
        const extended ex(x), ey(y), ez(z);
        const long double lx = x, ly = y, lz = z;
        const auto check = [&](const char* what, extended value, long double reference) {
            if (!same_as_x87(value, reference)) {
                ++mismatches;
                // Hexadecimal output shows the operands exactly, so a failing set can be tried
                // again by itself.
                ADD_FAILURE() << what << " of " << std::hexfloat << x << ", " << y << ", " << z << ": " << shown(value)
                              << " instead of " << reference;
            }
        };
        check("x - y", ex - ey, lx - ly);
        check("x * y", ex * ey, lx * ly);
        check("x / y", ex / ey, lx / ly);
        // The shapes of the index arithmetic: ((1 - e) a) 10, i / 10, 1 / a * 100.
        check("(1 - x) y z", (extended(1.0) - ex) * ey * ez, (1.0L - lx) * ly * lz);
        check("1 / x * y", extended(1.0) / ex * ey, 1.0L / lx * ly);
        // The comparisons must agree on NaN operands too, where all three are false.
        if ((ex == ey) != (lx == ly) || (ex <= ey) != (lx <= ly) || (ex >= ey) != (lx >= ly)) {
            ++mismatches;
            ADD_FAILURE() << "comparisons of " << std::hexfloat << x << " and " << y;
        }
        if (ex.is_nan() != std::isnan(lx) || ex.is_infinite() != std::isinf(lx)) {
            ++mismatches;
            ADD_FAILURE() << "classification of " << std::hexfloat << x;
        }
        const long double scaled = (1.0L - lx) * ly * 10.0L;
        // Keeps the value within std::int32_t, whose largest is 2,147,483,647; converting a larger
        // one is undefined. NaN and infinity fail this test as well and are left out.
        if (std::fabs(scaled) < 2e9L) {
            const extended value = (extended(1.0) - ex) * ey * extended(10.0);
            if (value.truncated() != static_cast<std::int32_t>(scaled)) {
                ++mismatches;
                ADD_FAILURE() << "truncation of (1 - x) y 10 for " << std::hexfloat << x << ", " << y;
            }
        }
    }
}

#endif

}  // namespace
}  // namespace estados
