#pragma once

// How estados-mapa ends a run with a word to its user: a refusal or a usage
// error as one line on standard error, help on standard output. Each ends
// the process.

#include "platform.h"

#include <string>
#include <string_view>

namespace estados::mapa {

/// A message as one line for a terminal: control bytes (a line feed or an
/// escape sequence in a file's name) shown as \xNN; other bytes, UTF-8
/// names among them, as they are.
std::string one_line(const std::string& message);

/// Hands `text` to a standard stream or a file whole, retrying an
/// interrupted write; returns the error of one that refuses it, 0 when done.
platform::error_code write_whole(platform::file_handle file, std::string_view text);

/// The program the user ran, as the messages and helps name it:
/// "estados-mapa", or "estados" when its commands are reached through it.
void speak_as(std::string_view program);
const std::string& program_name();

/// "estados-mapa: MESSAGE" and a line pointing at the help of `command`
/// (the general help when empty); status 2.
[[noreturn]] void usage_error(const std::string& message, std::string_view command);

/// "estados-mapa: MESSAGE"; status 1.
[[noreturn]] void fail(const std::string& message);

/// `text` on standard output, status 0, with "estados-mapa " in it read as
/// the program's name; a standard output that refuses it is a failure,
/// never a silent success.
[[noreturn]] void answer(const std::string& text);

}  // namespace estados::mapa
