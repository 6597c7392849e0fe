// The four grid tools run as their users run them: in a folder holding
// orbitas.sal, checked by their exact output bytes, tables and statuses.

#include "support/child_process.h"
#include "support/grid_tools.h"
#include "support/scratch_dir.h"
#include "support/source_lines.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace estados {
namespace {

using namespace estados::testing;

constexpr const char* run_source = "auxiliares/analisis/estados/run_grid_tool.cpp";

std::string banner_bytes(const grid_tool& tool)
{
    std::string bytes;
    for (const std::string& line : tool.banner_lines)
        bytes += " " + line + "\r\n";
    return bytes;
}

std::string run_location(const char* marker, const std::string& tail, int occurrence = 1)
{
    return "At line " + std::to_string(line_of(run_source, marker, occurrence)) + " of file " + run_source + tail +
           "\n";
}

class GridTool : public ::testing::Test {
protected:
    child_result run(const grid_tool& tool, child_options options = {})
    {
        options.working_directory = dir_.path();
        return run_child(tool.program, options);
    }

    /// Runs the tool on `snapshot`, expects a clean run and returns the table's lines.
    std::vector<std::string> run_on(const grid_tool& tool, const std::string& snapshot)
    {
        dir_.write("orbitas.sal", snapshot);
        const child_result result = run(tool);
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_EQ(result.errors, "");
        EXPECT_EQ(result.output, banner_bytes(tool));
        std::vector<std::string> lines = table_lines(dir_.read(tool.table_name));
        EXPECT_EQ(lines.size(), static_cast<std::size_t>(tool.rows + 1));
        if (lines.size() != static_cast<std::size_t>(tool.rows + 1))
            lines.resize(static_cast<std::size_t>(tool.rows + 1));
        return lines;
    }

    /// Every row holds a count of 0 except those named, which hold their counts.
    void expect_counts(const std::vector<std::string>& lines, const std::map<int, long long>& counts)
    {
        for (std::size_t row = 1; row < lines.size(); ++row) {
            const auto named = counts.find(static_cast<int>(row));
            const long long expected = named == counts.end() ? 0 : named->second;
            if (lines[row].size() < 10 || count_of(lines[row]) != expected)
                ADD_FAILURE() << "row " << row << " is \"" << lines[row] << "\", expected count " << expected;
        }
    }

