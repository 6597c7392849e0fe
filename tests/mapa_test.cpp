// estados-mapa run as its users run it: sums checked against known totals,
// every refusal, and the maps' cells read back from the SVG.

#include "build_version.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace estados {
namespace {

using namespace estados::testing;

// The captions are what the program tells the kinds of table apart by, and their spacing counts: a
// damaged-table case below squeezes this one to " q i N" and expects it to be refused as no count
// table.
constexpr const char* perinc_caption = "      q         i            N";
constexpr const char* recperinc_caption = "       1/a       q         i            N";

/// A table in the tools' layout over q (61 cells) and i (18 cells), with the
/// counts given by cell and 0 elsewhere.
std::string perinc_table(const std::map<int, long long>& counts, const char* line_end = "\r\n")
{
    // The default line end is CRLF because that is what the program writes, so a table made here
    // without a second argument can be compared byte for byte with its output.
    std::string text = std::string(perinc_caption) + line_end;
    for (int q = 0; q < 61; ++q) {
        for (int i = 0; i < 18; ++i) {
            const auto named = counts.find(q * 18 + i);
            char row[64];
            // Centres run from 0.050 to 6.050 in q and from 5.000 to 175.000 in i. Three fields of
            // ten make a row of 30 characters, 32 bytes with CRLF. The width is only a minimum for
            // printf, so a count of eleven digits would widen the row; asterisks have to be put in
            // by replacing a row.
            std::snprintf(row, sizeof row, "%10.3f%10.3f%10lld", q / 10.0 + 0.05, i * 10.0 + 5.0,
                          named == counts.end() ? 0LL : named->second);
            text += row;
            text += line_end;
        }
    }
    return text;
}

/// The same over 1/a (21), q (61) and i (18).
std::string recperinc_table(const std::map<int, long long>& counts)
{
    std::string text = std::string(recperinc_caption) + "\r\n";
    for (int r = 0; r < 21; ++r) {
        for (int q = 0; q < 61; ++q) {
            for (int i = 0; i < 18; ++i) {
                // i runs fastest, then q, then 1/a. The last of the 23,058 cells is (20 * 61 + 60)
                // * 18 + 17 = 23,057.
                const int cell = (r * 61 + q) * 18 + i;
                const auto named = counts.find(cell);
                char row[64];
                // The 1/a centres run from 0.005 to 0.205 in steps of 0.01. The added field makes
                // these rows 40 characters wide, against 30 in the table over q and i.
                std::snprintf(row, sizeof row, "%10.3f%10.3f%10.3f%10lld\r\n", r / 100.0 + 0.005, q / 10.0 + 0.05,
                              i * 10.0 + 5.0, named == counts.end() ? 0LL : named->second);
                text += row;
            }
        }
    }
    return text;
}

/// The caption and first rows of a table over 1/a and i, whose rows are as
/// wide as perinc's.
std::string recinc_like_table() { return "       1/a         i            N\r\n     0.005     5.000         0\r\n"; }

/// A text of a map of class `kind` ("title", "note") as one line: its
/// lines joined by blanks.
std::string text_of(const std::string& svg, const std::string& kind)
{
    // The class has to be the first attribute of the element. If no such text is in the SVG, start
    // is npos and substr throws std::out_of_range, which ends the test as a failure instead of
    // giving back an empty text.
    const std::size_t start = svg.find("<text class=\"" + kind + "\"");
    const std::string text = svg.substr(start, svg.find("</text>", start) - start);
    std::string title;
    // Only what stands inside a tspan is taken, and a tspan holding further elements would not
    // match. Entities such as &amp; are left as they are.
    const std::regex line("<tspan[^>]*>([^<]*)</tspan>");
    // The iterator keeps pointing into the searched string, so text has to be a named variable
    // that outlives the loop.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
        if (!title.empty())
            title += ' ';
        title += (*it)[1].str();
    }
    return title;
}

// Joining the lines lets the tests compare a whole title without knowing where the program broke
// it.
std::string title_of(const std::string& svg) { return text_of(svg, "title"); }

// GoogleTest makes a new fixture for each test, so every test starts with a scratch directory of
// its own and cannot meet the tables or maps of another.
class Mapa : public ::testing::Test {
protected:
    // Runs the program as a child process inside the scratch directory. Tests can therefore pass
    // bare names such as "a.sal", write and read the same names through dir_, and expect those
    // short names in the error messages.
    child_result mapa(std::vector<std::string> arguments)
    {
        child_options options;
        options.working_directory = dir_.path();
        options.arguments = std::move(arguments);
        return run_child(MAPA_PATH, options);
    }

    scratch_dir dir_;
};

