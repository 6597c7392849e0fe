#include "cell_index.h"

#include "extended_float.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace estados {
namespace {

using cell_index::inclination_cells;
using cell_index::perihelion_cells;
using cell_index::reciprocal_cells;

/// The cell of scaled value `s`, truncated toward zero. There is no cell below
/// -1 (no axis clamps its lower end) nor for NaN; above the top the axis either
/// clamps (its last cell is open at the top) or has no cell, except that a
/// value exactly on the top edge belongs to the last cell.
int cell_of(extended s, int cell_count, bool clamp_top)
{
    if (s.is_nan() || s <= extended(-1.0))
        return no_cell;
    if (s >= extended(static_cast<double>(cell_count))) {
        if (clamp_top || s == extended(static_cast<double>(cell_count)))
            return cell_count - 1;
        return no_cell;
    }
    return s.truncated();
}

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }
std::uint64_t to_bits(double value) { return std::bit_cast<std::uint64_t>(value); }

/// The first of the positive doubles from `low` to `high` (inclusive) for which
/// `reached` holds; `reached` must be false then true along them, and true at `high`.
template <typename predicate>
double first_double_where(double low, double high, predicate reached)
{
    std::uint64_t below = to_bits(low);  // reached is false here, or it is the first
    std::uint64_t at = to_bits(high);  // reached is true here
    if (reached(low))
        return low;
    while (at - below > 1) {
        const std::uint64_t middle = below + (at - below) / 2;
        (reached(from_bits(middle)) ? at : below) = middle;
    }
    return from_bits(at);
}

}  // namespace

namespace cell_index {

int exact_perihelion_index(double a, double e)
{
    const extended s = (extended(1.0) - extended(e)) * extended(a) * extended(10.0);
    return cell_of(s, perihelion_cells, true);
}

int exact_inclination_index(double i) { return cell_of(extended(i) / extended(10.0), inclination_cells, false); }

int exact_reciprocal_index(double a)
{
    if (std::isnan(a))
        return no_cell;
    const extended s = extended(1.0) / extended(a) * extended(100.0);
    if (s.is_infinite())  // a = +0 or -0
        return no_cell;
    return cell_of(s, reciprocal_cells, true);
}

// The edges, found by bisection over the doubles with the exact arithmetic itself.

const inclination_edges inclination_edge_table = [] {
    inclination_edges edges{};
    for (int k = 0; k < inclination_cells; ++k)
        edges.first[k] = first_double_where(0.0, 180.0, [k](double i) { return exact_inclination_index(i) >= k; });
    edges.first[inclination_cells] = std::numeric_limits<double>::infinity();
    return edges;
}();

const reciprocal_edges reciprocal_edge_table = [] {
    reciprocal_edges edges{};
    edges.last[0] = std::numeric_limits<double>::infinity();
    const double least = std::numeric_limits<double>::denorm_min();
    const double infinity = std::numeric_limits<double>::infinity();
    for (int k = 1; k < reciprocal_cells; ++k) {
        // The first a in a cell below k, less one step.
        const double below_k =
            first_double_where(least, infinity, [k](double a) { return exact_reciprocal_index(a) < k; });
        edges.last[k] = std::nextafter(below_k, 0.0);
    }
    edges.last[reciprocal_cells] = 0.0;
    return edges;
}();

}  // namespace cell_index

}  // namespace estados
