#pragma once

// The reader's fastest path, for the short layout: a body record whose line
// fits in 64 bytes and holds plain decimals only, read from the classes of its
// bytes at once. Scanning value after value makes each value's start wait on
// the previous value's end; here the bounds of all seven values come from one
// set of bit masks, and the values are converted independently. Whatever it
// does not take (a longer line, an exponent, a comma, a continuation line,
// anything malformed) it leaves to the value-by-value path, and that to the
// full rules; what it takes, it reads exactly as the full rules do.

#include "block_classes.h"
#include "byte_constants.h"
#include "plain_number.h"
#include "snapshot_records.h"
#include "value_forms.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace estados {

namespace plain_line_detail {

/// The bytes the short line's path reads at once: a line must end within them.
constexpr std::ptrdiff_t window_bytes = 64;

#if defined(ESTADOS_VECTOR_PATHS)

/// Byte shuffles that gather the digits of a plain value into the first 8
/// bytes of a vector, most significant first, behind zeros: one for each
/// count of digits before the point (`whole`) and after it (`fraction`), with
/// whole + fraction at most 8. The value's text starts at byte 0 (its first
/// digit, or its point) and its point, if any, follows the whole digits.
struct digit_gathers {
    alignas(16) unsigned char control[9 * 9][16];
};

constexpr digit_gathers make_digit_gathers()
{
    digit_gathers gathers{};
    for (int whole = 0; whole <= 8; ++whole) {
        for (int fraction = 0; fraction <= 8; ++fraction) {
            unsigned char* control = gathers.control[whole * 9 + fraction];
            for (int out = 0; out < 16; ++out) {
                const int from_right = 7 - out;  // the digit's place, 0 for the units of the gathered integer
                int from = 0x80;  // a zero
                if (out < 8 && from_right < fraction)
                    from = whole + fraction - from_right;  // past the point
                else if (out < 8 && from_right < whole + fraction)
                    from = whole - 1 - (from_right - fraction);
                control[out] = static_cast<unsigned char>(from);
            }
        }
    }
    return gathers;
}

inline constexpr digit_gathers digit_gather_table = make_digit_gathers();

/// The 16 bytes at `text` less '0' each, put in the order of `control` (a
/// byte shuffle), then taken as two runs of 8 decimal digits, the first the
/// most significant: their values, in the first two 32-bit lanes.
ESTADOS_VECTOR_TARGET inline __m128i shuffled_digit_values(const char* text, const unsigned char* control)
{
    const repeated_bytes& weights = repeated_byte_table;
    const __m128i bytes =
        _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)), repeated_half(weights.zero));
    const __m128i digits = _mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(control)));
    const __m128i pairs = _mm_maddubs_epi16(digits, repeated_half(weights.tens_and_units));
    const __m128i fours = _mm_madd_epi16(pairs, repeated_half(weights.hundreds_and_units));
    return _mm_madd_epi16(_mm_packus_epi32(fours, fours), repeated_half(weights.ten_thousands_and_units));
}

/// The integer made of the digits of a plain value whose text starts at
/// `text`, with `whole` digits before the point and `fraction` after it
/// (together at most 8); 16 bytes are readable there.
ESTADOS_VECTOR_TARGET inline std::int32_t gathered_digits(const char* text, int whole, int fraction)
{
    return _mm_cvtsi128_si32(shuffled_digit_values(text, digit_gather_table.control[whole * 9 + fraction]));
}

#endif

using plain_number_detail::digits_value;
using plain_number_detail::integer_powers_of_ten;

/// The position of the lowest bit set; there is one.
inline int lowest_bit(std::uint64_t bits)
{
#if defined(__GNUC__)
    return __builtin_ctzll(bits);
#else
    return std::countr_zero(bits);
#endif
}

/// Masks over the 8 bytes that end at a plain value's last digit, the first
/// byte in the lowest: `below_point[f]`, the bytes before its point when f
/// digits follow the point (0 to 7), and `digits[n]`, the last n bytes (1 to
/// 8), where its n digits lie once the point is taken out. Looked up, they
/// cost a load each where a shift by a varying count costs several steps.
struct digit_word_masks {
    std::uint64_t below_point[8];
    std::uint64_t digits[9];
};

