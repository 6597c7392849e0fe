#pragma once

// A snapshot read on many workers, with the records and the failure one
// sequential reader gives, whatever the number of workers and the size of
// the chunks.
//
// The input is read ahead, on a thread of its own, in chunks that end at line
// ends. Stage 1, on any worker: every line of a chunk is read by the plain
// paths as a body record, or else as a block header, knowing nothing of what
// came before; what it gives is kept with the place of its line. Stage 2, on
// the calling thread, in file order: the records are walked as the body
// counts say, each taken from the line where it is due when stage 1 read
// that line as a record of its kind. Any other (a record over several lines,
// a null value, a slash, a repeat count, a malformed value, the end of the
// file) is read there by a sequential reader that holds the records before
// it, and stage 2 goes on where that reader stops. Memory is the chunks in
// flight: one for each worker, and three more.

#include "call_site.h"
#include "failure_reasons.h"
#include "snapshot_input.h"
#include "snapshot_records.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace estados {

/// What a reading hands on.
class snapshot_visitor {
public:
    virtual ~snapshot_visitor() = default;
    /// What stage 2 is to be told of a body state: a function of the record's
    /// identifier and converted reals alone, called on any worker at once.
    virtual std::uint64_t state_of(const body_record& body) const = 0;
    /// Each block header, in file order.
    virtual void block(const block_header& header) = 0;
    /// Each body record's state, in file order.
    virtual void body(std::uint64_t state) = 0;
    /// The states of consecutive body records of one block, in file order.
    virtual void bodies(std::span<const std::uint64_t> states)
    {
        for (const std::uint64_t state : states)
            body(state);
    }
};

/// The requests a failure report names.
struct reading_sites {
    call_site header_line;
    call_site block_header;
    call_site body_record;
};

struct reading_plan {
    /// Chunks small enough that one is still in the caches when its worker
    /// reads it, and many in flight, so that a thread that is late for one
    /// holds up no other: 2 MiB a worker and 6 MiB more, whatever the file.
    static constexpr std::size_t default_chunk_bytes = std::size_t{512} << 10;
    static constexpr std::size_t chunks_per_worker = 4;
    static constexpr std::size_t smallest_chunk_bytes = 64;

    /// 1: the sequential reader alone, with no thread started.
    unsigned workers = 1;
    std::size_t chunk_bytes = default_chunk_bytes;
    unsigned converted_reals = convert_all_reals;
    /// Lines counted as the reading goes, for `current_reading_place`.
    bool places = false;
};

/// Where a reading stands, as a failure report made during it tells it.
/// Lines and columns count from 1.
struct reading_place {
    std::uint64_t value_line = 0, value_column = 0;  // the value read last
    std::uint64_t line = 0, column = 0;  // the next byte
    std::uint64_t end_line = 0, end_column = 0;  // past the data read so far, where a failing input stopped
    std::uint64_t block = 0;  // the blocks begun, the one being read included; 0 in the header lines
    std::uint64_t block_line = 0;  // where the block's header was read from
    std::int64_t body_record = 0;  // the body record being read, from 1; 0 while the header is
};

/// The place of the reading in progress on this thread, for a failure
/// handler; a reading with `places` only.
reading_place current_reading_place();

/// The line and column a failure of `reason` is reported at, from the
/// reading's place: the value read last for a bad value, the end of the data
/// come in for an input that fails, the next byte otherwise (0, 0: none known).
struct text_place {
    std::uint64_t line = 0, column = 0;
    bool operator==(const text_place&) const = default;
};
text_place reported_place(const reading_place& place, failure_reason reason);

/// Reads the whole snapshot from `input`: two header lines, then the blocks
/// up to the end of the data. A failure ends the process, as the tools' reader
/// ends it: the first in file order.
void read_snapshot(snapshot_input& input, const reading_plan& plan, const reading_sites& sites,
                   snapshot_visitor& visitor);

}  // namespace estados
