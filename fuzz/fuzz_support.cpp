#include "fuzz_support.h"

#include "parallel_reading.h"
#include "process_end.h"
#include "system_calls.h"
#include "text_channel.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace estados::fuzzing {
namespace {

/// The descriptor of the snapshot served from memory: far above any real one.
constexpr int memory_fd = 1 << 20;

struct memory_file {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    bool open = false;
};

memory_file file;
std::string report;

/// Thrown by the ending instead of leaving the process.
struct ending {
    int status;
};

platform::opening memory_open(const char* path, platform::open_request)
{
    if (std::string_view(path) != snapshot_file_name)
        return {platform::no_file, ENOENT};
    file.open = true;
    file.at = 0;
    return {memory_fd, 0};
}

platform::transfer memory_read(platform::file_handle fd, void* into, std::size_t size)
{
    if (fd != memory_fd)
        return {0, EBADF};
    // Short reads now and then, as a pipe gives them; some end just past a
    // CR, which then lies at the end of the bytes read, where the reader must
    // wait for the next read to tell a CR LF from a lone CR.
    const std::size_t left = file.size - file.at;
    std::size_t count = std::min(size, left);
    if (count > 1 && file.at % 3 == 1)
        count = count / 2;
    if (file.at % 2 == 0) {
        if (const void* cr = std::memchr(file.data + file.at, '\r', count))
            count = static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - (file.data + file.at)) + 1;
    }
    std::memcpy(into, file.data + file.at, count);
    file.at += count;
    return {count, 0};
}

platform::transfer memory_write(platform::file_handle fd, const void* from, std::size_t size)
{
    if (fd == platform::standard_error())
        report.append(static_cast<const char*>(from), size);
    return {size, 0};
}

platform::transfer memory_write_gathered(platform::file_handle fd, const platform::byte_piece* pieces, int count)
{
    std::size_t total = 0;
    for (int k = 0; k < count; ++k)
        total += memory_write(fd, pieces[k].data, pieces[k].size).bytes;
    return {total, 0};
}

platform::error_code memory_close(platform::file_handle fd)
{
    if (fd == memory_fd)
        file.open = false;
    return 0;  // the process's own streams stay open
}

void catch_ending(int status) { throw ending{status}; }

bool same_bits(double x, double y) { return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y); }

/// The system calls served from memory, `data` as the snapshot, endings caught.
void serve_from_memory(const std::uint8_t* data, std::size_t size)
{
    system_calls::calls.open = memory_open;
    system_calls::calls.read = memory_read;
    system_calls::calls.write = memory_write;
    system_calls::calls.write_gathered = memory_write_gathered;
    system_calls::calls.close = memory_close;
    system_calls::calls.end_process = catch_ending;
    file = {data, size, 0, false};
    report.clear();
}

}  // namespace

reading read_snapshot(const std::uint8_t* data, std::size_t size, snapshot_reader::record_path path,
                      std::size_t buffer_bytes, unsigned converted_reals)
{
    serve_from_memory(data, size);

    reading result;
    try {
        snapshot_reader reader(path, buffer_bytes);
        reader.open_snapshot(here(), converted_reals);
        reader.skip_header_line(here());
        reader.skip_header_line(here());
        while (reader.read_block_header(here())) {
            result.headers.push_back(reader.header());
            result.offsets.push_back(reader.offset());
            // A huge body count is read until the data ends: the end comes first.
            for (std::int32_t k = 0; k < reader.header().body_count; ++k) {
                reader.read_body_record(here());
                result.bodies.push_back(reader.body());
                result.offsets.push_back(reader.offset());
            }
        }
        reader.close_snapshot(here());
    } catch (const ending& end) {
        result.status = end.status;
    }
    result.report = report;
    return result;
}

std::uint64_t record_hash(const body_record& body)
{
    std::uint64_t hash = 0xcbf29ce484222325;
    auto mix = [&](std::uint64_t bits) {
        for (int k = 0; k < 8; ++k) {
            hash ^= (bits >> (8 * k)) & 0xFF;
            hash *= 0x100000001b3;
        }
    };
    mix(static_cast<std::uint32_t>(body.body_identifier));
    for (double value : {body.a, body.e, body.i, body.x4, body.x5, body.x6})
        mix(std::bit_cast<std::uint64_t>(value));
    return hash;
}

