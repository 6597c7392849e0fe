/*
 * Describes the four grid tools to the tests, makes input for them and takes their tables apart. A
 * description joins a program's path to the file, banner, caption and row count expected of it,
 * and is built on first use and then shared. On the way back, table_lines splits a table into
 * lines and count_of takes the number from one row.
 */
#include "support/grid_tools.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace estados::testing {

const grid_tool& perinc_tool()
{
    // The last field counts the rows below the caption: 61 cells in q times 18 in i make 1098.
    static const grid_tool tool{PERINC_PATH,
                                "perinc.sal",
                                {"celdas de 0.1 UA en q", "celdas de 10 grados en i"},
                                "     q         i            N",
                                1098};
    return tool;
}

const grid_tool& recinc_tool()
{
    // 21 cells in 1/a times 18 in i make 378 rows.
    static const grid_tool tool{RECINC_PATH,
                                "recinc.sal",
                                {"celdas de 0.01 en 1/a", "celdas de 10 grados en i"},
                                "      1/a         i            N",
                                378};
    return tool;
}

const grid_tool& recper_tool()
{
    // 21 cells in 1/a times 61 in q make 1281 rows.
    static const grid_tool tool{RECPER_PATH,
                                "recper.sal",
                                {"celdas de 0.01 en 1/a", "celdas de 0.1 UA en q"},
                                "      1/a       q            N",
                                1281};
    return tool;
}

const grid_tool& recperinc_tool()
{
    // All three axes together: 21 * 61 * 18 = 23058 rows.
    static const grid_tool tool{RECPERINC_PATH,
                                "recperinc.sal",
                                {"celdas de 0.01 en 1/a", "celdas de 0.1 UA en q", "celdas de 10 grados en i"},
                                "      1/a       q         i            N",
                                23058};
    return tool;
}

std::string snapshot_of(const std::vector<state>& states)
{
    std::string text = "  snapshot file written by a test\n  columns: id a e i\n";
    if (states.empty())
        return text;
    // The block header has two fields, the second being the number of records that follow.
    text += "  0.0 " + std::to_string(states.size()) + "\n";
    for (const state& s : states) {
        char line[160];
        // Seventeen significant digits bring a double back exactly when it is parsed. The longest
        // possible record is 99 characters, well within the buffer.
        std::snprintf(line, sizeof line, "%d %.17g %.17g %.17g 0.0 0.0 0.0\n", s.id, s.a, s.e, s.i);
        text += line;
    }
    return text;
}

std::vector<std::string> table_lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            // ADD_FAILURE marks the test as failed but goes on, so the caller still gets the lines
            // found so far.
            ADD_FAILURE() << "the table does not end in CR LF";
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The count fills the last ten columns and may touch the number before it, so the row is cut by
// width, not at blanks: "175.0001000000000" gives 1000000000. A row shorter than ten characters
// makes substr throw.
long long count_of(const std::string& row) { return std::stoll(row.substr(row.size() - 10)); }

}  // namespace estados::testing
