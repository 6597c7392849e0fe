// estados count and check as their users run them: the four tools' tables
// byte for byte from any snapshot (named, piped, compressed) and any number
// of workers; a bad record's place as the test finds it on its own.

#include "support/child_process.h"
#include "support/grid_tools.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)  // the tests drive the programs through a POSIX shell

namespace estados {
namespace {

using testing::child_options;
using testing::child_result;
using testing::run_child;
using testing::scratch_dir;
using testing::table_names;
using testing::tools_tables;

child_result estados(const scratch_dir& dir, std::vector<std::string> arguments)
{
    child_options options;
    options.working_directory = dir.path();
    options.arguments = std::move(arguments);
    options.timeout_seconds = 60;
    return run_child(ESTADOS_PATH, options);
}

/// A command of the host's shell in `dir` (never through a cross build's
/// emulator): its status, 0 when it succeeded.
int shell(const scratch_dir& dir, const std::string& command)
{
    const std::string line = "cd '" + dir.path() + "' && { " + command + "; } > /dev/null 2>&1";
    return std::system(line.c_str()) == 0 ? 0 : 1;
}

/// A folder made afresh (empty) in `dir`.
void fresh_folder(const scratch_dir& dir, const std::string& name)
{
    std::filesystem::remove_all(dir.file(name));
    std::filesystem::create_directory(dir.file(name));
}

bool empty_folder(const scratch_dir& dir, const std::string& name)
{
    return std::filesystem::is_empty(dir.file(name));
}

void generate(const scratch_dir& dir, const char* style, bool crlf, int seed, int blocks = 9, int bodies = 200)
{
    child_options generate;
    generate.arguments = {"--blocks", std::to_string(blocks), "--bodies", std::to_string(bodies), "--seed",
                          std::to_string(seed), "--style", style, "--output", dir.file("orbitas.sal")};
    if (crlf)
        generate.arguments.push_back("--crlf");
    ASSERT_EQ(run_child(SNAPSHOT_GENERATOR_PATH, generate).status, 0);
}

/// `estados count` in `out` gives the tools' tables.
void expect_tools_tables(const scratch_dir& dir, const std::vector<std::string>& expected,
                         std::vector<std::string> arguments)
{
    fresh_folder(dir, "out");
    arguments.insert(arguments.begin(), {"count", "-o", "out"});
    const child_result result = estados(dir, arguments);
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output, "");
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(dir.read(std::string("out/") + table_names[k]), expected[k]) << table_names[k];
}

/// Whether this build of estados reads every compressed form (the aarch64
/// cross build and the static builds read none).
bool reads_compressed(const scratch_dir& dir)
{
    return estados(dir, {"--version"}).output.find("(compressed snapshots: gzip zstd xz)") != std::string::npos;
}

TEST(FrontEnd, CountWritesTheToolsTablesFromAnySnapshot)
{
    scratch_dir dir;
    if (shell(dir, "command -v gzip && command -v zstd && command -v xz") != 0)
        GTEST_SKIP() << "gzip, zstd and xz are needed";
    const bool compressed = reads_compressed(dir);
    for (const char* style : {"long", "short", "shortest-comma", "fortran-d", "numpy", "hostile"}) {
        for (bool crlf : {false, true}) {
            SCOPED_TRACE(::testing::Message() << style << (crlf ? " CR LF" : " LF"));
            generate(dir, style, crlf, 8);
            const std::vector<std::string> expected = tools_tables(dir);
            for (const char* jobs : {"1", "2", "7"})
                expect_tools_tables(dir, expected, {"--jobs", jobs});
            if (!compressed)
                continue;  // (a build without the libraries: its refusal is tested below)
            // Compressed as the real programs write them, gzip and zstd in two members and frames.
            ASSERT_EQ(shell(dir, "head -c 30000 orbitas.sal > a && tail -c +30001 orbitas.sal > b && "
                                 "{ gzip -c a; gzip -c b; } > s.gz && { zstd -qc a; zstd -qc b; } > s.zst && "
                                 "xz -c orbitas.sal > s.xz"),
                      0);
            for (const char* name : {"s.gz", "s.zst", "s.xz"})
                expect_tools_tables(dir, expected, {"--jobs", "3", name});
            // Standard input, from a named pipe the test writes into.
            fresh_folder(dir, "out");
            ASSERT_EQ(shell(dir, "rm -f pipe && mkfifo pipe && { cat s.gz > pipe & }"), 0);
            child_options piped;
            piped.working_directory = dir.path();
            piped.arguments = {"count", "-o", "out", "-j", "2", "-"};
            piped.stdin_path = dir.file("pipe");
            piped.timeout_seconds = 60;
            const child_result from_pipe = run_child(ESTADOS_PATH, piped);
            ASSERT_EQ(from_pipe.status, 0) << from_pipe.errors;
            EXPECT_EQ(dir.read("out/recperinc.sal"), expected[3]);
        }
    }
}

// The forms the programs write with their threads and long windows (xz's
// several blocks, zstd's long-distance matches), named and through a pipe.
TEST(FrontEnd, CountReadsWhatCompressorsWriteOnManyThreads)
{
    scratch_dir dir;
    if (shell(dir, "command -v gzip && command -v zstd && command -v xz") != 0)
        GTEST_SKIP() << "gzip, zstd and xz are needed";
    if (!reads_compressed(dir))
        GTEST_SKIP() << "this build reads no compressed form";
    generate(dir, "long", false, 11, 9, 2000);
    const std::vector<std::string> expected = tools_tables(dir);
    ASSERT_EQ(shell(dir, "gzip -9c orbitas.sal > s.gz && zstd -qc -T0 orbitas.sal > t.zst && "
                         "zstd -qc --long orbitas.sal > l.zst && xz -c -T0 --block-size=100000 orbitas.sal > t.xz"),
              0);
    const std::string estados_path = ESTADOS_PATH;
    for (const char* name : {"s.gz", "t.zst", "l.zst", "t.xz"}) {
        SCOPED_TRACE(name);
        expect_tools_tables(dir, expected, {name});
        fresh_folder(dir, "out");
        ASSERT_EQ(shell(dir, std::string("cat ") + name + " | '" + estados_path + "' count -o out -"), 0);
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_EQ(dir.read(std::string("out/") + table_names[k]), expected[k]) << table_names[k];
    }
}

/// Where a value begins in `text`: its line and column from 1.
std::pair<int, int> line_and_column(const std::string& text, std::size_t at)
{
    int line = 1;
    std::size_t line_start = 0;
    for (std::size_t k = 0; k < at; ++k) {
        if (text[k] == '\n') {
            ++line;
            line_start = k + 1;
        }
    }
    return {line, static_cast<int>(at - line_start) + 1};
}

// A value spoilt in a body record of a file of one record a line: the report
// names the value's line and column, its block, the block's line and the
// record, as this test counts them, whatever the number of workers.
TEST(FrontEnd, BadRecordIsReportedWhereItIs)
{
    scratch_dir dir;
    std::mt19937_64 random(77);
    for (int k = 0; k < 24; ++k) {
        generate(dir, k % 2 == 0 ? "long" : "shortest", k % 3 == 0, 40 + k);
        std::string text = dir.read("orbitas.sal");
        // The lines, and for each body line its block and place in the block.
        std::vector<std::size_t> starts;
        for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
            starts.push_back(at);
        std::vector<std::size_t> body_lines;
        std::vector<int> block_of, record_of, block_line_of;
        int block = 0, block_line = 0;
        for (std::size_t line = 2, left = 0; line < starts.size(); ++line) {
            std::istringstream fields(text.substr(starts[line], 40));
            if (left == 0) {
                double value = 0;
                fields >> value >> left;
                ++block;
                block_line = static_cast<int>(line) + 1;
                continue;
            }
            body_lines.push_back(line);
            block_of.push_back(block);
            block_line_of.push_back(block_line);
            record_of.push_back(static_cast<int>(200 - left) + 1);
            --left;
        }
        const std::size_t pick = random() % body_lines.size();
        const std::size_t line_start = starts[body_lines[pick]];
        // The item: 1 the identifier, 2 to 7 the reals; its value's first byte.
        const int item = 1 + static_cast<int>(random() % 7);
        std::size_t at = line_start;
        for (int seen = 0;; ++at) {
            const bool starts_value = text[at] != ' ' && (at == line_start || text[at - 1] == ' ');
            if (starts_value && ++seen == item)
                break;
        }
        text[at + 1] = 'x';  // after a sign or a digit: never a value of any form
        dir.write("orbitas.sal", text);
        const auto [line, column] = line_and_column(text, at);
        const std::string reason = item == 1 ? "Bad integer for item 1 in list input"
                                             : "Bad real number in item " + std::to_string(item) + " of list input";
        const std::string expected = "estados: orbitas.sal:" + std::to_string(line) + ":" + std::to_string(column) +
                                     ": " + reason + " (block " + std::to_string(block_of[pick]) + " from line " +
                                     std::to_string(block_line_of[pick]) + ", body record " +
                                     std::to_string(record_of[pick]) + ")\n";
        for (const char* jobs : {"1", "2", "7"}) {
            SCOPED_TRACE(::testing::Message() << "file " << k << ", " << jobs << " jobs");
            const child_result checked = estados(dir, {"check", "--jobs", jobs});
            EXPECT_EQ(checked.status, 2);
            EXPECT_EQ(checked.errors, expected);
            fresh_folder(dir, "out");
            const child_result counted = estados(dir, {"count", "-o", "out", "--jobs", jobs});
            EXPECT_EQ(counted.status, 2);
            EXPECT_EQ(counted.errors, expected);
            EXPECT_TRUE(empty_folder(dir, "out")) << "no table, whole or partial, is left";
        }
    }
}

// Bad values where a position is easy to get wrong: each fixture marks the
// bad value's first byte with '@', and the test finds its line and column
// from the fixture's bytes.
TEST(FrontEnd, BadValueIsPlacedExactlyWhereverItIs)
{
    struct placed_case {
        const char* name;
        std::string text;  // '@' before the bad value
        std::string reason_and_item;
    };
    const std::string good = "  11 1.0 0.1 5.0 1.0 2.0 3.0";
    const std::vector<placed_case> cases = {
        {"first line of a block", "uno\ndos\n0.0 2\n" + good + "\n" + good + "\n  @1.0x 2\n" + good + "\n",
         "Bad real number in item 1 of list input (block 2 from line 6)"},
        {"record over three lines", "uno\ndos\n0.0 2\n" + good + "\n  12 1.0\n 0.1\n 5.0 @1x 2.0 3.0\n",
         "Bad real number in item 5 of list input (block 1 from line 3, body record 2)"},
        {"last line with no line end", "uno\ndos\n0.0 3\n" + good + "\n" + good + "\n  13 1.0 0.1 5.0 1.0 2.0 @3x",
         "Bad real number in item 7 of list input (block 1 from line 3, body record 3)"},
        {"CR LF and LF mixed", "uno\r\ndos\n0.0 2\r\n" + good + "\n" + good + "\r\n5.0 1\n  @1y 1.0 0.1 5.0 1.0 2.0 3.0\r\n",
         "Bad integer for item 1 in list input (block 2 from line 6, body record 1)"},
        {"blank lines before the value", "uno\ndos\n0.0 1\n\n\n   \n  14 1.0 0.1 5.0 1.0 2.0 @+.\n",
         "Bad real number in item 7 of list input (block 1 from line 3, body record 1)"},
    };
    scratch_dir dir;
    for (const placed_case& c : cases) {
        const std::size_t at = c.text.find('@');
        std::string text = c.text;
        text.erase(at, 1);
        dir.write("orbitas.sal", text);
        const auto [line, column] = line_and_column(text, at);
        const std::string expected = "estados: orbitas.sal:" + std::to_string(line) + ":" + std::to_string(column) +
                                     ": " + c.reason_and_item + "\n";
        for (const char* jobs : {"1", "2", "7"}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << jobs << " jobs");
            const child_result checked = estados(dir, {"check", "--jobs", jobs});
            EXPECT_EQ(checked.status, 2);
            EXPECT_EQ(checked.errors, expected);
        }
    }

#if !defined(ESTADOS_UNDER_EMULATOR)  // (the host's shell starts estados here)
    // Past 2 GiB into a stream: 12,000,001 lines of 180 bytes, the last one bad.
    const std::string value = " 1.00000000000000000E+00";
    std::string line_text = "  11";
    for (int k = 0; k < 6; ++k)
        line_text += value + "    ";
    line_text.resize(179, ' ');
    const std::string count = "12000001";
    const std::string producer = "{ printf 'uno\\ndos\\n0.0 " + count + "\\n'; yes '" + line_text +
                                 "' | head -n 12000000; printf '  11 1 2 3 4 5 6x\\n'; }";
    const std::string command = producer + " | '" + std::string(ESTADOS_PATH) + "' check - 2> errors";
    shell(dir, command);
    // 2,160,000,000 bytes before the bad line: past 2^31.
    const std::uint64_t bad_line = 3 + 12000001;
    EXPECT_EQ(dir.read("errors"), "estados: -:" + std::to_string(bad_line) +
                                      ":16: Bad real number in item 7 of list input (block 1 from line 3, body "
                                      "record " + count + ")\n");
#endif
}

