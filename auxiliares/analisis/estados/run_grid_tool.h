#pragma once

#include "count_grid.h"
#include "read_ahead.h"
#include "snapshot_reader.h"
#include "tool_config.h"

namespace estados {

/// Counts every body state that `reader`, past the header lines, and the
/// stretches read ahead hold into `ndat`, up to the end of data.
void count_states(snapshot_reader& reader, read_ahead& stretches, count_grid& ndat);

/// Writes the banner lines, counts every body state of `orbitas.sal` into the
/// tool's grid, then creates the count table and writes the caption line and
/// one row per cell. Never returns: the process ends with status 0, or with a
/// failure report and status 2 at the first failure. The file is read in the
/// stretches `split` allows; the result does not depend on them.
[[noreturn]] void run_grid_tool(const tool_config& config,
                                const reading_split& split = reading_split::for_this_machine());

}  // namespace estados
