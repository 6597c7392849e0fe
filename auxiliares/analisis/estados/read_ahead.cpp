#include "read_ahead.h"

#include "text_channel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace estados {
namespace {

/// The first line start at or after `from`: `from` itself when the byte before
/// it ends a line. `size` when there is none, or when the file cannot be read.
std::uint64_t line_start_from(int descriptor, std::uint64_t from, std::uint64_t size)
{
    if (from == 0)
        return 0;
    char chunk[64 * 1024];
    for (std::uint64_t at = from - 1; at < size;) {
        const ssize_t got = ::pread(descriptor, chunk, sizeof chunk, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (const void* newline = std::memchr(chunk, '\n', static_cast<std::size_t>(got)))
            return at + static_cast<std::uint64_t>(static_cast<const char*>(newline) - chunk) + 1;
        at += static_cast<std::uint64_t>(got);
    }
    return size;
}

}  // namespace

reading_split reading_split::for_this_machine()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return {std::clamp(processors, 1u, 8u), std::uint64_t{4} << 20};
}

/// One stretch and the helper thread that reads it.
class read_ahead::stretch {
public:
    stretch(int descriptor, std::uint64_t start, std::uint64_t limit, std::span<const cell_axis* const> axes,
            unsigned converted_reals)
        : start_(start), limit_(limit), ndat_(axes)
    {
        reader_.open_stretch(descriptor, start, converted_reals);
    }
    ~stretch() { stop(); }

    bool launch()
    {
        try {
            helper_ = std::thread([this] { read(); });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    void stop()
    {
        cancelled_.store(true, std::memory_order_relaxed);
        if (helper_.joinable())
            helper_.join();
    }

    std::uint64_t start() const { return start_; }

    /// Whether the stretch's reading is what a reader arriving at its start with
    /// `remaining` body records left in the block would have read.
    bool fits(std::int64_t remaining)
    {
        if (helper_.joinable())
            helper_.join();
        return header_seen_ ? remaining == leading_bodies_ : remaining >= leading_bodies_;
    }

    std::int64_t hand_over(snapshot_reader& reader, count_grid& ndat, std::int64_t remaining, call_site site)
    {
        ndat.add_counts(ndat_);
        reader.resume_from(reader_, header_seen_, bodies_read_ > 0, site);
        return header_seen_ ? remaining_ : remaining - leading_bodies_;
    }

private:
    void read();
    void count_body();

    std::uint64_t start_;
    std::uint64_t limit_;  // the stretch ends at the first record boundary at or past it
    // What the helper writes for every record lies apart from what the owner reads.
    alignas(64) snapshot_reader reader_;
    count_grid ndat_;
    std::thread helper_;
    std::atomic<bool> cancelled_{false};

    // Written by the helper, read once it has been joined.
    std::int64_t leading_bodies_ = 0;  // body records read before the first block header
    bool header_seen_ = false;
    std::int64_t remaining_ = 0;       // body records left in the block, once a header was read
    std::int64_t bodies_read_ = 0;
};

void read_ahead::stretch::read()
{
    const std::uint64_t limit = limit_;
    while (reader_.offset() < limit && !cancelled_.load(std::memory_order_relaxed)) {
        if (header_seen_ && remaining_ == 0) {
            if (!reader_.read_plain_block_header())
                return;
            remaining_ = std::max<std::int64_t>(reader_.header().body_count, 0);
        } else if (reader_.read_plain_body_record()) {
            if (header_seen_)
                --remaining_;
            else
                ++leading_bodies_;
            count_body();
        } else if (header_seen_) {
            return;  // a body record for the full rules: the owner reads on from here
        } else {
            // The record here is no plain body record. If it is a plain block
            // header, the block had exactly the records read so far left.
            if (!reader_.read_plain_block_header())
                return;
            header_seen_ = true;
            remaining_ = std::max<std::int64_t>(reader_.header().body_count, 0);
        }
    }
}

void read_ahead::stretch::count_body()
{
    ++bodies_read_;
    const body_record& body = reader_.body();
    if (passes_body_filter(body.body_identifier))
        ndat_.add_state(body.a, body.e, body.i);
}

read_ahead::read_ahead(const reading_split& split, std::span<const cell_axis* const> axes, unsigned converted_reals)
{
    const channel_file file = file_of(snapshot_channel);
    if (split.parts < 2 || !file.positioned_reads)
        return;
    const std::uint64_t parts =
        std::min<std::uint64_t>(split.parts, file.size / std::max<std::uint64_t>(split.min_part_bytes, 1));
    std::vector<std::uint64_t> starts;
    for (std::uint64_t k = 1; k < parts; ++k) {
        const std::uint64_t start = line_start_from(file.descriptor, file.size / parts * k, file.size);
        if (start < file.size && (starts.empty() || start > starts.back()))
            starts.push_back(start);
    }
    try {
        for (std::size_t k = 0; k < starts.size(); ++k) {
            const std::uint64_t limit = k + 1 < starts.size() ? starts[k + 1] : no_offset;
            auto helper = std::make_unique<stretch>(file.descriptor, starts[k], limit, axes, converted_reals);
            if (!helper->launch())
                break;
            stretches_.push_back(std::move(helper));
        }
    } catch (const std::bad_alloc&) {
        // The stretches started so far are read ahead; the owner reads the rest.
    }
    if (!stretches_.empty())
        next_start_ = stretches_.front()->start();
}

read_ahead::~read_ahead() { stop(); }

std::int64_t read_ahead::take_over(snapshot_reader& reader, count_grid& ndat, std::int64_t remaining,
                                   call_site site)
{
    while (next_ < stretches_.size() && reader.offset() >= stretches_[next_]->start()) {
        stretch& reached = *stretches_[next_++];
        if (reader.offset() == reached.start() && reached.fits(remaining)) {
            remaining = reached.hand_over(reader, ndat, remaining, site);
            ++taken_over_;
        }
        reached.stop();
    }
    next_start_ = next_ < stretches_.size() ? stretches_[next_]->start() : no_offset;
    return remaining;
}

void read_ahead::stop()
{
    for (const std::unique_ptr<stretch>& helper : stretches_)
        helper->stop();
}

}  // namespace estados