    scratch_dir dir_;
};

TEST_F(GridTool, PerincWritesItsBannerAndAFullTableOfZeros)
{
    const std::vector<std::string> lines = run_on(perinc_tool(), "header one\nheader two\n");
    const std::string table = dir_.read("perinc.sal");
    ASSERT_EQ(lines.size(), 1099u);
    EXPECT_EQ(lines[0], "      q         i            N");
    EXPECT_EQ(lines[1], "     0.050     5.000         0");
    EXPECT_EQ(lines[18], "     0.050   175.000         0");
    EXPECT_EQ(lines[19], "     0.150     5.000         0");
    EXPECT_EQ(lines[1098], "     6.050   175.000         0");
    EXPECT_EQ(table.size(), 1099u * 2 + 30 + 1098u * 30);
    EXPECT_TRUE(table.ends_with("     6.050   175.000         0\r\n"));
    expect_counts(lines, {});
}

TEST_F(GridTool, PerincCountsEachStateInItsCell)
{
    // perinc row = q cell * 18 + i cell + 1
    const struct {
        state s;
        int row;
    } cases[] = {
        {{10, 2, 0.5, 15}, 10 * 18 + 1 + 1},
        {{11, -2, 1.5, 15}, 10 * 18 + 1 + 1},  // q = 1 from a hyperbolic orbit
        {{12, 0.7, 0, 0}, 6 * 18 + 0 + 1},  // 0.7 * 10 is just below 7 in the extended format
        {{13, 1, 0.1, 9.99}, 8 * 18 + 0 + 1},
        {{14, 1.5, 0.2, 10}, 11 * 18 + 1 + 1},
        {{15, 6.0, 0, 179.99}, 60 * 18 + 17 + 1},
        {{16, 6.1, 0, 180}, 60 * 18 + 17 + 1},  // 180 degrees counts in the last cell
        {{17, 250, 0, 45}, 60 * 18 + 4 + 1},
        {{18, -0.05, 0, 45}, 0 * 18 + 4 + 1},  // q = -0.05 truncates into cell 0
    };
    std::vector<state> states;
    std::map<int, long long> counts;
    for (const auto& c : cases) {
        states.push_back(c.s);
        ++counts[c.row];
    }
    // The body filter: 9 and -12 are planets and odd identifiers, 10 is counted.
    states.push_back({9, 2, 0.5, 15});
    states.push_back({-12, 2, 0.5, 15});
    // States with no cell on one of the axes are skipped.
    states.push_back({20, -5, 0, 15});
    states.push_back({21, 2, 0.5, 190});
    states.push_back({22, 2, 0.5, -10});
    expect_counts(run_on(perinc_tool(), snapshot_of(states)), counts);
}

TEST_F(GridTool, PerincCountsStatesWrittenWithValuesOfTensOfMillionsOfDigits)
{
    // Halfway between 0.7 (even, q cell 6) and the next double up (q cell 7):
    // tens of millions of digits after it decide the rounding, exactly.
    const std::string halfway = "0.700000000000000011102230246251565404236316680908203125";
    const std::string just_below = halfway.substr(0, halfway.size() - 1) + "4";
    const std::size_t many = 20'000'000;
    std::string snapshot = "header\nheader\n0.0 5\n";
    snapshot += "10 " + halfway + std::string(many, '0') + "1 0 12 0 0 0\n";  // just above: q cell 7
    snapshot += "11 " + just_below + std::string(many, '9') + " 0 12 0 0 0\n";  // just below: q cell 6
    snapshot += "12 " + halfway + std::string(many, '0') + " 0 12 0 0 0\n";  // halfway, to even: q cell 6
    snapshot += "13 7e-" + std::string(many, '0') + "1 0 12 0 0 0\n";  // 0.7: q cell 6
    snapshot += std::string(many, '0') + "14 0.75 0 12." + std::string(many, '0') + " 0 0 0\n";  // q cell 7
    expect_counts(run_on(perinc_tool(), snapshot), {{6 * 18 + 1 + 1, 3}, {7 * 18 + 1 + 1, 2}});
}

TEST_F(GridTool, PerincReadsBlocksAsTheirCountsSay)
{
    const std::string snapshot = "h\nh\n"
                                 "-Infinity 0\n"  // no body record follows
                                 "1.0 -3\n"
                                 "2.0 2\n"
                                 "10 2 0.5 15 nan 1e999 -7\n"  // x4 to x6 change nothing
                                 "9 2 0.5 15 0 0 0\n"
                                 "3.0 1\n"
                                 "11 2 0.5 15 0 0 0\n";
    expect_counts(run_on(perinc_tool(), snapshot), {{10 * 18 + 1 + 1, 2}});
}

TEST_F(GridTool, NullValuesReachIntoFilteredRecords)
{
    // A planet's a, e and i stand in for the nulls of the next record.
    const std::string snapshot = "h\nh\n0.0 2\n5 2 0.5 15 0 0 0\n10 /\n";
    expect_counts(run_on(perinc_tool(), snapshot), {{10 * 18 + 1 + 1, 1}});
}

TEST_F(GridTool, PerincReportsAMissingSnapshotAndCreatesNothing)
{
    const child_result result = run(perinc_tool());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, banner_bytes(perinc_tool()));
    EXPECT_EQ(result.errors, run_location("reader.open_snapshot(here()", " (unit = 1, file = '')") +
                                 "Error: File 'orbitas.sal' does not exist\n");
    EXPECT_FALSE(dir_.exists("perinc.sal"));

