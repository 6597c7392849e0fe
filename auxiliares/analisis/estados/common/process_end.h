#pragma once

// The ways a process of the tools ends: a failure report (two lines on
// standard error) or a system failure report, each after the channels have
// written out what they hold. Nothing on the way to an ending allocates or
// can throw.

#include "call_site.h"
#include "failure_reasons.h"
#include "platform.h"

#include <initializer_list>
#include <string_view>

namespace estados {

/// The label that opens every reason line of a failure report.
inline constexpr std::string_view failure_prefix = "Error: ";

/// What a failure report shows of a channel: whether one of that number
/// exists (attached or being opened) and its file name.
struct channel_label {
    bool exists;
    std::string_view file_name;
};

/// What an ending asks of the channels, which sit above it: given by the text
/// layer when it starts. Before that there are no channels to show or write out.
struct channel_endings {
    channel_label (*label_of)(int channel);
    void (*write_out_quietly)();
};
void set_channel_endings(channel_endings endings);

/// What a program may put in place of the two-line failure report: handed
/// the reason's text (without the label), it reports the failure its own way
/// and ends the process, or throws, to go on where it catches that.
using failure_handler = void (*)(call_site site, int channel, failure_reason reason, std::string_view text);
void set_failure_handler(failure_handler handler);

/// Writes the two-line failure report straight to standard error (location,
/// then reason, its slots filled in order), writes out every channel and ends
/// the process with status 2. `channel` is 0 or less when no channel is concerned.
[[noreturn]] void report_failure(call_site site, int channel, failure_reason reason,
                                 std::initializer_list<std::string_view> slots = {});

/// "Operating system error: <the system's text for `error`>" and the message
/// on standard error, then status 1; for working storage that cannot be obtained.
[[noreturn]] void report_system_failure(platform::error_code error, std::string_view message);

/// Ends the process with `status`, output already written out.
[[noreturn]] void end_process(int status);

}  // namespace estados
