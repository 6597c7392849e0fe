// The fast paths against the full rules: the same bytes read by each build of
// the fast paths this processor can run, with buffers of different sizes,
// must give the same records, bit for bit, and the same ending as the full
// rules alone.

#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

using namespace estados;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    using path = snapshot_reader::record_path;
    const unsigned choice = data[0];
    const unsigned converted = fuzzing::converted_reals_of(choice);
    const std::size_t small_buffer = snapshot_reader::smallest_buffer_bytes + 7 * (choice >> 2);
    ++data;
    --size;

    const fuzzing::reading full = fuzzing::read_snapshot(data, size, path::full_rules_only, 1 << 16, converted);
    const struct {
        path reading_path;
        std::size_t buffer_bytes;
        const char* name;
    } others[] = {
        {path::fast_first, 1 << 16, "fast paths"},
        {path::fast_first_baseline, 1 << 16, "baseline fast paths"},
        {path::fast_first, small_buffer, "fast paths, small buffer"},
        {path::full_rules_only, small_buffer, "full rules, small buffer"},
    };
    for (const auto& other : others) {
        if (!fuzzing::same_reading(
                fuzzing::read_snapshot(data, size, other.reading_path, other.buffer_bytes, converted), full)) {
            std::fprintf(stderr, "%s read otherwise than the full rules\n", other.name);
            std::abort();
        }
    }
    return 0;
}
