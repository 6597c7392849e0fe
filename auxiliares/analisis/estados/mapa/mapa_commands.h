#pragma once

// estados-mapa's commands (map, sum, export) as one call, for estados-mapa
// itself and for estados, which reaches them by the same names.

namespace estados::mapa {

/// Runs the command line `argv` (argv[1] the command); ends the process on
/// a failure or a usage error, with estados-mapa's statuses; 0 when done.
int run_commands(int argc, char** argv);

}  // namespace estados::mapa
