#pragma once

// The value-by-value plain path, read from the classes of the bytes: the 64
// bytes from a value's start are sorted at once into separators, digits,
// points, signs and exponent letters, and the record's values are walked from
// those masks. A value's bounds and form, and the blanks after it, come from a
// few bit operations whatever its width or column, so that layouts whose
// values move from line to line (as few digits as identify a value, a point
// that moves with the magnitude, a record over several lines) read without a
// branch on each byte. Commas, semicolons, lone CRs and line ends between
// values, null values, a slash and repeat counts are taken here too. What it
// does not take (another form of value, a null value or slash at the start of
// a line, the buffer's end) it leaves to the full rules, which then read the
// record from its start; nothing is stored unless the whole record is read.

#include "block_classes.h"
#include "build_features.h"
#include "byte_classes.h"
#include "byte_constants.h"
#include "decimal_conversion.h"
#include "number_scanner.h"
#include "plain_number.h"
#include "snapshot_records.h"
#include "value_forms.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace estados {

namespace plain_window_detail {

using namespace estados::decimal;

/// The bytes classified at once, from a value's start: a value must end within them.
constexpr int window_bytes = 64;

/// The classes of a window that this path reads, with where it starts; only
/// these, since the window is kept in memory for the calls that read it.
struct window_classes {
    const char* base = nullptr;
    std::uint64_t separators = 0;
    std::uint64_t slashes = 0;
    std::uint64_t marks = 0;  // comma, semicolon, LF and slash: what a separator of blanks lacks
    std::uint64_t commas = 0;  // comma and semicolon
    std::uint64_t line_ends = 0;
    std::uint64_t digits = 0;
    std::uint64_t points = 0;
    std::uint64_t signs = 0;
    std::uint64_t letters = 0;
};

/// Whether the windows are classified by x86-64 vector instructions. Without
/// them the bit planes cost more than a value-by-value scan of the common
/// plain records, and the windows are read where that scan does not take
/// one, and for a few records after each such. With ARM's, packing the masks
/// costs enough that the same holds (counted under qemu-user: a third more
/// instructions on the moving layout, a quarter on shortest, windows first).
#if defined(ESTADOS_SSE2)
constexpr bool vector_classes = true;
#else
constexpr bool vector_classes = false;
#endif

/// The classes of the window at `p`. Built into the caller: returned from a
/// call, they were stored a field at a time and copied on in wider loads,
/// which wait until every field is written.
template <bool wide>
[[gnu::always_inline]] inline window_classes classify(const char* p)
{
    constexpr unsigned classes_read = class_separator | class_slash | class_comma | class_line_end | class_digit |
                                      class_point | class_sign | class_letter;
    const block_classes of = classify_block<wide, classes_read>(p);
    return {p,         of.separators, of.slashes, of.commas | of.line_ends | of.slashes, of.commas, of.line_ends,
            of.digits, of.points,     of.signs,   of.letters};
}

#if defined(ESTADOS_VECTOR_PATHS)

/// 32 bytes of 0xFF, 32 of 0, 32 of 0xFF: the 32 bytes from byte k have their
/// first 32 - k set, and those from byte 32 + k their last k.
struct byte_masks {
    alignas(32) unsigned char bytes[96];
};

inline constexpr byte_masks edge_masks = [] {
    byte_masks masks{};
    for (int k = 0; k < 96; ++k)
        masks.bytes[k] = k < 32 || k >= 64 ? 0xFF : 0;
    return masks;
}();

/// The integer of a mantissa's `count` digits (1 to 19), the last of them
/// just before `digits_end`, with `fraction_count` of them after a point when
/// there is one: the 32 bytes that end there (all readable) less '0', the
/// digits before the point moved up one byte over it, the bytes before the
/// first digit made 0, and then weighed in pairs, fours and eights.
ESTADOS_VECTOR_TARGET inline std::uint64_t mantissa_avx2(const char* digits_end, bool has_point, int fraction_count,
                                                         int count)
{
    const repeated_bytes& weights = repeated_byte_table;
    __m256i digits = _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(digits_end - 32)),
                                     repeated(weights.zero));
    const __m256i moved_up = _mm256_alignr_epi8(digits, _mm256_permute2x128_si256(digits, digits, 0x08), 15);
    const __m256i before_point = _mm256_loadu_si256(
        reinterpret_cast<const __m256i*>(edge_masks.bytes + (has_point ? fraction_count : 32)));
    digits = _mm256_blendv_epi8(digits, moved_up, before_point);
    digits = _mm256_and_si256(digits,
                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(edge_masks.bytes + 32 + count)));
    const __m256i pairs = _mm256_maddubs_epi16(digits, repeated(weights.tens_and_units));
    const __m256i fours = _mm256_madd_epi16(pairs, repeated(weights.hundreds_and_units));
    const __m256i eights =
        _mm256_madd_epi16(_mm256_packus_epi32(fours, fours), repeated(weights.ten_thousands_and_units));
    // The eights of bytes 8 to 15 (at most 3 digits), 16 to 23 and 24 to 31.
    const auto high = static_cast<std::uint32_t>(_mm256_extract_epi32(eights, 1));
    const auto middle = static_cast<std::uint32_t>(_mm256_extract_epi32(eights, 4));
    const auto low = static_cast<std::uint32_t>(_mm256_extract_epi32(eights, 5));
    // The two products side by side, not one after the other.
    return std::uint64_t{high} * 10000000000000000 + (std::uint64_t{middle} * 100000000 + low);
}

