/*
 * Holds three cell axes to tables of hand-picked inputs and to the index arithmetic written out a
 * second time in a format wider than double. The tables go through one template that passes a, e
 * and i to whichever axis is tested, so a NaN in an argument the axis does not use shows that it
 * is ignored. The sweep gathers inputs at the cell edges, at random from a fixed seed and at the
 * extremes of double, then compares each axis with its reference function.
 */
#include "cell_axis.h"
#include "extended_float.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace estados {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

// The arguments stand in the order index_of takes them; `cell` is the expected index, counted from
// 0, or no_cell.
struct index_case {
    const char* name;
    double a, e, i;
    int cell;
};

template <typename axis>
void expect_cells(std::initializer_list<index_case> cases)
{
    for (const index_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(axis::index_of(c.a, c.e, c.i), c.cell);
    }
}

TEST(PerihelionAxis, IndexesInTheExtendedFormat)
{
    // The expected cell is (1 - e) * a * 10 truncated. The double nearest 0.7 lies slightly under
    // it, and the extended format keeps the product just below 7, hence cell 6. Truncation goes
    // toward zero, so q = -0.05 gives -0.5 and cell 0, while a product of -1 or less has no cell.
    expect_cells<perihelion_axis>({
        {"q = 1 from a = 2, e = 0.5", 2, 0.5, 0, 10},
        {"q = 1 from a = -2, e = 1.5", -2, 1.5, 0, 10},
        {"a = 0.7 lands below its edge", 0.7, 0, 0, 6},
        {"a = 1, e = 0.1 lands below its edge", 1, 0.1, 0, 8},
        {"a = 1.5, e = 0.2 lands below its edge", 1.5, 0.2, 0, 11},
        {"q = 6.0 is clamped", 6.0, 0, 0, 60},
        {"q = 6.1 is clamped", 6.1, 0, 0, 60},
        {"q = 250 is clamped", 250, 0, 0, 60},
        {"q = 1e300 is clamped", 1e300, 0, 0, 60},
        {"+inf is clamped", infinity, 0, 0, 60},
        {"q = -0.05 truncates into cell 0", -0.05, 0, 0, 0},
        {"q = 0", 0, 0, 0, 0},
        {"q = -0.1 has no cell", -0.1, 0, 0, no_cell},
        {"q = -5 has no cell", -5, 0, 0, no_cell},
        {"-inf has no cell", -infinity, 0, 0, no_cell},
        {"NaN has no cell", nan, 0, 0, no_cell},
        {"inf times zero has no cell", infinity, 1, 0, no_cell},
        {"i is not looked at", 2, 0.5, nan, 10},
    });
}

TEST(InclinationAxis, CountsWholeTenDegreeSteps)
{
    // The expected cell is i / 10 truncated, with one exception at the top: 180 gives exactly 18
    // and still counts in cell 17, but the next double above it has no cell.
    expect_cells<inclination_axis>({
        {"0", 0, 0, 0, 0},
        {"9.99", 0, 0, 9.99, 0},
        {"10", 0, 0, 10, 1},
        {"45", 0, 0, 45, 4},
        {"179.99", 0, 0, 179.99, 17},
        {"180 counts in the last cell", 0, 0, 180, 17},
        {"just above 180 has no cell", 0, 0, std::nextafter(180.0, 200.0), no_cell},
        {"just below 180", 0, 0, std::nextafter(180.0, 0.0), 17},
        {"190 has no cell", 0, 0, 190, no_cell},
        {"-5 truncates into cell 0", 0, 0, -5, 0},
        {"-10 has no cell", 0, 0, -10, no_cell},
        {"NaN has no cell", 0, 0, nan, no_cell},
        {"inf has no cell", 0, 0, infinity, no_cell},
        {"a and e are not looked at", nan, nan, 15, 1},
    });
}

