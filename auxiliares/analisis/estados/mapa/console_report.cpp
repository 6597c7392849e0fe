/*
 * Writes messages to the standard streams and ends the process with the status that belongs to
 * them. usage_error, fail and answer all send their text through write_whole and take the
 * program's name from one shared string, so speak_as has to be called before the first message
 * that should carry another name. answer turns to fail when its output is refused.
 */
#include "console_report.h"

#include "count_table.h"

#include <algorithm>
#include <cstdlib>

namespace estados::mapa {

namespace {

std::string& name_in_use()
{
    static std::string name = "estados-mapa";
    return name;
}

}  // namespace

void speak_as(std::string_view program) { name_in_use() = program; }

const std::string& program_name() { return name_in_use(); }

std::string one_line(const std::string& message)
{
    std::string out;
    for (const char c : message) {
        // Where char is signed, a UTF-8 byte would be negative and pass for a control byte without
        // this conversion.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            append_hex_escape(out, byte);
        else
            out += c;
    }
    return out;
}

platform::error_code write_whole(platform::file_handle file, std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const platform::transfer written = platform::write(file, text.data() + at, text.size() - at);
        // Nothing is counted as written here, so the same piece is offered again.
        if (platform::class_of(written.error) == platform::error_class::interrupted)
            continue;
        if (written.error != 0)
            return written.error;
        // A write may take part of the text; the next turn sends the rest.
        at += written.bytes;
    }
    return 0;
}

// A report that standard error refuses goes nowhere: the status still tells.
void usage_error(const std::string& message, std::string_view command)
{
    // (Appended piece by piece: GCC 12 takes "text" + std::string for an overlap.)
    std::string line = program_name();
    line += ": ";
    line += one_line(message);
    line += "\nTry '";
    line += program_name();
    if (!command.empty()) {
        line += ' ';
        line += command;
    }
    line += " --help' for more information.\n";
    write_whole(platform::standard_error(), line);
    std::exit(2);
}

void fail(const std::string& message)
{
    std::string line = program_name();
    line += ": ";
    line += one_line(message);
    line += '\n';
    write_whole(platform::standard_error(), line);
    std::exit(1);
}

void answer(const std::string& text)
{
    std::string named = text;
    if (program_name() != "estados-mapa") {
        const std::string_view own = "estados-mapa ";
        // The match includes the space after the name but the replacement leaves it in place, so
        // "estados-mapa map" becomes "estados map".
        for (std::size_t at = named.find(own); at != std::string::npos; at = named.find(own, at))
            named.replace(at, own.size() - 1, program_name());
        // The usage's further lines stay under its first option.
        const std::size_t shorter = own.size() - 1 - std::min(program_name().size(), own.size() - 1);
        std::string aligned;
        bool in_usage = false;
        for (std::size_t from = 0; from < named.size();) {
            // For a last line without a line feed, find gives npos and the minimum brings `end` to
            // the end of the text.
            const std::size_t end = std::min(named.find('\n', from), named.size() - 1) + 1;
            std::string_view line(named.data() + from, end - from);
            // A usage block runs from its "usage: " line through the indented lines below it. With
            // "estados" these lose five leading spaces; a line indented by less is left alone.
            if (line.rfind("usage: ", 0) == 0)
                in_usage = true;
            else if (!in_usage || line.rfind(" ", 0) != 0)
                in_usage = false;
            else if (line.find_first_not_of(' ') >= shorter)
                line.remove_prefix(shorter);
            aligned += line;
            from = end;
        }
        named = aligned;
    }
    if (const platform::error_code error = write_whole(platform::standard_output(), named); error != 0)
        fail(std::string("standard output: ") + platform::error_text(error));
    std::exit(0);
}

}  // namespace estados::mapa
