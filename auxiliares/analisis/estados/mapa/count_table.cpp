/*
 * Turns the bytes of a count table into one count per cell, or refuses them with a message that
 * says where they go wrong. A `table_layout` is built from a caption line and renders in advance
 * the centre fields of every row, so that `read_counts` can check a row by comparing bytes instead
 * of parsing reals. Rows that fail this quick comparison are taken again as lines, to accept them
 * or to name the fault. Refusals are thrown by `refuse` as a `table_error`.
 */
#include "count_table.h"

#include "field_editing.h"
#include "platform.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace estados::mapa {
namespace {

[[noreturn]] void refuse(std::string_view file, std::size_t line, const std::string& reason)
{
    std::string message(file);
    if (line > 0)
        message += ":" + std::to_string(line);
    throw table_error(message + ": " + reason);
}

/// The axes a caption may name, with what a map calls them.
const table_axis q_axis{"q", "q (AU)", view_of<perihelion_axis>(), 0.1};
const table_axis reciprocal_a_axis{"1/a", "1/a (1/AU)", view_of<reciprocal_axis>(), 0.01};
const table_axis i_axis{"i", "i (degrees)", view_of<inclination_axis>(), 10.0};

/// The caption lines the grid tools write, each with its axes, outer to inner.
struct table_kind {
    // Matched byte for byte, so the number of blanks counts as much as the names.
    std::string_view caption_line;
    std::vector<table_axis> axes;
};

const std::vector<table_kind>& table_kinds()
{
    static const std::vector<table_kind> kinds = {
        {"      q         i            N", {q_axis, i_axis}},
        {"       1/a         i            N", {reciprocal_a_axis, i_axis}},
        {"       1/a       q            N", {reciprocal_a_axis, q_axis}},
        {"       1/a       q         i            N", {reciprocal_a_axis, q_axis, i_axis}},
    };
    return kinds;
}

/// The line at `at` and where the next one starts; false at the end of the bytes.
bool next_line(std::string_view bytes, std::size_t& at, std::string_view& line)
{
    // A line end that closes the bytes starts no further line: "a\n" gives "a", then false.
    if (at >= bytes.size())
        return false;
    const std::size_t newline = bytes.find('\n', at);
    const std::size_t end = newline == std::string_view::npos ? bytes.size() : newline;
    line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    at = newline == std::string_view::npos ? bytes.size() : newline + 1;
    return true;
}

/// The count field: blanks, then one to ten digits, or ten asterisks for a
/// count too large for the field (`count_beyond_field`). False for anything else.
bool read_count(std::string_view field, std::int64_t& count)
{
    // Tested before the digits; the marker is negative, so no count read from digits can equal it.
    if (field == "**********") {
        count = count_beyond_field;
        return true;
    }
    std::size_t k = 0;
    while (k < field.size() && field[k] == ' ')
        ++k;
    if (k == field.size())
        return false;
    count = 0;
    for (; k < field.size(); ++k) {
        // The cast wraps characters below '0' to large values ('-' becomes 253), so one test
        // refuses them along with those above '9', including a blank after a digit.
        const auto digit = static_cast<unsigned char>(field[k] - '0');
        if (digit > 9)
            return false;
        // Callers pass fields of ten characters, so the largest value is 9,999,999,999, well
        // within 64 bits.
        count = count * 10 + digit;
    }
    return true;
}

}  // namespace

table_layout::table_layout(std::string_view caption_line, std::string_view file)
{
    for (const table_kind& kind : table_kinds())
        if (caption_line == kind.caption_line)
            axes_ = kind.axes;
    // No caption matched, since each known kind has at least two axes.
    if (axes_.empty())
        refuse(file, 1,
               "not a count table of perinc, recinc, recper or recperinc: its first line is " +
                   quoted_excerpt(caption_line));

    for (const table_axis& axis : axes_)
        cell_total_ *= static_cast<std::size_t>(axis.axis.cell_count);
    // With two axes a row takes 20 bytes here; the fields follow each other without separators, as
    // in the table.
    centres_.resize(cell_total_ * axes_.size() * field_width);
    char* out = centres_.data();
    for (std::size_t cell = 0; cell < cell_total_; ++cell) {
        const std::vector<int> indices = indices_of(cell);
        for (std::size_t k = 0; k < axes_.size(); ++k) {
            edit_fixed_point(axes_[k].axis.centre_of(indices[k]), field_width, 3, out);
            out += field_width;
        }
    }
}

// The view points into the layout's own string and must not outlive it. With two axes, cell 3 is
// the 20 bytes from offset 60.
std::string_view table_layout::centres_text(std::size_t cell) const
{
    const std::size_t size = axes_.size() * field_width;
    return std::string_view(centres_).substr(cell * size, size);
}

std::vector<int> table_layout::indices_of(std::size_t cell) const
{
    std::vector<int> indices(axes_.size());
    // The innermost axis varies fastest, so its index comes off first: with 5 cells outside and 18
    // inside, cell 20 gives 20 % 18 = 2, then 20 / 18 = 1, hence {1, 2}.
    for (std::size_t k = axes_.size(); k-- > 0;) {
        const auto count = static_cast<std::size_t>(axes_[k].axis.cell_count);
        indices[k] = static_cast<int>(cell % count);
        cell /= count;
    }
    return indices;
}

