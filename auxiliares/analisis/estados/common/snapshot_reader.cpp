#include "snapshot_reader.h"

#include "number_scanner.h"
#include "plain_columns.h"
#include "plain_line.h"
#include "plain_number.h"
#include "process_end.h"
#include "system_calls.h"
#include "text_channel.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace estados {
namespace {

/// Readable bytes from the sentinel on: the digit scanners read 8- and 16-byte
/// words, which may reach 15 bytes past it (the rest is a margin).
constexpr std::size_t padding = 32;

/// The record fast path wants a whole line in the buffer; below this many
/// unread bytes the buffer is topped up first.
constexpr std::ptrdiff_t fast_path_margin = 4096;

constexpr std::uint32_t max_repeat_count = 200'000'000;

constexpr int line_end = -2;
constexpr int end_of_file = -1;

/// The characters that end a value's text: blank, TAB, comma, semicolon, slash, CR, LF.
constexpr std::array<bool, 256> separator_table = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', '\t', ',', ';', '/', '\r', '\n'})
        table[c] = true;
    return table;
}();

inline bool is_separator(char c) { return separator_table[static_cast<unsigned char>(c)]; }

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

/// The end of the value text that starts at `p`; the '\n' sentinel stops it.
inline const char* token_end(const char* p)
{
    while (!is_separator(*p))
        ++p;
    return p;
}

/// Whether a plain value scanned from `start` stopped where a value may end:
/// not cut by the buffer's end, and followed by a separator.
inline bool ends_plain_value(const char* stop, const char* end)
{
    // (A plain value that was scanned holds a digit: it is never empty.)
    return stop != nullptr && stop < end && is_separator(*stop);
}

/// Past the blanks at `p`. The long layout's values stand two blanks apart:
/// a pair is passed with one comparison.
inline const char* past_blanks(const char* p)
{
    for (;;) {
        std::uint16_t pair;
        std::memcpy(&pair, p, sizeof pair);
        if (pair != (' ' | ' ' << 8))
            break;
        p += 2;
    }
    while (is_blank(*p))
        ++p;
    return p;
}

/// The length of the line end at `p` (LF or CR LF) that lies before `end`, or 0.
inline int line_end_at(const char* p, const char* end)
{
    if (*p == '\n')
        return p < end ? 1 : 0;
    return *p == '\r' && p[1] == '\n' && p + 1 < end ? 2 : 0;
}

/// Past the line ends at `p` and the blanks after each: blank lines are passed over.
inline const char* past_line_ends(const char* p, const char* end)
{
    while (const int length = line_end_at(p, end))
        p = past_blanks(p + length);
    return p;
}

/// Past the separator before a record's second or later value: blanks, and
/// then at most one comma or semicolon with the blanks and line ends after
/// it, or line ends (the record goes on on a later line) with a comma that
/// may open the next line. Where the separator would mean more (a second
/// comma or semicolon, or a semicolon opening a line: a null value; a slash)
/// or reaches the end of the buffer, the next value's scan stops at once and
/// the record is left to the full rules.
inline const char* past_value_separator(const char* p, const char* end)
{
    p = past_blanks(p);
    if (*p == ',' || *p == ';')
        return past_line_ends(past_blanks(p + 1), end);
    if (line_end_at(p, end) != 0) {
        p = past_line_ends(p, end);
        if (*p == ',')
            p = past_blanks(p + 1);
    }
    return p;
}

/// Whether the short line's path may take a record like the one in
/// [first, last), its line end at `last`: one line, no comma or semicolon.
inline bool suits_short_line_path(const char* first, const char* last)
{
    for (const char* p = first; p != last; ++p)
        if (*p == '\n' || *p == ',' || *p == ';')
            return false;
    return true;
}

/// Past the line end after a record's last value: whatever follows that value
/// on its line is passed over. Null when the line does not end within the buffer.
inline const char* past_rest_of_line(const char* p, const char* end)
{
    if (*p == '\n')
        return p + 1;
    if (*p == '\r' && p[1] == '\n' && p + 1 < end)
        return p + 2;
    const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    return newline == nullptr ? nullptr : static_cast<const char*>(newline) + 1;
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(ESTADOS_PORTABLE_ONLY)
#define WIDE_INSTRUCTIONS [[gnu::target("popcnt,bmi,bmi2,avx2")]]
constexpr bool wide_windows = true;  // the short-line path classifies its window 32 bytes at a time
const bool processor_has_wide_instructions = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("avx2");
}();
#else
#define WIDE_INSTRUCTIONS
constexpr bool wide_windows = false;
const bool processor_has_wide_instructions = false;
#endif

