#pragma once

// The snapshot's bytes as a reader on many workers takes them: from a file,
// a pipe or a decompressor, read ahead on a thread of their own. A failure to
// read is kept, not reported at once: the records before it are read first,
// and a bad one among them is the failure that counts.

#include "call_site.h"
#include "platform.h"

#include <cstddef>

namespace estados {

class snapshot_input {
public:
    virtual ~snapshot_input() = default;
    /// Up to `size` bytes into `into`; 0 at the end of the data, and after a
    /// failure, which `report_failure` then reports. Called by one thread at a time.
    virtual std::size_t read(char* into, std::size_t size) = 0;
    /// Whether the data ended in a failure.
    virtual bool failed() const = 0;
    /// Reports that failure at `site`, the request that met it, and ends the process.
    [[noreturn]] virtual void report_failure(call_site site) const = 0;
};

/// Up to `size` bytes of `file`, going on after interruptions; 0 at its end,
/// and on an error of the system, which is kept in `error`.
std::size_t read_file_handle(platform::file_handle file, char* into, std::size_t size, platform::error_code& error);

/// The file of a channel opened for reading (the snapshot channel, as the
/// tools open it), read through a handle of its own: the channel and its
/// bookkeeping stay with the thread that opened it, and a failure report,
/// which closes every channel, leaves the reading thread its file.
class channel_input final : public snapshot_input {
public:
    /// The file of `channel`; a channel that cannot be read is reported now.
    channel_input(int channel, call_site site);
    ~channel_input() override;
    channel_input(const channel_input&) = delete;
    channel_input& operator=(const channel_input&) = delete;
    std::size_t read(char* into, std::size_t size) override;
    bool failed() const override { return error_ != 0; }
    [[noreturn]] void report_failure(call_site site) const override;

private:
    int channel_;
    platform::file_handle file_;
    platform::error_code error_ = 0;
};

}  // namespace estados
