/*
 * Puts the program's messages on the console and ends the process on failures. Failures raised
 * here and those the reading reports through the installed handler meet in one exit path, which
 * clears the progress display, deletes unfinished files, writes one line and stops with the given
 * status. The snapshot name, the table name and the list of files to delete are process-wide
 * state, so callers set them before the work whose failure they describe. One case does not end
 * the process: an end of file inside body records can leave the handler as an exception.
 */
#include "console_lines.h"

#include "failure_reasons.h"
#include "parallel_reading.h"
#include "platform.h"
#include "process_end.h"
#include "progress_line.h"
#include "text_channel.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace estados::front {
namespace {

// Held inside a function, like the three settings below, so that the list exists from its first
// use, whatever the order in which other files initialise.
std::vector<std::string>& temporary_files()
{
    static std::vector<std::string> files;
    return files;
}

std::string& snapshot_name()
{
    static std::string name;
    return name;
}

bool& whole_blocks_only()
{
    static bool whole = false;
    return whole;
}

std::string& table_name()
{
    static std::string name;
    return name;
}

void write_whole(platform::file_handle file, std::string_view text)
{
    // A write may take only part of the text, so the rest is offered again. A real error is
    // dropped silently, since this already serves the error output and has nowhere else to tell
    // it.
    while (!text.empty()) {
        const platform::transfer written = platform::write(file, text.data(), text.size());
        if (written.error != 0 && !interrupted(written.error))
            return;
        text.remove_prefix(written.bytes);
    }
}

[[noreturn]] void end_with(std::string_view line, int status)
{
    // The progress display goes first, so that the message does not share its line. A listed file
    // that was never created is no obstacle, because the result of the removal is ignored.
    hide_progress();
    for (const std::string& path : temporary_files())
        std::remove(path.c_str());
    write_whole(platform::standard_error(), line);
    end_process(status);
}

/// The snapshot's failures with their place; others with what they concern.
void report_console_failure(call_site, int channel, failure_reason kind, std::string_view reason)
{
    std::string line = "estados: ";
    if (channel == snapshot_channel) {
        const reading_place place = current_reading_place();
        // Body record 0 means that no body was being read, so such an end of file is still an
        // ordinary failure. The exception has to pass through the reader up to the caller's catch.
        if (whole_blocks_only() && kind == failure_reason::end_of_file && place.body_record != 0)
            throw ended_inside_block{place.block, place.block_line};
        line += snapshot_name();
        if (place.line != 0) {
            const text_place shown = reported_place(place, kind);
            line += ":" + std::to_string(shown.line) + ":" + std::to_string(shown.column);
        }
        line += ": ";
        line += reason;
        if (place.block != 0) {
            line += " (block " + std::to_string(place.block) + " from line " + std::to_string(place.block_line);
            if (place.body_record != 0)
                line += ", body record " + std::to_string(place.body_record);
            line += ")";
        }
    } else {
        if (channel == table_channel && !table_name().empty())
            line += table_name() + ": ";
        line += reason;
    }
    end_with(line + "\n", 2);
}

}  // namespace

void fail_with(std::string_view message) { end_with("estados: " + std::string(message) + "\n", 2); }

void usage_error(std::string_view command, std::string_view message)
{
    const std::string help = command.empty() ? "estados --help" : "estados " + std::string(command) + " --help";
    end_with("estados: " + std::string(message) + " (see '" + help + "')\n", 2);
}

void note_on_standard_error(std::string_view text)
{
    hide_progress();
    write_whole(platform::standard_error(), text);
}

void print(std::string_view text)
{
    const platform::file_handle out = platform::standard_output();
    while (!text.empty()) {
        const platform::transfer written = platform::write(out, text.data(), text.size());
        // An interrupted write is retried with the same text, while any other error ends the
        // process, so a caller that gets control back knows that all of the text was accepted.
        if (written.error != 0) {
            if (interrupted(written.error))
                continue;
            fail_with(std::string("standard output: ") + os_error_text(written.error));
        }
        text.remove_prefix(written.bytes);
    }
}

void remove_on_failure(const std::string& path) { temporary_files().push_back(path); }

void keep_on_failure(const std::string& path)
{
    // Takes out each entry equal to the path; a path that was not listed changes nothing.
    auto& files = temporary_files();
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
}

void naming_table(const std::string& path) { table_name() = path; }

void report_failures_for(const std::string& name, bool whole_blocks)
{
    snapshot_name() = name;
    whole_blocks_only() = whole_blocks;
    set_failure_handler(report_console_failure);
}

}  // namespace estados::front
