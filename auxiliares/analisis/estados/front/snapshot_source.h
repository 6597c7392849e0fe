#pragma once

// The snapshot a user names: a file, or "-" for standard input, compressed
// or not. Compressed data is recognised by its first bytes, not by its name:
// gzip (several members too), zstd (several frames too) and xz, each where
// this build has its library.

#include "snapshot_input.h"

#include <memory>
#include <string>

namespace estados::front {

/// The snapshot `name` opened for reading; a name that cannot be opened or
/// read ends the process with a report naming it.
std::unique_ptr<snapshot_input> open_snapshot_source(const std::string& name);

/// The compressed forms this build reads, as the help and the version tell them.
const char* compressed_forms();

}  // namespace estados::front
