#include "parallel_reading.h"

#include "build_features.h"
#include "byte_classes.h"
#include "byte_buffer.h"
#include "line_ends.h"
#include "process_end.h"
#include "reading_state.h"
#include "record_paths.h"
#include "snapshot_reader.h"
#include "system_calls.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace estados {
namespace {

/// What a reading tells of its place, while it reads.
class place_source {
public:
    virtual reading_place place() const = 0;

protected:
    ~place_source() = default;
};

thread_local const place_source* reading_in_progress = nullptr;

/// Names the reading in progress for as long as it lives.
class reading_scope {
public:
    explicit reading_scope(const place_source* source) { reading_in_progress = source; }
    ~reading_scope() { reading_in_progress = nullptr; }
    reading_scope(const reading_scope&) = delete;
    reading_scope& operator=(const reading_scope&) = delete;
};

/// Where `reader`'s bytes stand, with the block and record counts given.
reading_place place_in(const snapshot_reader& reader, std::uint64_t block, std::uint64_t block_line,
                       std::int64_t body_record)
{
    const byte_buffer& bytes = reader.bytes();
    const byte_buffer::line_place value = bytes.place_of(bytes.value_offset());
    const byte_buffer::line_place next = bytes.place_of(bytes.offset());
    const byte_buffer::line_place data_end = bytes.place_of(bytes.end_offset());
    return {value.line, value.column, next.line,   next.column, data_end.line,
            data_end.column, block, block_line, body_record};
}

/// The body states handed on to the visitor at once, at most.
constexpr std::size_t states_held = 64;

/// The sequential reader over the input itself: one worker.
struct input_feed {
    snapshot_input* input;
    const snapshot_reader* reader;

    static std::size_t read(void* context, char* into, std::size_t size, std::uint64_t)
    {
        return static_cast<input_feed*>(context)->input->read(into, size);
    }
    static void at_end(void* context)
    {
        auto& feed = *static_cast<input_feed*>(context);
        if (feed.input->failed())
            feed.input->report_failure(feed.reader->site());
    }
};

class sequential_reading final : public place_source {
public:
    sequential_reading(snapshot_input& input, const reading_plan& plan) : feed_{&input, &reader_}
    {
        reader_.read_from({input_feed::read, input_feed::at_end, &feed_}, 0, plan.converted_reals);
        if (plan.places)
            reader_.bytes().count_lines(0, 0);
    }

    void run(const reading_sites& sites, snapshot_visitor& visitor, bool places)
    {
        const reading_scope scope(places ? this : nullptr);
        reader_.skip_header_line(sites.header_line);
        reader_.skip_header_line(sites.header_line);
        for (;;) {
            ++block_;
            body_record_ = 0;
            if (places)
                reader_.bytes().mark(reader_.offset());
            if (!reader_.read_block_header(sites.block_header))
                return;
            visitor.block(reader_.header());
            // A record's state is found once the next record has been read,
            // and the states are handed on some records later: the state's
            // arithmetic, which waits on the conversion of its reals, and the
            // counters then overlap the next records' reading instead of
            // holding it up. All in file order, within the block.
            const std::int32_t body_count = reader_.header().body_count;
            std::size_t held = 0;
            for (std::int32_t k = 0; k < body_count; ++k) {
                body_record_ = k + 1;
                reader_.read_body_record(sites.body_record);
                if (k != 0)
                    states_[held++] = visitor.state_of(last_body_);
                last_body_ = reader_.body();
                if (held == states_held) {
                    visitor.bodies(states_);
                    held = 0;
                }
            }
            if (body_count > 0)
                states_[held++] = visitor.state_of(last_body_);
            visitor.bodies({states_, held});
        }
    }

    reading_place place() const override
    {
        return place_in(reader_, block_, block_ == 0 ? 0 : reader_.bytes().mark_place().line, body_record_);
    }

private:
    snapshot_reader reader_;
    input_feed feed_;
    body_record last_body_;
    std::uint64_t states_[states_held];
    std::uint64_t block_ = 0;
    std::int64_t body_record_ = 0;
};

void read_sequentially(snapshot_input& input, const reading_plan& plan, const reading_sites& sites,
                       snapshot_visitor& visitor)
{
    sequential_reading reading(input, plan);
    reading.run(sites, visitor, plan.places);
}

/// A record that stage 1 read at the start of a line: 24 bytes, as there is
/// one for nearly every line of the chunks in flight.
struct line_record {
    /// `line` of a body record: no header's, as a chunk is shorter than 4 GiB.
    static constexpr std::uint32_t body_line = UINT32_MAX;

