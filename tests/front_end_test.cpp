// estados count and check as their users run them: the four tools' tables
// byte for byte from any snapshot (named, piped, compressed) and any number
// of workers; a bad record's place as the test finds it on its own.

#include "support/child_process.h"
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

const char* const table_names[] = {"perinc.sal", "recinc.sal", "recper.sal", "recperinc.sal"};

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

/// The tools' tables of `orbitas.sal` in `dir`, in the order of `table_names`.
std::vector<std::string> tools_tables(const scratch_dir& dir)
{
    std::vector<std::string> tables;
    const char* tools[] = {PERINC_PATH, RECINC_PATH, RECPER_PATH, RECPERINC_PATH};
    for (std::size_t k = 0; k < 4; ++k) {
        std::remove(dir.file(table_names[k]).c_str());
        child_options options;
        options.working_directory = dir.path();
        EXPECT_EQ(run_child(tools[k], options).status, 0);
        tables.push_back(dir.read(table_names[k]));
        std::remove(dir.file(table_names[k]).c_str());
    }
    return tables;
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

    const child_result checked = estados(dir, {"check"});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.output, "orbitas.sal: 9 blocks, 1800 body records, block values 0 to 8000\n");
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
                         "for f in s.gz s.zst s.xz; do head -c 20000 $f > cut.$f; done && "
                         "cp s.gz bad.gz && printf 'XXXXXXXX' | dd of=bad.gz bs=1 seek=5000 conv=notrunc 2>/dev/null"),
              0);
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"cut.s.gz", "gzip: the compressed data is cut short"},
        {"cut.s.zst", "zstd: the compressed data is cut short"},
        {"cut.s.xz", "xz: the compressed data is cut short"},
        {"bad.gz", "gzip: "},
    };
    for (const auto& damaged : cases) {
        for (const char* jobs : {"1", "4"}) {
            SCOPED_TRACE(::testing::Message() << damaged.file << ", " << jobs << " jobs");
            fresh_folder(dir, "out");
            const child_result result = estados(dir, {"count", "-o", "out", "-j", jobs, damaged.file});
            EXPECT_EQ(result.status, 2);
            EXPECT_EQ(result.errors.rfind(std::string("estados: ") + damaged.file + ":", 0), 0u) << result.errors;
            EXPECT_NE(result.errors.find(damaged.reason), std::string::npos) << result.errors;
            EXPECT_TRUE(empty_folder(dir, "out"));
        }
    }
}

}  // namespace
}  // namespace estados

#endif
