#include "cell_index.h"
#include "count_grid.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace estados {
namespace {

struct state {
    double a, e, i;
};

/// States inside every axis, on and around cell edges, and outside each axis.
std::vector<state> sample_states()
{
    const double nan = std::nan("");
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<state> states = {
        {2, 0.5, 45},  {10, 0.5, 45},  {50, 0.75, 5},  {0.7, 0, 180},   {4, 0.2, 179.9}, {-200, 1.5, 10},
        {nan, 0.1, 5}, {10, nan, 5},   {10, 0.1, nan}, {-50, 0.1, 5},   {0.0, 0.1, 5},   {10, 0.1, -10},
        {10, 0.1, 190}, {infinity, 0, 5}, {1e-3, 3, 5}, {100.0 / 3, 0, 10}, {6.1, 0, 0},   {-0.05, 0, -5},
    };
    std::uint64_t seed = 7;
    auto unit = [&seed] {
        seed = seed * 6364136223846793005 + 1442695040888963407;
        return static_cast<double>(seed >> 11) / 9007199254740992.0;
    };
    for (int n = 0; n < 20'000; ++n)
        states.push_back({(unit() < 0.05 ? -1 : 1) * std::pow(10.0, 6 * unit() - 1), 1.4 * unit(), 200 * unit() - 10});
    return states;
}

template <typename... axes>
void expect_counters_as_the_axes(std::initializer_list<const cell_axis*> axis_set)
{
    const std::vector<const cell_axis*> axis_list(axis_set);
    const count_grid ndat(axis_list);
    for (const state& s : sample_states()) {
        ASSERT_EQ((counter_on<axes...>(s.a, s.e, s.i)), ndat.counter_of(s.a, s.e, s.i))
            << "a = " << s.a << ", e = " << s.e << ", i = " << s.i;
    }
}

TEST(CountGrid, BuiltInAxesFindTheCountersTheAxesGive)
{
    using namespace cell_index;
    expect_counters_as_the_axes<perihelion_arithmetic, inclination_arithmetic>({&perihelion_axis, &inclination_axis});
    expect_counters_as_the_axes<reciprocal_arithmetic, inclination_arithmetic>({&reciprocal_axis, &inclination_axis});
    expect_counters_as_the_axes<reciprocal_arithmetic, perihelion_arithmetic>({&reciprocal_axis, &perihelion_axis});
    expect_counters_as_the_axes<reciprocal_arithmetic, perihelion_arithmetic, inclination_arithmetic>(
        {&reciprocal_axis, &perihelion_axis, &inclination_axis});
}

TEST(CountGrid, FindsTheCounterOfARowAndSkipsStatesWithNoCell)
{
    const std::array<const cell_axis*, 3> axes{&reciprocal_axis, &perihelion_axis, &inclination_axis};
    count_grid ndat(axes);
    // a = 10, e = 0.5, i = 45: reciprocal cell 10, perihelion cell 50, inclination cell 4, row 11,885.
    EXPECT_EQ(ndat.counter_of(10, 0.5, 45), std::size_t{11'884});
    EXPECT_EQ(ndat.counter_of(-50, 0.5, 45), count_grid::no_counter);
    EXPECT_EQ(ndat.counter_of(10, 0.5, 190), count_grid::no_counter);
    ndat.add_to(11'884);
    ndat.add_to(11'884);
    ndat.add_to(count_grid::no_counter);
    EXPECT_EQ(ndat.counter(11'884), 2);
    EXPECT_EQ(ndat.counter(0), 0);
    EXPECT_EQ(ndat.cell_total(), std::size_t{23'058});
}

}  // namespace
}  // namespace estados
