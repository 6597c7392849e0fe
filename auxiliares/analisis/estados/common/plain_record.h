#pragma once

// The plain record, read value by value with the fast path's number scanner:
// plain values apart by blanks or by one comma or semicolon, or spread over
// lines. Anything else (a null value, a slash, a repeat count, a malformed
// value, a value the buffer's end cuts) is left to the full rules, which then
// read the record from its start; nothing is stored unless the whole record
// is read.

#include "byte_buffer.h"
#include "byte_classes.h"
#include "plain_number.h"
#include "snapshot_records.h"

#include <cstdint>

namespace estados {

/// Reads the plain record of `count` items at the buffer's next byte; false,
/// with nothing stored or consumed, when it is not plain.
inline bool read_plain_record(byte_buffer& bytes, const item_slot* items, int count)
{
    bytes.top_up();
    const char* const end = bytes.end();
    std::int32_t integers[7];
    double reals[7];
    const char* p = bytes.next();
    for (int k = 0; k < count; ++k) {
        // A comma or semicolon before the first value stands for a null value.
        p = k == 0 ? past_blanks(p) : past_plain_separator(p, end);
        const char* stop = items[k].type == item_type::integer ? scan_plain_integer(p, integers[k])
                           : items[k].converted                ? scan_plain_real_as<true>(p, &reals[k])
                                                               : scan_plain_real_as<false>(p, nullptr);
        // A value that the buffer's end cuts, or that a comma, slash or line
        // end follows before the last item, needs the full rules.
        if (!ends_plain_value(stop, end))
            return false;
        p = stop;
    }
    p = past_rest_of_line(p, end);
    if (p == nullptr)
        return false;
    for (int k = 0; k < count; ++k) {
        if (items[k].type == item_type::integer)
            store_integer(items[k], integers[k]);
        else
            store_real(items[k], reals[k]);
    }
    bytes.move_to(p);
    return true;
}

/// Passes the separator and one plain value at `p`; false when the value is not
/// plain, or the buffer's end cuts it, or no separator follows it.
template <bool convert>
[[gnu::always_inline]] inline bool take_plain_real(const char*& p, const char* end, double& value)
{
    p = past_plain_separator(p, end);
    const char* stop = scan_plain_real_as<convert>(p, &value);
    if (!ends_plain_value(stop, end))
        return false;
    p = stop;
    return true;
}

/// The end of the plain body record at `p` with its line, or null; only the
/// reals in `converted` are converted into `body`.
template <unsigned converted>
const char* scan_plain_body(const char* p, const char* end, body_record& body)
{
    p = past_blanks(p);
    const char* stop = scan_plain_integer(p, body.body_identifier);
    if (!ends_plain_value(stop, end))
        return nullptr;
    p = stop;
    if (!take_plain_real<(converted & convert_a) != 0>(p, end, body.a) ||
        !take_plain_real<(converted & convert_e) != 0>(p, end, body.e) ||
        !take_plain_real<(converted & convert_i) != 0>(p, end, body.i) ||
        !take_plain_real<(converted & convert_x4) != 0>(p, end, body.x4) ||
        !take_plain_real<(converted & convert_x5) != 0>(p, end, body.x5) ||
        !take_plain_real<(converted & convert_x6) != 0>(p, end, body.x6))
        return nullptr;
    return past_rest_of_line(p, end);
}

}  // namespace estados