inline constexpr digit_word_masks digit_word_mask_table = [] {
    digit_word_masks masks{};
    for (unsigned f = 0; f < 8; ++f)
        masks.below_point[f] = (std::uint64_t{1} << (8 * (7 - f))) - 1;
    for (unsigned n = 1; n <= 8; ++n)
        masks.digits[n] = ~std::uint64_t{0} << (8 * (8 - n));
    return masks;
}();

/// The value of the digits in the last `count` (1 to 8) bytes of `word`,
/// the bytes before them read as '0's.
inline std::uint32_t last_digits_value(std::uint64_t word, int count)
{
    constexpr std::uint64_t zeros = 0x3030303030303030;
    const std::uint64_t kept = digit_word_mask_table.digits[count];
    return plain_number_detail::eight_digits_value((word & kept) | (zeros & ~kept));
}

/// Where the values of the line lie, as single bits: the first byte after the
/// value's sign (its first digit or its point) and the last byte of each.
struct value_bits {
    std::uint64_t first[7];
    std::uint64_t last[7];
};

/// The real of value `k`, already known to be digits with at most one point,
/// at least one digit and perhaps a sign first; false when it has more than 8
/// digits on a side of the point, which the value-by-value path then converts.
template <bool wide>
[[gnu::always_inline]] inline bool convert_plain_real(const char* line, const block_classes& classes,
                                                      const value_bits& values, int k, double& into)
{
    const std::uint64_t point_bit = classes.points & ((values.last[k] << 1) - values.first[k]);
    // Before an unsigned value stands a blank, or the start of the window.
    const bool negative = (classes.minus & values.first[k] >> 1) != 0;
    const int first = lowest_bit(values.first[k]);
    const int last = lowest_bit(values.last[k]);
    const bool has_point = point_bit != 0;
    const int point = has_point ? lowest_bit(point_bit) : last + 1;
    const int whole_count = point - first;
    const int fraction_count = has_point ? last - point : 0;
    double magnitude = 0.0;
#if defined(ESTADOS_VECTOR_PATHS)
    if constexpr (wide) {
        if (whole_count + fraction_count <= 8) {
            // Fewer than 2^53 and a divisor of at most 10^8: both exact, so the
            // quotient is the correctly rounded value.
            magnitude = static_cast<double>(gathered_digits(line + first, whole_count, fraction_count)) /
                        plain_number_detail::exact_powers_of_ten[fraction_count];
            into = negative ? -magnitude : magnitude;
            return true;
        }
    }
#endif
    if (whole_count + fraction_count <= 8 && last >= 8) {
        // The common value: its digits fit one word, read ending at the last
        // digit, with the point taken out (the byte before the word moves in)
        // and '0's in front.
        std::uint64_t word = plain_number_detail::load_eight(line + last - 7);
        if (has_point && fraction_count < 8) {
            const std::uint64_t below_point = digit_word_mask_table.below_point[fraction_count];
            const std::uint64_t above_point = ~((below_point << 8) | 0xFF);
            word = (word & above_point) | ((word & below_point) << 8) | static_cast<unsigned char>(line[last - 8]);
        }
        const std::uint32_t digits = last_digits_value(word, whole_count + fraction_count);
        // Fewer than 2^53 and a divisor of at most 10^8: both exact, so the
        // quotient is the correctly rounded value.
        magnitude = static_cast<double>(digits) / plain_number_detail::exact_powers_of_ten[fraction_count];
    } else {
        if ((whole_count | fraction_count) > 8)
            return false;
        const std::uint64_t digits = digits_value(line + first, whole_count) * integer_powers_of_ten[fraction_count] +
                                     digits_value(line + point + 1, fraction_count);
        if (digits != 0 && !plain_number_detail::convert_short(digits, -fraction_count, magnitude))
            return false;
    }
    into = negative ? -magnitude : magnitude;
    return true;
}