TEST(ReciprocalAxis, IndexesOneOverAInTheExtendedFormat)
{
    // The expected cell is 1 / a * 100 truncated and held to 20: a = 8 gives 12.5, cell 12. The
    // least subnormal, 2^-1074, has the reciprocal 2^1074, which overflows a double but is finite
    // in the extended format, so it is clamped and not taken for a division by zero.
    expect_cells<reciprocal_axis>({
        {"a = 5 on the edge of cell 20", 5, 0, 0, 20},
        {"a = 4 is clamped", 4, 0, 0, 20},
        {"a = 0.5 is clamped", 0.5, 0, 0, 20},
        {"a = 1e-10 is clamped", 1e-10, 0, 0, 20},
        {"the least subnormal a is clamped", std::numeric_limits<double>::denorm_min(), 0, 0, 20},
        {"a = 100", 100, 0, 0, 1},
        {"a = 200", 200, 0, 0, 0},
        {"a = 12.5", 12.5, 0, 0, 8},
        {"a = 8", 8, 0, 0, 12},
        {"a = 20", 20, 0, 0, 5},
        {"a = 50", 50, 0, 0, 2},
        {"a = 100/3 stays below 3", 100.0 / 3.0, 0, 0, 2},
        {"a = -200 truncates into cell 0", -200, 0, 0, 0},
        {"a = -100 has no cell", -100, 0, 0, no_cell},
        {"a = -1 has no cell", -1, 0, 0, no_cell},
        {"a = 0 has no cell", 0.0, 0, 0, no_cell},
        {"a = -0 has no cell", -0.0, 0, 0, no_cell},
        {"NaN has no cell", nan, 0, 0, no_cell},
        {"a = inf is cell 0", infinity, 0, 0, 0},
        {"a = -inf is cell 0", -infinity, 0, 0, 0},
        {"e and i are not looked at", 20, nan, nan, 5},
    });
}

// The index arithmetic written out once more, straight in the extended format,
// to hold the axes to it around every cell edge and at random. Where the
// processor has x87's extended format, that is the reference; elsewhere it is
// the software format operation by operation (held to x87 bit for bit on
// x86-64), against the axes' own routes through it.
#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
using reference_real = long double;
bool is_nan(long double x) { return std::isnan(x); }
bool is_infinite(long double x) { return std::isinf(x); }
int truncated(long double x) { return static_cast<int>(x); }
#else
using reference_real = extended;
bool is_nan(extended x) { return x.is_nan(); }
bool is_infinite(extended x) { return x.is_infinite(); }
int truncated(extended x) { return x.truncated(); }
#endif

// Exact in both formats, since a 64-bit significand holds a double's 53 bits; rounding begins with
// the arithmetic.
reference_real wide(double x) { return static_cast<reference_real>(x); }

int reference_perihelion_cell(double a, double e)
{
    // The order of operations matters: each one rounds to 64 bits, and another order could put a
    // value on the other side of an edge.
    const reference_real s = (wide(1.0) - wide(e)) * wide(a) * wide(10.0);
    // NaN needs its own test: it compares false with -1 and would go on to the truncation.
    if (is_nan(s) || s <= wide(-1.0))
        return no_cell;
    // The clamp comes before the conversion, as a large s does not fit in an int.
    return s >= wide(61.0) ? 60 : truncated(s);
}

int reference_inclination_cell(double i)
{
    const reference_real s = wide(i) / wide(10.0);
    if (is_nan(s) || s <= wide(-1.0))
        return no_cell;
    if (s >= wide(18.0))
        return s == wide(18.0) ? 17 : no_cell;
    return truncated(s);
}

int reference_reciprocal_cell(double a)
{
    if (std::isnan(a))
        return no_cell;
    const reference_real s = wide(1.0) / wide(a) * wide(100.0);
    // s is infinite only for a zero a; even the reciprocal of the least subnormal, times 100,
    // stays within the format's range.
    if (is_infinite(s) || s <= wide(-1.0))
        return no_cell;
    return s >= wide(21.0) ? 20 : truncated(s);
}

/// `centre` and the doubles up to 40 steps either side of it.
std::vector<double> around(double centre)
{
    std::vector<double> values{centre};
    double up = centre, down = centre;
    for (int step = 0; step < 40; ++step) {
        up = std::nextafter(up, infinity);
        down = std::nextafter(down, -infinity);
        values.push_back(up);
        values.push_back(down);
    }
    return values;
}

