/*
 * Implements the two commands that read a snapshot: one counts its body states into tables, the
 * other only checks that it reads. Both parse their arguments through a shared routine and read
 * through a shared setup that installs failure reporting before opening the input. Records flow
 * from the reader to a visitor, which is either the counting itself or a summary that tallies them
 * and passes them on. Tables are written only after the reading is over and the last block has
 * been finished or dropped, each under a hidden name that is then renamed.
 */
#include "count_command.h"

#include "console_lines.h"
#include "parallel_reading.h"
#include "platform.h"
#include "progress_line.h"
#include "snapshot_source.h"
#include "table_counting.h"
#include "text_channel.h"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace estados::front {

// Printed as it stands by `read_command_line`. The option names, defaults and limits told here are
// decided separately in the parsing code below, so a change to one needs the same change in the
// other.
const char* const count_help =
    "usage: estados count [--tables LIST] [-o DIR] [--force] [--jobs N]\n"
    "                     [--from T] [--to T] [--summary] [--complete-blocks]\n"
    "                     [--quiet] [SNAPSHOT]\n"
    "\n"
    "Counts every body state of SNAPSHOT (default orbitas.sal; - for standard\n"
    "input) into the tables of the grid tools, in one reading, and writes each\n"
    "table byte for byte as its tool writes it. Compressed snapshots are read\n"
    "as they are (gzip, zstd, xz), known by their first bytes.\n"
    "\n"
    "  --tables LIST    the tables to write, apart by commas: perinc, recinc,\n"
    "                   recper, recperinc (default: all four)\n"
    "  -o, --output DIR the folder the tables are written into (default: the\n"
    "                   working folder); each is written whole under another\n"
    "                   name, then put in place\n"
    "  --force          replace tables that exist (else they are refused before\n"
    "                   anything is read)\n"
    "  -j, --jobs N     workers of the reader (default: the cores this process\n"
    "                   may run on; 1 reads without threads)\n"
    "  --from T, --to T count only the blocks whose block value (the time of\n"
    "                   the integration) lies from T to T, ends included\n"
    "  --summary        tell on standard output what was read and counted\n"
    "  --complete-blocks  a snapshot that ends inside a block (an integration\n"
    "                   still running) is counted up to its last whole block,\n"
    "                   with a line on standard error saying so; status 0\n"
    "  -q, --quiet      no progress line (one is shown on standard error when\n"
    "                   it is a terminal and the reading takes a while)\n"
    "  -h, --help       this help\n"
    "\n"
    "A bad record is reported as FILE:LINE:COLUMN: REASON (block N from line L,\n"
    "body record K), with the reasons the tools give. Status: 0 when every table\n"
    "is written; 2 for a failure of the snapshot, a table or the command line;\n"
    "1 when working storage cannot be obtained.\n";

// The options listed are just those that `read_command_line` handles by itself, since this command
// refuses all others.
const char* const check_help =
    "usage: estados check [--jobs N] [--quiet] [SNAPSHOT]\n"
    "\n"
    "Reads SNAPSHOT (default orbitas.sal; - for standard input, compressed or\n"
    "not) by the tools' rules and writes no table: the first failure with its\n"
    "place, as 'estados count' reports it, or one line telling what was read.\n"
    "Status 0 when the whole snapshot reads, 2 otherwise.\n"
    "\n"
    "  -j, --jobs N     workers of the reader (default: the cores this process\n"
    "                   may run on; 1 reads without threads)\n"
    "  -q, --quiet      no progress line on a terminal\n"
    "  -h, --help       this help\n";

