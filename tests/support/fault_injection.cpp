// Linked into test builds of the tools only: stands between a tool and the
// operating system and makes one chosen call fail. Driven by the environment:
//
//   ESTADOS_FAULT="<call> <file> <k> <fault>"
//       the k-th (from 1) call of that kind on that file fails: call is open,
//       read, write, close or allocate (file "-"); file is the name the tool
//       opens, or stdout or stderr; fault is EIO, ENOSPC, EFBIG, EACCES,
//       EINTR or ENOMEM (the call fails with that error) or short (the call
//       moves half of its bytes, at least one).
//   ESTADOS_CALL_LOG=<path>
//       every call is logged there as "<call> <file>", and a fired fault as
//       "fired"; the log is how a test counts the calls of a clean run.

#include "system_calls.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

using estados::system_calls::calls;

struct fault_plan {
    bool active = false;
    std::string call;
    std::string file;
    long k = 0;
    int error = 0;  // 0: a short count
    long seen = 0;
};

fault_plan plan;
int log_fd = -1;
std::string fd_names[1024];

const std::string& name_of(int fd)
{
    static const std::string unknown = "?";
    return fd >= 0 && fd < 1024 ? fd_names[fd] : unknown;
}

void log_line(const std::string& line)
{
    if (log_fd < 0)
        return;
    const std::string text = line + "\n";
    [[maybe_unused]] ssize_t written = ::write(log_fd, text.data(), text.size());
}

/// Whether this call is the one that fails; logs it either way.
bool strikes(const char* call, const std::string& file)
{
    log_line(std::string(call) + " " + file);
    if (!plan.active || plan.call != call || plan.file != file || ++plan.seen != plan.k)
        return false;
    log_line("fired");
    return true;
}

namespace platform = estados::platform;

platform::opening fault_open(const char* path, platform::open_request request)
{
    if (strikes("open", path) && plan.error != 0)
        return {platform::no_file, plan.error};
    const platform::opening opened = platform::open(path, request);
    if (opened.error == 0 && opened.file < 1024)
        fd_names[opened.file] = path;
    return opened;
}

platform::transfer fault_read(platform::file_handle file, void* into, std::size_t size)
{
    if (strikes("read", name_of(static_cast<int>(file)))) {
        if (plan.error != 0)
            return {0, plan.error};
        size = size > 1 ? size / 2 : size;
    }
    return platform::read(file, into, size);
}

platform::transfer fault_write(platform::file_handle file, const void* from, std::size_t size)
{
    if (strikes("write", name_of(static_cast<int>(file)))) {
        if (plan.error != 0)
            return {0, plan.error};
        size = size > 1 ? size / 2 : size;
    }
    return platform::write(file, from, size);
}

platform::transfer fault_write_gathered(platform::file_handle file, const platform::byte_piece* pieces, int count)
{
    if (strikes("write", name_of(static_cast<int>(file)))) {
        if (plan.error != 0)
            return {0, plan.error};
        // Half of the first piece that holds bytes.
        while (count > 0 && pieces->size == 0) {
            ++pieces;
            --count;
        }
        if (count == 0)
            return {};
        return platform::write(file, pieces->data, pieces->size > 1 ? pieces->size / 2 : 1);
    }
    return platform::write_gathered(file, pieces, count);
}

platform::error_code fault_close(platform::file_handle file)
{
    const int fd = static_cast<int>(file);
    const bool fails = strikes("close", name_of(fd));
    // Linux releases the descriptor whatever close reports.
    const platform::error_code result = platform::close(file);
    if (fd >= 0 && fd < 1024)
        fd_names[fd].clear();
    if (fails && plan.error != 0)
        return plan.error;
    return result;
}

void* fault_allocate(std::size_t size)
{
    if (strikes("allocate", "-"))
        return nullptr;
    return std::malloc(size);
}

int error_named(const std::string& name)
{
    const struct {
        const char* name;
        int error;
    } errors[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EFBIG", EFBIG}, {"EACCES", EACCES},
                  {"EINTR", EINTR}, {"ENOMEM", ENOMEM}, {"short", 0}};
    for (const auto& entry : errors)
        if (name == entry.name)
            return entry.error;
    std::fprintf(stderr, "fault injection: unknown fault %s\n", name.c_str());
    std::_Exit(97);
}

/// Puts the failing calls in while the process starts, before the tool runs.
const bool installed = [] {
    fd_names[STDOUT_FILENO] = "stdout";
    fd_names[STDERR_FILENO] = "stderr";
    if (const char* log_path = std::getenv("ESTADOS_CALL_LOG"))
        log_fd = ::open(log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (const char* text = std::getenv("ESTADOS_FAULT")) {
        char call[32], file[256], fault[32];
        if (std::sscanf(text, "%31s %255s %ld %31s", call, file, &plan.k, fault) != 4) {
            std::fprintf(stderr, "fault injection: cannot read ESTADOS_FAULT=%s\n", text);
            std::_Exit(97);
        }
        plan.active = true;
        plan.call = call;
        plan.file = file;
        plan.error = error_named(fault);
    }
    calls.open = fault_open;
    calls.read = fault_read;
    calls.write = fault_write;
    calls.write_gathered = fault_write_gathered;
    calls.close = fault_close;
    calls.allocate = fault_allocate;
    return true;
}();

}  // namespace
