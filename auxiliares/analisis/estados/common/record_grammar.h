#pragma once

// The free-format rules for one record: values apart by blanks, by a comma or
// semicolon, or by line ends; null values; repeat counts (r*value, r*);
// a slash that ends the record; records spread over lines. Every path of the
// reader falls back on these rules, and the tests hold the others to them.

#include "byte_buffer.h"
#include "snapshot_records.h"

namespace estados {

enum class record_end { complete, end_of_file };

/// Reads one record of `count` items from the buffer's next byte, up to and
/// with its line end. A malformed record ends the process with a failure
/// report; the end of the file before the first item gives `end_of_file`.
record_end read_record_by_rules(byte_buffer& bytes, const item_slot* items, int count);

/// Reports the end of the file at the buffer's request.
[[noreturn]] void report_end_of_file(const byte_buffer& bytes);

}  // namespace estados
