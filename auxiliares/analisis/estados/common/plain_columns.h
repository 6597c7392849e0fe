#pragma once

// The reader's fastest path for the long layout. An integration writes its
// body records in fixed columns: every line has the same length, and each
// value its point, exponent letter and digits in the same places; only the
// signs and the identifier's width change. Once the value-by-value path has
// read such a line, its columns are learned; each following line is then
// checked against them byte class by byte class (32 bytes at a time with
// AVX2, 8 at a time in 64-bit words without it), and its values converted
// from their known places. Any line that differs in one byte goes back to the
// value-by-value path (which may learn its columns anew). What this path
// takes, it reads exactly as the full rules do.

#include "block_classes.h"
#include "byte_constants.h"
#include "number_scanner.h"
#include "plain_line.h"
#include "plain_number.h"
#include "snapshot_records.h"
#include "word_classes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace estados {

namespace plain_columns_detail {

using plain_line_detail::digits_value;
using plain_line_detail::lowest_bit;
using plain_number_detail::integer_powers_of_ten;

constexpr int column_words = 3;  // 192 bytes: a line and its line end
constexpr int column_bytes = 64 * column_words;
constexpr int column_eights = column_bytes / 8;
// Bytes read from a line's start, at most: the line, and the 24 bytes the
// digits of a value near its end are read by.
constexpr std::ptrdiff_t column_reach = column_bytes + 24;

/// Where the parts of one real lie in its line. A real with an exponent
/// (Fortran's E, ES and D forms, C's %e) has its first digit in a fixed
/// place, and a blank or a sign before it. One without (Fortran's F form)
/// has its point in a fixed place and its whole digits right-aligned before
/// it: their count, and the place of a sign, change from line to line, and
/// are read from the bytes before the point at each line.
struct real_columns {
    int sign = 0;  // a blank or a sign, just before the first digit
    int first_digit = 0;
    int whole_count = 0;  // 1 to 8
    int point = 0;
    int fraction_count = 0;  // after the point
    int exponent_sign = 0;  // 0: no exponent
    int exponent_first = 0;
    int exponent_count = 0;  // 1 to 4
    int last = 0;  // the value's last byte
    // The F form's: of the 8 bytes before the point, those of the value's
    // field (blanks, perhaps a sign, and its whole digits).
    bool right_aligned = false;
    std::uint64_t whole_window = 0;
};

/// The columns of a line: which bytes must be what.
struct column_layout {
    int line_length = 0;  // bytes before the line end; 0 while no columns are known
    int identifier_last = 0;  // the identifier's last digit: blanks, a sign and digits fill 0 to here
    std::uint64_t fixed[column_words] = {};  // bytes equal to the learned line's (blanks, points, letters, line end)
    std::uint64_t digits[column_words] = {};  // digits
    std::uint64_t value_signs[column_words] = {};  // a blank or a sign
    std::uint64_t exponent_signs[column_words] = {};  // a sign
    // The F form's whole digits: the bytes before each point that hold
    // blanks, perhaps a sign, then digits up to the point; and the same but
    // the last, which a digit must follow.
    std::uint64_t whole_windows[column_words] = {};
    std::uint64_t whole_runs[column_words] = {};
    real_columns reals[6];
    bool right_aligned = false;  // whether any real is of the F form, whose digits may grow past 19
    bool long_mantissas = false;  // whether any real of the E form has more than 19 digits
    alignas(32) char bytes[column_bytes] = {};

