#include "record_paths.h"

#include "build_features.h"
#include "byte_classes.h"
#include "plain_columns.h"
#include "plain_line.h"
#include "plain_record.h"
#include "plain_window.h"
#include "process_end.h"
#include "record_grammar.h"

#include <new>

namespace estados {
namespace {

using plain_columns_detail::column_layout;

#if defined(ESTADOS_VECTOR_PATHS)
constexpr bool vector_windows = true;  // the short-line path classifies its window 32 bytes at a time
#else
constexpr bool vector_windows = false;
#endif

// When lines keep changing their columns, learning them costs more than it
// gives: after the first `lines_learned_at_once` lines learned, the columns
// are given up once fewer than `lines_taken_per_line_learned` lines have been
// taken by them for each line learned; lines are then read value by value for
// `lines_not_learned` lines before the columns are tried again, with one line
// learned (the count of lines learned goes on from where it gave up). The
// numbers are bounds, not fits: a file whose columns hold pays the learning
// once; one whose columns change with every line pays it at most once in
// every `lines_taken_per_line_learned` lines while it is first tried, and
// once in `lines_not_learned` lines after that.
constexpr std::uint64_t lines_learned_at_once = 16;
constexpr std::uint64_t lines_taken_per_line_learned = 8;
constexpr std::uint64_t lines_not_learned = 4096;

/// Learns the columns of the long line at `line`, whose line end is at
/// `line_end`; false when it has none that the path of fixed columns takes,
/// or when lines keep changing their columns.
[[gnu::noinline]] bool learn_columns_after_check(reading_state& state, const char* line, const char* line_end)
{
    if (state.columns == nullptr)
        return false;
    if (state.lines_learned > lines_learned_at_once &&
        state.lines_learned * lines_taken_per_line_learned > state.lines_in_columns) {
        if (++state.lines_not_learned < lines_not_learned)
            return false;
        state.lines_not_learned = 0;
        state.lines_learned = lines_learned_at_once;
        state.lines_in_columns = 0;
    }
    ++state.lines_learned;
    // Learned in place of the older columns, which a failed learning wipes.
    if (!learn_columns(line, line_end, *state.columns_before))
        return false;
    state.columns.swap(state.columns_before);
    return true;
}

/// The same, asked after every long line read value by value: while the
/// columns are given up (nothing then changes the counts that gave them up)
/// the answer is known without a call.
inline bool learn_columns_of(reading_state& state, const char* line, const char* line_end)
{
    if (state.lines_not_learned != 0 && state.lines_not_learned + 1 < lines_not_learned) {
        ++state.lines_not_learned;
        return false;
    }
    return learn_columns_after_check(state, line, line_end);
}

[[gnu::noinline]] void read_body_by_rules(reading_state& state, call_site site)
{
    if (state.plain_only) {
        state.refused = true;
        return;
    }
    state.bytes.serve(site);
    if (read_record_by_rules(state.bytes, state.body_items, 7) == record_end::end_of_file)
        report_end_of_file(state.bytes);
}

void read_body_any(reading_state& state, call_site site)
{
    state.bytes.serve(site);
    if (!read_plain_record(state.bytes, state.body_items, 7))
        read_body_by_rules(state, site);
}

/// After the short line's path turns a line down (an exponent, more than 8
/// digits on a side of the point), the next short lines are read value by
/// value for this many records before it is tried again: where one short line
/// is of a form it does not take, the next ones often are too, and each try
/// costs the window's classification. A bound, not a fit, as below.
constexpr int records_off_short_line_after_one_turned_down = 64;

/// After the window path takes a record that the plain scan did not, the
/// records read value by value go to the window path first for this many
/// records: where one record holds null values, slashes or repeat counts,
/// the next ones often do too. A bound, not a fit: a file where such records
/// are rarer than one in this many pays the window path for at most that
/// many records after each.
constexpr int records_window_first_after_plain_scan_failed = 32;

/// The window path where the windows' classes come from the bit planes: for
/// the records the plain scan does not take and those read window first, kept
/// apart from the scan so that the scan's own code stays small.
template <unsigned converted>
[[gnu::noinline]] const char* scan_window_body_apart(const char* p, const char* end, body_record& body)
{
    return scan_window_body<converted, false>(p, end, body);
}

/// The paths a body record may start on: the short line's, the
/// value-by-value one, and the fixed columns'.
enum class body_path { line, plain, columns };

// The paths refer to one another; each is declared with its attributes.
// One source, built twice: once for any processor of the family, once with
// the bit-manipulation and vector instructions most of them have, which this
// code's masks and shifts use well. Everything the record takes is built into
// each, so that the whole path gets the instructions; each path is a function
// of its own, so that the short line's stays small enough to keep its state
// in registers.
template <unsigned converted, body_path path>
[[gnu::flatten, gnu::noinline]] void read_body_baseline(reading_state& state, call_site site);
template <unsigned converted, body_path path>
[[gnu::flatten, gnu::noinline]] ESTADOS_VECTOR_TARGET void read_body_vector(reading_state& state, call_site site);

/// Path `path` built as the calling path is.
template <unsigned converted, body_path path, bool vector>
constexpr body_reading body_path_built()
{
    if constexpr (vector)
        return read_body_vector<converted, path>;
    else
        return read_body_baseline<converted, path>;
}

/// The value-by-value path, built as the calling path is: where the short
/// line's path or the fixed columns do not take a record.
template <unsigned converted, bool vector>
[[gnu::always_inline]] inline void read_body_plain_next(reading_state& state, call_site site)
{
    if constexpr (vector)
        read_body_vector<converted, body_path::plain>(state, site);
    else
        read_body_baseline<converted, body_path::plain>(state, site);
}

/// The short line's path first, then the value-by-value plain path, then the
/// full rules: each called only when the one before does not take the record.
template <unsigned converted, bool vector>
[[gnu::always_inline]] inline void read_body_line_as(reading_state& state, call_site site)
{
    byte_buffer& bytes = state.bytes;
    bytes.top_up(site);
    if (const char* stop = scan_body_line<converted, vector>(bytes.next(), bytes.end(), state.body)) {
        bytes.move_to(stop);
        return;
    }
    state.records_off_short_line = records_off_short_line_after_one_turned_down;
    read_body_plain_next<converted, vector>(state, site);
}

/// The identifier and the reals in `converted` of `from`, into `to`: what the
/// plain paths change. Where the windows are classified by vector
/// instructions, no more, field by field: a copy of the whole record would
/// read the fields just stored one by one as one wide load, which waits until
/// every one of them is written. The portable build's scans keep the whole
/// copy, which there costs fewer instructions and no more time.
template <unsigned converted>
[[gnu::always_inline]] inline void copy_fields_read(const body_record& from, body_record& to)
{
    if constexpr (plain_window_detail::vector_classes) {
        to.body_identifier = from.body_identifier;
        for (int k = 1; k <= 6; ++k)
            if ((converted & (1u << k)) != 0)
                to.*plain_window_detail::real_fields[k] = from.*plain_window_detail::real_fields[k];
    } else {
        to = from;
    }
}

template <unsigned converted, bool vector>
[[gnu::always_inline]] inline void read_body_plain_as(reading_state& state, call_site site)
{
    byte_buffer& bytes = state.bytes;
    bytes.top_up(site);
    const char* const next = bytes.next();
    // This path stores value by value: into a copy, kept only if the whole record is read.
    body_record read;
    copy_fields_read<converted>(state.body, read);
    const char* stop = nullptr;
    if constexpr (plain_window_detail::vector_classes) {
        stop = scan_window_body<converted, vector>(next, bytes.end(), read);
    } else if (state.records_window_first != 0) {
        --state.records_window_first;
        stop = scan_window_body_apart<converted>(next, bytes.end(), read);
    } else {
        stop = scan_plain_body<converted>(next, bytes.end(), read);
        if (stop == nullptr) {
            copy_fields_read<converted>(state.body, read);
            stop = scan_window_body_apart<converted>(next, bytes.end(), read);
            if (stop != nullptr)
                state.records_window_first = records_window_first_after_plain_scan_failed;
        }
    }
    if (stop != nullptr) {
        // The records of a file share a layout: after a short line that the
        // short line's path takes, the next record starts on that path; after
        // a long one, on the path of fixed columns where the line's columns
        // could be learned; else on this path again.
        const bool long_line = stop - next > plain_line_detail::window_bytes;
        bool short_line = false;
        if (!long_line) {
            if (state.records_off_short_line != 0)
                --state.records_off_short_line;
            else
                short_line = suits_short_line_path(next, stop - 1);
        }
        const bool columns = !short_line && long_line && learn_columns_of(state, next, stop - 1);
        state.read_body = short_line ? body_path_built<converted, body_path::line, vector>()
                          : columns  ? body_path_built<converted, body_path::columns, vector>()
                                     : body_path_built<converted, body_path::plain, vector>();
        copy_fields_read<converted>(read, state.body);
        bytes.move_to(stop);
        return;
    }
    read_body_by_rules(state, site);
}

/// A long line that does not fit the columns: checked against the columns
/// learned before them, which become the ones tried first where it fits,
/// else read value by value.
template <unsigned converted, bool vector>
[[gnu::always_inline]] inline void read_body_columns_before(reading_state& state, call_site site)
{
    byte_buffer& bytes = state.bytes;
    if (state.columns_before->line_length != 0) {
        if (const char* stop = plain_columns_detail::scan_columns<converted, vector>(
                bytes.next(), bytes.end(), *state.columns_before, state.body)) {
            bytes.move_to(stop);
            ++state.lines_in_columns;
            state.columns.swap(state.columns_before);
            return;
        }
    }
    read_body_plain_next<converted, vector>(state, site);
}

/// The long line's path: the line checked against the columns learned, then
/// against those before them, then the value-by-value path.
template <unsigned converted, bool vector>
[[gnu::always_inline]] inline void read_body_columns_as(reading_state& state, call_site site)
{
    byte_buffer& bytes = state.bytes;
    bytes.top_up(site);
    if (const char* stop = plain_columns_detail::scan_columns<converted, vector>(bytes.next(), bytes.end(),
                                                                                 *state.columns, state.body)) {
        bytes.move_to(stop);
        ++state.lines_in_columns;
        return;
    }
    read_body_columns_before<converted, vector>(state, site);
}

/// Path `path` built with the instructions of `vector`.
template <unsigned converted, body_path path, bool vector>
[[gnu::always_inline]] inline void read_body_on(reading_state& state, call_site site)
{
    if constexpr (path == body_path::line)
        read_body_line_as<converted, vector>(state, site);
    else if constexpr (path == body_path::plain)
        read_body_plain_as<converted, vector>(state, site);
    else
        read_body_columns_as<converted, vector>(state, site);
}

template <unsigned converted, body_path path>
[[gnu::flatten, gnu::noinline]] void read_body_baseline(reading_state& state, call_site site)
{
    read_body_on<converted, path, false>(state, site);
}

template <unsigned converted, body_path path>
[[gnu::flatten, gnu::noinline]] ESTADOS_VECTOR_TARGET void read_body_vector(reading_state& state, call_site site)
{
    read_body_on<converted, path, vector_windows>(state, site);
}

template <unsigned converted>
body_reading plain_body_reading(const reading_state& state)
{
    return state.vector_paths ? read_body_vector<converted, body_path::line>
                              : read_body_baseline<converted, body_path::line>;
}

/// The first path for body records. The plain paths are built for each set
/// of reals that the tables read (q and i: a, e, i; 1/a and i: a, i; 1/a and
/// q: a, e), so that a value no axis reads is only checked; any other set
/// starts value by value.
body_reading first_body_reading(const reading_state& state, unsigned converted_reals)
{
    if (!state.fast_first)
        return read_body_by_rules;
    switch (converted_reals & ~unsigned{convert_block_value}) {
    case convert_a | convert_e | convert_i: return plain_body_reading<convert_a | convert_e | convert_i>(state);
    case convert_a | convert_i: return plain_body_reading<convert_a | convert_i>(state);
    case convert_a | convert_e: return plain_body_reading<convert_a | convert_e>(state);
    default: return read_body_any;
    }
}

}  // namespace

reading_state::reading_state(bool fast_first_paths, bool vector_instructions, std::size_t buffer_bytes)
    : bytes(buffer_bytes)
    , header_items{{item_type::real, false, &header.block_value}, {item_type::integer, true, &header.body_count}}
    , body_items{{item_type::integer, true, &body.body_identifier},
                 {item_type::real, true, &body.a},
                 {item_type::real, true, &body.e},
                 {item_type::real, true, &body.i},
                 {item_type::real, true, &body.x4},
                 {item_type::real, true, &body.x5},
                 {item_type::real, true, &body.x6}}
    , read_body(read_body_by_rules)
    , fast_first(fast_first_paths)
    , vector_paths(vector_instructions)
{}

reading_state::~reading_state() = default;

void start_record_paths(reading_state& state, unsigned converted_reals)
{
    state.header = {};
    state.body = {};
    state.header_items[0].converted = (converted_reals & convert_block_value) != 0;
    const unsigned body_bits[] = {convert_a, convert_e, convert_i, convert_x4, convert_x5, convert_x6};
    for (int k = 0; k < 6; ++k)
        state.body_items[k + 1].converted = (converted_reals & body_bits[k]) != 0;
    state.read_body = first_body_reading(state, converted_reals);

    if (state.fast_first && state.columns == nullptr) {
        state.columns.reset(new (std::nothrow) column_layout);
        state.columns_before.reset(new (std::nothrow) column_layout);
        if (state.columns == nullptr || state.columns_before == nullptr)
            report_system_failure(platform::out_of_memory, "Memory allocation failed");
    }
    if (state.columns != nullptr) {
        *state.columns = column_layout{};
        *state.columns_before = column_layout{};
    }
    state.lines_learned = 0;
    state.lines_in_columns = 0;
    state.lines_not_learned = 0;
    state.records_window_first = 0;
    state.records_off_short_line = 0;
}

bool read_plain_body_record(reading_state& state)
{
    state.refused = false;
    state.read_body(state, call_site{});
    return !state.refused;
}

bool read_plain_header_record(reading_state& state) { return read_plain_record(state.bytes, state.header_items, 2); }

bool read_header_record(reading_state& state)
{
    if (state.fast_first && read_plain_record(state.bytes, state.header_items, 2))
        return true;
    return read_record_by_rules(state.bytes, state.header_items, 2) == record_end::complete;
}

}  // namespace estados
