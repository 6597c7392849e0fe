#pragma once

// The index arithmetic works in the extended format: a 64-bit significand,
// every operation rounded to nearest with ties to even, nothing rounded to
// double on the way. A state on a cell edge depends on it: (double)0.7 * 10 is
// 7 - 2^-51 here, below the edge, but 7.0 in double precision.
//
// The format is built here in integer arithmetic, so that every platform
// (whatever its long double is) decides every cell edge the same way, by one
// implementation that the tests hold to the x87 format bit for bit.

#include <bit>
#include <cstdint>

namespace estados {

/// A value of the extended format: sign, a 64-bit significand whose top bit
/// is set, an exponent; or a signed zero, a signed infinity or NaN. Values
/// made from doubles by a few operations never leave the format's exponent
/// range (2^-16382 to 2^16383), so the range's edges are not modelled: beyond
/// them a result becomes an infinity or a zero.
class extended {
public:
    enum class kind : unsigned char { zero, finite, infinite, nan };

    /// Exact: every double is an extended value.
    constexpr extended(double value)
    {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        negative_ = (bits >> 63) != 0;
        const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
        const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
        if (biased == 0x7FF) {
            kind_ = fraction == 0 ? kind::infinite : kind::nan;
        } else if (biased == 0) {
            if (fraction != 0) {  // subnormal: value = fraction * 2^-1074
                const int shift = std::countl_zero(fraction);
                kind_ = kind::finite;
                significand_ = fraction << shift;
                exponent_ = -1074 + 63 - shift;
            }
        } else {
            kind_ = kind::finite;
            significand_ = (fraction | (std::uint64_t{1} << 52)) << 11;
            exponent_ = biased - 1023;
        }
    }

    friend constexpr extended operator-(extended x, extended y)
    {
        y.negative_ = !y.negative_;
        return sum(x, y);
    }
    friend constexpr extended operator*(extended x, extended y) { return product(x, y); }
    friend constexpr extended operator/(extended x, extended y) { return quotient(x, y); }
    friend constexpr bool operator==(extended x, extended y) { return compare(x, y) == 0; }
    friend constexpr bool operator<=(extended x, extended y)
    {
        const int order = compare(x, y);
        return order == -1 || order == 0;
    }
    friend constexpr bool operator>=(extended x, extended y)
    {
        const int order = compare(x, y);
        return order == 1 || order == 0;
    }

    constexpr bool is_nan() const { return kind_ == kind::nan; }
    constexpr bool is_infinite() const { return kind_ == kind::infinite; }

    /// Truncation toward zero; the value must lie strictly between -2^31 and 2^31.
    constexpr std::int32_t truncated() const
    {
        if (kind_ != kind::finite || exponent_ < 0)
            return 0;
        const auto magnitude = static_cast<std::int64_t>(significand_ >> (63 - exponent_));
        return static_cast<std::int32_t>(negative_ ? -magnitude : magnitude);
    }

    // What the value is made of, for the tests: value = significand * 2^(exponent - 63).
    constexpr kind category() const { return kind_; }
    constexpr bool negative() const { return negative_; }
    constexpr int exponent() const { return exponent_; }
    constexpr std::uint64_t significand() const { return significand_; }

private:
    __extension__ typedef unsigned __int128 wide;  // GCC and Clang on every 64-bit target

    static constexpr int largest_exponent = 16383;
    static constexpr int smallest_exponent = -16382;

    constexpr extended() = default;

    static constexpr extended special(kind k, bool negative)
    {
        extended value;
        value.kind_ = k;
        value.negative_ = negative;
        return value;
    }

    static constexpr int leading_zeros(wide bits)
    {
        const auto high = static_cast<std::uint64_t>(bits >> 64);
        return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(bits));
    }

    /// bits * 2^(exponent - 127), rounded to 64 bits, to nearest, ties to even.
    /// Bits below the rounding place stand for themselves: a lost non-zero tail
    /// must have been folded into the lowest bit by the caller.
    static constexpr extended rounded(bool negative, int exponent, wide bits)
    {
        if (bits == 0)
            return special(kind::zero, negative);
        const int shift = leading_zeros(bits);
        bits <<= shift;
        exponent -= shift;
        auto significand = static_cast<std::uint64_t>(bits >> 64);
        const auto below = static_cast<std::uint64_t>(bits);
        const bool half = (below >> 63) != 0;
        const bool beyond_half = (below << 1) != 0;
        if (half && (beyond_half || (significand & 1) != 0)) {
            if (++significand == 0) {
                significand = std::uint64_t{1} << 63;
                ++exponent;
            }
        }
        if (exponent > largest_exponent)
            return special(kind::infinite, negative);
        if (exponent < smallest_exponent)
            return special(kind::zero, negative);
        extended value;
        value.kind_ = kind::finite;
        value.negative_ = negative;
        value.exponent_ = exponent;
        value.significand_ = significand;
        return value;
    }

