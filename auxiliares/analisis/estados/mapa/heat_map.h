#pragma once

#include "count_table.h"

#include <string>
#include <string_view>

namespace estados::mapa {

/// A colour as "#rrggbb".
using colour_text = std::string;

/// The colour of a count on the map's logarithmic scale from `least` to
/// `most` (the least and greatest non-zero counts): the palette runs from
/// dark blue-violet through green to yellow, evenly bright step by step.
colour_text colour_of_count(std::int64_t count, std::int64_t least, std::int64_t most);

/// The colour of an empty cell: a light grey that the palette never takes.
inline constexpr std::string_view empty_colour = "#e8e8e8";

/// The SVG heat map of a table: one map of a two-axis table; for a three-axis
/// table its three two-axis sums side by side (over the inner axis, the middle
/// one and the outer one). Cells at their true edges, axes in the table's
/// units with ticks at round values, a colour bar, and a title naming
/// `name` and the total of the counts. Every cell is a rect with its count in
/// `data-count` and a tooltip.
std::string heat_map_svg(const count_table& table, const table_layout& layout, std::string_view name);

}  // namespace estados::mapa