#endif

/// The bits of a value's `length` (1 to 63) bytes.
inline std::uint64_t value_bits(int length) { return (std::uint64_t{2} << (length - 1)) - 1; }

/// The masks of the single value of `length` bytes at bit `offset` of `classes`, from its first byte on.
[[gnu::always_inline]] inline value_masks value_masks_at(int length, const window_classes& classes, int offset)
{
    const std::uint64_t within = value_bits(length);
    return {within, (classes.digits >> offset) & within, (classes.points >> offset) & within,
            (classes.signs >> offset) & within, (classes.letters >> offset) & within};
}

/// Whether the real value of `length` bytes at bit `offset` of `classes` is
/// of the plain real form.
[[gnu::always_inline]] inline bool is_real(int length, const window_classes& classes, int offset)
{
    return is_plain_real(value_masks_at(length, classes, offset));
}

/// Checks the real value of `length` bytes at `text`, which starts at bit
/// `offset` of `classes`, and converts it into `value`. False when it is not
/// of the plain forms: an optional sign, digits with at most one point among
/// them, and an optional exponent of E, e, D or d, an optional sign and 1 to
/// 4 digits.
template <bool wide>
[[gnu::always_inline]] inline bool take_real(const char* text, int length, const window_classes& classes, int offset,
                                             double* value)
{
    const value_masks bytes = value_masks_at(length, classes, offset);
    if (!is_plain_real(bytes))
        return false;
    // One letter at most, one point at most and before it, a sign first or after the letter.
    const std::uint64_t letter = bytes.letters;
    const std::uint64_t point = bytes.points;
    const std::uint64_t lead_sign = bytes.signs & 1;
    const int mantissa_first = static_cast<int>(lead_sign);
    const int mantissa_end = letter != 0 ? std::countr_zero(letter) : length;
    const int point_at = point != 0 ? std::countr_zero(point) : mantissa_end;
    const int whole_count = point_at - mantissa_first;
    const int fraction_count = point != 0 ? mantissa_end - point_at - 1 : 0;
    int exponent = 0;
    if (letter != 0) {
        const int exponent_first = mantissa_end + 1 + ((bytes.signs & (letter << 1)) != 0 ? 1 : 0);
        const int exponent_count = length - exponent_first;
        if (exponent_count > 4)
            return false;
        exponent = static_cast<int>(digits_value(text + exponent_first, exponent_count));
        if (text[exponent_first - 1] == '-')
            exponent = -exponent;
    }
    if (whole_count + fraction_count > 19) [[unlikely]]
        return convert_long_mantissa(text[0] == '-', text + mantissa_first, whole_count, text + point_at + 1,
                                     fraction_count, exponent, text, text + length, *value);
    std::uint64_t mantissa = 0;
#if defined(ESTADOS_VECTOR_PATHS)
    if constexpr (wide)
        mantissa = mantissa_avx2(text + mantissa_end, point != 0, fraction_count, whole_count + fraction_count);
    else
#endif
        // At most 19 digits: the whole digits shifted past the fraction's fit 64 bits.
        mantissa = digit_run_value(text + mantissa_first, whole_count) * integer_powers_of_ten[fraction_count] +
                   digit_run_value(text + point_at + 1, fraction_count);
    return convert_scanned_real<true>(text[0] == '-', mantissa, exponent - fraction_count, text, text + length, *value);
}

/// Checks and converts the integer value of `length` bytes at `text`, at bit
/// `offset` of `classes`: an optional sign and at most 10 digits, within range.
[[gnu::always_inline]] inline bool take_integer(const char* text, int length, const window_classes& classes,
                                                int offset, std::int32_t& value)
{
    const std::uint64_t lead_sign = (classes.signs >> offset) & 1;
    if ((value_bits(length) & ~(classes.digits >> offset)) != lead_sign)
        return false;
    const int count = length - static_cast<int>(lead_sign);
    if (count == 0)
        return false;
    if (count > 8)
        return scan_plain_integer(text, value) == text + length;  // may overflow
    const auto magnitude = static_cast<std::int32_t>(digits_value(text + lead_sign, count));
    value = text[0] == '-' ? -magnitude : magnitude;
    return true;
}

