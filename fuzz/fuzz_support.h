#pragma once

// What the reader's fuzz targets share: the snapshot file served from memory,
// and the process's endings caught in the process, so that every input runs
// in the same process.

#include "parallel_reading.h"
#include "snapshot_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace estados::fuzzing {

/// The reals converted, as an input's first byte picks them.
inline unsigned converted_reals_of(unsigned choice)
{
    constexpr unsigned conversions[] = {convert_all_reals, convert_a | convert_e | convert_i, convert_a | convert_i,
                                        convert_a | convert_e};
    return conversions[choice & 3];
}

/// How one reading of the bytes went: every record read, in order, with the
/// offset after it, and the ending (status 0: the end of data was reached).
struct reading {
    std::vector<block_header> headers;
    std::vector<body_record> bodies;
    std::vector<std::uint64_t> offsets;
    int status = 0;
    std::string report;  // what went to standard error
};

/// Reads `data` as `orbitas.sal` the way the tools drive the reader: two
/// header lines, then block headers and their body records, to the end of
/// data or to a failure, which is caught.
reading read_snapshot(const std::uint8_t* data, std::size_t size, snapshot_reader::record_path path,
                      std::size_t buffer_bytes, unsigned converted_reals);

/// Two readings gave the same records, bit for bit, and the same ending.
bool same_reading(const reading& a, const reading& b);

/// A body record's fields, bit for bit, in 64 bits.
std::uint64_t record_hash(const body_record& body);

/// How a reading on many workers went: the headers, each body record as its
/// hash, and the ending.
struct hashed_reading {
    std::vector<block_header> headers;
    std::vector<std::uint64_t> bodies;
    int status = 0;
    std::string report;
    // With places counted: the failure's reason and where it was met.
    failure_reason failure = failure_reason::end_of_file;
    reading_place failure_place;
};

/// Reads `data` with the reader on `workers` workers and chunks of `chunk_bytes`.
/// With `places`, lines are counted as the front end counts them, and a
/// failure is caught with its reason's text (in `report`) and its place.
hashed_reading read_in_parallel(const std::uint8_t* data, std::size_t size, unsigned workers,
                                std::size_t chunk_bytes, unsigned converted_reals, bool places = false);

/// The reading on many workers gave the records and the ending of `sequential`.
bool same_reading(const hashed_reading& parallel, const reading& sequential);

/// Two readings on the engine ended the same way, a failure with the same
/// reason at the same place, or the end of data with the same records.
bool same_reading(const hashed_reading& a, const hashed_reading& b);

}  // namespace estados::fuzzing
