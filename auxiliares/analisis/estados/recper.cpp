// recper: residence counts of the small bodies over 1/a and perihelion distance q.

#include "run_grid_tool.h"

namespace {

using namespace estados;

constexpr std::string_view recper_banner[] = {"celdas de 0.01 en 1/a", "celdas de 0.1 UA en q"};
constexpr const cell_axis* recper_axes[] = {&reciprocal_axis, &perihelion_axis};

constexpr tool_config recper_config{recper_banner, recper_axes, "recper.sal", "      1/a       q            N"};

}  // namespace

int main() { run_grid_tool(recper_config); }