    std::uint32_t start;  // from the chunk's first byte
    std::uint32_t end;  // past the record's last line end
    std::uint64_t value;  // a body's state; a header's block value, bit for bit
    std::int32_t body_count;  // of a header
    std::uint32_t line;  // of a header, with places: the line ends before it in the chunk

    bool is_body() const { return line == body_line; }
    double block_value() const { return std::bit_cast<double>(value); }
};
static_assert(sizeof(line_record) == 24);

enum class chunk_status { free, loaded, indexing, indexed };

struct chunk {
    char* storage = nullptr;  // the buffer's lead, the bytes, a '\n' and the padding
    char* data = nullptr;
    std::size_t size = 0;
    std::uint64_t offset = 0;  // of its first byte in the data
    bool last = false;  // the data ends with it
    std::uint64_t line_ends = 0;  // with places
    std::uint64_t last_line_start = 0;  // after its last line end, with places; 0: none
    chunk_status status = chunk_status::free;
    std::vector<line_record> records;

    std::uint64_t end() const { return offset + size; }
};

// What stage 1 puts in the fields before it reads a record: values no
// reading gives (the least 32-bit integer overflows, and a conversion gives
// only the quiet not-a-number), so that a record whose null values keep a
// field from a record before it, which stage 1 does not know, is told apart.
constexpr std::int32_t unread_integer = std::numeric_limits<std::int32_t>::min();
constexpr std::uint64_t unread_real_bits = 0x7FF0000000000BAD;

bool unread(double value) { return std::bit_cast<std::uint64_t>(value) == unread_real_bits; }

/// Reads the record at the next byte as a body record that needs nothing
/// from the records before it.
bool read_body_alone(reading_state& lines, unsigned converted)
{
    const double unread_real = std::bit_cast<double>(unread_real_bits);
    lines.body = {unread_integer, unread_real, unread_real, unread_real, unread_real, unread_real, unread_real};
    if (!read_plain_body_record(lines))
        return false;
    body_record& body = lines.body;
    double* const reals[] = {&body.a, &body.e, &body.i, &body.x4, &body.x5, &body.x6};
    const unsigned bits[] = {convert_a, convert_e, convert_i, convert_x4, convert_x5, convert_x6};
    for (int k = 0; k < 6; ++k) {
        if ((converted & bits[k]) == 0)
            *reals[k] = 0.0;  // as a reader that never converts it holds it
        else if (unread(*reals[k]))
            return false;
    }
    return body.body_identifier != unread_integer;
}

/// The same for a block header.
bool read_header_alone(reading_state& lines, unsigned converted)
{
    lines.header = {std::bit_cast<double>(unread_real_bits), unread_integer};
    if (!read_plain_header_record(lines))
        return false;
    if ((converted & convert_block_value) == 0)
        lines.header.block_value = 0.0;
    return lines.header.body_count != unread_integer && !unread(lines.header.block_value);
}

/// Stage 1 of one chunk: every line read as a body record, else as a header,
/// by the plain paths alone.
void index_chunk(reading_state& lines, chunk& piece, const snapshot_visitor& visitor, unsigned converted, bool places)
{
    piece.records.clear();
    const char* const first = piece.data;
    const char* const last = first + piece.size;
    lines.bytes.view(first, last, piece.offset);
    // With places, the line ends are counted up to each header and to the end.
    const char* counted = first;
    std::uint32_t line_ends = 0;
    const char* p = first;
    while (p < last) {
        lines.bytes.move_to(p);
        if (read_body_alone(lines, converted)) {
            const char* stop = lines.bytes.next();
            piece.records.push_back({static_cast<std::uint32_t>(p - first), static_cast<std::uint32_t>(stop - first),
                                     visitor.state_of(lines.body), 0, line_record::body_line});
            p = stop;
            continue;
        }
        // A header is taken only from a line of its own: after blank lines,
        // its line is the one it starts on, which the sequential reader finds.
        const char* q = p;
        while (q < last && is_blank_or_line_end(*q) && *q != '\n')
            ++q;
        lines.bytes.move_to(p);
        if (!(q < last && *q == '\n') && read_header_alone(lines, converted)) {
            const char* stop = lines.bytes.next();
            if (places) {
                line_ends += static_cast<std::uint32_t>(count_line_ends(counted, p));
                counted = p;
            }
            piece.records.push_back({static_cast<std::uint32_t>(p - first), static_cast<std::uint32_t>(stop - first),
                                     std::bit_cast<std::uint64_t>(lines.header.block_value),
                                     lines.header.body_count, line_ends});
            p = stop;
            continue;
        }
        const void* line_end = std::memchr(p, '\n', static_cast<std::size_t>(last - p));
        p = line_end != nullptr ? static_cast<const char*>(line_end) + 1 : last;
    }
    if (places) {
        piece.line_ends = line_ends + count_line_ends(counted, last);
        const char* after = after_last_line_end(first, last);
        piece.last_line_start = after != nullptr ? piece.offset + static_cast<std::uint64_t>(after - first) : 0;
    }
}

char* allocate_or_end(std::size_t size)
{
    auto* storage = static_cast<char*>(system_calls::calls.allocate(size));
    if (storage == nullptr)
        report_system_failure(platform::out_of_memory, "Memory allocation failed");
    return storage;
}

class parallel_reading final : public place_source {
public:
    parallel_reading(snapshot_input& input, const reading_plan& plan, const reading_sites& sites,
                     snapshot_visitor& visitor)
        : input_(input)
        , plan_(plan)
        , sites_(sites)
        , visitor_(visitor)
        , chunk_bytes_(std::max(plan.chunk_bytes, reading_plan::smallest_chunk_bytes))
        , chunks_(reading_plan::chunks_per_worker * (std::size_t{plan.workers} + 3))
        , carry_(allocate_or_end(chunk_bytes_))
    {
        for (chunk& piece : chunks_) {
            piece.storage = allocate_or_end(byte_buffer::lead + chunk_bytes_ + byte_buffer::padding);
            piece.data = piece.storage + byte_buffer::lead;
            // The plain paths may look at bytes around the data: never uninitialised ones.
            std::memset(piece.storage, '\n', byte_buffer::lead);
        }
    }