    // The same masks a byte each, 0xFF or 0, for the check 8 bytes at a time:
    // the words through the line end, and the places of the value and
    // exponent signs.
    int eight_count = 0;
    std::uint64_t fixed_byte_mask[column_eights] = {};
    std::uint64_t digit_byte_mask[column_eights] = {};
    int sign_count = 0;
    int sign_at[12] = {};
    unsigned char sign_kinds[12] = {};  // the kinds of sign_kind_table the byte there may be
};

/// What may stand in a sign's place: a sign in an exponent's, a blank or a
/// sign in a value's.
enum sign_kind : unsigned char { sign_only = 1, blank_or_sign = 2 };

inline constexpr auto sign_kind_table = [] {
    std::array<unsigned char, 256> table{};
    table['+'] = table['-'] = sign_only | blank_or_sign;
    table[' '] = blank_or_sign;
    return table;
}();

/// One byte of 0xFF or 0 for each of the 8 bits of `bits` from bit `first`.
inline std::uint64_t spread_bits(std::uint64_t bits, int first)
{
    // Each bit moved to its byte's lowest place (bit k to bit 8k), then
    // filled up to the whole byte.
    std::uint64_t eight = (bits >> first) & 0xFF;
    eight = (eight | eight << 28) & 0x0000000F0000000F;
    eight = (eight | eight << 14) & 0x0003000300030003;
    eight = (eight | eight << 7) & 0x0101010101010101;
    return eight * 0xFF;
}

/// Fills the byte masks from the bit masks of a learned line.
inline void spread_layout(column_layout& layout)
{
    layout.eight_count = (layout.line_length + 1 + 7) / 8;
    for (int eight = 0; eight < column_eights; ++eight) {
        const int word = eight / 8;
        const int first = 8 * (eight % 8);
        layout.fixed_byte_mask[eight] = spread_bits(layout.fixed[word], first);
        layout.digit_byte_mask[eight] = spread_bits(layout.digits[word], first);
    }
    layout.sign_count = 0;
    for (const real_columns& real : layout.reals) {
        if ((layout.value_signs[real.sign / 64] >> (real.sign % 64) & 1) != 0) {
            layout.sign_at[layout.sign_count] = real.sign;
            layout.sign_kinds[layout.sign_count++] = blank_or_sign;
        }
        if (real.exponent_sign != 0) {
            layout.sign_at[layout.sign_count] = real.exponent_sign;
            layout.sign_kinds[layout.sign_count++] = sign_only;
        }
    }
}

inline void set_bit(std::uint64_t (&mask)[column_words], int position)
{
    mask[position / 64] |= std::uint64_t{1} << (position % 64);
}

/// Sets the bits from `first` up to `last`, not included: a word at a time,
/// as a bit at a time would wait on the word's store for every digit.
inline void set_bits(std::uint64_t (&mask)[column_words], int first, int last)
{
    while (first < last) {
        const int word = first / 64;
        const int from = first % 64;
        const int to = std::min(last - 64 * word, 64);
        const std::uint64_t ones = to - from == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << (to - from)) - 1);
        mask[word] |= ones << from;
        first = 64 * word + to;
    }
}

