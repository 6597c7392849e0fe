#pragma once

// The reader's fast path for the common value forms, inline so that it folds
// into the record loop. What it accepts, it converts exactly as the full
// rules in number_scanner.h do; what it does not accept, the caller hands to
// them.

#include "byte_classes.h"
#include "decimal_conversion.h"
#include "number_scanner.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace estados {

namespace plain_number_detail {

using namespace estados::decimal;

/// The common forms only, for text in a buffer that goes on past it: an
/// optional sign, digits with at most one point, and an optional
/// exponent of E, e, D or d with up to 4 digits; integers of at most 10
/// digits. Returns where the value stopped, or null when the text is not of
/// these forms (the caller then uses the full rules). The text must be
/// followed by a byte that cannot continue a number; the real scanner reads
/// 8-byte words, which may reach 15 bytes past that byte. With `convert`, the
/// value goes to `value`.
inline const char* scan_plain_integer(const char* p, std::int32_t& value)
{
    const bool negative = *p == '-';
    p += is_sign(*p);
    const char* first = p;
    std::uint64_t magnitude = 0;
    while (is_digit(*p) && p - first < 10) {
        magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
        ++p;
    }
    if (p == first || is_digit(*p) || magnitude > std::numeric_limits<std::int32_t>::max())
        return nullptr;
    const auto signed_magnitude = static_cast<std::int32_t>(magnitude);
    value = negative ? -signed_magnitude : signed_magnitude;
    return p;
}

/// The value of a plain real from its scanned form: `digits` (at most 19
/// decimal digits, the point taken out) times ten to `power`, negative or not,
/// converted the fast way. Within a hair of a point halfway between two
/// doubles, or far out, the general conversion decides from the value's text,
/// sign included, and the record stays on the path that scanned it.
/// `digit_counts_vary`: the count of digits changes from value to value, so
/// that a branch on it would not be predicted (convert_any_digits). False
/// only when the general conversion does not take the text.
/// `negative()` and `text()` (the value's [first, last)) are asked only where
/// they are needed: a caller that works them out from its line would
/// otherwise do so before the conversion, on the common way too.
template <bool digit_counts_vary, class sign_of_value, class text_of_value>
[[gnu::always_inline]] inline bool convert_scanned_real(std::uint64_t digits, int power, sign_of_value negative,
                                                        text_of_value text, double& value)
{
    double magnitude = 0.0;
    if (digits != 0 && !(digit_counts_vary ? convert_any_digits(digits, power, magnitude)
                                           : convert_short(digits, power, magnitude))) {
        const auto [first, last] = text();
        return scan_real(first, last, &value);
    }
    value = negative() ? -magnitude : magnitude;
    return true;
}

/// The same, for a value whose sign and text are known.
template <bool digit_counts_vary>
[[gnu::always_inline]] inline bool convert_scanned_real(bool negative, std::uint64_t digits, int power,
                                                        const char* first, const char* last, double& value)
{
    return convert_scanned_real<digit_counts_vary>(
        digits, power, [negative] { return negative; }, [first, last] { return std::pair{first, last}; }, value);
}

/// A plain real as scanned: its whole digits, its fraction's, its exponent,
/// and the text [first, last) of the whole value, sign included.
struct scanned_real {
    bool negative;
    const char* whole;
    int whole_count;
    const char* fraction;
    int fraction_count;
    int exponent;
    const char* first;
    const char* last;
};

/// The value of a plain real whose mantissa has more than 19 digits (fixed
/// fields of many decimals write them: F25.17 gives 20 for a value of 100 or
/// more). Its first 19 significant digits are kept; where a digit left out
/// is not 0, the value lies strictly between the kept digits and one unit
/// more in their last place, and rounding is monotonic, so where both bounds
/// round to the same double that is the value's. Elsewhere (the rare value right at a point
/// halfway between two doubles, or far out) the general conversion decides
/// from the text [first, last), as in convert_scanned_real.
[[gnu::always_inline]] inline bool long_mantissa_value(const scanned_real& real, double& value)
{
    const auto [negative, whole, whole_count, fraction, fraction_count, exponent, first, last] = real;
    std::uint64_t digits = 0;
    int left_out = 0;
    bool truncated = false;
    // Fortran's E form writes a lone 0 before the point: no digit of the value.
    const int whole_kept = whole_count == 1 && whole[0] == '0' ? 0 : whole_count;
    if (whole_kept <= 19 && (whole_kept > 0 ? whole[0] != '0' : fraction_count > 0 && fraction[0] != '0')) {
        // The common case, a first digit that is not 0: the whole digits and
        // the fraction's first, by words.
        const int taken = 19 - whole_kept;
        digits = digit_run_value(whole, whole_kept) * integer_powers_of_ten[taken] + digit_run_value(fraction, taken);
        left_out = fraction_count - taken;
        for (int k = taken; k < fraction_count; ++k)
            truncated = truncated || fraction[k] != '0';
    } else {
        int kept = 0;
        for (int k = 0; k < whole_count + fraction_count; ++k) {
            const char c = k < whole_count ? whole[k] : fraction[k - whole_count];
            if (kept == 0 && c == '0')
                continue;  // a leading zero
            if (kept < 19) {
                digits = digits * 10 + static_cast<unsigned>(c - '0');
                ++kept;
            } else {
                truncated = truncated || c != '0';
                ++left_out;
            }
        }
    }
    const int power = exponent + left_out - fraction_count;
    if (!truncated)
        return convert_scanned_real<true>(negative, digits, power, first, last, value);
    double low = 0.0;
    double high = 0.0;
    if (static_cast<unsigned>(power + 27) < 27) {
        // Both bounds at once, where the rounding of their span is settled.
        if (convert_negative_power_between(digits, power, low)) {
            value = negative ? -low : low;
            return true;
        }
    }
    if (!convert_any_digits(digits, power, low) || !convert_any_digits(digits + 1, power, high) || low != high)
        return scan_real(first, last, &value);
    value = negative ? -low : low;
    return true;
}

/// The same, apart, for the paths where such mantissas are rare (its parts
/// passed one by one: in registers, where a whole struct would be stored
/// for the call on the common path too).
[[gnu::noinline]] inline bool convert_long_mantissa(bool negative, const char* whole, int whole_count,
                                                    const char* fraction, int fraction_count, int exponent,
                                                    const char* first, const char* last, double& value)
{
    return long_mantissa_value({negative, whole, whole_count, fraction, fraction_count, exponent, first, last}, value);
}

template <bool convert>
[[gnu::always_inline]] inline const char* scan_plain_real_as(const char* p, double* value)
{
    const char* const text_first = p;
    const bool negative = *p == '-';
    p += is_sign(*p);
    std::uint64_t digits = 0;
    const char* first = p;
    p = take_digit_run<convert>(p, digits);
    const int whole_count = static_cast<int>(p - first);
    int digit_count = whole_count;
    int fraction_count = 0;
    const char* fraction = p;
    if (*p == '.') {
        fraction = ++p;
        p = take_digit_run<convert>(p, digits);
        fraction_count = static_cast<int>(p - fraction);
        digit_count += fraction_count;
    }
    if (digit_count == 0)
        return nullptr;
    int exponent = 0;
    if (is_exponent_letter(*p)) {
        ++p;
        const bool exponent_negative = *p == '-';
        p += is_sign(*p);
        if (is_digit(p[0]) && is_digit(p[1]) && !is_digit(p[2])) {
            // The common exponent, of two digits.
            exponent = (p[0] - '0') * 10 + (p[1] - '0');
            p += 2;
        } else {
            const char* exponent_first = p;
            while (is_digit(*p) && p - exponent_first < 4)
                exponent = exponent * 10 + (*p++ - '0');
            if (p == exponent_first || is_digit(*p))
                return nullptr;
        }
        if (exponent_negative)
            exponent = -exponent;
    }
    if constexpr (convert) {
        if (digit_count > 19) [[unlikely]] {
            if (!convert_long_mantissa(negative, first, whole_count, fraction, fraction_count, exponent, text_first, p,
                                       *value))
                return nullptr;
        } else if (!convert_scanned_real<true>(negative, digits, exponent - fraction_count, text_first, p, *value)) {
            return nullptr;
        }
    }
    return p;
}

inline const char* scan_plain_real(const char* p, double* value)
{
    return value != nullptr ? scan_plain_real_as<true>(p, value) : scan_plain_real_as<false>(p, nullptr);
}

}  // namespace plain_number_detail

using plain_number_detail::convert_long_mantissa;
using plain_number_detail::long_mantissa_value;
using plain_number_detail::scanned_real;
using plain_number_detail::convert_scanned_real;
using plain_number_detail::scan_plain_integer;
using plain_number_detail::scan_plain_real;
using plain_number_detail::scan_plain_real_as;

}  // namespace estados
