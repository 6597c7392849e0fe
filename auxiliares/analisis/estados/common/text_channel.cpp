#include "text_channel.h"

#include "field_editing.h"
#include "process_end.h"
#include "system_calls.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace estados {
namespace {

/// Held text is written out each time this much has gathered.
constexpr std::size_t holding_capacity = 64 * 1024;

constexpr std::size_t max_channels = 16;

struct text_channel {
    int number = 0;
    bool in_use = false;    // attached, or being opened
    bool attached = false;
    bool is_stdout = false;
    int fd = -1;
    std::string file_name;
    channel_access access = channel_access::read_write;
    bool held = true;       // false on an interactive terminal: one write per line
    char* holding = nullptr;
    std::size_t held_bytes = 0;
    std::string line;       // the line being built
    dev_t device = 0;
    ino_t inode = 0;
};

/// The process's channels. Creating it is the process start of the text layer:
/// standard output is attached, and a file-size limit or a closed pipe is made
/// to show as a refused write instead of a signal that kills the process.
class channel_registry {
public:
    channel_registry()
    {
        // A standard stream that the process was started without would be
        // taken by the next file opened, and a report or banner line written
        // into it: it is held by the null device instead.
        for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            if (::fcntl(stream, F_GETFD) < 0 && errno == EBADF)
                ::open("/dev/null", O_RDWR);
        std::signal(SIGXFSZ, SIG_IGN);
        // A pipe whose reader has gone refuses a write like a full disk does:
        // reported, not a process killed without a word.
        std::signal(SIGPIPE, SIG_IGN);
        text_channel& out = slots_[0];
        out.number = stdout_channel;
        out.in_use = out.attached = out.is_stdout = true;
        out.fd = STDOUT_FILENO;
        out.file_name = "stdout";
        out.access = channel_access::write_only;
        out.held = isatty(STDOUT_FILENO) == 0;
    }

    text_channel* find(int number)
    {
        for (text_channel& channel : slots_)
            if (channel.in_use && channel.number == number)
                return &channel;
        return nullptr;
    }

    text_channel* take_free_slot()
    {
        for (text_channel& channel : slots_)
            if (!channel.in_use)
                return &channel;
        return nullptr;
    }

