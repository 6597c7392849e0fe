// recinc: residence counts of the small bodies over 1/a and inclination i.

#include "run_grid_tool.h"

namespace {

using namespace estados;

constexpr std::string_view recinc_banner[] = {"celdas de 0.01 en 1/a", "celdas de 10 grados en i"};
constexpr const cell_axis* recinc_axes[] = {&reciprocal_axis, &inclination_axis};

constexpr tool_config recinc_config{recinc_banner, recinc_axes, "recinc.sal",
                                    "      1/a         i            N"};

}  // namespace

int main() { run_grid_tool(recinc_config); }
