/*
 * Checks snapshot_reader on files written as `orbitas.sal` in a scratch directory: two header
 * lines, then block headers that give the count of body records after them. The hand-written cases
 * compare what the reader holds after a read with an expected record, and run malformed input in a
 * child process whose exit code and report are matched. The generated cases need no expected
 * values: a seeded generator writes a file, the full rules read it once as the reference, and both
 * fast paths must give the same bits and the same offsets. The usual order of calls is open, skip
 * two header lines, then read. The reader holds one record between reads, and a null value or a
 * slash leaves fields of it as they were, so what was read before can show in the next result.
 */
#include "snapshot_reader.h"

#include "support/child_process.h"
#include "support/regex_text.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace estados {
namespace {

using testing::digits_pattern;
using testing::literally;
using testing::scratch_dir;
using testing::working_directory;

// A plain pointer, so it can be joined with + to a std::string but not to a literal or another
// pointer. That is why some tests below wrap it, or the text after it, in std::string first.
constexpr const char* two_header_lines = "first header line\nsecond header line\n";

// Stricter than == for zeros and looser for NaNs: 0.0 and -0.0 differ here, while two NaNs count
// as equal whatever their sign and payload. The sign of a parsed "-0" is thus checked, and a NaN
// read from text can be compared at all.
bool same_bits(double x, double y)
{
    // When only y is a NaN the bit comparison already gives false, because the pattern of a number
    // never equals that of a NaN.
    return std::isnan(x) ? std::isnan(y) : std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
}

::testing::AssertionResult same_record(const body_record& actual, const body_record& expected)
{
    // The identifier is an integer and takes ==. The reals go through same_bits, since a
    // conversion that is off by one unit in the last place has to fail.
    if (actual.body_identifier == expected.body_identifier && same_bits(actual.a, expected.a) &&
        same_bits(actual.e, expected.e) && same_bits(actual.i, expected.i) && same_bits(actual.x4, expected.x4) &&
        same_bits(actual.x5, expected.x5) && same_bits(actual.x6, expected.x6))
        return ::testing::AssertionSuccess();
    // The message spells out both records in the order of the fields in the file, so that a value
    // that slid into its neighbour's field can be recognised from the failure alone.
    return ::testing::AssertionFailure() << "read {" << actual.body_identifier << ", " << actual.a << ", " << actual.e
                                         << ", " << actual.i << ", " << actual.x4 << ", " << actual.x5 << ", "
                                         << actual.x6 << "}, expected {" << expected.body_identifier << ", "
                                         << expected.a << ", " << expected.e << ", " << expected.i << ", "
                                         << expected.x4 << ", " << expected.x5 << ", " << expected.x6 << "}";
}

/// Opens `orbitas.sal` and passes its two header lines.
void start_reading(snapshot_reader& reader, unsigned converted_reals = convert_all_reals)
{
    // The three calls have to come in this order: a record read before both header lines are
    // passed would take header text for values. `here()` hands the place of the call to the
    // reader, which names it in its failure reports.
    reader.open_snapshot(here(), converted_reals);
    reader.skip_header_line(here());
    reader.skip_header_line(here());
}

// Gives a test its own directory, makes that the working directory, and holds one reader. The
// reader is never told a path, so the file it opens is the `orbitas.sal` that dir_ wrote there.
class SnapshotReader : public ::testing::Test {
protected:
    // Uses dir_ in the initialiser of cwd_, which works because dir_ is declared first and is
    // therefore already constructed.
    SnapshotReader() : cwd_(dir_.path()) {}

    /// Writes `orbitas.sal` as given and opens it.
    void open_raw(const std::string& bytes)
    {
        // The file has to be complete before the reader opens it, so writing comes first. Header
        // lines are part of `bytes` here, which lets a test choose odd ones.
        dir_.write("orbitas.sal", bytes);
        reader_.open_snapshot(here());
    }

    /// Two header lines, then `records`; leaves the reader at the first record.
    void open_records(const std::string& records)
    {
        // `records` may be empty or lack a final line end; the two header lines always have
        // theirs, so skipping them succeeds in either case.
        open_raw(two_header_lines + records);
        reader_.skip_header_line(here());
        reader_.skip_header_line(here());
    }

    // Reads `count` body records and copies the held record after each one. The copy matters
    // because the reader has a single record that the next read overwrites. An element therefore
    // also shows fields carried over from earlier reads, and not just what its own line said.
    std::vector<body_record> read_bodies(int count)
    {
        std::vector<body_record> records;
        for (int k = 0; k < count; ++k) {
            reader_.read_body_record(here());
            records.push_back(reader_.body());
        }
        // A malformed record or the end of the file does not return here: the reader ends the
        // process, so a returned vector has exactly `count` elements.
        return records;
    }

