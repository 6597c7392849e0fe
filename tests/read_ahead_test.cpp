// Reading a snapshot in stretches on several threads gives what one reading
// from the start gives: the same counts, the same failure report, the same bytes.

#include "read_ahead.h"
#include "run_grid_tool.h"

#include "support/child_process.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace estados {
namespace {

using namespace estados::testing;

constexpr const cell_axis* all_axes[] = {&reciprocal_axis, &perihelion_axis, &inclination_axis};
constexpr unsigned all_axes_reals = convert_a | convert_e | convert_i;

struct text_mix {
    int unusual_percent = 0;  // body records in forms that only the full rules read
    bool may_fail = false;    // a malformed value or an early end of the file may come
};

/// Random snapshot text: blocks of body records with short and long reals,
/// planets among them, and at the rate asked the record forms that stop a
/// stretch: commas, null values (which keep the previous record's value), a
/// slash, repeat counts, continuation lines, empty lines.
class random_snapshot_text {
public:
    explicit random_snapshot_text(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15 + 7) {}

    std::string text(int blocks, const text_mix& mix)
    {
        std::string out = " random snapshot\n header line\n";
        const int failing_block = mix.may_fail && pick(2) == 0 ? static_cast<int>(pick(blocks)) : -1;
        for (int b = 0; b < blocks; ++b) {
            std::string header;
            const int count = next_block(mix, header, b);
            out += header;
            for (int k = 0; k < count; ++k) {
                if (b == failing_block && k == count / 2) {
                    if (pick(2) == 0)
                        return out + "   15 1.5 abc 10.0 1.0 2.0 3.0\n" + body(mix);  // a malformed value
                    return out;  // the file ends inside the block
                }
                out += body(mix);
            }
        }
        if (pick(4) == 0 && out.back() == '\n')
            out.pop_back();  // the last line has no line end
        return out;
    }

private:
    std::uint64_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    unsigned pick(unsigned n) { return static_cast<unsigned>(next() % n); }
    bool percent(int rate) { return static_cast<int>(pick(100)) < rate; }

    int random_count()
    {
        switch (pick(10)) {
        case 0: return 0;
        case 1: return -3;
        default: return 5 + static_cast<int>(pick(70));
        }
    }

    std::string digits(unsigned count)
    {
        std::string text;
        for (unsigned k = 0; k < count; ++k)
            text += static_cast<char>('0' + pick(10));
        return text;
    }

    /// A real of up to `whole` whole digits, short or in the long style.
    std::string real(unsigned whole, bool negative)
    {
        const std::string sign = negative ? "-" : "";
        if (pick(5) == 0)
            return sign + digits(1) + "." + digits(16) + "E+0" + digits(1);
        return sign + std::to_string(pick(whole)) + "." + digits(1 + pick(7));
    }

    /// The count of the next block: a null count keeps the one held.
    int next_block(const text_mix& mix, std::string& header_text, int block)
    {
        const std::string value = std::to_string(block) + ".0";
        if (percent(mix.unusual_percent / 2)) {
            header_text = value + ",,\n";
            return held_count_;
        }
        held_count_ = random_count();
        if (held_count_ >= 0 && percent(mix.unusual_percent))
            header_text = value + ", " + std::to_string(held_count_) + "\r\n";
        else
            header_text = "  " + value + "  " + std::to_string(held_count_) + "\n";
        return held_count_;
    }

    std::string body(const text_mix& mix)
    {
        const unsigned identifier = pick(10) == 0 ? 1 + pick(9) : 10 + pick(100000);
        std::vector<std::string> items = {std::to_string(identifier),
                                          real(300, pick(20) == 0),
                                          real(2, false),
                                          real(180, false),
                                          real(360, false),
                                          real(360, false),
                                          real(360, false)};
        const std::string line_end = pick(6) == 0 ? "\r\n" : "\n";
        std::string record;
        auto joined = [&](const char* separator, std::size_t count) {
            std::string text = items[0];
            for (std::size_t k = 1; k < count; ++k)
                text += separator + items[k];
            return text;
        };
        if (!percent(mix.unusual_percent))
            return (pick(2) == 0 ? "   " : " ") + joined(pick(8) == 0 ? "\t" : "  ", items.size()) +
                   (pick(10) == 0 ? "  trailing words" : "") + line_end;
        switch (pick(7)) {
        case 0: return joined(", ", items.size()) + line_end;
        case 1: return joined(" ", 3) + line_end + "   " + items[3] + " " + items[4] + " " + items[5] + " " +
                       items[6] + line_end;
        case 2:
            items[1 + pick(3)] = "";  // a null value: the field keeps the previous record's value
            return joined(",", items.size()) + line_end;
        case 3: return joined(" ", 2 + pick(4)) + " /" + line_end;
        case 4: return items[0] + " 2*" + items[2] + " " + items[3] + " 1.0 2.0 3.0" + line_end;
        case 5:
            // Its first line reads as a plain block header.
            return items[0] + " " + std::to_string(pick(300)) + line_end + " " + items[2] + " " + items[3] +
                   " 1.0 2.0 3.0" + line_end;
        default: return line_end + joined(" ", items.size()) + line_end;
        }
    }