TEST(FrontEnd, CommandLineAndTablesAsUsersMeetThem)
{
    scratch_dir dir;
    generate(dir, "short", false, 3);
    const std::vector<std::string> expected = tools_tables(dir);

    // Some tables; an existing one refused before anything is read, unless --force.
    ASSERT_EQ(estados(dir, {"count", "--tables", "perinc,recper"}).status, 0);
    EXPECT_EQ(dir.read("perinc.sal"), expected[0]);
    EXPECT_EQ(dir.read("recper.sal"), expected[2]);
    EXPECT_FALSE(dir.exists("recinc.sal"));
    const child_result refused = estados(dir, {"count", "--tables=recper", "no-such-snapshot"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.errors, "estados: recper.sal: already exists (--force replaces it)\n");
    ASSERT_EQ(estados(dir, {"count", "--force", "--tables", "recper"}).status, 0);
    EXPECT_EQ(dir.read("recper.sal"), expected[2]);

    struct usage_case {
        std::vector<std::string> arguments;
        std::string errors;
    };
    const usage_case usage_cases[] = {
        {{"count", "--bogus"}, "estados: unknown option '--bogus' (see 'estados count --help')\n"},
        {{"count", "--tables", "perinc,nope"},
         "estados: no table 'nope' (perinc, recinc, recper, recperinc) (see 'estados count --help')\n"},
        {{"count", "--jobs", "0"},
         "estados: --jobs takes a number of workers from 1 to 1024, not '0' (see 'estados count --help')\n"},
        {{"count", "-o"}, "estados: option '-o' needs a value (see 'estados count --help')\n"},
        {{"count", "a.sal", "b.sal"},
         "estados: one snapshot at a time, not 'b.sal' as well (see 'estados count --help')\n"},
        {{"frobnicate"}, "estados: no command 'frobnicate' (see 'estados --help')\n"},
        {{"count", "-o", "missing-folder"}, "estados: missing-folder: no such folder\n"},
        {{"check", "missing.sal"}, "estados: missing.sal: No such file or directory\n"},
        {{"count", "--from", "soon"},
         "estados: --from takes a block value (a number), not 'soon' (see 'estados count --help')\n"},
    };
    for (const usage_case& usage : usage_cases) {
        const child_result result = estados(dir, usage.arguments);
        EXPECT_EQ(result.status, 2) << usage.errors;
        EXPECT_EQ(result.errors, usage.errors);
    }

    // map, sum and export are estados-mapa's, the same bytes, under estados' name.
    ASSERT_EQ(estados(dir, {"count", "--force", "--tables", "perinc"}).status, 0);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"map", "-o", "X.svg", "perinc.sal"},
          std::vector<std::string>{"export", "-o", "X.csv", "perinc.sal"}}) {
        std::vector<std::string> through_estados = command;
        std::replace(through_estados.begin(), through_estados.end(), std::string(command[2]),
                     "estados-" + command[2]);
        ASSERT_EQ(estados(dir, through_estados).status, 0);
        child_options mapa;
        mapa.working_directory = dir.path();
        mapa.arguments = command;
        ASSERT_EQ(run_child(MAPA_PATH, mapa).status, 0);
        EXPECT_EQ(dir.read("estados-" + command[2]), dir.read(command[2]));
    }
    const child_result map_usage = estados(dir, {"map", "--bogus"});
    EXPECT_EQ(map_usage.status, 2);
    EXPECT_EQ(map_usage.errors.substr(0, 9), "estados: ");
    EXPECT_NE(map_usage.errors.find("Try 'estados map --help'"), std::string::npos) << map_usage.errors;
    // The usage's second line under its first option, as in estados-mapa's own.
    const std::string map_help = estados(dir, {"map", "--help"}).output;
    EXPECT_EQ(map_help.substr(map_help.find('\n') + 1, 20), std::string(19, ' ') + "[") << map_help;

    const child_result checked = estados(dir, {"check"});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.output, "orbitas.sal: 9 blocks, 1800 body records, block values 0 to 8000\n");
    // A value joined to its short option; a snapshot whose name starts with '-' after "--".
    std::filesystem::copy_file(dir.file("orbitas.sal"), dir.file("-x.sal"));
    const child_result dashed = estados(dir, {"check", "-j3", "--", "-x.sal"});
    EXPECT_EQ(dashed.status, 0) << dashed.errors;
    EXPECT_EQ(dashed.output, "-x.sal: 9 blocks, 1800 body records, block values 0 to 8000\n");
    fresh_folder(dir, "out");
    ASSERT_EQ(estados(dir, {"count", "-oout", "-j2", "--tables", "recinc", "--", "-x.sal"}).status, 0);
    EXPECT_EQ(dir.read("out/recinc.sal"), expected[1]);
    EXPECT_EQ(estados(dir, {"help", "count"}).output, estados(dir, {"count", "--help"}).output);
    EXPECT_NE(estados(dir, {"--version"}).output.find("estados "), std::string::npos);
}