    // Keep these three in this order. cwd_ is built from dir_, and as members are destroyed in
    // reverse, the reader goes first, then the working directory, then the directory itself.
    scratch_dir dir_;
    working_directory cwd_;
    snapshot_reader reader_;
};

// One input and what it must give. The number of expected records is also the number of reads
// made, so text after the last one is not looked at.
struct body_case {
    const char* name;
    std::string records;
    std::vector<body_record> expected;  // the held record after each read
};

// Runs a table of list-input forms, each with a new reader. The separators are the heart of it: a
// comma or semicolon between values separates, two in a row enclose a null value, a slash ends the
// record, and a line end inside a record counts as a blank.
TEST_F(SnapshotReader, ReadsBodyRecordsByTheFreeFormatRules)
{
    // The record that most cases without null values spell in different ways. Its last three
    // fields are zero, so it cannot show whether a field was kept or never filled; cases about
    // that start from `first`.
    const body_record plain{10, 1.5, 0.2, 12.0, 0, 0, 0};
    // Seven different values, none of them zero, so that a field kept from this record can be told
    // from an unset field and from its neighbours.
    const body_record first{10, 7.0, 0.7, 70.0, 1, 2, 3};
    // A std::string rather than a pointer, so that cases can append a literal to it with +.
    const std::string first_line = "10 7.0 0.7 70.0 1 2 3\n";
    // One case traced: after `first`, "11,,0.3,,,5/" sets the identifier to 11, keeps a at 7.0,
    // sets e to 0.3, keeps i at 70.0 and x4 at 1, sets x5 to 5, and the slash keeps x6 at 3.
    // Commas and semicolons differ at the start of a continuation line: "10 1.5\n,0.2" has no null
    // value because the comma joins the line end, but "10 1.5\n;0.2" has one. Once a comma stands
    // before the line end, a comma after it makes a null value too.
    const body_case cases[] = {
        {"one line", "10 1.5 0.2 12.0 0 0 0\n", {plain}},
        {"split over two lines", "10 1.5 0.2\n12.0 0 0 0\n", {plain}},
        {"split with empty and blank lines between", "10 1.5 0.2\n\n  \t\n   12.0 0 0 0\n", {plain}},
        {"commas", "10, 1.5, 0.2, 12.0, 0, 0, 0\n", {plain}},
        {"semicolons", "10;1.5;0.2;12.0;0;0;0\n", {plain}},
        {"tabs", "10\t1.5\t0.2\t12.0\t0\t0\t0\n", {plain}},
        {"leading blanks and blank lines before the record", "\n \n\t  10 1.5 0.2 12.0 0 0 0\n", {plain}},
        {"CR LF", "10 1.5 0.2 12.0 0 0 0\r\n10 1.5 0.2\r\n12.0 0 0 0\n", {plain, plain}},
        {"the rest of the last line is ignored",
         "10 1.5 0.2 12.0 0 0 0 99 junk\n11 1 2 3 4 5 6\n",
         {plain, {11, 1, 2, 3, 4, 5, 6}}},
        {"a value ends at a slash with the rest ignored", "10 1.5 0.2 12.0 0 0 0/junk\n", {plain}},
        {"null values keep the previous record's fields",
         first_line + "11,,0.3,,,5/\n",
         {first, {11, 7.0, 0.3, 70.0, 1, 5, 3}}},
        {"a comma or semicolon opening a record is a null identifier",
         first_line + ",8.0;9.0 1 2 3 4\n",
         {first, {10, 8.0, 9.0, 1, 2, 3, 4}}},
        {"a slash ends the record", first_line + "10 1.5 /\n", {first, {10, 1.5, 0.7, 70.0, 1, 2, 3}}},
        {"a slash opening a record leaves every field", first_line + "/ 11 1 1 1 1 1 1\n", {first, first}},
        {"a slash opening a continuation line",
         first_line + "11 1.5\n/5 7 8\n",
         {first, {11, 1.5, 0.7, 70.0, 1, 2, 3}}},
        {"a comma first on a continuation line belongs to the line end",
         first_line + "10 1.5\n,0.2 3 4 5 6\n",
         {first, {10, 1.5, 0.2, 3, 4, 5, 6}}},
        {"after a comma a comma first on the next line is a null value",
         first_line + "10 1.5,\n,0.2 3 4 5 6\n",
         {first, {10, 1.5, 0.7, 0.2, 3, 4, 5}}},
        {"a comma, blanks and a line end make one separator",
         first_line + "10 1.5 ,  \n,0.2 3 4 5 6\n",
         {first, {10, 1.5, 0.7, 0.2, 3, 4, 5}}},
        {"a comma alone on a continuation line is passed over with its line",
         first_line + "10 1.5\n , \n0.2 3 4 5 6\n",
         {first, {10, 1.5, 0.2, 3, 4, 5, 6}}},
        {"a semicolon first on a continuation line is a null value",
         first_line + "10 1.5\n;0.2 3 4 5 6\n",
         {first, {10, 1.5, 0.7, 0.2, 3, 4, 5}}},
        {"after a comma a semicolon first on the next line is a null value",
         first_line + "10 1.5,\n;0.2 3 4 5 6\n",
         {first, {10, 1.5, 0.7, 0.2, 3, 4, 5}}},
        {"after a comma a slash first on the next line ends the record",
         first_line + "10 1.5,\n/0.2 3\n",
         {first, {10, 1.5, 0.7, 70.0, 1, 2, 3}}},
        {"a blank line before the record counts as a line end without comma", "  \n,10 1.5 0.2 12.0 0 0 0\n", {plain}},
        {"repeated values",
         "10 6*0.5\n10 7*0.25\n",
         {{10, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {10, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25}}},
        {"repeated null values", first_line + "10 2* 5.0 4 5 6 7\n", {first, {10, 7.0, 0.7, 5.0, 4, 5, 6}}},
        {"the largest repeat count and leading zeros",
         "10 200000000*0.5\n11 0006*-0.5\n",
         {{10, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {11, -0.5, -0.5, -0.5, -0.5, -0.5, -0.5}}},
        {"a repeated identifier fills one item", "1*12 3*1 3*2\n", {{12, 1, 1, 1, 2, 2, 2}}},
        {"a repeat split from its values by a line end", "10 2*4\n3*5 9\n", {{10, 4, 4, 5, 5, 5, 9}}},
        {"the last line without a line end", "10 1.5 0.2 12.0 0 0 0", {plain}},
        {"the special reals",
         "10 Inf -Infinity nan 1e999 -1e999 1e-999\n",
         {{10, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::nan(""),
           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0.0}}},
        {"real forms", "10 1.0D2 1.0d+2 1e2 1+2 100. .5\n", {{10, 100, 100, 100, 100, 100, 0.5}}},
        {"a lone CR separates values like a blank", "10\r1.5 0.2\r12.0 0 0 0\r\n", {plain}},
    };
    for (const body_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each case, since fields held from the case before would otherwise show
        // through null values and slashes.
        snapshot_reader reader;
        dir_.write("orbitas.sal", two_header_lines + c.records);
        start_reading(reader);
        // The records are compared after each read and not at the end, because the next read
        // changes the same held record. The k + 1 in the message counts from one.
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            reader.read_body_record(here());
            EXPECT_TRUE(same_record(reader.body(), c.expected[k])) << "record " << k + 1;
        }
        // Closed before the next case writes `orbitas.sal` again.
        reader.close_snapshot(here());
    }
}

// A slash as the first item ends the record before anything is stored, so what is compared is the
// state of a new reader. The comparison is by bits: the fields have to be +0.0.
TEST_F(SnapshotReader, StartsWithZeroFields)
{
    // The second line has no part in the record; a reader that went on past the slash would take 7
    // as a field and fail the comparison.
    open_records("/\n0.5 7\n");
    EXPECT_TRUE(same_record(read_bodies(1)[0], body_record{}));
}

// One input and the headers it holds. An empty `expected` means that the very first header read
// must already report the end of data.
struct header_case {
    const char* name;
    std::string records;
    std::vector<block_header> expected;  // the headers read before the end of data
};

// The end of data is a normal result for a header read, reported as false, whereas a body record
// cut short by the end of the file is a failure. These cases fix where the one stops and a good
// header begins.
TEST_F(SnapshotReader, ReadsBlockHeadersUntilTheEndOfData)
{
    // What follows the second value on a last line without a line end decides: "0.5 3" and "0.5 3
    // ," are headers, but "0.5 3 x" and "0.5 3 /" count as the end of data. With a line end,
    // further text is passed over, as in the header that shares its line with a body record. Null
    // values keep what the reader holds: "2,,\n" after a count of 5 gives {2.0, 5}, and ",4\n" at
    // the start gives the initial 0.0.
    const header_case cases[] = {
        {"no block", "", {}},
        {"blank lines after the last block", "0.0 2\n\n \n", {{0.0, 2}}},
        {"several blocks", "0.0 2\n100.0 0\n-1 -3\n", {{0.0, 2}, {100.0, 0}, {-1.0, -3}}},
        {"the largest count", "1 2147483647\n", {{1.0, 2147483647}}},
        {"last line without a line end", "0.5 3", {{0.5, 3}}},
        {"a comma before the line end", "0.5 3 ,", {{0.5, 3}}},
        {"more text without a line end is the end of data", "1 1\n0.5 3 x", {{1.0, 1}}},
        {"a slash without a line end is the end of data", "0.5 3 /", {}},
        {"the end of the file between the two values", "0.5\n", {}},
        {"a null block value", ",4\n", {{0.0, 4}}},
        {"a header sharing its line with a body record", "0.5 1 10 1.5 0.2 12.0 0 0 0\n", {{0.5, 1}}},
        {"a null count keeps the previous count", "1 5\n2,,\n", {{1.0, 5}, {2.0, 5}}},
        {"CR LF and LF mixed", "1 1\r\n2 2\n\r\n3 3\r\n", {{1, 1}, {2, 2}, {3, 3}}},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.name);
        snapshot_reader reader;
        dir_.write("orbitas.sal", two_header_lines + c.records);
        start_reading(reader);
        for (const block_header& expected : c.expected) {
            // Stops the test at once if a header is missing, because the two checks below would
            // then look at the header before it.
            ASSERT_TRUE(reader.read_block_header(here()));
            EXPECT_TRUE(same_bits(reader.header().block_value, expected.block_value));
            EXPECT_EQ(reader.header().body_count, expected.body_count);
        }
        EXPECT_FALSE(reader.read_block_header(here()));
        // A second call after the end must not wait, fail or find a header in what is left.
        EXPECT_FALSE(reader.read_block_header(here())) << "the end of data stays";
        reader.close_snapshot(here());
    }
}

// The first header line is empty and the second is over 500 characters with two lone CRs in it.
// Only the LF ends a header line: were a CR taken for a line end, the header read below would
// start at " ab" or "cd" and end the process with a bad real number.
TEST_F(SnapshotReader, SkipsHeaderLinesOfAnyLength)
{
    open_raw("\n" + std::string(500, 'x') + "\r ab\rcd\n1 1\n");
    reader_.skip_header_line(here());
    reader_.skip_header_line(here());
    ASSERT_TRUE(reader_.read_block_header(here()));
    EXPECT_EQ(reader_.header().body_count, 1);
}

TEST_F(SnapshotReader, ReadsTheSameRecordsWhateverTheLayout)
{
    // Thousands of records cross the edges of the read buffer in both layouts.
    std::string plain, spread;
    // Both texts are built from the same records in one pass, so a single list of expected values
    // serves the two of them.
    std::vector<body_record> expected;
    for (int k = 0; k < 30000; ++k) {
        // The fields vary at different rates, with the identifier different in each record, so a
        // record lost or read twice shows at the next comparison.
        const body_record record{10 + k, 1.0 + k * 0.001, k % 100 * 0.01, k % 180 + 0.5, k * 0.1, -k * 0.2, 3e-5 * k};
        expected.push_back(record);
        char line[256];
        // 17 significant digits are enough for a double to come back bit for bit, so the values
        // read can be compared with the originals and not with rounded ones.
        std::snprintf(line, sizeof line, "%d %.17g %.17g %.17g %.17g %.17g %.17g\n", record.body_identifier, record.a,
                      record.e, record.i, record.x4, record.x5, record.x6);
        plain += line;
        // The same record over several lines: a semicolon before a CR LF and an empty line, a line
        // end followed by a comma (one separator, no null value), a lone comma between blanks, and
        // words after the seventh item that are passed over. There are still exactly seven items.
        std::snprintf(line, sizeof line, "\t%d,%.17E;\r\n\n %.17e\t%.17G\r\n,  %.17g , %.17g;%.17g  junk, 1\n",
                      record.body_identifier, record.a, record.e, record.i, record.x4, record.x5, record.x6);
        spread += line;
    }
    for (const std::string* text : {&plain, &spread}) {
        snapshot_reader reader;
        dir_.write("orbitas.sal", two_header_lines + *text);
        start_reading(reader);
        for (const body_record& record : expected) {
            reader.read_body_record(here());
            // An ASSERT, so that one shifted record does not report thousands of mismatches after
            // it.
            ASSERT_TRUE(same_record(reader.body(), record));
        }
        // Shows that nothing was left over: a record split in two or a tail taken for data would
        // give a header or a failure here.
        EXPECT_FALSE(reader.read_block_header(here()));
        reader.close_snapshot(here());
    }
}

// Lays out a file so that one CR LF falls half into the first read and half into the second, then
// checks that the header before it and the record after it are still read whole.
TEST_F(SnapshotReader, ReadsALineEndSplitByTheEdgeOfTheBuffer)
{
    // The CR of the block header's CR LF is the last byte of the first read.
    const std::string head = "a\nb\n0.0 1";
    // Has to agree with the amount the reader takes in its first read with the default buffer,
    // 2^20 = 1048576 bytes. With another buffer size the test would still pass but the CR LF would
    // no longer straddle the edge.
    const std::size_t first_read = std::size_t{1} << 20;
    // `head` has 9 bytes, so 1048576 - 1 - 9 = 1048566 blanks put the CR at index 1048575, the
    // last of the first read, and the LF at the start of the second.
    std::string bytes = head + std::string(first_read - 1 - head.size(), ' ') + "\r\n10 1.5 0.2 12.0 0 0 0\r\n";
    // Guards the arithmetic above, so that a changed `head` cannot quietly move the CR.
    ASSERT_EQ(bytes[first_read - 1], '\r');
    open_raw(bytes);
    reader_.skip_header_line(here());
    reader_.skip_header_line(here());
    ASSERT_TRUE(reader_.read_block_header(here()));
    EXPECT_EQ(reader_.header().body_count, 1);
    EXPECT_TRUE(same_record(read_bodies(1)[0], {10, 1.5, 0.2, 12.0, 0, 0, 0}));
    EXPECT_FALSE(reader_.read_block_header(here()));
}

TEST_F(SnapshotReader, ReadsAValueLongerThanTheBuffer)
{
    // The digits are 25 times 10 to the power -3000002, and the exponent adds 3000001, which
    // leaves 25 * 0.1 = 2.5. Digits and exponent are each far outside the range of a double, so
    // the value comes out right only if the two are combined before rounding, over a text of some
    // three million bytes.
    const std::string huge_a = "0." + std::string(3'000'000, '0') + "25e3000001";
    open_records("10 " + huge_a + " 0.2 12.0 0 0 0\n");
    EXPECT_TRUE(same_record(read_bodies(1)[0], {10, 2.5, 0.2, 12.0, 0, 0, 0}));
}

// Asks for a and i alone. The integers are read regardless, but reals that were not asked for keep
// the 0.0 of a new reader: the block value 9.5, e with 0.2, and the last three with 4, 5 and 6.
TEST_F(SnapshotReader, ConvertsOnlyTheRealsAsked)
{
    dir_.write("orbitas.sal", std::string(two_header_lines) + "9.5 1\n10 1.5 0.2 12.0 4 5 6\n");
    reader_.open_snapshot(here(), convert_a | convert_i);
    reader_.skip_header_line(here());
    reader_.skip_header_line(here());
    ASSERT_TRUE(reader_.read_block_header(here()));
    EXPECT_EQ(reader_.header().body_count, 1);
    // 0.0 and not 9.5: none of the requested conversions covers the block value.
    EXPECT_EQ(reader_.header().block_value, 0.0);
    EXPECT_TRUE(same_record(read_bodies(1)[0], {10, 1.5, 0.0, 12.0, 0, 0, 0}));
}

/// Random text of valid snapshot records, mostly in the plain one-line form,
/// partly in forms that only the full rules read.
class random_snapshot {
public:
    // Adding 1 gives seed 0 a state other than zero, which next() needs: from zero it would return
    // zero for ever.
    explicit random_snapshot(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15 + 1) {}

