// What a layout is: a name for --style, its lines in --help, and the writers
// of its block header line and of its body record.

#pragma once

#include "decimal_real.h"
#include "orbit.h"
#include "random_source.h"

#include <string_view>

namespace generator {

// What every line of a block is written with.
struct line_context {
    random_source& random;
    std::string_view line_end;  // LF, or CR LF with --crlf
};

// What a block header line tells.
struct block_start {
    u64 time;
    decimal_real time_value;  // the same time as a decimal real
    u64 bodies;
};

// The layouts of the body records, as integrators write them. Each writer
// fills the sink's reserved line from `out`, its line end (or ends) included,
// and returns the end of what it wrote.
struct layout {
    std::string_view name;
    // Its lines under "styles:" in --help, after the indent; empty when another
    // layout's lines already describe it.
    std::string_view help;
    char* (*header)(char* out, const line_context& line, const block_start& block);
    char* (*record)(char* out, const line_context& line, const orbit& body);
};

}  // namespace generator
