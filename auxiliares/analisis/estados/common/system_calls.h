#pragma once

// The calls the text layer and the reader make of the operating system, in
// one table, so that tests can stand between the tools and the system and
// make any one call fail. The tools themselves never change the table.

#include <cstddef>

#include <sys/types.h>
#include <sys/uio.h>

namespace estados::system_calls {

struct call_table {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* into, std::size_t size);
    ssize_t (*write)(int fd, const void* from, std::size_t size);
    ssize_t (*write_gathered)(int fd, const iovec* pieces, int count);
    int (*close)(int fd);
    /// Working storage, as malloc gives it: null (errno ENOMEM) when there is none.
    void* (*allocate)(std::size_t size);
    /// Ends the process with `status`, output already written out. Never returns
    /// (a fuzzing build's ending throws instead, to go on with the next input).
    void (*end_process)(int status);
};

/// The calls in use: the system's own, unless a test has put others in.
extern call_table calls;

}  // namespace estados::system_calls
