// estados: every count table of a snapshot in one reading on every core, any
// snapshot a user has (named, piped, compressed), and where a bad record is;
// with the commands of estados-mapa beside them.

#include "build_version.h"
#include "console_report.h"
#include "mapa_commands.h"
#include "console_lines.h"
#include "count_command.h"
#include "platform.h"
#include "snapshot_source.h"

#include <string>
#include <string_view>

namespace {

using namespace estados::front;

const char* const overview =
    "usage: estados [--version] [--help] COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  count    write the count tables of a snapshot, all in one reading\n"
    "  check    read a snapshot by the tools' rules; tell where it is bad\n"
    "  map      draw tables as a heat map (SVG, PNG or PDF)\n"
    "  sum      add up tables cell by cell\n"
    "  export   a table as an array for numpy or a spreadsheet\n"
    "  help     the help of a command (estados help count)\n"
    "\n"
    "'estados COMMAND --help' tells more of each. map, sum and export are\n"
    "estados-mapa's, and end with its statuses.\n";

/// map, sum and export, by estados-mapa's own code, which then names itself "estados".
int mapa_command(int argc, char** argv)
{
    // The name is set before run_commands starts, so that all it prints, errors included, already
    // carries it.
    estados::mapa::speak_as("estados");
    // The arguments go on whole, with the program's name first and the command's word second,
    // unlike count and check, which get only what follows their word.
    return estados::mapa::run_commands(argc, argv);
}

bool is_mapa_command(std::string_view command) { return command == "map" || command == "sum" || command == "export"; }

// An empty word or "help" itself gives the overview of all commands.
int help_of(std::string_view command)
{
    if (is_mapa_command(command)) {
        // Asks as if the user had typed "estados map --help": three arguments and the closing
        // null. The arrays and the string are writable copies, because argv is made of char* and a
        // string_view promises no final zero.
        char name[] = "estados";
        char option[] = "--help";
        std::string word(command);
        char* arguments[] = {name, word.data(), option, nullptr};
        return mapa_command(3, arguments);
    }
    if (command == "count")
        print(count_help);
    else if (command == "check")
        print(check_help);
    else if (command.empty() || command == "help")
        print(overview);
    else
        usage_error("", "no command '" + std::string(command) + "'");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    estados::platform::start_process();
    if (argc < 2) {
        print(overview);
        // Without a command the same overview as for --help is printed, but the status is 2 and
        // not 0, so a script that lost its arguments notices.
        return 2;
    }
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h")
        return help_of("");
    if (command == "--version") {
        // Each form brings its own leading blank, hence the one in " none": the line reads
        // "(compressed snapshots: gzip xz)" or "(compressed snapshots: none)".
        const std::string forms = *compressed_forms() != '\0' ? compressed_forms() : " none";
        print(std::string("estados ") + estados::mapa::build_version() + " (compressed snapshots:" + forms + ")\n");
        return 0;
    }
    if (command == "help")
        return help_of(argc > 2 ? argv[2] : "");
    // For "estados count a b" argc is 4, and count_command gets 2 and {"a", "b"}.
    if (command == "count")
        return count_command(argc - 2, argv + 2);
    if (command == "check")
        return check_command(argc - 2, argv + 2);
    if (is_mapa_command(command))
        return mapa_command(argc, argv);
    usage_error("", "no command '" + std::string(command) + "'");
}
