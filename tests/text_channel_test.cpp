// The text layer seen from outside: the probe program performs its operations
// and the tests check the exact bytes of its output, reports and statuses.

#include "support/child_process.h"
#include "support/scratch_dir.h"
#include "support/source_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace estados {
namespace {

using testing::child_options;
using testing::child_result;
using testing::run_child;
using testing::scratch_dir;

// Used both to look up line numbers and as the file name expected in the reports, so it must be
// spelled as the probe reports it.
constexpr const char* probe_source = "tests/programs/channel_probe.cpp";

/// The location line for the probe's operation `marker`, with the given tail.
std::string location(const char* marker, const std::string& tail = "")
{
    // The line number is looked up in the probe's source at run time, so edits there that move an
    // operation need no change here, as long as its "// probe:" mark stays on the line the report
    // names.
    return "At line " + std::to_string(testing::line_of(probe_source, std::string("// probe: ") + marker)) +
           " of file " + probe_source + tail + "\n";
}

class TextChannel : public ::testing::Test {
protected:
    // The options are taken by value because the directory and arguments are overwritten here; a
    // caller sets just the others. Running in dir_ lets the tests give the probe bare file names.
    child_result probe(std::vector<std::string> arguments, child_options options = {})
    {
        options.working_directory = dir_.path();
        options.arguments = std::move(arguments);
        return run_child(CHANNEL_PROBE_PATH, options);
    }

