#pragma once

#include "colour_scale.h"
#include "count_table.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace estados::mapa {

/// A colour as "#rrggbb".
using colour_text = std::string;

/// The colour of a count on `scale`: the palette runs from dark blue-violet
/// through green to yellow, evenly bright step by step.
colour_text colour_of_count(std::int64_t count, const colour_scale& scale);

/// The colour of an empty cell: a light grey that the palette never takes.
inline constexpr std::string_view empty_colour = "#e8e8e8";

/// How a map is coloured and titled.
struct map_style {
    /// The counts at the colour bar's ends; by default the least and the
    /// greatest non-zero count drawn outside the catch-all cells.
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    bool linear = false;
    /// The catch-all cells' counts (the last q and 1/a cells, which hold
    /// everything beyond the grid) count towards the default range.
    bool include_catch_all = false;
    /// How many tables `table` is the sum of, named in the title above 1.
    std::size_t tables_summed = 1;
};

/// The SVG heat map of a table: one map of a two-axis table; for a three-axis
/// table its three two-axis sums side by side (over the inner axis, the middle
/// one and the outer one). Cells at their true edges, the catch-all cells
/// hatched, axes in the table's units with ticks at round values, a colour
/// bar ("no counts" for a table of zeros), and a title naming `name` and the
/// total of the counts, broken into lines within the picture. The picture
/// has its natural size in pixels and shrinks to fit a smaller window. Every
/// cell is a rect with its count in `data-count` and a tooltip.
std::string heat_map_svg(const count_table& table, const table_layout& layout, std::string_view name,
                         const map_style& style = {});

}  // namespace estados::mapa