namespace {

// Recognises one option in its written forms and leaves its text in `value`. When the value is a
// separate argument, `k` is moved onto it, so the caller's loop does not read it again as an
// option or a snapshot. This is what lets "--from -5" work, although "-5" begins with a dash. An
// empty `short_name` means that the option has only its long form.
bool takes_value(std::string_view argument, std::string_view long_name, std::string_view short_name, int& k,
                 int argc, char** argv, std::string& value, std::string_view command)
{
    if (argument == long_name || (!short_name.empty() && argument == short_name)) {
        if (k + 1 >= argc)
            usage_error(command, "option '" + std::string(argument) + "' needs a value");
        value = argv[++k];
        return true;
    }
    // For "--from=2.5" the character at index 6 is '=' and the value starts at index 7. The length
    // test asks for at least one character after the sign, so "--from=" does not match and ends up
    // as an unknown option.
    if (argument.size() > long_name.size() + 1 && argument.substr(0, long_name.size()) == long_name &&
        argument[long_name.size()] == '=') {
        value = std::string(argument.substr(long_name.size() + 1));
        return true;
    }
    // A short option's value may follow it at once, as in -j4.
    if (!short_name.empty() && argument.size() > short_name.size() &&
        argument.substr(0, short_name.size()) == short_name) {
        value = std::string(argument.substr(short_name.size()));
        return true;
    }
    return false;
}


// Turns a comma-separated list into a mask in which bit k stands for `every_table[k]`, the same
// numbering as the default mask in `count_command`. Naming a table twice sets the same bit again
// and does no harm.
unsigned tables_named(const std::string& list)
{
    unsigned tables = 0;
    std::string_view rest = list;
    while (true) {
        // For "perinc,recper" the first pass takes "perinc" and leaves "recper"; the second finds
        // no comma, takes all that is left and stops. An empty name, as after a trailing comma, is
        // looked up like any other and refused.
        const std::size_t comma = rest.find(',');
        const std::string_view name = rest.substr(0, comma);
        bool known = false;
        for (std::size_t k = 0; k < every_table.size(); ++k) {
            std::string_view table = config_of(every_table[k]).output_file_name;
            // The names accepted are the output file names without their last four characters, so
            // each file name must keep an extension of that length for the list to match.
            table.remove_suffix(4);  // ".sal"
            if (name == table) {
                tables |= 1u << k;
                known = true;
            }
        }
        if (!known)
            usage_error("count", "no table '" + std::string(name) + "' (perinc, recinc, recper, recperinc)");
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return tables;
}

std::string path_in(const std::string& folder, std::string_view name)
{
    // Without a folder the bare name is used, which places the table in the working folder.
    return folder.empty() ? std::string(name) : (std::filesystem::path(folder) / name).string();
}

/// Writes the table of `table` from `counting` to `path`, under a temporary name first.
void write_table(table_kind table, const table_counting& counting, const std::string& path)
{
    const tool_config& config = config_of(table);
    // The clock's count makes the hidden name differ from one run to the next, so a file left
    // behind by an earlier run is not in the way of `create_new`.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path final_path(path);
    // Hidden beside the table, and unlike any other run's.
    std::string hidden_name = ".";
    hidden_name += final_path.filename().string();
    hidden_name += ".partial-";
    hidden_name += std::to_string(stamp);
    // The temporary file shares the final file's folder so that the rename stays within one file
    // system, where it can put the finished table in place in a single step.
    const std::string temporary = (final_path.parent_path() / hidden_name).string();
    // Listed before it is created, so that a failure at any later step, from the caption to the
    // rename, deletes the partial file. Tables already renamed are no longer listed and stay.
    remove_on_failure(temporary);
    // Failures name the table the user asked for, not the hidden file being written.
    naming_table(path);
    create_new(table_channel, temporary, here());
    write_text_line(table_channel, config.caption_text, here());
    double centres[count_grid::max_axes];
    // The span covers just the axes this table has, so a table of two axes gives rows of two
    // centres although the array has room for three.
    const std::span<double> row_centres(centres, config.axis_count);
    const std::vector<std::int64_t> counters = counting.counters(table);
    // The index of a counter is also the number of its cell, so walking the counters in order
    // gives the rows in table order, and `centres_of` recovers each row's centres from the index
    // alone. Cells with a count of zero get a row too.
    for (std::size_t cell = 0; cell < counters.size(); ++cell) {
        config.centres_of(cell, row_centres);
        write_table_row(table_channel, row_centres, counters[cell], here());
    }
    // Closed before the rename, so that a failure to store the last of the text is met while the
    // file still has its hidden name.
    close_channel(table_channel, here());
    std::error_code error;
    std::filesystem::rename(temporary, final_path, error);
    if (error)
        fail_with(path + ": " + error.message());
    // The hidden name no longer exists after the rename, so it is taken off the list that a later
    // failure would delete.
    keep_on_failure(temporary);
}

/// What a reading read: its blocks, records and block values; the records
/// go on to `counting` when there is one.
class reading_summary final : public snapshot_visitor {
public:
    // The counting is borrowed, not owned, and must outlive this object. Without one, the records
    // are only tallied.
    explicit reading_summary(table_counting* counting = nullptr) : counting_(counting) {}
    std::uint64_t state_of(const body_record& body) const override
    {
        // With no counting there is nothing to work out, so each record gets the placeholder 0.
        // `body` and `bodies` tally records without looking at their states.
        return counting_ != nullptr ? counting_->state_of(body) : 0;
    }
    void block(const block_header& header) override
    {
        // The first block sets the lower end of the range shown, while each block overwrites the
        // upper end. They are the first and last values in file order, not the smallest and
        // largest.
        if (blocks_ == 0)
            first_ = header.block_value;
        last_ = header.block_value;
        ++blocks_;
        if (counting_ != nullptr)
            counting_->block(header);
    }
    void body(std::uint64_t state) override
    {
        ++bodies_;
        if (counting_ != nullptr)
            counting_->body(state);
    }
    void bodies(std::span<const std::uint64_t> states) override
    {
        // Records may arrive singly or in runs, and a run adds its whole length, so the total does
        // not depend on how the reader groups them.
        bodies_ += states.size();
        if (counting_ != nullptr)
            counting_->bodies(states);
    }

    std::string text() const
    {
        std::string line = std::to_string(blocks_) + (blocks_ == 1 ? " block, " : " blocks, ") +
                           std::to_string(bodies_) + (bodies_ == 1 ? " body record" : " body records");
        // Without a block there are no values to show, and the zeros the fields start with would
        // look like real ones.
        if (blocks_ != 0)
            line += ", block values " + shortest(first_) + " to " + shortest(last_);
        return line;
    }

private:
    static std::string shortest(double value)
    {
        // Without a precision, `to_chars` writes the shortest text that reads back as the same
        // double, at most 24 characters, so the buffer is large enough. It adds no terminating
        // zero, hence the length taken from `written.ptr`.
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, value);
        return std::string(text, written.ptr);
    }

    table_counting* counting_;
    std::uint64_t blocks_ = 0;
    std::uint64_t bodies_ = 0;
    double first_ = 0.0, last_ = 0.0;
};

/// The lines of `--summary`.
std::string summary_text(const std::string& snapshot, const reading_summary& read, const table_counting& counting)
{
    std::string text = snapshot + ": " + read.text() + "\n";
    text += "states counted:";
    // The separator becomes a comma after the first table written, which gives a line such as
    // "states counted: perinc 12, recper 9" whichever tables were left out.
    const char* separator = " ";
    for (table_kind table : every_table) {
        if (!counting.counts(table))
            continue;
        std::string_view name = config_of(table).output_file_name;
        name.remove_suffix(4);
        text += separator;
        text += name;
        text += " " + std::to_string(counting.states_counted(table));
        separator = ", ";
    }
    const table_counting::passed_over left_out = counting.left_out();
    text += "\npassed over: " + std::to_string(left_out.by_filter) + " by the identifier filter (9 and less), " +
            std::to_string(left_out.outside_time) + " in blocks outside --from/--to\n";
    text += "without a cell: q " + std::to_string(left_out.off_axis[0]) + ", 1/a " +
            std::to_string(left_out.off_axis[1]) + ", i " + std::to_string(left_out.off_axis[2]) + "\n";
    return text;
}

double time_value(const std::string& text, std::string_view option)
{
    double value = 0.0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "2.5x" is refused, as is a number beyond the range of a
    // double. The last test is true only for NaN, which `from_chars` accepts but which cannot
    // bound a span. Infinities pass.
    if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size() || value != value)
        usage_error("count", std::string(option) + " takes a block value (a number), not '" + text + "'");
    return value;
}

