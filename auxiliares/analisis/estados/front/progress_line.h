#pragma once

// A line on standard error that shows how far the reading of a snapshot has
// come, redrawn a few times a second, when standard error is a terminal and
// the reading takes more than a moment; erased when the reading ends, and
// before any other line goes to standard error.

#include <atomic>
#include <cstdint>
#include <thread>

namespace estados::front {

class progress_line {
public:
    /// Shows `bytes` of `total` (0: a stream, whose size is not known) from
    /// now on, on a thread of its own; nothing at all unless `wanted` and
    /// standard error is a terminal.
    progress_line(const std::atomic<std::uint64_t>& bytes, std::uint64_t total, bool wanted);
    /// Erases the line.
    ~progress_line();
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;

private:
    std::thread drawing_;
};

/// Erases the progress line, when one is shown, for good: called before
/// anything else is written on standard error.
void hide_progress();

}  // namespace estados::front