/// The end of the plain body record on the line at `p`, past its line end, or
/// null for a line it leaves to the value-by-value path. `end` is the end of
/// the data, past which 16 bytes are readable. Only the reals in `converted`
/// are converted into `body`. With `wide`, the window is read with AVX2, which
/// the processor must have.
template <unsigned converted, bool wide = false>
[[gnu::always_inline]] inline const char* scan_body_line(const char* p, const char* end, body_record& body)
{
    if (end - p < window_bytes)
        return nullptr;
    constexpr unsigned classes_read = class_spacing | class_line_end | class_digit | class_point | class_sign | class_minus;
    const block_classes classes = classify_block<wide, classes_read>(p);
    const std::uint64_t line_ends = classes.line_ends;
    if (line_ends == 0)
        return nullptr;
    const std::uint64_t line = (line_ends & (0 - line_ends)) - 1;
    const std::uint64_t filled = ~classes.spacing & line;
    const std::uint64_t value_starts = filled & ~(filled << 1);
    const std::uint64_t value_ends = filled & ~(filled >> 1);

    // Bounds for the identifier and the values up to the last one converted;
    // of the others only the seventh value's end is needed.
    constexpr int bounded = 1 + (converted & convert_x6   ? 6
                                 : converted & convert_x5 ? 5
                                 : converted & convert_x4 ? 4
                                 : converted & convert_i  ? 3
                                 : converted & convert_e  ? 2
                                 : converted & convert_a  ? 1
                                                          : 0);
    value_bits values;
    std::uint64_t starts = (value_starts & ~classes.signs) | (value_starts & classes.signs) << 1;
    std::uint64_t ends = value_ends;
    for (int k = 0; k < bounded; ++k) {
        values.first[k] = starts & (0 - starts);
        values.last[k] = ends & (0 - ends);
        starts &= starts - 1;
        ends &= ends - 1;
    }
    for (int k = bounded; k < 6; ++k)
        ends &= ends - 1;
    const std::uint64_t seventh_end = ends & (0 - ends);
    if (seventh_end == 0)
        return nullptr;  // a longer line, a record continued on the next line, or no record

    // Up to the seventh value only plain reals without an exponent, the
    // first with no point either; what follows it on the line is passed over.
    const std::uint64_t read = (seventh_end << 1) - 1;
    const std::uint64_t points = classes.points & read;
    const std::uint64_t point_in_identifier = points & ((values.last[0] << 1) - values.first[0]);
    if ((real_form_faults({filled & read, classes.digits, points, classes.signs & read, 0}) | point_in_identifier) != 0)
        return nullptr;

    // Up to 8 digits: the identifier cannot overflow.
    const int identifier_first = lowest_bit(values.first[0]);
    const int identifier_last = lowest_bit(values.last[0]);
    const int identifier_count = identifier_last + 1 - identifier_first;
    if (identifier_count > 8)
        return nullptr;
    std::int32_t identifier = 0;
#if defined(ESTADOS_VECTOR_PATHS)
    if constexpr (wide)
        identifier = gathered_digits(p + identifier_first, identifier_count, 0);
    else
#endif
        // The 8 bytes that end at its last digit, which may start before the
        // line: the buffer has readable bytes before its first.
        identifier = static_cast<std::int32_t>(
            last_digits_value(plain_number_detail::load_eight(p + identifier_last - 7), identifier_count));
    // Converted into locals first: the record keeps its fields unless the whole line is taken.
    constexpr unsigned real_bits[6] = {convert_a, convert_e, convert_i, convert_x4, convert_x5, convert_x6};
    double reals[6] = {};
    const bool all_converted = [&]<int... k>(std::integer_sequence<int, k...>) __attribute__((always_inline))
    {
        return (((converted & real_bits[k]) == 0 || convert_plain_real<wide>(p, classes, values, k + 1, reals[k])) &&
                ...);
    }
    (std::make_integer_sequence<int, 6>{});
    if (!all_converted)
        return nullptr;
    body.body_identifier = (classes.minus & values.first[0] >> 1) != 0 ? -identifier : identifier;
    double body_record::*const fields[6] = {&body_record::a,  &body_record::e,  &body_record::i,
                                            &body_record::x4, &body_record::x5, &body_record::x6};
    // The reals not converted keep the values they had.
    [&]<int... k>(std::integer_sequence<int, k...>)
    {
        ((body.*fields[k] = (converted & real_bits[k]) != 0 ? reals[k] : body.*fields[k]), ...);
    }
    (std::make_integer_sequence<int, 6>{});
    return p + lowest_bit(line_ends) + 1;
}

}  // namespace plain_line_detail

using plain_line_detail::scan_body_line;

}  // namespace estados
