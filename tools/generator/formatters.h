// The text formatters: integers and decimal reals written as the layouts need them.
// They are defined here, not in a unit of their own, so that each layout's unit
// inlines them with its constant widths: a call per value cost up to a tenth more.

#pragma once

#include "decimal_real.h"
#include "random_source.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace generator {

inline char* put_text(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

inline char* put_blanks(char* out, int count)
{
    for (; count > 0; --count)
        *out++ = ' ';
    return out;
}

// The formatters below write straight into the sink's reserved line (which has
// room to spare), since small variable-length copies dominated the run time.

inline char* put_unsigned(char* out, u64 value, int width)
{
    out = put_blanks(out, width - digit_count(value | 1));
    return std::to_chars(out, out + 20, value).ptr;
}

// d.ddddddddddddddddE+xx, right-aligned in width.
inline char* put_scientific(char* out, const decimal_real& value, int width)
{
    const bool minus = value.negative && value.mantissa != 0;
    const int power = value.mantissa == 0 ? 0 : value.exponent + (significant_digits - 1);
    const unsigned magnitude = static_cast<unsigned>(power < 0 ? -power : power);
    const int length = (minus ? 1 : 0) + significant_digits + 1 + 2 + (magnitude >= 100 ? 3 : 2);
    out = put_blanks(out, width - length);
    if (minus)
        *out++ = '-';
    if (value.mantissa == 0) {
        std::memset(out, '0', significant_digits + 1);
    } else {
        std::to_chars(out + 1, out + 1 + significant_digits, value.mantissa);
        out[0] = out[1];
    }
    out[1] = '.';
    out += significant_digits + 1;
    *out++ = 'E';
    *out++ = power < 0 ? '-' : '+';
    if (magnitude < 10)
        *out++ = '0';
    return std::to_chars(out, out + 3, magnitude).ptr;
}

// Fixed decimals chosen so the value shows `significant` digits counting the
// leading zero of values below one, truncated like from_fixed; the values this
// program draws stay far below the 10^15 where the arithmetic would overflow.
inline char* put_fixed(char* out, const decimal_real& value, int significant)
{
    const int power = value.mantissa == 0 ? 0 : value.exponent + (significant_digits - 1);
    const int integer_digits = power >= 0 ? power + 1 : 1;
    const int decimals = std::max(significant - integer_digits, 1);
    const int shift = value.exponent + decimals;
    u64 units = 0;
    if (shift >= 0)
        units = value.mantissa * powers_of_ten[static_cast<std::size_t>(shift)];
    else if (-shift < 20)
        units = divide_by_pow10(value.mantissa, -shift);

    if (value.negative && units != 0)
        *out++ = '-';
    const int digits = digit_count(units | 1);
    if (digits <= decimals) {
        *out++ = '0';
        *out++ = '.';
        std::memset(out, '0', static_cast<std::size_t>(decimals - digits));
        out += decimals - digits;
        return std::to_chars(out, out + 20, units).ptr;
    }
    char* const end = std::to_chars(out, out + 20, units).ptr;
    for (char* moved = end; moved != end - decimals; --moved)
        *moved = moved[-1];
    end[-decimals] = '.';
    return end + 1;
}

// The power of ten of the leading digit.
inline int leading_power(const decimal_real& value)
{
    return value.mantissa == 0 ? 0 : value.exponent + (significant_digits - 1);
}

// 17 significant digits, right-aligned in width: F form with the point where
// the magnitude puts it, E form with a three-digit exponent below 0.1.
inline char* put_moving_point(char* out, const decimal_real& value, int width)
{
    char text[40];
    char* end = text;
    const int power = leading_power(value);
    if (value.negative && value.mantissa != 0)
        *end++ = '-';
    char digits[significant_digits + 1];
    if (value.mantissa == 0)
        std::memset(digits, '0', significant_digits);
    else
        std::to_chars(digits, digits + significant_digits, value.mantissa);
    if (value.mantissa != 0 && power < -1) {
        *end++ = digits[0];
        *end++ = '.';
        end = put_text(end, std::string_view(digits + 1, significant_digits - 1));
        *end++ = 'E';
        *end++ = '-';
        const int magnitude = -power;
        *end++ = static_cast<char>('0' + magnitude / 100);
        *end++ = static_cast<char>('0' + magnitude / 10 % 10);
        *end++ = static_cast<char>('0' + magnitude % 10);
    } else if (power < 0) {
        end = put_text(end, "0.");
        end = put_text(end, std::string_view(digits, significant_digits));
    } else {
        end = put_text(end, std::string_view(digits, static_cast<std::size_t>(power + 1)));
        *end++ = '.';
        end = put_text(end,
                       std::string_view(digits + power + 1, static_cast<std::size_t>(significant_digits - power - 1)));
    }
    out = put_blanks(out, width - static_cast<int>(end - text));
    return put_text(out, std::string_view(text, static_cast<std::size_t>(end - text)));
}

// The value cut to `kept` significant digits and written with no digit more
// than it needs: plain decimals from 1e-4 to 1e16, else d.ddde-05.
inline char* put_shortest(char* out, const decimal_real& value, int kept)
{
    if (value.mantissa == 0)
        return put_text(out, "0");
    char digits[significant_digits + 1];
    std::to_chars(digits, digits + significant_digits, value.mantissa);
    int count = kept;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    const int power = leading_power(value);
    if (value.negative)
        *out++ = '-';
    if (power < -4 || power >= 16) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            out = put_text(out, std::string_view(digits + 1, static_cast<std::size_t>(count - 1)));
        }
        out = put_text(out, power < 0 ? "e-" : "e+");
        const int magnitude = power < 0 ? -power : power;
        if (magnitude < 10)
            *out++ = '0';
        return std::to_chars(out, out + 4, magnitude).ptr;
    }
    if (power < 0) {
        out = put_text(out, "0.");
        for (int zeros = -power - 1; zeros > 0; --zeros)
            *out++ = '0';
        return put_text(out, std::string_view(digits, static_cast<std::size_t>(count)));
    }
    if (count <= power + 1) {
        out = put_text(out, std::string_view(digits, static_cast<std::size_t>(count)));
        for (int zeros = power + 1 - count; zeros > 0; --zeros)
            *out++ = '0';
        return out;
    }
    out = put_text(out, std::string_view(digits, static_cast<std::size_t>(power + 1)));
    *out++ = '.';
    return put_text(out, std::string_view(digits + power + 1, static_cast<std::size_t>(count - power - 1)));
}

// Significant digits of a shortest value: mostly 17 and 16, as doubles need, some fewer.
inline int shortest_digits(random_source& random)
{
    const u64 pick = random.below(10);
    return pick < 5 ? 17 : pick < 8 ? 16 : 1 + static_cast<int>(random.below(15));
}

}  // namespace generator