    ~parallel_reading()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        for_loader_.notify_all();
        for_workers_.notify_all();
        for_walker_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
        for (chunk& piece : chunks_)
            std::free(piece.storage);
        std::free(carry_);
    }

    parallel_reading(const parallel_reading&) = delete;
    parallel_reading& operator=(const parallel_reading&) = delete;

    reading_place place() const override
    {
        const std::uint64_t block_line = block_line_ != 0 ? block_line_ : reader_.bytes().mark_place().line;
        return place_in(reader_, block_, block_line, body_record_);
    }

    void run()
    {
        threads_.emplace_back([this] { load_chunks(); });
        for (unsigned k = 0; k < plan_.workers; ++k)
            threads_.emplace_back([this] { index_chunks(); });
        walk_records();
    }

private:
    chunk& chunk_at(std::uint64_t sequence) { return chunks_[sequence % chunks_.size()]; }

    // The input thread: each chunk read whole, then cut after its last line
    // end; the rest opens the next chunk. A chunk with no line end (a line
    // longer than a chunk) is handed on as it is.
    void load_chunks()
    {
        std::size_t carried = 0;
        std::uint64_t offset = 0;
        for (std::uint64_t sequence = 0;; ++sequence) {
            chunk& piece = chunk_at(sequence);
            {
                std::unique_lock lock(mutex_);
                for_loader_.wait(lock, [&] { return stopping_ || sequence < released_ + chunks_.size(); });
                if (stopping_)
                    return;
            }
            std::memcpy(piece.data, carry_, carried);
            std::size_t size = carried;
            bool ended = false;
            while (size < chunk_bytes_) {
                const std::size_t got = input_.read(piece.data + size, chunk_bytes_ - size);
                if (got == 0) {
                    ended = true;
                    break;
                }
                size += got;
            }
            carried = 0;
            if (!ended) {
                const char* data = piece.data;
                const char* cut = data + size;
                while (cut != data && cut[-1] != '\n')
                    --cut;
                if (cut != data) {
                    carried = static_cast<std::size_t>(data + size - cut);
                    std::memcpy(carry_, cut, carried);
                    size -= carried;
                }
            }
            std::memset(piece.data + size, '\n', byte_buffer::padding);
            {
                const std::lock_guard lock(mutex_);
                piece.size = size;
                piece.offset = offset;
                piece.last = ended;
                piece.status = chunk_status::loaded;
                loaded_ = sequence + 1;
            }
            for_workers_.notify_one();
            for_walker_.notify_one();
            offset += size;
            if (ended)
                break;
        }
        // The thread stays until the reading ends: a failure ends the process
        // from stage 2, which then finds every thread of the reading running,
        // none finished and never joined.
        std::unique_lock lock(mutex_);
        for_loader_.wait(lock, [&] { return stopping_; });
    }

