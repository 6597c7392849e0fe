#pragma once

#include <string_view>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace estados {

/// The place in the source from which an operation that can fail was requested;
/// a failure report shows it in its location line.
struct call_site {
    const char* path;
    int line;
};

/// The call site of the expression that calls `here()`.
#if defined(__cpp_lib_source_location)
inline call_site here(std::source_location where = std::source_location::current())
{
    return {where.file_name(), static_cast<int>(where.line())};
}
#else
// A standard library without std::source_location (under Clang 14) still
// leaves the compiler's builtins that it is made of.
inline call_site here(const char* path = __builtin_FILE(), int line = __builtin_LINE()) { return {path, line}; }
#endif

/// The site's path relative to the repository root; paths from outside the
/// repository are shown as they are.
std::string_view shown_path(call_site site);

}  // namespace estados
