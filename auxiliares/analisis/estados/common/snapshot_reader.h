#pragma once

#include "call_site.h"
#include "long_value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace estados {

namespace plain_columns_detail {
struct column_layout;
}

/// The snapshot file every grid tool reads, relative to the working directory.
inline constexpr std::string_view snapshot_file_name = "orbitas.sal";

struct block_header {
    double block_value = 0.0;
    std::int32_t body_count = 0;
};

struct body_record {
    std::int32_t body_identifier = 0;
    double a = 0.0;  // semi-major axis, AU
    double e = 0.0;  // eccentricity
    double i = 0.0;  // inclination, degrees
    double x4 = 0.0;
    double x5 = 0.0;
    double x6 = 0.0;
};

/// The reals a reader converts; the others are checked for their syntax only
/// and keep the value they had.
enum converted_real : unsigned {
    convert_block_value = 1u << 0,
    convert_a = 1u << 1,
    convert_e = 1u << 2,
    convert_i = 1u << 3,
    convert_x4 = 1u << 4,
    convert_x5 = 1u << 5,
    convert_x6 = 1u << 6,
    convert_all_reals = (1u << 7) - 1,
};

/// Reads `orbitas.sal` in free format through the snapshot channel: two header
/// lines, then block headers (block value, body count) and body records
/// (identifier, a, e, i, x4, x5, x6). Every failure ends the process with a
/// failure report on the snapshot channel; the only condition a caller sees is
/// the end of data from `read_block_header`.
class snapshot_reader {
public:
    /// How records are read: the fast path for plain one-line records first,
    /// built for the instructions of this processor or for those of any
    /// processor of its family, or the full rules for every record (which the
    /// tests hold both fast paths to).
    enum class record_path { fast_first, fast_first_baseline, full_rules_only };

    /// Bytes asked of the system per read: the memory the reader holds, whatever
    /// the length of the file or of any value in it.
    static constexpr std::size_t default_buffer_bytes = std::size_t{1} << 20;
    /// The smallest buffer a reader takes (tests and fuzzing use small ones, so
    /// that values and records cross its edge).
    static constexpr std::size_t smallest_buffer_bytes = 16;

    explicit snapshot_reader(record_path path = record_path::fast_first,
                             std::size_t buffer_bytes = default_buffer_bytes);
    ~snapshot_reader();
    snapshot_reader(const snapshot_reader&) = delete;
    snapshot_reader& operator=(const snapshot_reader&) = delete;

    void open_snapshot(call_site site, unsigned converted_reals = convert_all_reals);
    void skip_header_line(call_site site);
    /// False at the end of data; the held header may then be partly assigned.
    bool read_block_header(call_site site);
    void read_body_record(call_site site) { read_body_(*this, site); }
    void close_snapshot(call_site site);

    const block_header& header() const { return header_; }
    const body_record& body() const { return body_; }

    /// Where the next record starts, in bytes from the start of the file.
    std::uint64_t offset() const { return buffer_offset_ + static_cast<std::uint64_t>(next_ - buffer_); }

    enum class item_type : unsigned char { integer, real };
    struct item_slot {
        item_type type;
        bool converted;
        void* field;  // std::int32_t* or double*
    };

private:
    enum class record_end { complete, end_of_file };
    enum class context { record_start, after_blanks, after_comma, after_line_end, after_comma_line_end, slash };
    enum class position { value, null_value, slash, end_of_file };

    struct pending_repeat {
        std::uint32_t copies = 0;
        bool null = false;
        item_type type = item_type::real;
        std::int32_t integer = 0;
        double real = 0.0;
    };

    /// One way of reading a body record: chosen when the file is opened, and
    /// switched between the short line's path and the value-by-value path as
    /// the lines' lengths change.
    using body_reading = void (*)(snapshot_reader& reader, call_site site);

    bool read_record_fast(const item_slot* items, int count, call_site site);
    template <unsigned converted, bool wide>
    void read_body_line_as(call_site site);
    template <unsigned converted, bool wide>
    void read_body_plain_as(call_site site);
    template <unsigned converted>
    static void read_body_line_baseline(snapshot_reader& reader, call_site site);
    template <unsigned converted>
    static void read_body_line_wide(snapshot_reader& reader, call_site site);
    template <unsigned converted>
    static void read_body_plain_baseline(snapshot_reader& reader, call_site site);
    template <unsigned converted>
    static void read_body_plain_wide(snapshot_reader& reader, call_site site);
    template <unsigned converted>
    static void read_body_columns_wide(snapshot_reader& reader, call_site site);
    bool learn_columns_of(const char* line, const char* line_end);
    static void read_body_any(snapshot_reader& reader, call_site site);
    static void read_body_by_rules(snapshot_reader& reader, call_site site);
    template <unsigned converted>
    body_reading plain_body_reading() const;
    record_end read_record(const item_slot* items, int count, call_site site);
    void read_value(std::string_view text, const item_slot* items, int& item, pending_repeat& repeat,
                    call_site site);
    position find_value_position(context& where, call_site site);
    context consume_separator(call_site site);
    context consume_after_comma(call_site site);

    int look(call_site site);
    void advance();
    void skip_blanks(call_site site);
    bool skip_rest_of_line(call_site site);
    std::string_view take_token(item_type type, call_site site);
    std::string_view take_long_token(item_type type, call_site site);
    bool fill(call_site site);

    [[noreturn]] void fail(call_site site, std::string_view reason);
    [[noreturn]] void fail_item(call_site site, const char* format, int item);

    bool fast_first_;
    bool wide_instructions_;  // the fast path built for this processor's instructions
    body_reading read_body_ = read_body_by_rules;  // where the next body record starts
    // The columns of the long lines last read, for the path built for this
    // processor's instructions; the lines learned from and the lines taken
    // by them, to give the columns up for a while when lines keep changing.
    std::unique_ptr<plain_columns_detail::column_layout> columns_;
    std::uint64_t lines_learned_ = 0;
    std::uint64_t lines_in_columns_ = 0;
    std::uint64_t lines_not_learned_ = 0;
    block_header header_;
    body_record body_;
    item_slot header_items_[2];
    item_slot body_items_[7];

    long_value_text long_value_;  // a value longer than the buffer, as a short text

    char* buffer_ = nullptr;
    std::size_t capacity_;
    std::ptrdiff_t top_up_below_;  // the fast paths top the buffer up below this many unread bytes
    std::uint64_t buffer_offset_ = 0;  // where in the file the buffer's first byte lies
    const char* next_ = nullptr;  // first unread byte
    const char* end_ = nullptr;   // end of the bytes read; a '\n' sentinel stands there
    bool file_done_ = false;      // the file has no more bytes to give
    bool end_seen_ = false;       // the end of the file was taken once as a line end
};

}  // namespace estados