/// Passes the separator and one plain value at `p`; false when the value is not
/// plain, or the buffer's end cuts it, or no separator follows it.
template <bool convert>
[[gnu::always_inline]] inline bool take_plain_real(const char*& p, const char* end, double& value)
{
    p = past_value_separator(p, end);
    const char* stop = scan_plain_real_as<convert>(p, &value);
    if (!ends_plain_value(stop, end))
        return false;
    p = stop;
    return true;
}

/// The end of the plain body record at `p` with its line, or null; only the
/// reals in `converted` are converted into `body`.
template <unsigned converted>
const char* scan_plain_body(const char* p, const char* end, body_record& body)
{
    p = past_blanks(p);
    const char* stop = scan_plain_integer(p, body.body_identifier);
    if (!ends_plain_value(stop, end))
        return nullptr;
    p = stop;
    if (!take_plain_real<(converted & convert_a) != 0>(p, end, body.a) ||
        !take_plain_real<(converted & convert_e) != 0>(p, end, body.e) ||
        !take_plain_real<(converted & convert_i) != 0>(p, end, body.i) ||
        !take_plain_real<(converted & convert_x4) != 0>(p, end, body.x4) ||
        !take_plain_real<(converted & convert_x5) != 0>(p, end, body.x5) ||
        !take_plain_real<(converted & convert_x6) != 0>(p, end, body.x6))
        return nullptr;
    return past_rest_of_line(p, end);
}

const char* type_name(snapshot_reader::item_type type)
{
    return type == snapshot_reader::item_type::integer ? "INTEGER" : "REAL";
}

void assign_integer(const snapshot_reader::item_slot& item, std::int32_t value)
{
    *static_cast<std::int32_t*>(item.field) = value;
}

void assign_real(const snapshot_reader::item_slot& item, double value)
{
    if (item.converted)
        *static_cast<double*>(item.field) = value;
}

}  // namespace

snapshot_reader::snapshot_reader(record_path path, std::size_t buffer_bytes)
    : fast_first_(path != record_path::full_rules_only),
      wide_instructions_(path == record_path::fast_first && processor_has_wide_instructions),
      header_items_{{item_type::real, false, &header_.block_value},
                    {item_type::integer, true, &header_.body_count}},
      body_items_{{item_type::integer, true, &body_.body_identifier},
                  {item_type::real, true, &body_.a},
                  {item_type::real, true, &body_.e},
                  {item_type::real, true, &body_.i},
                  {item_type::real, true, &body_.x4},
                  {item_type::real, true, &body_.x5},
                  {item_type::real, true, &body_.x6}},
      capacity_(std::max(buffer_bytes, smallest_buffer_bytes)),
      top_up_below_(std::min(fast_path_margin, static_cast<std::ptrdiff_t>(capacity_ / 2)))
{
}

snapshot_reader::~snapshot_reader() { std::free(buffer_); }

void snapshot_reader::open_snapshot(call_site site, unsigned converted_reals)
{
    header_ = {};
    body_ = {};
    header_items_[0].converted = (converted_reals & convert_block_value) != 0;
    const unsigned body_bits[] = {convert_a, convert_e, convert_i, convert_x4, convert_x5, convert_x6};
    for (int k = 0; k < 6; ++k)
        body_items_[k + 1].converted = (converted_reals & body_bits[k]) != 0;
    read_body_ = fast_first_ ? read_body_any : read_body_by_rules;
    if (fast_first_) {
        switch (converted_reals & ~unsigned{convert_block_value}) {
        case convert_a | convert_e | convert_i: read_body_ = plain_body_reading<convert_a | convert_e | convert_i>(); break;
        case convert_a | convert_i: read_body_ = plain_body_reading<convert_a | convert_i>(); break;
        case convert_a | convert_e: read_body_ = plain_body_reading<convert_a | convert_e>(); break;
        default: break;
        }
    }

    open_existing(snapshot_channel, snapshot_file_name, site);
    if (wide_instructions_ && columns_ == nullptr) {
        columns_.reset(new (std::nothrow) column_layout);
        if (columns_ == nullptr)
            report_system_failure(platform::out_of_memory, "Memory allocation failed");
    }
    if (columns_ != nullptr)
        *columns_ = column_layout{};
    lines_learned_ = 0;
    lines_in_columns_ = 0;
    lines_not_learned_ = 0;
    if (buffer_ == nullptr) {
        buffer_ = static_cast<char*>(system_calls::calls.allocate(capacity_ + padding));
        if (buffer_ == nullptr)
            report_system_failure(platform::out_of_memory, "Memory allocation failed");
        // The digit scanner may look at bytes past the data: never uninitialised ones.
        std::memset(buffer_, '\n', capacity_ + padding);
    }
    buffer_offset_ = 0;
    next_ = end_ = buffer_;
    *buffer_ = '\n';
    file_done_ = false;
    end_seen_ = false;
}

