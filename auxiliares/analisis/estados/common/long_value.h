#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace estados {

/// Significant decimal digits that decide the nearest double of any decimal
/// text: a point halfway between two doubles has at most 768 of them, so a
/// text cut after this many, with a non-zero digit standing in for a non-zero
/// rest, lies on the same side of every such point as the whole text.
inline constexpr int deciding_digits = 800;

/// The text of one value (a repeat count with its value, or a value alone)
/// too long for the read buffer, taken piece by piece and kept as a short
/// text that the value scanners read exactly as they would read the whole:
/// the same repeat count, the same value to the last rounding, the same
/// failure. Its storage is fixed, whatever the length of the value.
class long_value_text {
public:
    /// Starts a value for an integer item or a real one.
    void start(bool integer_item);
    /// The next piece of the value's text.
    void take(std::string_view piece);
    /// The short text equivalent to all the pieces taken; valid until the next `start`.
    std::string_view finish();

private:
    enum class phase : unsigned char {
        start,  // nothing yet, or only the sign
        special,  // letters after the sign: Inf, Infinity or NaN
        mantissa,  // digits, at most one point
        exponent_letter,  // after E, e, D or d: a sign or a digit
        exponent_sign,  // after the exponent's sign: a digit
        exponent_digits,
        malformed,  // no scanner accepts the text, whatever follows
    };

    void take_repeat_digit(char c);
    void take_value(char c);
    void take_integer(char c);
    void take_real(char c);
    void take_mantissa_digit(char c);
    void put(char c);
    void put(std::string_view text);
    void put_decimal(std::int64_t value);
    void put_value();

    bool integer_item_ = false;

    // The text before the first '*', read as a repeat count.
    bool star_seen_ = false;
    bool count_empty_ = true;
    bool count_digits_only_ = true;
    std::uint64_t count_ = 0;  // saturates just above the largest repeat count

    // The value: after the first '*', or the whole text when there is none.
    phase phase_ = phase::start;
    bool value_empty_ = true;
    char sign_ = 0;
    char special_[16] = {};
    int special_length_ = 0;
    bool digits_seen_ = false;  // a digit of the mantissa or of the integer
    bool point_seen_ = false;
    char significant_[deciding_digits] = {};
    int significant_length_ = 0;
    bool rest_nonzero_ = false;  // a non-zero significant digit beyond those kept
    std::int64_t scale_ = 0;  // value = significant digits * 10^(scale + exponent)
    bool exponent_negative_ = false;
    std::int64_t exponent_ = 0;  // saturated

    // The longest short text: a repeat count of 9 digits and its star, a
    // sign, "0.", the digits kept, a non-zero digit for the rest, "e" and an
    // exponent of up to 17 characters.
    static constexpr std::size_t longest_text = 10 + 1 + 2 + deciding_digits + 1 + 1 + 17;
    char text_[longest_text] = {};
    std::size_t text_length_ = 0;
};

}  // namespace estados
