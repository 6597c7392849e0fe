#include "field_editing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace estados {
namespace {

constexpr int significant_digits = 23;

void fill_asterisks(int width, char* out) { std::memset(out, '*', static_cast<std::size_t>(width)); }

/// Right-aligns `text` in the field, or fills it with asterisks when it does not fit.
void right_align(const char* text, int length, int width, char* out)
{
    if (length > width) {
        fill_asterisks(width, out);
        return;
    }
    std::memset(out, ' ', static_cast<std::size_t>(width - length));
    std::memcpy(out + (width - length), text, static_cast<std::size_t>(length));
}

/// The 23 significant digits of `magnitude` (correctly rounded, ties to even)
/// and the exponent E with magnitude ~ 0.D1D2... * 10^E; zero gives all zeros and E = 0.
int decimal_digits(double magnitude, char (&digits)[significant_digits])
{
    if (magnitude == 0.0) {
        std::memset(digits, '0', significant_digits);
        return 0;
    }
    char text[64];
    // "d.ddd...de+xx": one digit, the point, 22 digits, then the exponent.
    auto result =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, significant_digits - 1);
    digits[0] = text[0];
    std::memcpy(digits + 1, text + 2, significant_digits - 1);
    const char* exponent_text = text + 1 + significant_digits + 1;  // just past the 'e'
    int exponent = 0;
    bool negative = *exponent_text == '-';
    ++exponent_text;
    std::from_chars(exponent_text, result.ptr, exponent);
    return (negative ? -exponent : exponent) + 1;
}

}  // namespace

void edit_fixed_point(double value, int width, int decimals, char* out)
{
    if (std::isnan(value)) {
        right_align("NaN", 3, width, out);
        return;
    }
    if (std::isinf(value)) {
        right_align(value > 0 ? "+Infinity" : "-Infinity", 9, width, out);
        return;
    }

    const bool negative = std::signbit(value);
    char digits[significant_digits];
    const int exponent = decimal_digits(std::fabs(value), digits);

    // B digits before the point, Z zeros right after it, then A digits.
    int before = 0, zeros = 0, after = decimals;
    if (exponent >= 0) {
        before = exponent;
    } else {
        zeros = std::min(decimals, -exponent);
        after = decimals - zeros;
    }

    // The digits that remain after rounding half away from zero at the last place.
    char kept[significant_digits + 1];
    int kept_count = 0;
    const int wanted = before + after;
    if (wanted == 0) {
        // Below one unit of the last place: only a value of at least half a unit shows, as 1.
        if (decimals > 0 && -exponent == decimals && digits[0] >= '5') {
            zeros = decimals - 1;
            after = 1;
            kept[kept_count++] = '1';
        }
    } else if (wanted < significant_digits) {
        std::memcpy(kept, digits, static_cast<std::size_t>(wanted));
        kept_count = wanted;
        if (digits[wanted] >= '5') {
            int position = wanted - 1;
            while (position >= 0 && kept[position] == '9')
                kept[position--] = '0';
            if (position >= 0) {
                ++kept[position];
            } else {
                // The carry ran past the first digit: 99.96 becomes 100.00, one digit longer.
                kept[0] = '1';
                std::memset(kept + 1, '0', static_cast<std::size_t>(wanted));
                kept_count = wanted + 1;
                if (zeros > 0) {
                    --zeros;
                    ++after;
                } else {
                    ++before;
                }
            }
        }
    } else {
        std::memcpy(kept, digits, significant_digits);
        kept_count = significant_digits;
    }

    int blanks = width - (before + zeros + after + 1 + (negative ? 1 : 0));
    if (blanks < 0) {
        fill_asterisks(width, out);
        return;
    }
    const bool leading_zero = before == 0 && blanks > 0;
    if (leading_zero)
        --blanks;

    char* p = out;
    std::memset(p, ' ', static_cast<std::size_t>(blanks));
    p += blanks;
    if (negative)
        *p++ = '-';
    if (leading_zero)
        *p++ = '0';
    int next_digit = 0;
    auto put_digits = [&](int count) {
        for (int k = 0; k < count; ++k, ++next_digit)
            *p++ = next_digit < kept_count ? kept[next_digit] : '0';
    };
    put_digits(before);
    *p++ = '.';
    std::memset(p, '0', static_cast<std::size_t>(zeros));
    p += zeros;
    put_digits(after);
}

void edit_integer(std::int64_t value, int width, char* out)
{
    char text[24];
    char* end = text + sizeof text;
    char* p = end;
    // The magnitude in unsigned arithmetic, so that the most negative value has one too.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--p = '-';
    right_align(p, static_cast<int>(end - p), width, out);
}

}  // namespace estados