void read_file(const std::string& path, std::string& bytes)
{
    // The size only picks the first buffer; the loop below reads to the end even if the file has
    // grown since.
    const platform::path_status status = platform::status_of(path.c_str());
    const platform::opening opened = platform::open(path.c_str(), {platform::access::read_only});
    if (opened.error != 0)
        refuse(path, 0, platform::error_text(opened.error));
    // One read for a whole table, into storage kept from the table before.
    const std::size_t expected =
        status.kind == platform::file_kind::regular ? static_cast<std::size_t>(status.size) + 1 : std::size_t{1} << 16;
    // The extra byte lets the read that finds the end happen without doubling the buffer; taking
    // the whole capacity avoids a new allocation.
    bytes.resize(std::max(bytes.capacity(), expected));
    std::size_t size = 0;
    for (;;) {
        // A full buffer must grow first, because a read of zero bytes would look like the end of
        // the file.
        if (size == bytes.size())
            bytes.resize(2 * bytes.size());
        const platform::transfer got = platform::read(opened.file, bytes.data() + size, bytes.size() - size);
        if (platform::class_of(got.error) == platform::error_class::interrupted)
            continue;
        if (got.error != 0) {
            // Closed before `refuse`, which throws and does not return here.
            platform::close(opened.file);
            refuse(path, 0, platform::error_text(got.error));
        }
        if (got.bytes == 0)
            break;
        size += got.bytes;
    }
    platform::close(opened.file);
    bytes.resize(size);
}

std::string read_file(const std::string& path)
{
    std::string bytes;
    read_file(path, bytes);
    return bytes;
}

void append_hex_escape(std::string& message, unsigned char byte)
{
    static constexpr char hex_digits[] = "0123456789abcdef";
    message += "\\x";
    message += hex_digits[byte >> 4];
    message += hex_digits[byte & 15];
}

std::string quoted_excerpt(std::string_view text, std::size_t longest)
{
    std::string out = "\"";
    // The limit counts bytes of the text, not of the result, where one byte can take four
    // characters.
    for (const char c : text.substr(0, longest)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte > 0x7E) {
            append_hex_escape(out, byte);
        } else {
            out += c;
        }
    }
    out += '"';
    if (text.size() > longest)
        out += "...";
    return out;
}

// A view into `bytes`, empty when there are none.
std::string_view caption_line_of(std::string_view bytes)
{
    std::size_t at = 0;
    std::string_view line;
    if (!next_line(bytes, at, line))
        return {};
    return line;
}

void read_counts(const std::string& path, std::string_view bytes, const table_layout& layout,
                 std::vector<std::int64_t>& counts)
{
    std::size_t at = 0;
    std::string_view line;
    if (!next_line(bytes, at, line))
        refuse(path, 1, "empty file, not a count table");

    const std::size_t centres_bytes = layout.axes().size() * table_layout::field_width;
    const std::size_t row_bytes = centres_bytes + table_layout::field_width;
    counts.resize(layout.cell_total());
    for (std::size_t cell = 0; cell < layout.cell_total(); ++cell) {
        // The common row, checked in place: its centres, a count and a line end.
        const char* row = bytes.data() + at;
        // The quick check needs at least one byte beyond the row, so neither the comparison nor
        // the look at the line end passes the end of the bytes.
        const std::size_t left = bytes.size() - at;
        if (left > row_bytes && std::memcmp(row, layout.centres_text(cell).data(), centres_bytes) == 0 &&
            read_count(std::string_view(row + centres_bytes, table_layout::field_width), counts[cell])) {
            if (row[row_bytes] == '\n') {
                at += row_bytes + 1;
                continue;
            }
            if (row[row_bytes] == '\r' && left > row_bytes + 1 && row[row_bytes + 1] == '\n') {
                at += row_bytes + 2;
                continue;
            }
        }

        // Anything else is taken line by line, to say what is wrong with it.
        const std::size_t line_number = cell + 2;
        if (!next_line(bytes, at, line))
            refuse(path, line_number,
                   "the table ends after " + std::to_string(cell) + " of its " + std::to_string(layout.cell_total()) +
                       " rows");
        if (line.size() != row_bytes)
            refuse(path, line_number,
                   "damaged row: " + std::to_string(line.size()) + " characters instead of " +
                       std::to_string(row_bytes));
        const std::string_view centres = line.substr(0, centres_bytes);
        if (centres != layout.centres_text(cell)) {
            // Centres of another cell, or no centres at all.
            bool some_cell = false;
            // This search through the whole layout runs only for a row about to be refused, and
            // only chooses the wording.
            for (std::size_t other = 0; other < layout.cell_total() && !some_cell; ++other)
                some_cell = centres == layout.centres_text(other);
            refuse(path, line_number,
                   (some_cell ? "row out of order: expected the centres \"" : "damaged row: expected the centres \"") +
                       std::string(layout.centres_text(cell)) + "\"");
        }
        if (!read_count(line.substr(centres_bytes), counts[cell]))
            refuse(path, line_number, "not a count: " + quoted_excerpt(line.substr(centres_bytes)));
        // A last row without its line end.
    }
    // Runs at most once, since `refuse` throws; even an empty line after the last row is refused.
    while (next_line(bytes, at, line))
        refuse(path, layout.cell_total() + 2,
               "more lines than the table's " + std::to_string(layout.cell_total()) + " rows");
}

// `path` serves the messages and the `file` field; nothing is read from disk. The caption is
// copied, so the table does not depend on `bytes` afterwards.
count_table parse_count_table(const std::string& path, std::string_view bytes, const table_layout& layout)
{
    count_table table;
    table.file = path;
    table.caption_line = caption_line_of(bytes);
    read_counts(path, bytes, layout, table.counts);
    return table;
}

}  // namespace estados::mapa