/// Learns the columns of the record line that starts at `line` and whose line
/// end (LF) is at `line_end`, a line the value-by-value path has read whole.
/// False for a line of another shape than blanks, an identifier of at most 8
/// digits and six reals of the form [sign] digits . digits [letter [sign]
/// digits], the last followed by the line end, or for a line of 192 bytes or
/// more.
inline bool learn_columns(const char* line, const char* line_end, column_layout& layout)
{
    layout = column_layout{};
    const auto length = static_cast<int>(line_end - line);
    if (length >= column_bytes || length <= 0)
        return false;
    int at = 0;
    auto digit_run = [&] {
        const int first = at;
        while (at < length && is_digit(line[at]))
            ++at;
        set_bits(layout.digits, first, at);
        return at - first;
    };

    // The identifier: its blanks, sign and digits are checked as a whole.
    while (at < length && line[at] == ' ')
        ++at;
    if (at < length && is_sign(line[at]))
        ++at;
    const int identifier_first = at;
    while (at < length && is_digit(line[at]))
        ++at;
    const int identifier_count = at - identifier_first;
    if (identifier_count == 0 || identifier_count > 8 || at >= 64)
        return false;
    layout.identifier_last = at - 1;

    for (real_columns& real : layout.reals) {
        // At least one blank stands before the value.
        const int field_first = at;
        while (at < length && line[at] == ' ')
            ++at;
        const int blanks = at - field_first;
        if (blanks == 0)
            return false;
        const bool signed_value = at < length && is_sign(line[at]);
        const int sign = signed_value ? at : at - 1;
        at = sign + 1;
        const int first_digit = at;
        while (at < length && is_digit(line[at]))
            ++at;
        const int whole_count = at - first_digit;
        if (whole_count == 0 || at >= length || line[at] != '.')
            return false;
        real.point = at;
        set_bit(layout.fixed, at++);
        real.fraction_count = digit_run();
        if (at >= length || !is_exponent_letter(line[at])) {
            // The F form. The whole digits and the sign before them must lie
            // within the 8 bytes before the point, and those bytes within the
            // line; the blanks of the field before them stay blanks, and so
            // does its first byte where the 8 reach it. The last before the
            // point is a digit.
            const int window_first = std::max(field_first, real.point - 8);
            if (real.point < 8 || (signed_value ? sign : first_digit) < window_first)
                return false;
            set_bits(layout.fixed, field_first, window_first + (window_first == field_first));
            set_bits(layout.whole_windows, window_first, real.point);
            set_bits(layout.whole_runs, window_first, real.point - 1);
            set_bit(layout.digits, real.point - 1);
            real.right_aligned = true;
            layout.right_aligned = true;
            real.whole_window = 0xFF & (0xFF << (window_first - (real.point - 8)));
            real.last = at - 1;  // a blank or the line end must follow, as checked below
            continue;
        }
        // A value with no sign takes a sign's place in the blank before it
        // where another blank stands before that one; after a single blank
        // (values one blank apart, as numpy's savetxt writes them) that
        // blank stays fixed: a sign there would join the value to the one
        // before.
        if (whole_count > 8)
            return false;
        set_bits(layout.fixed, field_first, sign);
        if (signed_value || blanks >= 2)
            set_bit(layout.value_signs, sign);
        else
            set_bit(layout.fixed, sign);
        set_bits(layout.digits, first_digit, real.point);
        real.sign = sign;
        real.first_digit = first_digit;
        real.whole_count = whole_count;
        if (whole_count + real.fraction_count > 19)
            layout.long_mantissas = true;
        set_bit(layout.fixed, at++);
        if (at >= length || (line[at] != '-' && line[at] != '+'))
            return false;
        real.exponent_sign = at;
        set_bit(layout.exponent_signs, at++);
        real.exponent_first = at;
        real.exponent_count = digit_run();
        if (real.exponent_count == 0 || real.exponent_count > 4)
            return false;
        real.last = at - 1;
    }
    // Nothing after the seventh value but a CR before the line end.
    if (at < length && line[at] == '\r' && at + 1 == length)
        set_bit(layout.fixed, at++);
    if (at != length)
        return false;
    set_bit(layout.fixed, length);  // the line end itself
    std::memcpy(layout.bytes, line, static_cast<std::size_t>(length) + 1);
    layout.line_length = length;
    spread_layout(layout);
    return true;
}

/// A line checked against its columns: whether any byte past the identifier
/// differs from them (not 0), and the classes of the 64 bytes from the line's
/// start, one bit per byte, where the identifier is then checked.
struct column_check {
    std::uint64_t refused = 0;
    std::uint64_t digits = 0;
    std::uint64_t blanks = 0;  // the blank only, no TAB or CR
    std::uint64_t signs = 0;
};

#if defined(ESTADOS_VECTOR_PATHS)

ESTADOS_VECTOR_TARGET inline column_check check_columns_avx2(const char* p, const column_layout& layout)
{
    column_check check;
    std::uint64_t digits[column_words];
    std::uint64_t signs[column_words];
    std::uint64_t blanks[column_words];
    for (int word = 0; word < column_words; ++word) {
        const char* const block = p + 64 * word;
        std::uint64_t same = 0;  // equal to the learned line's byte
        for (unsigned part = 0; part < 2; ++part) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * part));
            const __m256i learned =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(layout.bytes + 64 * word + 32 * part));
            same |= block_classes_detail::bits32(_mm256_cmpeq_epi8(bytes, learned), 32 * part);
        }
        const block_classes classes = classify_block<true, class_digit | class_space | class_sign>(block);
        const std::uint64_t fixed_byte_changed = layout.fixed[word] & ~same;
        const std::uint64_t digit_missing = layout.digits[word] & ~classes.digits;
        const std::uint64_t value_sign_not_blank_or_sign =
            layout.value_signs[word] & ~(classes.spaces | classes.signs);
        const std::uint64_t exponent_sign_missing = layout.exponent_signs[word] & ~classes.signs;
        check.refused |= fixed_byte_changed | digit_missing | value_sign_not_blank_or_sign | exponent_sign_missing;
        digits[word] = classes.digits;
        signs[word] = classes.signs;
        blanks[word] = classes.spaces;
    }
    if (layout.right_aligned) {
        // The F form's whole digits, for all its reals at once: only blanks,
        // signs and digits before each point, a digit there just before it,
        // and after every digit or sign but that one, a digit. So blanks come
        // first, then perhaps one sign, then one run of digits to the point.
        for (int word = 0; word < column_words; ++word) {
            const std::uint64_t next_is_digit =
                digits[word] >> 1 | (word + 1 < column_words ? digits[word + 1] << 63 : 0);
            check.refused |= layout.whole_windows[word] & ~(digits[word] | signs[word] | blanks[word]);
            check.refused |= ((digits[word] & layout.whole_runs[word]) | (signs[word] & layout.whole_windows[word])) &
                             ~next_is_digit;
        }
    }
    check.digits = digits[0];
    check.blanks = blanks[0];
    check.signs = signs[0];
    return check;
}

