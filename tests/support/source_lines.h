#pragma once

#include <string>
#include <string_view>

namespace estados::testing {

/// The number of the line of `relative_path` (from the repository root) that
/// holds the `occurrence`-th (from 1) appearance of `marker`; a failure report
/// must name that line.
int line_of(std::string_view relative_path, std::string_view marker, int occurrence = 1);

}  // namespace estados::testing
