#include "byte_buffer.h"

#include "byte_classes.h"
#include "line_ends.h"
#include "process_end.h"
#include "system_calls.h"
#include "text_channel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace estados {

byte_buffer::byte_buffer(std::size_t capacity)
    : capacity_(capacity), top_up_below_(std::min(fast_path_margin, static_cast<std::ptrdiff_t>(capacity / 2)))
{}

byte_buffer::~byte_buffer() { std::free(storage_); }

void byte_buffer::start()
{
    if (storage_ == nullptr) {
        storage_ = static_cast<char*>(system_calls::calls.allocate(lead + capacity_ + padding));
        if (storage_ == nullptr)
            report_system_failure(platform::out_of_memory, "Memory allocation failed");
        // The digit scanners may look at bytes around the data: never uninitialised ones.
        std::memset(storage_, '\n', lead + capacity_ + padding);
    }
    *(storage_ + lead) = '\n';
    hold(storage_ + lead, storage_ + lead, 0, false);
}

void byte_buffer::hold(char* first, const char* last, std::uint64_t offset, bool file_done)
{
    buffer_ = first;
    buffer_offset_ = offset;
    next_ = first;
    end_ = last;
    file_done_ = file_done;
    end_seen_ = false;
    source_ = {};
    counting_lines_ = false;
}

/// Adds the line ends of [first, last), bytes of the buffer, to `lines`, and
/// sets `line_start` after the last of them.
void byte_buffer::count_line_ends(const char* first, const char* last, std::uint64_t& lines,
                                  std::uint64_t& line_start) const
{
    const std::uint64_t ends = estados::count_line_ends(first, last);
    if (ends == 0)
        return;
    lines += ends;
    line_start = buffer_offset_ + static_cast<std::uint64_t>(after_last_line_end(first, last) - buffer_);
}

void byte_buffer::count_lines(std::uint64_t lines, std::uint64_t line_start)
{
    // Only at the start of what is held: the counts are of the bytes before it.
    buffer_offset_ += static_cast<std::uint64_t>(next_ - buffer_);
    std::memmove(buffer_, next_, static_cast<std::size_t>(end_ - next_));
    end_ -= next_ - buffer_;
    next_ = buffer_;
    counting_lines_ = true;
    lines_before_ = lines;
    line_start_ = line_start;
    mark(buffer_offset_);
}

byte_buffer::line_place byte_buffer::place_of(std::uint64_t at) const
{
    if (at < buffer_offset_)
        return value_place_;
    const char* const place =
        buffer_ + std::min<std::uint64_t>(at - buffer_offset_, static_cast<std::uint64_t>(end_ - buffer_));
    std::uint64_t lines = lines_before_;
    std::uint64_t line_start = line_start_;
    count_line_ends(buffer_, place, lines, line_start);
    return {lines + 1, at - line_start + 1};
}

std::uint64_t byte_buffer::record_start(std::uint64_t at) const
{
    const char* p = buffer_ + (at - buffer_offset_);
    while (p < end_ && is_blank_or_line_end(*p))
        ++p;
    return buffer_offset_ + static_cast<std::uint64_t>(p - buffer_);
}

void byte_buffer::start_at(const byte_source& source, std::uint64_t offset)
{
    start();
    source_ = source;
    buffer_offset_ = offset;
}

void byte_buffer::view(const char* first, const char* last, std::uint64_t offset)
{
    // Nothing is written through these pointers: a view never fills.
    hold(const_cast<char*>(first), last, offset, true);
}

void byte_buffer::release()
{
    std::free(storage_);
    storage_ = nullptr;
    buffer_ = nullptr;
}