unsigned jobs_value(const std::string& text, std::string_view command)
{
    unsigned jobs = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), jobs);
    // An unsigned parse takes no minus sign, so "-1" fails at once, while 0 and 1025 parse and are
    // refused by the range.
    if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size() || jobs == 0 || jobs > 1024)
        usage_error(command, "--jobs takes a number of workers from 1 to 1024, not '" + text + "'");
    return jobs;
}

struct reading_options {
    // The number of workers when `--jobs` is not given.
    unsigned jobs = platform::usable_cores();
    bool quiet = false;
    bool whole_blocks = false;
};

/// The command line of a command that reads a snapshot: "--" ends the
/// options; -h/--help prints `help`; -j/--jobs and -q/--quiet set `reading`;
/// any other option goes to `option`, which takes it (with the values after
/// it, moving `k` past them) or says it does not know it; the one argument
/// that is not an option names the snapshot (default orbitas.sal). False
/// once the help is printed.
template <class Option>
bool read_command_line(int argc, char** argv, std::string_view command, const char* help, reading_options& reading,
                       std::string& snapshot, Option option)
{
    bool snapshot_named = false;
    bool options_done = false;  // after "--", a snapshot named "-x" too
    for (int k = 0; k < argc; ++k) {
        const std::string_view argument = argv[k];
        // A lone "-" is too short to be an option, so it falls through and names the snapshot,
        // meaning standard input.
        if (!options_done && argument.size() > 1 && argument[0] == '-') {
            std::string value;
            if (argument == "--") {
                options_done = true;
            } else if (argument == "-h" || argument == "--help") {
                // Help is printed as soon as it is met: arguments after it are not looked at, but
                // an error in an earlier one has already ended the process.
                print(help);
                return false;
            } else if (argument == "-q" || argument == "--quiet") {
                reading.quiet = true;
            } else if (takes_value(argument, "--jobs", "-j", k, argc, argv, value, command)) {
                // The common options are tried before the command's own, so `option` does not see
                // them. A repeated option simply overwrites the earlier value.
                reading.jobs = jobs_value(value, command);
            } else if (!option(argument, k)) {
                usage_error(command, "unknown option '" + std::string(argument) + "'");
            }
            continue;
        }
        if (snapshot_named)
            usage_error(command, "one snapshot at a time, not '" + std::string(argument) + "' as well");
        snapshot = argument;
        snapshot_named = true;
    }
    if (!snapshot_named)
        snapshot = "orbitas.sal";
    return true;
}

