#pragma once

// The cell axes of orbital-element space, each a type: its cells, its index
// arithmetic, the centres its rows print, the reals of a body record it reads
// and the banner line that names its cells. A tool names its axes, outer to
// inner; everything else about its grid follows from them when it is built.

#include "cell_index.h"
#include "snapshot_records.h"

#include <cstdint>
#include <string_view>

namespace estados {

/// q = a(1 - e): 61 cells of 0.1 AU, the last open at the top.
struct perihelion_axis {
    static constexpr int cell_count = cell_index::perihelion_cells;
    static constexpr unsigned reals_used = convert_a | convert_e;
    static constexpr std::string_view banner_line = "celdas de 0.1 UA en q";
    /// The cell of a state with semi-major axis a (AU), eccentricity e and
    /// inclination i (degrees), or `no_cell`.
    static int index_of(double a, double e, double i) { return cell_index::perihelion(a, e, i); }
    /// The centre printed in the table rows for a cell.
    static double centre_of(int index) { return index / 10.0 + 0.05; }
};

/// i: 18 cells of 10 degrees; 180 degrees counts in the last.
struct inclination_axis {
    static constexpr int cell_count = cell_index::inclination_cells;
    static constexpr unsigned reals_used = convert_i;
    static constexpr std::string_view banner_line = "celdas de 10 grados en i";
    static int index_of(double a, double e, double i) { return cell_index::inclination(a, e, i); }
    static double centre_of(int index) { return index * 10.0 + 5.0; }
};

/// 1/a: 21 cells of 0.01 per AU, the last open at the top.
struct reciprocal_axis {
    static constexpr int cell_count = cell_index::reciprocal_cells;
    static constexpr unsigned reals_used = convert_a;
    static constexpr std::string_view banner_line = "celdas de 0.01 en 1/a";
    static int index_of(double a, double e, double i) { return cell_index::reciprocal(a, e, i); }
    static double centre_of(int index) { return index / 100.0 + 0.005; }
};

/// An axis seen at run time, by a program that learns which axes a table has
/// from the table itself.
struct axis_view {
    int cell_count;
    double (*centre_of)(int index);
};

template <typename axis>
constexpr axis_view view_of()
{
    return {axis::cell_count, axis::centre_of};
}

/// Only bodies with an identifier above 9 are counted; the planets carry 1 to 9.
constexpr bool passes_body_filter(std::int32_t body_identifier) { return body_identifier > 9; }

}  // namespace estados
