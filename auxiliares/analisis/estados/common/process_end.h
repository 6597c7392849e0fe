#pragma once

#include "call_site.h"
#include "platform.h"

#include <string_view>

namespace estados {

/// The label that opens every reason line of a failure report.
inline constexpr std::string_view failure_prefix = "Error: ";

/// Writes the two-line failure report straight to standard error (location,
/// then reason), writes out every channel and ends the process with status 2.
/// `channel` is 0 or less when no channel is concerned.
[[noreturn]] void report_failure(call_site site, int channel, std::string_view reason);
/// The same, for a reason that quotes a name: `before`, the name, `after`,
/// joined on the way out without any storage taken.
[[noreturn]] void report_failure(call_site site, int channel, std::string_view before, std::string_view name,
                                 std::string_view after);

/// "Operating system error: <the system's text for `error`>" and the message
/// on standard error, then status 1; for working storage that cannot be obtained.
[[noreturn]] void report_system_failure(platform::error_code error, std::string_view message);

/// Writes out and closes every channel and ends the process with status 0; a
/// refusal to store that output is reported instead (status 2).
[[noreturn]] void end_normally(call_site site);

}  // namespace estados
