// estados count against the four tools on hundreds of snapshots: the
// generator's every layout, LF and CR LF, whole and with one fault put in at
// a place the test chooses. Every table byte for byte and the status on 1, 2
// and 7 workers; for a bad snapshot the tools' reason and item, and the place
// (line, column, block, block line, body record) that the test works out on
// its own from where it put the fault.
//
// The test finds the records and their values with a walker of its own,
// written from the free-format rules (perinc(1)), apart from the reader. A
// case that fails names how to make it again: the generator's arguments and
// the fault; ESTADOS_DIFFERENTIAL_CASE=N runs case N alone.

#include "support/child_process.h"
#include "support/grid_tools.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#if !defined(_WIN32)  // the cases run side by side on POSIX threads and fork their programs

namespace estados {
namespace {

using testing::child_options;
using testing::child_result;
using testing::run_child;
using testing::scratch_dir;

using testing::table_names;
constexpr const char* tool_paths[] = {PERINC_PATH, RECINC_PATH, RECPER_PATH, RECPERINC_PATH};

const char* const styles[] = {"long",      "short",     "moving",    "shortest",  "shortest-comma", "shortest-semicolon",
                              "column",    "fortran-e", "fortran-d", "fortran-f", "fortran-g",      "numpy",
                              "hostile"};

// ---------------------------------------------------------------------------
// Where the records and their values lie, by the free-format rules.

/// One value's text in a record.
struct value_place {
    std::size_t offset = 0;
    std::size_t length = 0;
    int item = 0;  // the first item it fills, from 1
    bool repeat = false;  // r*v or r*
    bool completes = false;  // the record has all its items with it
};

struct record_place {
    bool header = false;
    int block = 0;  // from 1
    int body = 0;  // from 1; 0 for a block header
    std::size_t start = 0;  // where its reading begins: past the record before
    std::size_t end = 0;  // where the next one's begins
    std::vector<value_place> values;
};

struct snapshot_map {
    enum class ending { whole, in_header_lines, in_body_record, unreadable };
    ending end = ending::whole;
    std::vector<record_place> records;  // headers and body records, in file order
    std::vector<std::size_t> headers;  // each block's header, as an index into `records`
};

class record_walker {
public:
    explicit record_walker(std::string_view text) : text_(text) {}

    /// Walks a record of `items` items from `p`, to where the next one
    /// begins. False when the file ends before the record does.
    bool walk(std::size_t& p, int items, std::vector<value_place>& values) const;

private:
    enum class after { record_start, blanks, comma, line_end, comma_line_end };
    enum class next { value, null, slash };

    // A CR that does not begin CR LF is a blank.
    bool blank(std::size_t p) const
    {
        if (p >= text_.size())
            return false;
        const char c = text_[p];
        return c == ' ' || c == '\t' || (c == '\r' && !(p + 1 < text_.size() && text_[p + 1] == '\n'));
    }
    std::size_t line_end(std::size_t p) const
    {
        if (p < text_.size() && text_[p] == '\n')
            return 1;
        return p + 1 < text_.size() && text_[p] == '\r' && text_[p + 1] == '\n' ? 2 : 0;
    }
    void skip_blanks(std::size_t& p) const
    {
        while (blank(p))
            ++p;
    }
    static bool ends_value(char c) { return std::string_view(" \t,;/\r\n").find(c) != std::string_view::npos; }
    static next what_is(char c) { return c == ',' || c == ';' ? next::null : c == '/' ? next::slash : next::value; }

