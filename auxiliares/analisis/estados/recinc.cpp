// recinc: residence counts of the small bodies over 1/a and inclination i.

#include "run_grid_tool.h"

int main()
{
    using namespace estados;
    constexpr tool_config recinc_config =
        tool_config_for<reciprocal_axis, inclination_axis>("recinc.sal", "      1/a         i            N");
    run_grid_tool(recinc_config);
}