// --from and --to count the blocks of a span of time as the tools count a
// snapshot that holds only those blocks; --summary tells what was read.
TEST(FrontEnd, TimeSpanCountsAsTheToolsOnThatSpanAlone)
{
    scratch_dir dir;
    generate(dir, "short", false, 12);
    const std::string whole = dir.read("orbitas.sal");
    // The short layout's block headers are "T.0 200": keep the two header
    // lines and the blocks from 2000 to 5000.
    std::istringstream lines(whole);
    std::string line, span;
    int left = 0;
    bool kept = false;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (number > 2 && left == 0) {
            const double time = std::stod(line);
            left = 200;
            kept = time >= 2000 && time <= 5000;
            if (kept)
                span += line + "\n";
            continue;
        }
        if (number <= 2 || kept)
            span += line + "\n";
        if (number > 2)
            --left;
    }
    dir.write("orbitas.sal", span);
    const std::vector<std::string> expected = tools_tables(dir);
    dir.write("orbitas.sal", whole);
    for (const char* jobs : {"1", "3"})
        expect_tools_tables(dir, expected, {"--from", "2000", "--to=5e3", "-j", jobs});

    fresh_folder(dir, "out");
    const child_result summary = estados(dir, {"count", "-o", "out", "--from", "2000", "--to", "5000", "--summary"});
    ASSERT_EQ(summary.status, 0) << summary.errors;
    EXPECT_EQ(summary.output.substr(0, summary.output.find('\n') + 1),
              "orbitas.sal: 9 blocks, 1800 body records, block values 0 to 8000\n");
    EXPECT_NE(summary.output.find(" 1000 in blocks outside --from/--to\n"), std::string::npos) << summary.output;
}