inline constexpr double body_record::*real_fields[7] = {nullptr,          &body_record::a,  &body_record::e,
                                                        &body_record::i,  &body_record::x4, &body_record::x5,
                                                        &body_record::x6};

/// A repeat count r*v or r* at real item `item` (1 to 6) of `body`: the copies
/// fill that item and the ones after it. The number of items filled, or 0 when
/// the value is not of that form, or its count is out of range, or it is not
/// plain.
template <unsigned converted, bool wide>
[[gnu::noinline]] int take_repeat(int item, const char* text, int length, const window_classes& classes, int offset,
                                  body_record& body)
{
    const void* star_at = std::memchr(text, '*', static_cast<std::size_t>(length));
    if (star_at == nullptr)
        return 0;
    const int star = static_cast<int>(static_cast<const char*>(star_at) - text);
    if (star == 0 || star > 9 || (value_bits(star) & ~(classes.digits >> offset)) != 0)
        return 0;
    const std::uint64_t count = digit_run_value(text, star);
    if (count == 0 || count > max_repeat_count)
        return 0;
    const int filled = count < static_cast<std::uint64_t>(7 - item) ? static_cast<int>(count) : 7 - item;
    if (star + 1 == length)
        return filled;  // r null values
    double value = 0.0;
    if (!take_real<wide>(text + star + 1, length - star - 1, classes, offset + star + 1, &value))
        return 0;
    for (int k = item; k < item + filled; ++k)
        if ((converted & (1u << k)) != 0)
            body.*real_fields[k] = value;
    return filled;
}

/// The separator at `p`, right after a value or at the start of a record,
/// where it holds more than blanks and one comma or semicolon: apart, as the
/// masks settle the common separators.
[[gnu::noinline]] inline separator_taken take_marked_separator(const char* p, const char* end)
{
    return take_separator<true>(p, end);
}

#if defined(ESTADOS_VECTOR_PATHS)
ESTADOS_VECTOR_TARGET inline int nth_bit_deposited(std::uint64_t bits, int n)
{
    return std::countr_zero(_pdep_u64(std::uint64_t{1} << n, bits));
}
#endif

/// The position of the `n`-th (from 0) set bit of `bits`, or 64 when it has
/// no more than `n`.
template <bool wide>
inline int nth_bit(std::uint64_t bits, int n)
{
#if defined(ESTADOS_VECTOR_PATHS)
    if constexpr (wide)
        return nth_bit_deposited(bits, n);
#endif
    for (int k = 0; k < n; ++k)
        bits &= bits - 1;
    return std::countr_zero(bits);
}

/// The last `count` values of a record, none of them converted, from the
/// value at bit `offset` of `classes` on: checked at once when they and the
/// separators between them lie in the window, with a few operations on the masks
/// of them all, whose additions carry along a value's bytes. The end of the
/// record's line, or null when they are not all plain or do not lie there (the
/// values are then read one by one).
template <bool wide>
inline const char* take_plain_tail(const window_classes& classes, int offset, int count,
                                                          const char* end)
{
    const char* const first = classes.base + offset;
    const std::uint64_t values = ~classes.separators >> offset;
    if ((values & 1) == 0)
        return nullptr;  // a separator where a value is due: a null value, a slash
    // (The window's last byte may be followed by more of its value: none is taken to end there.)
    const int last = nth_bit<wide>(values & ~(values >> 1), count - 1);
    if (last >= window_bytes - 1 - offset || first + last + 1 >= end)
        return nullptr;
    const std::uint64_t span = (std::uint64_t{2} << last) - 1;
    const std::uint64_t gaps = ~values & span;
    const std::uint64_t commas = (classes.commas >> offset) & span;
    const std::uint64_t line_ends_between = (classes.line_ends >> offset) & span;
    const std::uint64_t not_plain =
        // a slash, two commas between two values, a comma after a line end
        // (a null value, or one this path leaves alone)
        ((classes.slashes >> offset) & span) | second_in_run(gaps, commas) |
        (commas & (gaps ^ (gaps + line_ends_between)) & gaps) |
        real_form_faults({values & span, classes.digits >> offset, (classes.points >> offset) & span,
                          (classes.signs >> offset) & span, (classes.letters >> offset) & span});
    if (not_plain != 0)
        return nullptr;
    // Whatever follows the last value on its line is passed over.
    const std::uint64_t line_ends = (classes.line_ends >> offset) & ~span;
    if (line_ends == 0)
        return past_rest_of_line(first + last + 1, end);
    const char* const line_end = first + std::countr_zero(line_ends);
    return line_end < end ? line_end + 1 : nullptr;
}

