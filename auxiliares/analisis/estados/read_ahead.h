#pragma once

#include "call_site.h"
#include "count_grid.h"
#include "snapshot_reader.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace estados {

/// How a snapshot file is shared out for reading: in at most `parts` stretches
/// of at least `min_part_bytes` each, the first read by the thread that owns
/// the snapshot channel and each other one by a helper thread.
struct reading_split {
    unsigned parts = 1;
    std::uint64_t min_part_bytes = 0;

    /// One part per processor the process may run on, at most 8, of at least 4 MiB.
    static reading_split for_this_machine();
};

/// The later stretches of the snapshot file, each read by a helper thread while
/// the owner of the snapshot channel reads from the start. A stretch starts at
/// a line start, takes plain one-line records only and stops at the first other
/// record or at the next stretch's start. Not knowing how many body records of
/// a block were left where it starts, it reads body records until a block header
/// comes; its counts hold only if the owner's reading arrives at that same line
/// start with a block in a state that fits, and are dropped otherwise. Either
/// way the owner's result is byte for byte that of a reading from the start, and
/// only the owner ever reports a failure.
class read_ahead {
public:
    /// Starts the helpers on the file of the snapshot channel. A file that is not
    /// regular, or too small to split, is left whole to the owner.
    read_ahead(const reading_split& split, std::span<const cell_axis* const> axes, unsigned converted_reals);
    /// Stops the helpers still running and waits for them.
    ~read_ahead();
    read_ahead(const read_ahead&) = delete;
    read_ahead& operator=(const read_ahead&) = delete;

    /// Where the next stretch starts, or the largest offset when none is left.
    std::uint64_t next_start() const { return next_start_; }

    /// For a `reader` that stands at or past `next_start()` on a record boundary
    /// with `remaining` body records left in its block (0 when a block header
    /// comes next). Each stretch it has reached is taken over when it fits: its
    /// counts go to `ndat` and the reader moves to where the stretch stopped.
    /// Returns the body records then left in the block.
    std::int64_t take_over(snapshot_reader& reader, count_grid& ndat, std::int64_t remaining, call_site site);

    /// Stops the helpers still running and waits for them.
    void stop();

    /// How many stretches were taken over so far.
    std::size_t taken_over() const { return taken_over_; }

private:
    class stretch;
    std::vector<std::unique_ptr<stretch>> stretches_;
    static constexpr std::uint64_t no_offset = std::numeric_limits<std::uint64_t>::max();

    std::size_t next_ = 0;  // the first stretch not yet reached
    std::uint64_t next_start_ = no_offset;
    std::size_t taken_over_ = 0;
};

}  // namespace estados
