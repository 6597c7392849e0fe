#pragma once

// What the front end says on the console: one line each, in the manner of
// compilers and grep, "estados: " first.

#include <cstdint>
#include <string>
#include <string_view>

namespace estados::front {

/// Writes "estados: MESSAGE" on standard error and ends the process with status 2.
[[noreturn]] void fail_with(std::string_view message);

/// A usage error of `command`: one line, status 2.
[[noreturn]] void usage_error(std::string_view command, std::string_view message);

/// Writes `text` on standard error (a note, not a failure).
void note_on_standard_error(std::string_view text);

/// Writes `text` whole on standard output; a refused write ends the process with status 2.
void print(std::string_view text);

/// The temporary files to remove should the process end on a failure.
void remove_on_failure(const std::string& path);
void keep_on_failure(const std::string& path);

/// The table being written, which a failure to store it names.
void naming_table(const std::string& path);

/// Where a snapshot ended inside a block, for a count of the whole blocks.
struct ended_inside_block {
    std::uint64_t block;
    std::uint64_t block_line;
};

/// Sends every failure report the reading makes to the console in the form
/// "estados: NAME:LINE:COL: REASON (block N from line L, body record K)",
/// for the snapshot known to the user as `name`.
/// With `whole_blocks`, the end of the file inside a block's body records
/// is thrown as `ended_inside_block` instead.
void report_failures_for(const std::string& name, bool whole_blocks = false);

}  // namespace estados::front
