/*
 * Joins the byte buffer and the record paths behind one reader, whose state holds the current
 * header and body. Opening a snapshot or reading from a source first resets the paths, then starts
 * the buffer; the reads that follow fill the held records.
 */
#include "snapshot_reader.h"

#include "build_features.h"
#include "reading_state.h"
#include "record_grammar.h"
#include "record_paths.h"
#include "text_channel.h"

#include <algorithm>

namespace estados {

// The cached pointers go into the heap-held state, so `state_` must be initialised before them and
// keep the same object.
snapshot_reader::snapshot_reader(record_path path, std::size_t buffer_bytes)
    : state_(std::make_unique<reading_state>(path != record_path::full_rules_only,
                                             path == record_path::fast_first && processor_has_vector_instructions(),
                                             std::max(buffer_bytes, smallest_buffer_bytes)))
    , read_body_(&state_->read_body)
    , header_(&state_->header)
    , body_(&state_->body)
{}

snapshot_reader::~snapshot_reader() = default;

void snapshot_reader::open_snapshot(call_site site, unsigned converted_reals)
{
    open_existing(snapshot_channel, snapshot_file_name, site);
    start_record_paths(*state_, converted_reals);
    state_->bytes.start();
}

void snapshot_reader::skip_header_line(call_site site)
{
    // The text is not used; a CR on its own is an ordinary character here.
    state_->bytes.serve(site);
    if (!state_->bytes.skip_rest_of_line())
        report_end_of_file(state_->bytes);
}

bool snapshot_reader::read_block_header(call_site site)
{
    // Comes before the read because failures in the record are reported at the buffer's site.
    state_->bytes.serve(site);
    return read_header_record(*state_);
}

void snapshot_reader::close_snapshot(call_site site)
{
    close_channel(snapshot_channel, site);
    state_->bytes.release();
}

void snapshot_reader::read_from(const byte_source& source, std::uint64_t offset, unsigned converted_reals)
{
    start_record_paths(*state_, converted_reals);
    state_->bytes.start_at(source, offset);
}

// Restarts only the buffer: the chosen path, the learned columns and the held records stay, unlike
// in `read_from`.
void snapshot_reader::move_to(const byte_source& source, std::uint64_t offset) { state_->bytes.start_at(source, offset); }

void snapshot_reader::hold(const block_header& header) { state_->header = header; }

// A null value leaves its field unchanged, so a record such as `7,,0.1` read by the full rules
// next keeps the `a` held here.
void snapshot_reader::hold(const body_record& body) { state_->body = body; }

call_site snapshot_reader::site() const { return state_->bytes.site(); }

byte_buffer& snapshot_reader::bytes() { return state_->bytes; }

const byte_buffer& snapshot_reader::bytes() const { return state_->bytes; }

std::uint64_t snapshot_reader::offset() const { return state_->bytes.offset(); }

}  // namespace estados