/// Byte shuffles that move the first `count` of 16 bytes to the end, behind zeros.
struct run_alignments {
    alignas(16) unsigned char control[17][16];
};

constexpr run_alignments make_run_alignments()
{
    run_alignments alignments{};
    for (int count = 0; count <= 16; ++count) {
        for (int out = 0; out < 16; ++out) {
            const int from = out - (16 - count);
            alignments.control[count][out] = static_cast<unsigned char>(from >= 0 ? from : 0x80);
        }
    }
    return alignments;
}

inline constexpr run_alignments run_alignment_table = make_run_alignments();

/// The value of the `count` (0 to 16) digits at `p`; 16 bytes are readable there.
ESTADOS_VECTOR_TARGET inline std::uint64_t digit_run_value_avx2(const char* p, int count)
{
    const __m128i eights = plain_line_detail::shuffled_digit_values(p, run_alignment_table.control[count]);
    const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));  // the first eight, then the last
    return (both & 0xFFFFFFFF) * 100000000 + (both >> 32);
}

#endif

/// Whether the 8 bytes before the point of the F form's real `real` in the
/// line at `p` are blanks, perhaps a sign, and digits up to the point, where
/// they lie in its field: the same carry test as the identifier's, in one word.
inline bool right_aligned_whole_fits(const char* p, const real_columns& real)
{
    using namespace word_class;
    const std::uint64_t bytes = load_word(p + real.point - 8);
    const std::uint64_t digits = byte_bits(digit_bytes(bytes)) & real.whole_window;
    const std::uint64_t signs = byte_bits(equal_bytes(bytes, '+') | equal_bytes(bytes, '-'));
    const std::uint64_t blanks = byte_bits(equal_bytes(bytes, ' '));
    const std::uint64_t first_digit = digits & (0 - digits);
    const std::uint64_t sign = signs & (first_digit >> 1) & real.whole_window;
    // Adding the first digit carries through a run of digits: one unbroken
    // run up to the point leaves only the bit past the window.
    return digits != 0 && digits + first_digit == 0x100 && (real.whole_window & ~(digits | sign | blanks)) == 0;
}

/// Where the whole digits of the F form's real `real` start in the line at
/// `p`, a line its columns have taken: past the last byte before the point
/// that is not a digit (a blank or the sign), of the 8 before it at most.
inline int right_aligned_first_digit(const char* p, const real_columns& real)
{
    const std::uint64_t others = word_class::non_digit_bytes(word_class::load_word(p + real.point - 8));
    return others == 0 ? real.point - 8 : real.point - 8 + (63 - std::countl_zero(others)) / 8 + 1;
}

// The same check 8 bytes at a time in 64-bit words, for processors without
// AVX2: a byte that must equal the learned line's is compared under a mask of
// such bytes, a digit's place tested for a digit in every byte at once, and
// the dozen signs' places looked up one by one.