void snapshot_reader::close_snapshot(call_site site)
{
    close_channel(snapshot_channel, site);
    std::free(buffer_);
    buffer_ = nullptr;
}

// ---- bytes -------------------------------------------------------------

/// Keeps the unread bytes, moved to the front, and reads more after them.
/// Returns false when no byte was added: the file has ended. A buffer full of
/// unread bytes is left as it is (only a value's text can fill it, and
/// `take_token` takes such a value piece by piece).
bool snapshot_reader::fill(call_site site)
{
    if (file_done_)
        return false;
    const auto kept = static_cast<std::size_t>(end_ - next_);
    if (kept == capacity_)
        return true;
    buffer_offset_ += static_cast<std::uint64_t>(next_ - buffer_);
    std::memmove(buffer_, next_, kept);
    next_ = buffer_;
    end_ = buffer_ + kept;
    const std::size_t got = read_channel(snapshot_channel, buffer_ + kept, capacity_ - kept, site);
    end_ += got;
    buffer_[kept + got] = '\n';
    if (got == 0)
        file_done_ = true;
    return got > 0;
}

/// The next character of a record without consuming it: a byte, `line_end` for
/// LF or CR LF (and for the end of the file the first time), or `end_of_file`.
/// A CR that does not start CR LF reads as a blank.
int snapshot_reader::look(call_site site)
{
    if (next_ == end_ && !fill(site))
        return end_seen_ ? end_of_file : line_end;
    const char c = *next_;
    if (c == '\n')
        return line_end;
    if (c == '\r') {
        if (next_ + 1 == end_)
            fill(site);
        return next_ + 1 < end_ && next_[1] == '\n' ? line_end : ' ';
    }
    return static_cast<unsigned char>(c);
}

/// Consumes what `look` returned.
void snapshot_reader::advance()
{
    if (next_ == end_) {
        end_seen_ = true;  // the end of the file, taken as a line end
        return;
    }
    next_ += (*next_ == '\r' && next_ + 1 < end_ && next_[1] == '\n') ? 2 : 1;
}

void snapshot_reader::skip_blanks(call_site site)
{
    while (look(site) == ' ' || look(site) == '\t')
        advance();
}

/// Passes over the rest of the line and its line end. False when the file ends first.
bool snapshot_reader::skip_rest_of_line(call_site site)
{
    for (;;) {
        if (const void* newline = std::memchr(next_, '\n', static_cast<std::size_t>(end_ - next_))) {
            next_ = static_cast<const char*>(newline) + 1;
            return true;
        }
        next_ = end_;
        if (!fill(site)) {
            end_seen_ = true;
            return false;
        }
    }
}

