#pragma once

// estados-mapa's command line: a command, its options and its tables.
// Options may stand anywhere among the tables. A usage error ends the run
// with status 2, help and the version with status 0.

#include "heat_map.h"
#include "output_names.h"

#include <string>
#include <vector>

namespace estados::mapa {

struct options {
    std::string command;  // "map", "sum" or "export"
    std::string output;  // "-" for standard output
    output_form form = output_form::unnamed;  // what is written: svg, png or pdf; table; npy or csv
    bool force = false;
    std::vector<std::string> tables;
    map_style style;  // for map
};

options parse_arguments(int argc, char** argv);

}  // namespace estados::mapa
