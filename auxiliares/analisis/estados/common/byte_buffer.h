#pragma once

// The snapshot's bytes as the reading rules see them: one buffer, read into
// in large pieces through the snapshot channel, with a '\n' sentinel after
// the last byte read and readable padding after that.

#include "call_site.h"
#include "long_value.h"
#include "snapshot_records.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace estados {

/// Where a buffer's bytes come from when not from the snapshot channel: `read`
/// gives up to `size` bytes (0 at the end of the data), told that the bytes
/// before `consumed` (from the start of the data) are never asked for again;
/// `at_end` is called when a byte past the end of the data is needed, where a
/// source whose data ended in a failure reports it.
struct byte_source {
    std::size_t (*read)(void* context, char* into, std::size_t size, std::uint64_t consumed);
    void (*at_end)(void* context);
    void* context;
};

class byte_buffer {
public:
    /// What `look` gives for a line end (LF, CR LF, or the end of the file the
    /// first time it is met) and for the end of the file.
    static constexpr int line_end = -2;
    static constexpr int end_of_file = -1;

    /// Readable bytes from the sentinel on: the plain paths classify 64 bytes
    /// from a value's start, and read a value's digits in 8-byte words that
    /// may start anywhere in those 64; either may reach past the sentinel.
    static constexpr std::size_t padding = 128;
    /// Readable bytes before the first: the plain paths read a value's digits
    /// as the 8 to 32 bytes that end with them, which may start before the
    /// buffer.
    static constexpr std::size_t lead = 32;

    /// The fast paths want a whole line in the buffer. Below this many unread
    /// bytes the buffer is topped up first: far more than any plain record's
    /// line (a few hundred bytes), and a small part of a read.
    static constexpr std::ptrdiff_t fast_path_margin = 4096;

    explicit byte_buffer(std::size_t capacity);
    ~byte_buffer();
    byte_buffer(const byte_buffer&) = delete;
    byte_buffer& operator=(const byte_buffer&) = delete;

    /// Takes the storage (once) and starts at the first byte of the file.
    void start();
    /// The same, with the bytes from `source`, which gives those from `offset` on.
    void start_at(const byte_source& source, std::uint64_t offset);
    /// Reads the bytes [first, last) in place, which lie at `offset` in the
    /// data, with no storage of its own and nothing more to come: `last` holds
    /// a '\n', and `lead` bytes before and `padding` after are readable.
    void view(const char* first, const char* last, std::uint64_t offset);
    void release();

    /// The request that is being served: a failure to read is reported at it.
    void serve(call_site site) { site_ = site; }
    call_site site() const { return site_; }

    const char* next() const { return next_; }
    const char* end() const { return end_; }
    /// Consumes up to `p`, which lies between `next()` and `end()`.
    void move_to(const char* p) { next_ = p; }

    /// Where the next unread byte lies, in bytes from the start of the file.
    std::uint64_t offset() const { return buffer_offset_ + static_cast<std::uint64_t>(next_ - buffer_); }
    /// The offset past the last byte held: where the data read so far ends.
    std::uint64_t end_offset() const { return buffer_offset_ + static_cast<std::uint64_t>(end_ - buffer_); }

    /// Counts the line ends of the bytes it lets go, so that any place still
    /// held, or a value's start, can be told as a line and column. `lines`
    /// line ends lie before the next byte, whose line starts at `line_start`.
    void count_lines(std::uint64_t lines, std::uint64_t line_start);
    /// A place at `at` (from the start of the file), which lies in the bytes
    /// held, or in the value taken last: its line and column, both from 1.
    struct line_place {
        std::uint64_t line;
        std::uint64_t column;
    };
    line_place place_of(std::uint64_t at) const;
    /// Past the blanks and line ends from `at`, a byte held now, as far as the bytes held go.
    std::uint64_t record_start(std::uint64_t at) const;
    /// Where the value taken last began.
    std::uint64_t value_offset() const { return value_offset_; }
    /// Keeps the place where a record read from `at`, a byte held now,
    /// begins (its first byte that is not a blank or a line end), when the
    /// bytes around it go.
    void mark(std::uint64_t at)
    {
        mark_offset_ = at;
        mark_place_ = {};
    }
    line_place mark_place() const
    {
        return mark_offset_ >= buffer_offset_ ? place_of(record_start(mark_offset_)) : mark_place_;
    }

    /// Keeps the unread bytes, moved to the front, and reads more after them.
    /// False when no byte was added: the file has ended.
    bool fill();
    /// Fills when fewer than the fast paths' margin of bytes are left unread,
    /// serving `site` then: the fast paths make no other request of the system.
    void top_up(call_site site)
    {
        if (end_ - next_ < top_up_below_ && !file_done_) {
            site_ = site;
            fill();
        }
    }
    /// The same for a request already served.
    void top_up() { top_up(site_); }

    /// The next character without consuming it: a byte, `line_end` or
    /// `end_of_file`. A CR that does not start CR LF reads as a blank.
    int look()
    {
        if (next_ != end_ && *next_ != '\n' && *next_ != '\r')
            return static_cast<unsigned char>(*next_);
        return look_at_line_end();
    }
    /// Consumes what `look` returned.
    void advance()
    {
        if (next_ != end_ && *next_ != '\r')
            ++next_;
        else
            advance_at_line_end();
    }
    void skip_blanks();
    /// Passes over the rest of the line and its line end. False when the file ends first.
    bool skip_rest_of_line();
    /// The text of one value for an item of `type`, from the next byte up to the
    /// next separator or the end of the file. Valid until the buffer is next filled.
    std::string_view take_token(item_type type);

private:
    /// Reads [first, last), the bytes from `offset` in the file, from their start.
    void hold(char* first, const char* last, std::uint64_t offset, bool file_done);
    int look_at_line_end();
    void advance_at_line_end();
    std::string_view take_long_token(item_type type);
    void count_line_ends(const char* first, const char* last, std::uint64_t& lines, std::uint64_t& line_start) const;

    char* storage_ = nullptr;  // the lead, the buffer and the padding
    char* buffer_ = nullptr;
    std::size_t capacity_;
    std::ptrdiff_t top_up_below_;
    std::uint64_t buffer_offset_ = 0;  // where in the file the buffer's first byte lies
    const char* next_ = nullptr;  // first unread byte
    const char* end_ = nullptr;  // end of the bytes read; a '\n' sentinel stands there
    bool file_done_ = false;  // the file has no more bytes to give
    bool end_seen_ = false;  // the end of the file was taken once as a line end
    byte_source source_{};  // no `read`: the snapshot channel
    bool counting_lines_ = false;
    std::uint64_t lines_before_ = 0;  // line ends before the buffer's first byte
    std::uint64_t line_start_ = 0;  // where the line of the buffer's first byte starts
    std::uint64_t value_offset_ = 0;
    line_place value_place_{};  // of a value longer than the buffer, whose start has gone
    std::uint64_t mark_offset_ = 0;
    line_place mark_place_{};
    call_site site_{};
    long_value_text long_value_;  // a value longer than the buffer, as a short text
};

}  // namespace estados
