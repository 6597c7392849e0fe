#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace estados::testing {

struct child_options {
    std::string working_directory;
    std::vector<std::string> arguments;
    /// Standard output and standard error go to one file, read back as `output`.
    bool merge_output = false;
    /// Standard output goes to this path instead of being captured (e.g. /dev/full).
    std::string stdout_path;
    /// Run as the unprivileged user "nobody" when the tests run as root, so that
    /// permission bits apply.
    bool unprivileged = false;
    std::optional<std::uint64_t> file_size_limit;  // POSIX only
    /// Standard output and standard error go to one pseudo-terminal in raw
    /// mode, whose bytes come back as `output`.
    bool terminal_output = false;  // POSIX only
    /// Standard error goes to this path instead of being captured (e.g. /dev/full).
    std::string stderr_path;
    /// Standard input comes from this path (a file, a pipe) instead of the null device.
    std::string stdin_path;  // POSIX only
    /// Standard output goes to this descriptor of the parent (a pipe, say) when not negative.
    int stdout_fd = -1;  // POSIX only
    /// Standard streams the child starts without (closed, not redirected).
    std::vector<int> closed_streams;  // POSIX only
    /// "NAME=value" entries added to the child's environment.
    std::vector<std::string> environment;
    /// A child still running after this many seconds is killed (status 128 + SIGALRM).
    unsigned timeout_seconds = 0;
};

struct child_result {
    int status = -1;  // exit status, or 128 + signal number
    std::string output;  // standard output (both streams with merge_output)
    std::string errors;  // standard error
};

/// Runs `program` (through the build's emulator, for a cross build) and waits
/// for it. Asking for an option this platform lacks throws.
child_result run_child(const std::string& program, const child_options& options);

/// Why `program` cannot run as an unprivileged child in `working_directory`,
/// for a test's skip message; empty when it can: the tests are not root, or
/// root can switch to "nobody" and "nobody" can reach and run the program
/// (and the build's emulator) and work in the folder. A checkout in root's
/// home folder, say, is out of "nobody"'s reach.
std::string unprivileged_run_obstacle(const std::string& program, const std::string& working_directory);

}  // namespace estados::testing
