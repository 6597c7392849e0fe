#pragma once

// The snapshot a user names: a file, or "-" for standard input, compressed
// or not. Compressed data is recognised by its first bytes, not by its name:
// gzip (several members too), zstd (several frames too) and xz, each where
// this build has its library.

#include "snapshot_input.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace estados::front {

/// How much of the snapshot's file the reading has taken (compressed bytes,
/// for compressed data), for a progress line.
struct source_progress {
    std::atomic<std::uint64_t> bytes{0};
    std::uint64_t total = 0;  // the size of a regular file; 0 for a stream
};

/// The snapshot `name` opened for reading; a name that cannot be opened or
/// read ends the process with a report naming it. The bytes taken from the
/// file are added up in `progress`, where there is one. A decompressor that
/// can share its work (xz's, on a file of several blocks) takes up to
/// `threads` threads.
std::unique_ptr<snapshot_input> open_snapshot_source(const std::string& name, source_progress* progress = nullptr,
                                                     unsigned threads = 1);

/// The compressed forms this build reads, as the help and the version tell them.
const char* compressed_forms();

}  // namespace estados::front