    std::string_view text_;
};

bool record_walker::walk(std::size_t& p, int items, std::vector<value_place>& values) const
{
    const std::size_t n = text_.size();
    int item = 0;
    after where = after::record_start;
    bool slash = false;
    // A comma or semicolon's blanks, and the line end that may end them.
    auto past_comma = [&] {
        skip_blanks(p);
        if (const std::size_t e = line_end(p)) {
            p += e;
            return after::comma_line_end;
        }
        return p >= n ? after::comma_line_end : after::comma;
    };
    while (item < items && !slash) {
        next what = next::value;
        if (where == after::record_start) {
            skip_blanks(p);
            if (p >= n)
                return false;
            if (const std::size_t e = line_end(p)) {
                p += e;
                where = after::line_end;
            } else {
                what = what_is(text_[p]);
            }
        }
        if (where == after::comma) {
            what = what_is(text_[p]);
        } else if (where == after::line_end || where == after::comma_line_end) {
            // The record goes on: empty lines and blanks are passed over, and
            // a comma opening a line belongs to the separator the line end began.
            for (;;) {
                skip_blanks(p);
                if (const std::size_t e = line_end(p)) {
                    p += e;
                    continue;
                }
                if (p >= n)
                    return false;
                // (A comma after a comma's line end is a null value.)
                const char c = text_[p];
                if (c != ',' || where == after::comma_line_end) {
                    what = what_is(c);
                    break;
                }
                ++p;
                skip_blanks(p);
                if (const std::size_t e = line_end(p)) {
                    p += e;
                    where = after::comma_line_end;
                    continue;
                }
                if (p >= n)
                    return false;
                what = what_is(text_[p]);
                break;
            }
        }
        if (what == next::slash) {
            ++p;
            slash = true;
            break;
        }
        if (what == next::null) {
            ++p;
            ++item;
            where = past_comma();
            continue;
        }
        std::size_t end = p;
        while (end < n && !ends_value(text_[end]))
            ++end;
        value_place value{p, end - p, item + 1, false, false};
        const std::string_view text = text_.substr(p, end - p);
        if (const std::size_t star = text.find('*'); star != std::string_view::npos) {
            value.repeat = true;
            long long copies = 0;
            for (char c : text.substr(0, star))
                copies = std::min(copies * 10 + (c - '0'), 1'000'000'000LL);
            item += static_cast<int>(std::min<long long>(copies, items));
        } else {
            ++item;
        }
        value.completes = item >= items;
        values.push_back(value);
        p = end;
        skip_blanks(p);
        if (p >= n) {
            where = after::line_end;  // the end of the file, taken once as a line end
        } else if (text_[p] == ',' || text_[p] == ';') {
            ++p;
            where = past_comma();
        } else if (const std::size_t e = line_end(p)) {
            p += e;
            where = after::line_end;
        } else if (text_[p] == '/') {
            ++p;
            slash = true;
        } else {
            where = after::blanks;
        }
    }
    // A record that does not end on a line end ends at the next one: text
    // after its last value is passed over, and the file may not end first.
    if (slash || (where != after::line_end && where != after::comma_line_end)) {
        const std::size_t newline = text_.find('\n', p);
        if (newline == std::string_view::npos) {
            p = n;
            return false;
        }
        p = newline + 1;
    }
    return true;
}

/// The body count a header's second item gives, or -1 when it is not written
/// as a plain integer (which the generator never does).
long long body_count_of(std::string_view text, const record_place& header)
{
    for (const value_place& value : header.values) {
        if (value.item != 2 || value.repeat)
            continue;
        std::string_view digits = text.substr(value.offset, value.length);
        const bool negative = !digits.empty() && digits[0] == '-';
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+'))
            digits.remove_prefix(1);
        if (digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return -1;
        const long long count = std::stoll(std::string(digits));
        return negative ? 0 : count;
    }
    return -1;
}

snapshot_map map_records(std::string_view text)
{
    snapshot_map map;
    std::size_t p = 0;
    for (int line = 0; line < 2; ++line) {
        const std::size_t newline = text.find('\n', p);
        if (newline == std::string_view::npos) {
            map.end = snapshot_map::ending::in_header_lines;
            return map;
        }
        p = newline + 1;
    }
    const record_walker walker(text);
    for (int block = 1;; ++block) {
        record_place header{true, block, 0, p, 0, {}};
        if (!walker.walk(p, 2, header.values))
            return map;  // the end of the data, where a block header is due or inside one
        header.end = p;
        const long long bodies = body_count_of(text, header);
        if (bodies < 0 || header.values.empty() || header.values[0].item != 1) {
            map.end = snapshot_map::ending::unreadable;
            return map;
        }
        map.headers.push_back(map.records.size());
        map.records.push_back(header);
        for (int k = 1; k <= bodies; ++k) {
            record_place body{false, block, k, p, 0, {}};
            const bool whole = walker.walk(p, 7, body.values);
            body.end = p;
            map.records.push_back(body);
            if (!whole) {
                map.end = snapshot_map::ending::in_body_record;
                return map;
            }
        }
    }
}

/// The line and column of the byte at `at`, both from 1; the column counts bytes.
std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t at)
{
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    const std::size_t previous = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    const std::size_t line_start = previous == std::string_view::npos ? 0 : previous + 1;
    return {line, at - line_start + 1};
}

// ---------------------------------------------------------------------------
// What a snapshot should give, and the faults put into one.

struct expectation {
    bool fails = false;
    std::string reason;
    std::size_t line = 0, column = 0;
    int block = 0;  // 0: no block begun
    std::size_t block_line = 0;
    int body = 0;  // 0: in the block header

    /// The line estados writes on standard error.
    std::string message() const
    {
        std::string text =
            "estados: orbitas.sal:" + std::to_string(line) + ":" + std::to_string(column) + ": " + reason;
        if (block != 0) {
            text += " (block " + std::to_string(block) + " from line " + std::to_string(block_line);
            if (body != 0)
                text += ", body record " + std::to_string(body);
            text += ")";
        }
        return text + "\n";
    }
};

struct prepared {
    std::string text;
    expectation expected;
    std::string fault = "none";
    std::string trouble;  // why the case could not be made
};

enum class fault_kind {
    none,
    bad_real,  // a real's text replaced by a malformed one
    bad_identifier,  // the identifier's text replaced by a malformed integer
    integer_overflow,  // an identifier beyond 32 bits
    zero_repeat,  // 0*v
    repeat_overflow,  // a repeat count above 200000000
    wrong_repeat_type,  // copies reaching an item of the other type
    corrupt_byte,  // one byte of any value, header or body, made an 'x'
    bad_header,  // a block header's time or body count spoilt
    cut_after_value,  // the file ends just after a value a body record needs more after
    cut_inside_value,  // ... inside one, where what is left still reads
    cut_at_line_end,  // the file ends at (or inside) a line end past the header lines
    cut_before_record_end,  // a record's last line end is cut away
    cut_in_header,  // the file ends inside a block header: the end of the data
    missing_record,  // a body record taken out
};

const char* name_of(fault_kind kind)
{
    switch (kind) {
    case fault_kind::none: return "none";
    case fault_kind::bad_real: return "bad-real";
    case fault_kind::bad_identifier: return "bad-identifier";
    case fault_kind::integer_overflow: return "integer-overflow";
    case fault_kind::zero_repeat: return "zero-repeat";
    case fault_kind::repeat_overflow: return "repeat-overflow";
    case fault_kind::wrong_repeat_type: return "wrong-repeat-type";
    case fault_kind::corrupt_byte: return "corrupt-byte";
    case fault_kind::bad_header: return "bad-header";
    case fault_kind::cut_after_value: return "cut-after-value";
    case fault_kind::cut_inside_value: return "cut-inside-value";
    case fault_kind::cut_at_line_end: return "cut-at-line-end";
    case fault_kind::cut_before_record_end: return "cut-before-record-end";
    case fault_kind::cut_in_header: return "cut-in-header";
    case fault_kind::missing_record: return "missing-record";
    }
    return "?";
}

constexpr fault_kind every_fault[] = {
    fault_kind::bad_real,         fault_kind::bad_identifier,  fault_kind::integer_overflow,
    fault_kind::zero_repeat,      fault_kind::repeat_overflow, fault_kind::wrong_repeat_type,
    fault_kind::corrupt_byte,     fault_kind::bad_header,      fault_kind::cut_after_value,
    fault_kind::cut_inside_value, fault_kind::cut_at_line_end, fault_kind::cut_before_record_end,
    fault_kind::cut_in_header,    fault_kind::missing_record,
};

/// Bytes shown in a message, control characters escaped.
std::string shown(std::string_view bytes)
{
    std::string text;
    for (char c : bytes) {
        if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else if (c == '\t')
            text += "\\t";
        else
            text += c;
    }
    return text;
}

bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// Whether `text` is an integer by the rules: a sign, then digits.
bool integer_text(std::string_view text)
{
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        text.remove_prefix(1);
    return all_digits(text);
}

/// Whether `text` reads as a value of its item for certain: a sign and
/// digits, with a point and more digits for a real.
bool plain_prefix(std::string_view text, bool integer)
{
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        text.remove_prefix(1);
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos)
        return all_digits(text);
    return !integer && all_digits(text.substr(0, point)) &&
           (point + 1 == text.size() || all_digits(text.substr(point + 1)));
}

/// Puts one fault of a kind into a snapshot whose records `map` holds.
class fault_maker {
public:
    fault_maker(const std::string& text, const snapshot_map& map, std::uint64_t seed, std::size_t after)
        : text_(text), map_(map), random_(seed), after_(after)
    {}

