#pragma once

// The index arithmetic works in the extended format: a 64-bit significand,
// every operation rounded to nearest with ties to even, nothing rounded to
// double on the way. A state on a cell edge depends on it: (double)0.7 * 10 is
// 7 - 2^-51 here, below the edge, but 7.0 in double precision.

#include <cfloat>
#include <cstdint>
#include <limits>

#if LDBL_MANT_DIG == 64 && FLT_RADIX == 2

namespace estados {

/// A value of the extended format, held in the platform's `long double`.
class extended {
public:
    /// Exact: every double is an extended value.
    constexpr extended(double value) : value_(value) {}

    friend constexpr extended operator-(extended x, extended y) { return extended(x.value_ - y.value_); }
    friend constexpr extended operator*(extended x, extended y) { return extended(x.value_ * y.value_); }
    friend constexpr extended operator/(extended x, extended y) { return extended(x.value_ / y.value_); }
    friend constexpr bool operator==(extended x, extended y) { return x.value_ == y.value_; }
    friend constexpr bool operator<=(extended x, extended y) { return x.value_ <= y.value_; }
    friend constexpr bool operator>=(extended x, extended y) { return x.value_ >= y.value_; }

    constexpr bool is_nan() const { return value_ != value_; }
    constexpr bool is_infinite() const
    {
        return value_ == std::numeric_limits<long double>::infinity() ||
               value_ == -std::numeric_limits<long double>::infinity();
    }

    /// Truncation toward zero; the value must lie strictly between -2^31 and 2^31.
    constexpr std::int32_t truncated() const { return static_cast<std::int32_t>(value_); }

private:
    constexpr explicit extended(long double value) : value_(value) {}
    long double value_;
};

static_assert(std::numeric_limits<long double>::digits == 64);
static_assert(std::numeric_limits<long double>::round_style == std::round_to_nearest);

}  // namespace estados

#else
#error "The cell index arithmetic needs the extended format with a 64-bit significand, and this platform's long double is not that format; no software implementation is built for it yet."
#endif
