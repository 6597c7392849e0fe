// The tools under failing storage: every open, read, write and close of a run
// made to fail in turn, with each error and with short counts, and the
// endings themselves made to fail.

#include "platform.h"
#include "support/child_process.h"
#include "support/fault_codes.h"
#include "support/grid_tools.h"
#include "support/regex_text.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace estados {
namespace {

using namespace estados::testing;

struct tool_with_faults {
    const grid_tool& tool;
    const char* program;
};

const tool_with_faults tools[] = {
    {perinc_tool(), PERINC_WITH_FAULTS_PATH},
    {recinc_tool(), RECINC_WITH_FAULTS_PATH},
    {recper_tool(), RECPER_WITH_FAULTS_PATH},
    {recperinc_tool(), RECPERINC_WITH_FAULTS_PATH},
};

/// A few blocks of states spread over all three axes.
std::string small_snapshot()
{
    std::vector<state> states;
    for (int k = 0; k < 40; ++k)
        states.push_back({10 + k, 1.0 + 0.37 * k, 0.02 * (k % 30), 4.5 * (k % 40)});
    return snapshot_of(states);
}

using fault = named_fault;
const auto& faults = named_faults;

bool refused_access(const fault& f) { return platform::class_of(f.error) == platform::error_class::permission; }

std::string banner_bytes(const grid_tool& tool)
{
    std::string bytes;
    for (const std::string& line : tool.banner_lines)
        bytes += " " + line + "\r\n";
    return bytes;
}

class FaultInjection : public ::testing::TestWithParam<int> {
protected:
    const tool_with_faults& subject() const { return tools[GetParam()]; }

