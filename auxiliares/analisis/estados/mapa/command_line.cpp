/*
 * Turns the arguments into a filled `options`, or ends the process with help, the version or a
 * usage error. parse_arguments first collects words and options in one pass, then checks how they
 * combine, and then settles the output's name and form. The checks wait for the whole line because
 * options may come in any order. form_for comes last, since it needs both the command and the
 * final output name.
 */
#include "command_line.h"

#include "console_report.h"
#include "build_version.h"
#include "help_texts.h"
#include "picture_render.h"

#include <charconv>
#include <string_view>

namespace estados::mapa {
namespace {

constexpr std::string_view commands[] = {"map", "sum", "export"};

bool is_command(std::string_view word)
{
    for (const std::string_view command : commands)
        if (word == command)
            return true;
    return false;
}

/// The command among the arguments, skipping the path after -o: for the
/// help that `--help` gives before or after it.
std::string_view command_among(int argc, char** argv)
{
    for (int k = 1; k < argc; ++k) {
        const std::string_view argument = argv[k];
        // Skipping the value matters when it looks like a command: in `--help -o map sum` the path
        // is "map" and the help is that of sum.
        if (argument == "-o" || argument == "--output" || argument == "--range")
            ++k;
        else if (argument.empty() || argument[0] != '-')
            return is_command(argument) ? argument : std::string_view();
    }
    return {};
}

/// A count as the digits of `text` alone, or false.
bool read_count(std::string_view text, std::int64_t& count)
{
    // from_chars would accept a minus sign, so the first byte must be a digit.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    // Stopping before the end refuses "12x", and a number too large for 64 bits comes back as an
    // error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    return error == std::errc() && end == text.data() + text.size();
}

/// MIN:MAX of --range.
std::pair<std::int64_t, std::int64_t> read_range(std::string_view text)
{
    const std::size_t colon = text.find(':');
    std::int64_t least = 0, most = 0;
    // The order of the tests matters: without a colon, `colon + 1` would wrap to 0 and the whole
    // text would be read as MAX. An empty side, as in "5:", is refused by read_count.
    if (colon == std::string_view::npos || !read_count(text.substr(0, colon), least) ||
        !read_count(text.substr(colon + 1), most))
        usage_error("--range needs MIN:MAX, two counts such as 1:100000, not " + std::string(text), "map");
    if (least >= most)
        usage_error("--range " + std::string(text) + ": MIN must be below MAX", "map");
    return {least, most};
}

/// The form `chosen.output` is written in, or a usage error for a name that
/// asks for another than the command writes.
output_form form_for(const options& chosen)
{
    const std::string& output = chosen.output;
    const output_form named = form_named_by(output);
    if (chosen.command == "export") {
        // Standard output has no ending to choose by, so export sends CSV there; a .npy array
        // needs a named file.
        if (is_standard_output(output))
            return output_form::csv;
        if (!output.ends_with(".npy") && !output.ends_with(".csv"))
            usage_error("export writes a .npy or a .csv file, not " + output, "export");
        return output.ends_with(".npy") ? output_form::npy : output_form::csv;
    }
    if (chosen.command == "sum") {
        // A name with no recognised ending is accepted for a sum, but one that asks for a picture
        // or an array is refused.
        if (named != output_form::unnamed && named != output_form::table)
            usage_error("sum writes a count table, not " + output, "sum");
        return output_form::table;
    }
    if (is_standard_output(output) || named == output_form::unnamed || named == output_form::svg)
        return output_form::svg;
    // A name for PNG or PDF passes only where the build can render them; otherwise the next test
    // explains what is lacking.
    if (renders_pictures && (named == output_form::png || named == output_form::pdf))
        return named;
    if (named == output_form::png || named == output_form::pdf)
        usage_error("map writes a .svg file in this build (PNG and PDF need one with librsvg), not " + output, "map");
    usage_error(std::string("map writes a ") + (renders_pictures ? ".svg, .png or .pdf" : ".svg") + " file, not " +
                    output,
                "map");
}

}  // namespace

options parse_arguments(int argc, char** argv)
{
    options chosen;
    // These remember that an option of map was typed, so that another command can refuse it by
    // name after the loop.
    bool linear_given = false, catch_all_given = false, range_given = false;
    for (int k = 1; k < argc; ++k) {
        const std::string_view argument = argv[k];
        // Help is answered on the spot, so arguments after it are not checked. If no command has
        // been read yet, the whole line is searched for one.
        if (argument == "-h" || argument == "--help")
            answer(help_of(chosen.command.empty() ? command_among(argc, argv) : std::string_view(chosen.command)));
        if (argument == "--version")
            answer(std::string("estados-mapa ") + build_version() + "\n");
        if (argument == "--force") {
            chosen.force = true;
        } else if (argument == "-o" || argument == "--output" || argument == "--range") {
            // Only the end of the line counts as a missing value. The next argument is taken
            // whatever it begins with, which lets `-o -` name standard output.
            if (k + 1 == argc)
                usage_error(std::string(argument) + (argument == "--range" ? " needs MIN:MAX" : " needs a path"),
                            chosen.command);
            if (argument == "--range") {
                chosen.style.range = read_range(argv[++k]);
                range_given = true;
            } else {
                chosen.output = argv[++k];
            }
        } else if (argument == "--linear") {
            chosen.style.linear = linear_given = true;
        } else if (argument == "--include-catch-all") {
            // The length test lets a lone "-" through as a word instead of an unknown option.
            chosen.style.include_catch_all = catch_all_given = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            usage_error("unknown option " + std::string(argument), chosen.command);
        } else if (chosen.command.empty()) {
            // The first plain word is the command and later ones are tables; whether it is a known
            // command is checked after the loop.
            chosen.command = argument;
        } else {
            chosen.tables.emplace_back(argument);
        }
    }
    if (chosen.command.empty())
        usage_error("no command: map, sum or export", "");
    if (!is_command(chosen.command))
        usage_error("unknown command " + chosen.command, "");
    if (chosen.command != "map") {
        const char* map_option = range_given ? "--range" : linear_given ? "--linear" : catch_all_given ? "--include-catch-all" : nullptr;
        if (map_option != nullptr)
            usage_error(std::string(map_option) + " is an option of map, not of " + chosen.command, chosen.command);
    }
    if (chosen.tables.empty())
        usage_error("no table given", chosen.command);
    if (chosen.command == "export" && chosen.tables.size() > 1)
        usage_error("export writes one table at a time", chosen.command);
    if (chosen.command == "sum" && chosen.output.empty())
        usage_error("sum needs -o PATH for the table it writes", chosen.command);
    if (chosen.command == "map" && chosen.tables.size() > 1 && chosen.output.empty())
        usage_error("map of several tables needs -o PATH for the map of their sum", chosen.command);
    // Checked here and not in read_range, because --linear may follow --range. A MIN of 0 has no
    // logarithm.
    if (chosen.style.range && !chosen.style.linear && chosen.style.range->first < 1)
        usage_error("--range on a logarithmic scale needs MIN of 1 or more (or --linear)", "map");
    if (chosen.output.empty()) {
        const std::string& table = chosen.tables.front();
        // "a.sal" becomes "a.svg" for map and "a.npy" for export, while "a.txt" becomes
        // "a.txt.svg". A sum never gets here without a path, as it was refused above.
        chosen.output = (table.ends_with(".sal") ? table.substr(0, table.size() - 4) : table) +
                        (chosen.command == "map" ? ".svg" : ".npy");
    }
    chosen.form = form_for(chosen);
    if (chosen.command == "map")
        chosen.style.tables_summed = chosen.tables.size();
    return chosen;
}

}  // namespace estados::mapa
