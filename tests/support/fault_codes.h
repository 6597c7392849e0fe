#pragma once

// The faults that the test builds of the tools can be made to meet, by the
// names the tests plan them with, as this system's error codes.

#include "platform.h"

#include <string_view>

#if defined(_WIN32)
#include <winerror.h>
#else
#include <cerrno>
#endif

namespace estados::testing {

struct named_fault {
    const char* name;
    platform::error_code error;  // 0: the call moves half of its bytes instead
};

#if defined(_WIN32)
// Windows has no interrupted calls.
inline constexpr named_fault named_faults[] = {
    {"EIO", ERROR_IO_DEVICE},
    {"ENOSPC", ERROR_DISK_FULL},
    {"EFBIG", ERROR_FILE_TOO_LARGE},
    {"EACCES", ERROR_ACCESS_DENIED},
    {"short", 0},
};
#else
inline constexpr named_fault named_faults[] = {
    {"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EFBIG", EFBIG}, {"EACCES", EACCES}, {"EINTR", EINTR}, {"short", 0},
};
#endif

}  // namespace estados::testing
