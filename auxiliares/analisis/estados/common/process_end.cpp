/*
 * Ends the process after writing a report to standard error, through the replaceable calls in
 * system_calls. A failure report goes either to the installed handler or out as two lines, then
 * the channels write out what they hold and the process ends. Both kinds of report share one flag,
 * which turns a failure during a report into an immediate ending with status 4. The channel
 * functions and the handler are optional and are checked for null at each use.
 */
#include "process_end.h"

#include "system_calls.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdlib>

namespace estados {
namespace {

/// Set while a failure report is under way; a failure inside it is a second failure.
bool reporting = false;

channel_endings channels = {nullptr, nullptr};
failure_handler failure_handler_in_use = nullptr;

/// Writes the pieces to standard error in one call, retrying the rest after a
/// short count. Nothing here allocates, so a report cannot fail for lack of
/// storage. False when standard error refuses them.
bool write_to_stderr(std::string_view* pieces, int count)
{
    platform::byte_piece vectors[16];
    for (int k = 0; k < count; ++k)
        vectors[k] = {pieces[k].data(), pieces[k].size()};
    platform::byte_piece* next = vectors;
    while (count > 0) {
        const platform::transfer written = system_calls::calls.write_gathered(platform::standard_error(), next, count);
        if (written.error != 0) {
            if (platform::class_of(written.error) == platform::error_class::interrupted)
                continue;
            return false;
        }
        std::size_t remaining = written.bytes;
        // Drops the pieces written whole, empty ones included, then moves into the one cut short.
        // For sizes 8, 2 and 9 with 9 bytes written, the first goes, 1 byte remains, and the next
        // call starts at the second byte of the second piece.
        while (count > 0 && remaining >= next->size) {
            remaining -= next->size;
            ++next;
            --count;
        }
        if (count > 0) {
            next->data += remaining;
            next->size -= remaining;
        }
    }
    return true;
}

[[noreturn]] void end_after_report(int status)
{
    if (channels.write_out_quietly != nullptr)
        channels.write_out_quietly();
    end_process(status);
}

// The view returned points into the caller's buffer, which must outlive the write. Sixteen
// characters hold any 32-bit value, the longest taking 11 with its sign.
std::string_view decimal(int value, char (&buffer)[16])
{
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

}  // namespace

void set_channel_endings(channel_endings endings) { channels = endings; }

void set_failure_handler(failure_handler handler) { failure_handler_in_use = handler; }

void end_process(int status)
{
    // Cleared first, so that if the call is left by an exception, the next failure is reported as
    // a first one.
    reporting = false;
    system_calls::calls.end_process(status);
    std::abort();  // an ending that returned
}

void report_failure(call_site site, int channel, failure_reason reason, std::initializer_list<std::string_view> slots)
{
    // Reached again when the handler, a channel's label or the final write-out itself reports a
    // failure.
    if (reporting)
        end_after_report(4);
    reporting = true;

    if (failure_handler_in_use != nullptr) {
        char text[1024];
        std::size_t length = 0;
        auto append = [&](std::string_view piece) {
            // Text beyond 1024 bytes is cut: with 1000 already held, a piece of 40 gives only its
            // first 24.
            const std::size_t taken = std::min(piece.size(), sizeof text - length);
            std::memcpy(text + length, piece.data(), taken);
            length += taken;
        };
        const reason_text& reason_pieces = text_of(reason);
        const std::string_view* slot = slots.begin();
        for (int piece = 0; piece < reason_pieces.piece_count; ++piece) {
            // A slot goes before each piece but the first: pieces A, B, C with slots x, y give
            // AxByC. Surplus slots are dropped, and a missing one leaves its neighbours joined.
            if (piece > 0 && slot != slots.end())
                append(*slot++);
            append(reason_pieces.pieces[static_cast<std::size_t>(piece)]);
        }
        try {
            // The text lies in this function's frame, so a handler that throws must copy what it
            // wants to keep.
            failure_handler_in_use(site, channel, reason, std::string_view(text, length));
        } catch (...) {
            reporting = false;  // the program goes on: this report is over
            throw;
        }
        // A handler that simply returns still ends the process, with the status of an ordinary
        // failure.
        end_after_report(2);
    }

    char line_text[16];
    char unit_text[16];
    // At most 10 are used: four for the location, five for a channel with its file name, and the
    // line end.
    std::string_view pieces[16];
    int count = 0;
    pieces[count++] = "At line ";
    pieces[count++] = decimal(site.line, line_text);
    pieces[count++] = " of file ";
    pieces[count++] = shown_path(site);
    if (channel > 0) {
        pieces[count++] = " (unit = ";
        pieces[count++] = decimal(channel, unit_text);
        if (const channel_label label = channels.label_of != nullptr ? channels.label_of(channel) : channel_label{};
            label.exists) {
            pieces[count++] = ", file = '";
            pieces[count++] = label.file_name;
            pieces[count++] = "')";
        } else {
            pieces[count++] = ")";
        }
    }
    pieces[count++] = "\n";
    // A report that standard error refuses is a second failure.
    if (!write_to_stderr(pieces, count))
        end_after_report(4);

    const reason_text& text = text_of(reason);
    // Room for the prefix, n pieces, n - 1 slots between them and the line end, which makes 2n +
    // 1.
    std::string_view reason_line[2 * max_reason_pieces + 1];
    int pieces_in_line = 0;
    reason_line[pieces_in_line++] = failure_prefix;
    const std::string_view* slot = slots.begin();
    for (int piece = 0; piece < text.piece_count; ++piece) {
        if (piece > 0 && slot != slots.end())
            reason_line[pieces_in_line++] = *slot++;
        reason_line[pieces_in_line++] = text.pieces[static_cast<std::size_t>(piece)];
    }
    reason_line[pieces_in_line++] = "\n";
    if (!write_to_stderr(reason_line, pieces_in_line))
        end_after_report(4);
    end_after_report(2);
}

void report_system_failure(platform::error_code error, std::string_view message)
{
    if (reporting)
        end_after_report(4);
    reporting = true;
    std::string_view pieces[] = {"Operating system error: ", platform::error_text(error), "\n", message, "\n"};
    if (!write_to_stderr(pieces, 5))
        end_after_report(4);
    end_after_report(1);
}

}  // namespace estados
