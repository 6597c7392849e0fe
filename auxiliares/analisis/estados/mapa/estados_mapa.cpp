// estados-mapa: draws the count tables of the grid tools as heat maps, adds
// up the tables of many integrations cell by cell, and exports a table as an
// array for analysis programs.

#include "count_table.h"
#include "heat_map.h"
#include "table_export.h"
#include "table_sum.h"

#include "platform.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

using namespace estados::mapa;
namespace platform = estados::platform;

constexpr const char* usage_text = "usage: estados-mapa map [--force] [-o MAP.svg] TABLE\n"
                                   "       estados-mapa sum [--force] -o TABLE TABLE...\n"
                                   "       estados-mapa export [--force] [-o ARRAY.npy|ARRAY.csv] TABLE\n"
                                   "\n"
                                   "  map    draws a count table of perinc, recinc, recper or recperinc as an SVG\n"
                                   "         heat map (a three-axis table as its three two-axis sums); the map\n"
                                   "         goes to MAP.svg, by default the table's name ending in .svg\n"
                                   "  sum    adds count tables of one kind cell by cell into a table of the\n"
                                   "         same layout\n"
                                   "  export writes a table's counts exactly, as a NumPy .npy array of int64\n"
                                   "         shaped by the table's axes, or as CSV with a header naming them\n"
                                   "         (q,i,N, ...); the format follows the output's ending, by default\n"
                                   "         the table's name ending in .npy\n"
                                   "\n"
                                   "  -o, --output PATH  where the map, the sum or the array goes\n"
                                   "  --force            replace PATH if it exists (never one of the tables read)\n"
                                   "  -h, --help         this text\n"
                                   "  --version          the version of estados\n"
                                   "\n"
                                   "Tables with LF or CR LF line ends are read; they are never changed. Exit\n"
                                   "status: 0 done, 1 a table or the output refused (one line on standard error\n"
                                   "naming the file and the line), 2 a usage error.\n";

/// Hands `text` to a standard stream as it is, with LF line ends on every
/// system; returns the error of a stream that refuses it.
platform::error_code say(platform::file_handle stream, const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const platform::transfer written = platform::write(stream, text.data() + at, text.size() - at);
        if (platform::class_of(written.error) == platform::error_class::interrupted)
            continue;
        if (written.error != 0)
            return written.error;
        at += written.bytes;
    }
    return 0;
}

/// A message as one line for a terminal: control bytes (a line feed or an
/// escape sequence in a file's name) shown as \xNN; other bytes, UTF-8
/// names among them, as they are.
std::string one_line(const std::string& message)
{
    std::string out;
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            append_hex_escape(out, byte);
        else
            out += c;
    }
    return out;
}

// A report that standard error refuses goes nowhere: the status still tells.
[[noreturn]] void usage_error(const std::string& message)
{
    say(platform::standard_error(), "estados-mapa: " + one_line(message) + "\n" + usage_text);
    std::exit(2);
}

[[noreturn]] void fail(const std::string& message)
{
    say(platform::standard_error(), "estados-mapa: " + one_line(message) + "\n");
    std::exit(1);
}

/// Help and version go to standard output, and end the run: a standard
/// output that refuses them is a failure, never a silent success.
[[noreturn]] void answer(const std::string& text)
{
    if (const platform::error_code error = say(platform::standard_output(), text); error != 0)
        fail(std::string("standard output: ") + platform::error_text(error));
    std::exit(0);
}

struct options {
    std::string command;
    std::string output;
    bool force = false;
    std::vector<std::string> tables;
};

options parse_arguments(int argc, char** argv)
{
    options chosen;
    for (int k = 1; k < argc; ++k) {
        const std::string_view argument = argv[k];
        if (argument == "-h" || argument == "--help")
            answer(usage_text);
        if (argument == "--version")
            answer("estados-mapa " ESTADOS_VERSION "\n");
        if (argument == "--force") {
            chosen.force = true;
        } else if (argument == "-o" || argument == "--output") {
            if (k + 1 == argc)
                usage_error(std::string(argument) + " needs a path");
            chosen.output = argv[++k];
        } else if (argument.size() > 1 && argument[0] == '-') {
            usage_error("unknown option " + std::string(argument));
        } else if (chosen.command.empty()) {
            chosen.command = argument;
        } else {
            chosen.tables.emplace_back(argument);
        }
    }
    if (chosen.command.empty())
        usage_error("no command: map, sum or export");
    if (chosen.command != "map" && chosen.command != "sum" && chosen.command != "export")
        usage_error("unknown command " + chosen.command);
    if (chosen.tables.empty())
        usage_error("no table given");
    if (chosen.command == "map" && chosen.tables.size() > 1)
        usage_error("map draws one table at a time");
    if (chosen.command == "export" && chosen.tables.size() > 1)
        usage_error("export writes one table at a time");
    if (chosen.command == "sum" && chosen.output.empty())
        usage_error("sum needs -o PATH for the table it writes");
    if (chosen.output.empty()) {
        const std::string& table = chosen.tables.front();
        chosen.output = (table.ends_with(".sal") ? table.substr(0, table.size() - 4) : table) +
                        (chosen.command == "map" ? ".svg" : ".npy");
    }
    if (chosen.command == "export" && !chosen.output.ends_with(".npy") && !chosen.output.ends_with(".csv"))
        usage_error("export writes a .npy or a .csv file, not " + chosen.output);
    return chosen;
}

