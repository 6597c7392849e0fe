#pragma once

#include "count_table.h"

#include <memory>
#include <string>
#include <vector>

namespace estados::mapa {

/// Tables of one kind added up cell by cell in 64 bits.
struct table_total {
    std::unique_ptr<table_layout> layout;
    count_table sum;  // named after the first table; `count_beyond_field` where a table held asterisks
};

/// The sum of the tables at `paths` (at least one). Throws a `table_error`
/// for a table of another kind than the first, any table the reading
/// refuses, or a sum beyond 64 bits.
table_total add_up_tables(const std::vector<std::string>& paths);

/// The cell-by-cell sum of tables of one kind as the bytes of a table in the
/// tools' own layout: the caption line, then every row with its centres and
/// the sum (asterisks where it does not fit the field, as the tools write a
/// count that does not fit). Throws as `add_up_tables` does.
std::string sum_of_tables(const std::vector<std::string>& paths);

}  // namespace estados::mapa
