/*
 * Runs one command from its arguments to its written output. The names are checked first, then the
 * whole result is built in memory as bytes, and only then does write_output touch the destination,
 * so a table that cannot be read leaves an existing output as it was.
 */
#include "mapa_commands.h"

#include "command_line.h"
#include "console_report.h"
#include "count_table.h"
#include "heat_map.h"
#include "named_files.h"
#include "output_file.h"
#include "picture_render.h"
#include "table_export.h"
#include "table_sum.h"

#include <new>
#include <string>

namespace {

using namespace estados::mapa;

// For "runs/a.sal" the last slash is at 4 and the result is "a.sal"; a path without a slash comes
// back whole.
std::string base_name(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The map of the tables, in the form asked for.
std::string map_of(const options& chosen)
{
    const table_total total = add_up_tables(chosen.tables);
    // The title names only the first table, so there must be at least one.
    const std::string svg = heat_map_svg(total.sum, *total.layout, base_name(chosen.tables.front()), chosen.style);
#if ESTADOS_RENDERS_PICTURES
    if (chosen.form == output_form::png || chosen.form == output_form::pdf) {
        try {
            return rendered_picture(svg, chosen.form == output_form::png ? picture_kind::png : picture_kind::pdf);
        } catch (const render_error& error) {
            // Turned into a refusal here because run_commands catches only table_error and
            // bad_alloc.
            fail(chosen.output + ": " + error.what());
        }
    }
#endif
    return svg;
}

}  // namespace

namespace estados::mapa {

int run_commands(int argc, char** argv)
{
    const options chosen = parse_arguments(argc, argv);
    // Must come before any writing: with --force the rename would replace a table that was just
    // read.
    if (!is_standard_output(chosen.output) && is_an_input(chosen.output, chosen.tables))
        fail(chosen.output + ": is one of the tables read; it is never written over");
    // Export is left out because it reads only the first table, so nothing can be counted twice.
    if (chosen.command != "export")
        if (const auto twice = table_named_twice(chosen.tables))
            fail(twice->second + ": the same table as " + twice->first + "; each table is counted once");
    try {
        std::string bytes;
        if (chosen.command == "sum") {
            bytes = sum_of_tables(chosen.tables);
        } else if (chosen.command == "map") {
            bytes = map_of(chosen);
        } else {
            const std::string& path = chosen.tables.front();
            const std::string table_bytes = read_file(path);
            // The caption line decides the layout, which the parser and both export forms then
            // share.
            const table_layout layout(caption_line_of(table_bytes), path);
            const count_table table = parse_count_table(path, table_bytes, layout);
            bytes = chosen.form == output_form::npy ? npy_of_table(table, layout) : csv_of_table(table, layout);
        }
        write_output(chosen.output, bytes, chosen.force);
    } catch (const table_error& error) {
        fail(error.what());
    } catch (const std::bad_alloc&) {
        fail("not enough memory");
    }
    return 0;
}

}  // namespace estados::mapa