/// Whether `output` names the same file as one of the tables read.
bool is_an_input(const std::string& output, const std::vector<std::string>& tables)
{
    const platform::path_status out = platform::status_of(output.c_str());
    if (out.kind == platform::file_kind::missing || !out.identity.known)
        return false;
    for (const std::string& table : tables)
        if (platform::status_of(table.c_str()).identity == out.identity)
            return true;
    return false;
}

platform::error_code write_all(platform::file_handle file, const std::string& bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const platform::transfer written = platform::write(file, bytes.data() + at, bytes.size() - at);
        if (platform::class_of(written.error) == platform::error_class::interrupted)
            continue;
        if (written.error != 0)
            return written.error;
        at += written.bytes;
    }
    return 0;
}

/// A new file beside `path` for the output to be written aside, with the
/// permissions a new file gets; its name is returned in `aside`.
platform::opening create_aside(const std::string& path, std::string& aside)
{
    for (int attempt = 0;; ++attempt) {
        aside = path + ".partial-" + std::to_string(attempt);
        const platform::opening opened = platform::open(aside.c_str(), {platform::access::write_only, true});
        if (platform::class_of(opened.error) != platform::error_class::exists || attempt == 999)
            return opened;
    }
}

/// Writes `bytes` to `path` whole or not at all: written aside under a
/// temporary name first, then linked in under `path` (which fails if
/// anything has that name) or, with `force`, renamed over it. A run that is
/// stopped half way leaves no half-written output behind under `path`.
void write_output(const std::string& path, const std::string& bytes, bool force)
{
    namespace fs = std::filesystem;
    if (!force && platform::status_of(path.c_str()).kind != platform::file_kind::missing)
        fail(path + ": exists already; give --force to replace it");
    std::string aside;
    const platform::opening opened = create_aside(path, aside);
    if (opened.error != 0)
        fail(path + ": " + platform::error_text(opened.error));
    platform::error_code error = write_all(opened.file, bytes);
    if (const platform::error_code closing = platform::close(opened.file); error == 0)
        error = closing;
    if (error != 0) {
        std::error_code ignored;
        fs::remove(aside, ignored);
        fail(path + ": " + platform::error_text(error));
    }
    std::error_code placing;
    if (force)
        fs::rename(aside, path, placing);
    else
        fs::create_hard_link(aside, path, placing);
    std::error_code ignored;
    fs::remove(aside, ignored);  // after a rename there is nothing of that name left
    if (placing && !force && placing == std::errc::file_exists)
        fail(path + ": exists already; give --force to replace it");
    if (placing)
        fail(path + ": " + placing.message());
}

std::string base_name(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    const options chosen = parse_arguments(argc, argv);
    if (is_an_input(chosen.output, chosen.tables))
        fail(chosen.output + ": is one of the tables read; it is never written over");
    try {
        std::string bytes;
        if (chosen.command == "sum") {
            bytes = sum_of_tables(chosen.tables);
        } else {
            const std::string& path = chosen.tables.front();
            const std::string table_bytes = read_file(path);
            const table_layout layout(caption_line_of(table_bytes), path);
            const count_table table = parse_count_table(path, table_bytes, layout);
            if (chosen.command == "map")
                bytes = heat_map_svg(table, layout, base_name(path));
            else if (chosen.output.ends_with(".npy"))
                bytes = npy_of_table(table, layout);
            else
                bytes = csv_of_table(table, layout);
        }
        write_output(chosen.output, bytes, chosen.force);
    } catch (const table_error& error) {
        fail(error.what());
    } catch (const std::bad_alloc&) {
        fail("not enough memory");
    }
    return 0;
}