    // The README shows this very report.
    std::ifstream readme(std::string(ESTADOS_SOURCE_ROOT) + "README.md", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(readme), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find(result.errors), std::string::npos) << "the README's example report is not\n" << result.errors;
}

#if !defined(_WIN32)
/// Feeds `bytes` into the named pipe at `path` once a reader has opened it,
/// after waiting `delay` first; gives up after a while without a reader.
std::thread pipe_writer(const std::string& path, std::string bytes, std::chrono::milliseconds delay = {})
{
    return std::thread([path, bytes = std::move(bytes), delay] {
        std::this_thread::sleep_for(delay);
        int fd = -1;
        for (int tries = 0; fd < 0 && tries < 3000; ++tries) {
            fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // ENXIO while no reader
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd < 0)
            return;
        ::fcntl(fd, F_SETFL, 0);
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t written = ::write(fd, bytes.data() + at, bytes.size() - at);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            at += static_cast<std::size_t>(written);
        }
        ::close(fd);
    });
}

#endif

TEST_F(GridTool, ReadsASnapshotStreamedThroughANamedPipe)
{
#if defined(_WIN32)
    GTEST_SKIP() << "named pipes with a name in the file system are POSIX's";
#else
    // Several times a pipe's capacity, so that reads come back short.
    std::vector<state> states;
    for (int k = 0; k < 60'000; ++k)
        states.push_back({10 + k % 50, 0.5 + 0.001 * k, 0.00001 * k, 0.003 * k});
    const std::string snapshot = snapshot_of(states);
    for (const grid_tool* tool : {&perinc_tool(), &recperinc_tool()}) {
        SCOPED_TRACE(tool->program);
        const std::vector<std::string> from_file = run_on(*tool, snapshot);
        std::filesystem::remove(dir_.file("orbitas.sal"));
        std::filesystem::remove(dir_.file(tool->table_name));

        // Writer first, and reader first: the tool waits for its writer.
        for (std::chrono::milliseconds delay : {std::chrono::milliseconds(0), std::chrono::milliseconds(300)}) {
            ASSERT_EQ(::mkfifo(dir_.file("orbitas.sal").c_str(), 0600), 0);
            std::thread writer = pipe_writer(dir_.file("orbitas.sal"), snapshot, delay);
            child_options options;
            options.timeout_seconds = 60;
            const child_result result = run(*tool, options);
            writer.join();
            EXPECT_EQ(result.status, 0) << result.errors;
            EXPECT_EQ(result.errors, "");
            EXPECT_EQ(table_lines(dir_.read(tool->table_name)), from_file);
            std::filesystem::remove(dir_.file("orbitas.sal"));
            std::filesystem::remove(dir_.file(tool->table_name));
        }
    }
#endif
}

TEST_F(GridTool, ReportsTheEndOfAPipeWhoseWriterStopsInsideABlock)
{
#if defined(_WIN32)
    GTEST_SKIP() << "named pipes with a name in the file system are POSIX's";
#else
    ASSERT_EQ(::mkfifo(dir_.file("orbitas.sal").c_str(), 0600), 0);
    std::thread writer = pipe_writer(dir_.file("orbitas.sal"), "h\nh\n0.0 3\n10 1 0 5 0 0 0\n11 1 0 5 0 0 0\n");
    child_options options;
    options.timeout_seconds = 60;
    const child_result result = run(perinc_tool(), options);
    writer.join();
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.errors.ends_with("(unit = 1, file = 'orbitas.sal')\nError: End of file\n")) << result.errors;
    EXPECT_FALSE(dir_.exists("perinc.sal"));
#endif
}