TEST_F(Mapa, SumsTablesCellByCellInTheToolsLayout)
{
    // Cell 0 is in all three tables (5 + 7 + 1 = 13), while cells 100 and 101 are each in one
    // only, so a sum that slipped by a cell would show. Cell 1097 adds up to 4,147,483,648, which
    // is beyond a signed 32-bit integer.
    dir_.write("a.sal", perinc_table({{0, 5}, {100, 1}, {1097, 2'000'000'000}}));
    dir_.write("b.sal", perinc_table({{0, 7}, {101, 3}, {1097, 2'000'000'000}}, "\n"));  // LF line ends
    dir_.write("c.sal", perinc_table({{0, 1}, {1097, 147'483'648}}));
    const child_result result = mapa({"sum", "-o", "total.sal", "a.sal", "b.sal", "c.sal"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    // The whole text is compared, so the caption, the zeros and the spacing are checked too, and
    // the output has CRLF although b.sal came with LF.
    EXPECT_EQ(dir_.read("total.sal"), perinc_table({{0, 13}, {100, 1}, {101, 3}, {1097, 4'147'483'648}}));
    // The inputs are only read: b.sal still has its LF line ends.
    EXPECT_EQ(dir_.read("b.sal"), perinc_table({{0, 7}, {101, 3}, {1097, 2'000'000'000}}, "\n"));
}

TEST_F(Mapa, WritesAsterisksWhereASumDoesNotFitItsField)
{
    // Two sums on either side of the limit: cell 3 comes to 10,000,000,000, one digit too many for
    // the field of ten, and cell 4 to 9,999,999,999, which just fits.
    dir_.write("a.sal", perinc_table({{3, 9'999'999'999}, {4, 9'999'999'998}}));
    dir_.write("b.sal", perinc_table({{3, 1}, {4, 1}}));
    ASSERT_EQ(mapa({"sum", "-o", "total.sal", "a.sal", "b.sal"}).status, 0);
    const std::string total = dir_.read("total.sal");
    EXPECT_NE(total.find("     0.050    35.000**********\r\n"), std::string::npos);
    // The largest count that fits leaves no blank after the centre, so readers of such a table
    // have to cut it by columns and not at blanks.
    EXPECT_NE(total.find("     0.050    45.0009999999999\r\n"), std::string::npos);
}

TEST_F(Mapa, RefusesEveryDamagedTableWithOneLineAndWritesNothing)
{
    const std::string good = perinc_table({{0, 1}});
    const std::string row_2 = "     0.050     5.000         1\r\n";
    const std::string row_3 = "     0.050    15.000         0\r\n";
    // Changes the first occurrence in a fresh copy, so good stays whole for the next case. The
    // text looked for has to be there: replace throws std::out_of_range when find gives npos.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        const char* name;
        std::string second_table;
        std::string error;  // after "estados-mapa: "
    } cases[] = {
        {"another kind", recperinc_table({}), "b.sal:1: a table of another kind than a.sal"},
        {"another kind with rows as wide", recinc_like_table(), "b.sal:1: a table of another kind than a.sal"},
        {"not a table", "hello\r\n", "b.sal:1: not a count table"},
        {"a caption spaced otherwise", replaced(perinc_caption, " q i N"), "b.sal:1: not a count table"},
        {"empty", "", "b.sal:1: not a count table"},
        {"short row", replaced(row_3, "     0.050    15.000        0\r\n"), "b.sal:3: damaged row"},
        {"rows swapped", replaced(row_2 + row_3, row_3 + row_2), "b.sal:2: row out of order"},
        {"damaged centre", replaced(row_3, "     0.05x    15.000         0\r\n"), "b.sal:3: damaged row"},
        {"negative count", replaced(row_3, "     0.050    15.000        -5\r\n"), "b.sal:3: not a count"},
        {"letters in a count", replaced(row_3, "     0.050    15.000      12x4\r\n"), "b.sal:3: not a count"},
        {"blank count", replaced(row_3, "     0.050    15.000          \r\n"), "b.sal:3: not a count"},
        {"asterisks cut short", replaced(row_3, "     0.050    15.000 *********\r\n"), "b.sal:3: not a count"},
        {"missing rows", good.substr(0, good.size() - 32), "b.sal:1099: the table ends after 1097"},
        {"a line after the last row", good + "\r\n", "b.sal:1100: more lines"},
    };
    // The rounds share one directory. A total.sal left by one case would make the next be refused
    // because the output exists, so the check that nothing was written also keeps the cases apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir_.write("a.sal", good);
        dir_.write("b.sal", c.second_table);
        const child_result result = mapa({"sum", "-o", "total.sal", "a.sal", "b.sal"});
        EXPECT_EQ(result.status, 1);
        // Only the start of the message is compared, so a message may go on with details. The
        // count of line ends after it makes sure that it still fills exactly one line.
        EXPECT_TRUE(result.errors.starts_with("estados-mapa: " + c.error)) << result.errors;
        EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
        EXPECT_FALSE(dir_.exists("total.sal"));
        // The refused table has to be left as it was, damage included.
        EXPECT_EQ(dir_.read("b.sal"), c.second_table);
    }
}

TEST_F(Mapa, SumsCountsWrittenAsAsterisksIntoAsterisks)
{
    dir_.write("a.sal", perinc_table({{3, 5}}));
    std::string beyond = perinc_table({{3, 5}});
    const std::string row = "     0.050    35.000         5\r\n";
    // Both rows are 32 bytes long, so only the count field of cell 3 changes and the rest of the
    // table stays valid.
    beyond.replace(beyond.find(row), row.size(), "     0.050    35.000**********\r\n");
    dir_.write("b.sal", beyond);
    ASSERT_EQ(mapa({"sum", "-o", "total.sal", "a.sal", "b.sal"}).status, 0);
    // A count shown as asterisks is unknown, and adding 5 to it leaves it unknown. The other cells
    // are 0 in both tables, so the sum is the same text as b.sal itself.
    EXPECT_EQ(dir_.read("total.sal"), beyond);
    ASSERT_EQ(mapa({"map", "b.sal"}).status, 0);
    // With one count unknown the title cannot give an exact total and gives a bound in its place.
    EXPECT_TRUE(title_of(dir_.read("b.svg")).ends_with("total more than 10,000,000,000")) << title_of(dir_.read("b.svg"));
}

TEST_F(Mapa, ReadsTheTablesTheToolsWrite)
{
    // Two heading lines, a line with the time and the number of bodies, then one body a line with
    // a, e and i after its number. With q = a(1 - e), bodies 10 and 12 have 2.3 * 0.9 = 2.07 and
    // body 11 has 40 * 0.5 = 20, far beyond the grid.
    std::string snapshot = "h\nh\n0.0 3\n10 2.3 0.1 25 0 0 0\n11 40 0.5 95 0 0 0\n12 2.3 0.1 25 0 0 0\n";
    dir_.write("orbitas.sal", snapshot);
    child_options options;
    options.working_directory = dir_.path();
    // perinc is run without arguments: it finds orbitas.sal in its working directory and leaves
    // perinc.sal there. The later steps need that file, hence ASSERT.
    ASSERT_EQ(run_child(PERINC_PATH, options).status, 0);
    // A copy is needed because the program refuses the same table given twice. Summed with its
    // copy, the counts 2 and 1 become 4 and 2.
    dir_.write("copy.sal", dir_.read("perinc.sal"));
    ASSERT_EQ(mapa({"sum", "-o", "twice.sal", "perinc.sal", "copy.sal"}).status, 0);
    // q = 2.07 (cell 20) at i 25 (cell 2), q = 20 (the last cell) at i 95 (cell 9).
    EXPECT_EQ(dir_.read("twice.sal"), perinc_table({{20 * 18 + 2, 4}, {60 * 18 + 9, 2}}));
    // Without -o the map takes the table's name with the ending .svg.
    ASSERT_EQ(mapa({"map", "perinc.sal"}).status, 0);
    const std::string svg = dir_.read("perinc.svg");
    // The angle brackets make each label match as the whole content of an element, not as a part
    // of a longer text.
    for (const char* label : {">q (AU)<", ">i (degrees)<", ">count<", ">0 (empty)<"})
        EXPECT_NE(svg.find(label), std::string::npos) << label;
    EXPECT_TRUE(title_of(svg).ends_with("total 3")) << title_of(svg);
}

TEST_F(Mapa, RefusesToMapADamagedTableOrToReplaceAMapUnlessTold)
{
    // Of 500 bytes the caption takes 32 and 14 whole rows 448, so the table breaks off 20 bytes
    // into its fifteenth row. The test asks only that the message names the file, not which line
    // it gives.
    dir_.write("bad.sal", perinc_table({}).substr(0, 500));
    child_result result = mapa({"map", "bad.sal"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.errors.starts_with("estados-mapa: bad.sal:")) << result.errors;
    EXPECT_FALSE(dir_.exists("bad.svg"));

    dir_.write("perinc.sal", perinc_table({{0, 1}}));
    dir_.write("perinc.svg", "an older map");
    // The table is good here, so the map already there is the only reason for the refusal, and its
    // content has to survive.
    result = mapa({"map", "perinc.sal"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "estados-mapa: perinc.svg: exists already; give --force to replace it\n");
    EXPECT_EQ(dir_.read("perinc.svg"), "an older map");
    EXPECT_EQ(mapa({"map", "--force", "perinc.sal"}).status, 0);
    EXPECT_TRUE(dir_.read("perinc.svg").starts_with("<?xml"));
}

TEST_F(Mapa, NeverWritesOverAnOutputUnlessToldAndNeverOverAnInput)
{
    dir_.write("a.sal", perinc_table({{5, 2}}));
    dir_.write("b.sal", perinc_table({{5, 2}}));
    dir_.write("total.sal", "old");
    child_result result = mapa({"sum", "-o", "total.sal", "a.sal", "b.sal"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "estados-mapa: total.sal: exists already; give --force to replace it\n");
    EXPECT_EQ(dir_.read("total.sal"), "old");

    // The same command with --force goes through and replaces the old text by the sum, 2 + 2 = 4
    // in cell 5.
    result = mapa({"sum", "--force", "-o", "total.sal", "a.sal", "b.sal"});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(dir_.read("total.sal"), perinc_table({{5, 4}}));

    // --force lifts only the rule about existing files. Here the output is also an input, which
    // stays refused, and a.sal has to keep its counts.
    result = mapa({"sum", "--force", "-o", "a.sal", "a.sal", "total.sal"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "estados-mapa: a.sal: is one of the tables read; it is never written over\n");
    EXPECT_EQ(dir_.read("a.sal"), perinc_table({{5, 2}}));
}

TEST_F(Mapa, GivesHelpAndUsageErrorsInTheUsualManner)
{
    child_result result = mapa({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.output.starts_with("usage: estados-mapa map")) << result.output;
    EXPECT_EQ(result.errors, "");
    result = mapa({"--version"});
    EXPECT_EQ(result.status, 0);
    // The mapa before the double colon is not the fixture's method: name lookup in front of ::
    // passes over functions.
    EXPECT_EQ(result.output, std::string("estados-mapa ") + mapa::build_version() + "\n");
#if !defined(_WIN32)
    // Help that never reached its reader is no success.
    for (const char* option : {"--version", "--help"}) {
        child_options full;
        full.working_directory = dir_.path();
        full.arguments = {option};
        // Writes to Linux's /dev/full fail with ENOSPC, as on a full disk. The program has to
        // notice that its text was not written and end with status 1.
        full.stdout_path = "/dev/full";
        result = run_child(MAPA_PATH, full);
        EXPECT_EQ(result.status, 1) << option;
        // The reason is taken from strerror so that the expected text follows the wording of the
        // system's C library.
        EXPECT_EQ(result.errors, "estados-mapa: standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
    }
#endif
    // Misuse ends with status 2, failed work with status 1. No table is written in this test, so
    // the messages also show that the command line is judged before a table is opened: a.sal does
    // not exist, yet none of them speaks of that. The total.SVG case shows that endings count in
    // capitals too.
    const struct {
        std::vector<std::string> arguments;
        std::string error;  // the whole of standard error
    } misuses[] = {
        {{}, "no command: map, sum or export\nTry 'estados-mapa --help'"},
        {{"draw", "a.sal"}, "unknown command draw\nTry 'estados-mapa --help'"},
        {{"sum", "a.sal"}, "sum needs -o PATH for the table it writes\nTry 'estados-mapa sum --help'"},
        {{"map"}, "no table given\nTry 'estados-mapa map --help'"},
        {{"map", "--colour", "a.sal"}, "unknown option --colour\nTry 'estados-mapa map --help'"},
        {{"map", "a.sal", "b.sal"}, "map of several tables needs -o PATH for the map of their sum\nTry 'estados-mapa map --help'"},
        {{"export", "a.sal", "b.sal"}, "export writes one table at a time\nTry 'estados-mapa export --help'"},
        {{"export", "-o", "a.txt", "a.sal"}, "export writes a .npy or a .csv file, not a.txt\nTry 'estados-mapa export --help'"},
        {{"map", "-o"}, "-o needs a path\nTry 'estados-mapa map --help'"},
        {{"sum", "--linear", "-o", "t.sal", "a.sal"}, "--linear is an option of map, not of sum\nTry 'estados-mapa sum --help'"},
        {{"map", "--range", "5", "a.sal"}, "--range needs MIN:MAX, two counts such as 1:100000, not 5\nTry 'estados-mapa map --help'"},
        {{"map", "--range", "1:-5", "a.sal"}, "--range needs MIN:MAX, two counts such as 1:100000, not 1:-5\nTry 'estados-mapa map --help'"},
        {{"map", "--range", "100:100", "a.sal"}, "--range 100:100: MIN must be below MAX\nTry 'estados-mapa map --help'"},
        {{"map", "--range", "0:100", "a.sal"}, "--range on a logarithmic scale needs MIN of 1 or more (or --linear)\nTry 'estados-mapa map --help'"},
        // Endings of forms that the command does not write.
        {{"sum", "-o", "total.npy", "a.sal", "b.sal"}, "sum writes a count table, not total.npy\nTry 'estados-mapa sum --help'"},
        {{"sum", "-o", "total.SVG", "a.sal", "b.sal"}, "sum writes a count table, not total.SVG\nTry 'estados-mapa sum --help'"},
        {{"map", "-o", "map.csv", "a.sal"}, std::string("map writes a ") + (ESTADOS_MAP_PICTURES ? ".svg, .png or .pdf" : ".svg") + " file, not map.csv\nTry 'estados-mapa map --help'"},
        {{"map", "-o", "map.jpg", "a.sal"}, std::string("map writes a ") + (ESTADOS_MAP_PICTURES ? ".svg, .png or .pdf" : ".svg") + " file, not map.jpg\nTry 'estados-mapa map --help'"},
    };
    for (const auto& misuse : misuses) {
        SCOPED_TRACE(misuse.error);
        result = mapa(misuse.arguments);
        EXPECT_EQ(result.status, 2);
        // Every message ends with the same words, so the table above leaves them out and they are
        // added here.
        EXPECT_EQ(result.errors, "estados-mapa: " + misuse.error + " for more information.\n");
    }
#if !ESTADOS_MAP_PICTURES
    // Without librsvg a picture's name is refused, never given SVG under it.
    for (const char* picture : {"map.png", "map.PDF"}) {
        // These names have endings that another build accepts, so the message differs from the one
        // for map.csv and tells the user what the build lacks.
        result = mapa({"map", "-o", picture, "a.sal"});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.errors, "estados-mapa: map writes a .svg file in this build (PNG and PDF need one with "
                                 "librsvg), not " + std::string(picture) +
                                     "\nTry 'estados-mapa map --help' for more information.\n");
    }
#endif
}

TEST_F(Mapa, GivesEachCommandItsOwnHelp)
{
    // Help has to work with the command before or after --help, and with a table named beside it:
    // a.sal does not exist here, so it cannot have been needed. The options listed may stand
    // anywhere in the text; only its start is fixed.
    const struct {
        std::vector<std::string> arguments;
        std::string start;
        std::vector<std::string> options;
    } helps[] = {
        {{"map", "--help"}, "usage: estados-mapa map [--force] [--range MIN:MAX]",
         {"--range MIN:MAX", "--linear", "--include-catch-all", "-o, --output PATH"}},
        {{"--help", "map"}, "usage: estados-mapa map [--force] [--range MIN:MAX]", {"--linear"}},
        {{"sum", "-h"}, "usage: estados-mapa sum [--force] -o TABLE TABLE...", {"--force", "-o, --output PATH"}},
        {{"export", "--help", "a.sal"}, "usage: estados-mapa export", {".npy", ".csv"}},
        {{"--help"}, "usage: estados-mapa map", {"sum", "export", "--version"}},
    };
    for (const auto& help : helps) {
        SCOPED_TRACE(help.start);
        const child_result result = mapa(help.arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.errors, "");
        EXPECT_TRUE(result.output.starts_with(help.start)) << result.output;
        for (const std::string& option : help.options)
            EXPECT_NE(result.output.find(option), std::string::npos) << option;
    }
    // --linear belongs to map alone, so the help of sum must not offer it, just as sum refuses it
    // on the command line.
    EXPECT_EQ(mapa({"sum", "--help"}).output.find("--linear"), std::string::npos);
}

TEST_F(Mapa, RefusesATableNamedTwiceByAnyPath)
{
    dir_.write("a.sal", perinc_table({{5, 2}}));
    dir_.write("b.sal", perinc_table({{5, 3}}));
    // The directory is needed for the link and also for the path runs/../a.sal, which POSIX
    // systems resolve only if runs exists.
    std::filesystem::create_directory(dir_.path() + "/runs");
    // A hard link gives the same file a second name that no tidying of the path can reveal, so
    // comparing path texts, even normalised ones, would not pass this test.
    std::filesystem::create_hard_link(dir_.path() + "/a.sal", dir_.path() + "/runs/linked.sal");
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"sum", "-o", "t.sal", "a.sal", "b.sal", "a.sal"}, "a.sal: the same table as a.sal"},
        {{"sum", "-o", "t.sal", "a.sal", "b.sal", "./a.sal"}, "./a.sal: the same table as a.sal"},
        {{"sum", "-o", "t.sal", "b.sal", "runs/../a.sal", "runs/linked.sal"}, "runs/linked.sal: the same table as runs/../a.sal"},
        {{"map", "-o", "t.svg", "a.sal", "runs/linked.sal"}, "runs/linked.sal: the same table as a.sal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const child_result result = mapa(c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.errors, "estados-mapa: " + c.error + "; each table is counted once\n");
        // Argument 2 is the path after -o in all four cases, so this checks that no output was
        // begun.
        EXPECT_FALSE(dir_.exists(c.arguments[2]));
    }
}

TEST_F(Mapa, WritesToStandardOutputForADash)
{
    dir_.write("a.sal", perinc_table({{5, 2}, {700, 9}}));
    dir_.write("b.sal", perinc_table({{5, 1}}));
    // Each case gives one command twice, to a file and to a dash. The file's path has to be
    // argument 2, since it is read and removed by that place. An export to a dash is compared with
    // the .csv form.
    const struct {
        std::vector<std::string> to_file;
        std::vector<std::string> to_output;
    } cases[] = {
        {{"map", "-o", "out", "a.sal"}, {"map", "-o", "-", "a.sal"}},
        {{"sum", "-o", "out", "a.sal", "b.sal"}, {"sum", "-o", "-", "a.sal", "b.sal"}},
        {{"export", "-o", "out.csv", "a.sal"}, {"export", "-o", "-", "a.sal"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to_file[0]);
        ASSERT_EQ(mapa(c.to_file).status, 0);
        const child_result result = mapa(c.to_output);
        EXPECT_EQ(result.status, 0) << result.errors;
        // The file written first is the measure: standard output has to carry the same bytes and
        // nothing besides.
        EXPECT_EQ(result.output, dir_.read(c.to_file[2]));
        // The dash must not be taken for a file's name.
        EXPECT_FALSE(dir_.exists("-"));
        // The map and the sum both write to "out". Left in place, the map would make the sum be
        // refused because its output exists.
        std::filesystem::remove(dir_.path() + "/" + c.to_file[2]);
    }
}

TEST_F(Mapa, QuotesARefusedTablesFirstLineWithItsControlBytesEscaped)
{
    // A binary file whose first line would colour the terminal and ring its bell.
    dir_.write("binary.sal", "\x1b[31m\"red\"\\\a" + std::string(100, '\xff') + "\n");
    const child_result result = mapa({"map", "binary.sal"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "estados-mapa: binary.sal:1: not a count table of perinc, recinc, recper or recperinc: "
                             "its first line is \"\\x1b[31m\\\"red\\\"\\\\\\x07" +
                                 [] {
                                     std::string escaped;
                                     // The quotation stops after 60 bytes of the file, counted
                                     // before they are escaped. The colour sequence takes 5, the
                                     // quoted word 5, the backslash 1 and the bell 1, which leaves
                                     // 48 of the hundred \xff bytes; the dots after the closing
                                     // quote show the cut.
                                     for (int k = 0; k < 48; ++k)
                                         escaped += "\\xff";
                                     return escaped;
                                 }() +
                                 "\"...\n");
    EXPECT_FALSE(dir_.exists("binary.svg"));

    // A file's name with a line end and an escape sequence stays on one line.
    const child_result named = mapa({"map", "a\nb\x1b[2J.sal"});
    // No such file is made, so this is the path of a table that cannot be opened. Only the escaped
    // name is compared, not the reason after it.
    EXPECT_EQ(named.status, 1);
    EXPECT_TRUE(named.errors.starts_with("estados-mapa: a\\x0ab\\x1b[2J.sal: ")) << named.errors;
    EXPECT_EQ(std::count(named.errors.begin(), named.errors.end(), '\n'), 1) << named.errors;
}

/// The bytes of a .npy file of int64 counts as NumPy writes it: magic,
/// version 1.0, the header padded with blanks to `size` bytes in all (a
/// multiple of 64), the counts in little-endian order.
std::string npy_bytes(const std::string& shape, std::size_t size, const std::vector<long long>& counts)
{
    std::string header = "{'descr': '<i8', 'fortran_order': False, 'shape': " + shape + ", }";
    // Ten bytes stand before the header (six of magic, two of version, two of length) and one is
    // kept for the line end. For "(61, 18)" the text has 61 characters, so a size of 128 takes 128
    // - 10 - 61 - 1 = 56 blanks. A size too small for the text would make the unsigned difference
    // wrap round.
    header.append(size - 10 - header.size() - 1, ' ');
    header += '\n';
    // The length 8 is given because the version ends in a zero byte, at which a plain C string
    // would stop. The header's length is written low byte first with a high byte of 0, so this
    // holds for headers below 256 bytes; here it is 118.
    std::string bytes = std::string("\x93NUMPY\x01\x00", 8) + static_cast<char>(header.size()) + '\0' + header;
    // The lowest byte goes first: a count of 7 becomes 07 followed by seven zero bytes. Shifting
    // the bytes out makes the result the same whatever the byte order of the machine that runs the
    // test.
    for (long long count : counts)
        for (int k = 0; k < 8; ++k)
            bytes += static_cast<char>((static_cast<unsigned long long>(count) >> (8 * k)) & 0xFF);
    return bytes;
}

TEST_F(Mapa, ExportsATableAsAnNpyArrayAndAsCsv)
{
    // Ten-digit counts fill their field and touch the centre before them.
    dir_.write("perinc.sal", perinc_table({{0, 7}, {19, 9'999'999'999}, {1097, 1'234'567'890}}, "\n"));
    // Without -o, export writes a .npy file named after the table.
    ASSERT_EQ(mapa({"export", "perinc.sal"}).status, 0);
    // The array keeps the order of the table's rows, last axis fastest, so the keys given to
    // perinc_table serve as indices here unchanged.
    std::vector<long long> counts(61 * 18, 0);
    counts[0] = 7;
    counts[19] = 9'999'999'999;
    counts[1097] = 1'234'567'890;
    EXPECT_EQ(dir_.read("perinc.npy"), npy_bytes("(61, 18)", 128, counts));

    // The ending of the path after -o chooses the form.
    ASSERT_EQ(mapa({"export", "-o", "perinc.csv", "perinc.sal"}).status, 0);
    const std::string csv = dir_.read("perinc.csv");
    EXPECT_TRUE(csv.starts_with("q,i,N\n0.050,5.000,7\n0.050,15.000,0\n")) << csv.substr(0, 60);
    // Cell 19 is the second q and the second i (19 = 18 + 1). In the table its count touches the
    // centre, so a reader that cut at blanks would not get these three values.
    EXPECT_NE(csv.find("\n0.150,15.000,9999999999\n"), std::string::npos);
    EXPECT_TRUE(csv.ends_with("\n6.050,175.000,1234567890\n"));
    // One line of names and 61 * 18 = 1098 rows: zeros are exported too.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 61 * 18);

    // The count is in the very last cell, so an array with its axes in another order or cut short
    // would not have it at its end.
    dir_.write("recperinc.sal", recperinc_table({{(20 * 61 + 60) * 18 + 17, 3}}));
    ASSERT_EQ(mapa({"export", "-o", "r.npy", "recperinc.sal"}).status, 0);
    std::vector<long long> three_axes(21 * 61 * 18, 0);
    three_axes.back() = 3;
    EXPECT_EQ(dir_.read("r.npy"), npy_bytes("(21, 61, 18)", 128, three_axes));
    ASSERT_EQ(mapa({"export", "-o", "r.csv", "recperinc.sal"}).status, 0);
    EXPECT_TRUE(dir_.read("r.csv").starts_with("1/a,q,i,N\n0.005,0.050,5.000,0\n"));
}

TEST_F(Mapa, RefusesToExportAsterisksAndNeverWritesOverAFileUnlessTold)
{
    std::string beyond = perinc_table({{3, 5}});
    const std::string row = "     0.050    35.000         5\r\n";
    beyond.replace(beyond.find(row), row.size(), "     0.050    35.000**********\r\n");
    dir_.write("beyond.sal", beyond);
    for (const char* output : {"beyond.npy", "beyond.csv"}) {
        SCOPED_TRACE(output);
        const child_result result = mapa({"export", "-o", output, "beyond.sal"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.errors, "estados-mapa: beyond.sal:5: a count shown as asterisks (above 9,999,999,999) "
                                 "cannot be exported exactly\n");
        EXPECT_FALSE(dir_.exists(output));
    }

    dir_.write("perinc.sal", perinc_table({{0, 1}}));
    dir_.write("perinc.npy", "an older array");
    child_result result = mapa({"export", "perinc.sal"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "estados-mapa: perinc.npy: exists already; give --force to replace it\n");
    EXPECT_EQ(dir_.read("perinc.npy"), "an older array");
    ASSERT_EQ(mapa({"export", "--force", "perinc.sal"}).status, 0);
    EXPECT_TRUE(dir_.read("perinc.npy").starts_with("\x93NUMPY"));

    // The table is saved under a .csv name because export refuses an output ending such as .sal as
    // misuse. Only so can input and output be one file and reach the check that --force does not
    // lift.
    dir_.write("table.csv", perinc_table({{0, 1}}));
    result = mapa({"export", "--force", "-o", "table.csv", "table.csv"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "estados-mapa: table.csv: is one of the tables read; it is never written over\n");
    EXPECT_EQ(dir_.read("table.csv"), perinc_table({{0, 1}}));
}

/// The cells of a map: data-x, data-y, data-count and fill of each rect of class "cell".
struct map_cell {
    // The centres stay text as the SVG has them, so they can be compared with "2.250" exactly,
    // without rounding.
    std::string x, y, fill;
    long long count;
};

std::vector<map_cell> cells_of(const std::string& svg)
{
    std::vector<map_cell> cells;
    // The attributes have to come in this order, with data-count last before the bracket and the
    // colour in small letters. If the drawing code changes any of that, no cell matches, and the
    // tests that check the number of cells fail first.
    const std::regex cell("<rect class=\"cell\" [^>]*fill=\"(#[0-9a-f]{6})\" data-x=\"([0-9.]+)\" data-y=\"([0-9.]+)\" "
                          "data-count=\"([0-9]+)\">");
    // The groups follow the SVG, where the fill comes first, while map_cell begins with x and y;
    // hence the order 2, 3, 1, 4.
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), cell); it != std::sregex_iterator(); ++it)
        cells.push_back({(*it)[2], (*it)[3], (*it)[1], std::stoll((*it)[4])});
    return cells;
}

std::size_t count_of(const std::string& text, const std::string& piece)
{
    std::size_t count = 0;
    // The search goes on one character after each find, so overlapping finds count: "aa" is in
    // "aaa" twice.
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

/// The colour bar's labels, from the dark end up.
std::vector<std::string> bar_labels_of(const std::string& svg)
{
    std::vector<std::string> labels;
    const std::regex label("<text class=\"bar-label\"[^>]*>([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), label); it != std::sregex_iterator(); ++it)
        labels.push_back((*it)[1]);
    return labels;
}

/// The fill of the cell at centres x, y.
std::string fill_at(const std::string& svg, const std::string& x, const std::string& y)
{
    // x and y have to be written as in the SVG, with three decimals. The words returned for a
    // missing cell equal no colour, so a comparison with one fails and prints the cause.
    for (const map_cell& cell : cells_of(svg))
        if (cell.x == x && cell.y == y)
            return cell.fill;
    return "no such cell";
}

/// The perceived lightness of "#rrggbb", enough to order the palette's colours.
double lightness(const std::string& fill)
{
    // substr drops the "#", and the shifts then part red, green and blue. The weights add up to 1,
    // so the result lies between 0 and 255: about 22 for "#470155" and 221 for "#fce721".
    const unsigned long rgb = std::stoul(fill.substr(1), nullptr, 16);
    return 0.2126 * double((rgb >> 16) & 255) + 0.7152 * double((rgb >> 8) & 255) + 0.0722 * double(rgb & 255);
}

TEST_F(Mapa, DrawsEachCellWithTheColourOfItsCount)
{
    // q 2.25 / i 25 holds the most, q 0.05 / i 5 the least; two cells share a count.
    dir_.write("perinc.sal", perinc_table({{22 * 18 + 2, 1000}, {0, 1}, {30 * 18 + 9, 31}, {60 * 18 + 17, 31}}));
    const child_result result = mapa({"map", "perinc.sal"});
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string svg = dir_.read("perinc.svg");
    EXPECT_NE(svg.find("viewBox=\"0 0 "), std::string::npos);
    // 1000 + 1 + 31 + 31 = 1063, written with a comma between the thousands.
    EXPECT_EQ(title_of(svg), "perinc.sal: residence counts over q and i, total 1,063");

    const std::vector<map_cell> cells = cells_of(svg);
    // Cells with a count of 0 are drawn as well, so the number is that of the whole grid.
    ASSERT_EQ(cells.size(), 61u * 18u);
    std::map<std::pair<std::string, std::string>, map_cell> by_place;
    for (const map_cell& cell : cells)
        by_place[{cell.x, cell.y}] = cell;
    // The [] of a map adds an empty cell with count 0 if the place is missing, which the count
    // checks below would catch. Adding an element to a std::map leaves references to the others
    // valid, so all four can be held at once.
    const map_cell& most = by_place[{"2.250", "25.000"}];
    const map_cell& least = by_place[{"0.050", "5.000"}];
    const map_cell& middle = by_place[{"3.050", "95.000"}];
    const map_cell& middle_too = by_place[{"6.050", "175.000"}];
    EXPECT_EQ(most.count, 1000);
    EXPECT_EQ(least.count, 1);
    EXPECT_EQ(middle.count, 31);
    EXPECT_EQ(middle.fill, middle_too.fill);
    EXPECT_LT(lightness(least.fill), lightness(middle.fill));
    EXPECT_LT(lightness(middle.fill), lightness(most.fill));
    EXPECT_EQ(least.fill, "#470155") << "the palette's darkest end";
    EXPECT_EQ(most.fill, "#fce721") << "the palette's lightest end";
    // The grey of empty cells lies outside the palette, and no cell with a count may have it, or a
    // count of 1 could be taken for none.
    for (const map_cell& cell : cells) {
        if (cell.count == 0)
            EXPECT_EQ(cell.fill, "#e8e8e8") << cell.x << " " << cell.y;
        else
            EXPECT_NE(cell.fill, "#e8e8e8");
    }
}

TEST_F(Mapa, DrawsAThreeAxisTableAsItsThreeSums)
{
    // These are the cells with centres 0.035 in 1/a, 2.250 in q and 25.000 in i. The second count
    // differs only in i (cell 4, centre 45.000), so the two merge to 7 where i is summed and stay
    // 5 and 2 in the other maps.
    const int r = 3, q = 22, i = 2;
    dir_.write("recperinc.sal", recperinc_table({{(r * 61 + q) * 18 + i, 5}, {(r * 61 + q) * 18 + 4, 2}}));
    ASSERT_EQ(mapa({"map", "-o", "map.svg", "recperinc.sal"}).status, 0);
    const std::string svg = dir_.read("map.svg");
    const std::vector<map_cell> cells = cells_of(svg);
    ASSERT_EQ(cells.size(), 21u * 61u + 21u * 18u + 61u * 18u);
    for (const char* heading : {"summed over i", "summed over q", "summed over 1/a"})
        EXPECT_NE(svg.find(heading), std::string::npos) << heading;
    // One container can serve the three maps because their centres cannot coincide: 1/a centres
    // end in 5 at the third decimal and q centres in 0, and no q centre equals an i centre.
    std::map<std::string, long long> found;  // "x y" -> count, over all three maps
    for (const map_cell& cell : cells)
        if (cell.count != 0)
            found[cell.x + " " + cell.y] = cell.count;
    const std::map<std::string, long long> expected = {
        {"0.035 2.250", 7},  // over i
        {"0.035 25.000", 5},  // over q
        {"0.035 45.000", 2}, {"2.250 25.000", 5},  // over 1/a
        {"2.250 45.000", 2},
    };
    EXPECT_EQ(found, expected);
    // Hatched: the last 1/a row and the last q column over i, the last 1/a
    // row over q, the last q row over 1/a.
    EXPECT_EQ(count_of(svg, "<rect class=\"catch-all\""), 21u + 61u - 1u + 18u + 18u);
}

TEST_F(Mapa, HatchesTheCatchAllCellsAndLeavesThemOutOfTheColourRangeUnlessTold)
{
    // q 2.25 holds 1,000, q 0.05 one; the last q cell, which holds every q
    // beyond the grid, a million.
    dir_.write("perinc.sal", perinc_table({{22 * 18 + 2, 1000}, {0, 1}, {60 * 18 + 5, 1'000'000}}));
    ASSERT_EQ(mapa({"map", "perinc.sal"}).status, 0);
    std::string svg = dir_.read("perinc.svg");
    EXPECT_EQ(fill_at(svg, "2.250", "25.000"), "#fce721") << "the greatest count outside the catch-alls";
    EXPECT_EQ(fill_at(svg, "6.050", "55.000"), "#fce721") << "held at the light end";
    // The labels end at 1,000, so the million in the last q cell did not stretch the scale.
    EXPECT_EQ(bar_labels_of(svg), (std::vector<std::string>{"1", "10", "100", "1,000"}));
    // One for each i in the last q column. The i axis has no catch-all of its own.
    EXPECT_EQ(count_of(svg, "<rect class=\"catch-all\""), 18u);
    EXPECT_NE(text_of(svg, "note").find("left out of the colour range"), std::string::npos);

    ASSERT_EQ(mapa({"map", "--force", "--include-catch-all", "perinc.sal"}).status, 0);
    svg = dir_.read("perinc.svg");
    // The scale now reaches 1,000,000, so 1,000 lies three of six decades up and loses the
    // lightest colour.
    EXPECT_NE(fill_at(svg, "2.250", "25.000"), "#fce721");
    EXPECT_EQ(fill_at(svg, "6.050", "55.000"), "#fce721");
    EXPECT_EQ(bar_labels_of(svg).back(), "1,000,000");
    // The option changes the colour range only; the hatching stays, while the note about cells
    // left out goes.
    EXPECT_EQ(count_of(svg, "<rect class=\"catch-all\""), 18u);
    EXPECT_EQ(text_of(svg, "note").find("left out of the colour range"), std::string::npos);

    // Counts in the catch-alls alone still make a scale.
    dir_.write("only.sal", perinc_table({{60 * 18 + 5, 40}, {60 * 18 + 6, 400}}));
    ASSERT_EQ(mapa({"map", "only.sal"}).status, 0);
    // With nothing outside the catch-alls the range falls back on their counts. It begins and ends
    // at the counts themselves, 40 and 400, and the power of ten between them is labelled too.
    EXPECT_EQ(bar_labels_of(dir_.read("only.svg")), (std::vector<std::string>{"40", "100", "400"}));
}

TEST_F(Mapa, ColoursTheMapsOfDifferentRunsAlikeOnAGivenRange)
{
    dir_.write("a.sal", perinc_table({{0, 10}, {1, 500}}));
    dir_.write("b.sal", perinc_table({{0, 10}, {1, 50'000}}));
    ASSERT_EQ(mapa({"map", "a.sal"}).status, 0);
    ASSERT_EQ(mapa({"map", "b.sal"}).status, 0);
    // 500 and 50,000 get the same colour since each is the greatest of its own table. That is the
    // difficulty the given range answers.
    EXPECT_EQ(fill_at(dir_.read("a.svg"), "0.050", "15.000"), fill_at(dir_.read("b.svg"), "0.050", "15.000"))
        << "each map's greatest count at its light end";
    ASSERT_EQ(mapa({"map", "--force", "--range", "1:100000", "a.sal"}).status, 0);
    ASSERT_EQ(mapa({"map", "--force", "--range", "1:100000", "b.sal"}).status, 0);
    const std::string a = dir_.read("a.svg"), b = dir_.read("b.svg");
    // On one range, equal counts have equal colours (10 in both maps) and different counts can be
    // told apart (500 and 50,000).
    EXPECT_EQ(fill_at(a, "0.050", "5.000"), fill_at(b, "0.050", "5.000"));
    EXPECT_NE(fill_at(a, "0.050", "15.000"), fill_at(b, "0.050", "15.000"));
    EXPECT_EQ(bar_labels_of(a), (std::vector<std::string>{"1", "10", "100", "1,000", "10,000", "100,000"}));

    // Counts beyond the range take its ends' colours, and the note says so.
    ASSERT_EQ(mapa({"map", "--force", "--range", "20:100", "a.sal"}).status, 0);
    const std::string narrow = dir_.read("a.svg");
    // The range 20:100 leaves both counts of a.sal outside: 10 is held at the dark end and 500 at
    // the light end.
    EXPECT_EQ(fill_at(narrow, "0.050", "5.000"), "#470155");
    EXPECT_EQ(fill_at(narrow, "0.050", "15.000"), "#fce721");
    EXPECT_NE(text_of(narrow, "note").find("beyond the colour bar's ends"), std::string::npos);

    // Halfway up a linear 0:100 is 50; up a logarithmic 1:100, 10.
    dir_.write("c.sal", perinc_table({{0, 50}, {1, 10}}));
    ASSERT_EQ(mapa({"map", "-o", "linear.svg", "--linear", "--range", "0:100", "c.sal"}).status, 0);
    ASSERT_EQ(mapa({"map", "-o", "log.svg", "--range", "1:100", "c.sal"}).status, 0);
    const std::string linear = dir_.read("linear.svg");
    // Cell 0 holds 50 and cell 1 holds 10. Both are at one half of their scales, 50 / 100 and log
    // 10 / log 100, so the two maps have to agree on the colour.
    EXPECT_EQ(fill_at(linear, "0.050", "5.000"), fill_at(dir_.read("log.svg"), "0.050", "15.000"));
    // A linear scale may begin at 0, which a logarithmic one refuses, and its labels go in even
    // steps instead of powers of ten.
    EXPECT_EQ(bar_labels_of(linear), (std::vector<std::string>{"0", "20", "40", "60", "80", "100"}));
    EXPECT_NE(linear.find(">count, linear<"), std::string::npos);
}

TEST_F(Mapa, SaysNoCountsForATableOfZeros)
{
    dir_.write("zeros.sal", perinc_table({}));
    ASSERT_EQ(mapa({"map", "zeros.sal"}).status, 0);
    const std::string svg = dir_.read("zeros.svg");
    EXPECT_NE(svg.find(">no counts<"), std::string::npos);
    // Without counts there is no range to draw, so the words stand in place of the colour bar and
    // its labels.
    EXPECT_EQ(svg.find("<rect class=\"bar\""), std::string::npos);
    EXPECT_EQ(bar_labels_of(svg), std::vector<std::string>{});
    EXPECT_TRUE(title_of(svg).ends_with("total 0"));
}

TEST_F(Mapa, DrawsSeveralTablesAsTheirSumAndSaysHowMany)
{
    dir_.write("a.sal", perinc_table({{0, 1}, {40, 2}}));
    dir_.write("b.sal", perinc_table({{0, 10}}));
    dir_.write("c.sal", perinc_table({{40, 100}}));
    ASSERT_EQ(mapa({"map", "-o", "all.svg", "a.sal", "b.sal", "c.sal"}).status, 0);
    const std::string svg = dir_.read("all.svg");
    // The title takes the first table's name and says how many were summed: 1 + 2 + 10 + 100 =
    // 113.
    EXPECT_EQ(title_of(svg), "a.sal (sum of 3 tables): residence counts over q and i, total 113");
    std::map<std::string, long long> found;
    for (const map_cell& cell : cells_of(svg))
        if (cell.count != 0)
            found[cell.x + " " + cell.y] = cell.count;
    // Cell 0 adds 1 + 10 and cell 40, at q 0.25 and i 45 (40 = 2 * 18 + 4), adds 2 + 100.
    EXPECT_EQ(found, (std::map<std::string, long long>{{"0.050 5.000", 11}, {"0.250 45.000", 102}}));

    dir_.write("other.sal", recperinc_table({}));
    // Several tables on map are held to the same rule as on sum: all of one kind, and the first
    // that differs from the first table is named.
    const child_result mixed = mapa({"map", "-o", "mixed.svg", "a.sal", "other.sal"});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_TRUE(mixed.errors.starts_with("estados-mapa: other.sal:1: a table of another kind than a.sal"));
    EXPECT_FALSE(dir_.exists("mixed.svg"));
}

TEST_F(Mapa, BreaksALongTitleIntoLinesWithinThePicture)
{
    // Ninety of the widest letters without a blank leave no place to break the line, so the
    // program has to cut the name itself.
    const std::string name = std::string(90, 'W') + " of run 12.sal";
    dir_.write(name, perinc_table({{0, 2'000'000'000}, {1, 2'000'000'000}}));
    ASSERT_EQ(mapa({"map", "-o", "m.svg", name}).status, 0);
    const std::string svg = dir_.read("m.svg");
    const std::string title = title_of(svg);
    EXPECT_TRUE(title.ends_with(" of run 12.sal: residence counts over q and i, total 4,000,000,000")) << title;
    std::string letters = title.substr(0, title.find(" of run"));
    // title_of joins lines by blanks, so each cut in the name shows as a blank. With the blanks
    // taken out, the ninety letters have to be there in full, none lost or doubled.
    std::erase(letters, ' ');
    EXPECT_EQ(letters, std::string(90, 'W')) << "the name cut over lines of its own";
    // "<tspan" matches opening tags only, so this counts lines, and the search starts at the title
    // to pass over earlier text.
    EXPECT_GE(count_of(svg.substr(svg.find("<text class=\"title\""), 3000), "<tspan"), 4u);

    // The counts are the same as before, so the two maps differ in the length of the name alone.
    dir_.write("short.sal", perinc_table({{0, 2'000'000'000}, {1, 2'000'000'000}}));
    ASSERT_EQ(mapa({"map", "short.sal"}).status, 0);
    const std::regex width("<svg [^>]*width=\"([0-9.]+)\"");
    std::smatch long_width, short_width;
    // The matches point into the searched strings, so both SVG texts are kept in variables until
    // the widths have been compared.
    const std::string short_svg = dir_.read("short.svg");
    ASSERT_TRUE(std::regex_search(svg, long_width, width));
    ASSERT_TRUE(std::regex_search(short_svg, short_width, width));
    EXPECT_EQ(long_width[1], short_width[1]) << "the picture keeps its width";
}

/// The width and height of a PNG image, from its header.
std::pair<unsigned, unsigned> png_size(const std::string& png)
{
    // The bytes go through unsigned char, since a plain char above 127 could be negative and spoil
    // the value. The bytes 00 00 03 20 give 3 * 256 + 32 = 800.
    auto big_endian = [&](std::size_t at) {
        unsigned value = 0;
        for (std::size_t k = 0; k < 4; ++k)
            value = value << 8 | static_cast<unsigned char>(png[at + k]);
        return value;
    };
    // A PNG has 8 bytes of signature, then the length and name of its first chunk in 4 bytes each,
    // so the width is at byte 16 and the height at byte 20. The text needs at least 24 bytes.
    return {big_endian(16), big_endian(20)};
}

TEST_F(Mapa, RendersTheSvgAsPngAndPdf)
{
    // A plain if, not #if, so the test is compiled in both builds; GTEST_SKIP then returns from
    // it.
    if (!ESTADOS_MAP_PICTURES)
        GTEST_SKIP() << "built without librsvg and cairo (ESTADOS_WITH_LIBRSVG): maps are SVG only";
    dir_.write("recperinc.sal", recperinc_table({{5, 3}, {700, 9}}));
    for (const char* output : {"m.svg", "m.png", "m.PDF"})
        ASSERT_EQ(mapa({"map", "-o", output, "recperinc.sal"}).status, 0) << output;
    const std::string svg = dir_.read("m.svg");
    std::smatch size;
    ASSERT_TRUE(std::regex_search(svg, size, std::regex("<svg [^>]*width=\"([0-9.]+)\" height=\"([0-9.]+)\"")));
    const double width = std::stod(size[1]), height = std::stod(size[2]);

    const std::string png = dir_.read("m.png");
    ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n"));
    // The SVG's size may have a fraction, while a PNG has whole pixels. Rounding up keeps the last
    // partial row and column.
    EXPECT_EQ(png_size(png), std::pair(static_cast<unsigned>(std::ceil(width)), static_cast<unsigned>(std::ceil(height))));
    const std::string pdf = dir_.read("m.PDF");
    ASSERT_TRUE(pdf.starts_with("%PDF-"));
    char media_box[64];
    // PDF measures in points, 72 to the inch, and the SVG in pixels, 96 to the inch, so the factor
    // is 72 / 96 = 0.75: 800 pixels become 600 points.
    std::snprintf(media_box, sizeof media_box, "/MediaBox [ 0 0 %g %g ]", width * 0.75, height * 0.75);
    EXPECT_NE(pdf.find(media_box), std::string::npos) << media_box << " (96 pixels to the inch)";

    // CMake leaves a value ending in NOTFOUND when it does not find a program. The checks above
    // have already run by then; only the second opinion of `file` is skipped.
    if (std::string(FILE_PROGRAM_PATH).ends_with("NOTFOUND") || std::string(FILE_PROGRAM_PATH).empty())
        GTEST_SKIP() << "no `file` program to name the forms";
    const struct {
        const char* name;
        std::string form;
    } forms[] = {
        {"m.png", "PNG image data, " + std::to_string(png_size(png).first) + " x " +
                      std::to_string(png_size(png).second)},
        {"m.PDF", "PDF document"},
    };
    for (const auto& [name, form] : forms) {
        child_options options;
        options.working_directory = dir_.path();
        // With -b the program leaves the file's name out, so its answer starts with the form
        // itself.
        options.arguments = {"-b", name};
        const child_result named = run_child(FILE_PROGRAM_PATH, options);
        EXPECT_TRUE(named.output.starts_with(form)) << named.output;
    }
}

}  // namespace
}  // namespace estados