    // A worker: stage 1 of the chunks in turn, whichever comes next.
    /// A reading state for stage 1, on one thread.
    std::unique_ptr<reading_state> stage_1_state() const
    {
        auto lines = std::make_unique<reading_state>(true, processor_has_vector_instructions(),
                                                     snapshot_reader::smallest_buffer_bytes);
        start_record_paths(*lines, plan_.converted_reals);
        lines->plain_only = true;
        return lines;
    }

    /// Stage 1 of the next chunk loaded, taken with the lock held in `lock`,
    /// which is let go meanwhile.
    void index_next(std::unique_lock<std::mutex>& lock, reading_state& lines)
    {
        chunk& piece = chunk_at(taken_++);
        piece.status = chunk_status::indexing;
        lock.unlock();
        index_chunk(lines, piece, visitor_, plan_.converted_reals, plan_.places);
        lock.lock();
        piece.status = chunk_status::indexed;
        for_walker_.notify_one();
    }

    void index_chunks()
    {
        const std::unique_ptr<reading_state> lines = stage_1_state();
        std::unique_lock lock(mutex_);
        for (;;) {
            for_workers_.wait(lock, [&] { return stopping_ || taken_ < loaded_; });
            if (stopping_)
                return;
            index_next(lock, *lines);
        }
    }

    /// Chunk `sequence` once it is loaded, and with `indexed` once stage 1
    /// is done with it. While it waits, this thread does stage 1 of the
    /// chunks no worker has taken yet, the one it waits for first of all.
    chunk& wait_for(std::uint64_t sequence, bool indexed)
    {
        chunk& piece = chunk_at(sequence);
        std::unique_lock lock(mutex_);
        for (;;) {
            if (sequence < loaded_ && (!indexed || piece.status == chunk_status::indexed))
                return piece;
            if (indexed && taken_ < loaded_ && !stopping_) {
                if (helper_lines_ == nullptr)
                    helper_lines_ = stage_1_state();
                index_next(lock, *helper_lines_);
                continue;
            }
            for_walker_.wait(lock);
        }
    }

    /// Lets the chunks before `sequence` go, once stage 1 is done with them.
    void release_before(std::uint64_t sequence)
    {
        if (sequence <= released_)
            return;
        if (held_body_stale_ && last_body_chunk_ < sequence)
            hold_last_body();
        for (std::uint64_t k = released_; k < sequence; ++k)
            wait_for(k, true);
        for (std::uint64_t k = released_; k < sequence; ++k) {
            released_lines_ += chunk_at(k).line_ends;
            if (chunk_at(k).last_line_start != 0)
                released_line_start_ = chunk_at(k).last_line_start;
        }
        {
            const std::lock_guard lock(mutex_);
            for (std::uint64_t k = released_; k < sequence; ++k)
                chunk_at(k).status = chunk_status::free;
            released_ = sequence;
        }
        for_loader_.notify_one();
    }

    // The sequential reader's bytes: copied from the chunks, from the place
    // it was last moved to, a little at first (it is moved often, to read
    // one record) and more as it goes on reading.
    static constexpr std::size_t first_feed_bytes = 4096;

