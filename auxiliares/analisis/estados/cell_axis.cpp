#include "cell_axis.h"

#include "extended_float.h"
#include "snapshot_reader.h"

#include <cmath>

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

int perihelion_index(double a, double e, double)
{
    const extended s = (extended(1.0) - extended(e)) * extended(a) * extended(10.0);
    return cell_of(s, perihelion_cells, true);
}

int inclination_index(double, double, double i)
{
    return cell_of(extended(i) / extended(10.0), inclination_cells, false);
}

int reciprocal_index(double a, double, double)
{
    if (std::isnan(a))
        return no_cell;
    const extended s = extended(1.0) / extended(a) * extended(100.0);
    if (s.is_infinite())  // a = +0 or -0
        return no_cell;
    return cell_of(s, reciprocal_cells, true);
}

double perihelion_centre(int index) { return index / 10.0 + 0.05; }
double inclination_centre(int index) { return index * 10.0 + 5.0; }
double reciprocal_centre(int index) { return index / 100.0 + 0.005; }

}  // namespace

const cell_axis perihelion_axis{perihelion_cells, true, perihelion_index, perihelion_centre, convert_a | convert_e};
const cell_axis inclination_axis{inclination_cells, false, inclination_index, inclination_centre, convert_i};
const cell_axis reciprocal_axis{reciprocal_cells, true, reciprocal_index, reciprocal_centre, convert_a};

}  // namespace estados