    /// -1, 0 or 1 as |x| is below, equal to or above |y|, for values that are not NaN.
    static constexpr int compare_magnitudes(extended x, extended y)
    {
        if (x.kind_ != y.kind_)
            return static_cast<int>(x.kind_) < static_cast<int>(y.kind_) ? -1 : 1;  // zero < finite < infinite
        if (x.kind_ != kind::finite)
            return 0;
        if (x.exponent_ != y.exponent_)
            return x.exponent_ < y.exponent_ ? -1 : 1;
        if (x.significand_ != y.significand_)
            return x.significand_ < y.significand_ ? -1 : 1;
        return 0;
    }

    /// -1, 0 or 1 as x is below, equal to or above y; 2 when either is NaN.
    static constexpr int compare(extended x, extended y)
    {
        if (x.kind_ == kind::nan || y.kind_ == kind::nan)
            return 2;
        if (x.kind_ == kind::zero && y.kind_ == kind::zero)
            return 0;
        const bool x_negative = x.kind_ != kind::zero && x.negative_;
        const bool y_negative = y.kind_ != kind::zero && y.negative_;
        if (x_negative != y_negative)
            return x_negative ? -1 : 1;
        const int order = compare_magnitudes(x, y);
        return x_negative ? -order : order;
    }

    static constexpr extended sum(extended x, extended y)
    {
        if (x.kind_ == kind::nan || y.kind_ == kind::nan)
            return special(kind::nan, false);
        if (x.kind_ == kind::infinite || y.kind_ == kind::infinite) {
            if (x.kind_ == kind::infinite && y.kind_ == kind::infinite && x.negative_ != y.negative_)
                return special(kind::nan, true);  // the x87 format's default NaN has its sign set
            return x.kind_ == kind::infinite ? x : y;
        }
        if (x.kind_ == kind::zero && y.kind_ == kind::zero)
            return special(kind::zero, x.negative_ && y.negative_);
        if (x.kind_ == kind::zero)
            return y;
        if (y.kind_ == kind::zero)
            return x;

        if (compare_magnitudes(x, y) < 0) {
            const extended larger = y;
            y = x;
            x = larger;
        }
        const int distance = x.exponent_ - y.exponent_;
        const wide first = static_cast<wide>(x.significand_) << 64;
        wide second = static_cast<wide>(y.significand_) << 64;
        if (distance >= 128) {
            second = 1;  // only a non-zero tail is left of it
        } else if (distance > 0) {
            const bool tail = (second << (128 - distance)) != 0;
            second = (second >> distance) | static_cast<wide>(tail);
        }
        if (x.negative_ == y.negative_) {
            wide total = first + second;
            int exponent = x.exponent_;
            if (total < first) {  // carried out of the top bit
                total = (total >> 1) | (total & 1) | (static_cast<wide>(1) << 127);
                ++exponent;
            }
            return rounded(x.negative_, exponent, total);
        }
        const wide difference = first - second;
        if (difference == 0)
            return special(kind::zero, false);
        return rounded(x.negative_, x.exponent_, difference);
    }

    static constexpr extended product(extended x, extended y)
    {
        const bool negative = x.negative_ != y.negative_;
        if (x.kind_ == kind::nan || y.kind_ == kind::nan)
            return special(kind::nan, false);
        if (x.kind_ == kind::infinite || y.kind_ == kind::infinite) {
            if (x.kind_ == kind::zero || y.kind_ == kind::zero)
                return special(kind::nan, true);
            return special(kind::infinite, negative);
        }
        if (x.kind_ == kind::zero || y.kind_ == kind::zero)
            return special(kind::zero, negative);
        const wide exact = static_cast<wide>(x.significand_) * y.significand_;
        return rounded(negative, x.exponent_ + y.exponent_ + 1, exact);
    }

    static constexpr extended quotient(extended x, extended y)
    {
        const bool negative = x.negative_ != y.negative_;
        if (x.kind_ == kind::nan || y.kind_ == kind::nan)
            return special(kind::nan, false);
        if (x.kind_ == kind::infinite)
            return y.kind_ == kind::infinite ? special(kind::nan, true) : special(kind::infinite, negative);
        if (y.kind_ == kind::infinite)
            return special(kind::zero, negative);
        if (y.kind_ == kind::zero)
            return x.kind_ == kind::zero ? special(kind::nan, true) : special(kind::infinite, negative);
        if (x.kind_ == kind::zero)
            return special(kind::zero, negative);
        // 64 or 65 quotient bits, two more from the remainder, and whether anything is left.
        const wide dividend = static_cast<wide>(x.significand_) << 64;
        const wide quotient_bits = dividend / y.significand_;
        const wide remainder = dividend % y.significand_;
        const wide more = (remainder << 2) / y.significand_;
        const bool left = (remainder << 2) % y.significand_ != 0;
        const wide bits = (quotient_bits << 2) | more | static_cast<wide>(left);
        return rounded(negative, x.exponent_ - y.exponent_ + 61, bits);
    }

    kind kind_ = kind::zero;
    bool negative_ = false;
    int exponent_ = 0;
    std::uint64_t significand_ = 0;
};

}  // namespace estados