    // GoogleTest builds a new fixture for each test, so no test sees files left by another.
    scratch_dir dir_;
};

TEST_F(TextChannel, WritesLinesAndRowsByteForByte)
{
    // Each written line gains a leading blank and CR LF, so the empty text still gives a blank and
    // a line end, and trailing blanks are kept. A row's arguments are the unit, the number of
    // centres, the centres and the count. Centres take ten columns with three decimals and the
    // count takes ten more, so 1000000000 leaves no gap after 175.000.
    const child_result result = probe({"write",
                                       "6",
                                       "celdas de 10 grados en i",
                                       "write",
                                       "6",
                                       "",
                                       "create",
                                       "3",
                                       "table.sal",
                                       "write",
                                       "3",
                                       "  trailing  ",
                                       "row",
                                       "3",
                                       "2",
                                       "0.05",
                                       "5",
                                       "0",
                                       "row",
                                       "3",
                                       "2",
                                       "6.05",
                                       "175",
                                       "1000000000",
                                       "row",
                                       "3",
                                       "3",
                                       "0.205",
                                       "6.05",
                                       "175",
                                       "-5",
                                       "write",
                                       "3",
                                       std::string(200, 'x'),
                                       "close",
                                       "3",
                                       "end"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, " celdas de 10 grados en i\r\n \r\n");
    EXPECT_EQ(dir_.read("table.sal"), "   trailing  \r\n"
                                      "     0.050     5.000         0\r\n"
                                      "     6.050   175.0001000000000\r\n"
                                      "     0.205     6.050   175.000        -5\r\n"
                                      " " +
                                          std::string(200, 'x') + "\r\n");
}

TEST_F(TextChannel, WritesEachRowWithItsOwnCentresHoweverManyTheTableHolds)
{
    // More distinct centres than the row writer keeps edited, in two orders
    // (short enough for a Windows command line): each row must show its own
    // centre whatever came before.
    std::vector<std::string> arguments = {"create", "3", "table.sal"};
    std::string expected;
    constexpr int distinct = 300;
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < distinct; ++k) {
            // The first pass steps by 7, which shares no factor with 300, so it meets each centre
            // once in scattered order: k = 42 gives 294 and k = 43 gives 1. The second pass runs
            // from 299 down to 0, so centres return after many others have come between.
            const int which = pass == 1 ? distinct - 1 - k : (k * 7) % distinct;
            const double centre = which * 0.5 + 0.25;  // exact in binary: no rounding to settle
            char text[32];
            // Two decimals hold any quarter in full, so the probe receives the same value as the
            // one formatted below: 299 gives 149.75, expected as 149.750.
            std::snprintf(text, sizeof text, "%.2f", centre);
            arguments.insert(arguments.end(), {"row", "3", "1", text, std::to_string(which)});
            char row[32];
            std::snprintf(row, sizeof row, "%10.3f%10d\r\n", centre, which);
            expected += row;
        }
    }
    arguments.insert(arguments.end(), {"close", "3", "end"});
    const child_result result = probe(arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(dir_.read("table.sal"), expected);
}

TEST_F(TextChannel, HoldsLinesAcrossTheEdgeOfItsHoldingArea)
{
    // Lines of every length around the holding area's size, and one longer than it.
    std::vector<std::string> arguments{"create", "3", "big.sal"};
    std::string expected;
    for (int k = 0; k < 300; ++k) {
        // The lengths jump about between 0 and 999, for example 999 at k = 27 and 36 at k = 28, so
        // line ends fall at uneven places. k = 0 gives an empty line.
        const std::size_t length = static_cast<std::size_t>(k * 37 % 1000);
        const char letter = static_cast<char>('a' + k % 26);
        // Given as a repeat count, so that the command line stays within Windows' limit.
        arguments.insert(arguments.end(), {"write-repeated", "3", std::string(1, letter), std::to_string(length)});
        expected += ' ';
        expected.append(length, letter);
        expected += "\r\n";
    }
    // This line comes when earlier text may still be held, so the comparison also shows that the
    // order is kept.
    arguments.insert(arguments.end(), {"write-repeated", "3", "z", "100000", "close", "3", "end"});
    expected += " " + std::string(100000, 'z') + "\r\n";
    const child_result result = probe(arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(dir_.read("big.sal"), expected);
}

TEST_F(TextChannel, ShowsTheLocationLineInItsThreeForms)
{
    // The tail depends on what is known of the unit: number and name for an open one, the number
    // alone for 5, which is not open, and nothing for zero or below. Unit 6 has the name stdout
    // without being opened.
    const struct {
        std::vector<std::string> arguments;
        std::string report;
    } cases[] = {
        {{"create", "3", "t.sal", "fail", "3", "boom"},
         location("fail", " (unit = 3, file = 't.sal')") + "Error: boom\n"},
        {{"fail", "6", "on stdout"}, location("fail", " (unit = 6, file = 'stdout')") + "Error: on stdout\n"},
        {{"fail", "5", "no such channel"}, location("fail", " (unit = 5)") + "Error: no such channel\n"},
        {{"fail", "0", "no channel"}, location("fail") + "Error: no channel\n"},
        {{"fail", "-1", "below zero"}, location("fail") + "Error: below zero\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        const child_result result = probe(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.errors, c.report);
    }
}

TEST_F(TextChannel, GivesTheReasonOfEachFailedOpening)
{
    // The content is compared again at the end, to show that a refused create does not empty the
    // file it finds.
    dir_.write("present.sal", "kept as it was");
    std::filesystem::create_directory(dir_.file("folder"));
    const struct {
        std::vector<std::string> arguments;
        const char* marker;
        std::string reason;
    } cases[] = {
        {{"open", "1", "missing.sal"}, "open", "File 'missing.sal' does not exist"},
        {{"open", "1", "missing.sal   "}, "open", "File 'missing.sal' does not exist"},  // trailing blanks go
        {{"create", "3", "present.sal"}, "create", "File 'present.sal' already exists"},
        {{"create", "3", "folder"}, "create", "File 'folder' already exists"},
        {{"open", "1", "folder"}, "open", "'folder' is a directory"},
        {{"open", "1", "present.sal", "open", "2", "present.sal"}, "open", "File already opened in another unit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const child_result result = probe(c.arguments);
        EXPECT_EQ(result.status, 2);
        // The one case with more than three arguments opens the same file twice and fails at the
        // second opening, on unit 2. In the others the unit is the second argument, such as 3 for
        // "create 3 folder".
        const int unit = c.arguments.size() > 3 ? 2 : std::stoi(c.arguments[1]);
        // The file name is expected to be empty because the unit has no file yet when its opening
        // fails; the reason carries the name instead.
        EXPECT_EQ(result.errors, location(c.marker, " (unit = " + std::to_string(unit) + ", file = '')") +
                                     "Error: " + c.reason + "\n");
    }
    EXPECT_EQ(dir_.read("present.sal"), "kept as it was");
    EXPECT_FALSE(dir_.exists("missing.sal"));
}

TEST_F(TextChannel, CreatesNothingOverADanglingLink)
{
#if defined(_WIN32)
    GTEST_SKIP() << "symbolic links are made by privileged users only on Windows";
#else
    // The link exists but its target does not. An existence check that follows links would find
    // nothing, and the create would then make nowhere.sal through the link.
    ASSERT_EQ(::symlink("nowhere.sal", dir_.file("link.sal").c_str()), 0);
    const child_result result = probe({"create", "3", "link.sal"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.errors.find("Error: File 'link.sal' already exists\n"), std::string::npos);
    EXPECT_FALSE(dir_.exists("nowhere.sal"));
#endif
}

TEST_F(TextChannel, FallsBackToTheAccessThePermissionsAllow)
{
    namespace fs = std::filesystem;
    // The bits are set for owner, group and others alike, since the child may be the files' owner
    // or, when the tests run as root, the user "nobody".
    const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms write_only = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    child_options options;
#if defined(_WIN32)
    // Windows' read-only attribute is the one permission a test sets there.
#else
    if (const std::string obstacle = testing::unprivileged_run_obstacle(CHANNEL_PROBE_PATH, dir_.path());
        !obstacle.empty())
        GTEST_SKIP() << obstacle;
    // Root passes permission checks whatever the bits say, so the child gives up root's rights.
    // When the tests do not run as root, this changes nothing.
    options.unprivileged = true;
#endif
    dir_.write("readable.sal", "x");
    fs::permissions(dir_.file("readable.sal"), read_only);
#if defined(_WIN32)
    // Opening for append tries the write access without altering the "x" that is compared later.
    if (std::ofstream(dir_.file("readable.sal"), std::ios::app)) {
        fs::permissions(dir_.file("readable.sal"), read_only | write_only);
        GTEST_SKIP() << "this system lets the user write a file marked read-only (Wine run as root)";
    }
#endif
    // The opening and the read must succeed on a file that cannot be written; the refusal is
    // expected at the write, so the report names that operation.
    child_result result = probe({"open", "1", "readable.sal", "read", "1", "write", "1", "no"}, options);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors, location("write", " (unit = 1, file = 'readable.sal')") +
                                 "Error: Cannot write to file opened for READ\n");
    fs::permissions(dir_.file("readable.sal"), read_only | write_only);
    EXPECT_EQ(dir_.read("readable.sal"), "x");

#if !defined(_WIN32)
    dir_.write("secret.sal", "x");
    dir_.write("writable.sal", "x");
    // With no bits set there is no lesser access to fall back to, so the opening itself fails.
    fs::permissions(dir_.file("secret.sal"), fs::perms::none);
    fs::permissions(dir_.file("writable.sal"), write_only);
    result = probe({"open", "1", "secret.sal"}, options);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors, location("open", " (unit = 1, file = '')") +
                                 "Error: Permission denied trying to open file 'secret.sal'\n");

    // The mirror case: opening and writing work, and the read is refused.
    result = probe({"open", "1", "writable.sal", "write", "1", "fine", "read", "1"}, options);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors, location("read", " (unit = 1, file = 'writable.sal')") +
                                 "Error: Cannot read from file opened for WRITE\n");
    // Read access has to come back before the check, or a test run without root's rights could not
    // read the file. The new line is all that remains: the old "x" is gone.
    fs::permissions(dir_.file("writable.sal"), read_only | write_only);
    EXPECT_EQ(dir_.read("writable.sal"), " fine\r\n") << "held text is written out at the failure";
#endif
}

TEST_F(TextChannel, ReportsBeforeHeldStandardOutputWhenBothShareAFile)
{
    child_options merged;
    merged.merge_output = true;
    // The banners are written first but held until the program ends, while the report goes
    // straight to standard error. In a shared file the report therefore stands before them.
    const child_result result =
        probe({"write", "6", "banner one", "write", "6", "banner two", "open", "1", "orbitas.sal"}, merged);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, location("open", " (unit = 1, file = '')") +
                                 "Error: File 'orbitas.sal' does not exist\n banner one\r\n banner two\r\n");
}

TEST_F(TextChannel, EndsWithTheStatusOfEachEnding)
{
    child_result result = probe({"write", "6", "done", "end"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, " done\r\n");
    EXPECT_EQ(result.errors, "");

    // A system failure ends with status 1, where the reports with a location line end with 2. The
    // text after "Operating system error: " is the system's own and varies, so just the start and
    // the end are compared. Held output must still come out.
    result = probe({"write", "6", "held", "system-failure", "Memory allocation failed"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.errors.starts_with("Operating system error: ")) << result.errors;
    EXPECT_TRUE(result.errors.ends_with("\nMemory allocation failed\n")) << result.errors;
    EXPECT_EQ(result.output, " held\r\n");
}

TEST_F(TextChannel, ReportsAWriteRefusedByTheFileSizeLimit)
{
#if defined(_WIN32)
    GTEST_SKIP() << "needs a file-size limit; the fault-injection tests fail writes instead";
#else
    child_options limited;
    // Each line takes 28 bytes (a blank, 25 characters, CR LF), so 100 lines make 2800 bytes and
    // pass the limit. The report names close, which shows that the text was held until then.
    // Status 2 also shows that the signal sent for passing the limit did not end the probe;
    // run_child would give 128 plus its number.
    limited.file_size_limit = 1000;
    std::vector<std::string> arguments{"create", "3", "table.sal"};
    for (int k = 0; k < 100; ++k)
        arguments.insert(arguments.end(), {"write", "3", "a line of the count table"});
    arguments.insert(arguments.end(), {"close", "3", "end"});
    const child_result result = probe(arguments, limited);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors, location("close", " (unit = 3, file = 'table.sal')") + "Error: File too large\n");
#endif
}

TEST_F(TextChannel, ReportsRefusedStandardOutput)
{
#if defined(_WIN32)
    GTEST_SKIP() << "needs a full device (/dev/full); the fault-injection tests fail writes instead";
#else
    child_options full;
    // The device takes the opening but refuses each write for lack of space. As the banner is
    // held, the refusal is met at "end" and not at "write".
    full.stdout_path = "/dev/full";
    const child_result result = probe({"write", "6", "banner", "end"}, full);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors, location("end", " (unit = 6, file = 'stdout')") + "Error: No space left on device\n");
#endif
}

TEST_F(TextChannel, RefusesALineLongerThanAFileRecord)
{
    // 2^30 - 2 text bytes make a line of 2^30 + 1 bytes with its blank and CR LF.
    const child_result result = probe({"create", "3", "long.sal", "write-repeated", "3", "x", "1073741822"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors, location("write-repeated", " (unit = 3, file = 'long.sal')") + "Error: End of record\n");
    EXPECT_EQ(dir_.read("long.sal"), "");
}

}  // namespace
}  // namespace estados
