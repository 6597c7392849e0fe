#pragma once

#include <cstdint>

namespace estados {

/// The index of a state that has no cell on an axis: it is not counted.
inline constexpr int no_cell = -1;

/// One binned coordinate of orbital-element space.
struct cell_axis {
    int cell_count;
    /// An index above the last cell becomes the last cell.
    bool clamp_top;
    /// The cell of a state with semi-major axis a (AU), eccentricity e and
    /// inclination i (degrees), or `no_cell`.
    int (*index_of)(double a, double e, double i);
    /// The centre printed in the table rows for a cell.
    double (*centre_of)(int index);
    /// The reals of a body record the axis reads (`converted_real` bits).
    unsigned reals_used;
};

/// q = a(1 - e): 61 cells of 0.1 AU, the last open at the top.
extern const cell_axis perihelion_axis;
/// i: 18 cells of 10 degrees; 180 degrees counts in the last.
extern const cell_axis inclination_axis;
/// 1/a: 21 cells of 0.01 per AU, the last open at the top.
extern const cell_axis reciprocal_axis;

/// Only bodies with an identifier above 9 are counted; the planets carry 1 to 9.
constexpr bool passes_body_filter(std::int32_t body_identifier) { return body_identifier > 9; }

}  // namespace estados