/// The text of one value for an item of `type`, from the next byte up to the
/// next separator or the end of the file. Valid until the buffer is next filled.
std::string_view snapshot_reader::take_token(item_type type, call_site site)
{
    auto scanned = static_cast<std::size_t>(token_end(next_) - next_);
    while (next_ + scanned == end_) {
        if (scanned == capacity_)
            return take_long_token(type, site);
        if (!fill(site))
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
[[gnu::noinline]] std::string_view snapshot_reader::take_long_token(item_type type, call_site site)
{
    long_value_.start(type == item_type::integer);
    for (;;) {
        const char* stop = token_end(next_);
        long_value_.take(std::string_view(next_, static_cast<std::size_t>(stop - next_)));
        next_ = stop;
        if (stop != end_ || !fill(site))
            break;
    }
    return long_value_.finish();
}

// ---- failures ----------------------------------------------------------

void snapshot_reader::fail(call_site site, std::string_view reason)
{
    report_failure(site, snapshot_channel, reason);
}

void snapshot_reader::fail_item(call_site site, const char* format, int item)
{
    char reason[96];
    std::snprintf(reason, sizeof reason, format, item);
    fail(site, reason);
}

// ---- header lines ------------------------------------------------------

void snapshot_reader::skip_header_line(call_site site)
{
    // The text is not used; a CR on its own is an ordinary character here.
    if (!skip_rest_of_line(site))
        fail(site, "End of file");
}

// ---- records -----------------------------------------------------------

bool snapshot_reader::read_block_header(call_site site)
{
    if (fast_first_ && read_record_fast(header_items_, 2, site))
        return true;
    return read_record(header_items_, 2, site) == record_end::complete;
}

/// The short line's path first, then the value-by-value plain path, then the
/// full rules: each called only when the one before does not take the record.
template <unsigned converted, bool wide>
[[gnu::always_inline]] inline void snapshot_reader::read_body_line_as(call_site site)
{
    if (end_ - next_ < top_up_below_ && !file_done_)
        fill(site);
    if (const char* stop = scan_body_line<converted, wide>(next_, end_, body_)) {
        next_ = stop;
        return;
    }
    if constexpr (wide)
        read_body_plain_wide<converted>(*this, site);
    else
        read_body_plain_baseline<converted>(*this, site);
}

template <unsigned converted, bool wide>
[[gnu::always_inline]] inline void snapshot_reader::read_body_plain_as(call_site site)
{
    if (end_ - next_ < top_up_below_ && !file_done_)
        fill(site);
    // This path assigns value by value: into a copy, kept only if the whole record is read.
    body_record read = body_;
    if (const char* stop = scan_plain_body<converted>(next_, end_, read)) {
        // The records of a file share a layout: after a short line that the
        // short line's path takes, the next record starts on that path; after
        // a long one, on the path of fixed columns where the line's columns
        // could be learned; else on this path again.
        const bool long_line = stop - next_ > plain_line_detail::window_bytes;
        const bool short_line = !long_line && suits_short_line_path(next_, stop - 1);
        if constexpr (wide) {
            if (short_line)
                read_body_ = read_body_line_wide<converted>;
            else if (long_line && learn_columns_of(next_, stop - 1))
                read_body_ = read_body_columns_wide<converted>;
            else
                read_body_ = read_body_plain_wide<converted>;
        } else {
            read_body_ = short_line ? read_body_line_baseline<converted> : read_body_plain_baseline<converted>;
        }
        body_ = read;
        next_ = stop;
        return;
    }
    read_body_by_rules(*this, site);
}

// One source, built twice: once for any processor of the family, once with
// the bit-manipulation and vector instructions most of them have, which this
// code's masks and shifts use well. Everything the record takes is built into
// each, so that the whole path gets the instructions. The short line's path
// is kept apart from the others, so that it stays small enough to keep its
// state in registers.
template <unsigned converted>
[[gnu::flatten]] void snapshot_reader::read_body_line_baseline(snapshot_reader& reader, call_site site)
{
    reader.read_body_line_as<converted, false>(site);
}

template <unsigned converted>
[[gnu::flatten]] WIDE_INSTRUCTIONS void snapshot_reader::read_body_line_wide(snapshot_reader& reader, call_site site)
{
    reader.read_body_line_as<converted, wide_windows>(site);
}

template <unsigned converted>
[[gnu::flatten, gnu::noinline]] void snapshot_reader::read_body_plain_baseline(snapshot_reader& reader, call_site site)
{
    reader.read_body_plain_as<converted, false>(site);
}

template <unsigned converted>
[[gnu::flatten, gnu::noinline]] WIDE_INSTRUCTIONS void snapshot_reader::read_body_plain_wide(snapshot_reader& reader,
                                                                                           call_site site)
{
    reader.read_body_plain_as<converted, wide_windows>(site);
}

template <unsigned converted>
[[gnu::flatten]] WIDE_INSTRUCTIONS void snapshot_reader::read_body_columns_wide(snapshot_reader& reader,
                                                                              call_site site)
{
#if defined(ESTADOS_AVX2_WINDOWS)
    if (reader.end_ - reader.next_ < reader.top_up_below_ && !reader.file_done_)
        reader.fill(site);
    if (const char* stop = plain_columns_detail::scan_columns<converted>(reader.next_, reader.end_, *reader.columns_,
                                                                          reader.body_)) {
        reader.next_ = stop;
        ++reader.lines_in_columns_;
        return;
    }
#endif
    read_body_plain_wide<converted>(reader, site);
}

/// Learns the columns of the long line at `line`, whose line end is at
/// `line_end`; false when it has none that the path of fixed columns takes,
/// or when lines keep changing their columns.
[[gnu::noinline]] bool snapshot_reader::learn_columns_of(const char* line, const char* line_end)
{
    if (columns_ == nullptr)
        return false;
    if (lines_learned_ > 16 && lines_learned_ * 8 > lines_in_columns_) {
        // The lines keep changing their columns: they are read value by value
        // for a while, and then the columns are tried again.
        if (++lines_not_learned_ < 4096)
            return false;
        lines_not_learned_ = 0;
        lines_learned_ = 0;
        lines_in_columns_ = 0;
    }
    ++lines_learned_;
    return learn_columns(line, line_end, *columns_);
}

template <unsigned converted>
auto snapshot_reader::plain_body_reading() const -> body_reading
{
    return wide_instructions_ ? read_body_line_wide<converted> : read_body_line_baseline<converted>;
}

void snapshot_reader::read_body_any(snapshot_reader& reader, call_site site)
{
    if (!reader.read_record_fast(reader.body_items_, 7, site))
        read_body_by_rules(reader, site);
}

[[gnu::noinline]] void snapshot_reader::read_body_by_rules(snapshot_reader& reader, call_site site)
{
    if (reader.read_record(reader.body_items_, 7, site) == record_end::end_of_file)
        reader.fail(site, "End of file");
}

/// The common record: plain values separated by blanks or by one comma or
/// semicolon, all on one line that lies whole in the buffer. Anything else (a
/// null value, a slash, a repeat count, a continuation line, a malformed
/// value) is left to `read_record`, which then
/// reads the record from its start; nothing is assigned here unless the whole
/// record is read.
bool snapshot_reader::read_record_fast(const item_slot* items, int count, call_site site)
{
    if (end_ - next_ < top_up_below_ && !file_done_)
        fill(site);
    std::int32_t integers[7];
    double reals[7];
    const char* p = next_;
    for (int k = 0; k < count; ++k) {
        // A comma or semicolon before the first value stands for a null value.
        p = k == 0 ? past_blanks(p) : past_value_separator(p, end_);
        const char* stop = items[k].type == item_type::integer
                               ? scan_plain_integer(p, integers[k])
                           : items[k].converted ? scan_plain_real_as<true>(p, &reals[k])
                                                : scan_plain_real_as<false>(p, nullptr);
        // A value that the buffer's end cuts, or that a comma, slash or line
        // end follows before the last item, needs the full rules.
        if (!ends_plain_value(stop, end_))
            return false;
        p = stop;
    }
    p = past_rest_of_line(p, end_);
    if (p == nullptr)
        return false;
    for (int k = 0; k < count; ++k) {
        if (items[k].type == item_type::integer)
            assign_integer(items[k], integers[k]);
        else
            assign_real(items[k], reals[k]);
    }
    next_ = p;
    return true;
}

/// Reads one record by the full free-format rules.
snapshot_reader::record_end snapshot_reader::read_record(const item_slot* items, int count, call_site site)
{
    pending_repeat repeat;
    context where = context::record_start;
    bool slash = false;
    int item = 0;
    while (item < count) {
        if (repeat.copies > 0) {
            if (!repeat.null) {
                if (repeat.type != items[item].type) {
                    char reason[96];
                    std::snprintf(reason, sizeof reason, "Read type %s where %s was expected for item %d",
                                  type_name(repeat.type), type_name(items[item].type), item + 1);
                    fail(site, reason);
                }
                if (repeat.type == item_type::integer)
                    assign_integer(items[item], repeat.integer);
                else
                    assign_real(items[item], repeat.real);
            }
            --repeat.copies;
            ++item;
            continue;
        }
        if (slash)
            break;
        switch (find_value_position(where, site)) {
        case position::end_of_file:
            return record_end::end_of_file;
        case position::slash:
            advance();
            slash = true;
            break;
        case position::null_value:
            advance();  // the comma or semicolon
            ++item;
            where = consume_after_comma(site);
            break;
        case position::value:
            read_value(take_token(items[item].type, site), items, item, repeat, site);
            where = consume_separator(site);
            slash = where == context::slash;
            break;
        }
    }
    const bool ended_on_line_end = where == context::after_line_end || where == context::after_comma_line_end;
    if (slash || !ended_on_line_end) {
        if (!skip_rest_of_line(site))
            return record_end::end_of_file;
    }
    return record_end::complete;
}

/// Reads the value text for `item`: a plain value fills it, a repeat count
/// leaves its copies (or null values) in `repeat` for this item and the next.
void snapshot_reader::read_value(std::string_view text, const item_slot* items, int& item,
                                 pending_repeat& repeat, call_site site)
{
    const char* first = text.data();
    const char* last = first + text.size();
    const item_slot& slot = items[item];
    const char* malformed = slot.type == item_type::integer ? "Bad integer for item %d in list input"
                                                            : "Bad real number in item %d of list input";

    if (const void* star = std::memchr(first, '*', text.size())) {
        const char* value_first = static_cast<const char*>(star) + 1;
        if (value_first - 1 == first)
            fail_item(site, malformed, item + 1);
        std::uint64_t copies = 0;
        for (const char* p = first; p != value_first - 1; ++p) {
            if (static_cast<unsigned char>(*p - '0') >= 10)
                fail_item(site, malformed, item + 1);
            if (copies <= max_repeat_count)
                copies = copies * 10 + static_cast<unsigned>(*p - '0');
        }
        if (copies == 0)
            fail_item(site, "Zero repeat count in item %d of list input", item + 1);
        if (copies > max_repeat_count)
            fail_item(site, "Repeat count overflow in item %d of list input", item + 1);
        repeat.copies = static_cast<std::uint32_t>(copies);
        repeat.type = slot.type;
        repeat.null = value_first == last;
        if (repeat.null)
            return;
        first = value_first;
    }

    std::int32_t integer = 0;
    double real = 0.0;
    if (slot.type == item_type::integer) {
        switch (scan_integer(first, last, integer)) {
        case integer_scan::ok: break;
        case integer_scan::malformed: fail_item(site, malformed, item + 1);
        case integer_scan::overflow: fail_item(site, "Integer overflow while reading item %d", item + 1);
        }
    } else if (!scan_real(first, last, slot.converted || repeat.copies > 0 ? &real : nullptr)) {
        // (A real that no item keeps is only checked: its copies may reach items that keep it.)
        fail_item(site, malformed, item + 1);
    }

    if (repeat.copies > 0) {
        repeat.integer = integer;
        repeat.real = real;
        return;  // the copies fill this item and the next ones
    }
    if (slot.type == item_type::integer)
        assign_integer(slot, integer);
    else
        assign_real(slot, real);
    ++item;
}

/// Passes over what stands before the next item and says what is there.
snapshot_reader::position snapshot_reader::find_value_position(context& where, call_site site)
{
    if (where == context::record_start) {
        skip_blanks(site);
        const int c = look(site);
        if (c == ',' || c == ';')
            return position::null_value;
        if (c == '/')
            return position::slash;
        if (c == end_of_file)
            return position::end_of_file;
        if (c != line_end)
            return position::value;
        // A line of nothing but blanks: a line end before item 1, with no comma.
        advance();
        where = context::after_line_end;
    }
    if (where == context::after_blanks)
        return position::value;
    if (where == context::after_comma) {
        const int c = look(site);
        if (c == ',' || c == ';')
            return position::null_value;
        if (c == '/')
            return position::slash;
        return position::value;
    }

    // Continuation after a line end: empty lines and leading blanks are passed over.
    for (;;) {
        skip_blanks(site);
        int c = look(site);
        if (c == line_end) {
            advance();
            continue;
        }
        if (c == end_of_file)
            return position::end_of_file;
        if (c == ';')
            return position::null_value;
        if (c == '/')
            return position::slash;
        if (c != ',')
            return position::value;
        if (where == context::after_comma_line_end)
            return position::null_value;
        // A comma first on the line belongs to the separator that the line end began.
        advance();
        skip_blanks(site);
        c = look(site);
        if (c == line_end) {
            advance();
            where = context::after_comma_line_end;
            continue;
        }
        if (c == end_of_file)
            return position::end_of_file;
        if (c == ',' || c == ';')
            return position::null_value;
        if (c == '/')
            return position::slash;
        return position::value;
    }
}

/// The separator after a value: blanks, then one comma or semicolon with the
/// blanks and the line end after it, or a line end, or a slash.
snapshot_reader::context snapshot_reader::consume_separator(call_site site)
{
    skip_blanks(site);
    const int c = look(site);
    if (c == ',' || c == ';') {
        advance();
        return consume_after_comma(site);
    }
    if (c == line_end || c == end_of_file) {
        advance();
        return context::after_line_end;
    }
    if (c == '/') {
        advance();
        return context::slash;
    }
    return context::after_blanks;
}

/// The blanks after a consumed comma or semicolon, and the line end that may end them.
snapshot_reader::context snapshot_reader::consume_after_comma(call_site site)
{
    skip_blanks(site);
    if (look(site) == line_end) {
        advance();
        return context::after_comma_line_end;
    }
    return context::after_comma;
}

}  // namespace estados