TEST_F(GridTool, EndsWithStatusFourWhenStandardErrorRefusesTheReport)
{
#if defined(_WIN32)
    GTEST_SKIP() << "needs a full device (/dev/full); the fault-injection tests refuse standard error instead";
#else
    child_options options;
    options.stderr_path = "/dev/full";
    const child_result result = run(perinc_tool(), options);  // no orbitas.sal
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.output, banner_bytes(perinc_tool()));
    EXPECT_FALSE(dir_.exists("perinc.sal"));
#endif
}

TEST_F(GridTool, NeverWritesIntoTheSnapshotWhenStartedWithoutStandardStreams)
{
#if defined(_WIN32)
    GTEST_SKIP() << "a process started with a standard stream closed is POSIX's";
#else
    // Started without standard error (or output), the snapshot would take that
    // descriptor: the report of its malformed record must not land in it.
    const std::string snapshot = "h\nh\n0.0 1\n10 1.5 0.2 abc 0 0 0\n";
    for (int stream : {1, 2}) {
        SCOPED_TRACE(stream);
        dir_.write("orbitas.sal", snapshot);
        child_options options;
        options.closed_streams = {stream};
        const child_result result = run(perinc_tool(), options);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(dir_.read("orbitas.sal"), snapshot);
        EXPECT_FALSE(dir_.exists("perinc.sal"));
    }
#endif
}

TEST_F(GridTool, RefusesAStandardOutputMissingAtStart)
{
#if defined(_WIN32)
    GTEST_SKIP() << "a process started with a standard stream closed is POSIX's";
#else
    // The null device holding descriptor 1 must not swallow the banner: the
    // first line is refused as on a closed descriptor, before any file is made.
    const std::string snapshot = snapshot_of({{10, 2, 0.5, 15}});
    dir_.write("orbitas.sal", snapshot);
    child_options options;
    options.closed_streams = {1};
    const child_result result = run(perinc_tool(), options);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors, run_location("write_text_line(stdout_channel", " (unit = 6, file = 'stdout')") +
                                 "Error: " + std::strerror(EBADF) + "\n");
    EXPECT_EQ(dir_.read("orbitas.sal"), snapshot);
    EXPECT_FALSE(dir_.exists("perinc.sal"));
#endif
}

TEST_F(GridTool, WritesEachLineAtOnceOnATerminal)
{
#if defined(_WIN32)
    GTEST_SKIP() << "needs a pseudo-terminal";
#else
    // On a terminal nothing is held, so the banner lines come before the report.
    child_options terminal;
    terminal.terminal_output = true;
    const child_result result = run(perinc_tool(), terminal);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, banner_bytes(perinc_tool()) +
                                 run_location("reader.open_snapshot(here()", " (unit = 1, file = '')") +
                                 "Error: File 'orbitas.sal' does not exist\n");
#endif
}

TEST_F(GridTool, PerincLeavesAnExistingTableAsItWas)
{
    dir_.write("orbitas.sal", snapshot_of({{10, 2, 0.5, 15}}));
    dir_.write("perinc.sal", "an older table\r\n");
    child_result result = run(perinc_tool());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors, run_location("create_new(table_channel", " (unit = 3, file = '')") +
                                 "Error: File 'perinc.sal' already exists\n");
    EXPECT_EQ(dir_.read("perinc.sal"), "an older table\r\n");

    // The whole snapshot is read before the table is created: a bad last record is reported instead.
    dir_.write("orbitas.sal", snapshot_of({{10, 2, 0.5, 15}}) + "bad 1\n");
    result = run(perinc_tool());
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.errors.find("Error: Bad real number in item 1 of list input\n"), std::string::npos);
    EXPECT_EQ(dir_.read("perinc.sal"), "an older table\r\n");
}

