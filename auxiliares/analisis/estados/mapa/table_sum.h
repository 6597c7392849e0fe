#pragma once

#include "count_table.h"

#include <string>
#include <vector>

namespace estados::mapa {

/// The cell-by-cell sum, in 64 bits, of tables of one kind, as the bytes of a
/// table in the tools' own layout: the caption line, then every row with its
/// centres and the sum (asterisks where it does not fit the field, as the
/// tools write a count that does not fit). Throws a `table_error` for a table
/// of another kind than the first, any table the reading refuses, or a sum
/// beyond 64 bits.
std::string sum_of_tables(const std::vector<std::string>& paths);

}  // namespace estados::mapa
