#include "number_scanner.h"

#include "byte_classes.h"
#include "decimal_conversion.h"
#include "long_value.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace estados {
namespace {

using namespace decimal;

constexpr char lower(char c) { return static_cast<char>(c | 0x20); }

/// True when [first, last) spells `word` in any mix of upper and lower case.
bool spells(const char* first, const char* last, const char* word)
{
    const auto length = static_cast<std::size_t>(last - first);
    if (length != std::strlen(word))
        return false;
    for (std::size_t k = 0; k < length; ++k)
        if (lower(first[k]) != word[k])
            return false;
    return true;
}

/// Inf, Infinity and NaN after the sign.
bool scan_special(const char* first, const char* last, bool negative, double* value)
{
    if (spells(first, last, "inf") || spells(first, last, "infinity")) {
        if (value != nullptr)
            *value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (spells(first, last, "nan")) {
        if (value != nullptr)
            *value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    return false;
}

/// Decimal exponents are clamped here while they are read: far beyond any
/// double, far inside int64 even after the mantissa's own shift is added.
constexpr std::int64_t exponent_clamp = 1'000'000'000'000'000;

/// What the syntax check learned about a numeric real.
struct real_text {
    const char* mantissa_first;  // after the sign
    const char* mantissa_last;
    std::uint64_t leading_digits;  // the first (at most 19) significant digits
    int leading_count;
    bool digits_dropped;  // significant digits beyond the first 19
    std::int64_t scale;  // value ~ leading_digits * 10^(scale + exponent)
    std::int64_t exponent;  // the written exponent, clamped
};

/// The general conversion: correctly rounded for mantissas and exponents of
/// any length, from a text of bounded length that reads as the same double.
double convert_exactly(const real_text& text)
{
    // value = 0.<significant digits> * 10^order
    const std::int64_t order = text.scale + text.exponent + text.leading_count;
    // Orders of magnitude far outside the double range need no digits looked at.
    if (order > 400)
        return std::numeric_limits<double>::infinity();
    if (order < -400)
        return 0.0;

    // Only the deciding digits are handed on, with a non-zero digit standing
    // in for a non-zero rest: the nearest double stays the same.
    char normal[deciding_digits + 32];
    std::size_t length = 0;
    normal[length++] = '0';
    normal[length++] = '.';
    int kept = 0;
    bool rest_nonzero = false;
    for (const char* p = text.mantissa_first; p != text.mantissa_last; ++p) {
        const char c = *p;
        if (c == '.' || (kept == 0 && c == '0'))
            continue;
        if (kept < deciding_digits) {
            normal[length++] = c;
            ++kept;
        } else if (c != '0') {
            rest_nonzero = true;
        }
    }
    if (rest_nonzero)
        normal[length++] = '1';
    normal[length++] = 'e';
    length = static_cast<std::size_t>(std::to_chars(normal + length, normal + sizeof normal, order).ptr - normal);

    double value = 0.0;
    const std::from_chars_result result = std::from_chars(normal, normal + length, value);
    if (result.ec == std::errc::result_out_of_range)
        return order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return value;
}

}  // namespace

integer_scan scan_integer(const char* first, const char* last, std::int32_t& value)
{
    const char* p = first;
    bool negative = false;
    if (p != last && is_sign(*p))
        negative = *p++ == '-';
    if (p == last)
        return integer_scan::malformed;
    std::uint64_t magnitude = 0;
    for (; p != last; ++p) {
        if (!is_digit(*p))
            return integer_scan::malformed;
        if (magnitude <= std::numeric_limits<std::int32_t>::max())
            magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
    }
    if (magnitude > std::numeric_limits<std::int32_t>::max())
        return integer_scan::overflow;
    const auto signed_magnitude = static_cast<std::int32_t>(magnitude);
    value = negative ? -signed_magnitude : signed_magnitude;
    return integer_scan::ok;
}

bool scan_real(const char* first, const char* last, double* value)
{
    const char* p = first;
    bool negative = false;
    if (p != last && is_sign(*p))
        negative = *p++ == '-';
    if (p == last)
        return false;
    if (!is_digit(*p) && *p != '.')
        return scan_special(p, last, negative, value);

    real_text text{};
    text.mantissa_first = p;
    // The mantissa in runs (leading zeros, digits, the point, zeros, digits)
    // rather than a character at a time with every case tested at each: the
    // first 19 significant digits are kept, a digit past them is dropped and
    // noted, and the scale counts the places the kept digits stand from the units.
    int digit_count = 0;
    auto take_digits = [&](bool after_point) {
        // Eight digits at a time while they are there and fit among the 19 kept.
        while (last - p >= 8 && text.leading_count <= 11) {
            const std::uint64_t bytes = load_eight(p);
            if (!is_eight_digits(bytes))
                break;
            text.leading_digits = text.leading_digits * 100000000 + eight_digits_value(bytes);
            text.leading_count += 8;
            digit_count += 8;
            text.scale -= after_point ? 8 : 0;
            p += 8;
        }
        for (; p != last && is_digit(*p); ++p) {
            ++digit_count;
            if (text.leading_count < 19) {
                text.leading_digits = text.leading_digits * 10 + static_cast<unsigned>(*p - '0');
                ++text.leading_count;
                text.scale -= after_point ? 1 : 0;
            } else {
                text.digits_dropped = true;
                text.scale += after_point ? 0 : 1;
            }
        }
    };
    for (; p != last && *p == '0'; ++p)
        ++digit_count;
    take_digits(false);
    if (p != last && *p == '.') {
        ++p;
        if (text.leading_count == 0) {
            for (; p != last && *p == '0'; ++p) {
                ++digit_count;
                --text.scale;
            }
        }
        take_digits(true);
    }
    if (digit_count == 0)
        return false;
    text.mantissa_last = p;

    if (p != last) {
        const char c = *p;
        const bool letter = is_exponent_letter(c);
        if (!letter && c != '+' && c != '-')
            return false;
        if (letter)
            ++p;
        bool exponent_negative = false;
        if (p != last && is_sign(*p))
            exponent_negative = *p++ == '-';
        if (p == last)
            return false;
        std::int64_t exponent = 0;
        for (; p != last; ++p) {
            if (!is_digit(*p))
                return false;
            if (exponent < exponent_clamp)
                exponent = exponent * 10 + (*p - '0');
        }
        text.exponent = exponent_negative ? -exponent : exponent;
    }
    if (value == nullptr)
        return true;

    double magnitude = 0.0;
    const std::int64_t power = text.scale + text.exponent;
    if (text.leading_digits != 0 && (text.digits_dropped || power < -27 || power > 27 ||
                                     !convert_short(text.leading_digits, static_cast<int>(power), magnitude)))
        magnitude = convert_exactly(text);
    *value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace estados
