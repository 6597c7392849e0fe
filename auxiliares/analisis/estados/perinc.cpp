// perinc: residence counts of the small bodies over perihelion distance q and inclination i.

#include "run_grid_tool.h"
#include "tool_configs.h"

int main() { estados::run_grid_tool(estados::perinc_config); }
