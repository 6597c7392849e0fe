#include "cell_axis.h"

#include "extended_float.h"
#include "snapshot_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace estados {
namespace {

constexpr int perihelion_cells = 61;
constexpr int inclination_cells = 18;
constexpr int reciprocal_cells = 21;

/// The cell of scaled value `s`, truncated toward zero. There is no cell below
/// -1 (no axis clamps its lower end) nor for NaN; above the top the axis either
/// clamps or has no cell, except that a value exactly on the top edge belongs
/// to the last cell.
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

int exact_perihelion_index(double a, double e)
{
    const extended s = (extended(1.0) - extended(e)) * extended(a) * extended(10.0);
    return cell_of(s, perihelion_cells, true);
}

// The scaled value computed in double precision lies within a few units of
// the 53rd bit of the exact ((1 - e) a) 10, and the extended one within a few
// units of the 64th: both within 2^-50 of it, relatively. Where no cell edge
// (an integer) lies within 2^-48 of the double value, both truncate alike, and
// the extended format, whose truncation switches the rounding mode of the
// processor, is needed only next to an edge or for a value that is not finite.
// (A product that underflows in double precision is far inside cell 0, where
// -1 < s < 1, in both.)
int perihelion_index(double a, double e, double)
{
    const double s = (1.0 - e) * a * 10.0;
    const double margin = std::fabs(s) * 0x1p-48;
    const double low = s - margin;
    const double high = s + margin;
    if (low > -1.0 && high < 60.0) {
        const int cell = static_cast<int>(low);
        if (cell == static_cast<int>(high))
            return cell;
    } else if (low >= 60.0) {
        return perihelion_cells - 1;
    } else if (high <= -1.0) {
        return no_cell;
    }
    return exact_perihelion_index(a, e);
}

int exact_inclination_index(double i)
{
    return cell_of(extended(i) / extended(10.0), inclination_cells, false);
}

int exact_reciprocal_index(double a)
{
    if (std::isnan(a))
        return no_cell;
    const extended s = extended(1.0) / extended(a) * extended(100.0);
    if (s.is_infinite())  // a = +0 or -0
        return no_cell;
    return cell_of(s, reciprocal_cells, true);
}

// Over the values most states take (0 <= i < 180, a > 0), the inclination and
// reciprocal indexes are monotonic in their one variable, so the exact
// arithmetic above has a last or first double for each cell. Those edges are
// found once, by bisection over the doubles with the exact arithmetic itself;
// then an index is a guess in double precision, off by at most one cell, set
// right by comparing the value with the edges around the guess. No switch of
// the rounding mode, no division in the extended format.

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }
std::uint64_t to_bits(double value) { return std::bit_cast<std::uint64_t>(value); }

/// The first of the positive doubles from `low` to `high` (inclusive) for which
/// `reached` holds; `reached` must be false then true along them, and true at `high`.
template <typename predicate>
double first_double_where(double low, double high, predicate reached)
{
    std::uint64_t below = to_bits(low);  // reached is false here, or it is the first
    std::uint64_t at = to_bits(high);    // reached is true here
    if (reached(low))
        return low;
    while (at - below > 1) {
        const std::uint64_t middle = below + (at - below) / 2;
        (reached(from_bits(middle)) ? at : below) = middle;
    }
    return from_bits(at);
}

/// first[k]: the least i >= 0 in cell k or above, for k = 0 to 17; first[18] is
/// beyond every i below 180.
struct inclination_edges {
    double first[inclination_cells + 1];
};

const inclination_edges inclination_edge_table = [] {
    inclination_edges edges{};
    for (int k = 0; k < inclination_cells; ++k)
        edges.first[k] = first_double_where(0.0, 180.0, [k](double i) { return exact_inclination_index(i) >= k; });
    edges.first[inclination_cells] = std::numeric_limits<double>::infinity();
    return edges;
}();

int inclination_index(double, double, double i)
{
    if (i >= 0.0 && i < 180.0) {
        const int guess = std::min(static_cast<int>(i * 0.1), inclination_cells - 1);
        const double* first = inclination_edge_table.first;
        return guess - (i < first[guess]) + (i >= first[guess + 1]);
    }
    return exact_inclination_index(i);
}

/// last[k]: the greatest a > 0 in cell k or above, for k = 1 to 20 (the index
/// falls as a grows); last[0] is +infinity and last[21] is 0, beyond every a > 0.
struct reciprocal_edges {
    double last[reciprocal_cells + 1];
};

const reciprocal_edges reciprocal_edge_table = [] {
    reciprocal_edges edges{};
    edges.last[0] = std::numeric_limits<double>::infinity();
    const double least = std::numeric_limits<double>::denorm_min();
    const double infinity = std::numeric_limits<double>::infinity();
    for (int k = 1; k < reciprocal_cells; ++k) {
        // The first a in a cell below k, less one step.
        const double below_k = first_double_where(least, infinity, [k](double a) { return exact_reciprocal_index(a) < k; });
        edges.last[k] = std::nextafter(below_k, 0.0);
    }
    edges.last[reciprocal_cells] = 0.0;
    return edges;
}();

/// 100/a to within a few parts in ten thousand, for a > 0, at most 20.5: the
/// processor's single-precision reciprocal estimate where there is one, which
/// costs a fraction of a division.
inline float rough_hundred_over(double a)
{
#if defined(__SSE__)
    const float reciprocal = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(static_cast<float>(a))));
#else
    const float reciprocal = 1.0f / static_cast<float>(a);
#endif
    return std::min(100.0f * reciprocal, 20.5f);  // an infinite estimate (a below the floats) is 20.5 too
}

int reciprocal_index(double a, double, double)
{
    if (!(a > 0.0))
        return exact_reciprocal_index(a);  // zero, negative or NaN
    // The guess is the cell or a neighbour; the edges around it settle which,
    // with no branch on the value: far out the clamps and edges do it.
    const double* last = reciprocal_edge_table.last;
    const int guess = static_cast<int>(rough_hundred_over(a));
    return guess - (a > last[guess]) + (a <= last[guess + 1]);
}

double perihelion_centre(int index) { return index / 10.0 + 0.05; }
double inclination_centre(int index) { return index * 10.0 + 5.0; }
double reciprocal_centre(int index) { return index / 100.0 + 0.005; }

}  // namespace

const cell_axis perihelion_axis{perihelion_cells, true, perihelion_index, perihelion_centre, convert_a | convert_e};
const cell_axis inclination_axis{inclination_cells, false, inclination_index, inclination_centre, convert_i};
const cell_axis reciprocal_axis{reciprocal_cells, true, reciprocal_index, reciprocal_centre, convert_a};

}  // namespace estados
