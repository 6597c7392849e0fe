#pragma once

// A count table as the grid tools write it, read back and checked line by
// line: the caption names the axes, and every row must stand in its place
// with the centres the tools print and a count.

#include "cell_axis.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace estados::mapa {

/// A table that cannot be used; the message names the file and the line.
class table_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A count the tools wrote as ten asterisks: above 9,999,999,999, by how much
/// unknown.
inline constexpr std::int64_t count_beyond_field = -1;

/// One axis of a table, as its caption names it.
struct table_axis {
    std::string_view name;  // "q", "1/a" or "i"
    std::string_view label;  // for a map: the quantity and its unit
    axis_view axis;
    double width;  // of a cell, in the axis's unit
};

/// The layout of one kind of table: its axes and the centre fields each row
/// starts with, cell after cell.
class table_layout {
public:
    /// The layout of the table whose caption line (without its line end) is
    /// `caption_line`; throws for a line that is not the caption of a tool's table.
    table_layout(std::string_view caption_line, std::string_view file);

    static constexpr std::size_t field_width = 10;

    const std::vector<table_axis>& axes() const { return axes_; }
    std::size_t cell_total() const { return cell_total_; }
    /// The centre fields of a cell's row.
    std::string_view centres_text(std::size_t cell) const;
    /// The index on each axis of a cell, outer to inner.
    std::vector<int> indices_of(std::size_t cell) const;

private:
    std::vector<table_axis> axes_;
    std::size_t cell_total_ = 1;
    std::string centres_;  // the centre fields of every row, one row after the other
};

/// A table read whole.
struct count_table {
    std::string file;
    std::string caption_line;  // without its line end
    std::vector<std::int64_t> counts;  // one per cell, in row order; `count_beyond_field` for asterisks
};

/// The bytes of the file at `path`; throws when it cannot be read.
std::string read_file(const std::string& path);
/// The same into `bytes`, whose storage is used again.
void read_file(const std::string& path, std::string& bytes);

/// Appends `byte` to a message as \xNN, two lower-case hexadecimal digits.
void append_hex_escape(std::string& message, unsigned char byte);

/// A piece of a file quoted for a one-line message: in double quotes, cut
/// after `longest` bytes (marked by "..."), with the quote, the backslash and
/// every byte outside printable ASCII escaped (\", \\, \xNN), so that a
/// binary file sends no control sequence to the terminal.
std::string quoted_excerpt(std::string_view text, std::size_t longest = 60);

/// The first line of `bytes`, without its line end.
std::string_view caption_line_of(std::string_view bytes);

/// Checks the bytes of the table file `path` against `layout` and takes its
/// counts: a caption of another kind, a row damaged, out of order or missing,
/// a count that is not a count (a sign, a letter, a blank field) or anything
/// after the last row is refused with a `table_error` naming the line. Line
/// ends may be LF or CR LF.
count_table parse_count_table(const std::string& path, std::string_view bytes, const table_layout& layout);
/// The same checks, the counts going to `counts` (one per cell).
void read_counts(const std::string& path, std::string_view bytes, const table_layout& layout,
                 std::vector<std::int64_t>& counts);

}  // namespace estados::mapa
