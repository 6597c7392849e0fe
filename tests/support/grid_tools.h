#pragma once

#include "support/scratch_dir.h"

#include <string>
#include <vector>

namespace estados::testing {

/// One grid tool as its users see it.
struct grid_tool {
    const char* program;
    const char* table_name;
    std::vector<std::string> banner_lines;
    std::string caption;
    int rows;
};

const grid_tool& perinc_tool();
const grid_tool& recinc_tool();
const grid_tool& recper_tool();
const grid_tool& recperinc_tool();

/// The four tables' file names: perinc, recinc, recper and recperinc.
extern const char* const table_names[4];

/// The four tools' tables of `orbitas.sal` in `dir`, in the order of
/// `table_names`: each tool run there, its table read, then removed.
std::vector<std::string> tools_tables(const scratch_dir& dir);

/// A body state as a snapshot file gives it.
struct state {
    int id;
    double a, e, i;
};

/// Two header lines, then one block holding `states` (none: no block at all).
std::string snapshot_of(const std::vector<state>& states);

/// The lines of a count table, without their CR LF; fails the test when a line
/// does not end in CR LF or anything follows the last one.
std::vector<std::string> table_lines(const std::string& bytes);

/// The count of a table row.
long long count_of(const std::string& row);

}  // namespace estados::testing
