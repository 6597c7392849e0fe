/*
 * Holds a grid's counter to one worked out axis by axis from index_of, over hand-picked and seeded
 * states and several combinations of axes. A state inside every axis must give the same counter
 * both ways, and a state outside any of them must give no_counter. A second test fixes one row of
 * a three-axis grid by hand, with its counter, its centres and the zero its count starts from.
 */
#include "count_grid.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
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
        {2, 0.5, 45},   {10, 0.5, 45},    {50, 0.75, 5},  {0.7, 0, 180},      {4, 0.2, 179.9}, {-200, 1.5, 10},
        {nan, 0.1, 5},  {10, nan, 5},     {10, 0.1, nan}, {-50, 0.1, 5},      {0.0, 0.1, 5},   {10, 0.1, -10},
        {10, 0.1, 190}, {infinity, 0, 5}, {1e-3, 3, 5},   {100.0 / 3, 0, 10}, {6.1, 0, 0},     {-0.05, 0, -5},
    };
    std::uint64_t seed = 7;
    auto unit = [&seed] {
        seed = seed * 6364136223846793005 + 1442695040888963407;
        return static_cast<double>(seed >> 11) / 9007199254740992.0;
    };
    // The size of a runs from 0.1 to 100,000, negative about once in twenty, and i runs from -10
    // to 190, so some states miss an axis.
    for (int n = 0; n < 20'000; ++n)
        states.push_back({(unit() < 0.05 ? -1 : 1) * std::pow(10.0, 6 * unit() - 1), 1.4 * unit(), 200 * unit() - 10});
    return states;
}

/// The counter written out axis by axis, as a row number less one.
template <typename... axes>
std::size_t counter_by_hand(const state& s)
{
    // The first axis varies slowest: cells 10, 50 and 4 on axes of 21, 61 and 18 cells give (10 *
    // 61 + 50) * 18 + 4 = 11,884.
    std::size_t counter = 0;
    bool inside = true;
    for (const auto& [index, cells] : {std::pair{axes::index_of(s.a, s.e, s.i), axes::cell_count}...}) {
        inside = inside && index != no_cell;
        // A no_cell index still enters the sum; unsigned arithmetic wraps, and the result is
        // dropped because `inside` is then false.
        counter = counter * static_cast<std::size_t>(cells) + static_cast<std::size_t>(index);
    }
    return inside ? counter : axis_grid<axes...>::no_counter;
}

template <typename... axes>
void expect_counters_axis_by_axis()
{
    for (const state& s : sample_states()) {
        ASSERT_EQ(axis_grid<axes...>::counter_of(s.a, s.e, s.i), counter_by_hand<axes...>(s))
            << "a = " << s.a << ", e = " << s.e << ", i = " << s.i;
    }
}

TEST(CountGrid, FindsTheCounterTheAxesGiveInTurn)
{
    expect_counters_axis_by_axis<perihelion_axis, inclination_axis>();
    expect_counters_axis_by_axis<reciprocal_axis, inclination_axis>();
    expect_counters_axis_by_axis<reciprocal_axis, perihelion_axis>();
    expect_counters_axis_by_axis<reciprocal_axis, perihelion_axis, inclination_axis>();
    expect_counters_axis_by_axis<inclination_axis>();
}

TEST(CountGrid, FindsTheCounterAndCentresOfARow)
{
    using grid = axis_grid<reciprocal_axis, perihelion_axis, inclination_axis>;
    // 21 * 61 * 18 cells.
    static_assert(grid::cell_total == 23'058);
    static_assert(grid::reals_used == (convert_a | convert_e | convert_i));
    static_assert(std::size(grid::banner_lines) == 3 && grid::banner_lines[2] == "celdas de 10 grados en i");
    // a = 10, e = 0.5, i = 45: reciprocal cell 10, perihelion cell 50, inclination cell 4, row 11,885.
    EXPECT_EQ(grid::counter_of(10, 0.5, 45), std::size_t{11'884});
    // 1 / -50 * 100 is -2, below the reciprocal axis.
    EXPECT_EQ(grid::counter_of(-50, 0.5, 45), grid::no_counter);
    EXPECT_EQ(grid::counter_of(10, 0.5, 190), grid::no_counter);
    count_grid ndat(grid::cell_total);
    EXPECT_EQ(ndat.cell_total(), std::size_t{23'058});
    EXPECT_EQ(ndat.counter(11'884), 0);
    double centres[3];
    // The centres come in the order of the grid's axes.
    grid::centres_of(11'884, centres);
    EXPECT_EQ(centres[0], 10 / 100.0 + 0.005);
    EXPECT_EQ(centres[1], 50 / 10.0 + 0.05);
    EXPECT_EQ(centres[2], 45.0);
}

}  // namespace
}  // namespace estados
