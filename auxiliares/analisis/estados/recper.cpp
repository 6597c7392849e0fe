// recper: residence counts of the small bodies over 1/a and perihelion distance q.

#include "run_grid_tool.h"

int main()
{
    using namespace estados;
    constexpr tool_config recper_config =
        tool_config_for<reciprocal_axis, perihelion_axis>("recper.sal", "      1/a       q            N");
    run_grid_tool(recper_config);
}
