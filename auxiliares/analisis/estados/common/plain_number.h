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

namespace estados {

namespace plain_number_detail {

using namespace estados::decimal;

/// The common forms only, for text in a buffer that goes on past it: an
/// optional sign, at most 19 digits with at most one point, and an optional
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
/// doubles, or far out, the general conversion decides from the value's text
/// [first, last), sign included, and the record stays on the path that
/// scanned it. `digit_counts_vary`: the count of digits changes from value to
/// value, so that a branch on it would not be predicted (convert_any_digits).
/// False only when the general conversion does not take the text.
template <bool digit_counts_vary>
[[gnu::always_inline]] inline bool convert_scanned_real(bool negative, std::uint64_t digits, int power,
                                                        const char* first, const char* last, double& value)
{
    double magnitude = 0.0;
    if (digits != 0 && !(digit_counts_vary ? convert_any_digits(digits, power, magnitude)
                                           : convert_short(digits, power, magnitude)))
        return scan_real(first, last, &value);
    value = negative ? -magnitude : magnitude;
    return true;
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
    int digit_count = static_cast<int>(p - first);
    int fraction_count = 0;
    if (*p == '.') {
        const char* fraction = ++p;
        p = take_digit_run<convert>(p, digits);
        fraction_count = static_cast<int>(p - fraction);
        digit_count += fraction_count;
    }
    if (digit_count == 0 || digit_count > 19)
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
        if (!convert_scanned_real<true>(negative, digits, exponent - fraction_count, text_first, p, *value))
            return nullptr;
    }
    return p;
}

inline const char* scan_plain_real(const char* p, double* value)
{
    return value != nullptr ? scan_plain_real_as<true>(p, value) : scan_plain_real_as<false>(p, nullptr);
}

}  // namespace plain_number_detail

using plain_number_detail::convert_scanned_real;
using plain_number_detail::scan_plain_integer;
using plain_number_detail::scan_plain_real;
using plain_number_detail::scan_plain_real_as;

}  // namespace estados
