// The reader on many workers against the tools' reader: any bytes, cut into
// chunks of 64 bytes and more (the first byte picks the chunk size, the
// workers, whether lines are counted and the reals converted), must give the
// same records, bit for bit, and the same ending, the first failure in file
// order. With lines counted, as the front end counts them, the place of that
// failure must also be the one a single worker finds.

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
    const std::size_t chunk_bytes = 64 + 130 * ((choice >> 4) & 7);
    const bool places = (choice >> 7) != 0;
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
    if (places) {
        const fuzzing::hashed_reading one = fuzzing::read_in_parallel(data, size, 1, chunk_bytes, converted, true);
        const fuzzing::hashed_reading many =
            fuzzing::read_in_parallel(data, size, workers, chunk_bytes, converted, true);
        if (!fuzzing::same_reading(many, one)) {
            for (const auto* r : {&one, &many}) { const auto& q = r->failure_place; std::fprintf(stderr, "st %d [%s] v %lu:%lu at %lu:%lu end %lu:%lu block %lu/%lu body %ld n %zu\n", r->status, r->report.c_str(), q.value_line, q.value_column, q.line, q.column, q.end_line, q.end_column, q.block, q.block_line, q.body_record, r->bodies.size()); }
            std::fprintf(stderr, "%u workers, chunks of %zu bytes, lines counted: read or placed otherwise than one\n",
                         workers, chunk_bytes);
            std::abort();
        }
    }
    return 0;
}
