// estados-mapa: draws the count tables of the grid tools as heat maps, and
// adds up the tables of many integrations cell by cell.

#include "count_table.h"
#include "heat_map.h"
#include "table_sum.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace estados::mapa;

constexpr const char* usage_text =
    "usage: estados-mapa map [--force] [-o MAP.svg] TABLE\n"
    "       estados-mapa sum [--force] -o TABLE TABLE...\n"
    "\n"
    "  map    draws a count table of perinc, recinc, recper or recperinc as an SVG\n"
    "         heat map (a three-axis table as its three two-axis sums); the map\n"
    "         goes to MAP.svg, by default the table's name ending in .svg\n"
    "  sum    adds count tables of one kind cell by cell into a table of the\n"
    "         same layout\n"
    "\n"
    "  -o, --output PATH  where the map or the sum goes\n"
    "  --force            replace PATH if it exists (never one of the tables read)\n"
    "  -h, --help         this text\n"
    "\n"
    "Tables with LF or CR LF line ends are read; they are never changed. Exit\n"
    "status: 0 done, 1 a table or the output refused (one line on standard error\n"
    "naming the file and the line), 2 a usage error.\n";

[[noreturn]] void usage_error(const std::string& message)
{
    std::fprintf(stderr, "estados-mapa: %s\n%s", message.c_str(), usage_text);
    std::exit(2);
}

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "estados-mapa: %s\n", message.c_str());
    std::exit(1);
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
        if (argument == "-h" || argument == "--help") {
            std::fputs(usage_text, stdout);
            std::exit(0);
        }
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
        usage_error("no command: map or sum");
    if (chosen.command != "map" && chosen.command != "sum")
        usage_error("unknown command " + chosen.command);
    if (chosen.tables.empty())
        usage_error("no table given");
    if (chosen.command == "map" && chosen.tables.size() > 1)
        usage_error("map draws one table at a time");
    if (chosen.command == "sum" && chosen.output.empty())
        usage_error("sum needs -o PATH for the table it writes");
    if (chosen.output.empty()) {
        const std::string& table = chosen.tables.front();
        chosen.output = (table.ends_with(".sal") ? table.substr(0, table.size() - 4) : table) + ".svg";
    }
    return chosen;
}

/// Whether `output` names the same file as one of the tables read.
bool is_an_input(const std::string& output, const std::vector<std::string>& tables)
{
    struct stat out;
    if (::stat(output.c_str(), &out) != 0)
        return false;
    for (const std::string& table : tables) {
        struct stat in;
        if (::stat(table.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            return true;
    }
    return false;
}

bool write_all(int fd, const std::string& bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += static_cast<std::size_t>(written);
    }
    return true;
}

/// Writes `bytes` to `path` whole or not at all: written aside under a
/// temporary name first, then linked in under `path` (which fails if
/// anything has that name) or, with `force`, renamed over it. A run that is
/// stopped half way leaves no half-written output behind under `path`.
void write_output(const std::string& path, const std::string& bytes, bool force)
{
    if (!force && ::access(path.c_str(), F_OK) == 0)
        fail(path + ": exists already; give --force to replace it");
    std::string aside = path + ".partial-XXXXXX";
    const int fd = ::mkstemp(aside.data());
    if (fd < 0)
        fail(path + ": " + std::strerror(errno));
    // The permissions a new file of the tools gets: 0666 less the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    const bool stored = write_all(fd, bytes);
    int error = errno;
    const bool closed = ::close(fd) == 0;
    if (stored && !closed)
        error = errno;
    bool placed = false;
    if (stored && closed) {
        placed = force ? std::rename(aside.c_str(), path.c_str()) == 0 : ::link(aside.c_str(), path.c_str()) == 0;
        error = errno;
    }
    ::unlink(aside.c_str());  // after a rename there is nothing of that name left
    if (!placed && !force && error == EEXIST)
        fail(path + ": exists already; give --force to replace it");
    if (!placed)
        fail(path + ": " + std::strerror(error));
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
            bytes = heat_map_svg(parse_count_table(path, table_bytes, layout), layout, base_name(path));
        }
        write_output(chosen.output, bytes, chosen.force);
    } catch (const table_error& error) {
        fail(error.what());
    } catch (const std::bad_alloc&) {
        fail("not enough memory");
    }
    return 0;
}
