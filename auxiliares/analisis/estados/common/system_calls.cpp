#include "system_calls.h"

#include <cstdlib>

namespace estados::system_calls {

// Set before any code runs, so that a test's table, put in while the process
// starts, cannot be overwritten.
constinit call_table calls = {platform::open,  platform::read, platform::write,      platform::write_gathered,
                              platform::close, std::malloc,    platform::end_process};

}  // namespace estados::system_calls