    std::optional<prepared> make(fault_kind kind)
    {
        switch (kind) {
        case fault_kind::none: return whole();
        case fault_kind::bad_real: return bad_real();
        case fault_kind::bad_identifier:
            return replace_identifier(malformed_integers(), "Bad integer for item 1 in list input");
        case fault_kind::integer_overflow:
            return replace_identifier({"2147483648", "-2147483648", "+99999999999"},
                                      "Integer overflow while reading item 1");
        case fault_kind::zero_repeat: return repeat_count({"0*7", "0*", "00*1.5"}, "Zero repeat count in item ");
        case fault_kind::repeat_overflow:
            return repeat_count({"200000001*7", "4294967297*", "99999999999999999999*1"},
                                "Repeat count overflow in item ");
        case fault_kind::wrong_repeat_type: return wrong_repeat_type();
        case fault_kind::corrupt_byte: return corrupt_byte();
        case fault_kind::bad_header: return bad_header();
        case fault_kind::cut_after_value: return cut_after_value();
        case fault_kind::cut_inside_value: return cut_inside_value();
        case fault_kind::cut_at_line_end: return cut_at_line_end();
        case fault_kind::cut_before_record_end: return cut_before_record_end();
        case fault_kind::cut_in_header: return cut_in_header();
        case fault_kind::missing_record: return missing_record();
        }
        return std::nullopt;
    }

private:
    static std::vector<std::string> malformed_reals()
    {
        return {"1.2.3", "x", "1.5e", "-", ".e5", "1.5q", "--1", "1e5e", "Infx", ".", "*7", "1*1.2.3", "+.", "1.0E+"};
    }
    static std::vector<std::string> malformed_integers()
    {
        return {"1x", "12.5", "1e3", "+", "--4", "0x1F", "*5", "1*x", "1.", "Inf"};
    }

    prepared whole() const
    {
        prepared made;
        made.text = text_;
        return made;
    }

    template <class T>
    const T& pick(const std::vector<T>& among)
    {
        return among[random_() % among.size()];
    }

    /// A record of the kind asked whose values `wanted` allows, at random;
    /// past `after_` (then among the first few), when given.
    const record_place* pick_record(bool header, const std::function<bool(const record_place&)>& wanted)
    {
        std::vector<const record_place*> candidates;
        for (const record_place& record : map_.records) {
            if (record.header != header || record.end <= after_ || !wanted(record))
                continue;
            candidates.push_back(&record);
            if (after_ != 0 && candidates.size() == 3)
                break;
        }
        return candidates.empty() ? nullptr : pick(candidates);
    }

    const value_place* pick_value(const record_place& record, const std::function<bool(const value_place&)>& wanted)
    {
        std::vector<const value_place*> candidates;
        for (const value_place& value : record.values)
            if (wanted(value))
                candidates.push_back(&value);
        return candidates.empty() ? nullptr : pick(candidates);
    }

    static bool has_value(const record_place& record, const std::function<bool(const value_place&)>& wanted)
    {
        return std::any_of(record.values.begin(), record.values.end(), wanted);
    }

    std::size_t block_line(const record_place& record) const
    {
        const record_place& header = map_.records[map_.headers[static_cast<std::size_t>(record.block - 1)]];
        return line_and_column(text_, header.values[0].offset).first;
    }

    std::string where(const record_place& record) const
    {
        return record.header
                   ? "the header of block " + std::to_string(record.block)
                   : "body record " + std::to_string(record.body) + " of block " + std::to_string(record.block);
    }

    /// The value `value` of `record` written as `replacement`: a failure there.
    prepared replaced(const record_place& record, const value_place& value, const std::string& replacement,
                      const std::string& reason)
    {
        prepared made;
        made.text = text_;
        made.text.replace(value.offset, value.length, replacement);
        const auto [line, column] = line_and_column(made.text, value.offset);
        made.expected = {true, reason, line, column, record.block, block_line(record), record.body};
        made.fault = "item " + std::to_string(value.item) + " of " + where(record) + ", '" +
                     text_.substr(value.offset, value.length) + "' at byte " + std::to_string(value.offset) +
                     " written as '" + replacement + "'";
        return made;
    }

