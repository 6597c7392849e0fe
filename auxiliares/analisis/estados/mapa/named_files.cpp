#include "named_files.h"

#include "platform.h"

#include <filesystem>
#include <system_error>

namespace estados::mapa {
namespace {

namespace platform = estados::platform;

/// Whether two named files, with their statuses, are one existing file: by
/// what the system says the files are, or by their full paths where it does
/// not say.
bool same_file(const std::string& a, const platform::path_status& a_status, const std::string& b,
               const platform::path_status& b_status)
{
    if (a_status.kind == platform::file_kind::missing || b_status.kind == platform::file_kind::missing)
        return false;
    if (a_status.identity.known && b_status.identity.known)
        return a_status.identity == b_status.identity;
    std::error_code ignored;
    return std::filesystem::equivalent(a, b, ignored);
}

}  // namespace

bool is_an_input(const std::string& output, const std::vector<std::string>& tables)
{
    const platform::path_status out = platform::status_of(output.c_str());
    if (out.kind == platform::file_kind::missing || !out.identity.known)
        return false;
    for (const std::string& table : tables)
        if (platform::status_of(table.c_str()).identity == out.identity)
            return true;
    return false;
}

std::optional<std::pair<std::string, std::string>> table_named_twice(const std::vector<std::string>& tables)
{
    // Each file's status is asked once: a sum of a thousand runs' tables
    // would otherwise ask half a million times.
    std::vector<platform::path_status> statuses;
    statuses.reserve(tables.size());
    for (const std::string& table : tables)
        statuses.push_back(platform::status_of(table.c_str()));
    for (std::size_t later = 1; later < tables.size(); ++later)
        for (std::size_t earlier = 0; earlier < later; ++earlier)
            if (tables[earlier] == tables[later] ||
                same_file(tables[later], statuses[later], tables[earlier], statuses[earlier]))
                return std::pair{tables[earlier], tables[later]};
    return std::nullopt;
}

}  // namespace estados::mapa
