/*
 * Carries out the platform interface with POSIX calls, one or two to a function. A file handle is
 * a descriptor widened to an integer, and each failure is taken from errno straight after the call
 * and returned as a value. Nothing is retried here: a short count or an interrupted call goes back
 * to the caller. start_process belongs before any other file is opened, and what it finds decides
 * what standard_output returns from then on.
 */
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace estados::platform {
namespace {

int descriptor(file_handle file) { return static_cast<int>(file); }

// The system call is made while the argument is evaluated, so nothing runs between it and this
// reading of errno that could overwrite the code.
transfer moved(ssize_t count)
{
    if (count < 0)
        return {0, errno};
    return {static_cast<std::size_t>(count), 0};
}

file_identity identity_from(const struct stat& status)
{
    return {true, static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

const error_code out_of_memory = ENOMEM;

error_class class_of(error_code error)
{
    switch (error) {
    case 0: return error_class::none;
    case EINTR: return error_class::interrupted;
    case ENOENT: return error_class::missing;
    case EEXIST: return error_class::exists;
    case EACCES: return error_class::permission;
    case EROFS: return error_class::read_only_storage;
    case EISDIR: return error_class::is_directory;
    default: return error_class::other;
    }
}

const char* error_text(error_code error) { return std::strerror(error); }

opening open(const char* path, open_request request)
{
    // Set in the open call itself, so that no program started by another thread in between can
    // inherit the descriptor.
    int flags = O_CLOEXEC;
    switch (request.wanted) {
    case access::read_write: flags |= O_RDWR; break;
    case access::read_only: flags |= O_RDONLY; break;
    case access::write_only: flags |= O_WRONLY; break;
    }
    if (request.create_new)
        flags |= O_CREAT | O_EXCL;
    if (request.no_wait)
        flags |= O_NONBLOCK;
    // A new file gets 0666 less the umask, as every program's new files do.
    const int fd = ::open(path, flags, 0666);
    if (fd < 0)
        return {no_file, errno};
    return {fd, 0};
}

transfer read(file_handle file, void* into, std::size_t size) { return moved(::read(descriptor(file), into, size)); }

transfer write(file_handle file, const void* from, std::size_t size)
{
    return moved(::write(descriptor(file), from, size));
}

transfer write_gathered(file_handle file, const byte_piece* pieces, int count)
{
    iovec vectors[16];
    // Pieces past the sixteenth are not offered at all. With 20 pieces the count covers at most
    // the first 16, and the caller must send the rest as after any short write.
    count = std::min(count, 16);
    for (int k = 0; k < count; ++k)
        vectors[k] = {const_cast<char*>(pieces[k].data), pieces[k].size};
    return moved(::writev(descriptor(file), vectors, count));
}

error_code close(file_handle file) { return ::close(descriptor(file)) == 0 ? 0 : errno; }

opening duplicate(file_handle file)
{
    // A plain dup would clear the close-on-exec flag on the copy.
    const int copy = ::fcntl(descriptor(file), F_DUPFD_CLOEXEC, 0);
    return copy >= 0 ? opening{copy, 0} : opening{no_file, errno};
}

path_status status_of(const char* path)
{
    struct stat status;
    // stat follows links, so a dangling link counts as missing here, although open with create_new
    // refuses that name.
    if (::stat(path, &status) != 0)
        return {};
    const file_kind kind = S_ISREG(status.st_mode)   ? file_kind::regular
                           : S_ISDIR(status.st_mode) ? file_kind::directory
                                                     : file_kind::stream;
    return {kind, identity_from(status), static_cast<std::uint64_t>(status.st_size)};
}

file_identity identity_of(file_handle file)
{
    struct stat status;
    if (::fstat(descriptor(file), &status) != 0)
        return {};
    return identity_from(status);
}

bool is_terminal(file_handle file) { return ::isatty(descriptor(file)) != 0; }

namespace {
// Set when the process was started without a standard output: the null device
// then holds descriptor 1, and writes go to a descriptor that refuses them.
bool output_missing_at_start = false;
}  // namespace

file_handle standard_output() { return output_missing_at_start ? no_file : STDOUT_FILENO; }
file_handle standard_error() { return STDERR_FILENO; }
file_handle standard_input() { return STDIN_FILENO; }

unsigned usable_cores()
{
#if defined(__linux__)
    cpu_set_t cores;
    // The affinity mask counts only the cores granted to this process: bound to 2 cores of 8, it
    // gives 2. If the mask cannot be read, the count of online cores serves instead.
    if (sched_getaffinity(0, sizeof cores, &cores) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&cores)));
#endif
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

void start_process()
{
    // The order matters: open returns the lowest free descriptor, and the lower streams are
    // already filled when a missing one is reached, so the null device lands on exactly that
    // number.
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (::fcntl(stream, F_GETFD) < 0 && errno == EBADF) {
            ::open("/dev/null", O_RDWR);
            output_missing_at_start = output_missing_at_start || stream == STDOUT_FILENO;
        }
    // With both signals ignored, the write itself fails with EFBIG or EPIPE, which class_of sorts
    // under other.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

void end_process(int status) { ::_exit(status); }

}  // namespace estados::platform
