#pragma once

// The calls the text layer and the reader make of the operating system, in
// one table, so that tests can stand between the tools and the system and
// make any one call fail. The tools themselves never change the table.

#include "platform.h"

#include <cstddef>

namespace estados::system_calls {

struct call_table {
    platform::opening (*open)(const char* path, platform::open_request request);
    platform::transfer (*read)(platform::file_handle file, void* into, std::size_t size);
    platform::transfer (*write)(platform::file_handle file, const void* from, std::size_t size);
    platform::transfer (*write_gathered)(platform::file_handle file, const platform::byte_piece* pieces, int count);
    platform::error_code (*close)(platform::file_handle file);
    /// Working storage, as malloc gives it: null when there is none.
    void* (*allocate)(std::size_t size);
    /// Ends the process with `status`, output already written out. Never returns
    /// (a fuzzing build's ending throws instead, to go on with the next input).
    void (*end_process)(int status);
};

/// The calls in use: the system's own, unless a test has put others in.
extern call_table calls;

}  // namespace estados::system_calls