    // Writes `blocks` blocks with `bodies` records in each. The count in a header has to be the
    // true number, because the reading loop takes that many body records before it looks for the
    // next header.
    std::string text(int blocks, int bodies)
    {
        std::string out = "random snapshot\nheader\n";
        for (int b = 0; b < blocks; ++b) {
            // C++ leaves the order in which the operands of + are evaluated to the compiler, so a
            // seed's text may differ between builds. The tests allow for that: they compare
            // readings of one written file, never a stored text.
            out += real() + separator() + std::to_string(bodies) + tail() + line_end();
            for (int k = 0; k < bodies; ++k) {
                if (pick(20) == 0)
                    out += line_end();  // an empty line before the record
                // An identifier and six pairs of separator and real make seven items. No separator
                // here holds two commas or a slash, and repeat counts are all 1, so the record has
                // seven items whatever is drawn and the next one starts on its own line.
                out += integer();
                for (int item = 0; item < 6; ++item)
                    out += separator() + real();
                out += tail() + line_end();
            }
        }
        return out;
    }

private:
    // A xorshift step. The three shifts with XOR can each be undone, so a state other than zero
    // never turns into zero. The order and sizes of the shifts fix the stream, and with it the
    // files that a seed stands for.
    std::uint64_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // Gives a number from 0 to n - 1; n must not be 0, as it is the divisor.
    unsigned pick(unsigned n) { return static_cast<unsigned>(next() % n); }
    // Takes the length of the array from its type, so a choice added to a list is drawn without
    // another number to change. Repeating an entry, as the lists of signs do with "", raises its
    // share.
    template <std::size_t n>
    const char* one_of(const char* const (&choices)[n])
    {
        return choices[pick(n)];
    }

    // Digits are drawn one by one, so leading zeros occur, and a count of 0 gives an empty text.
    std::string digits(int count)
    {
        std::string text;
        for (int k = 0; k < count; ++k)
            text += static_cast<char>('0' + pick(10));
        return text;
    }

    // One in three has a single digit and the others run from 10 to 1000009, far inside the range
    // of an int: overflow is a failure, and these files must be readable to their end.
    std::string integer()
    {
        const char* const signs[] = {"", "", "", "+", "-"};
        return one_of(signs) + std::to_string(pick(3) == 0 ? pick(10) : 10 + pick(1000000)) + (pick(50) == 0 ? "" : "");
    }

    // Draws one real in a form that the full rules accept. A form that they reject would end the
    // test process, so new ones must be valid, and must stay one item long: the repeats in
    // `specials` all have the count 1, and "1*" is a single null value.
    std::string real()
    {
        const char* const signs[] = {"", "", "", "-", "+"};
        const char* const letters[] = {"E", "e", "D", "d"};
        const char* const exponent_signs[] = {"", "+", "-"};
        const char* const specials[] = {"Inf",
                                        "-Infinity",
                                        "nan",
                                        "1e400",
                                        "-1e-400",
                                        "4.9e-324",
                                        "1.5-3",
                                        "2+2",
                                        "1*",
                                        "1*1.25",
                                        "1*7",
                                        "0.30000000000000004",
                                        "9007199254740993"};
        // Of twelve equal chances, one goes to the special texts, one each to whole numbers, to
        // numbers without whole digits and to numbers that end in their point, two to the long
        // style, and the remaining six to short decimals.
        switch (pick(12)) {
        case 0: return one_of(specials);
        case 1: return one_of(signs) + digits(1 + static_cast<int>(pick(25)));  // up to 25 digits, no point
        case 2: return one_of(signs) + ("." + digits(1 + static_cast<int>(pick(8))));
        case 3: return one_of(signs) + digits(1 + static_cast<int>(pick(4))) + ".";
        case 4:
        case 5:
            // 17 significant digits with an exponent, the long style.
            return one_of(signs) + digits(1) + "." + digits(16) + one_of(letters) + one_of(exponent_signs) +
                   digits(1 + static_cast<int>(pick(3)));
        default:
            // Short decimals.
            return one_of(signs) + digits(1 + static_cast<int>(pick(6))) + "." + digits(1 + static_cast<int>(pick(8)));
        }
    }

    // Seven times in eight a blank, otherwise one of the rarer separators. An entry such as ",,"
    // must not be added here: it would push the last value past the seventh item, and after a
    // later line end that value would start the next record.
    std::string separator()
    {
        const char* const rare[] = {"\t", "  ", ", ", ";", " ,", "\r", "\n", "\r\n  ", ",\n"};
        return pick(8) == 0 ? one_of(rare) : " ";
    }

    // Text after the seventh item, which the reader passes over up to the line end. It can hold
    // words, a further comma or a slash, none of which may change the record before it or the
    // start of the next one.
    std::string tail()
    {
        const char* const tails[] = {"", "", "", "", " ", "  99 junk", " ,", ",", "/", " / 5", "\t"};
        return one_of(tails);
    }

    std::string line_end() { return pick(4) == 0 ? "\r\n" : "\n"; }

    // Never zero, see next().
    std::uint64_t state_;
};

/// Every record of `orbitas.sal` as one way of reading takes it, with the
/// offset after it. One way after the other: all read through one channel.
struct record_read {
    // Tells which of the next two members was filled; the other one is left at its initial value
    // and is not compared.
    bool header;
    block_header block;
    body_record body;
    std::uint64_t offset;
};

// Opens `orbitas.sal` with a reader of the given path and buffer size and lists its records up to
// the end of data. It depends on the counts in the block headers: a count too low would have the
// next body line read as a header, and one too high would run into the header of the next block.
std::vector<record_read> read_every_record(snapshot_reader::record_path path, unsigned converted_reals,
                                           std::size_t buffer_bytes = snapshot_reader::default_buffer_bytes)
{
    snapshot_reader reader(path, buffer_bytes);
    start_reading(reader, converted_reals);
    std::vector<record_read> read;
    while (reader.read_block_header(here())) {
        // The offset is taken straight after the read. Two readings that agree on values but stop
        // at different places, say before and after a passed-over tail, differ in it at that very
        // record and not some records later.
        read.push_back({true, reader.header(), {}, reader.offset()});
        // The count is asked of the reader again at each pass, so reading body records has to
        // leave the held header alone. A count of zero or below gives a block without records.
        for (int k = 0; k < reader.header().body_count; ++k) {
            reader.read_body_record(here());
            read.push_back({false, {}, reader.body(), reader.offset()});
        }
    }
    reader.close_snapshot(here());
    return read;
}

/// Two readings of one file took the same records, bit for bit, and ended them at the same places.
void expect_same_records(const std::vector<record_read>& read, const std::vector<record_read>& expected)
{
    // Must come first, as the loop indexes both lists by the length of one. A failed ASSERT leaves
    // this function alone, and the calling test goes on with its next comparison.
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        // The kind and the offset are compared before the values, so a reading that lost its place
        // is reported as such and not as a wrong number.
        ASSERT_EQ(read[k].header, expected[k].header) << "record " << k;
        ASSERT_EQ(read[k].offset, expected[k].offset) << "record " << k;
        if (expected[k].header) {
            ASSERT_TRUE(same_bits(read[k].block.block_value, expected[k].block.block_value)) << "record " << k;
            ASSERT_EQ(read[k].block.body_count, expected[k].block.body_count) << "record " << k;
        } else {
            ASSERT_TRUE(same_record(read[k].body, expected[k].body)) << "record " << k;
        }
    }
}

/// The fast path, as built for this processor and for any of its family,
/// reads every record as the full rules do.
void expect_fast_paths_read_as_the_full_rules(unsigned converted_reals)
{
    using path = snapshot_reader::record_path;
    // Read once and used as the reference for both fast paths. These checks show agreement between
    // ways of reading; whether the full rules themselves are right rests on the tables with
    // written-out records.
    const std::vector<record_read> full = read_every_record(path::full_rules_only, converted_reals);
    for (path fast_path : {path::fast_first, path::fast_first_baseline}) {
        SCOPED_TRACE(fast_path == path::fast_first ? "fast path" : "baseline fast path");
        expect_same_records(read_every_record(fast_path, converted_reals), full);
    }
}

// Compares the ways of reading on random text, where plain lines and rarer forms follow each other
// in any order, so the fast path has to hand over to the full rules and take up again many times
// in a file.
TEST_F(SnapshotReader, FastPathReadsExactlyAsTheFullRules)
{
    // Every real, and the reals each tool reads: the fast path has a form for each set.
    const unsigned conversions[] = {convert_all_reals, convert_a | convert_e | convert_i, convert_a | convert_i,
                                    convert_a | convert_e};
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        // Seeds 1 to 8 go through the four sets twice: seed 1 takes a, e and i, seed 2 a and i,
        // seed 3 a and e, seed 4 all reals.
        const unsigned converted_reals = conversions[seed % 4];
        SCOPED_TRACE(::testing::Message() << "seed " << seed << ", conversions " << converted_reals);
        // 40 blocks of 250 records, 10000 body records for a seed.
        dir_.write("orbitas.sal", random_snapshot(seed).text(40, 250));
        expect_fast_paths_read_as_the_full_rules(converted_reals);
    }
}

