// The four count tables of one snapshot file agree when summed over the axes
// they share, and every counted state lands in exactly one cell.

#include "support/child_process.h"
#include "support/grid_tools.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace estados {
namespace {

using namespace estados::testing;

// The counts of a table in row order, so that two tables can be compared as vectors.
std::vector<long long> counts_of(const std::string& table)
{
    std::vector<long long> counts;
    const std::vector<std::string> lines = table_lines(table);
    for (std::size_t row = 1; row < lines.size(); ++row)
        counts.push_back(count_of(lines[row]));
    return counts;
}

/// Records of the file whose identifier passes the body filter.
long long counted_records(const std::string& snapshot)
{
    long long counted = 0;
    std::size_t line_start = 0;
    int line_number = 0;
    while (line_start < snapshot.size()) {
        std::size_t line_end = snapshot.find('\n', line_start);
        // A last line without a newline ends where the text does.
        if (line_end == std::string::npos)
            line_end = snapshot.size();
        const std::string line = snapshot.substr(line_start, line_end - line_start);
        ++line_number;
        // Body records have seven fields, block headers two.
        if (line_number > 2 && line.find_first_not_of(' ') != std::string::npos) {
            // Counts the places where a non-blank follows a blank or the line's start, so "  0.0
            // 700" has two fields however wide the gaps are.
            int fields = 0;
            bool in_field = false;
            for (char c : line) {
                const bool blank = c == ' ' || c == '\t' || c == '\r';
                fields += !blank && !in_field;
                in_field = !blank;
            }
            // The field count is tested first, so stol sees just the lines shaped like records. It
            // reads the leading identifier and stops at the blank; identifiers up to 9 are left
            // out.
            if (fields == 7 && std::stol(line) > 9)
                ++counted;
        }
        line_start = line_end + 1;
    }
    return counted;
}

// Sums the finest table, recperinc, over one axis at a time and compares each sum with the table
// that has the other two axes. The record count, taken from the snapshot's text without the tools,
// then checks the totals.
TEST(TableConsistency, TablesOfOneSnapshotAgreeOverTheirSharedAxes)
{
    scratch_dir dir;
    child_options generate;
    // The seed is fixed so that runs can be repeated. The comparison of totals at the end needs
    // counted states that fall inside the grid.
    generate.arguments = {"--blocks",
                          "6",
                          "--bodies",
                          "700",
                          "--seed",
                          "7",
                          "--inside-grid",
                          "--style",
                          "short",
                          "--output",
                          dir.file("orbitas.sal")};
    ASSERT_EQ(run_child(SNAPSHOT_GENERATOR_PATH, generate).status, 0);

    for (const grid_tool* tool : {&perinc_tool(), &recinc_tool(), &recper_tool(), &recperinc_tool()}) {
        child_options options;
        // The tools get no arguments: they find orbitas.sal in the directory they run in and leave
        // their tables there.
        options.working_directory = dir.path();
        const child_result result = run_child(tool->program, options);
        ASSERT_EQ(result.status, 0) << tool->table_name << ": " << result.errors;
    }
    const std::vector<long long> perinc = counts_of(dir.read("perinc.sal"));
    const std::vector<long long> recinc = counts_of(dir.read("recinc.sal"));
    const std::vector<long long> recper = counts_of(dir.read("recper.sal"));
    const std::vector<long long> recperinc = counts_of(dir.read("recperinc.sal"));
    // These must be ASSERTs, since the loops below index by these sizes: 21 cells in 1/a, 61 in q
    // and 18 in i.
    ASSERT_EQ(perinc.size(), 61u * 18);
    ASSERT_EQ(recinc.size(), 21u * 18);
    ASSERT_EQ(recper.size(), 21u * 61);
    ASSERT_EQ(recperinc.size(), 21u * 61 * 18);

    std::vector<long long> over_i(21 * 61), over_q(21 * 18), over_reciprocal(61 * 18);
    for (int j = 0; j < 21; ++j)
        for (int m = 0; m < 61; ++m)
            for (int k = 0; k < 18; ++k) {
                // Rows run fastest over i (k), then q (m), then 1/a (j): j = 1, m = 2, k = 3 is
                // row (61 + 2) * 18 + 3 = 1137.
                const long long count = recperinc[static_cast<std::size_t>((j * 61 + m) * 18 + k)];
                over_i[static_cast<std::size_t>(j * 61 + m)] += count;
                over_q[static_cast<std::size_t>(j * 18 + k)] += count;
                over_reciprocal[static_cast<std::size_t>(m * 18 + k)] += count;
            }
    EXPECT_EQ(over_i, recper);
    EXPECT_EQ(over_q, recinc);
    EXPECT_EQ(over_reciprocal, perinc);

    const long long states = counted_records(dir.read("orbitas.sal"));
    // Without this, a snapshot with no counted records and four tables of zeros would pass.
    EXPECT_GT(states, 3000);
    for (const std::vector<long long>* table : {&perinc, &recinc, &recper, &recperinc}) {
        long long total = 0;
        for (long long count : *table)
            total += count;
        // Catches a state that all four tables lose or count twice alike, which the sums above
        // cannot show.
        EXPECT_EQ(total, states);
    }
}

}  // namespace
}  // namespace estados
