#include "number_scanner.h"
#include "long_value.h"
#include "plain_number.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace estados {
namespace {

using namespace plain_number_detail;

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
    bool digits_dropped;          // significant digits beyond the first 19
    std::int64_t scale;           // value ~ leading_digits * 10^(scale + exponent)
    std::int64_t exponent;        // the written exponent, clamped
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

/// 5^0 to 5^27, every one below 2^63.
constexpr auto powers_of_five = [] {
    std::array<std::uint64_t, 28> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& entry : powers) {
        entry = power;
        power *= 5;
    }
    return powers;
}();

__extension__ typedef unsigned __int128 wide_integer;  // GCC and Clang on every 64-bit target

int bit_length(wide_integer value)
{
    const auto high = static_cast<std::uint64_t>(value >> 64);
    return high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<std::uint64_t>(value));
}

/// kept * 2^scale for kept from 2^52 to 2^53, built from its bits where the
/// result is a normal double (the scaling library call costs as much as the
/// whole conversion).
double scaled(std::uint64_t kept, int scale)
{
    if (kept == std::uint64_t{1} << 53) {
        kept >>= 1;
        ++scale;
    }
    const int biased = scale + 52 + 1023;
    if (kept < (std::uint64_t{1} << 52) || biased <= 0 || biased >= 2047)
        return std::ldexp(static_cast<double>(kept), scale);
    return std::bit_cast<double>((static_cast<std::uint64_t>(biased) << 52) | (kept & ((std::uint64_t{1} << 52) - 1)));
}

/// value * 2^scale, `value` rounded to 53 bits (to nearest, ties to even; a
/// non-zero `rest` lies below all its bits); the result must be a normal double.
double rounded_to_double(wide_integer value, bool rest, int scale)
{
    const int drop = std::max(bit_length(value) - 53, 0);
    if (drop == 0)
        return std::ldexp(static_cast<double>(static_cast<std::uint64_t>(value)), scale);
    auto kept = static_cast<std::uint64_t>(value >> drop);
    const wide_integer below = value & ((static_cast<wide_integer>(1) << drop) - 1);
    const wide_integer half = static_cast<wide_integer>(1) << (drop - 1);
    if (below > half || (below == half && (rest || (kept & 1) != 0)))
        ++kept;  // 2^53 after a carry is still exact
    return scaled(kept, drop + scale);
}

/// 2^(128 + L) / 5^q rounded up, with L such that the value lies between 2^127
/// and 2^128 (L is 5^q's bit length less one), for q from 0 to 27.
struct reciprocal_of_five_power {
    wide_integer value;
    int shift;  // 128 + L
};

constexpr auto reciprocals_of_five_powers = [] {
    std::array<reciprocal_of_five_power, 28> table{};
    for (std::size_t q = 0; q < table.size(); ++q) {
        const std::uint64_t divisor = powers_of_five[q];
        const int length = 64 - std::countl_zero(divisor) - 1;
        // Long division of 2^(128 + L) by the divisor, a bit at a time.
        wide_integer quotient = 0;
        std::uint64_t remainder = 0;
        for (int bit = 128 + length; bit >= 0; --bit) {
            remainder = remainder * 2 + (bit == 128 + length ? 1 : 0);
            quotient = quotient * 2 + (remainder >= divisor ? 1 : 0);
            if (remainder >= divisor)
                remainder -= divisor;
        }
        table[q] = {quotient + (remainder != 0 ? 1 : 0), 128 + length};
    }
    return table;
}();

}  // namespace

bool plain_number_detail::convert_wide(std::uint64_t digits, int power, double& magnitude)
{
    // digits * 10^power = digits * 5^power * 2^power, in integers. For a
    // positive power the product is exact in 128 bits (5^27 < 2^63).
    if (power < -27 || power > 27 || digits == 0)
        return false;
    if (power >= 0) {
        magnitude = rounded_to_double(static_cast<wide_integer>(digits) * powers_of_five[static_cast<std::size_t>(power)],
                                      false, power);
        return true;
    }
    // For a negative one the digits, moved up to the top of 64 bits, are
    // multiplied by the reciprocal R of 5^-power, rounded up: the 192-bit
    // product P exceeds the exact D * 2^shift / 5^-power by less than 2^64.
    // P's top 128 bits H decide the rounding to 53 bits unless the bits below
    // the 53 kept are exactly a half in H: only there can the 2^64 matter, and
    // the exact division decides.
    const int zeros = std::countl_zero(digits);
    const std::uint64_t moved = digits << zeros;
    const reciprocal_of_five_power& reciprocal = reciprocals_of_five_powers[static_cast<std::size_t>(-power)];
    const auto reciprocal_high = static_cast<std::uint64_t>(reciprocal.value >> 64);
    const auto reciprocal_low = static_cast<std::uint64_t>(reciprocal.value);
    const wide_integer high = static_cast<wide_integer>(moved) * reciprocal_high +
                              ((static_cast<wide_integer>(moved) * reciprocal_low) >> 64);
    // H lies from 2^126 to 2^128: its top word holds the 53 bits kept and the
    // 10 or 11 below them.
    const auto top = static_cast<std::uint64_t>(high >> 64);
    const int below = 11 - std::countl_zero(top);
    const std::uint64_t rest = top & ((std::uint64_t{1} << below) - 1);
    const std::uint64_t half = std::uint64_t{1} << (below - 1);
    if (rest == half && static_cast<std::uint64_t>(high) == 0) [[unlikely]] {
        const int shift = zeros + 64;
        const wide_integer dividend = static_cast<wide_integer>(digits) << shift;
        const std::uint64_t divisor = powers_of_five[static_cast<std::size_t>(-power)];
        magnitude = rounded_to_double(dividend / divisor, dividend % divisor != 0, power - shift);
        return true;
    }
    const std::uint64_t kept = (top >> below) + (rest >= half ? 1 : 0);  // 2^53 after a carry is still exact
    magnitude = scaled(kept, below + 128 - reciprocal.shift - zeros + power);
    return true;
}

integer_scan scan_integer(const char* first, const char* last, std::int32_t& value)
{
    const char* p = first;
    bool negative = false;
    if (p != last && (*p == '+' || *p == '-'))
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
    if (p != last && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    if (p == last)
        return false;
    if (!is_digit(*p) && *p != '.')
        return scan_special(p, last, negative, value);

    real_text text{};
    text.mantissa_first = p;
    int digit_count = 0;
    bool point = false;
    for (; p != last; ++p) {
        const char c = *p;
        if (is_digit(c)) {
            ++digit_count;
            if (text.leading_count == 0 && c == '0') {
                if (point)
                    --text.scale;
            } else if (text.leading_count < 19) {
                text.leading_digits = text.leading_digits * 10 + static_cast<unsigned>(c - '0');
                ++text.leading_count;
                if (point)
                    --text.scale;
            } else {
                text.digits_dropped = true;
                if (!point)
                    ++text.scale;
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digit_count == 0)
        return false;
    text.mantissa_last = p;

    if (p != last) {
        const char c = *p;
        const bool letter = c == 'e' || c == 'E' || c == 'd' || c == 'D';
        if (!letter && c != '+' && c != '-')
            return false;
        if (letter)
            ++p;
        bool exponent_negative = false;
        if (p != last && (*p == '+' || *p == '-'))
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
    if (text.leading_digits != 0 &&
        (text.digits_dropped || power < -27 || power > 27 ||
         !convert_short(text.leading_digits, static_cast<int>(power), magnitude)))
        magnitude = convert_exactly(text);
    *value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace estados