TEST_F(SnapshotReader, ReadsAlikeWithBuffersOfAnySize)
{
    // Small buffers put records, values and line ends across the buffer's edge,
    // and make values longer than the buffer, which are taken piece by piece.
    using path = snapshot_reader::record_path;
    // One block of three records with long values. The first has e = 0.25e-1 behind 200 zeros in
    // the exponent. In the second, "2*" and a hundred fours with D-98 give 44.44... twice, then
    // comes 1 plus half an ulp with one more digit far behind, which has to round up, then a 1 and
    // a slash. The third ends in "3*", so its last three fields keep what the records before left
    // there.
    const std::string long_values =
        std::string("0.0 3\n") + "10 1." + std::string(300, '0') + "1 0.25e-" + std::string(200, '0') + "1 7 0 0 " +
        std::string(150, '9') + "\n000000000000000000000000000012, 2*" + std::string(100, '4') +
        "D-98 ; 1.00000000000000011102230246251565404236316680908203125" + std::string(90, '0') +
        "1 1/\n 11 0.7000000000000000111022302462515654042363166809" + "08203125" + std::string(120, '0') +
        " 0.0 10 3*\n";
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        dir_.write("orbitas.sal", random_snapshot(seed).text(20, 100) + long_values);
        // The reference is read with the default buffer.
        const std::vector<record_read> expected = read_every_record(path::full_rules_only, convert_all_reals);
        // 16 bytes is less than many single values, 61 and 4099 are odd sizes that shift the edge
        // against the lines from one refill to the next, and 256 holds a few short records but not
        // the longest values.
        for (std::size_t buffer_bytes : {std::size_t{16}, std::size_t{61}, std::size_t{256}, std::size_t{4099}}) {
            SCOPED_TRACE(::testing::Message() << "buffer of " << buffer_bytes);
            expect_same_records(read_every_record(path::fast_first, convert_all_reals, buffer_bytes), expected);
            // Converting three reals needs a reference of its own: reals that are not asked for
            // stay at their initial value, so this reading can never equal `expected`. It checks
            // that a value passed over without conversion also ends at the right place when the
            // buffer cuts it.
            expect_same_records(
                read_every_record(path::full_rules_only, convert_a | convert_e | convert_i, buffer_bytes),
                read_every_record(path::full_rules_only, convert_a | convert_e | convert_i));
        }
    }
}

// ---- failures ----------------------------------------------------------

enum class operation { header, body };

// `records` follow the two header lines, `failing` is the read that is repeated until it ends the
// process, and `reason` is the text after "Error: " in the report.
struct failure_case {
    const char* name;
    std::string records;
    operation failing;
    const char* reason;
};

// Returns in no case: the loop ends with the process, so this is for the child of a death test.
// The repetition lets good records stand before the bad one. With operation::header the input must
// hold a real failure, because a header read at the end of data gives false and the loop would go
// on.
void read_until_failure(snapshot_reader& reader, operation failing)
{
    for (;;) {
        if (failing == operation::header)
            reader.read_block_header(here());
        else
            reader.read_body_record(here());
    }
}

/// Reading the snapshot ends the process with the failure report of `reason`.
void expect_read_failure(unsigned converted_reals, operation failing, const std::string& reason,
                         std::size_t buffer_bytes = snapshot_reader::default_buffer_bytes,
                         snapshot_reader::record_path path = snapshot_reader::record_path::fast_first)
{
    // The reader is created inside the statement, so opening, reading and failing all happen in
    // the child and the test process keeps no open snapshot. The pattern is anchored at both ends:
    // the report must be the whole output, with exit code 2. The line in it is matched as digits,
    // as it depends on which call failed.
    EXPECT_EXIT(
        {
            snapshot_reader reader(path, buffer_bytes);
            start_reading(reader, converted_reals);
            read_until_failure(reader, failing);
        },
        ::testing::ExitedWithCode(2),
        "^At line " + std::string(digits_pattern) +
            " of file tests/snapshot_reader_test\\.cpp \\(unit = 1, file = 'orbitas\\.sal'\\)\n" +
            literally("Error: " + reason) + "\n$");
}

// Each entry checks the reason and the item number. Items are counted from 1 with the identifier
// or block value first, so i is item 4 and the count of a header is item 2.
TEST_F(SnapshotReader, ReportsEachMalformedRecordWithItsReason)
{
    // Form is judged before size: "99999999999x" is a bad integer and not an overflow. -2147483648
    // overflows although an int can hold it, since the limit is 2147483647 for either sign. A
    // repeated value keeps the type of the item where it began: "2*3" in a header is read as a
    // real, so the count in item 2 meets a REAL. The text with a NUL gives its length, 18, because
    // a plain literal would end at the NUL. A value cut off by the end of the file, as in "1e", is
    // malformed, not an end of file.
    const failure_case cases[] = {
        {"bad real item 4", "10 1.5 0.2 abc 0 0 0\n", operation::body, "Bad real number in item 4 of list input"},
        {"real count", "1.0 3.0\n", operation::header, "Bad integer for item 2 in list input"},
        {"real identifier", "1e1 1 1 1 1 1 1\n", operation::body, "Bad integer for item 1 in list input"},
        {"count below the least integer", "1.0 -2147483648\n", operation::header,
         "Integer overflow while reading item 2"},
        {"form before size", "1.0 99999999999x\n", operation::header, "Bad integer for item 2 in list input"},
        {"zero repeat", "10 0*0.5\n", operation::body, "Zero repeat count in item 2 of list input"},
        {"repeat beyond the limit", "10 200000001*0.5\n", operation::body,
         "Repeat count overflow in item 2 of list input"},
        {"signed repeat count", "10 -2*0.5\n", operation::body, "Bad real number in item 2 of list input"},
        {"repeat without count", "10 *0.5\n", operation::body, "Bad real number in item 2 of list input"},
        {"repeated value of a bad form", "10 2*x\n", operation::body, "Bad real number in item 2 of list input"},
        {"repeated identifier reaches a real", "2*10 1 1 1 1 1\n", operation::body,
         "Read type INTEGER where REAL was expected for item 2"},
        {"repeated real reaches the count", "2*1.5\n", operation::header,
         "Read type REAL where INTEGER was expected for item 2"},
        {"a repeat takes the type of its first item", "2*3\n", operation::header,
         "Read type REAL where INTEGER was expected for item 2"},
        {"exponent letter Q", "10 1.0Q2 0 0 0 0 0\n", operation::body, "Bad real number in item 2 of list input"},
        {"two points", "10 1 1.5.2 0 0 0 0\n", operation::body, "Bad real number in item 3 of list input"},
        {"exponent without digits", "10 1 1 1e 0 0 0\n", operation::body, "Bad real number in item 4 of list input"},
        {"exponent sign without digits", "10 1 1 1 1.5e+ 0 0\n", operation::body,
         "Bad real number in item 5 of list input"},
        {"partial word", "10 Infinit 0 0 0 0 0\n", operation::body, "Bad real number in item 2 of list input"},
        {"mantissa without digits", "10 . 0 0 0 0 0\n", operation::body, "Bad real number in item 2 of list input"},
        {"exponent of a bare point", "10 1 .e5 0 0 0 0\n", operation::body, "Bad real number in item 3 of list input"},
        {"a form feed inside a value", "10 1.5\f 0 0 0 0 0\n", operation::body,
         "Bad real number in item 2 of list input"},
        {"a NUL inside a value", std::string("10 1.5\0 0 0 0 0 0\n", 18), operation::body,
         "Bad real number in item 2 of list input"},
        {"a malformed block value is a failure too", "x 1\n", operation::header,
         "Bad real number in item 1 of list input"},
        {"end inside a body record", "10 1.5\n", operation::body, "End of file"},
        {"end after a comma that ends a line", "10 1.5,\n", operation::body, "End of file"},
        {"end of an empty file", "", operation::body, "End of file"},
        {"more text and no line end after the last item", "10 1 1 1 1 1 1 junk", operation::body, "End of file"},
        {"a slash and no line end", "10 1 /", operation::body, "End of file"},
        {"a value cut short by the end is malformed, not the end", "10 1 1 1 1 1 1e", operation::body,
         "Bad real number in item 7 of list input"},
        {"a word cut short", "In", operation::header, "Bad real number in item 1 of list input"},
        {"a lone sign cut short", "1 -", operation::header, "Bad integer for item 2 in list input"},
    };
    // The file is written by the test process and stays there for the child, which inherits the
    // working directory.
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        dir_.write("orbitas.sal", two_header_lines + c.records);
        expect_read_failure(convert_all_reals, c.failing, c.reason);
    }
}

TEST_F(SnapshotReader, ReportsValuesLongerThanTheBufferAsItReportsShortOnes)
{
    // With a buffer of 16 bytes every value below is taken piece by piece.
    const std::string zeros(40, '0');
    // Forty digits that do matter, more than the buffer, a double or a 64-bit integer can hold.
    const std::string digits = "1234567890123456789012345678901234567890";
    const failure_case cases[] = {
        {"a star first", "10 *" + digits + " 0 0 0 0 0\n", operation::body, "Bad real number in item 2 of list input"},
        {"repeat count overflow", "10 " + zeros + "200000001*1 0 0 0 0 0\n", operation::body,
         "Repeat count overflow in item 2 of list input"},
        {"zero repeat count", "10 " + zeros + "0*1 0 0 0 0 0\n", operation::body,
         "Zero repeat count in item 2 of list input"},
        {"a repeat count with a letter", "10 1x" + digits + "*1 0 0 0 0 0\n", operation::body,
         "Bad real number in item 2 of list input"},
        {"integer overflow", "-" + zeros + "2147483649 1 0 0 0 0 0\n", operation::body,
         "Integer overflow while reading item 1"},
        {"integer form before size", digits + "x 1 0 0 0 0 0\n", operation::body,
         "Bad integer for item 1 in list input"},
        {"a repeated real reaching an integer", "2*" + zeros + "1.5\n", operation::header,
         "Read type REAL where INTEGER was expected for item 2"},
        {"an exponent without digits", "10 1." + digits + "E+ 0 0 0 0 0\n", operation::body,
         "Bad real number in item 2 of list input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir_.write("orbitas.sal", two_header_lines + c.records);
        // The same case with the smallest and with the default buffer must give the same report:
        // taking a value in pieces must not change which error is found first, nor the item it is
        // charged to.
        expect_read_failure(convert_all_reals, c.failing, c.reason, snapshot_reader::smallest_buffer_bytes);
        expect_read_failure(convert_all_reals, c.failing, c.reason);
    }

    // And what they read well.
    dir_.write("orbitas.sal", two_header_lines + ("0.0 1\n" + zeros + "12 " + zeros + "2*" + zeros + "1.5 " + digits +
                                                  "e-" + zeros + "39 0 0 0\n"));
    // Uses the smallest buffer again, now on a record that is valid, so its values and not a
    // report are checked.
    snapshot_reader reader(snapshot_reader::record_path::fast_first, snapshot_reader::smallest_buffer_bytes);
    start_reading(reader);
    ASSERT_TRUE(reader.read_block_header(here()));
    reader.read_body_record(here());
    // Padding aside, the record says "12 2*1.5", then the forty digits with e-39, then three
    // zeros. The repeat fills a and e, and the forty-digit integer times 10 to the power -39 is
    // 1.2345..., which is i.
    EXPECT_TRUE(
        same_record(reader.body(), {12, 1.5, 1.5, 1.2345678901234567890123456789012345678901234567890, 0, 0, 0}));
}

/// Numbers below `n` from a xorshift stream, for the snapshot generators below.
struct dice {
    // Must not start at zero, where the stream would stay. Public, so that a generator can set it
    // with braces.
    std::uint64_t state;
    // Steps the state, then gives a number from 0 to n - 1. n must not be 0. The steps are those
    // of random_snapshot::next().
    unsigned operator()(unsigned n)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<unsigned>(state % n);
    }

    /// `count` decimal digits drawn at random.
    std::string digits(unsigned count)
    {
        // Leading zeros are as likely as other digits, and a count of 0 gives an empty text, which
        // callers use for a missing whole or fraction part.
        std::string text;
        for (unsigned k = 0; k < count; ++k)
            text += static_cast<char>('0' + (*this)(10));
        return text;
    }
};

