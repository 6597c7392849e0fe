#pragma once

// Everything the tools ask of the operating system, behind one interface with
// a POSIX and a Windows implementation (platform_posix.cpp,
// platform_windows.cpp). No other file of the tools makes a system call.
//
// Errors are the system's own codes (errno values, or Windows' error codes),
// sorted into the classes that the tools' reports tell apart; the system's
// description of one is shown as it gives it.

#include <cstddef>
#include <cstdint>

namespace estados::platform {

/// An open file: a descriptor on POSIX, a handle on Windows.
using file_handle = std::intptr_t;
inline constexpr file_handle no_file = -1;

/// An error as the system gives it; 0 is none.
using error_code = int;

/// The classes of error that the tools' reports and retries tell apart.
enum class error_class {
    none,
    interrupted,  // the call was cut short and can be made again
    missing,  // nothing of that name
    exists,  // something of that name, where nothing may be
    permission,  // the file's permissions refuse the access asked for
    read_only_storage,  // the storage refuses writing to any file
    is_directory,
    other,
};

error_class class_of(error_code error);

/// The system's description of `error`, in storage of its own: nothing is allocated.
const char* error_text(error_code error);

/// The system's code for working storage that cannot be obtained.
extern const error_code out_of_memory;

enum class access { read_write, read_only, write_only };

struct open_request {
    access wanted = access::read_only;
    /// Create the file, which must not exist (not even as a dangling link),
    /// with the permissions a new file gets; otherwise it must exist.
    bool create_new = false;
    /// Do not wait for the other end of a pipe (POSIX; nothing on Windows).
    bool no_wait = false;
};

struct opening {
    file_handle file = no_file;
    error_code error = 0;
};

/// Opens `path` (bytes as given, UTF-8 on Windows); the handle is not passed on
/// to other programs.
opening open(const char* path, open_request request);

struct transfer {
    std::size_t bytes = 0;
    error_code error = 0;
};

/// Reads up to `size` bytes; 0 bytes without error is the end of the file.
transfer read(file_handle file, void* into, std::size_t size);
transfer write(file_handle file, const void* from, std::size_t size);

struct byte_piece {
    const char* data;
    std::size_t size;
};
/// Writes the pieces, in one call where the system gathers them. The bytes
/// moved may stop anywhere among them.
transfer write_gathered(file_handle file, const byte_piece* pieces, int count);

error_code close(file_handle file);
/// A second handle on the same open file, not passed on to other programs.
opening duplicate(file_handle file);

/// What a file is, as identified by the system rather than by its name.
struct file_identity {
    bool known = false;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const file_identity&, const file_identity&) = default;
};

enum class file_kind { missing, regular, directory, stream };  // stream: pipe, socket, device

struct path_status {
    file_kind kind = file_kind::missing;
    file_identity identity;
    std::uint64_t size = 0;  // of a regular file
};

/// What `path` names now; missing also when the system will not say.
path_status status_of(const char* path);
file_identity identity_of(file_handle file);

/// Whether the file is an interactive terminal (a console on Windows, not any
/// character device).
bool is_terminal(file_handle file);

/// The process's standard output; `no_file`, which refuses every write, when
/// the process was started without one.
file_handle standard_output();
file_handle standard_error();
file_handle standard_input();

/// The processor cores this process may run on (at least 1).
unsigned usable_cores();

/// Readies the process: a standard stream it was started without is held by
/// the null device, so that no file opened later can take its place (a
/// missing standard output still refuses every write, see above); a
/// file-size limit or a pipe whose reader has gone show as a refused write
/// instead of a signal that ends the process; bytes pass untranslated.
void start_process();

/// Ends the process with `status` at once: nothing more is written out.
[[noreturn]] void end_process(int status);

}  // namespace estados::platform
