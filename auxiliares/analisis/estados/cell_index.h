#pragma once

// The index arithmetic of the three cell axes, inline so that the counting
// loop can build it in. Most states are indexed in double precision, where it
// agrees with the extended format; the extended format itself (cell_index.cpp)
// decides next to a cell edge and for values outside the common ranges.

#include "build_features.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#if defined(ESTADOS_SSE2)
#include <xmmintrin.h>
#endif

namespace estados {

/// The index of a state that has no cell on an axis: it is not counted.
inline constexpr int no_cell = -1;

}  // namespace estados

namespace estados::cell_index {

inline constexpr int perihelion_cells = 61;
inline constexpr int inclination_cells = 18;
inline constexpr int reciprocal_cells = 21;

/// The indexes in the extended format, for every value.
int exact_perihelion_index(double a, double e);
int exact_inclination_index(double i);
int exact_reciprocal_index(double a);

// Over the values most states take (0 <= i < 180, a > 0), the inclination and
// reciprocal indexes are monotonic in their one variable, so the exact
// arithmetic has a last or first double for each cell. Those edges are found
// once, at start-up (cell_index.cpp); then an index is a guess in double
// precision, off by at most one cell, set right by comparing the value with
// the edges around the guess, with no division in the extended format.

/// first[k]: the least i >= 0 in cell k or above, for k = 0 to 17; first[18] is
/// beyond every i below 180.
struct inclination_edges {
    double first[inclination_cells + 1];
};

/// last[k]: the greatest a > 0 in cell k or above, for k = 1 to 20 (the index
/// falls as a grows); last[0] is +infinity and last[21] is 0, beyond every a > 0.
struct reciprocal_edges {
    double last[reciprocal_cells + 1];
};

extern const inclination_edges inclination_edge_table;
extern const reciprocal_edges reciprocal_edge_table;

// The scaled value computed in double precision lies within a few units of
// the 53rd bit of the exact ((1 - e) a) 10, and the extended one within a few
// units of the 64th: both within 2^-50 of it, relatively. Where no cell edge
// (an integer) lies within 2^-48 of the double value, both truncate alike, and
// the extended format, done in software and so many times slower, is needed
// only next to an edge or for a value that is not finite.
// (A product that underflows in double precision is far inside cell 0, where
// -1 < s < 1, in both.)
inline int perihelion(double a, double e, double)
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

inline int inclination(double, double, double i)
{
    if (i >= 0.0 && i < 180.0) {
        const int guess = std::min(static_cast<int>(i * 0.1), inclination_cells - 1);
        const double* first = inclination_edge_table.first;
        return guess - (i < first[guess]) + (i >= first[guess + 1]);
    }
    return exact_inclination_index(i);
}

/// 100/a to within a few parts in ten thousand, for a > 0, at most 20.5: the
/// processor's single-precision reciprocal estimate where there is one, which
/// costs a fraction of a division.
inline float rough_hundred_over(double a)
{
    // Beyond the floats, the estimate is 0 (cell 0) either way.
    const auto single = static_cast<float>(std::min(a, static_cast<double>(std::numeric_limits<float>::max())));
    // An infinite estimate (a below the floats) is 20.5 too.
#if defined(ESTADOS_SSE2)
    // The processor's minimum, with no branch: whether a lies below 100 / 20.5
    // is a coin toss in many files.
    const __m128 estimate = _mm_mul_ss(_mm_rcp_ss(_mm_set1_ps(single)), _mm_set_ss(100.0f));
    return _mm_cvtss_f32(_mm_min_ss(estimate, _mm_set_ss(20.5f)));
#else
    // The same without a branch: positive floats, infinity included, are
    // ordered as their bits are as integers, whose minimum compilers take
    // with a conditional move.
    const float estimate = 100.0f * (1.0f / single);
    return std::bit_cast<float>(std::min(std::bit_cast<std::uint32_t>(estimate), std::bit_cast<std::uint32_t>(20.5f)));
#endif
}

inline int reciprocal(double a, double, double)
{
    if (!(a > 0.0))
        return exact_reciprocal_index(a);  // zero, negative or NaN
    // The guess is the cell or a neighbour; the edges around it settle which,
    // with no branch on the value: far out the clamps and edges do it.
    const double* last = reciprocal_edge_table.last;
    const int guess = static_cast<int>(rough_hundred_over(a));
    return guess - (a > last[guess]) + (a <= last[guess + 1]);
}

}  // namespace estados::cell_index