    std::array<text_channel, max_channels>& all() { return slots_; }

private:
    std::array<text_channel, max_channels> slots_;
};

channel_registry& registry()
{
    static channel_registry channels;
    return channels;
}

const char* os_error_text(int error) { return std::strerror(error); }

/// Writes all of `size` bytes, going on after short counts and interruptions.
/// Returns 0, or the error that refused the rest.
int write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t written = system_calls::calls.write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

text_channel& attached_channel(int number, call_site site)
{
    text_channel* channel = registry().find(number);
    if (channel == nullptr || !channel->attached)
        report_failure(site, number, "Channel is not attached to a file");
    return *channel;
}

/// Hands the held text to the system. Text that is refused is dropped before the
/// report, so that the ending does not offer it again.
void write_out(text_channel& channel, call_site site)
{
    if (channel.held_bytes == 0)
        return;
    int error = write_all(channel.fd, channel.holding, channel.held_bytes);
    channel.held_bytes = 0;
    if (error != 0)
        report_failure(site, channel.number, os_error_text(error));
}

void hand_on_line(text_channel& channel, call_site site)
{
    const std::string& line = channel.line;
    if (!channel.held) {
        if (int error = write_all(channel.fd, line.data(), line.size()); error != 0)
            report_failure(site, channel.number, os_error_text(error));
        return;
    }
    if (channel.holding == nullptr) {
        channel.holding = static_cast<char*>(system_calls::calls.allocate(holding_capacity));
        if (channel.holding == nullptr)
            report_system_failure("Memory allocation failed");
    }
    if (line.size() > holding_capacity - channel.held_bytes)
        write_out(channel, site);
    if (line.size() >= holding_capacity) {
        if (int error = write_all(channel.fd, line.data(), line.size()); error != 0)
            report_failure(site, channel.number, os_error_text(error));
        return;
    }
    std::memcpy(channel.holding + channel.held_bytes, line.data(), line.size());
    channel.held_bytes += line.size();
}

/// The channel, ready to take a line of `size` bytes.
text_channel& start_line(int number, std::size_t size, call_site site)
{
    text_channel& channel = attached_channel(number, site);
    if (channel.access == channel_access::read_only)
        report_failure(site, number, "Cannot write to file opened for READ");
    if (!channel.is_stdout && size > max_file_line_bytes)
        report_failure(site, number, "End of record");
    channel.line.clear();
    try {
        channel.line.reserve(size);
    } catch (const std::bad_alloc&) {
        report_failure(site, number, os_error_text(ENOMEM));
    }
    return channel;
}

/// The reason for a failed opening of `name`, by the system's error.
[[noreturn]] void report_opening_failure(call_site site, int number, int error, std::string_view name)
{
    switch (error) {
    case ENOENT: report_failure(site, number, "File '", name, "' does not exist");
    case EEXIST: report_failure(site, number, "File '", name, "' already exists");
    case EACCES: report_failure(site, number, "Permission denied trying to open file '", name, "'");
    case EISDIR: report_failure(site, number, "'", name, "' is a directory");
    default: report_failure(site, number, os_error_text(error));
    }
}

enum class opening_mode { must_exist, must_not_exist };

void open_channel(int number, std::string_view file_name, opening_mode mode, call_site site)
{
    close_channel(number, site);
    text_channel* slot = registry().take_free_slot();
    if (slot == nullptr)
        report_system_failure("Memory allocation failed");
    text_channel& channel = *slot;
    channel = text_channel{};
    channel.number = number;
    channel.in_use = true;  // being opened: a report now shows an empty file name

    while (!file_name.empty() && file_name.back() == ' ')
        file_name.remove_suffix(1);
    std::string name;
    try {
        name.assign(file_name);
    } catch (const std::bad_alloc&) {
        report_system_failure("Memory allocation failed");
    }

    struct stat existing;
    const bool exists = ::stat(name.c_str(), &existing) == 0;
    if (exists) {
        for (const text_channel& other : registry().all())
            if (other.attached && !other.is_stdout && other.device == existing.st_dev &&
                other.inode == existing.st_ino)
                report_failure(site, number, "File already opened in another unit");
    }
    // A pipe, socket or device is opened for reading at once: holding a
    // writing end of a pipe would keep its end from ever being seen. Its
    // write-only attempt does not wait for a reader that may never come.
    const bool stream = mode == opening_mode::must_exist && exists && !S_ISREG(existing.st_mode) &&
                        !S_ISDIR(existing.st_mode);

    const int creation = mode == opening_mode::must_exist ? 0 : O_CREAT | O_EXCL;
    auto attempt = [&](int access_flags) {
        int fd;
        do {
            fd = system_calls::calls.open(name.c_str(), access_flags | creation | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        return fd;
    };
    int fd = -1;
    bool fall_back = stream;
    if (!stream) {
        fd = attempt(O_RDWR);
        channel.access = channel_access::read_write;
        fall_back = fd < 0 && (errno == EACCES || errno == EROFS);
    }
    if (fall_back) {
        fd = attempt(O_RDONLY);
        channel.access = channel_access::read_only;
        if (fd < 0 && errno == EACCES) {
            fd = attempt(O_WRONLY | (stream ? O_NONBLOCK : 0));
            channel.access = channel_access::write_only;
        }
    }
    if (fd < 0)
        report_opening_failure(site, number, errno, name);

    struct stat opened;
    if (::fstat(fd, &opened) == 0) {
        channel.device = opened.st_dev;
        channel.inode = opened.st_ino;
    }
    channel.fd = fd;
    channel.held = isatty(fd) == 0;
    channel.file_name = std::move(name);
    channel.attached = true;
}

/// Writes out and closes one channel; returns 0 or the first refusal.
int release(text_channel& channel)
{
    int error = 0;
    if (channel.held_bytes > 0)
        error = write_all(channel.fd, channel.holding, channel.held_bytes);
    channel.held_bytes = 0;
    if (channel.fd >= 0) {
        // close is not retried: after EINTR the descriptor is gone on Linux.
        if (system_calls::calls.close(channel.fd) != 0 && errno != EINTR && error == 0)
            error = errno;
        channel.fd = -1;
    }
    return error;
}

void detach(text_channel& channel)
{
    std::free(channel.holding);
    channel = text_channel{};
}

}  // namespace

void open_existing(int channel, std::string_view file_name, call_site site)
{
    open_channel(channel, file_name, opening_mode::must_exist, site);
}

void create_new(int channel, std::string_view file_name, call_site site)
{
    open_channel(channel, file_name, opening_mode::must_not_exist, site);
}

void close_channel(int number, call_site site)
{
    text_channel* channel = registry().find(number);
    if (channel == nullptr || !channel->attached)
        return;
    if (int error = release(*channel); error != 0)
        report_failure(site, number, os_error_text(error));
    detach(*channel);
}

void write_text_line(int number, std::string_view text, call_site site)
{
    text_channel& channel = start_line(number, text.size() + 3, site);
    channel.line += ' ';
    channel.line.append(text);
    channel.line += "\r\n";
    hand_on_line(channel, site);
}

void write_table_row(int number, std::span<const double> centres, std::int64_t count, call_site site)
{
    constexpr int field_width = 10;
    constexpr int decimals = 3;
    text_channel& channel = start_line(number, (centres.size() + 1) * field_width + 2, site);
    char field[field_width];
    for (double centre : centres) {
        edit_fixed_point(centre, field_width, decimals, field);
        channel.line.append(field, field_width);
    }
    edit_integer(count, field_width, field);
    channel.line.append(field, field_width);
    channel.line += "\r\n";
    hand_on_line(channel, site);
}

std::size_t read_channel(int number, char* into, std::size_t size, call_site site)
{
    text_channel& channel = attached_channel(number, site);
    if (channel.access == channel_access::write_only)
        report_failure(site, number, "Cannot read from file opened for WRITE");
    for (;;) {
        ssize_t got = system_calls::calls.read(channel.fd, into, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            report_failure(site, number, os_error_text(errno));
    }
}

channel_label label_of(int number)
{
    text_channel* channel = registry().find(number);
    if (channel == nullptr)
        return {false, {}};
    return {true, channel->file_name};
}

void write_out_channels_quietly()
{
    for (text_channel& channel : registry().all())
        if (channel.attached)
            release(channel);
}

void write_out_channels(call_site site)
{
    for (text_channel& channel : registry().all()) {
        if (!channel.attached)
            continue;
        if (int error = release(channel); error != 0)
            report_failure(site, channel.number, os_error_text(error));
    }
}

}  // namespace estados
