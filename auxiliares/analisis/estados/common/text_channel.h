#pragma once

#include "call_site.h"
#include "platform.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace estados {

/// Channel numbers: a channel is named by its number in every failure report.
inline constexpr int snapshot_channel = 1;
inline constexpr int table_channel = 3;
inline constexpr int stdout_channel = 6;

/// What an opening obtained; reads and writes are checked against it.
enum class channel_access { read_write, read_only, write_only };

/// The longest line, terminator included, that a file channel accepts.
inline constexpr std::size_t max_file_line_bytes = std::size_t{1} << 30;

/// Attaches an existing file, neither created nor truncated; access is tried
/// read-write, then read-only, then write-only.
void open_existing(int channel, std::string_view file_name, call_site site);

/// Creates the file exclusively (nothing of that name may exist, not even a
/// dangling symbolic link), with permissions 0666 less the umask, and attaches it.
void create_new(int channel, std::string_view file_name, call_site site);

/// Writes out the held text, closes the file and detaches the channel; a
/// refused write or close is reported. Does nothing when the channel is not attached.
void close_channel(int channel, call_site site);

/// One free-form line: a blank, the text byte for byte, CR LF.
void write_text_line(int channel, std::string_view text, call_site site);

/// One table row: a 10-wide, 3-decimal field per centre, a 10-wide count, CR LF.
void write_table_row(int channel, std::span<const double> centres, std::int64_t count, call_site site);

/// Reads up to `size` bytes into `into`; 0 means the end of the file. Fails on a
/// write-only channel and on any error of the operating system.
std::size_t read_channel(int channel, char* into, std::size_t size, call_site site);

/// The file of a channel opened for reading, for a reader that makes its own
/// system calls; fails as `read_channel` would on a channel it cannot read.
platform::file_handle file_for_reading(int channel, call_site site);

/// The system's description of `error`, as failure reports show it.
const char* os_error_text(platform::error_code error);
/// Whether `error` only cut a call short, which can then be made again.
bool interrupted(platform::error_code error);

/// Writes out and closes every attached channel, standard output included,
/// reporting the first refusal.
void write_out_channels(call_site site);

/// Writes out and closes every channel and ends the process with status 0; a
/// refusal to store that output is reported instead (status 2).
[[noreturn]] void end_normally(call_site site);

}  // namespace estados