    /// Runs the tool in a fresh folder holding the small snapshot (and the
    /// table, when `table_before` is not empty), with the fault `planned`.
    child_result run(const std::string& planned, const std::string& table_before, scratch_dir& dir,
                     const std::string& log_path = {})
    {
        dir.write("orbitas.sal", small_snapshot());
        if (!table_before.empty())
            dir.write(subject().tool.table_name, table_before);
        child_options options;
        options.working_directory = dir.path();
        options.timeout_seconds = 60;
        if (!planned.empty())
            options.environment.push_back("ESTADOS_FAULT=" + planned);
        if (!log_path.empty())
            options.environment.push_back("ESTADOS_CALL_LOG=" + log_path);
        return run_child(subject().program, options);
    }
};

/// The calls of a clean run, counted by kind and file: "read orbitas.sal" -> 2.
std::map<std::string, int> calls_of(const std::string& log)
{
    std::map<std::string, int> counts;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        ++counts[line];
    return counts;
}

TEST_P(FaultInjection, EveryCallOfARunFailsSoundly)
{
    const grid_tool& tool = subject().tool;
    scratch_dir clean_dir;
    const std::string log_path = clean_dir.file("calls.log");
    const child_result clean = run("", "", clean_dir, log_path);
    ASSERT_EQ(clean.status, 0) << clean.errors;
    const std::string table = clean_dir.read(tool.table_name);
    const std::map<std::string, int> counts = calls_of(clean_dir.read("calls.log"));
    ASSERT_GE(counts.count("read orbitas.sal"), 1u);
    ASSERT_GE(counts.count(std::string("write ") + tool.table_name), 1u);

    for (const auto& [call_on_file, count] : counts) {
        const std::string call = call_on_file.substr(0, call_on_file.find(' '));
        const std::string file = call_on_file.substr(call_on_file.find(' ') + 1);
        if (call == "allocate" || file == "stderr")
            continue;  // a clean run writes nothing to standard error; storage has a test of its own
        const bool snapshot = file == "orbitas.sal";
        const int unit = snapshot ? 1 : file == "stdout" ? 6 : 3;
        for (int k = 1; k <= count; ++k) {
            for (const fault& f : faults) {
                if (f.error == 0 && (call == "open" || call == "close"))
                    continue;  // no count to shorten
                const std::string plan = call + " " + file + " " + std::to_string(k) + " " + f.name;
                SCOPED_TRACE(plan);
                scratch_dir dir;
                const child_result result = run(plan, "", dir);

                // Status 0 always comes with the whole table, and nothing on standard error.
                if (result.status == 0) {
                    EXPECT_EQ(result.errors, "");
                    EXPECT_EQ(dir.read(tool.table_name), table);
                }
                const bool absorbed = f.error == 0 || platform::class_of(f.error) == platform::error_class::interrupted;
                if (absorbed || (call == "open" && snapshot && refused_access(f))) {
                    // Retried, gone on with, or read-only access taken instead.
                    EXPECT_EQ(result.status, 0) << result.errors;
                    EXPECT_EQ(result.output, banner_bytes(tool));
                    continue;
                }
                ASSERT_EQ(result.status, 2) << result.errors;
                // One report, naming the unit and file, with the system's description; a
                // table whose read-write creation is refused is created by the read-only
                // attempt, and its first line refused.
                const bool created_read_only = call == "open" && refused_access(f);
                const std::string file_shown = call == "open" && !created_read_only ? "" : file;
                const std::string reason =
                    created_read_only ? "Cannot write to file opened for READ" : platform::error_text(f.error);
                EXPECT_TRUE(std::regex_match(
                    result.errors,
                    std::regex("At line [0-9]+ of file [a-z_/]+\\.cpp \\(unit = " + std::to_string(unit) +
                               ", file = '" + literally(file_shown) + "'\\)\n" + literally("Error: " + reason) + "\n")))
                    << result.errors;
                if (snapshot) {
                    EXPECT_FALSE(dir.exists(tool.table_name)) << "a table after a failed read";
                }
                // Held banner lines still reach standard output at the ending, unless it refused them.
                EXPECT_EQ(result.output, call == "write" && file == "stdout" ? "" : banner_bytes(tool));
            }
        }
    }
}

TEST_P(FaultInjection, ATableThatExistedIsNeverTouched)
{
    const grid_tool& tool = subject().tool;
    scratch_dir clean_dir;
    const std::string log_path = clean_dir.file("calls.log");
    ASSERT_EQ(run("", "", clean_dir, log_path).status, 0);
    const std::string old_table = "an older table\r\n";
    for (const auto& [call_on_file, count] : calls_of(clean_dir.read("calls.log"))) {
        if (call_on_file.starts_with("allocate"))
            continue;
        for (int k = 1; k <= count; ++k) {
            for (const fault& f : faults) {
                const std::string plan = call_on_file + " " + std::to_string(k) + " " + f.name;
                SCOPED_TRACE(plan);
                scratch_dir dir;
                const child_result result = run(plan, old_table, dir);
                EXPECT_EQ(result.status, 2) << result.errors;
                EXPECT_EQ(dir.read(tool.table_name), old_table);
            }
        }
    }
}

TEST_P(FaultInjection, StorageThatCannotBeHadEndsWithStatusOne)
{
    scratch_dir clean_dir;
    const grid_tool& tool = subject().tool;
    const std::string log_path = clean_dir.file("calls.log");
    ASSERT_EQ(run("", "", clean_dir, log_path).status, 0);
    const int allocations = calls_of(clean_dir.read("calls.log"))["allocate -"];
    ASSERT_GE(allocations, 1);
    for (int k = 1; k <= allocations; ++k) {
        SCOPED_TRACE(k);
        scratch_dir dir;
        const child_result result = run("allocate - " + std::to_string(k) + " ENOMEM", "", dir);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.errors,
                  "Operating system error: " + std::string(platform::error_text(platform::out_of_memory)) +
                      "\nMemory allocation failed\n");
        if (dir.exists(tool.table_name)) {
            EXPECT_EQ(dir.read(tool.table_name), "") << "storage for the table's lines is taken before any is written";
        }
    }
}

TEST_P(FaultInjection, AReportThatStandardErrorRefusesEndsWithStatusFour)
{
    // Reading fails; then either line of the report is refused.
    const grid_tool& tool = subject().tool;
    for (int k : {1, 2}) {
        SCOPED_TRACE(k);
        scratch_dir dir;
        child_options options;
        options.working_directory = dir.path();
        options.environment = {"ESTADOS_FAULT=write stderr " + std::to_string(k) + " EIO"};
        const child_result result = run_child(subject().program, options);  // no orbitas.sal
        EXPECT_EQ(result.status, 4);
        EXPECT_EQ(result.output, banner_bytes(tool)) << "held text is still written out";
        EXPECT_FALSE(dir.exists(tool.table_name));
        if (k == 1)
            EXPECT_EQ(result.errors, "");
        else
            EXPECT_TRUE(result.errors.starts_with("At line ")) << result.errors;
    }
}

INSTANTIATE_TEST_SUITE_P(EachTool, FaultInjection, ::testing::Range(0, 4), [](const auto& instance) {
    const std::string_view table = tools[instance.param].tool.table_name;
    return std::string(table.substr(0, table.size() - 4));  // the tool's name: its table's, less ".sal"
});

}  // namespace
}  // namespace estados
