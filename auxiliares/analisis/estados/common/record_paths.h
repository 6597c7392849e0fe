#pragma once

// Which path reads each record: the short line's path, the path of fixed
// columns, the value-by-value plain path, or the full rules; each tried only
// when the one before does not take the record, and each record starting on
// the path that took the record before it.

#include "reading_state.h"

namespace estados {

/// Readies the paths for a new file whose body records convert the reals in
/// `converted_reals`.
void start_record_paths(reading_state& state, unsigned converted_reals);

/// Reads a block header; false at the end of the data.
bool read_header_record(reading_state& state);

/// For a state that reads by the plain paths alone (`plain_only`), from bytes
/// in view: reads the record at the next byte as a body record or as a block
/// header, exactly as the full rules would; false, with the record left
/// unread, when the plain paths refuse it.
bool read_plain_body_record(reading_state& state);
bool read_plain_header_record(reading_state& state);

}  // namespace estados