/// Short body record lines: unsigned decimals of up to 9 digits a side, mostly
/// plain and within 64 bytes, with every form near them that the full rules
/// read too: signs, exponents, long digit runs, tabs, lone CRs, commas,
/// passed-over tails, CR LF, continuation lines.
std::string short_lines_snapshot(std::uint64_t seed, int records)
{
    dice pick{seed * 0x9E3779B97F4A7C15 + 3};
    auto digits = [&](unsigned count) { return pick.digits(count); };
    // Writes a real that is valid whatever is drawn: there is at least one digit, and an exponent
    // follows only after a mantissa.
    auto real = [&] {
        std::string text;
        switch (pick(24)) {
        case 0: text = "-"; break;
        case 1: text = "+"; break;
        default: break;
        }
        // Mostly 0 to 3 whole digits and 0 to 8 after the point. One time in twelve a side has up
        // to 11 digits, more than the 9 that count as short, so lines on both sides of that limit
        // occur.
        const unsigned whole = pick(12) == 0 ? pick(12) : pick(4);
        const unsigned fraction = pick(12) == 0 ? pick(12) : pick(9);
        text += digits(whole);
        // The point is required when there are no whole digits and optional after whole digits
        // alone. With both counts at 0 one digit is written after it, because "." by itself is a
        // bad real number: 0 and 0 give ".7", 3 and 0 give "123" or, one time in eight, "123.".
        if (whole == 0 || fraction > 0 || pick(8) == 0)
            text += "." + digits(fraction == 0 && whole == 0 ? 1 : fraction);
        if (pick(30) == 0)
            text += (pick(2) == 0 ? "e" : "D-") + digits(1 + pick(2));
        return text;
    };
    // None of these breaks the line or holds two commas, so the number of items stays seven. The
    // index must stay below the five entries of `rare`.
    auto separator = [&] {
        const char* const rare[] = {"\t", "   ", " \r ", ", ", " \t "};
        return std::string(pick(10) == 0 ? rare[pick(5)] : " ");
    };
    std::string text = std::string(two_header_lines) + "0.0 " + std::to_string(records) + "\n";
    for (int k = 0; k < records; ++k) {
        text += std::string(pick(8), ' ');
        const char* const identifier_signs[] = {"", "", "", "", "", "", "", "", "-", "+"};
        text += identifier_signs[pick(10)];
        // Nine random digits reach 999999999 at most and may begin with zeros; the usual
        // identifier is below 100000000. Both stay inside an int, also with a sign.
        text += pick(20) == 0 ? digits(9) : std::to_string(pick(100'000'000));
        // 6 means not continued, as the items run from 0 to 5. One record in 25 breaks before one
        // of its reals; with 0 the first line holds the identifier alone.
        const unsigned continued_after = pick(25) == 0 ? pick(6) : 6;
        for (unsigned item = 0; item < 6; ++item) {
            text += item == continued_after ? "\n " : separator();
            text += real();
        }
        // These come after the seventh item and are passed over, which is why "1.2.3" may stand
        // here though it would be a bad value inside the record.
        const char* const tails[] = {"", "", "", "", "  ", "  words 1.2.3", ", junk", " /", "\t9"};
        text += tails[pick(9)];
        text += pick(5) == 0 ? "\r\n" : "\n";
    }
    return text;
}

/// For seeds 1 to `seeds`, each with one of the sets of reals the tools
/// convert, the fast paths read the snapshot `generate(seed)` as the full rules do.
template <typename generator>
void expect_generated_snapshots_read_as_the_full_rules(scratch_dir& dir, std::uint64_t seeds, generator generate)
{
    // With the index seed % 3, seed 1 takes a and i, seed 2 a and e, seed 3 all three, and so on.
    // Six seeds thus use each set twice.
    const unsigned conversions[] = {convert_a | convert_e | convert_i, convert_a | convert_i, convert_a | convert_e};
    for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
        const unsigned converted_reals = conversions[seed % 3];
        SCOPED_TRACE(::testing::Message() << "seed " << seed << ", conversions " << converted_reals);
        // Written once and then read three times, by the full rules and by the two fast paths, so
        // any difference comes from the reading.
        dir.write("orbitas.sal", generate(seed));
        expect_fast_paths_read_as_the_full_rules(converted_reals);
    }
}