namespace {

/// The bytes in memory, given in pieces of varying length as a pipe gives them.
class memory_input final : public snapshot_input {
public:
    memory_input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t read(char* into, std::size_t size) override
    {
        std::size_t count = std::min(size, size_ - at_);
        if (count > 1 && at_ % 3 == 1)
            count = count / 2;
        std::memcpy(into, data_ + at_, count);
        at_ += count;
        return count;
    }
    bool failed() const override { return false; }
    void report_failure(call_site) const override { std::abort(); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class recording_visitor final : public snapshot_visitor {
public:
    explicit recording_visitor(hashed_reading& result) : result_(result) {}
    std::uint64_t state_of(const body_record& body) const override { return record_hash(body); }
    void block(const block_header& header) override { result_.headers.push_back(header); }
    void body(std::uint64_t state) override { result_.bodies.push_back(state); }

private:
    hashed_reading& result_;
};

/// The failure of the reading in progress and where it was met: set by the handler below.
failure_reason failure = failure_reason::end_of_file;
reading_place failure_place;

/// The front end's way with a failure, in short: its reason and its place taken, the reading left.
void catch_placed_failure(call_site, int, failure_reason reason, std::string_view text)
{
    report.assign(text);
    failure = reason;
    failure_place = current_reading_place();
    throw ending{2};
}

}  // namespace

hashed_reading read_in_parallel(const std::uint8_t* data, std::size_t size, unsigned workers,
                                std::size_t chunk_bytes, unsigned converted_reals, bool places)
{
    serve_from_memory(data, size);
    failure = failure_reason::end_of_file;
    failure_place = {};
    set_failure_handler(places ? catch_placed_failure : nullptr);

    hashed_reading result;
    try {
        // The channel is opened only to be named in a report as the tools' reader names it.
        open_existing(snapshot_channel, snapshot_file_name, here());
        memory_input input(data, size);
        recording_visitor visitor(result);
        reading_plan plan;
        plan.workers = workers;
        plan.chunk_bytes = chunk_bytes;
        plan.converted_reals = converted_reals;
        plan.places = places;
        const reading_sites sites{here(), here(), here()};
        read_snapshot(input, plan, sites, visitor);
        close_channel(snapshot_channel, here());
    } catch (const ending& end) {
        result.status = end.status;
    }
    set_failure_handler(nullptr);
    result.report = report;
    result.failure = failure;
    result.failure_place = failure_place;
    return result;
}

bool same_reading(const hashed_reading& parallel, const reading& sequential)
{
    if (parallel.status != sequential.status || parallel.headers.size() != sequential.headers.size() ||
        parallel.bodies.size() != sequential.bodies.size())
        return false;
    // The location line names the call that met the failure: another program's.
    const auto reason = [](const std::string& text) { return text.substr(std::min(text.find('\n'), text.size())); };
    if (reason(parallel.report) != reason(sequential.report))
        return false;
    for (std::size_t k = 0; k < parallel.headers.size(); ++k)
        if (!same_bits(parallel.headers[k].block_value, sequential.headers[k].block_value) ||
            parallel.headers[k].body_count != sequential.headers[k].body_count)
            return false;
    for (std::size_t k = 0; k < parallel.bodies.size(); ++k)
        if (parallel.bodies[k] != record_hash(sequential.bodies[k]))
            return false;
    return true;
}

bool same_reading(const reading& a, const reading& b)
{
    if (a.status != b.status || a.report != b.report || a.offsets != b.offsets ||
        a.headers.size() != b.headers.size() || a.bodies.size() != b.bodies.size())
        return false;
    for (std::size_t k = 0; k < a.headers.size(); ++k)
        if (!same_bits(a.headers[k].block_value, b.headers[k].block_value) ||
            a.headers[k].body_count != b.headers[k].body_count)
            return false;
    for (std::size_t k = 0; k < a.bodies.size(); ++k) {
        const body_record& x = a.bodies[k];
        const body_record& y = b.bodies[k];
        if (x.body_identifier != y.body_identifier || !same_bits(x.a, y.a) || !same_bits(x.e, y.e) ||
            !same_bits(x.i, y.i) || !same_bits(x.x4, y.x4) || !same_bits(x.x5, y.x5) || !same_bits(x.x6, y.x6))
            return false;
    }
    return true;
}

bool same_reading(const hashed_reading& a, const hashed_reading& b)
{
    // The place as the front end's report shows it: a line and column, then
    // the block and its line, and the body record in it, where there is a block.
    const reading_place& p = a.failure_place;
    const reading_place& q = b.failure_place;
    const bool same_place = reported_place(p, a.failure) == reported_place(q, b.failure) && p.block == q.block &&
                            (p.block == 0 || (p.block_line == q.block_line && p.body_record == q.body_record));
    if (a.status != b.status || a.report != b.report || (a.status != 0 && !same_place))
        return false;
    // Before a failure, the records handed over depend on how many a reading
    // holds back; the failure discards them all.
    if (a.status != 0)
        return true;
    if (a.bodies != b.bodies || a.headers.size() != b.headers.size())
        return false;
    for (std::size_t k = 0; k < a.headers.size(); ++k)
        if (!same_bits(a.headers[k].block_value, b.headers[k].block_value) ||
            a.headers[k].body_count != b.headers[k].body_count)
            return false;
    return true;
}

}  // namespace estados::fuzzing