TEST_F(GridTool, PerincLeavesAnExistingDirectoryAsItWas)
{
    dir_.write("orbitas.sal", snapshot_of({}));
    ASSERT_TRUE(std::filesystem::create_directory(dir_.file("perinc.sal")));
    const child_result result = run(perinc_tool());
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.errors.find("Error: File 'perinc.sal' already exists\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(dir_.file("perinc.sal")));
}

TEST_F(GridTool, PerincStopsAtAMalformedRecordWithoutATable)
{
    dir_.write("orbitas.sal", "h\nh\n0.0 2\n10 2 0.5 15 0 0 0\n11 2 0.5 abc 0 0 0\n");
    const child_result result = run(perinc_tool());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors, run_location("sites.body_record = here()", " (unit = 1, file = 'orbitas.sal')") +
                                 "Error: Bad real number in item 4 of list input\n");
    EXPECT_FALSE(dir_.exists("perinc.sal"));
}

TEST_F(GridTool, PerincReadsAReadOnlySnapshotAndRefusesAWriteOnlyOne)
{
#if defined(_WIN32)
    GTEST_SKIP() << "needs another user and POSIX permission bits";
#else
    if (const std::string obstacle = unprivileged_run_obstacle(perinc_tool().program, dir_.path()); !obstacle.empty())
        GTEST_SKIP() << obstacle;
    child_options unprivileged;
    unprivileged.unprivileged = true;

    dir_.write("orbitas.sal", snapshot_of({{10, 2, 0.5, 15}}));
    ::chmod(dir_.file("orbitas.sal").c_str(), 0444);
    child_result result = run(perinc_tool(), unprivileged);
    EXPECT_EQ(result.status, 0) << result.errors;
    expect_counts(table_lines(dir_.read("perinc.sal")), {{10 * 18 + 1 + 1, 1}});

    std::filesystem::remove(dir_.file("perinc.sal"));
    ::chmod(dir_.file("orbitas.sal").c_str(), 0222);
    result = run(perinc_tool(), unprivileged);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors, run_location("reader.skip_header_line(here()", " (unit = 1, file = 'orbitas.sal')") +
                                 "Error: Cannot read from file opened for WRITE\n");
    EXPECT_FALSE(dir_.exists("perinc.sal"));
#endif
}

TEST_F(GridTool, ReportsOutputThatCannotBeStored)
{
#if defined(_WIN32)
    GTEST_SKIP()
        << "needs a file-size limit, a full device and a broken pipe; the fault-injection tests fail writes instead";
#else
    dir_.write("orbitas.sal", snapshot_of({}));
    child_options limited;
    limited.file_size_limit = 4096;
    child_result result = run(perinc_tool(), limited);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors, run_location("close_channel(table_channel", " (unit = 3, file = 'perinc.sal')") +
                                 "Error: File too large\n");

    std::filesystem::remove(dir_.file("perinc.sal"));
    child_options full;
    full.stdout_path = "/dev/full";
    result = run(perinc_tool(), full);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors,
              run_location("end_normally(here()", " (unit = 6, file = 'stdout')") + "Error: No space left on device\n");

    // A pipe whose reader has gone.
    std::filesystem::remove(dir_.file("perinc.sal"));
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ::close(pipe_ends[0]);
    child_options closed_pipe;
    closed_pipe.stdout_fd = pipe_ends[1];
    result = run(perinc_tool(), closed_pipe);
    ::close(pipe_ends[1]);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors,
              run_location("end_normally(here()", " (unit = 6, file = 'stdout')") + "Error: Broken pipe\n");
#endif
}

TEST_F(GridTool, ReciprocalToolsWriteTheirTables)
{
    for (const grid_tool* tool : {&recinc_tool(), &recper_tool(), &recperinc_tool()}) {
        SCOPED_TRACE(tool->table_name);
        const std::vector<std::string> lines = run_on(*tool, snapshot_of({}));
        EXPECT_EQ(lines[0], " " + tool->caption);
        expect_counts(lines, {});
        std::filesystem::remove(dir_.file(tool->table_name));
    }
}

