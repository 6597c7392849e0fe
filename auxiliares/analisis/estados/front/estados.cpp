// estados: every count table of a snapshot in one reading on every core, any
// snapshot a user has (named, piped, compressed), and where a bad record is;
// with the commands of estados-mapa beside them.

#include "build_version.h"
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
    "  help     the help of a command (estados help count)\n"
    "\n"
    "'estados COMMAND --help' tells more of each. The maps, sums and exports of\n"
    "the tables are estados-mapa's.\n";

int help_of(std::string_view command)
{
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
        return 2;
    }
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h")
        return help_of("");
    if (command == "--version") {
        print(std::string("estados ") + estados::mapa::build_version() + " (compressed snapshots:" +
              compressed_forms() + ")\n");
        return 0;
    }
    if (command == "help")
        return help_of(argc > 2 ? argv[2] : "");
    if (command == "count")
        return count_command(argc - 2, argv + 2);
    if (command == "check")
        return check_command(argc - 2, argv + 2);
    usage_error("", "no command '" + std::string(command) + "'");
}
