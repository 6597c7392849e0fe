#pragma once

#include <string>
#include <string_view>

namespace estados::mapa {

/// The help of `command` ("map", "sum" or "export"), or the general help
/// for any other (the empty command among them): what `--help` prints.
std::string help_of(std::string_view command);

}  // namespace estados::mapa