    static bool integer_item(const record_place& record, int item) { return record.header ? item == 2 : item == 1; }

    std::optional<prepared> bad_real()
    {
        const auto real = [](const value_place& value) { return value.item >= 2; };
        const record_place* record = pick_record(false, [&](const record_place& r) { return has_value(r, real); });
        if (record == nullptr)
            return std::nullopt;
        const value_place& value = *pick_value(*record, real);
        return replaced(*record, value, pick(malformed_reals()),
                        "Bad real number in item " + std::to_string(value.item) + " of list input");
    }

    std::optional<prepared> replace_identifier(const std::vector<std::string>& texts, const std::string& reason)
    {
        const auto identifier = [](const value_place& value) { return value.item == 1; };
        const record_place* record =
            pick_record(false, [&](const record_place& r) { return has_value(r, identifier); });
        if (record == nullptr)
            return std::nullopt;
        return replaced(*record, *pick_value(*record, identifier), pick(texts), reason);
    }

    std::optional<prepared> repeat_count(const std::vector<std::string>& texts, const std::string& reason)
    {
        const auto any = [](const value_place&) { return true; };
        const record_place* record = pick_record(false, [&](const record_place& r) { return has_value(r, any); });
        if (record == nullptr)
            return std::nullopt;
        const value_place& value = *pick_value(*record, any);
        return replaced(*record, value, pick(texts), reason + std::to_string(value.item) + " of list input");
    }

    std::optional<prepared> wrong_repeat_type()
    {
        const auto first = [](const value_place& value) { return value.item == 1; };
        if (random_() % 2 == 0) {
            // Integer copies from the identifier reach a.
            const record_place* record = pick_record(false, [&](const record_place& r) { return has_value(r, first); });
            if (record != nullptr)
                return replaced(*record, *pick_value(*record, first), pick(std::vector<std::string>{"2*7", "7*10"}),
                                "Read type INTEGER where REAL was expected for item 2");
        }
        // Real copies from a header's time reach its body count.
        const record_place* header = pick_record(true, [&](const record_place& r) { return has_value(r, first); });
        if (header == nullptr)
            return std::nullopt;
        return replaced(*header, *pick_value(*header, first), pick(std::vector<std::string>{"2*3", "2*1.5e3"}),
                        "Read type REAL where INTEGER was expected for item 2");
    }

    std::optional<prepared> corrupt_byte()
    {
        const auto any = [](const value_place&) { return true; };
        const bool header = random_() % 4 == 0;
        const record_place* record = pick_record(header, [&](const record_place& r) { return has_value(r, any); });
        if (record == nullptr)
            return std::nullopt;
        const value_place& value = *pick_value(*record, any);
        std::string spoilt = text_.substr(value.offset, value.length);
        spoilt[random_() % spoilt.size()] = 'x';
        const std::string item = std::to_string(value.item);
        return replaced(*record, value, spoilt,
                        integer_item(*record, value.item) ? "Bad integer for item " + item + " in list input"
                                                          : "Bad real number in item " + item + " of list input");
    }

    std::optional<prepared> bad_header()
    {
        const record_place* header = pick_record(true, [](const record_place& r) { return r.values.size() == 2; });
        if (header == nullptr)
            return std::nullopt;
        const value_place& time = header->values[0];
        const value_place& count = header->values[1];
        switch (random_() % 4) {
        case 0: return replaced(*header, time, pick(malformed_reals()), "Bad real number in item 1 of list input");
        case 1: return replaced(*header, count, pick(malformed_integers()), "Bad integer for item 2 in list input");
        case 2: return replaced(*header, count, "2147483648", "Integer overflow while reading item 2");
        default: return replaced(*header, count, "0*4", "Zero repeat count in item 2 of list input");
        }
    }

    /// The file cut at `at`: the end of the data where a header is due, or
    /// the end of the file inside the record the walker finds it in.
    prepared cut(std::size_t at, const std::string& fault)
    {
        prepared made;
        made.text = text_.substr(0, at);
        made.fault = fault + ", the file cut at byte " + std::to_string(at) + " after '" +
                     shown(made.text.substr(made.text.size() - std::min<std::size_t>(made.text.size(), 24))) + "'";
        const snapshot_map walked = map_records(made.text);
        if (walked.end == snapshot_map::ending::whole)
            return made;
        if (walked.end != snapshot_map::ending::in_body_record) {
            made.trouble = "the cut file is not one the test can walk";
            return made;
        }
        const record_place& record = walked.records.back();
        const record_place& header = walked.records[walked.headers.back()];
        const auto [line, column] = line_and_column(made.text, made.text.size());
        made.expected = {true,       "End of file", line,
                         column,     record.block,  line_and_column(made.text, header.values[0].offset).first,
                         record.body};
        return made;
    }

    std::optional<prepared> cut_after_value()
    {
        const auto needs_more = [](const value_place& value) { return !value.completes; };
        const record_place* record =
            pick_record(false, [&](const record_place& r) { return has_value(r, needs_more); });
        if (record == nullptr)
            return std::nullopt;
        const value_place& value = *pick_value(*record, needs_more);
        return cut(value.offset + value.length, "a value of " + where(*record) + " at the end of the file");
    }