/// A buffer full of unread bytes is left as it is (only a value's text can
/// fill it, and `take_token` takes such a value piece by piece).
bool byte_buffer::fill()
{
    if (file_done_) {
        if (source_.at_end != nullptr)
            source_.at_end(source_.context);
        return false;
    }
    const auto kept = static_cast<std::size_t>(end_ - next_);
    if (kept == capacity_)
        return true;
    if (counting_lines_) {
        // The bytes let go, counted once: up to the mark, whose place is
        // kept, then on.
        const char* counted = buffer_;
        const std::uint64_t dropped_end = buffer_offset_ + static_cast<std::uint64_t>(next_ - buffer_);
        if (mark_offset_ >= buffer_offset_)
            mark_offset_ = record_start(mark_offset_);
        if (mark_offset_ >= buffer_offset_ && mark_offset_ < dropped_end) {
            counted = buffer_ + (mark_offset_ - buffer_offset_);
            count_line_ends(buffer_, counted, lines_before_, line_start_);
            mark_place_ = {lines_before_ + 1, mark_offset_ - line_start_ + 1};
        }
        count_line_ends(counted, next_, lines_before_, line_start_);
    }
    buffer_offset_ += static_cast<std::uint64_t>(next_ - buffer_);
    std::memmove(buffer_, next_, kept);
    next_ = buffer_;
    end_ = buffer_ + kept;
    const std::size_t got = source_.read != nullptr
                                ? source_.read(source_.context, buffer_ + kept, capacity_ - kept, buffer_offset_)
                                : read_channel(snapshot_channel, buffer_ + kept, capacity_ - kept, site_);
    end_ += got;
    buffer_[kept + got] = '\n';
    if (got == 0) {
        file_done_ = true;
        // With nothing left to read, the next byte is needed now.
        if (kept == 0 && source_.at_end != nullptr)
            source_.at_end(source_.context);
    }
    return got > 0;
}

/// `look` at the end of the bytes read, at a line end, or at a CR.
int byte_buffer::look_at_line_end()
{
    if (next_ == end_ && !fill())
        return end_seen_ ? end_of_file : line_end;
    const char c = *next_;
    if (c == '\n')
        return line_end;
    if (c == '\r') {
        if (next_ + 1 == end_)
            fill();
        return next_ + 1 < end_ && next_[1] == '\n' ? line_end : ' ';
    }
    return static_cast<unsigned char>(c);
}

/// `advance` at the end of the bytes read or at a CR.
void byte_buffer::advance_at_line_end()
{
    if (next_ == end_) {
        end_seen_ = true;  // the end of the file, taken as a line end
        return;
    }
    next_ += (*next_ == '\r' && next_ + 1 < end_ && next_[1] == '\n') ? 2 : 1;
}

void byte_buffer::skip_blanks()
{
    for (;;) {
        const char* p = next_;
        while (is_blank(*p))  // the sentinel stops the run at the end of the bytes read
            ++p;
        next_ = p;
        if (p == end_) {
            if (!fill())
                return;
            continue;
        }
        if (*p != '\r')
            return;
        // A CR that does not start CR LF reads as a blank.
        if (p + 1 == end_)
            fill();
        if (next_ + 1 < end_ && next_[1] == '\n')
            return;
        ++next_;
    }
}

bool byte_buffer::skip_rest_of_line()
{
    for (;;) {
        if (const void* newline = std::memchr(next_, '\n', static_cast<std::size_t>(end_ - next_))) {
            next_ = static_cast<const char*>(newline) + 1;
            return true;
        }
        next_ = end_;
        if (!fill()) {
            end_seen_ = true;
            return false;
        }
    }
}

std::string_view byte_buffer::take_token(item_type type)
{
    value_offset_ = offset();
    auto scanned = static_cast<std::size_t>(token_end(next_) - next_);
    while (next_ + scanned == end_) {
        if (scanned == capacity_)
            return take_long_token(type);
        if (!fill())
            break;  // the text ends with the file
        scanned = static_cast<std::size_t>(token_end(next_ + scanned) - next_);
    }
    const std::string_view text{next_, scanned};
    next_ += scanned;
    return text;
}

/// A value whose text fills the whole buffer: it may be of any length (a run
/// of digits where a disk block was lost, say). It is taken piece by piece,
/// so that memory stays the same whatever its length, and read as the short
/// text that stands for it.
[[gnu::noinline]] std::string_view byte_buffer::take_long_token(item_type type)
{
    // The value's start goes with the bytes let go as it is taken; a value
    // never spans a line end, so its place is known now.
    if (counting_lines_)
        value_place_ = place_of(value_offset_);
    long_value_.start(type == item_type::integer);
    for (;;) {
        const char* stop = token_end(next_);
        long_value_.take(std::string_view(next_, static_cast<std::size_t>(stop - next_)));
        next_ = stop;
        if (stop != end_ || !fill())
            break;
    }
    return long_value_.finish();
}

}  // namespace estados