inline column_check check_columns_words(const char* p, const column_layout& layout)
{
    using namespace word_class;
    column_check check;
    std::uint64_t refused = 0;
    for (int eight = 0; eight < layout.eight_count; ++eight) {
        const std::uint64_t bytes = load_word(p + 8 * eight);
        refused |= (bytes ^ load_word(layout.bytes + 8 * eight)) & layout.fixed_byte_mask[eight];
        refused |= non_digit_bytes(bytes) & layout.digit_byte_mask[eight];
    }
    for (int k = 0; k < layout.sign_count; ++k)
        refused |= (sign_kind_table[static_cast<unsigned char>(p[layout.sign_at[k]])] & layout.sign_kinds[k]) == 0;
    if (layout.right_aligned) {
        for (const real_columns& real : layout.reals)
            refused |= real.right_aligned && !right_aligned_whole_fits(p, real);
    }
    check.refused = refused;
    for (int eight = 0; eight <= layout.identifier_last / 8; ++eight) {
        const std::uint64_t bytes = load_word(p + 8 * eight);
        const unsigned shift = 8 * static_cast<unsigned>(eight);
        check.digits |= byte_bits(digit_bytes(bytes)) << shift;
        check.blanks |= byte_bits(equal_bytes(bytes, ' ')) << shift;
        check.signs |= byte_bits(equal_bytes(bytes, '+') | equal_bytes(bytes, '-')) << shift;
    }
    return check;
}

template <bool wide>
inline column_check check_columns(const char* p, const column_layout& layout)
{
#if defined(ESTADOS_VECTOR_PATHS)
    if constexpr (wide)
        return check_columns_avx2(p, layout);
#endif
    return check_columns_words(p, layout);
}

/// The value of the `count` (0 to 18) digits at `p`; 24 bytes are readable there.
template <bool wide>
inline std::uint64_t fraction_value(const char* p, int count)
{
#if defined(ESTADOS_VECTOR_PATHS)
    if constexpr (wide) {
        // A layout's columns fix the count, so this branch goes one way for a whole file.
        if (count <= 16)
            return digit_run_value_avx2(p, count);
        return digit_run_value_avx2(p, 16) * integer_powers_of_ten[count - 16] + digits_value(p + 16, count - 16);
    }
#endif
    return decimal::digit_run_value(p, count);
}

/// The real `real` of the line at `p`, its whole digits from `first_digit`
/// and a blank or its sign just before them; false when the fast ways cannot
/// promise its value and the general conversion cannot take the text either.
/// A layout fixes every count but the F form's whole digits: the branches on
/// them go one way for a whole file.
template <bool wide, bool may_be_long>
[[gnu::always_inline]] inline bool convert_columns_real(const char* p, const real_columns& real, int first_digit,
                                                        double& value)
{
    const char* whole = p + first_digit;
    // (The E form's loop reads the counts the layout holds: computing them
    // there cost it 1% more instructions.)
    const int whole_count = may_be_long ? real.point - first_digit : real.whole_count;
    const int sign = may_be_long ? first_digit - 1 : real.sign;
    int power = -real.fraction_count;
    if (real.exponent_sign != 0) {
        const char* first = p + real.exponent_first;
        const auto exponent = real.exponent_count == 2 ? (first[0] - '0') * 10 + (first[1] - '0')
                                                       : static_cast<int>(digits_value(first, real.exponent_count));
        power += p[real.exponent_sign] == '-' ? -exponent : exponent;
    }
    if (may_be_long && whole_count + real.fraction_count > 19) [[unlikely]]
        return long_mantissa_value({p[sign] == '-', whole, whole_count, p + real.point + 1, real.fraction_count,
                                    power + real.fraction_count, p + sign + (p[sign] == ' '), p + real.last + 1},
                                   value);
    // One whole digit and a two-digit exponent are the common columns.
    std::uint64_t digits = whole_count == 1 ? static_cast<unsigned>(*whole - '0') : digits_value(whole, whole_count);
    digits = digits * integer_powers_of_ten[real.fraction_count] +
             fraction_value<wide>(p + real.point + 1, real.fraction_count);
    // A layout fixes the count of digits, so the conversion's branch on it goes one way.
    return convert_scanned_real<false>(
        digits, power, [=] { return p[sign] == '-'; },
        [=] { return std::pair{p + sign + (p[sign] == ' '), p + real.last + 1}; }, value);
}

/// The reals in `converted` of the line at `p` into `reals`, where its columns
/// hold an F form or more than 19 digits; false when the line does not fit
/// them. Apart from the common columns' loop, built for the processor as the
/// calling path is, so that the common loop's code stays as small as it was.
template <unsigned converted, bool wide>
[[gnu::always_inline]] inline bool convert_wider_columns(const char* p, const column_layout& layout,
                                                         double (&reals)[6])
{
    constexpr unsigned real_bits[6] = {convert_a, convert_e, convert_i, convert_x4, convert_x5, convert_x6};
    for (int k = 0; k < 6; ++k) {
        const real_columns& real = layout.reals[k];
        if ((converted & real_bits[k]) == 0)
            continue;
        const int whole_first = real.right_aligned ? right_aligned_first_digit(p, real) : real.first_digit;
        if (!convert_columns_real<wide, true>(p, real, whole_first, reals[k]))
            return false;
    }
    return true;
}

