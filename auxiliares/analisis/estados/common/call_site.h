#pragma once

#include <source_location>
#include <string_view>

namespace estados {

/// The place in the source from which an operation that can fail was requested;
/// a failure report shows it in its location line.
struct call_site {
    const char* path;
    int line;
};

/// The call site of the expression that calls `here()`.
inline call_site here(std::source_location where = std::source_location::current())
{
    return {where.file_name(), static_cast<int>(where.line())};
}

/// The site's path relative to the repository root; paths from outside the
/// repository are shown as they are.
std::string_view shown_path(call_site site);

}  // namespace estados
