#include "record_grammar.h"

#include "byte_classes.h"
#include "failure_reasons.h"
#include "number_scanner.h"
#include "process_end.h"
#include "text_channel.h"

#include <charconv>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace estados {
namespace {

enum class context { record_start, after_blanks, after_comma, after_line_end, after_comma_line_end, slash };
enum class position { value, null_value, slash, end_of_file };

/// Copies of a value (or null values) that a repeat count leaves for the items after it.
struct pending_repeat {
    std::uint32_t copies = 0;
    bool null = false;
    item_type type = item_type::real;
    std::int32_t integer = 0;
    double real = 0.0;
};

/// Whether what `byte_buffer::look` gave is a comma or semicolon (never its
/// line end or end of the file).
bool is_comma_byte(int c) { return c >= 0 && is_comma(static_cast<char>(c)); }

std::string_view type_name(item_type type) { return type == item_type::integer ? "INTEGER" : "REAL"; }

/// Reports `reason` for item `item` (from 0), its number the text's last slot.
[[noreturn]] void fail_at_item(const byte_buffer& bytes, failure_reason reason, int item,
                               std::initializer_list<std::string_view> before_number = {})
{
    char number[16];
    const auto written = std::to_chars(number, number + sizeof number, item + 1);
    const std::string_view shown(number, static_cast<std::size_t>(written.ptr - number));
    if (before_number.size() == 2)
        report_failure(bytes.site(), snapshot_channel, reason,
                       {before_number.begin()[0], before_number.begin()[1], shown});
    report_failure(bytes.site(), snapshot_channel, reason, {shown});
}

position find_value_position(byte_buffer& bytes, context& where);
context consume_separator(byte_buffer& bytes);
context consume_after_comma(byte_buffer& bytes);
void read_value(const byte_buffer& bytes, std::string_view text, const item_slot* items, int& item,
                pending_repeat& repeat);

/// Reads one record by the full free-format rules.
record_end read_record(byte_buffer& bytes, const item_slot* items, int count)
{
    pending_repeat repeat;
    context where = context::record_start;
    bool slash = false;
    int item = 0;
    while (item < count) {
        if (repeat.copies > 0) {
            if (!repeat.null) {
                if (repeat.type != items[item].type)
                    fail_at_item(bytes, failure_reason::wrong_repeat_type, item,
                                 {type_name(repeat.type), type_name(items[item].type)});
                if (repeat.type == item_type::integer)
                    store_integer(items[item], repeat.integer);
                else
                    store_real(items[item], repeat.real);
            }
            --repeat.copies;
            ++item;
            continue;
        }
        if (slash)
            break;
        switch (find_value_position(bytes, where)) {
        case position::end_of_file: return record_end::end_of_file;
        case position::slash:
            bytes.advance();
            slash = true;
            break;
        case position::null_value:
            bytes.advance();  // the comma or semicolon
            ++item;
            where = consume_after_comma(bytes);
            break;
        case position::value:
            read_value(bytes, bytes.take_token(items[item].type), items, item, repeat);
            where = consume_separator(bytes);
            slash = where == context::slash;
            break;
        }
    }
    const bool ended_on_line_end = where == context::after_line_end || where == context::after_comma_line_end;
    if (slash || !ended_on_line_end) {
        if (!bytes.skip_rest_of_line())
            return record_end::end_of_file;
    }
    return record_end::complete;
}

/// Reads the value text for `item`: a plain value fills it, a repeat count
/// leaves its copies (or null values) in `repeat` for this item and the next.
void read_value(const byte_buffer& bytes, std::string_view text, const item_slot* items, int& item,
                pending_repeat& repeat)
{
    const char* first = text.data();
    const char* last = first + text.size();
    const item_slot& slot = items[item];
    const failure_reason malformed =
        slot.type == item_type::integer ? failure_reason::bad_integer : failure_reason::bad_real;

    if (const void* star = std::memchr(first, '*', text.size())) {
        const char* value_first = static_cast<const char*>(star) + 1;
        if (value_first - 1 == first)
            fail_at_item(bytes, malformed, item);
        std::uint64_t copies = 0;
        for (const char* p = first; p != value_first - 1; ++p) {
            if (static_cast<unsigned char>(*p - '0') >= 10)
                fail_at_item(bytes, malformed, item);
            if (copies <= max_repeat_count)
                copies = copies * 10 + static_cast<unsigned>(*p - '0');
        }
        if (copies == 0)
            fail_at_item(bytes, failure_reason::zero_repeat_count, item);
        if (copies > max_repeat_count)
            fail_at_item(bytes, failure_reason::repeat_count_overflow, item);
        repeat.copies = static_cast<std::uint32_t>(copies);
        repeat.type = slot.type;
        repeat.null = value_first == last;
        if (repeat.null)
            return;
        first = value_first;
    }

    std::int32_t integer = 0;
    double real = 0.0;
    if (slot.type == item_type::integer) {
        switch (scan_integer(first, last, integer)) {
        case integer_scan::ok: break;
        case integer_scan::malformed: fail_at_item(bytes, malformed, item);
        case integer_scan::overflow: fail_at_item(bytes, failure_reason::integer_overflow, item);
        }
    } else if (!scan_real(first, last, slot.converted || repeat.copies > 0 ? &real : nullptr)) {
        // (A real that no item keeps is only checked: its copies may reach items that keep it.)
        fail_at_item(bytes, malformed, item);
    }

    if (repeat.copies > 0) {
        repeat.integer = integer;
        repeat.real = real;
        return;  // the copies fill this item and the next ones
    }
    if (slot.type == item_type::integer)
        store_integer(slot, integer);
    else
        store_real(slot, real);
    ++item;
}

/// Passes over what stands before the next item and says what is there.
position find_value_position(byte_buffer& bytes, context& where)
{
    if (where == context::record_start) {
        bytes.skip_blanks();
        const int c = bytes.look();
        if (is_comma_byte(c))
            return position::null_value;
        if (c == '/')
            return position::slash;
        if (c == byte_buffer::end_of_file)
            return position::end_of_file;
        if (c != byte_buffer::line_end)
            return position::value;
        // A line of nothing but blanks: a line end before item 1, with no comma.
        bytes.advance();
        where = context::after_line_end;
    }
    if (where == context::after_blanks)
        return position::value;
    if (where == context::after_comma) {
        const int c = bytes.look();
        if (is_comma_byte(c))
            return position::null_value;
        if (c == '/')
            return position::slash;
        return position::value;
    }

    // Continuation after a line end: empty lines and leading blanks are passed over.
    for (;;) {
        bytes.skip_blanks();
        int c = bytes.look();
        if (c == byte_buffer::line_end) {
            bytes.advance();
            continue;
        }
        if (c == byte_buffer::end_of_file)
            return position::end_of_file;
        if (c == ';')
            return position::null_value;
        if (c == '/')
            return position::slash;
        if (c != ',')
            return position::value;
        if (where == context::after_comma_line_end)
            return position::null_value;
        // A comma first on the line belongs to the separator that the line end began.
        bytes.advance();
        bytes.skip_blanks();
        c = bytes.look();
        if (c == byte_buffer::line_end) {
            bytes.advance();
            where = context::after_comma_line_end;
            continue;
        }
        if (c == byte_buffer::end_of_file)
            return position::end_of_file;
        if (is_comma_byte(c))
            return position::null_value;
        if (c == '/')
            return position::slash;
        return position::value;
    }
}

/// The separator after a value: blanks, then one comma or semicolon with the
/// blanks and the line end after it, or a line end, or a slash.
context consume_separator(byte_buffer& bytes)
{
    bytes.skip_blanks();
    const int c = bytes.look();
    if (is_comma_byte(c)) {
        bytes.advance();
        return consume_after_comma(bytes);
    }
    if (c == byte_buffer::line_end || c == byte_buffer::end_of_file) {
        bytes.advance();
        return context::after_line_end;
    }
    if (c == '/') {
        bytes.advance();
        return context::slash;
    }
    return context::after_blanks;
}

/// The blanks after a consumed comma or semicolon, and the line end that may end them.
context consume_after_comma(byte_buffer& bytes)
{
    bytes.skip_blanks();
    if (bytes.look() == byte_buffer::line_end) {
        bytes.advance();
        return context::after_comma_line_end;
    }
    return context::after_comma;
}

}  // namespace

record_end read_record_by_rules(byte_buffer& bytes, const item_slot* items, int count)
{
    return read_record(bytes, items, count);
}

void report_end_of_file(const byte_buffer& bytes)
{
    report_failure(bytes.site(), snapshot_channel, failure_reason::end_of_file);
}

}  // namespace estados
