// estados-mapa: draws the count tables of the grid tools as heat maps, adds
// up the tables of many integrations cell by cell, and exports a table as an
// array for analysis programs.

#include "mapa_commands.h"

int main(int argc, char** argv) { return estados::mapa::run_commands(argc, argv); }