// A snapshot cut inside a block (an integration still running): with
// --complete-blocks, the tables of its whole blocks and a note of where
// they end; without it, the tools' failure. Blocks of a few hundred bodies,
// and blocks of more than the count holds apart before it counts them.
TEST(FrontEnd, CompleteBlocksCountsUpToTheLastWholeBlock)
{
    struct cut_case {
        int blocks, bodies, cut_block, cut_record;
    };
    for (const cut_case& c : {cut_case{9, 200, 6, 80}, cut_case{3, 40000, 3, 39000}}) {
        SCOPED_TRACE(::testing::Message() << c.blocks << " blocks of " << c.bodies);
        scratch_dir dir;
        generate(dir, "long", false, 6, c.blocks, c.bodies);
        const std::string whole = dir.read("orbitas.sal");
        // The cut block's header line, then the cut inside a value of its record.
        const int header_line = 2 + (c.cut_block - 1) * (c.bodies + 1) + 1;
        std::size_t header_start = 0;
        for (int line = 1; line < header_line; ++line)
            header_start = whole.find('\n', header_start) + 1;
        std::size_t cut = header_start;
        for (int line = 0; line < c.cut_record; ++line)
            cut = whole.find('\n', cut) + 1;
        cut += 37;
        dir.write("orbitas.sal", whole.substr(0, header_start));
        const std::vector<std::string> expected = tools_tables(dir);
        dir.write("orbitas.sal", whole.substr(0, cut));
        const std::string line = std::to_string(header_line);
        for (const char* jobs : {"1", "4"}) {
            SCOPED_TRACE(::testing::Message() << jobs << " jobs");
            fresh_folder(dir, "out");
            const child_result counted = estados(dir, {"count", "-o", "out", "--complete-blocks", "-j", jobs});
            ASSERT_EQ(counted.status, 0) << counted.errors;
            EXPECT_EQ(counted.errors, "estados: orbitas.sal: ends inside block " + std::to_string(c.cut_block) +
                                          " (from line " + line + "); counted blocks 1 to " +
                                          std::to_string(c.cut_block - 1) + ", which end before line " + line + "\n");
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_EQ(dir.read(std::string("out/") + table_names[k]), expected[k]) << table_names[k];
            fresh_folder(dir, "out");
            const child_result failed = estados(dir, {"count", "-o", "out", "-j", jobs});
            EXPECT_EQ(failed.status, 2);
            EXPECT_NE(failed.errors.find(": End of file (block " + std::to_string(c.cut_block) + " from line " + line +
                                         ", body record " + std::to_string(c.cut_record) + ")"),
                      std::string::npos)
                << failed.errors;
            EXPECT_TRUE(empty_folder(dir, "out"));
        }
    }
}

