// estados-mapa run as its users run it: sums checked against known totals,
// every refusal, and the maps' cells read back from the SVG.

#include "support/child_process.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace estados {
namespace {

using namespace estados::testing;

// The spacing is part of each caption: one of the cases below swaps in the same three letters with
// single blanks between them and expects the table to be refused.
constexpr const char* perinc_caption = "      q         i            N";
constexpr const char* recperinc_caption = "       1/a       q         i            N";

/// A table in the tools' layout over q (61 cells) and i (18 cells), with the
/// counts given by cell and 0 elsewhere.
std::string perinc_table(const std::map<int, long long>& counts, const char* line_end = "\r\n")
{
    std::string text = std::string(perinc_caption) + line_end;
    for (int q = 0; q < 61; ++q) {
        for (int i = 0; i < 18; ++i) {
            // The key is the row's index with i running fastest: 100 = 5 * 18 + 10 is the row q
            // 0.550, i 105.000, and 1097 = 60 * 18 + 17 is the last row.
            const auto named = counts.find(q * 18 + i);
            char row[64];
            // Three fields of ten make a row of 30 characters, 32 bytes with CR LF. The width is a
            // minimum, so a count of eleven digits would widen the row instead of failing; callers
            // must give counts of at most ten digits.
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
                // 1/a runs slowest and i fastest, so the last cell is (20 * 61 + 60) * 18 + 17 =
                // 23057. The order of the loops must agree with this formula, because the rows are
                // written in loop order.
                const int cell = (r * 61 + q) * 18 + i;
                const auto named = counts.find(cell);
                char row[64];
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

class Mapa : public ::testing::Test {
protected:
    // Runs the program inside the test's own scratch directory, so the bare file names in the
    // arguments are the same files that dir_ writes and reads.
    child_result mapa(std::vector<std::string> arguments)
    {
        child_options options;
        options.working_directory = dir_.path();
        options.arguments = std::move(arguments);
        return run_child(MAPA_PATH, options);
    }

    // GoogleTest builds a new fixture for each test, so files left by one test are not seen by
    // another. Within one test they stay, and several tests build on files from their earlier
    // steps.
    scratch_dir dir_;
};

TEST_F(Mapa, SumsTablesCellByCellInTheToolsLayout)
{
    // Cell 0 adds up to 5 + 7 + 1 = 13. Cell 1097 adds up to 4,147,483,648, which is beyond a
    // signed 32-bit integer yet still fits the ten-character field. Cells 100 and 101 are each
    // named in one table alone, so a shift by one row would show.
    dir_.write("a.sal", perinc_table({{0, 5}, {100, 1}, {1097, 2'000'000'000}}));
    dir_.write("b.sal", perinc_table({{0, 7}, {101, 3}, {1097, 2'000'000'000}}, "\n"));  // LF line ends
    dir_.write("c.sal", perinc_table({{0, 1}, {1097, 147'483'648}}));
    const child_result result = mapa({"sum", "-o", "total.sal", "a.sal", "b.sal", "c.sal"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    // The whole file is compared, so this also fixes the CR LF line ends of the sum, although
    // b.sal came with LF.
    EXPECT_EQ(dir_.read("total.sal"), perinc_table({{0, 13}, {100, 1}, {101, 3}, {1097, 4'147'483'648}}));
    // An input must come through unchanged, its LF line ends included.
    EXPECT_EQ(dir_.read("b.sal"), perinc_table({{0, 7}, {101, 3}, {1097, 2'000'000'000}}, "\n"));
}

TEST_F(Mapa, WritesAsterisksWhereASumDoesNotFitItsField)
{
    // The two cells lie on either side of the field's limit: 9,999,999,999 + 1 needs eleven digits
    // and becomes ten asterisks, while 9,999,999,998 + 1 is the largest count that fits. The
    // latter leaves no blank after the centre, hence "45.0009999999999". Overflow is not an error
    // here: the status stays 0.
    dir_.write("a.sal", perinc_table({{3, 9'999'999'999}, {4, 9'999'999'998}}));
    dir_.write("b.sal", perinc_table({{3, 1}, {4, 1}}));
    ASSERT_EQ(mapa({"sum", "-o", "total.sal", "a.sal", "b.sal"}).status, 0);
    const std::string total = dir_.read("total.sal");
    EXPECT_NE(total.find("     0.050    35.000**********\r\n"), std::string::npos);
    EXPECT_NE(total.find("     0.050    45.0009999999999\r\n"), std::string::npos);
}

TEST_F(Mapa, RefusesEveryDamagedTableWithOneLineAndWritesNothing)
{
    // The count of 1 in cell 0 makes this table contain row_2 exactly as spelled below; row_3 is
    // the empty cell after it.
    const std::string good = perinc_table({{0, 1}});
    const std::string row_2 = "     0.050     5.000         1\r\n";
    const std::string row_3 = "     0.050    15.000         0\r\n";
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        // Works on a copy and changes the first match. The text in `from` must occur in the table:
        // otherwise find returns npos and replace throws std::out_of_range.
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The good table comes first on the command line, so the fault lies in the second table
        // and the message has to name b.sal.
        dir_.write("a.sal", good);
        dir_.write("b.sal", c.second_table);
        const child_result result = mapa({"sum", "-o", "total.sal", "a.sal", "b.sal"});
        EXPECT_EQ(result.status, 1);
        // The expected text is a prefix, which leaves the rest of the message free; the next check
        // still holds it to a single line.
        EXPECT_TRUE(result.errors.starts_with("estados-mapa: " + c.error)) << result.errors;
        EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
        // All cases share one directory, so this also relies on no earlier case having left a
        // total.sal behind.
        EXPECT_FALSE(dir_.exists("total.sal"));
        EXPECT_EQ(dir_.read("b.sal"), c.second_table);
    }
}

TEST_F(Mapa, SumsCountsWrittenAsAsterisksIntoAsterisks)
{
    dir_.write("a.sal", perinc_table({{3, 5}}));
    std::string beyond = perinc_table({{3, 5}});
    const std::string row = "     0.050    35.000         5\r\n";
    // The replacement is as wide as the row it replaces, so the table keeps its layout and differs
    // from a valid one in nothing but the count.
    beyond.replace(beyond.find(row), row.size(), "     0.050    35.000**********\r\n");
    dir_.write("b.sal", beyond);
    ASSERT_EQ(mapa({"sum", "-o", "total.sal", "a.sal", "b.sal"}).status, 0);
    // 5 plus a count known just to be too large stays too large, and every other cell is 0 + 0, so
    // the sum must equal the second table byte for byte.
    EXPECT_EQ(dir_.read("total.sal"), beyond);
    ASSERT_EQ(mapa({"map", "b.sal"}).status, 0);
    // The map was asked for without -o, so its name is the table's with .svg for its ending. With
    // one count unknown, the total can be given as a lower bound and no more.
    EXPECT_NE(dir_.read("b.svg").find("total more than 10,000,000,000"), std::string::npos);
}

TEST_F(Mapa, ReadsTheTablesTheToolsWrite)
{
    // Two heading lines, then the time and the number of bodies, then one line for each body. q is
    // a(1 - e): 2.3 * 0.9 = 2.07 for bodies 10 and 12, and 40 * 0.5 = 20 for body 11, which lies
    // beyond the table and goes into its last q cell.
    std::string snapshot = "h\nh\n0.0 3\n10 2.3 0.1 25 0 0 0\n11 40 0.5 95 0 0 0\n12 2.3 0.1 25 0 0 0\n";
    dir_.write("orbitas.sal", snapshot);
    child_options options;
    options.working_directory = dir_.path();
    ASSERT_EQ(run_child(PERINC_PATH, options).status, 0);
    // Naming one file twice is allowed and counts it twice: the two bodies that share a cell give
    // 4 and the single one gives 2.
    ASSERT_EQ(mapa({"sum", "-o", "twice.sal", "perinc.sal", "perinc.sal"}).status, 0);
    // q = 2.07 (cell 20) at i 25 (cell 2), q = 20 (the last cell) at i 95 (cell 9).
    EXPECT_EQ(dir_.read("twice.sal"), perinc_table({{20 * 18 + 2, 4}, {60 * 18 + 9, 2}}));
    ASSERT_EQ(mapa({"map", "perinc.sal"}).status, 0);
    const std::string svg = dir_.read("perinc.svg");
    // The angle brackets tie most labels to the complete text of an SVG element, so a longer text
    // that merely contains the label does not pass.
    for (const char* label : {">q (AU)<", ">i (degrees)<", ">count<", ">0 (empty)<", "total 3<"})
        EXPECT_NE(svg.find(label), std::string::npos) << label;
}

TEST_F(Mapa, RefusesToMapADamagedTableOrToReplaceAMapUnlessTold)
{
    // 500 bytes hold far fewer than the 1098 rows of 32 bytes, so the table breaks off early.
    dir_.write("bad.sal", perinc_table({}).substr(0, 500));
    child_result result = mapa({"map", "bad.sal"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.errors.starts_with("estados-mapa: bad.sal:")) << result.errors;
    EXPECT_FALSE(dir_.exists("bad.svg"));

    dir_.write("perinc.sal", perinc_table({{0, 1}}));
    // The table beside it is valid, so the existing map is the one reason left for the refusal.
    // Its odd content shows afterwards whether the file was touched.
    dir_.write("perinc.svg", "an older map");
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
    dir_.write("total.sal", "old");
    child_result result = mapa({"sum", "-o", "total.sal", "a.sal", "a.sal"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "estados-mapa: total.sal: exists already; give --force to replace it\n");
    EXPECT_EQ(dir_.read("total.sal"), "old");

    // This step also prepares the next one: it turns total.sal from the word "old" into a valid
    // table.
    result = mapa({"sum", "--force", "-o", "total.sal", "a.sal", "a.sal"});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(dir_.read("total.sal"), perinc_table({{5, 4}}));

    // Both inputs are valid tables by now, so the refusal can come from nothing but the output
    // being an input. --force lifts the ban on replacing files, but not this one.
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
    // ESTADOS_VERSION is joined to its neighbours as adjacent string literals, so it must be
    // defined as a quoted literal.
    EXPECT_EQ(result.output, "estados-mapa " ESTADOS_VERSION "\n");
#if !defined(_WIN32)
    // Help that never reached its reader is no success.
    for (const char* option : {"--version", "--help"}) {
        child_options full;
        full.working_directory = dir_.path();
        full.arguments = {option};
        // Writes to /dev/full fail with ENOSPC. Output is usually buffered, so the program sees
        // the failure only if it checks the stream after flushing it.
        full.stdout_path = "/dev/full";
        result = run_child(MAPA_PATH, full);
        EXPECT_EQ(result.status, 1) << option;
        EXPECT_EQ(result.errors, "estados-mapa: standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
    }
#endif
    // Status 2 marks a wrong command line, status 1 a refused or failed job. No a.sal exists in
    // this test's directory, so getting 2 also shows that the command line is judged before a
    // table is opened. In the last case the fault is an output ending that names no export format.
    const std::vector<std::string> misuses[] = {
        {},
        {"draw", "a.sal"},
        {"sum", "a.sal"},
        {"map"},
        {"map", "--colour", "a.sal"},
        {"map", "a.sal", "b.sal"},
        {"export", "a.sal", "b.sal"},
        {"export", "-o", "a.txt", "a.sal"}};
    for (const auto& arguments : misuses) {
        result = mapa(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(result.errors.starts_with("estados-mapa: ")) << result.errors;
        EXPECT_NE(result.errors.find("usage: "), std::string::npos);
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
                                     // The quotation stops after 60 bytes of the line, counted
                                     // before escaping: the coloured text and the bell take 12,
                                     // which leaves 48 of the hundred 0xff bytes. The dots after
                                     // the closing quote mark the cut.
                                     for (int k = 0; k < 48; ++k)
                                         escaped += "\\xff";
                                     return escaped;
                                 }() +
                                 "\"...\n");
    EXPECT_FALSE(dir_.exists("binary.svg"));

    // A file's name with a line end and an escape sequence stays on one line.
    const child_result named = mapa({"map", "a\nb\x1b[2J.sal"});
    // No file of this name was written, so the run fails on opening it. The line end in the name
    // has to appear as \x0a, or the message would break into two lines.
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
    // Ten bytes come before the header: six of magic, two of version, two of length. One more is
    // kept for the closing line end. `size` must leave room for all of this, since the subtraction
    // is unsigned and would wrap to a huge padding.
    header.append(size - 10 - header.size() - 1, ' ');
    header += '\n';
    // The length 8 is given because the version's zero byte would otherwise end the literal. The
    // header's length is written as one byte and a zero, which holds up to 255; with a size of 128
    // it is 118.
    std::string bytes = std::string("\x93NUMPY\x01\x00", 8) + static_cast<char>(header.size()) + '\0' + header;
    // Shifting takes the lowest byte first whatever the byte order of the machine: 1,234,567,890
    // is 0x499602D2 and gives D2 02 96 49 and four zeros.
    for (long long count : counts)
        for (int k = 0; k < 8; ++k)
            bytes += static_cast<char>((static_cast<unsigned long long>(count) >> (8 * k)) & 0xFF);
    return bytes;
}

TEST_F(Mapa, ExportsATableAsAnNpyArrayAndAsCsv)
{
    // Ten-digit counts fill their field and touch the centre before them.
    dir_.write("perinc.sal", perinc_table({{0, 7}, {19, 9'999'999'999}, {1097, 1'234'567'890}}, "\n"));
    ASSERT_EQ(mapa({"export", "perinc.sal"}).status, 0);
    std::vector<long long> counts(61 * 18, 0);
    counts[0] = 7;
    // Index 19 = 1 * 18 + 1 is the cell at q 0.150, i 15.000. The array keeps the order of the
    // rows, so the indices of the table serve here unchanged.
    counts[19] = 9'999'999'999;
    counts[1097] = 1'234'567'890;
    EXPECT_EQ(dir_.read("perinc.npy"), npy_bytes("(61, 18)", 128, counts));

    // The ending of the output's name chooses the format; without -o, as above, the result is a
    // .npy file named after the table.
    ASSERT_EQ(mapa({"export", "-o", "perinc.csv", "perinc.sal"}).status, 0);
    const std::string csv = dir_.read("perinc.csv");
    EXPECT_TRUE(csv.starts_with("q,i,N\n0.050,5.000,7\n0.050,15.000,0\n")) << csv.substr(0, 60);
    // In the table this row reads "15.0009999999999", so the fields have to be split by their
    // width and not at blanks.
    EXPECT_NE(csv.find("\n0.150,15.000,9999999999\n"), std::string::npos);
    EXPECT_TRUE(csv.ends_with("\n6.050,175.000,1234567890\n"));
    // One heading line and 1098 cells: empty cells are exported too.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 61 * 18);

    // The very last cell is filled, so a wrong order or length of the axes would move the 3 away
    // from the end of the array.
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

    // The input itself is named .csv here: a table is known by its content, and the ending matters
    // for the output alone. That lets input and output be one file, which --force must not permit.
    dir_.write("table.csv", perinc_table({{0, 1}}));
    result = mapa({"export", "--force", "-o", "table.csv", "table.csv"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "estados-mapa: table.csv: is one of the tables read; it is never written over\n");
    EXPECT_EQ(dir_.read("table.csv"), perinc_table({{0, 1}}));
}

/// The cells of a map: data-x, data-y, data-count and fill of each rect of class "cell".
struct map_cell {
    // The places stay as text, exactly as the SVG spells them, so they can serve as map keys
    // without comparing floating-point numbers.
    std::string x, y, fill;
    long long count;
};

std::vector<map_cell> cells_of(const std::string& svg)
{
    std::vector<map_cell> cells;
    // The attributes must stand in this order. A cell written otherwise is passed over without an
    // error, which is why callers check the number of cells first.
    const std::regex cell("<rect class=\"cell\" [^>]*fill=\"(#[0-9a-f]{6})\" data-x=\"([0-9.]+)\" data-y=\"([0-9.]+)\" "
                          "data-count=\"([0-9]+)\">");
    // The regex must outlive the loop, because the iterator keeps a pointer to it. The fill is the
    // first group in the SVG but the third member of map_cell, hence the changed order.
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), cell); it != std::sregex_iterator(); ++it)
        cells.push_back({(*it)[2], (*it)[3], (*it)[1], std::stoll((*it)[4])});
    return cells;
}

/// The perceived lightness of "#rrggbb", enough to order the palette's colours.
double lightness(const std::string& fill)
{
    const unsigned long rgb = std::stoul(fill.substr(1), nullptr, 16);
    // Weighs the raw channel values without undoing their gamma, which suffices for ordering:
    // "#470155" gives about 21.9 and "#fce721" about 221.2.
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
    EXPECT_NE(svg.find("perinc.sal: residence counts over q and i, total 1,063"), std::string::npos);

    const std::vector<map_cell> cells = cells_of(svg);
    ASSERT_EQ(cells.size(), 61u * 18u);
    std::map<std::pair<std::string, std::string>, map_cell> by_place;
    for (const map_cell& cell : cells)
        by_place[{cell.x, cell.y}] = cell;
    // operator[] adds an empty entry with count 0 for a place not drawn, so the count checks below
    // catch a missing cell. Such insertions do not disturb references already taken from a
    // std::map.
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
    // Checked both ways: grey stands for an empty cell, and a cell with even a single count must
    // not look empty.
    for (const map_cell& cell : cells) {
        if (cell.count == 0)
            EXPECT_EQ(cell.fill, "#e8e8e8") << cell.x << " " << cell.y;
        else
            EXPECT_NE(cell.fill, "#e8e8e8");
    }
}

TEST_F(Mapa, DrawsAThreeAxisTableAsItsThreeSums)
{
    const int r = 3, q = 22, i = 2;
    // The two cells differ in i alone: 5 at i 25 and 2 at i 45, both at 1/a 0.035 and q 2.25. They
    // merge into 7 in the sum over i and stay apart in the other two.
    dir_.write("recperinc.sal", recperinc_table({{(r * 61 + q) * 18 + i, 5}, {(r * 61 + q) * 18 + 4, 2}}));
    ASSERT_EQ(mapa({"map", "-o", "map.svg", "recperinc.sal"}).status, 0);
    const std::string svg = dir_.read("map.svg");
    const std::vector<map_cell> cells = cells_of(svg);
    // One map for each pair of axes, drawn with its empty cells: 1281 + 378 + 1098 = 2757.
    ASSERT_EQ(cells.size(), 21u * 61u + 21u * 18u + 61u * 18u);
    for (const char* heading : {"summed over i", "summed over q", "summed over 1/a"})
        EXPECT_NE(svg.find(heading), std::string::npos) << heading;
    std::map<std::string, long long> found;  // "x y" -> count, over all three maps
    // The maps share one dictionary, where an equal pair of centres would overwrite an earlier
    // one; the five filled cells expected here all have different pairs.
    for (const map_cell& cell : cells)
        if (cell.count != 0)
            found[cell.x + " " + cell.y] = cell.count;
    const std::map<std::string, long long> expected = {
        {"0.035 2.250", 7},  // over i
        {"0.035 25.000", 5},  // over q
        {"0.035 45.000", 2}, {"2.250 25.000", 5},  // over 1/a
        {"2.250 45.000", 2},
    };
    // Comparing the whole dictionary also catches a filled cell where none should be.
    EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace estados
