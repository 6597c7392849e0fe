// The whole reader as the tools drive it, on any bytes: a small buffer (its
// size and the reals converted taken from the first byte) makes the refills,
// the buffer's edges and values longer than the buffer happen on small inputs.

#include "fuzz_support.h"

#include <cstdlib>

using namespace estados;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned choice = data[0];
    const std::size_t buffer_bytes = snapshot_reader::smallest_buffer_bytes + 7 * (choice >> 2);
    const fuzzing::reading read = fuzzing::read_snapshot(data + 1, size - 1, snapshot_reader::record_path::fast_first,
                                                         buffer_bytes, fuzzing::converted_reals_of(choice));
    // Every reading ends at the end of data or with one report and status 2.
    if (read.status != 0 && (read.status != 2 || read.report.empty()))
        std::abort();
    if (read.status == 0 && !read.report.empty())
        std::abort();
    return 0;
}