    std::optional<prepared> cut_inside_value()
    {
        // A value cut where what is left still reads as a value of its item.
        std::vector<std::pair<const record_place*, std::size_t>> cuts;
        for (const record_place& record : map_.records) {
            if (record.end <= after_ || (after_ != 0 && cuts.size() > 40))
                continue;
            for (const value_place& value : record.values) {
                if (value.repeat)
                    continue;
                const std::string_view text = std::string_view(text_).substr(value.offset, value.length);
                for (std::size_t k = 1; k < text.size(); ++k)
                    if (plain_prefix(text.substr(0, k), integer_item(record, value.item)))
                        cuts.emplace_back(&record, value.offset + k);
            }
        }
        if (cuts.empty())
            return std::nullopt;
        const auto& [record, at] = pick(cuts);
        return cut(at, "a value of " + where(*record) + " cut inside");
    }

    std::optional<prepared> cut_at_line_end()
    {
        const std::size_t body_start = map_.records.empty() ? text_.size() : map_.records.front().start;
        std::vector<std::size_t> line_ends;
        for (std::size_t at = text_.find('\n', std::max(body_start, after_)); at != std::string::npos;
             at = text_.find('\n', at + 1)) {
            line_ends.push_back(at);
            if (after_ != 0 && line_ends.size() == 20)
                break;
        }
        if (line_ends.empty())
            return std::nullopt;
        const std::size_t at = pick(line_ends);
        // Between the CR and the LF of a CR LF, now and then: a lone CR ends the file.
        if (at > 0 && text_[at - 1] == '\r' && random_() % 2 == 0)
            return cut(at, "a CR LF's LF");
        return cut(at + 1, "after a line end");
    }

    std::optional<prepared> cut_before_record_end()
    {
        const record_place* record = pick_record(
            random_() % 4 == 0, [&](const record_place& r) { return r.end > 0 && text_[r.end - 1] == '\n'; });
        if (record == nullptr)
            return std::nullopt;
        const std::size_t length = record->end >= 2 && text_[record->end - 2] == '\r' ? 2 : 1;
        return cut(record->end - length, "the last line end of " + where(*record));
    }

    std::optional<prepared> cut_in_header()
    {
        const record_place* header = pick_record(true, [](const record_place& r) { return !r.values.empty(); });
        if (header == nullptr)
            return std::nullopt;
        const value_place& time = header->values[0];
        return cut(time.offset + time.length, "the time of " + where(*header) + " at the end of the file");
    }

    std::optional<prepared> missing_record()
    {
        // The body records after it move up a place: the block's last one is
        // then read from the next block's header, whose time is a bad
        // identifier, or from the end of the file. (A time that reads as an
        // identifier would shift the records on: a record of the last block
        // is taken out then.)
        const auto next_header = [&](const record_place& record) {
            const auto block = static_cast<std::size_t>(record.block);
            return block < map_.headers.size() ? map_.headers[block] : map_.records.size();
        };
        const auto time_reads_as_identifier = [&](const record_place& record) {
            const std::size_t next = next_header(record);
            if (next == map_.records.size())
                return false;
            const value_place& time = map_.records[next].values[0];
            return integer_text(std::string_view(text_).substr(time.offset, time.length));
        };
        const int last_block = map_.records.empty() ? 0 : map_.records.back().block;
        const record_place* record =
            pick_record(false, [&](const record_place& r) { return !time_reads_as_identifier(r); });
        if (record != nullptr && record->block != last_block && random_() % 3 == 0)
            record = pick_record(false, [&](const record_place& r) { return r.block == last_block; });
        if (record == nullptr || map_.records.back().end != text_.size())
            return std::nullopt;
        prepared made;
        made.text = text_;
        made.text.erase(record->start, record->end - record->start);
        made.fault = where(*record) + " (bytes " + std::to_string(record->start) + " to " +
                     std::to_string(record->end) + ") taken out";
        const std::size_t next = next_header(*record);
        const int last_body = map_.records[next - 1].body;
        if (next == map_.records.size()) {
            const auto [line, column] = line_and_column(made.text, made.text.size());
            made.expected = {true, "End of file", line, column, record->block, block_line(*record), last_body};
            return made;
        }
        const std::size_t at = map_.records[next].values[0].offset - (record->end - record->start);
        const auto [line, column] = line_and_column(made.text, at);
        made.expected = {
            true, "Bad integer for item 1 in list input", line, column, record->block, block_line(*record), last_body};
        return made;
    }

    const std::string& text_;
    const snapshot_map& map_;
    std::mt19937_64 random_;
    std::size_t after_;
};

/// The fault of `kind`, or when that kind has no place in this snapshot the
/// first kind after it that has; `trouble` set when none has.
prepared put_fault(const std::string& text, fault_kind kind, std::uint64_t seed, std::size_t after = 0)
{
    const snapshot_map map = map_records(text);
    if (map.end != snapshot_map::ending::whole) {
        prepared made;
        made.trouble = "the test's walker does not read the whole snapshot";
        return made;
    }
    fault_maker maker(text, map, seed, after);
    if (kind == fault_kind::none)
        return *maker.make(kind);
    const auto first = std::find(std::begin(every_fault), std::end(every_fault), kind);
    for (std::size_t k = 0; k < std::size(every_fault); ++k) {
        const fault_kind tried =
            every_fault[(static_cast<std::size_t>(first - every_fault) + k) % std::size(every_fault)];
        if (std::optional<prepared> made = maker.make(tried)) {
            made->fault = std::string(name_of(tried)) + ": " + made->fault;
            return *made;
        }
    }
    prepared made;
    made.trouble = "no fault has a place in this snapshot";
    return made;
}

// ---------------------------------------------------------------------------
// The programs, and what they must agree on.

struct generated {
    const char* style;
    bool crlf;
    int seed;
    std::string size_option;  // --blocks or --bytes
    std::string size;
    int bodies;

