// perinc: residence counts of the small bodies over perihelion distance q and inclination i.

#include "run_grid_tool.h"

namespace {

using namespace estados;

constexpr std::string_view perinc_banner[] = {"celdas de 0.1 UA en q", "celdas de 10 grados en i"};
constexpr const cell_axis* perinc_axes[] = {&perihelion_axis, &inclination_axis};

constexpr tool_config perinc_config{perinc_banner, perinc_axes, "perinc.sal", "     q         i            N"};

}  // namespace

int main() { run_grid_tool(perinc_config); }
