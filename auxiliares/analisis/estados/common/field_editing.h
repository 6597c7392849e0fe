#pragma once

#include <cstdint>

namespace estados {

/// Writes exactly `width` characters into `out`: `value` rounded half away from
/// zero to `decimals` places after the point, right-aligned, from its 23
/// significant decimal digits. A minus sign marks every value whose sign bit is
/// set (-0.0 gives "-0.000"); a value that does not fit fills the field with
/// asterisks; NaN gives "NaN" and the infinities "+Infinity" and "-Infinity".
/// Fields narrower than the text they need are asterisks as well.
void edit_fixed_point(double value, int width, int decimals, char* out);

/// Writes exactly `width` characters into `out`: the decimal digits of `value`,
/// a minus sign before them when negative, right-aligned; asterisks when they do
/// not fit.
void edit_integer(std::int64_t value, int width, char* out);

}  // namespace estados
