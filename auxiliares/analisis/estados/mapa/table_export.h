#pragma once

// A count table as an array for analysis programs: a NumPy .npy file or a CSV
// file with one row per cell. Both hold every count exactly, so a count the
// table shows only as asterisks cannot be exported.

#include "count_table.h"

#include <string>

namespace estados::mapa {

/// The table as the bytes of a .npy file, format version 1.0: little-endian
/// 64-bit integers in row order, shaped by the table's axes outer to inner
/// ((61, 18) for a table over q and i), with the header padded as NumPy pads
/// it. Throws a `table_error` naming the line of a count written as asterisks.
std::string npy_of_table(const count_table& table, const table_layout& layout);

/// The table as CSV: a header naming the axes and N ("q,i,N"), then one row
/// per cell in the table's order, its centres as the table prints them and
/// its count, with LF line ends. Throws as `npy_of_table` does.
std::string csv_of_table(const count_table& table, const table_layout& layout);

}  // namespace estados::mapa
