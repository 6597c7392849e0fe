// The reader on many workers against the tools' reader: any bytes, cut into
// chunks of 64 bytes and more (the first byte picks the chunk size, the
// workers and the reals converted), must give the same records, bit for bit,
// and the same ending, the first failure in file order.

#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

using namespace estados;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned choice = data[0];
    const unsigned converted = fuzzing::converted_reals_of(choice);
    const unsigned workers = 2 + ((choice >> 2) & 3) * 2;
    const std::size_t chunk_bytes = 64 + 61 * (choice >> 4);
    ++data;
    --size;

    const fuzzing::reading sequential =
        fuzzing::read_snapshot(data, size, snapshot_reader::record_path::fast_first, 1 << 16, converted);
    const fuzzing::hashed_reading parallel = fuzzing::read_in_parallel(data, size, workers, chunk_bytes, converted);
    if (!fuzzing::same_reading(parallel, sequential)) {
        std::fprintf(stderr, "%u workers, chunks of %zu bytes, read otherwise than one reader\n", workers,
                     chunk_bytes);
        std::abort();
    }
    return 0;
}
