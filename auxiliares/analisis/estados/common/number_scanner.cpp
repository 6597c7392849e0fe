#include "number_scanner.h"

#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace estados {
namespace {

constexpr bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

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

constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
/// 10^0 to 10^27, every one exact in the 64-bit-significand format (5^27 < 2^64).
constexpr auto exact_wide_powers_of_ten = [] {
    std::array<long double, 28> powers{};
    long double power = 1.0L;
    for (long double& entry : powers) {
        entry = power;
        power *= 10.0L;
    }
    return powers;
}();
#endif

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
    bool exponent_is_plain;       // absent or introduced by e/E: readable by from_chars as written
};

/// The general conversion: correctly rounded for mantissas and exponents of any length.
double convert_exactly(const real_text& text, const char* last)
{
    // Orders of magnitude far outside the double range need no digits looked at.
    const std::int64_t order = text.scale + text.exponent + text.leading_count;
    if (order > 400)
        return std::numeric_limits<double>::infinity();
    if (order < -400)
        return 0.0;

    double value = 0.0;
    std::from_chars_result result{};
    if (text.exponent_is_plain) {
        result = std::from_chars(text.mantissa_first, last, value);
    } else {
        // D exponents and bare-sign exponents become e exponents.
        std::string normal(text.mantissa_first, text.mantissa_last);
        normal += 'e';
        normal += std::to_string(text.exponent);
        result = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    }
    if (result.ec == std::errc::result_out_of_range)
        return order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return value;
}

/// The value of 8 decimal digits, the first the most significant, in three multiplications.
inline std::uint32_t eight_digits_value(std::uint64_t bytes)
{
    bytes -= 0x3030303030303030;
    bytes = (bytes * 10) + (bytes >> 8);
    bytes = (((bytes & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
             (((bytes >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >> 32;
    return static_cast<std::uint32_t>(bytes);
}

inline std::uint64_t load_eight(const char* p)
{
    std::uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    static_assert(std::endian::native == std::endian::little, "the digit scanner reads bytes little-endian");
    return bytes;
}

/// True when the 8 bytes are all decimal digits.
inline bool is_eight_digits(std::uint64_t bytes)
{
    return (((bytes & 0xF0F0F0F0F0F0F0F0) | (((bytes + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) ==
            0x3333333333333333);
}

/// Passes the run of digits at `p`; with `convert`, appends them to `digits`
/// (which wraps past 19 digits: the caller counts them). A branch per digit
/// measures faster here than finding the run's length with word arithmetic:
/// the loop's exit is predicted well, while the arithmetic lies on the path
/// to the next value.
template <bool convert>
inline const char* take_digits(const char* p, std::uint64_t& digits)
{
    while (is_eight_digits(load_eight(p))) {
        if constexpr (convert)
            digits = digits * 100000000 + eight_digits_value(load_eight(p));
        p += 8;
    }
    while (is_digit(*p)) {
        if constexpr (convert)
            digits = digits * 10 + static_cast<unsigned>(*p - '0');
        ++p;
    }
    return p;
}

/// digits * 10^power correctly rounded, for digits of at most 19 decimal
/// digits and |power| at most 27, or false when the fast ways cannot promise it.
inline bool convert_short(std::uint64_t digits, int power, double& magnitude)
{
    if (digits <= (std::uint64_t{1} << 53) && power >= -22 && power <= 22) {
        // Both factors are exact doubles, so the one rounding of the product or
        // quotient is the correct rounding of the decimal value.
        const auto exact = static_cast<double>(digits);
        magnitude = power >= 0 ? exact * exact_powers_of_ten[power] : exact / exact_powers_of_ten[-power];
        return true;
    }
#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
    // In the 64-bit-significand format the digits and 10^power (up to 10^27)
    // are exact, so one operation rounds once to 64 bits. Rounding that again
    // to 53 bits is correct unless the 64-bit result lies within one unit of a
    // point halfway between two doubles; those rare values take the slow way.
    if (power < -27 || power > 27)
        return false;
    const long double ten_power = exact_wide_powers_of_ten[power < 0 ? -power : power];
    const long double wide = power >= 0 ? static_cast<long double>(digits) * ten_power
                                         : static_cast<long double>(digits) / ten_power;
    std::uint64_t significand;
    std::memcpy(&significand, &wide, sizeof significand);
    const std::uint64_t below_double = significand & 0x7FF;
    if (below_double >= 0x3FF && below_double <= 0x401)
        return false;
    magnitude = static_cast<double>(wide);
    return true;
#else
    return false;
#endif
}

}  // namespace

const char* scan_plain_integer(const char* p, std::int32_t& value)
{
    const bool negative = *p == '-';
    p += (*p == '-' || *p == '+');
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

template <bool convert>
const char* scan_plain_real_as(const char* p, double* value)
{
    const bool negative = *p == '-';
    p += (*p == '-' || *p == '+');
    std::uint64_t digits = 0;
    const char* first = p;
    p = take_digits<convert>(p, digits);
    int digit_count = static_cast<int>(p - first);
    int fraction_count = 0;
    if (*p == '.') {
        const char* fraction = ++p;
        p = take_digits<convert>(p, digits);
        fraction_count = static_cast<int>(p - fraction);
        digit_count += fraction_count;
    }
    if (digit_count == 0 || digit_count > 19)
        return nullptr;
    int exponent = 0;
    const char letter = static_cast<char>(*p | 0x20);
    if (letter == 'e' || letter == 'd') {
        ++p;
        const bool exponent_negative = *p == '-';
        p += (*p == '-' || *p == '+');
        const char* exponent_first = p;
        while (is_digit(*p) && p - exponent_first < 4)
            exponent = exponent * 10 + (*p++ - '0');
        if (p == exponent_first || is_digit(*p))
            return nullptr;
        if (exponent_negative)
            exponent = -exponent;
    }
    if constexpr (convert) {
        double magnitude = 0.0;
        if (digits != 0 && !convert_short(digits, exponent - fraction_count, magnitude))
            return nullptr;
        *value = negative ? -magnitude : magnitude;
    }
    return p;
}

const char* scan_plain_real(const char* p, double* value)
{
    return value != nullptr ? scan_plain_real_as<true>(p, value) : scan_plain_real_as<false>(p, nullptr);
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

    text.exponent_is_plain = true;
    if (p != last) {
        const char c = *p;
        const bool letter = c == 'e' || c == 'E' || c == 'd' || c == 'D';
        if (!letter && c != '+' && c != '-')
            return false;
        text.exponent_is_plain = c == 'e' || c == 'E';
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
        magnitude = convert_exactly(text, last);
    *value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace estados
