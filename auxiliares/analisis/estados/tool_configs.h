#pragma once

// The four grid tools, each one configuration of the shared run.

#include "tool_config.h"

namespace estados {

inline constexpr tool_config perinc_config =
    tool_config_for<perihelion_axis, inclination_axis>("perinc.sal", "     q         i            N");
inline constexpr tool_config recinc_config =
    tool_config_for<reciprocal_axis, inclination_axis>("recinc.sal", "      1/a         i            N");
inline constexpr tool_config recper_config =
    tool_config_for<reciprocal_axis, perihelion_axis>("recper.sal", "      1/a       q            N");
inline constexpr tool_config recperinc_config = tool_config_for<reciprocal_axis, perihelion_axis, inclination_axis>(
    "recperinc.sal", "      1/a       q         i            N");

}  // namespace estados
