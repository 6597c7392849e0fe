#pragma once

#include "byte_buffer.h"
#include "call_site.h"
#include "snapshot_records.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace estados {

struct reading_state;

/// The snapshot file every grid tool reads, relative to the working directory.
inline constexpr std::string_view snapshot_file_name = "orbitas.sal";

/// Reads `orbitas.sal` in free format through the snapshot channel: two header
/// lines, then block headers (block value, body count) and body records
/// (identifier, a, e, i, x4, x5, x6). Every failure ends the process with a
/// failure report on the snapshot channel; the only condition a caller sees is
/// the end of data from `read_block_header`.
class snapshot_reader {
public:
    /// How records are read: the plain paths first, built for the instructions
    /// of this processor or for those of any processor of its family, or the
    /// full rules for every record (which the tests hold the plain paths to).
    enum class record_path { fast_first, fast_first_baseline, full_rules_only };

    /// Bytes asked of the system per read: the memory the reader holds, whatever
    /// the length of the file or of any value in it.
    static constexpr std::size_t default_buffer_bytes = std::size_t{1} << 20;
    /// The smallest buffer a reader takes (tests and fuzzing use small ones, so
    /// that values and records cross its edge).
    static constexpr std::size_t smallest_buffer_bytes = 16;

    /// A reader with no file open yet.
    explicit snapshot_reader(record_path path = record_path::fast_first,
                             std::size_t buffer_bytes = default_buffer_bytes);
    ~snapshot_reader();
    snapshot_reader(const snapshot_reader&) = delete;
    snapshot_reader& operator=(const snapshot_reader&) = delete;

    /// Opens the snapshot file; body records convert only `converted_reals`.
    void open_snapshot(call_site site, unsigned converted_reals = convert_all_reals);
    /// Passes over one header line; the end of the file there is a failure.
    void skip_header_line(call_site site);
    /// Reads the next block header; false at the end of data, when the held
    /// header may be partly assigned.
    bool read_block_header(call_site site);
    /// Reads the next body record; the end of the file there is a failure.
    void read_body_record(call_site site) { (*read_body_)(*state_, site); }
    /// Closes the snapshot file and lets its buffer go.
    void close_snapshot(call_site site);

    /// Reads from `source` instead of the snapshot file, as `open_snapshot`
    /// would (held records at zero), the source giving the bytes from `offset`.
    void read_from(const byte_source& source, std::uint64_t offset, unsigned converted_reals);
    /// Goes on at `offset`, a line's start, whose bytes `source` gives next:
    /// the held records and the paths learned stay, the buffered bytes go.
    void move_to(const byte_source& source, std::uint64_t offset);
    /// Sets the held records, as a read of them by another reader left them.
    void hold(const block_header& header);
    void hold(const body_record& body);
    /// The request being served.
    call_site site() const;
    /// The bytes read, for places told as lines and columns (byte_buffer's
    /// `count_lines`, `place_of`, `mark`).
    byte_buffer& bytes();
    const byte_buffer& bytes() const;

    /// The block header read last.
    const block_header& header() const { return *header_; }
    /// The body record read last.
    const body_record& body() const { return *body_; }

    /// Where the next record starts, in bytes from the start of the file.
    std::uint64_t offset() const;

private:
    std::unique_ptr<reading_state> state_;
    // Views into the state, for the calls made once a record.
    void (*const* read_body_)(reading_state& state, call_site site);
    const block_header* header_;
    const body_record* body_;
};

}  // namespace estados