// A compressed snapshot cut short, or damaged: the library's reason at the
// place the data stops, never a short table.
TEST(FrontEnd, DamagedCompressedSnapshotFails)
{
    scratch_dir dir;
    if (shell(dir, "command -v gzip && command -v zstd && command -v xz") != 0)
        GTEST_SKIP() << "gzip, zstd and xz are needed";
    if (!reads_compressed(dir)) {
        // A build without the libraries names the form it cannot read.
        generate(dir, "long", false, 4);
        ASSERT_EQ(shell(dir, "gzip -c orbitas.sal > s.gz"), 0);
        const child_result refused = estados(dir, {"check", "s.gz"});
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.errors, "estados: s.gz: gzip data, which this build does not read\n");
        return;
    }
    generate(dir, "long", false, 4);
    ASSERT_EQ(shell(dir, "gzip -c orbitas.sal > s.gz && zstd -qc orbitas.sal > s.zst && xz -c orbitas.sal > s.xz && "
                         "xz -T2 --block-size=16KiB -c orbitas.sal > blocks.xz && "
                         "for f in s.gz s.zst s.xz blocks.xz; do head -c 20000 $f > cut.$f; done && "
                         "cp s.gz bad.gz && printf 'XXXXXXXX' | dd of=bad.gz bs=1 seek=5000 conv=notrunc 2>/dev/null"),
              0);
    const struct {
        const char* file;
        const char* reason;
        const char* decompressor;  // of a cut file, whose output ends where the data stops
    } cases[] = {
        {"cut.s.gz", "gzip: the compressed data is cut short", "gzip"},
        {"cut.s.zst", "zstd: the compressed data is cut short", "zstd"},
        {"cut.s.xz", "xz: the compressed data is cut short", "xz"},
        // cut after some of its blocks, which several workers decode at once
        {"cut.blocks.xz", "xz: the compressed data is cut short", "xz"},
        {"bad.gz", "gzip: ", nullptr},
    };
    for (const auto& damaged : cases) {
        std::string place;  // "FILE:LINE:COLUMN: " where the data stops
        if (damaged.decompressor != nullptr) {
            shell(dir, std::string(damaged.decompressor) + " -dc " + damaged.file + " > prefix");
            const std::string prefix = dir.read("prefix");
            const auto [line, column] = line_and_column(prefix, prefix.size());
            place = std::string(damaged.file) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
        }
        std::string first_report;
        for (const char* command : {"count", "check"}) {
            for (const char* jobs : {"1", "4"}) {
                SCOPED_TRACE(::testing::Message() << damaged.file << ", " << command << ", " << jobs << " jobs");
                fresh_folder(dir, "out");
                std::vector<std::string> arguments = {command, "-j", jobs, damaged.file};
                if (std::string(command) == "count")
                    arguments.insert(arguments.begin() + 1, {"-o", "out"});
                const child_result result = estados(dir, arguments);
                EXPECT_EQ(result.status, 2);
                EXPECT_EQ(result.errors.rfind(std::string("estados: ") + damaged.file + ":", 0), 0u) << result.errors;
                EXPECT_NE(result.errors.find(damaged.reason), std::string::npos) << result.errors;
                if (!place.empty()) {
                    EXPECT_EQ(result.errors.rfind("estados: " + place + damaged.reason, 0), 0u) << result.errors;
                }
                // The same report from either command and any number of workers.
                if (first_report.empty())
                    first_report = result.errors;
                EXPECT_EQ(result.errors, first_report);
                EXPECT_TRUE(empty_folder(dir, "out"));
            }
        }
    }
}

