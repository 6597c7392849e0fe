// A grid tool over all three axes that reads `orbitas.sal` in the stretches its
// arguments allow, so that tests can compare every byte it writes, its reports
// and its exit status with those of a reading in one piece:
//   split_probe PARTS MIN_PART_BYTES

#include "run_grid_tool.h"

#include <cstdlib>

using namespace estados;

namespace {

constexpr std::string_view probe_banner[] = {"split probe"};
constexpr const cell_axis* probe_axes[] = {&reciprocal_axis, &perihelion_axis, &inclination_axis};
constexpr tool_config probe_config{probe_banner, probe_axes, "probe.sal", "probe table"};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 64;
    const reading_split split{static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)),
                              std::strtoull(argv[2], nullptr, 10)};
    run_grid_tool(probe_config, split);
}
