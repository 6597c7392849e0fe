#include "text_channel.h"

#include "field_editing.h"
#include "process_end.h"
#include "system_calls.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace estados {
namespace {

/// Held text is written out each time this much has gathered.
constexpr std::size_t holding_capacity = 64 * 1024;

constexpr std::size_t max_channels = 16;

struct text_channel {
    int number = 0;
    bool in_use = false;  // attached, or being opened
    bool attached = false;
    bool is_stdout = false;
    platform::file_handle file = platform::no_file;
    std::string file_name;
    channel_access access = channel_access::read_write;
    bool held = true;  // false on an interactive terminal: one write per line
    char* holding = nullptr;
    std::size_t held_bytes = 0;
    std::string line;  // the line being built
    platform::file_identity identity;
};

channel_label label_of(int number);
void write_out_channels_quietly();

/// The process's channels. Creating it is the process start of the text layer:
/// standard output is attached, and a file-size limit or a closed pipe is made
/// to show as a refused write instead of a signal that kills the process.
class channel_registry {
public:
    channel_registry()
    {
        platform::start_process();
        set_channel_endings({label_of, write_out_channels_quietly});
        text_channel& out = slots_[0];
        out.number = stdout_channel;
        out.in_use = out.attached = out.is_stdout = true;
        out.file = platform::standard_output();
        out.file_name = "stdout";
        out.access = channel_access::write_only;
        // A standard output that was missing at start refuses the first line
        // at once, before anything else is written.
        out.held = out.file != platform::no_file && !platform::is_terminal(out.file);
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

}  // namespace

const char* os_error_text(platform::error_code error) { return platform::error_text(error); }

bool interrupted(platform::error_code error) { return platform::class_of(error) == platform::error_class::interrupted; }

namespace {

channel_registry& registry()
{
    static channel_registry channels;
    return channels;
}

// The text layer starts with the process, before main: standard output is
// attached, and a report can show it, from the first instruction on.
[[maybe_unused]] const bool started_with_process = (registry(), true);


/// Writes all of `size` bytes, going on after short counts and interruptions.
/// Returns 0, or the error that refused the rest.
platform::error_code write_all(platform::file_handle file, const char* data, std::size_t size)
{
    while (size > 0) {
        const platform::transfer written = system_calls::calls.write(file, data, size);
        if (written.error != 0) {
            if (interrupted(written.error))
                continue;
            return written.error;
        }
        data += written.bytes;
        size -= written.bytes;
    }
    return 0;
}

text_channel& attached_channel(int number, call_site site)
{
    text_channel* channel = registry().find(number);
    if (channel == nullptr || !channel->attached)
        report_failure(site, number, failure_reason::channel_not_attached);
    return *channel;
}

/// Hands the held text to the system. Text that is refused is dropped before the
/// report, so that the ending does not offer it again.
void write_out(text_channel& channel, call_site site)
{
    if (channel.held_bytes == 0)
        return;
    platform::error_code error = write_all(channel.file, channel.holding, channel.held_bytes);
    channel.held_bytes = 0;
    if (error != 0)
        report_failure(site, channel.number, failure_reason::system_error, {os_error_text(error)});
}

void hand_on_line(text_channel& channel, call_site site)
{
    const std::string& line = channel.line;
    if (!channel.held) {
        if (platform::error_code error = write_all(channel.file, line.data(), line.size()); error != 0)
            report_failure(site, channel.number, failure_reason::system_error, {os_error_text(error)});
        return;
    }
    if (channel.holding == nullptr) {
        channel.holding = static_cast<char*>(system_calls::calls.allocate(holding_capacity));
        if (channel.holding == nullptr)
            report_system_failure(platform::out_of_memory, "Memory allocation failed");
    }
    if (line.size() > holding_capacity - channel.held_bytes)
        write_out(channel, site);
    if (line.size() >= holding_capacity) {
        if (platform::error_code error = write_all(channel.file, line.data(), line.size()); error != 0)
            report_failure(site, channel.number, failure_reason::system_error, {os_error_text(error)});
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
        report_failure(site, number, failure_reason::write_on_read_only);
    if (!channel.is_stdout && size > max_file_line_bytes)
        report_failure(site, number, failure_reason::end_of_record);
    channel.line.clear();
    try {
        channel.line.reserve(size);
    } catch (const std::bad_alloc&) {
        report_failure(site, number, failure_reason::system_error, {os_error_text(platform::out_of_memory)});
    }
    return channel;
}

/// The reason for a failed opening of `name`, by the system's error.
[[noreturn]] void report_opening_failure(call_site site, int number, platform::error_code error, std::string_view name)
{
    using platform::error_class;
    switch (platform::class_of(error)) {
    case error_class::missing: report_failure(site, number, failure_reason::file_missing, {name});
    case error_class::exists: report_failure(site, number, failure_reason::file_exists, {name});
    case error_class::permission: report_failure(site, number, failure_reason::permission_denied, {name});
    case error_class::is_directory: report_failure(site, number, failure_reason::is_a_directory, {name});
    default: report_failure(site, number, failure_reason::system_error, {os_error_text(error)});
    }
}

enum class opening_mode { must_exist, must_not_exist };

void open_channel(int number, std::string_view file_name, opening_mode mode, call_site site)
{
    close_channel(number, site);
    text_channel* slot = registry().take_free_slot();
    if (slot == nullptr)
        report_system_failure(platform::out_of_memory, "Memory allocation failed");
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
        report_system_failure(platform::out_of_memory, "Memory allocation failed");
    }

    const platform::path_status existing = platform::status_of(name.c_str());
    const bool exists = existing.kind != platform::file_kind::missing;
    if (exists && existing.identity.known) {
        for (const text_channel& other : registry().all())
            if (other.attached && !other.is_stdout && other.identity == existing.identity)
                report_failure(site, number, failure_reason::already_opened);
    }
    // A pipe, socket or device is opened for reading at once: holding a
    // writing end of a pipe would keep its end from ever being seen. Its
    // write-only attempt does not wait for a reader that may never come.
    const bool stream = mode == opening_mode::must_exist && existing.kind == platform::file_kind::stream;

    auto attempt = [&](platform::access wanted) {
        const platform::open_request request{wanted, mode == opening_mode::must_not_exist,
                                             stream && wanted == platform::access::write_only};
        platform::opening opened;
        do {
            opened = system_calls::calls.open(name.c_str(), request);
        } while (opened.error != 0 && interrupted(opened.error));
        return opened;
    };
    auto refused = [](const platform::opening& opened, bool storage_too) {
        const platform::error_class kind = platform::class_of(opened.error);
        return opened.error != 0 && (kind == platform::error_class::permission ||
                                     (storage_too && kind == platform::error_class::read_only_storage));
    };
    platform::opening opened;
    bool fall_back = stream;
    if (!stream) {
        opened = attempt(platform::access::read_write);
        channel.access = channel_access::read_write;
        fall_back = refused(opened, true);
    }
    if (fall_back) {
        opened = attempt(platform::access::read_only);
        channel.access = channel_access::read_only;
        if (refused(opened, false)) {
            opened = attempt(platform::access::write_only);
            channel.access = channel_access::write_only;
        }
    }
    if (opened.error != 0)
        report_opening_failure(site, number, opened.error, name);

    channel.identity = platform::identity_of(opened.file);
    channel.file = opened.file;
    channel.held = !platform::is_terminal(opened.file);
    channel.file_name = std::move(name);
    channel.attached = true;
}

/// Writes out and closes one channel; returns 0 or the first refusal.
platform::error_code release(text_channel& channel)
{
    platform::error_code error = 0;
    if (channel.held_bytes > 0)
        error = write_all(channel.file, channel.holding, channel.held_bytes);
    channel.held_bytes = 0;
    if (channel.file != platform::no_file) {
        // close is not retried: after an interruption the descriptor is gone on Linux.
        if (const platform::error_code closing = system_calls::calls.close(channel.file);
            closing != 0 && !interrupted(closing) && error == 0)
            error = closing;
        channel.file = platform::no_file;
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
    if (platform::error_code error = release(*channel); error != 0)
        report_failure(site, number, failure_reason::system_error, {os_error_text(error)});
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

namespace {

constexpr int row_field_width = 10;
constexpr int row_centre_decimals = 3;

/// A cell centre's field, edited once: a table's rows repeat the few dozen
/// centres of each axis thousands of times, and editing one costs as much as
/// reading a record. Kept by the centre's bits, one per slot; a centre that
/// meets another in its slot is edited again, so what is written never
/// depends on the slots.
const char* centre_field(double centre)
{
    struct edited {
        std::uint64_t bits = 0;
        bool filled = false;
        char text[row_field_width] = {};
    };
    static edited slots[256];
    const auto bits = std::bit_cast<std::uint64_t>(centre);
    edited& slot = slots[(bits * 0x9E3779B97F4A7C15) >> 56];
    if (!slot.filled || slot.bits != bits) {
        edit_fixed_point(centre, row_field_width, row_centre_decimals, slot.text);
        slot.bits = bits;
        slot.filled = true;
    }
    return slot.text;
}

}  // namespace

void write_table_row(int number, std::span<const double> centres, std::int64_t count, call_site site)
{
    constexpr int field_width = row_field_width;
    text_channel& channel = start_line(number, (centres.size() + 1) * field_width + 2, site);
    char field[field_width];
    for (double centre : centres)
        channel.line.append(centre_field(centre), field_width);
    edit_integer(count, field_width, field);
    channel.line.append(field, field_width);
    channel.line += "\r\n";
    hand_on_line(channel, site);
}

platform::file_handle file_for_reading(int number, call_site site)
{
    text_channel& channel = attached_channel(number, site);
    if (channel.access == channel_access::write_only)
        report_failure(site, number, failure_reason::read_on_write_only);
    return channel.file;
}

std::size_t read_channel(int number, char* into, std::size_t size, call_site site)
{
    text_channel& channel = attached_channel(number, site);
    if (channel.access == channel_access::write_only)
        report_failure(site, number, failure_reason::read_on_write_only);
    for (;;) {
        const platform::transfer got = system_calls::calls.read(channel.file, into, size);
        if (got.error == 0)
            return got.bytes;
        if (!interrupted(got.error))
            report_failure(site, number, failure_reason::system_error, {os_error_text(got.error)});
    }
}

namespace {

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

}  // namespace

void write_out_channels(call_site site)
{
    for (text_channel& channel : registry().all()) {
        if (!channel.attached)
            continue;
        if (platform::error_code error = release(channel); error != 0)
            report_failure(site, channel.number, failure_reason::system_error, {os_error_text(error)});
    }
}

void end_normally(call_site site)
{
    write_out_channels(site);
    end_process(0);
}

}  // namespace estados