    std::vector<std::string> arguments() const
    {
        std::vector<std::string> words = {size_option,          size,      "--bodies", std::to_string(bodies), "--seed",
                                          std::to_string(seed), "--style", style};
        if (crlf)
            words.push_back("--crlf");
        return words;
    }
    std::string command() const
    {
        std::string line = "snapshot_generator";
        for (const std::string& word : arguments())
            line += " " + word;
        return line;
    }
};

/// The generator's snapshot, or empty with `trouble` set.
std::string generate(const scratch_dir& dir, const generated& how, std::string& trouble)
{
    child_options options;
    options.arguments = how.arguments();
    options.arguments.insert(options.arguments.end(), {"--output", dir.file("generated.sal")});
    const child_result result = run_child(SNAPSHOT_GENERATOR_PATH, options);
    if (result.status != 0) {
        trouble = "the generator failed: " + result.errors;
        return {};
    }
    return dir.read("generated.sal");
}

struct differential_case {
    std::string name;  // how to make it again
    std::function<prepared(const scratch_dir&)> prepare;
};

struct program_run {
    int status = -1;
    std::string output, errors;
};

/// Where the tool of table `k` leaves its table in a case's folder.
std::string tools_table(std::size_t k) { return std::string("tool-") + table_names[k]; }

/// Runs the tool of table `k` in `dir`; its table, if it writes one, is
/// moved to `tools_table(k)`.
program_run run_tool(const scratch_dir& dir, std::size_t k)
{
    std::remove(dir.file(tools_table(k)).c_str());
    child_options options;
    options.working_directory = dir.path();
    options.timeout_seconds = 120;
    const child_result result = run_child(tool_paths[k], options);
    if (dir.exists(table_names[k]))
        std::filesystem::rename(dir.file(table_names[k]), dir.file(tools_table(k)));
    return {result.status, result.output, result.errors};
}

program_run run_estados(const scratch_dir& dir, unsigned jobs)
{
    namespace fs = std::filesystem;
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
    child_options options;
    options.working_directory = dir.path();
    options.arguments = {"count", "-o", "out", "--jobs", std::to_string(jobs)};
    options.timeout_seconds = 120;
    const child_result result = run_child(ESTADOS_PATH, options);
    return {result.status, result.output, result.errors};
}

/// Empty when the files at `a` and `b` hold the same bytes, else where they
/// part. They are read through buffers of the thread's own, not into
/// memory: (a sanitizer's quarantine would hold every table read, and the
/// programs started from this process would start the slower).
std::string difference(const std::string& a, const std::string& b)
{
    constexpr std::size_t piece = 1 << 16;
    thread_local std::vector<char> left(piece), right(piece);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> first(std::fopen(a.c_str(), "rb"), std::fclose);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> second(std::fopen(b.c_str(), "rb"), std::fclose);
    if (!first || !second)
        return "cannot be read";
    std::size_t offset = 0, line = 1;
    for (;;) {
        const std::size_t got = std::fread(left.data(), 1, piece, first.get());
        const std::size_t other = std::fread(right.data(), 1, piece, second.get());
        const std::size_t common = std::min(got, other);
        const auto parted =
            std::mismatch(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(common), right.begin());
        const auto same = static_cast<std::size_t>(parted.first - left.begin());
        line += static_cast<std::size_t>(std::count(left.begin(), parted.first, '\n'));
        if (same != common || got != other)
            return "first differs at byte " + std::to_string(offset + same) + ", line " + std::to_string(line);
        if (got == 0)
            return {};
        offset += got;
    }
}

/// The reason line of a tool's failure report, checked for its form.
std::string tool_reason(const program_run& run, std::vector<std::string>& problems, const char* tool)
{
    const std::size_t first_end = run.errors.find('\n');
    const std::string location = run.errors.substr(0, first_end);
    const std::string rest = first_end == std::string::npos ? "" : run.errors.substr(first_end + 1);
    if (location.rfind("At line ", 0) != 0 || !location.ends_with(" (unit = 1, file = 'orbitas.sal')") ||
        rest.rfind("Error: ", 0) != 0 || !rest.ends_with("\n") || rest.find('\n') + 1 != rest.size())
        problems.push_back(std::string(tool) + " reports the failure as\n" + run.errors);
    return rest.size() > 8 ? rest.substr(7, rest.size() - 8) : rest;
}

/// What estados' message gives as the reason: after "FILE:LINE:COLUMN: ",
/// before the block.
std::string estados_reason(const std::string& message)
{
    std::size_t at = 0;
    for (int colon = 0; colon < 4 && at != std::string::npos; ++colon)
        at = message.find(':', at + 1);
    if (at == std::string::npos || at + 2 > message.size())
        return message;
    std::string reason = message.substr(at + 2);
    const std::size_t block = reason.find(" (block ");
    reason = reason.substr(0, std::min(block, reason.find('\n')));
    return reason;
}

/// Runs one case: the tools, then estados on 1, 2 and 7 workers. What does
/// not agree, one text each.
std::vector<std::string> run_case(const differential_case& c, const scratch_dir& dir, std::string& fault)
{
    std::vector<std::string> problems;
    const expectation expected = [&] {
        prepared made = c.prepare(dir);
        fault = made.fault;
        if (made.trouble.empty())
            dir.write("orbitas.sal", made.text);
        else
            problems.push_back(made.trouble);
        return made.expected;
    }();
    if (!problems.empty())
        return problems;

    std::vector<program_run> tools;
    for (std::size_t k = 0; k < 4; ++k) {
        tools.push_back(run_tool(dir, k));
        const program_run& run = tools.back();
        const std::string tool = std::string("the tool of ") + table_names[k];
        if (run.status != (expected.fails ? 2 : 0))
            problems.push_back(tool + " ends with status " + std::to_string(run.status) + ", errors\n" + run.errors);
        if (dir.exists(tools_table(k)) == expected.fails)
            problems.push_back(tool + (expected.fails ? " leaves a table" : " writes no table"));
        if (expected.fails && run.status == 2) {
            const std::string reason = tool_reason(run, problems, table_names[k]);
            if (reason != expected.reason)
                problems.push_back(tool + " gives the reason '" + reason + "', the test expects '" + expected.reason +
                                   "'");
            if (k > 0 && run.errors != tools[0].errors)
                problems.push_back("the tools of perinc.sal and " + std::string(table_names[k]) + " report apart:\n" +
                                   tools[0].errors + run.errors);
        } else if (!expected.fails && !run.errors.empty()) {
            problems.push_back(tool + " writes on standard error:\n" + run.errors);
        }
    }

    for (const unsigned jobs : {1u, 2u, 7u}) {
        const program_run run = run_estados(dir, jobs);
        const std::string on = "--jobs " + std::to_string(jobs);
        if (run.status != tools[0].status)
            problems.push_back(on + ": status " + std::to_string(run.status) + ", the tools' " +
                               std::to_string(tools[0].status));
        if (!run.output.empty())
            problems.push_back(on + " writes on standard output:\n" + run.output);
        std::size_t written = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::string table = std::string("out/") + table_names[k];
            const bool ours = dir.exists(table), theirs = dir.exists(tools_table(k));
            written += ours ? 1u : 0u;
            if (ours != theirs)
                problems.push_back(on + (ours ? " writes " : " does not write ") + table_names[k] +
                                   (theirs ? ", as its tool does" : ", which its tool does not"));
            else if (ours)
                if (const std::string parted = difference(dir.file(table), dir.file(tools_table(k))); !parted.empty())
                    problems.push_back(on + ": " + table_names[k] + " is not its tool's: " + parted);
        }
        namespace fs = std::filesystem;
        const auto entries = static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.file("out")), {}));
        if (entries != written)
            problems.push_back(on + " leaves " + std::to_string(entries - written) +
                               " other file(s) beside its tables");
        if (!expected.fails) {
            if (!run.errors.empty())
                problems.push_back(on + " writes on standard error:\n" + run.errors);
            continue;
        }
        if (tools[0].status == 2) {
            const std::string reason = estados_reason(run.errors);
            const std::string tools_reason = tool_reason(tools[0], problems, "perinc");
            if (reason != tools_reason)
                problems.push_back(on + " gives the reason '" + reason + "', the tools '" + tools_reason + "'");
        }
        if (run.errors != expected.message())
            problems.push_back(on + " reports\n  " + shown(run.errors) + "\nwhere the test expects\n  " +
                               shown(expected.message()));
    }
    return problems;
}

