// perinc: residence counts of the small bodies over perihelion distance q and inclination i.

#include "run_grid_tool.h"

int main()
{
    using namespace estados;
    constexpr tool_config perinc_config =
        tool_config_for<perihelion_axis, inclination_axis>("perinc.sal", "     q         i            N");
    run_grid_tool(perinc_config);
}
