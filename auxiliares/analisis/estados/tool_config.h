#pragma once

#include "cell_axis.h"

#include <span>
#include <string_view>

namespace estados {

/// Everything that tells one grid tool from another; the run itself is shared.
struct tool_config {
    /// Written to standard output, one line each, before anything else happens.
    std::span<const std::string_view> banner_lines;
    /// Outer to inner: the grid's dimensions, the row order and the centre columns.
    std::span<const cell_axis* const> axes;
    /// The count table, created in the working directory; it must not exist.
    std::string_view output_file_name;
    /// The first line of the count table.
    std::string_view caption_text;
};

}  // namespace estados