TEST_F(GridTool, RecincCountsOverOneOverAAndInclination)
{
    // recinc row = 1/a cell * 18 + i cell + 1
    const std::vector<std::string> lines =
        run_on(recinc_tool(), snapshot_of({
                                  {10, 20, 0.9, 45},  // row 95; e is never looked at
                                  {11, 100.0 / 3.0, 0, 5},  // 1/a cell 2 in the extended format, 3 in double precision
                                  {12, 5, 0, 5},  // s = 20 exactly
                                  {13, 4, 0, 5},  // clamped into cell 20
                                  {14, 1e-10, 0, 5},  // far beyond any 32-bit index
                                  {15, -200, 0, 5},  // s = -0.5 truncates into cell 0
                                  {16, 0, 0, 5},  // no cell
                                  {17, -50, 0, 5},  // no cell
                                  {18, 8, 0, 180},  // s = 12.5
                              }));
    EXPECT_EQ(lines[1], "     0.005     5.000         1");
    EXPECT_EQ(lines[95], "     0.055    45.000         1");
    EXPECT_EQ(lines[378], "     0.205   175.000         0");
    expect_counts(lines, {{95, 1}, {2 * 18 + 1, 1}, {20 * 18 + 1, 3}, {1, 1}, {12 * 18 + 17 + 1, 1}});
}

TEST_F(GridTool, RecperCountsOverOneOverAAndPerihelion)
{
    // recper row = 1/a cell * 61 + q cell + 1
    const std::vector<std::string> lines =
        run_on(recper_tool(), snapshot_of({
                                  {10, 10, 0.5, 999},  // row 661; i is never looked at
                                  {11, 12.5, 0, 0},  // 1/a cell 8, q clamped to 60
                                  {12, 50, 1, 0},  // q = 0
                              }));
    EXPECT_EQ(lines[1], "     0.005     0.050         0");
    EXPECT_EQ(lines[661], "     0.105     5.050         1");
    EXPECT_EQ(lines[1281], "     0.205     6.050         0");
    expect_counts(lines, {{661, 1}, {8 * 61 + 60 + 1, 1}, {2 * 61 + 1, 1}});
}

TEST_F(GridTool, RecperincCountsOverAllThreeAxes)
{
    // recperinc row = 1/a cell * 1098 + q cell * 18 + i cell + 1
    std::vector<state> states{{10, 10, 0.5, 45}, {11, 50, 0.75, 5}};
    std::map<int, long long> counts{{11885, 1}, {3277, 1}};
    for (int k = 0; k < 40; ++k) {  // a = 4: always reciprocal cell 20
        const double e = k * 0.02 + 0.001;
        const double i = k * 4.5;
        states.push_back({100 + k, 4, e, i});
        const int q_cell = static_cast<int>((1 - e) * 4 * 10);  // no value here lies near an edge
        ++counts[20 * 1098 + q_cell * 18 + static_cast<int>(i / 10) + 1];
    }
    const std::vector<std::string> lines = run_on(recperinc_tool(), snapshot_of(states));
    ASSERT_EQ(lines.size(), 23059u);
    EXPECT_EQ(lines[1], "     0.005     0.050     5.000         0");
    EXPECT_EQ(lines[18], "     0.005     0.050   175.000         0");
    EXPECT_EQ(lines[19], "     0.005     0.150     5.000         0");
    EXPECT_EQ(lines[1099], "     0.015     0.050     5.000         0");
    EXPECT_EQ(lines[11885], "     0.105     5.050    45.000         1");
    EXPECT_EQ(lines[3277], "     0.025     6.050     5.000         1");
    EXPECT_EQ(lines[23058], "     0.205     6.050   175.000         0");
    expect_counts(lines, counts);
    long long in_last_cell = 0;
    for (int row = 21961; row <= 23058; ++row)
        in_last_cell += count_of(lines[static_cast<std::size_t>(row)]);
    EXPECT_EQ(in_last_cell, 40);
}

}  // namespace
}  // namespace estados