    static std::size_t feed(void* context, char* into, std::size_t size, std::uint64_t consumed)
    {
        return static_cast<parallel_reading*>(context)->feed(into, size, consumed);
    }
    static void feed_ended(void* context)
    {
        const auto& reading = *static_cast<parallel_reading*>(context);
        if (reading.input_.failed())
            reading.input_.report_failure(reading.reader_.site());
    }

    std::size_t feed(char* into, std::size_t size, std::uint64_t consumed)
    {
        // The chunks before the last one copied were copied whole. Those the
        // reader has consumed go at once: stage 2 goes on past them. So do
        // the oldest when the reader has run a whole pool of chunks ahead (a
        // long value, tiny chunks): stage 2 then goes on with the reader
        // through what it copied of them.
        feed_chunk_ = std::max(feed_chunk_, released_);
        while (released_ < feed_chunk_ && chunk_at(released_).end() <= consumed)
            release_before(released_ + 1);
        for (;;) {
            if (feed_chunk_ >= released_ + chunks_.size())
                release_before(feed_chunk_ + 1 - chunks_.size());
            const chunk& piece = wait_for(feed_chunk_, false);
            if (feed_position_ < piece.end()) {
                const auto from = static_cast<std::size_t>(feed_position_ - piece.offset);
                const std::size_t given = std::min({size, piece.size - from, feed_ramp_});
                std::memcpy(into, piece.data + from, given);
                feed_position_ += given;
                feed_ramp_ = std::min(feed_ramp_ * 2, snapshot_reader::default_buffer_bytes);
                return given;
            }
            if (piece.last)
                return 0;
            ++feed_chunk_;
        }
    }

    /// Puts the sequential reader at `offset`, in chunk `sequence`.
    void move_reader(std::uint64_t sequence, std::uint64_t offset)
    {
        feed_chunk_ = sequence;
        feed_position_ = offset;
        feed_ramp_ = first_feed_bytes;
        reader_.move_to({feed, feed_ended, this}, offset);
        if (plan_.places) {
            line_ends_before(sequence, offset);
            reader_.bytes().count_lines(cursor_lines_, cursor_line_start_);
        }
    }

    // Places: the line ends before a chunk from those before the chunks let
    // go and the counts of stage 1; within a chunk, counted forward from the
    // last place known there.

    /// The line ends before chunk `sequence`, and where the line at its start starts.
    std::pair<std::uint64_t, std::uint64_t> line_ends_before_chunk(std::uint64_t sequence)
    {
        std::uint64_t lines = released_lines_;
        std::uint64_t line_start = released_line_start_;
        for (std::uint64_t k = released_; k < sequence; ++k) {
            lines += chunk_at(k).line_ends;
            if (chunk_at(k).last_line_start != 0)
                line_start = chunk_at(k).last_line_start;
        }
        return {lines, line_start};
    }

    /// Sets the cursor at `offset`, in chunk `sequence`.
    void line_ends_before(std::uint64_t sequence, std::uint64_t offset)
    {
        const chunk& piece = chunk_at(sequence);
        if (cursor_offset_ < piece.offset || cursor_offset_ > offset) {
            std::tie(cursor_lines_, cursor_line_start_) = line_ends_before_chunk(sequence);
            cursor_offset_ = piece.offset;
        }
        const char* from = piece.data + (cursor_offset_ - piece.offset);
        const char* to = piece.data + (offset - piece.offset);
        const std::uint64_t ends = count_line_ends(from, to);
        if (ends != 0) {
            cursor_lines_ += ends;
            cursor_line_start_ = piece.offset + static_cast<std::uint64_t>(after_last_line_end(from, to) - piece.data);
        }
        cursor_offset_ = offset;
    }

    /// Sets the cursor where the sequential reader stands.
    void cursor_at_reader()
    {
        const std::uint64_t at = reader_.offset();
        const byte_buffer::line_place place = reader_.bytes().place_of(at);
        cursor_offset_ = at;
        cursor_lines_ = place.line - 1;
        cursor_line_start_ = at - (place.column - 1);
    }