template <unsigned converted>
[[gnu::noinline, gnu::flatten]] bool convert_wider_columns_baseline(const char* p, const column_layout& layout, double (&reals)[6])
{
    return convert_wider_columns<converted, false>(p, layout, reals);
}

#if defined(ESTADOS_VECTOR_PATHS)
template <unsigned converted>
[[gnu::noinline, gnu::flatten]] ESTADOS_VECTOR_TARGET bool convert_wider_columns_vector(const char* p, const column_layout& layout,
                                                                         double (&reals)[6])
{
    return convert_wider_columns<converted, true>(p, layout, reals);
}
#endif

/// The end of the body record on the line at `p`, past its line end, when the
/// line fits `layout`; null otherwise. `end` is the end of the data, past which
/// the buffer's padding is readable. Only the reals in `converted` are converted into
/// `body`. With `wide`, the line is checked with AVX2, which the processor
/// must have.
template <unsigned converted, bool wide>
[[gnu::always_inline]] inline const char* scan_columns(const char* p, const char* end, const column_layout& layout,
                                                       body_record& body)
{
    if (end - p < column_reach)
        return nullptr;
    const column_check c = check_columns<wide>(p, layout);
    // The identifier: blanks, then perhaps a sign, then digits up to its last column.
    const std::uint64_t identifier_bytes = (std::uint64_t{2} << layout.identifier_last) - 1;
    const std::uint64_t identifier_digits = c.digits & identifier_bytes;
    const std::uint64_t first_digit = identifier_digits & (0 - identifier_digits);
    const std::uint64_t sign = c.signs & (first_digit >> 1);
    // Adding the first digit carries through a run of digits: one unbroken
    // run up to the last column leaves only the bit past that column.
    const std::uint64_t digits_not_one_run_to_the_end =
        (identifier_digits + first_digit) ^ (std::uint64_t{2} << layout.identifier_last);
    const std::uint64_t other_than_blanks_sign_digits = identifier_bytes & ~(identifier_digits | sign | c.blanks);
    if ((c.refused | digits_not_one_run_to_the_end | other_than_blanks_sign_digits) != 0)
        return nullptr;

    const int identifier_first = lowest_bit(identifier_digits);
    if (layout.identifier_last + 1 - identifier_first > 8)
        return nullptr;  // more digits than the learned line's blanks and sign left room for
    const auto identifier =
        static_cast<std::int32_t>(digits_value(p + identifier_first, layout.identifier_last + 1 - identifier_first));
    // Converted into locals first: the record keeps its fields unless the whole line is taken.
    constexpr unsigned real_bits[6] = {convert_a, convert_e, convert_i, convert_x4, convert_x5, convert_x6};
    double reals[6] = {};
    if (layout.right_aligned || layout.long_mantissas) {
        bool taken = false;
#if defined(ESTADOS_VECTOR_PATHS)
        if constexpr (wide)
            taken = convert_wider_columns_vector<converted>(p, layout, reals);
        else
#endif
            taken = convert_wider_columns_baseline<converted>(p, layout, reals);
        if (!taken)
            return nullptr;
    } else {
        for (int k = 0; k < 6; ++k) {
            if ((converted & real_bits[k]) != 0 &&
                !convert_columns_real<wide, false>(p, layout.reals[k], layout.reals[k].first_digit, reals[k]))
                return nullptr;
        }
    }
    body.body_identifier = sign != 0 && p[identifier_first - 1] == '-' ? -identifier : identifier;
    double body_record::*const fields[6] = {&body_record::a,  &body_record::e,  &body_record::i,
                                            &body_record::x4, &body_record::x5, &body_record::x6};
    for (int k = 0; k < 6; ++k) {
        if ((converted & real_bits[k]) != 0)
            body.*fields[k] = reals[k];
    }
    return p + layout.line_length + 1;
}

}  // namespace plain_columns_detail

using plain_columns_detail::column_layout;
using plain_columns_detail::learn_columns;

}  // namespace estados
