#pragma once

#include "count_grid.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace estados {

/// Everything that tells one grid tool from another; the run itself is shared.
struct tool_config {
    /// Written to standard output, one line each, before anything else happens.
    std::span<const std::string_view> banner_lines;
    /// The reals of a body record the axes read (`converted_real` bits).
    unsigned reals_used;
    /// The grid: its axes, its cells, its counting loop and its rows' centres.
    std::size_t axis_count;
    std::size_t cell_total;
    void (*count_states)(std::span<const counted_state> states, std::int64_t* counters);
    void (*centres_of)(std::size_t cell, std::span<double> centres);
    /// The count table, created in the working directory; it must not exist.
    std::string_view output_file_name;
    /// The first line of the count table.
    std::string_view caption_text;
};

/// The configuration of the tool over `axes`, outer to inner.
template <typename... axes>
constexpr tool_config tool_config_for(std::string_view output_file_name, std::string_view caption_text)
{
    using grid = axis_grid<axes...>;
    return {grid::banner_lines, grid::reals_used, grid::axis_count, grid::cell_total,
            grid::count,        grid::centres_of, output_file_name, caption_text};
}

}  // namespace estados
