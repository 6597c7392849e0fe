/*
 * Runs the four grid programs and supplies what tests compare their tables with. Each grid_tool
 * record is built on first use and shared afterwards, while tools_tables runs the programs one
 * after another in a scratch directory and collects the raw bytes. The remaining functions work on
 * text: one builds a snapshot for the programs to read, the others cut a table into rows and take
 * the count from a row.
 */
#include "support/grid_tools.h"

#include "support/child_process.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace estados::testing {

const char* const table_names[4] = {"perinc.sal", "recinc.sal", "recper.sal", "recperinc.sal"};

std::vector<std::string> tools_tables(const scratch_dir& dir)
{
    std::vector<std::string> tables;
    // The order must match table_names, because one index picks both the program and the table it
    // leaves.
    const char* tools[] = {PERINC_PATH, RECINC_PATH, RECPER_PATH, RECPERINC_PATH};
    for (std::size_t k = 0; k < 4; ++k) {
        std::remove(dir.file(table_names[k]).c_str());
        child_options options;
        options.working_directory = dir.path();
        options.timeout_seconds = 120;
        const child_result result = run_child(tools[k], options);
        // EXPECT lets the loop go on after a failure, so the result still has one entry for each
        // tool.
        EXPECT_EQ(result.status, 0) << tools[k] << ": " << result.errors;
        tables.push_back(dir.read(table_names[k]));
        std::remove(dir.file(table_names[k]).c_str());
    }
    return tables;
}

const grid_tool& perinc_tool()
{
    // The row counts of the four tools fit 21 cells in 1/a, 61 in q and 18 in i: here 61 * 18 =
    // 1098, and for recperinc 21 * 61 * 18 = 23058.
    static const grid_tool tool{PERINC_PATH,
                                "perinc.sal",
                                {"celdas de 0.1 UA en q", "celdas de 10 grados en i"},
                                "     q         i            N",
                                1098};
    return tool;
}

const grid_tool& recinc_tool()
{
    static const grid_tool tool{RECINC_PATH,
                                "recinc.sal",
                                {"celdas de 0.01 en 1/a", "celdas de 10 grados en i"},
                                "      1/a         i            N",
                                378};
    return tool;
}

const grid_tool& recper_tool()
{
    static const grid_tool tool{RECPER_PATH,
                                "recper.sal",
                                {"celdas de 0.01 en 1/a", "celdas de 0.1 UA en q"},
                                "      1/a       q            N",
                                1281};
    return tool;
}

const grid_tool& recperinc_tool()
{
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
    text += "  0.0 " + std::to_string(states.size()) + "\n";
    for (const state& s : states) {
        char line[160];
        // Seventeen significant digits bring each double back unchanged when the text is read.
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
            ADD_FAILURE() << "the table does not end in CR LF";
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The count is cut out by width, because a full one touches the column before it:
// "175.0001000000000" ends in 1000000000. A row shorter than ten characters makes substr throw.
long long count_of(const std::string& row) { return std::stoll(row.substr(row.size() - 10)); }

}  // namespace estados::testing