/// The end of the plain body record at `p` with its line, or null for a
/// record it leaves to the full rules; only the reals in `converted` are
/// converted into `body`, which may be changed either way. `end` is the end of
/// the data, past which `byte_buffer::padding` bytes are readable. With
/// `wide`, the windows are read with AVX2, which the processor must have.
template <unsigned converted, bool wide>
[[gnu::always_inline]] inline const char* scan_window_body(const char* p, const char* end, body_record& body)
{
    p = past_blanks(p);
    if (line_end_at(p, end) != 0) {
        // Empty lines and lines of blanks before the record: a separator that
        // starts with a line end holds no slash and no null value.
        p = take_marked_separator(p, end).next;
    }
    // The items from this one on are not converted: they are checked together.
    constexpr int unconverted_from = 1 + std::bit_width((converted >> 1) & 0x3F);
    window_classes classes = classify<wide>(p);
    int item = 0;
    for (;;) {
        // A value at `p`, ended by the first separator after it.
        int offset = static_cast<int>(p - classes.base);
        std::uint64_t ahead = offset < window_bytes ? classes.separators >> offset : 0;
        if (ahead == 0) {
            classes = classify<wide>(p);
            offset = 0;
            ahead = classes.separators;
            if (ahead == 0)
                return nullptr;  // a value of 64 bytes or more
        }
        if (item == unconverted_from) {
            if (const char* line_end = take_plain_tail<wide>(classes, offset, 7 - item, end))
                return line_end;
        }
        const int length = std::countr_zero(ahead);
        const char* const value_end = p + length;
        if (length == 0 || value_end >= end)
            return nullptr;  // a separator where a value is due, or a value the buffer's end cuts
        if (item == 0) {
            if (!take_integer(p, length, classes, offset, body.body_identifier))
                return nullptr;
            item = 1;
        } else {
            const bool taken = (converted & (1u << item)) != 0
                                   ? take_real<wide>(p, length, classes, offset, &(body.*real_fields[item]))
                                   : is_real(length, classes, offset);
            if (taken) {
                ++item;
            } else {
                const int filled = take_repeat<converted, wide>(item, p, length, classes, offset, body);
                if (filled == 0)
                    return nullptr;
                item += filled;
            }
        }
        const int after = offset + length;  // below 64: the value's separator lies in the window
        if (item == 7) {
            // Whatever follows the last value on its line is passed over.
            const std::uint64_t line_ends = classes.line_ends >> after;
            if (line_ends == 0)
                return past_rest_of_line(value_end, end);
            const char* const line_end = value_end + std::countr_zero(line_ends);
            return line_end < end ? line_end + 1 : nullptr;
        }
        // The separator, read from the masks when it holds no slash and at
        // most one comma or semicolon: blanks (a lone CR reads as one), and
        // line ends when the record goes on on a later line. A comma there
        // belongs to the separator before the first line end, or opens the
        // line of the next value after the last; between two line ends it
        // would stand for a null value. Anything more, one byte at a time.
        const std::uint64_t beyond = ~classes.separators >> after;
        if (beyond != 0) {
            const int gap = std::countr_zero(beyond);
            const char* const next = value_end + gap;
            // Blanks alone, or blanks and one comma or semicolon: the common
            // separators, each settled by its first mark. (Without a line end
            // between, the next value lies before the sentinel.)
            const int first_mark = std::countr_zero(classes.marks >> after);
            if (first_mark >= gap) {
                p = next;
                continue;
            }
            const int mark_at = after + first_mark;
            if (((classes.commas >> mark_at) & 1) != 0 &&
                std::countr_zero(classes.marks >> mark_at >> 1) >= gap - first_mark - 1) {
                p = next;
                continue;
            }
            const std::uint64_t between = (std::uint64_t{1} << (after + gap)) - (std::uint64_t{1} << after);
            const std::uint64_t comma = classes.commas & between;
            const std::uint64_t line_ends = classes.line_ends & between;
            const bool comma_belongs =
                comma == 0 || line_ends == 0 || comma < (line_ends & (0 - line_ends)) ||
                (comma > line_ends && classes.base[std::countr_zero(comma)] == ',');  // a semicolon there is a null
            if ((classes.slashes & between) == 0 && (comma & (comma - 1)) == 0 && comma_belongs && next < end) {
                p = next;
                continue;
            }
        }
        const separator_taken separator = take_marked_separator(value_end, end);
        if (separator.next == nullptr)
            return nullptr;
        item += separator.nulls;
        if (item >= 7)
            return past_rest_of_line(separator.next, end);
        if (separator.slash)
            return past_rest_of_line(separator.next + 1, end);  // the items left keep their values
        p = separator.next;
    }
}

}  // namespace plain_window_detail

using plain_window_detail::scan_window_body;

}  // namespace estados
