#pragma once

#include "tool_config.h"

namespace estados {

/// Writes the banner lines, counts every body state of `orbitas.sal` into the
/// tool's grid, then creates the count table and writes the caption line and
/// one row per cell. Never returns: the process ends with status 0, or with a
/// failure report and status 2 at the first failure.
[[noreturn]] void run_grid_tool(const tool_config& config);

}  // namespace estados
