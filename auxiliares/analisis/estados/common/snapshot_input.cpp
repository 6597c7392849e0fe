/*
 * Reads a channel's file through a duplicate handle; a system error ends the data and is kept
 * until the caller asks for its report.
 */
#include "snapshot_input.h"

#include "failure_reasons.h"
#include "process_end.h"
#include "system_calls.h"
#include "text_channel.h"

namespace estados {

channel_input::channel_input(int channel, call_site site) : channel_(channel)
{
    const platform::opening copy = platform::duplicate(file_for_reading(channel, site));
    if (copy.error != 0)
        estados::report_failure(site, channel, failure_reason::system_error, {os_error_text(copy.error)});
    file_ = copy.file;
}

channel_input::~channel_input() { platform::close(file_); }

std::size_t read_file_handle(platform::file_handle file, char* into, std::size_t size, platform::error_code& error)
{
    // A kept error is final: later calls give 0 without another read, so 0 bytes mean the end of
    // the data only while `error` is 0.
    if (error != 0)
        return 0;
    for (;;) {
        const platform::transfer got = system_calls::calls.read(file, into, size);
        if (got.error == 0)
            return got.bytes;
        if (!interrupted(got.error)) {
            error = got.error;
            return 0;
        }
    }
}

std::size_t channel_input::read(char* into, std::size_t size) { return read_file_handle(file_, into, size, error_); }

void channel_input::report_failure(call_site site) const
{
    // Qualified because the member of the same name would hide the free function.
    estados::report_failure(site, channel_, failure_reason::system_error, {os_error_text(error_)});
}

}  // namespace estados