void read_whole(const std::string& snapshot, snapshot_visitor& visitor, unsigned converted,
                const reading_options& options)
{
    // Installed before the source is opened, so that a failure reported while opening already
    // carries the snapshot's name.
    report_failures_for(snapshot, options.whole_blocks);
    // Declared ahead of the source and the progress line because both refer to it. Locals are
    // destroyed in reverse order, so it outlives them, also when `ended_inside_block` passes
    // through.
    source_progress progress;
    const auto input = open_snapshot_source(snapshot, &progress, options.jobs);
    reading_plan plan;
    plan.workers = options.jobs;
    plan.converted_reals = converted;
    plan.places = true;
    const reading_sites sites{here(), here(), here()};
    const progress_line shown(progress.bytes, progress.total, !options.quiet);
    read_snapshot(*input, plan, sites, visitor);
}

}  // namespace

int count_command(int argc, char** argv)
{
    // One bit per table, all set: four tables give 16 - 1 = 15. A `--tables` option replaces this
    // mask instead of adding to it.
    unsigned tables = (1u << every_table.size()) - 1;
    std::string folder;
    bool force = false;
    reading_options reading;
    std::string snapshot;
    bool summary = false;
    // The infinite ends leave open whichever side is not given: `--from 10` alone counts from 10
    // onwards.
    double first_time = -std::numeric_limits<double>::infinity();
    double last_time = std::numeric_limits<double>::infinity();
    bool time_span = false;
    bool complete_blocks = false;
    // Gets only what the common parsing did not recognise. Returning false makes
    // `read_command_line` report an unknown option.
    const auto count_option = [&](std::string_view argument, int& k) {
        std::string value;
        if (argument == "--force") {
            force = true;
        } else if (argument == "--summary") {
            summary = true;
        } else if (argument == "--complete-blocks") {
            complete_blocks = true;
        } else if (takes_value(argument, "--from", "", k, argc, argv, value, "count")) {
            first_time = time_value(value, "--from");
            time_span = true;
        } else if (takes_value(argument, "--to", "", k, argc, argv, value, "count")) {
            last_time = time_value(value, "--to");
            time_span = true;
        } else if (takes_value(argument, "--tables", "", k, argc, argv, value, "count")) {
            tables = tables_named(value);
        } else if (takes_value(argument, "--output", "-o", k, argc, argv, value, "count")) {
            folder = value;
        } else {
            return false;
        }
        return true;
    };
    if (!read_command_line(argc, argv, "count", count_help, reading, snapshot, count_option))
        return 0;
    if (!folder.empty() && !std::filesystem::is_directory(folder))
        fail_with(folder + ": no such folder");

    table_counting counting(tables);
    // Every table is checked before anything is read.
    for (table_kind table : every_table) {
        if (!counting.counts(table))
            continue;
        const std::string path = path_in(folder, config_of(table).output_file_name);
        std::error_code error;
        // The status of the path itself is asked for, without following a link, so a symbolic link
        // whose target is missing also counts as existing.
        if (!force && std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found)
            fail_with(path + ": already exists (--force replaces it)");
    }
    if (time_span)
        counting.count_blocks_between(first_time, last_time);
    if (complete_blocks)
        counting.count_whole_blocks();
    // The summary's figures pass every record through one more call: only when asked for.
    reading_summary read(&counting);
    snapshot_visitor& visitor = summary ? static_cast<snapshot_visitor&>(read) : counting;
    try {
        reading.whole_blocks = complete_blocks;
        // The summary shows the block values, so it asks the reader to convert them on top of the
        // reals that the chosen tables need.
        read_whole(snapshot, visitor, counting.reals_used() | (summary ? unsigned{convert_block_value} : 0u),
                   reading);
        // No further header follows the last block, so it is closed by hand before the counters
        // are read. When the reading ends in the exception instead, `drop_block` takes the place
        // of this call.
        counting.finish_block();
    } catch (const ended_inside_block& end) {
        // An integration still running, or a copy cut short: the blocks before this one.
        counting.drop_block();
        // An end inside block 3 gives "counted blocks 1 to 2", and an end inside block 1 leaves
        // "no block". The run then goes on, writes its tables and returns 0.
        std::string note = "estados: " + snapshot + ": ends inside block " + std::to_string(end.block) +
                           " (from line " + std::to_string(end.block_line) + "); counted ";
        note += end.block <= 1 ? std::string("no block")
                               : "blocks 1 to " + std::to_string(end.block - 1) + ", which end before line " +
                                     std::to_string(end.block_line);
        note_on_standard_error(note + "\n");
    }
    for (table_kind table : every_table)
        if (counting.counts(table))
            write_table(table, counting, path_in(folder, config_of(table).output_file_name));
    // Comes after the tables are in place, so if standard output refuses the text the status is 2
    // but the tables remain.
    if (summary)
        print(summary_text(snapshot, read, counting));
    return 0;
}

int check_command(int argc, char** argv)
{
    std::string snapshot;
    reading_options reading;
    const auto no_option = [](std::string_view, int&) { return false; };
    if (!read_command_line(argc, argv, "check", check_help, reading, snapshot, no_option))
        return 0;
    reading_summary summary;
    // Only the block values are asked for, since the closing line shows them and nothing is
    // counted. A bad record ends the process inside this call, so reaching the next line means
    // that the whole snapshot was read.
    read_whole(snapshot, summary, convert_block_value, reading);
    print(snapshot + ": " + summary.text() + "\n");
    return 0;
}

}  // namespace estados::front