    /// The body record that stage 1 read last, for a record read next by the
    /// sequential reader, whose null values keep its fields.
    void hold_last_body()
    {
        chunk& piece = chunk_at(last_body_chunk_);
        const line_record& record = piece.records[last_body_record_];
        lines_.bytes.view(piece.data, piece.data + piece.size, piece.offset);
        lines_.bytes.move_to(piece.data + record.start);
        read_plain_body_record(lines_);
        reader_.hold(lines_.body);
        held_body_stale_ = false;
    }

    // Stage 2, in file order.
    void walk_records()
    {
        const reading_scope scope(plan_.places ? this : nullptr);
        reader_.read_from({feed, feed_ended, this}, 0, plan_.converted_reals);
        if (plan_.places)
            reader_.bytes().count_lines(0, 0);
        feed_chunk_ = 0;
        feed_position_ = 0;
        feed_ramp_ = first_feed_bytes;
        reader_.skip_header_line(sites_.header_line);
        reader_.skip_header_line(sites_.header_line);
        start_record_paths(lines_, plan_.converted_reals);
        lines_.plain_only = true;

        std::uint64_t at = reader_.offset();  // where the next record starts
        bool reader_at = true;  // the sequential reader stands there
        std::uint64_t sequence = 0;
        std::size_t cursor = 0;
        std::int64_t bodies_due = 0;
        block_header header{};
        chunk* piece = nullptr;
        for (;;) {
            // (Only this thread lets chunks go: `released_` is read here unlocked.)
            if (sequence < released_ || piece == nullptr) {
                if (sequence < released_) {
                    sequence = released_;
                    cursor = 0;
                }
                piece = &wait_for(sequence, true);
            }
            while (at >= piece->end() && !piece->last) {
                release_before(sequence + 1);
                piece = &wait_for(++sequence, true);
                cursor = 0;
            }
            // Before the chunk: in one the reader ran through and let go.
            const line_record* record = nullptr;
            if (at >= piece->offset) {
                const auto start = static_cast<std::uint32_t>(at - piece->offset);
                const std::vector<line_record>& records = piece->records;
                while (cursor < records.size() && records[cursor].start < start)
                    ++cursor;
                if (cursor < records.size() && records[cursor].start == start)
                    record = &records[cursor];
            }

            if (bodies_due == 0) {
                ++block_;
                body_record_ = 0;
                if (record != nullptr && !record->is_body()) {
                    if (plan_.places) {
                        // Stage 1 counted the line ends before it in its chunk.
                        if (first_line_chunk_ != sequence) {
                            first_line_chunk_ = sequence;
                            first_line_ = line_ends_before_chunk(sequence).first;
                        }
                        cursor_offset_ = at;
                        cursor_lines_ = first_line_ + record->line;
                        cursor_line_start_ = at;
                        block_line_ = cursor_lines_ + 1;
                    }
                    header = {record->block_value(), record->body_count};
                    reader_.hold(header);
                    at = piece->offset + record->end;
                    reader_at = false;
                } else {
                    if (!reader_at)
                        move_reader(sequence, at);
                    if (plan_.places) {
                        // The header's line is known once the reader is past any blank lines.
                        reader_.bytes().mark(at);
                        block_line_ = 0;
                    }
                    if (!reader_.read_block_header(sites_.block_header))
                        return;
                    if (plan_.places)
                        block_line_ = reader_.bytes().mark_place().line;
                    header = reader_.header();
                    at = reader_.offset();
                    reader_at = true;
                    if (plan_.places)
                        cursor_at_reader();
                }
                visitor_.block(header);
                bodies_due = std::max(header.body_count, 0);
                continue;
            }
            ++body_record_;
            if (record != nullptr && record->is_body()) {
                // The run of body records that stage 1 read one after the
                // other, as far as the block goes: handed on together.
                const std::vector<line_record>& records = piece->records;
                std::size_t last = cursor;
                std::size_t run = 0;
                for (;;) {
                    states_[run++] = records[last].value;
                    if (static_cast<std::int64_t>(run) == bodies_due || run == states_held)
                        break;
                    const std::size_t next = last + 1;
                    if (next == records.size() || !records[next].is_body() ||
                        records[next].start != records[last].end)
                        break;
                    last = next;
                }
                visitor_.bodies({states_, run});
                body_record_ += static_cast<std::int64_t>(run) - 1;
                bodies_due -= static_cast<std::int64_t>(run) - 1;
                cursor = last;
                last_body_chunk_ = sequence;
                last_body_record_ = last;
                held_body_stale_ = true;
                at = piece->offset + records[last].end;
                reader_at = false;
            } else {
                if (held_body_stale_)
                    hold_last_body();
                if (!reader_at)
                    move_reader(sequence, at);
                reader_.read_body_record(sites_.body_record);
                visitor_.body(visitor_.state_of(reader_.body()));
                at = reader_.offset();
                reader_at = true;
                if (plan_.places)
                    cursor_at_reader();
            }
            --bodies_due;
        }
    }

