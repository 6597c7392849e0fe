/*
 * Holds the command-line help as constant text and hands out one text per command. The map text is
 * joined from three pieces, because its middle one depends on whether the build can render
 * pictures. Nothing here prints or parses options, so the wording must be kept in step by hand
 * with the code that does.
 */
#include "help_texts.h"

#include "picture_render.h"

namespace estados::mapa {
namespace {

// The statuses promised here bind the rest of the program: run_commands returns 0 once the output
// is written, and a refusal in write_output ends with 1.
constexpr std::string_view general_help =
    "usage: estados-mapa map [OPTION...] [-o MAP.svg] TABLE...\n"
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
    "  -o, --output PATH  where the map, the sum or the array goes; - for standard output\n"
    "  --force            replace PATH if it exists (never one of the tables read)\n"
    "  -h, --help         this text; with a command, that command's options\n"
    "  --version          the version of estados\n"
    "\n"
    "Tables with LF or CR LF line ends are read; they are never changed. Exit\n"
    "status: 0 done, 1 a table or the output refused (one line on standard error\n"
    "naming the file and the line), 2 a usage error.\n";

// Ends in a blank line, so that the option list help_of appends starts its own paragraph.
constexpr std::string_view map_help_start =
    "usage: estados-mapa map [--force] [--range MIN:MAX] [--linear] [--include-catch-all]\n"
    "                        [-o MAP] TABLE...\n"
    "\n"
    "Draws a count table of perinc, recinc, recper or recperinc as a heat map (a\n"
    "three-axis table as its three two-axis sums). Several tables of one kind are\n"
    "drawn as their sum, and the title says how many.\n"
    "\n";

// Both variants of this entry pad to the same column as map_help_end, a width set by
// --include-catch-all, the longest option there.
constexpr std::string_view map_output_with_pictures =
    "  -o, --output PATH    the map: SVG, or PNG or PDF for a PATH ending in .png or\n"
    "                       .pdf; - for SVG on standard output; by default the\n"
    "                       table's name ending in .svg (needed for several tables)\n";

// Shown where renders_pictures is false, so that the help does not offer forms map_of cannot make
// in such a build.
constexpr std::string_view map_output_svg_only =
    "  -o, --output PATH    the map, as SVG (PNG and PDF need a build with librsvg);\n"
    "                       - for standard output; by default the table's name\n"
    "                       ending in .svg (needed for several tables)\n";

// Without these options the colours run from the least to the greatest non-zero count outside the
// catch-all cells. With --range 1:1000, a count of 5000 takes the colour of 1000.
constexpr std::string_view map_help_end =
    "  --range MIN:MAX      the counts at the colour bar's ends, to colour the maps of\n"
    "                       different runs alike; counts beyond take the end colours\n"
    "  --linear             a linear colour scale (by default logarithmic)\n"
    "  --include-catch-all  the catch-all cells (the last q and 1/a cells, hatched)\n"
    "                       count towards the colour range, which by default leaves\n"
    "                       them out\n"
    "  --force              replace PATH if it exists (never one of the tables read)\n"
    "  -h, --help           this text\n";

// Ten digits are the widest count shown, so 10,000,000,000 is the first sum to turn into
// asterisks.
constexpr std::string_view sum_help =
    "usage: estados-mapa sum [--force] -o TABLE TABLE...\n"
    "\n"
    "Adds count tables of one kind cell by cell in 64 bits into a table of the\n"
    "tools' layout; a sum above 9,999,999,999 shows as ten asterisks. Each table\n"
    "is named once.\n"
    "\n"
    "  -o, --output PATH  the sum, a count table (not a .svg, .npy or .csv name);\n"
    "                     - for standard output\n"
    "  --force            replace PATH if it exists (never one of the tables read)\n"
    "  -h, --help         this text\n";

// Names a single TABLE because run_commands exports only the first one; it writes CSV for every
// form but npy.
constexpr std::string_view export_help =
    "usage: estados-mapa export [--force] [-o ARRAY.npy|ARRAY.csv] TABLE\n"
    "\n"
    "Writes a table's counts exactly: as a NumPy .npy array of int64 shaped by the\n"
    "table's axes, or as CSV with a header naming them (q,i,N, ...).\n"
    "\n"
    "  -o, --output PATH  the array, in the form its ending names; - for CSV on\n"
    "                     standard output; by default the table's name ending in .npy\n"
    "  --force            replace PATH if it exists (never one of the tables read)\n"
    "  -h, --help         this text\n";

}  // namespace

std::string help_of(std::string_view command)
{
    // Each piece becomes a string first, so that + can join them.
    if (command == "map")
        return std::string(map_help_start) +
               std::string(renders_pictures ? map_output_with_pictures : map_output_svg_only) +
               std::string(map_help_end);
    if (command == "sum")
        return std::string(sum_help);
    if (command == "export")
        return std::string(export_help);
    // The empty command and a misspelt one both end here, so a caller that wants an error for an
    // unknown command must check the name itself.
    return std::string(general_help);
}

}  // namespace estados::mapa
