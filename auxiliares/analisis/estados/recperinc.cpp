// recperinc: residence counts of the small bodies over 1/a, perihelion distance q and inclination i.

#include "run_grid_tool.h"

int main()
{
    using namespace estados;
    constexpr tool_config recperinc_config = tool_config_for<reciprocal_axis, perihelion_axis, inclination_axis>(
        "recperinc.sal", "      1/a       q         i            N");
    run_grid_tool(recperinc_config);
}