    snapshot_input& input_;
    const reading_plan& plan_;
    const reading_sites& sites_;
    snapshot_visitor& visitor_;
    const std::size_t chunk_bytes_;
    std::uint64_t states_[states_held];

    // Shared, under the mutex: the chunks' states and the counts of chunks
    // loaded, taken by a worker and let go, each a sequence number.
    std::mutex mutex_;
    // Each thread waits on its own: with chunks passing many times a second,
    // waking every thread at each one costs more than the chunks' reading.
    std::condition_variable for_loader_;  // a chunk let go
    std::condition_variable for_workers_;  // a chunk loaded
    std::condition_variable for_walker_;  // a chunk loaded or indexed
    std::vector<chunk> chunks_;
    std::uint64_t loaded_ = 0;
    std::uint64_t taken_ = 0;
    std::uint64_t released_ = 0;
    bool stopping_ = false;

    char* carry_;  // the input thread's: a chunk's last, unended line

    // Stage 2's own.
    snapshot_reader reader_;
    reading_state lines_{true, processor_has_vector_instructions(), snapshot_reader::smallest_buffer_bytes};
    std::uint64_t feed_chunk_ = 0;
    std::uint64_t feed_position_ = 0;
    std::size_t feed_ramp_ = first_feed_bytes;
    bool held_body_stale_ = false;
    std::uint64_t released_lines_ = 0;  // line ends in the chunks let go
    std::uint64_t released_line_start_ = 0;  // after the last of them
    std::uint64_t cursor_offset_ = 0;  // a place whose line is known, and that line's
    std::uint64_t cursor_lines_ = 0;
    std::uint64_t cursor_line_start_ = 0;
    std::uint64_t first_line_chunk_ = ~std::uint64_t{0};  // the chunk whose first line is known
    std::uint64_t first_line_ = 0;
    std::uint64_t block_ = 0;
    std::uint64_t block_line_ = 0;
    std::int64_t body_record_ = 0;
    std::uint64_t last_body_chunk_ = 0;
    std::size_t last_body_record_ = 0;

    std::vector<std::thread> threads_;
    std::unique_ptr<reading_state> helper_lines_;  // stage 1 on the calling thread
};

}  // namespace

reading_place current_reading_place()
{
    return reading_in_progress != nullptr ? reading_in_progress->place() : reading_place{};
}

text_place reported_place(const reading_place& place, failure_reason reason)
{
    switch (reason) {
    case failure_reason::bad_integer:
    case failure_reason::bad_real:
    case failure_reason::zero_repeat_count:
    case failure_reason::repeat_count_overflow:
    case failure_reason::integer_overflow:
    case failure_reason::wrong_repeat_type:
        if (place.value_line != 0)
            return {place.value_line, place.value_column};
        break;
    // An input that fails (a read error, a cut or damaged compressed
    // stream) stops where its data does, whatever the reader had taken.
    case failure_reason::system_error:
        if (place.end_line != 0)
            return {place.end_line, place.end_column};
        break;
    default: break;
    }
    return {place.line, place.column};
}

void read_snapshot(snapshot_input& input, const reading_plan& plan, const reading_sites& sites,
                   snapshot_visitor& visitor)
{
    if (plan.workers <= 1) {
        read_sequentially(input, plan, sites, visitor);
        return;
    }
    parallel_reading reading(input, plan, sites, visitor);
    reading.run();
}

}  // namespace estados
