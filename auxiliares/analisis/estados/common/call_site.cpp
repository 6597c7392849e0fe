#include "call_site.h"

namespace estados {

std::string_view shown_path(call_site site)
{
    // The build passes absolute source paths to the compiler; reports show them
    // relative to the repository so that they do not depend on the build machine.
    constexpr std::string_view root = ESTADOS_SOURCE_ROOT;
    std::string_view path = site.path;
    if (path.starts_with(root))
        path.remove_prefix(root.size());
    return path;
}

}  // namespace estados
