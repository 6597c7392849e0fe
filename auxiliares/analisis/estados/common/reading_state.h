#pragma once

// What a snapshot reader holds while it reads: the bytes, the records, and
// which path reads the next body record.

#include "byte_buffer.h"
#include "call_site.h"
#include "snapshot_records.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace estados {

namespace plain_columns_detail {
struct column_layout;
}

struct reading_state;

/// One way of reading a body record: chosen when the file is opened, and
/// switched between the paths as the lines' layout changes.
using body_reading = void (*)(reading_state& state, call_site site);

struct reading_state {
    reading_state(bool fast_first, bool vector_paths, std::size_t buffer_bytes);
    ~reading_state();
    reading_state(const reading_state&) = delete;
    reading_state& operator=(const reading_state&) = delete;

    byte_buffer bytes;
    block_header header;
    body_record body;
    item_slot header_items[2];
    item_slot body_items[7];

    body_reading read_body;
    const bool fast_first;  // the plain paths before the full rules
    // The plain paths alone: a record they refuse is left unread, with
    // `refused` set, for a reader that knows what came before it.
    bool plain_only = false;
    bool refused = false;
    const bool vector_paths;  // the paths built for this processor's vector instructions

    // The columns of the long lines last read, for the plain paths, and the
    // columns learned before them: a file whose lines keep to two layouts (a
    // negative value now and then, an identifier one digit wider) goes from
    // one to the other without learning either again. The lines learned from
    // and the lines taken by them, to give the columns up for a while when
    // lines keep changing.
    std::unique_ptr<plain_columns_detail::column_layout> columns;
    std::unique_ptr<plain_columns_detail::column_layout> columns_before;
    std::uint64_t lines_learned = 0;
    std::uint64_t lines_in_columns = 0;
    std::uint64_t lines_not_learned = 0;

    // Where the windows' classes cost more than a plain scan: the records
    // left that the value-by-value path reads by its windows first.
    int records_window_first = 0;

    // The short lines left that are read value by value after the short
    // line's path turned one down.
    int records_off_short_line = 0;
};

}  // namespace estados