/// Runs the cases side by side, several at a time, each in a folder of its
/// worker; then reports each that fails with what it found.
void run_cases(const std::vector<differential_case>& cases)
{
    std::optional<std::size_t> only;
    if (const char* chosen = std::getenv("ESTADOS_DIFFERENTIAL_CASE"); chosen != nullptr && *chosen != '\0')
        only = static_cast<std::size_t>(std::stoul(chosen));
#if defined(ESTADOS_UNDER_EMULATOR)
    const unsigned workers = 1;
#else
    const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u);
#endif
    // (The folders are made here: making them is not safe from many threads.)
    std::vector<std::unique_ptr<scratch_dir>> dirs;
    for (unsigned k = 0; k < workers; ++k)
        dirs.push_back(std::make_unique<scratch_dir>());
    std::vector<std::vector<std::string>> problems(cases.size());
    std::vector<std::string> faults(cases.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (std::size_t k = next++; k < cases.size(); k = next++) {
                if (only && *only != k)
                    continue;
                try {
                    problems[k] = run_case(cases[k], *dirs[w], faults[k]);
                } catch (const std::exception& error) {
                    problems[k] = {std::string("the case threw: ") + error.what()};
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t k = 0; k < cases.size(); ++k) {
        if (problems[k].empty())
            continue;
        std::string text;
        for (const std::string& problem : problems[k])
            text += "  " + problem + "\n";
        ADD_FAILURE() << "case " << k << " (ESTADOS_DIFFERENTIAL_CASE=" << k << "): " << cases[k].name
                      << "\n  fault: " << faults[k] << "\n"
                      << text;
    }
}

differential_case generated_case(const generated& how, fault_kind kind, std::uint64_t fault_seed,
                                 std::size_t chunks_before = 0)
{
    std::string name = how.command() + ", fault " + name_of(kind) + " with seed " + std::to_string(fault_seed);
    if (chunks_before != 0)
        name += ", the fault just past the reader's first " + std::to_string(chunks_before) + " chunk(s)";
    return {name, [how, kind, fault_seed, chunks_before](const scratch_dir& dir) {
                prepared made;
                const std::string text = generate(dir, how, made.trouble);
                if (!made.trouble.empty())
                    return made;
                // The reader's chunks are 4 MiB, cut after their last line end.
                constexpr std::size_t chunk_bytes = std::size_t{4} << 20;
                std::size_t after = 0;
                for (std::size_t k = 0; k < chunks_before && after + chunk_bytes <= text.size(); ++k)
                    after = text.rfind('\n', after + chunk_bytes - 1) + 1;
                made = put_fault(text, kind, fault_seed, after);
                return made;
            }};
}

differential_case fixed_case(std::string name, std::string bytes, expectation expected)
{
    return {std::move(name), [bytes = std::move(bytes), expected = std::move(expected)](const scratch_dir&) {
                return prepared{bytes, expected, "as written", {}};
            }};
}

// Every layout, LF and CR LF, a few blocks of a few bodies: each file whole
// four times and with one fault twenty times, the kinds taken in turn.
TEST(CountDifferential, GeneratedSnapshotsWholeAndDamagedCountAsTheTools)
{
#if defined(ESTADOS_UNDER_EMULATOR)
    GTEST_SKIP() << "some 3,900 runs of emulated programs; the native builds run them, and the "
                    "cross-platform comparison holds the tools' bytes here to theirs";
#endif
    // The layouts are those the generator's help names, each line's first
    // word or words apart by commas.
    child_options help;
    help.arguments = {"--help"};
    const std::string usage = run_child(SNAPSHOT_GENERATOR_PATH, help).output;
    std::vector<std::string> named;
    std::istringstream lines(usage.substr(std::min(usage.find("styles: "), usage.size())));
    for (std::string line; std::getline(lines, line);) {
        if (line.size() <= 8 || line[8] == ' ')
            continue;  // a line that goes on from the one before
        std::istringstream words(line.substr(8));
        for (std::string word; words >> word;) {
            const bool more = word.ends_with(",");
            named.push_back(more ? word.substr(0, word.size() - 1) : word);
            if (!more)
                break;
        }
    }
    std::vector<std::string> ours(std::begin(styles), std::end(styles));
    std::sort(named.begin(), named.end());
    std::sort(ours.begin(), ours.end());
    ASSERT_EQ(named, ours) << usage;

    std::vector<differential_case> cases;
    int seed = 1000;
    std::size_t turn = 0;
    for (const char* style : styles) {
        for (const bool crlf : {false, true}) {
            for (int k = 0; k < 24; ++k, ++seed, ++turn) {
                const generated how{style, crlf, seed, "--blocks", std::to_string(1 + seed % 4), 1 + (seed * 7) % 23};
                const fault_kind kind = k < 4 ? fault_kind::none : every_fault[turn % std::size(every_fault)];
                cases.push_back(generated_case(how, kind, 0x5eed0000u + static_cast<unsigned>(seed)));
            }
        }
    }
    run_cases(cases);
}

// The example as it ships, whole and with each fault; and snapshots of a few
// chunks of the reader on many workers, with faults just past a chunk's end.
TEST(CountDifferential, ExampleAndSnapshotsOfSeveralChunksCountAsTheTools)
{
    std::ifstream in(std::string(ESTADOS_SOURCE_ROOT) + "examples/orbitas.sal", std::ios::binary);
    const std::string example{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(example.empty());
    std::vector<differential_case> cases;
    for (std::size_t k = 0; k <= std::size(every_fault); ++k) {
        const fault_kind kind = k == 0 ? fault_kind::none : every_fault[k - 1];
        const std::uint64_t seed = 77 + k;
        cases.push_back(
            {std::string("examples/orbitas.sal, fault ") + name_of(kind) + " with seed " + std::to_string(seed),
             [&example, kind, seed](const scratch_dir&) { return put_fault(example, kind, seed); }});
    }
    struct large {
        const char* style;
        bool crlf;
        fault_kind kind;
        std::size_t chunks_before;
    };
    const large larges[] = {
        {"hostile", false, fault_kind::none, 0},
        {"column", true, fault_kind::none, 0},
        {"long", false, fault_kind::none, 0},
        {"hostile", true, fault_kind::bad_real, 1},
        {"hostile", false, fault_kind::cut_after_value, 2},
        {"column", false, fault_kind::missing_record, 1},
        {"long", true, fault_kind::corrupt_byte, 2},
        {"shortest-comma", false, fault_kind::cut_at_line_end, 1},
    };
    int seed = 500;
    for (const large& file : larges) {
        const generated how{file.style, file.crlf, seed, "--bytes", "9M", 400};
        cases.push_back(generated_case(how, file.kind, 0xb16u + static_cast<unsigned>(seed++), file.chunks_before));
    }
    run_cases(cases);
}

// A snapshot that ends in its two header lines: the place reached, no block.
TEST(CountDifferential, SnapshotEndingInItsHeaderLines)
{
    const auto end_at = [](std::size_t line, std::size_t column) {
        return expectation{true, "End of file", line, column, 0, 0, 0};
    };
    run_cases({
        fixed_case("an empty file", "", end_at(1, 1)),
        fixed_case("one header line", "only one header line\n", end_at(2, 1)),
        fixed_case("a second header line without its line end", "one\r\ntwo", end_at(2, 4)),
        fixed_case("a second header line ending in a lone CR", "one\ntwo\r", end_at(2, 5)),
    });
}

// The block's line is that of its header, wherever its reading began: empty
// lines and lines of blanks before a header are not the header's line.
TEST(CountDifferential, BlockLineIsTheLineOfTheBlockHeader)
{
    const std::string first_block = "h\nh\n0.0 1\n10 1 0.1 1 1 1 1\n";
    run_cases({
        fixed_case("a bad value in a block whose header follows an empty line and a line of blanks",
                   first_block + "\n  \n1.0 1\n10 1 x 1 1 1 1\n",
                   {true, "Bad real number in item 3 of list input", 8, 6, 2, 7, 1}),
        fixed_case("a bad body count in a header that follows an empty line", first_block + "\n1.0 x\n",
                   {true, "Bad integer for item 2 in list input", 6, 5, 2, 6, 0}),
        fixed_case("a header over two lines, the file ending in its first body record",
                   first_block + "1.0\n  2\n10 1 0.1 1\n", {true, "End of file", 8, 1, 2, 5, 1}),
    });
}

}  // namespace
}  // namespace estados

#endif