TEST_F(SnapshotReader, FastPathReadsShortLinesExactlyAsTheFullRules)
{
    expect_generated_snapshots_read_as_the_full_rules(
        dir_, 6, [](std::uint64_t seed) { return short_lines_snapshot(seed, 20'000); });
}

/// Body records whose reals have more than 19 digits, as fixed fields of many
/// decimals write them (F25.17 gives 20 digits from 100 on), with leading
/// zeros before or after the point, and values whose digits past the 19th
/// put them a hair from, or right at, a point halfway between two doubles.
std::string many_digit_snapshot(std::uint64_t seed, int records)
{
    dice pick{seed * 0x9E3779B97F4A7C15 + 7};
    auto digits = [&](unsigned count) { return pick.digits(count); };
    // The return type is written out because the branches return a literal in one case and a
    // std::string in the others, from which none could be deduced.
    auto real = [&]() -> std::string {
        const char* const hard[] = {
            "9007199254740993.0000000000001",  // just above the half between 2^53 and 2^53 + 2
            "9007199254740992.9999999999999",  // just below 2^53 + 1, the half
            "9007199254740993.0000000000000",  // the half itself: to even
            "9007199254740993",
            "0.1000000000000000055511151231257827021181583404541015625",  // 0.1 as a double, exactly
            "0.1000000000000000055511151231257827021181583404541015626",
            "1.00000000000000011102230246251565404236316680908203125",  // 1 and half an ulp
            "1.00000000000000011102230246251565404236316680908203124",
            "1.00000000000000011102230246251565404236316680908203126",
            "00000000000000000000000000001.5",
            "0.0000000000000000000000000012345678901234567890123",
            "-311.57380477239041738",
            "123456789012345678901234567890.5E-10",
            "1.2345678901234567890123456789D+300",
            "1.2345678901234567890123456789e-320",
            "99999999999999999999.999999999",
            "0.00000000000000000000"};
        switch (pick(4)) {
        // Case 1 gives 18 to 21 digits in all, case 2 a zero and 17 to 22 decimals with a
        // one-digit exponent, and the default anything from 2 to 33 digits, so the counts lie on
        // both sides of 19.
        case 0: return hard[pick(std::size(hard))];
        case 1: return (pick(2) == 0 ? "-" : "") + digits(1 + pick(4)) + "." + digits(17);  // F25.17
        case 2: return "0." + digits(17 + pick(6)) + (pick(2) == 0 ? "E+0" : "D-0") + digits(1);
        default: return digits(1 + pick(3)) + "." + digits(1 + pick(30));
        }
    };
    std::string text = std::string(two_header_lines) + "0.0 " + std::to_string(records) + "\n";
    for (int k = 0; k < records; ++k) {
        // The running number serves as identifier, so a mismatch also tells which line it came
        // from.
        text += std::to_string(k);
        for (int item = 0; item < 6; ++item)
            text += "  " + real();
        text += pick(4) == 0 ? "\r\n" : "\n";
    }
    return text;
}

TEST_F(SnapshotReader, FastPathReadsMantissasOfManyDigitsExactlyAsTheFullRules)
{
    expect_generated_snapshots_read_as_the_full_rules(
        dir_, 6, [](std::uint64_t seed) { return many_digit_snapshot(seed, 5'000); });
}

/// Body records whose values are separated mostly by commas and semicolons,
/// with every separator near them that means more: null values, a comma or
/// semicolon before a line end or first on a line, slashes, lone CRs.
std::string separated_values_snapshot(std::uint64_t seed, int records)
{
    // `nulls` and `on_its_last_line` below are shared by reference between the separator function
    // and the loop over records: the loop sets them for a new record, and the function reads them
    // and sets the second.
    dice pick{seed * 0x9E3779B97F4A7C15 + 5};
    auto real = [&] {
        const char* const reals[] = {"1.5",
                                     "-0.25",
                                     "12.339906425300823",
                                     "5.3396162650045376E-002",
                                     "7",
                                     ".5",
                                     "41381.595530311213",
                                     "2.5D0",
                                     "1e400",
                                     "-3.",
                                     "0.0"};
        return std::string(reals[pick(11)]);
    };
    // A record holds null values or spreads over lines, not both: values
    // pushed past its seventh item on a later line would start the next record.
    bool nulls = false;
    // Set once a line was opened with a null value or a slash. Example: in "5\n;" followed by six
    // reals, a is null, the reals fill e onwards, and the sixth is an eighth item that is passed
    // over with the rest of its line. After one more line break it would stand first on a new line
    // and be read as the next identifier.
    bool on_its_last_line = false;
    auto separator = [&] {
        const char* const common[] = {", ", ",", ";", " ; ", " , ", "; "};
        const char* const rare_nulls[] = {",,", ", ,", " ;;", " \r ", "\t,\t", " "};
        // The last three open a line with a null value or a slash: after one,
        // the record stays on that line.
        const char* const rare_lines[] = {",\n", ";\n", "\n,", "\n", ",\r\n ", " \r ", " ", "\n;", "\n /", ",\n;"};
        // Eleven times in twelve an ordinary separator. They are also what a record gets for the
        // rest of its reals once it has to stay on its line, as none of them holds a line end.
        if (pick(12) != 0 || on_its_last_line)
            return std::string(common[pick(6)]);
        if (nulls)
            return std::string(rare_nulls[pick(6)]);
        // 7, 8 and 9 are the entries "\n;", "\n /" and ",\n;". Keep these three last when changing
        // the list, and this bound in step with them.
        const unsigned chosen = pick(10);
        on_its_last_line = chosen >= 7;
        return std::string(rare_lines[chosen]);
    };
    std::string text = std::string(two_header_lines) + "0.0, " + std::to_string(records) + "\n";
    for (int k = 0; k < records; ++k) {
        // Half of the records may hold null values and then stay on one line; the other half may
        // spread over lines.
        nulls = pick(2) == 0;
        on_its_last_line = false;
        // Allowed only in a record of one line: the separator makes the identifier null, the
        // number written next becomes a, and the last real is pushed out of the record.
        if (nulls && pick(20) == 0)
            text += pick(2) == 0 ? ", " : "; ";  // a null identifier
        text += std::to_string(pick(1000));
        for (int item = 0; item < 6; ++item)
            text += separator() + real();
        // With a tail of ",," or ", 9" there are more than seven items on the line, and the
        // surplus must not reach the next record.
        const char* const tails[] = {"", "", "", "", ",", ";", " ,", ", 9", "/", " / 5", ",,"};
        text += tails[pick(11)];
        text += pick(4) == 0 ? "\r\n" : "\n";
    }
    return text;
}

TEST_F(SnapshotReader, FastPathReadsCommaSeparatedValuesExactlyAsTheFullRules)
{
    expect_generated_snapshots_read_as_the_full_rules(
        dir_, 6, [](std::uint64_t seed) { return separated_values_snapshot(seed, 20'000); });
}

// Takes its files from the generator program, run as a child process: 13 styles, each with two
// kinds of line end, each read with two sets of reals.
TEST_F(SnapshotReader, FastPathReadsEveryGeneratedLayoutExactlyAsTheFullRules)
{
    for (const char* style :
         {"long", "short", "moving", "shortest", "shortest-comma", "shortest-semicolon", "column", "fortran-e",
          "fortran-d", "fortran-f", "fortran-g", "numpy", "hostile"}) {
        // The empty string stands for the generator's own line ends and is never passed on, since
        // an empty argument would still be an argument.
        for (const char* line_ends : {"", "--crlf"}) {
            SCOPED_TRACE(::testing::Message() << style << " " << line_ends);
            testing::child_options generate;
            generate.arguments = {"--blocks", "5",       "--bodies", "2000",     "--seed",
                                  "11",       "--style", style,      "--output", dir_.file("orbitas.sal")};
            if (*line_ends != '\0')
                generate.arguments.push_back(line_ends);
            // Stops the test if the generator failed, because `orbitas.sal` could then still be
            // the file of the style before and the comparison would pass without testing this one.
            ASSERT_EQ(testing::run_child(SNAPSHOT_GENERATOR_PATH, generate).status, 0);
            for (unsigned converted_reals : {convert_a | convert_e | convert_i, convert_a | convert_i})
                expect_fast_paths_read_as_the_full_rules(converted_reals);
        }
    }
}

/// Long body record lines in fixed columns, an identifier of width 8 and six
/// reals with `decimals` digits after the point (16 gives 17 digits, in
/// fields of 23) and an exponent (or, with `fixed_point`, no exponent, as
/// Fortran's F form writes them: the whole digits right-aligned before a
/// point in a fixed column), as an integration
/// writes them; with signs in any column, runs of lines in other columns, and now and
/// then a byte changed for another the full rules read too (a digit or a blank
/// for a digit, a TAB, lone CR, comma or digit for a blank, another exponent
/// letter, the other sign or a digit for a sign, a digit for a point), a
/// longer identifier or exponent, a tail, a CR LF
/// or a record continued on the next line.
std::string fixed_columns_snapshot(std::uint64_t seed, int records, bool fixed_point = false, int decimals = 16)
{
    dice pick{seed * 0x9E3779B97F4A7C15 + 5};
    // A number from 0 up to 0.999999 in steps of a millionth.
    auto unit = [&] { return pick(1'000'000) / 1e6; };
    // Gives the byte to put in place of `c`, chosen by its neighbours so that the line stays valid
    // for the full rules. It may also return the same byte. `before_identifier` marks the blanks
    // at the start of the line.
    auto changed = [&](char c, bool before_identifier, char before, char after) {
        // `| 0x20` turns a capital letter into its small one, so E and e, and D and d, are caught
        // together. A blank for the last digit before an exponent would leave the exponent as an
        // item of its own, and one straight after a sign would leave the sign alone.
        if (c >= '0' && c <= '9') {
            // A blank splits the value in two, which neither a lone sign nor an
            // exponent on its own can be.
            if (pick(3) == 0 && before != '-' && before != '+' && (after | 0x20) != 'e' && (after | 0x20) != 'd')
                return ' ';
            return static_cast<char>('0' + pick(10));
        }
        switch (c) {
        case ' ':
            // A digit in an unsigned value's sign column lengthens the value.
            if (!before_identifier && before == ' ' && after >= '0' && after <= '9' && pick(3) == 0)
                return static_cast<char>('1' + pick(9));
            return before_identifier ? "\t\r "[pick(3)] : "\t\r, "[pick(4)];  // a comma first would be a null item
        // Another letter in the same column: the value stays the same while the line no longer
        // matches byte for byte.
        case 'E': return "eDd"[pick(3)];
        case '+':
        case '-':
            // A digit for a sign lengthens the value, or its exponent (by a
            // hundred at most: no value overflows).
            if (pick(3) == 0)
                return (before | 0x20) == 'e' || (before | 0x20) == 'd' ? '1' : static_cast<char>('1' + pick(9));
            return c == '+' ? '-' : '+';
        // Without its point the value becomes a long whole number with the same exponent, still
        // valid and still one item.
        case '.': return static_cast<char>('0' + pick(10));
        default: return c;
        }
    };
    std::string text = std::string(two_header_lines) + "0.0 " + std::to_string(records) + "\n";
    int precision = decimals;
    for (int k = 0; k < records; ++k) {
        // About once in 400 lines the columns change. One time in three the new precision is up to
        // three digits shorter, otherwise it is the full one again, so runs of equal lines of
        // varied length follow each other.
        if (pick(400) == 0)
            precision = pick(3) == 0 ? decimals - static_cast<int>(pick(4)) : decimals;  // a run of lines in other columns
        char line[512];
        // The rare large identifier can have up to ten digits, two more than its field, and so
        // moves the rest of its line to the right. It stays below 2000000000, which an int holds.
        const unsigned identifier = pick(300) == 0 ? pick(2'000'000'000) : pick(1'000'000);
        int length = std::snprintf(line, sizeof line, "%8u", identifier);
        // Kept apart from `length`, which grows with the reals: later steps need to know where the
        // identifier ends, and that is not always after 8 bytes.
        const int identifier_length = length;
        // Puts a sign in the blank just before the first digit. The check on line[0] makes sure
        // that there is such a blank.
        if (pick(50) == 0 && line[0] == ' ')
            line[std::string_view(line).find_first_not_of(' ') - 1] = pick(2) == 0 ? '-' : '+';
        for (int item = 0; item < 6; ++item) {
            // Magnitudes from 0.001 up to just under 1000, one in four negative. In F form that is
            // at most three whole digits, which the field has room for beside the sign.
            double value = std::pow(10.0, 6 * unit() - 3) * (pick(4) == 0 ? -1 : 1);
            if (pick(1000) == 0)
                value = pick(2) == 0 ? 1e150 : 0.0;  // a three-digit exponent, or zero
            // In F form 1e150 would be written with 151 digits before the point, which breaks the
            // columns and, in six fields, would not fit in `line`.
            if (fixed_point && std::fabs(value) >= 1e100)
                value = 0.0;
            // A field is a blank and precision + 7 bytes: sign, digit, point, the decimals, and
            // four for an exponent such as E+00. 1e150 needs a three-digit exponent and fills the
            // sign's column instead, so the line keeps its length.
            length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length),
                                    fixed_point ? " %*.*f" : " %*.*E", precision + 7, precision, value);
        }
        const bool byte_changed = pick(60) == 0;
        if (byte_changed && pick(4) == 0) {
            // An identifier split in two: the second part becomes a.
            const std::size_t first_digit = std::string_view(line).find_first_of("0123456789");
            // Blanks a byte after the first digit, and only if another digit of the identifier
            // follows it. "  123456" with at = 4 becomes "  12 456": the identifier is 12, a is
            // 456, and the last real becomes an eighth item that is passed over.
            const std::size_t at = first_digit + 1 + pick(8);
            if (at + 1 < static_cast<std::size_t>(identifier_length))
                line[at] = ' ';
        } else if (byte_changed) {
            const unsigned at = pick(static_cast<unsigned>(length));
            // At the last byte, line[at + 1] is the NUL that snprintf wrote, so it can be read,
            // and it counts as no digit, sign or letter.
            line[at] = changed(line[at], at<std::string_view(line).find_first_not_of(' '), at> 0 ? line[at - 1] : ' ',
                               line[at + 1]);
        }
        std::string record(line, static_cast<std::size_t>(length));
        // The search starts where one of the six fields begins: after the identifier, in steps of
        // precision + 8 bytes. The byte found is the blank that opens the field, so the new line
        // starts with a blank and the record keeps its seven items.
        if (pick(300) == 0 && !byte_changed)  // (a value split in two would take the next line's place)
            record.insert(record.find(' ', static_cast<std::size_t>(identifier_length) +
                                               static_cast<std::size_t>(precision + 8) * pick(6)),
                          "\n");  // continued on the next line, at a blank
        if (pick(300) == 0)
            record += pick(2) == 0 ? "  tail" : " ";
        text += record + (pick(300) == 0 ? "\r\n" : "\n");
    }
    return text;
}

TEST_F(SnapshotReader, FastPathReadsFixedColumnsExactlyAsTheFullRules)
{
    // (The fixed columns serve the sets of reals the tools convert.)
    expect_generated_snapshots_read_as_the_full_rules(
        dir_, 8, [](std::uint64_t seed) { return fixed_columns_snapshot(seed, 6'000); });
    // The same lines in F form, where the exponent is gone and the count of whole digits changes
    // from value to value.
    expect_generated_snapshots_read_as_the_full_rules(
        dir_, 8, [](std::uint64_t seed) { return fixed_columns_snapshot(seed, 6'000, true); });
    // Up to 21 significant digits, more than a 64-bit integer holds.
    expect_generated_snapshots_read_as_the_full_rules(
        dir_, 4, [](std::uint64_t seed) { return fixed_columns_snapshot(seed, 6'000, false, 20); });
}

/// A body record in fixed columns: the identifier right-aligned in a field of
/// `identifier_width`, six reals in E format with `precision` digits after the point.
std::string fixed_columns_line(long identifier, int identifier_width, int precision, double seed_value)
{
    // The sign of the reals alternates from item to item, but a field is wide enough for a sign,
    // so lines of equal width and precision have their points and exponents in the same columns.
    char line[512];
    int length = std::snprintf(line, sizeof line, "%*ld", identifier_width, identifier);
    for (int item = 0; item < 6; ++item)
        length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length), " %*.*E", precision + 7,
                                precision, seed_value * (item + 1) * (item % 2 == 0 ? 1 : -1));
    return std::string(line, static_cast<std::size_t>(length)) + "\n";
}

TEST_F(SnapshotReader, FastPathTakesUpFixedColumnsAgainAfterLinesThatKeptChangingThem)
{
    // Lines whose columns change with every line make the reader give the
    // columns up; after some thousands of lines read value by value it tries
    // them again, and must then read lines that fit them, and lines that
    // differ in one byte, as the full rules do.
    std::string body;
    // Counts across both loops and goes into the block header, which has to be exact for
    // read_every_record.
    int records = 0;
    // Precision 16 and 15 by turns, so no two lines in a row share their columns.
    for (int k = 0; k < 6'000; ++k, ++records)
        body += fixed_columns_line(k, 8, k % 2 == 0 ? 16 : 15, 1.0 + k / 7.0);
    // Now 400 lines with the same columns. Those with k = 36, 73 and so on get a minus sign, those
    // with k = 40, 81 and so on another exponent letter.
    for (int k = 0; k < 400; ++k, ++records) {
        std::string line = fixed_columns_line(k, 8, 16, 3.0 + k / 11.0);
        // Bytes 0 to 7 are the identifier, byte 8 is the separating blank, and byte 9 is the
        // sign's column of the first real, blank until now because the value is positive.
        if (k % 37 == 36)
            line[9] = '-';  // the first value's sign: the line keeps its columns
        if (k % 41 == 40)
            line[line.find('E')] = 'D';  // another exponent letter: the line leaves them
        body += line;
    }
    dir_.write("orbitas.sal", two_header_lines + std::string("0.0 ") + std::to_string(records) + "\n" + body);
    // Read both with three reals and with all of them; the lines must come out alike whether or
    // not the reader uses fixed columns for the set.
    for (const unsigned converted : {unsigned{convert_a | convert_e | convert_i}, unsigned{convert_all_reals}})
        expect_fast_paths_read_as_the_full_rules(converted);
}

TEST_F(SnapshotReader, FastPathReadsIdentifiersWiderThanTheLearnedColumnsAsTheFullRules)
{
    // Columns learned from an identifier field of ten bytes leave room for
    // more digits than the fixed columns convert: such a line is read value
    // by value.
    const long identifiers[] = {7, 12, 345, 123456789, 1234567890, -123456789, 2147483647, 99, 8};
    // The block header below says 9, the number of identifiers above. Change both together, or the
    // reading loop runs past the records or takes one for a header.
    std::string body;
    for (const long identifier : identifiers)
        body += fixed_columns_line(identifier, 10, 16, 1.0 + static_cast<double>(identifier % 1000) / 3.0);
    dir_.write("orbitas.sal", two_header_lines + std::string("0.0 9\n") + body);
    expect_fast_paths_read_as_the_full_rules(convert_a | convert_e | convert_i);
}

TEST_F(SnapshotReader, FastPathReadsNullValuesSlashesRepeatsAndContinuationsAsTheFullRules)
{
    // Each record follows a plain one that fills every field, so that what a
    // null value, slash or repeat leaves in place shows; and each is followed by
    // another, so that where a record ends shows too.
    const std::string blanks(61, ' ');
    // Two lengths just short of 64, so that blanks and digit runs together with the bytes around
    // them reach past a stretch of 64 bytes.
    const std::string digits_63(63, '7');
    // Each entry has to make exactly one record: seven items with null values counted, or fewer
    // and a slash. "10 1 2 3\n;5 6" has seven because the semicolon adds a null value, and in "10
    // 1 2 3 4 5 9*8" one repetition fills the last field and the rest is dropped. An entry of six
    // items would take the first value of the plain line after it.
    const std::string records[] = {
        "10 1.5 / 3 4",
        "10 1.5, / 3",
        "10,1.5,,0.2 3 4 5",
        "10;1.5;;;0.2;3;4",
        "10 1.5 , , 0.2 3 4 5",
        "10 1 2 3 4 5 6,,",
        "10 1 2 3 4 5,,",
        "10 1 2 3,,,,,, 9",
        "10 3* 4 5 6 7",
        "10 2*1.25 3 4 5 6",
        "10 1 2 3 2*-7.5e-3 9",
        "10 1 2 3 4 5 9*8",
        "10 0006*0.5",
        "10 1*1 1*2 1*3 1* 1*5 1*6",
        "10 1\r2 3 4 5 6",
        "10 1 \r, 2 3 4 5 6",
        "10 1\n2 3\r\n4 5\n\n  6",
        "10 1\n,2 3 4 5 6",
        "10 1\n\r 2 3 4 5 6",
        "10 1 \r\r\n 2 3 4 5 6",
        "10 1\n\n  ,  2 3 4 5 6",
        "10 1,\r\n2 3 4 5 6",
        "10 1;\n\n2 3 4 5 6",
        "10 1\n;2 3 4 5 6",
        "10 1;\n,2 3 4 5 6",
        "10 1 2 3\n;5 6",
        "10 1 2 3\n/5 6",
        "10 1 2 3 ,,5 6",
        "10 1,\n;2 3 4 5 6",
        "10 1\n,\n2 3 4 5 6",
        "10 1\n/2 3 4 5 6",
        "\n\n   10 1 2 3 4 5 6",
        "\r\n\t\n,10 1 2 3 4 5 6",
        " ,10 1 2 3 4 5 6",
        "/ 10 1 2 3 4 5 6",
        "10 1 2 3 4 5 6 / ,, 7*",
        "10 .5 5. -.5e-3 +5.E+3 1d300 1D-300",
        "10 1.5-3 1+5 Inf -nan 2 3",
        "10 12345678901234567890 1.2345678901234567890 0.1e9999 3 4 5",
        "2147483647 1 2 3 4 5 6",
        "-0000000012 1 2 3 4 5 6",
        "10 1" + blanks + "2" + blanks + "3 4 5 6",
        "10 " + digits_63 + " 2 3 4 5 6",
        "10 0." + digits_63 + " 2 3 4 5 6",
        "10 1 2 3 4 5 6" + blanks + "junk",
    };
    // None of its fields is zero or equal to another, so what a null value keeps can be seen.
    const std::string plain = "20 9.5 0.25 45.0 7.0 8.0 9.0\n";
    // Three records for each entry: the plain one before, the entry itself and the plain one
    // after.
    std::string text = "0.0 " + std::to_string(3 * std::size(records)) + "\n";
    for (const std::string& record : records)
        text += plain + record + "\n" + plain;
    dir_.write("orbitas.sal", two_header_lines + text);
    expect_fast_paths_read_as_the_full_rules(convert_all_reals);
    // With three reals converted, the others are read for their syntax alone, which has its own
    // way of ending a value and has to end it at the same byte.
    expect_fast_paths_read_as_the_full_rules(convert_a | convert_e | convert_i);
}

// A short line with something wrong in it must end in the report of the full rules, with the right
// item, and must not be taken by the fast path with some value.
TEST_F(SnapshotReader, FastPathLeavesMalformedShortLinesToTheFullRules)
{
    // Several faults lie in items 5 to 7, which are not converted in this test: a real that nobody
    // asked for must still be well formed, so "1.2.3" as item 5 is a failure and not a field left
    // at zero.
    const failure_case cases[] = {
        {"two points in a value read for its syntax only", "10 1.5 0.2 12.0 1.2.3 0 0\n", operation::body,
         "Bad real number in item 5 of list input"},
        {"a lone point", "10 1.5 . 12.0 0 0 0\n", operation::body, "Bad real number in item 3 of list input"},
        {"a letter inside a value", "10 1.5 0.2 12.0 0 7x 0\n", operation::body,
         "Bad real number in item 6 of list input"},
        {"a point in the identifier", "10.5 1.5 0.2 12.0 0 0 0\n", operation::body,
         "Bad integer for item 1 in list input"},
        {"two points in the last value", "10 1.5 0.2 12.0 0 0 1..5\n", operation::body,
         "Bad real number in item 7 of list input"},
        {"a form feed in a blank run", "10 1.5 0.2\f 12.0 0 0 0\n", operation::body,
         "Bad real number in item 3 of list input"},
        {"two signs", "10 1.5 0.2 12.0 --1 0 0\n", operation::body, "Bad real number in item 5 of list input"},
        {"a lone sign", "10 1.5 - 12.0 0 0 0\n", operation::body, "Bad real number in item 3 of list input"},
        {"a sign and a point", "10 1.5 0.2 -. 0 0 0\n", operation::body, "Bad real number in item 4 of list input"},
        {"a signed identifier with a point", "-10.0 1.5 0.2 12.0 0 0 0\n", operation::body,
         "Bad integer for item 1 in list input"},
    };
    // Records follow, so that the short-line path has the whole window to look at.
    const std::string following = "20 1.5 0.2 12.0 4 5 6\n20 1.5 0.2 12.0 4 5 6\n20 1.5 0.2 12.0 4 5 6\n";
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        dir_.write("orbitas.sal", two_header_lines + c.records + following);
        expect_read_failure(convert_a | convert_e | convert_i, c.failing, c.reason);
    }
}

// Good lines teach the reader the columns, and then a line comes that has one wrong byte in them.
// Checking the places that separate values is not enough here: signs, points, digits, blanks and
// exponents each have a case where the byte does not belong.
TEST_F(SnapshotReader, FastPathLeavesLinesOutOfTheirColumnsToTheFullRules)
{
    // The identifier takes bytes 0 to 7 and item n, from 2 to 7, the 24 bytes from 8 + 24 * (n -
    // 2). Position 71 is thus a decimal of item 4 (bytes 56 to 79), 53 the exponent's sign of item
    // 3, and 31 the last exponent digit of item 2.
    const std::string line = "     123  5.0004534315951691E+00  8.9356046172118887E-02  6.1399997273944059E+00"
                             "  3.1157380477239043E+02 -6.3531816960291323E+01  4.3786079786038413E+01\n";
    // Overwrites as many bytes as `bytes` has in a copy of the line, so the length and the other
    // columns stay as they were.
    auto changed = [&line](std::size_t at, const char* bytes) {
        return std::string(line).replace(at, std::strlen(bytes), bytes);
    };
    // After three lines in the same columns, a line that keeps them but for one
    // byte (or, last, lines whose columns leave no blank to tell two values apart).
    const struct {
        const char* name;
        // Written three times before the changed text and once after it. It may hold two lines,
        // for the case with two layouts by turns.
        std::string learned;
        std::string changed;
        const char* reason;
    } cases[] = {
        {"a letter in a digit's column", line, changed(71, "x"), "Bad real number in item 4 of list input"},
        {"a point in a digit's column", line, changed(110, "."), "Bad real number in item 6 of list input"},
        {"a letter in an exponent sign's column", line, changed(53, "x"), "Bad real number in item 3 of list input"},
        {"a letter in an exponent digit's column", line, changed(31, "x"), "Bad real number in item 2 of list input"},
        {"a letter in a value sign's column", line, changed(57, "x"), "Bad real number in item 4 of list input"},
        {"a letter in the identifier", line, changed(6, "x"), "Bad integer for item 1 in list input"},
        {"a letter before the identifier", line, changed(4, "x"), "Bad integer for item 1 in list input"},
        {"a sign in the identifier's last column", line, changed(7, "-"), "Bad integer for item 1 in list input"},
        {"a sign where a value's blank stood, with no blank before it",
         "12345678 5.0004534315951691E+00  8.9356046172118887E-02  6.1399997273944059E+00"
         "  3.1157380477239043E+02 -6.3531816960291323E+01  4.3786079786038413E+01\n",
         "12345678-5.0004534315951691E+00  8.9356046172118887E-02  6.1399997273944059E+00"
         "  3.1157380477239043E+02 -6.3531816960291323E+01  4.3786079786038413E+01\n",
         "Bad integer for item 1 in list input"},
        // Values one blank apart, as numpy's savetxt writes them: the blank is
        // no sign's place.
        {"a sign where the single blank before a value stood",
         "123 5.000453431595169123e+00 8.935604617211888712e-02 6.139999727394405944e+00 "
         "3.115738047723904312e+02 6.353181696029132331e+01 4.378607978603841312e+01\n",
         "123 5.000453431595169123e+00 8.935604617211888712e-02-6.139999727394405944e+00 "
         "3.115738047723904312e+02 6.353181696029132331e+01 4.378607978603841312e+01\n",
         "Bad real number in item 3 of list input"},
        {"a letter in a single blank's column",
         "123 5.000453431595169123e+00 8.935604617211888712e-02 6.139999727394405944e+00 "
         "3.115738047723904312e+02 6.353181696029132331e+01 4.378607978603841312e+01\n",
         "123 5.000453431595169123e+00 8.935604617211888712e-02 6.139999727394405944e+00 "
         "3.115738047723904312e+02x6.353181696029132331e+01 4.378607978603841312e+01\n",
         "Bad real number in item 5 of list input"},
        // Lines in two layouts by turns, each read by the columns learned for
        // it: the changed line fits the columns before the last ones but for one byte.
        {"a letter in a digit's column of the layout before",
         "123 5.000453431595169123e+00 8.935604617211888712e-02 6.139999727394405944e+00 "
         "3.115738047723904312e+02 6.353181696029132331e+01 4.378607978603841312e+01\n"
         "124 -5.000453431595169123e+00 8.935604617211888712e-02 6.139999727394405944e+00 "
         "3.115738047723904312e+02 6.353181696029132331e+01 4.378607978603841312e+01\n",
         "123 5.000453431595169123e+00 8.935604617211888712e-02 6.139999727394405944e+00 "
         "3.115738047723904312e+02 6.353181696029132331e+01 4.378607978603841312e+01\n"
         "124 -5.000453431595169123e+00 8.935604617211888712e-02 6.139999727394405944e+00 "
         "3.115738047723904312e+02 6.353181696029132331e+01 4.37860797860384x312e+01\n",
         "Bad real number in item 7 of list input"},
    };
    // Fortran's F form: the whole digits right-aligned before a point in a
    // fixed column, as many as each value has.
    const std::string fixed_point = "     123      5.00045343159516875      0.08935604617211888      6.13999972739440558"
                                    "    311.57380477239041738    -63.53181696029132297     43.78607978603841389\n";
    // Finds the place by the text of a value, which must occur in the line, and overwrites from
    // `at` bytes into it. ("311.", 1, "x") gives "3x1.", and ("43.", 0, ".4") gives ".4.", a value
    // with two points.
    auto fixed_point_changed = [&fixed_point](const char* value, std::size_t at, const char* bytes) {
        return std::string(fixed_point).replace(fixed_point.find(value) + at, std::strlen(bytes), bytes);
    };
    // Has no `learned` member, because these cases all start from the same F-form line.
    const struct {
        const char* name;
        std::string changed;
        const char* reason;
    } fixed_point_cases[] = {
        {"a letter among the whole digits", fixed_point_changed("311.", 1, "x"), "Bad real number in item 5 of list input"},
        {"a sign among the whole digits", fixed_point_changed("311.", 1, "-"), "Bad real number in item 5 of list input"},
        {"a sign after the value's sign", fixed_point_changed("-63.", 0, "+-"), "Bad real number in item 6 of list input"},
        {"a point before the whole digits", fixed_point_changed("43.", 0, ".4"), "Bad real number in item 7 of list input"},
        {"a letter where a blank stood", fixed_point_changed("   311.", 0, "x"),
         "Bad real number in item 5 of list input"},
    };
    // The element type of `cases` has no name, so it is taken from an element, without its const
    // and reference, to make a vector that the F-form cases can be added to.
    std::vector<std::remove_cvref_t<decltype(cases[0])>> all_cases(std::begin(cases), std::end(cases));
    for (const auto& c : fixed_point_cases)
        all_cases.push_back({c.name, fixed_point, c.changed, c.reason});
    for (const auto& c : all_cases) {
        SCOPED_TRACE(c.name);
        // A changed text of another length would fail for moved columns and not for the one byte
        // that its case names.
        ASSERT_EQ(c.changed.size(), c.learned.size());
        // The line after the changed one keeps it from being the last of the file, so that it is
        // met in the middle of the data like the others.
        dir_.write("orbitas.sal", two_header_lines + c.learned + c.learned + c.learned + c.changed + c.learned);
        // The columns are checked 32 bytes at a time with AVX2, 8 at a time without.
        for (const auto path :
             {snapshot_reader::record_path::fast_first, snapshot_reader::record_path::fast_first_baseline})
            expect_read_failure(convert_a | convert_e | convert_i, operation::body, c.reason,
                                snapshot_reader::default_buffer_bytes, path);
    }
}

// A header on the last line is good without a line end and may promise records that are not there.
// The failure then belongs to the first body read, not to the header.
TEST_F(SnapshotReader, ReportsTheEndOfTheFileAfterACountedHeader)
{
    dir_.write("orbitas.sal", std::string(two_header_lines) + "0.5 3");
    // The condition checks the header inside the child: if it were not read as {0.5, 3}, the child
    // would not reach the body read and so not exit with code 2, and the test would fail.
    EXPECT_EXIT(
        {
            start_reading(reader_);
            if (reader_.read_block_header(here()) && reader_.header().body_count == 3)
                reader_.read_body_record(here());
        },
        ::testing::ExitedWithCode(2), "\nError: End of file\n$");
}

// A header line needs its line end: text after the last LF does not count as a line, so the third
// input fails on its second line just as the others fail for want of one.
TEST_F(SnapshotReader, ReportsTheEndOfTheFileInTheHeaderLines)
{
    for (const char* bytes : {"", "only one line\n", "one\ntwo without its line end"}) {
        SCOPED_TRACE(bytes);
        dir_.write("orbitas.sal", bytes);
        // The exit with 0 makes a reader that accepted the input visible: the child would leave
        // with the wrong code instead of 2.
        EXPECT_EXIT(
            {
                start_reading(reader_);
                std::exit(0);
            },
            ::testing::ExitedWithCode(2), "\nError: End of file\n$");
    }
}

TEST_F(SnapshotReader, ReportsAReadErrorOfTheSystem)
{
#if defined(_WIN32)
    GTEST_SKIP() << "reads Linux's /proc/self/mem through a symbolic link; Windows has the fault-injection tests";
#else
    // Reading a process's own memory at address 0 fails with EIO.
    ASSERT_EQ(::symlink("/proc/self/mem", "orbitas.sal"), 0);
    // The link is opened in the child, so it leads to the memory of the child itself. The report
    // names `orbitas.sal`, the name that was opened, and carries the system's text for the error
    // in place of a reason of the reader's own.
    EXPECT_EXIT(
        {
            reader_.open_snapshot(here());
            reader_.skip_header_line(here());
        },
        ::testing::ExitedWithCode(2), "\\(unit = 1, file = 'orbitas\\.sal'\\)\nError: Input/output error\n$");
#endif
}

}  // namespace
}  // namespace estados
