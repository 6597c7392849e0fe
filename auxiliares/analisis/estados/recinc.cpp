// recinc: residence counts of the small bodies over 1/a and inclination i.

#include "run_grid_tool.h"
#include "tool_configs.h"

int main() { estados::run_grid_tool(estados::recinc_config); }