TEST(CellAxes, IndexLikeTheExtendedArithmeticAtEveryEdge)
{
    std::vector<double> inclinations, semi_major_axes;
    for (int k = -1; k <= 19; ++k) {
        for (double i : around(10.0 * k))
            inclinations.push_back(i);
    }
    for (int k = -1; k <= 22; ++k) {
        // No finite a gives 1 / a * 100 = 0.
        if (k == 0)
            continue;
        for (double a : around(100.0 / k))
            semi_major_axes.push_back(a);
    }
    std::uint64_t state = 12345;
    auto unit = [&state] {
        state = state * 6364136223846793005 + 1442695040888963407;
        // The top 53 bits divided by 2^53 give a double in [0, 1) without rounding.
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    for (int n = 0; n < 200'000; ++n) {
        inclinations.push_back(200 * unit() - 10);
        semi_major_axes.push_back((unit() < 0.05 ? -1 : 1) * std::pow(10.0, 6 * unit() - 1));
    }
    // q on and around every perihelion edge, reached through several
    // eccentricities, then at random, and where double precision would
    // underflow or overflow on the way.
    std::vector<std::pair<double, double>> orbits;
    for (int k = -11; k <= 62; ++k) {
        for (double e : {0.0, 0.1, 0.2, 0.5, 0.75, 0.9, 0.999, 1.5, -3.0, unit() * 1.3}) {
            // Solves (1 - e) * a = k / 10 for a: k = 10 gives a = 2 with e = 0.5, and a = -2 with
            // e = 1.5. The quotient is rounded, so its neighbours are taken too.
            for (double a : around(k / 10.0 / (1.0 - e)))
                orbits.emplace_back(a, e);
        }
    }
    for (int n = 0; n < 200'000; ++n)
        orbits.emplace_back((unit() < 0.05 ? -1 : 1) * std::pow(10.0, 8 * unit() - 3), 1.3 * unit());
    for (double tiny : {1e-300, -1e-300, 1e-320, std::numeric_limits<double>::denorm_min()}) {
        orbits.emplace_back(tiny, 0.5);
        orbits.emplace_back(tiny, tiny);
        orbits.emplace_back(1e-20, 1 - 1e-16);
    }
    // For 1e300 with e = -1e300 the product is about 1e600, past double's range but finite in the
    // extended format, and clamped to cell 60. With e = a it is negative and has no cell.
    for (double huge : {1e300, -1e300, std::numeric_limits<double>::max()}) {
        orbits.emplace_back(huge, -huge);
        orbits.emplace_back(huge, huge);
        orbits.emplace_back(huge, 0.5);
    }
    for (auto [a, e] : orbits)
        ASSERT_EQ(perihelion_axis::index_of(a, e, 0), reference_perihelion_cell(a, e)) << "a = " << a << ", e = " << e;
    for (double i : inclinations)
        ASSERT_EQ(inclination_axis::index_of(0, 0, i), reference_inclination_cell(i)) << "i = " << i;
    for (double a : semi_major_axes)
        ASSERT_EQ(reciprocal_axis::index_of(a, 0, 0), reference_reciprocal_cell(a)) << "a = " << a;
}

TEST(CellAxes, PrintTheirCentres)
{
    EXPECT_EQ(perihelion_axis::cell_count, 61);
    EXPECT_EQ(inclination_axis::cell_count, 18);
    EXPECT_EQ(reciprocal_axis::cell_count, 21);
    EXPECT_DOUBLE_EQ(perihelion_axis::centre_of(60), 6.05);
    EXPECT_DOUBLE_EQ(inclination_axis::centre_of(17), 175.0);
    EXPECT_DOUBLE_EQ(reciprocal_axis::centre_of(20), 0.205);
    // EXPECT_EQ asks for the exact double, where EXPECT_DOUBLE_EQ above allows 4 units in the last
    // place.
    EXPECT_EQ(perihelion_axis::centre_of(1), 1 / 10.0 + 0.05);
    EXPECT_EQ(reciprocal_axis::centre_of(10), 10 / 100.0 + 0.005);
}

TEST(BodyFilter, CountsIdentifiersAboveNine)
{
    EXPECT_FALSE(passes_body_filter(9));
    EXPECT_TRUE(passes_body_filter(10));
    // The sign counts: -12 fails though its magnitude is above nine.
    EXPECT_FALSE(passes_body_filter(-12));
    EXPECT_FALSE(passes_body_filter(0));
    EXPECT_TRUE(passes_body_filter(2147483647));
}

}  // namespace
}  // namespace estados
