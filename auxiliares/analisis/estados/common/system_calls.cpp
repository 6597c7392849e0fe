#include "system_calls.h"

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace estados::system_calls {
namespace {

int open_file(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

void end_process(int status) { ::_exit(status); }

}  // namespace

// Set before any code runs, so that a test's table, put in while the process
// starts, cannot be overwritten.
constinit call_table calls = {open_file, ::read, ::write, ::writev, ::close, std::malloc, end_process};

}  // namespace estados::system_calls