    std::uint64_t state_;
    int held_count_ = 0;
};

struct reading {
    std::vector<std::int64_t> counters;
    std::size_t stretches_taken_over = 0;
};

/// Counts `orbitas.sal` in the working directory as the grid tools do, with the split given.
reading count_snapshot(const reading_split& split)
{
    count_grid ndat(all_axes);
    snapshot_reader reader;
    reader.open_snapshot(here(), all_axes_reals);
    read_ahead stretches(split, all_axes, all_axes_reals);
    reader.skip_header_line(here());
    reader.skip_header_line(here());
    count_states(reader, stretches, ndat);
    reader.close_snapshot(here());
    reading result;
    for (std::size_t cell = 0; cell < ndat.cell_total(); ++cell)
        result.counters.push_back(ndat.counter(cell));
    result.stretches_taken_over = stretches.taken_over();
    return result;
}

TEST(ReadAhead, TakesOverEveryStretchOfPlainRecords)
{
    scratch_dir dir;
    working_directory cwd(dir.path());
    // Some megabytes: stretches read past their first buffer, and end beyond
    // what the owner's buffer holds when it takes them over.
    dir.write("orbitas.sal", random_snapshot_text(1).text(2000, {}));
    const reading whole = count_snapshot({1, 0});
    EXPECT_GT(whole.counters.size(), 0u);
    for (unsigned parts : {2u, 5u, 8u}) {
        SCOPED_TRACE(parts);
        const reading split = count_snapshot({parts, 1});
        EXPECT_EQ(split.counters, whole.counters);
        EXPECT_EQ(split.stretches_taken_over, parts - 1);
    }
}

TEST(ReadAhead, CountsAsOneReadingWhereStretchesStopOrDoNotFit)
{
    scratch_dir dir;
    working_directory cwd(dir.path());
    std::size_t taken_over = 0;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        dir.write("orbitas.sal", random_snapshot_text(seed).text(50, {static_cast<int>(seed % 4) * 10}));
        const reading whole = count_snapshot({1, 0});
        for (unsigned parts : {3u, 8u}) {
            const reading split = count_snapshot({parts, 1});
            EXPECT_EQ(split.counters, whole.counters) << parts << " parts";
            taken_over += split.stretches_taken_over;
        }
    }
    EXPECT_GT(taken_over, 0u);
}

struct probe_run {
    child_result result;
    std::string table;
};

/// The split probe's run on the snapshot in `dir`.
probe_run run_probe(const scratch_dir& dir, const std::string& parts, const std::string& min_part_bytes)
{
    std::filesystem::remove(dir.file("probe.sal"));
    child_options options;
    options.working_directory = dir.path();
    options.arguments = {parts, min_part_bytes};
    probe_run run{run_child(SPLIT_PROBE_PATH, options), {}};
    run.table = dir.exists("probe.sal") ? dir.read("probe.sal") : "(no table)";
    return run;
}

/// Runs the probe on the snapshot in one piece and in 2, 4 and 8 stretches;
/// every run must write and report the same bytes. Returns the exit status.
int expect_split_runs_alike(const scratch_dir& dir)
{
    const probe_run whole = run_probe(dir, "1", "0");
    for (const char* parts : {"2", "4", "8"}) {
        const probe_run split = run_probe(dir, parts, "1");
        EXPECT_EQ(split.result.status, whole.result.status) << parts << " parts";
        EXPECT_EQ(split.result.output, whole.result.output) << parts << " parts";
        EXPECT_EQ(split.result.errors, whole.result.errors) << parts << " parts";
        EXPECT_TRUE(split.table == whole.table) << parts << " parts: the tables differ";
    }
    return whole.result.status;
}

TEST(ReadAhead, SplitReadingWritesAndReportsWhatOneReadingDoes)
{
    scratch_dir dir;
    int failures = 0;
    int successes = 0;
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        dir.write("orbitas.sal", random_snapshot_text(100 + seed).text(40, {15, true}));
        (expect_split_runs_alike(dir) == 0 ? successes : failures) += 1;
    }
    // The seeds give both endings.
    EXPECT_GT(failures, 0);
    EXPECT_GT(successes, 0);
}

TEST(ReadAhead, KeepsTheCountOfTheLastHeaderAStretchRead)
{
    // Blocks of 7, then blocks of 5 in the second half, which the stretches
    // read; the last block header has a null count, which keeps the 5.
    auto block = [](int count) {
        std::string text = "  1.0  " + std::to_string(count) + "\n";
        for (int k = 0; k < count; ++k)
            text += "  " + std::to_string(20 + k) + " 1." + std::to_string(k) + " 0.1 " + std::to_string(10 * k) +
                    ".5 1.0 2.0 3.0\n";
        return text;
    };
    std::string snapshot = " header\n header\n";
    for (int b = 0; b < 30; ++b)
        snapshot += block(7);
    for (int b = 0; b < 30; ++b)
        snapshot += block(5);
    snapshot += "  2.0,,\n" + block(5).substr(block(5).find('\n') + 1);
    scratch_dir dir;
    dir.write("orbitas.sal", snapshot);
    EXPECT_EQ(expect_split_runs_alike(dir), 0);
}

}  // namespace
}  // namespace estados
