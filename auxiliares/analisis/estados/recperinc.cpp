// recperinc: residence counts of the small bodies over 1/a, perihelion distance q and inclination i.

#include "run_grid_tool.h"

namespace {

using namespace estados;

constexpr std::string_view recperinc_banner[] = {"celdas de 0.01 en 1/a", "celdas de 0.1 UA en q",
                                                 "celdas de 10 grados en i"};
constexpr const cell_axis* recperinc_axes[] = {&reciprocal_axis, &perihelion_axis, &inclination_axis};

constexpr tool_config recperinc_config{recperinc_banner, recperinc_axes, "recperinc.sal",
                                       "      1/a       q         i            N"};

}  // namespace

int main() { run_grid_tool(recperinc_config); }