// The progress line as a terminal shows it (the session recorded by
// util-linux's script), over a pipe that brings the snapshot in three parts a
// second apart: drawn and redrawn while the reading waits, erased at the end
// and before a failure's line; never when standard error is not the terminal,
// or with --quiet.
TEST(FrontEnd, ProgressLineShowsOnATerminalOnly)
{
#if defined(ESTADOS_UNDER_EMULATOR)
    GTEST_SKIP() << "the host's shell and terminal start estados, which this build's emulator would run";
#endif
    scratch_dir dir;
    if (shell(dir, "command -v script") != 0)
        GTEST_SKIP() << "script (util-linux) is needed";
    generate(dir, "long", false, 8, 4, 1000);
    const std::vector<std::string> expected = tools_tables(dir);
    // The last body record with a bad real.
    std::string bad = dir.read("orbitas.sal");
    bad.resize(bad.rfind('\n', bad.size() - 2) + 1);
    dir.write("bad.sal", bad + "  11 1.0 0.1 5.0 1.0 2.0 x\n");
    const std::string estados_path = ESTADOS_PATH;
    auto on_terminal = [&](const std::string& snapshot, const std::string& options) {
        const std::string slow = "{ head -c 100000 " + snapshot + "; sleep 1; tail -c +100001 " + snapshot +
                                 " | head -c 100000; sleep 1; tail -c +200001 " + snapshot + "; } 2> /dev/null";
        const std::string command = slow + " | '" + estados_path + "' count -o out --force " + options + " -";
        std::remove(dir.file("screen").c_str());
        shell(dir, "script -qec \"" + command + "\" /dev/null > screen");
        return dir.read("screen");
    };
    fresh_folder(dir, "out");
    const std::string screen = on_terminal("orbitas.sal", "");
    // Every drawing starts with a CR; the texts between them, blanks aside.
    std::vector<std::string> drawn;
    std::size_t from = 0;
    while ((from = screen.find('\r', from)) != std::string::npos) {
        const std::size_t next = screen.find('\r', from + 1);
        const std::string text = screen.substr(from + 1, next == std::string::npos ? next : next - from - 1);
        if (text.find_first_not_of(' ') != std::string::npos)
            drawn.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
        from = from + 1;
    }
    ASSERT_GE(drawn.size(), 2u) << screen;
    EXPECT_NE(drawn.front(), drawn.back()) << screen;
    for (const std::string& text : drawn)
        EXPECT_NE(text.find(" read, "), std::string::npos) << text;
    // Erased: the screen ends with blanks over the last text, the cursor back at its start.
    const std::size_t last_drawing = screen.rfind(drawn.back());
    const std::string end = screen.substr(last_drawing + drawn.back().size());
    EXPECT_EQ(end.find_first_not_of(" \r"), std::string::npos) << screen;
    EXPECT_EQ(end.back(), '\r') << screen;
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(dir.read(std::string("out/") + table_names[k]), expected[k]) << table_names[k];

    // A failure's line starts where the erased line did.
    const std::string failed = on_terminal("bad.sal", "");
    EXPECT_NE(failed.find(" read, "), std::string::npos) << failed;
    const std::size_t line = failed.find("estados: -:");
    ASSERT_NE(line, std::string::npos) << failed;
    EXPECT_EQ(failed[line - 1], '\r') << failed;
    EXPECT_EQ(failed.find(" read, ", line), std::string::npos) << failed;

    EXPECT_EQ(on_terminal("orbitas.sal", "--quiet"), "");
    EXPECT_EQ(on_terminal("orbitas.sal", "2> errors"), "");
    EXPECT_EQ(dir.read("errors"), "");
}

}  // namespace
}  // namespace estados

#endif
