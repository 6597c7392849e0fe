/*
 * Condenses the text of one number, arriving in pieces, into a short text that scans to the same
 * result. The order of calls is start, then take for the pieces in turn, then finish. Until a '*'
 * appears, each character feeds both the repeat count and the value, since either reading may
 * still prove right. The phase is kept between characters, so a piece may break anywhere, and
 * finish rebuilds the text from the digits, scale and exponent gathered.
 */
#include "long_value.h"

#include "byte_classes.h"
#include "snapshot_records.h"

#include <algorithm>
#include <charconv>

namespace estados {
namespace {

/// Far beyond the exponent of any double, far inside int64 after every shift
/// is added; the value scanner saturates its exponent at about the same place.
constexpr std::int64_t exponent_saturation = 1'000'000'000'000'000;

/// Integer significant digits worth keeping: 11 of them already overflow.
constexpr int integer_digits_kept = 11;

constexpr std::int64_t saturated(std::int64_t value)
{
    return std::clamp(value, -exponent_saturation, exponent_saturation);
}

}  // namespace

void long_value_text::start(bool integer_item)
{
    *this = long_value_text{};
    integer_item_ = integer_item;
}

void long_value_text::take(std::string_view piece)
{
    for (char c : piece) {
        if (!star_seen_ && c == '*') {
            // The text before the first '*' was a repeat count: the value starts afresh.
            star_seen_ = true;
            // Saved because start wipes every field. In 3*2.5 the 3 was also taken as a mantissa
            // digit: the restart drops it there and keeps it as the count.
            const bool integer_item = integer_item_;
            const bool count_empty = count_empty_, count_digits_only = count_digits_only_;
            const std::uint64_t count = count_;
            start(integer_item);
            star_seen_ = true;
            count_empty_ = count_empty;
            count_digits_only_ = count_digits_only;
            count_ = count;
            continue;
        }
        if (!star_seen_)
            take_repeat_digit(c);
        value_empty_ = false;
        if (phase_ != phase::malformed)
            take_value(c);
    }
}

// Once count_ passes max_repeat_count it stops growing, so a long run of digits cannot wrap it
// round to a valid count.
void long_value_text::take_repeat_digit(char c)
{
    count_empty_ = false;
    if (!is_digit(c))
        count_digits_only_ = false;
    else if (count_ <= max_repeat_count)
        count_ = count_ * 10 + static_cast<unsigned>(c - '0');
}

void long_value_text::take_value(char c)
{
    if (integer_item_)
        take_integer(c);
    else
        take_real(c);
}

void long_value_text::take_integer(char c)
{
    // A sign is accepted only as the first character; after a sign or any digit, even a zero, it
    // fails the digit test below.
    if (phase_ == phase::start && !digits_seen_ && sign_ == 0 && is_sign(c)) {
        sign_ = c;
        return;
    }
    if (!is_digit(c)) {
        phase_ = phase::malformed;
        return;
    }
    digits_seen_ = true;
    // Leading zeros must not use up the kept digits. digits_seen_ is already set, so a text of
    // zeros alone still comes out as 0.
    if (significant_length_ == 0 && c == '0')
        return;
    if (significant_length_ < integer_digits_kept)
        significant_[significant_length_++] = c;
}

// Each kept digit after the point lowers scale_ by one, as does each zero between the point and
// the first significant digit: 0.0012 gives digits 12 and scale -4. Once the digits kept are full,
// a further one before the point raises the scale, as its place still counts, while one after it
// can only set rest_nonzero_.
void long_value_text::take_mantissa_digit(char c)
{
    digits_seen_ = true;
    if (significant_length_ == 0 && c == '0') {
        if (point_seen_)
            scale_ = saturated(scale_ - 1);
    } else if (significant_length_ < deciding_digits) {
        significant_[significant_length_++] = c;
        if (point_seen_)
            scale_ = saturated(scale_ - 1);
    } else {
        rest_nonzero_ = rest_nonzero_ || c != '0';
        if (!point_seen_)
            scale_ = saturated(scale_ + 1);
    }
}

void long_value_text::take_real(char c)
{
    switch (phase_) {
    case phase::start:
        if (sign_ == 0 && is_sign(c)) {
            sign_ = c;
        } else if (is_digit(c) || c == '.') {
            // The phase must change before the same character is handed back, or the call would
            // recurse without end.
            phase_ = phase::mantissa;
            take_real(c);
        } else {
            phase_ = phase::special;
            take_real(c);
        }
        return;
    case phase::special:
        // Infinity is the longest word; anything longer spells none of them.
        if (special_length_ == static_cast<int>(sizeof special_))
            phase_ = phase::malformed;
        else
            special_[special_length_++] = c;
        return;
    case phase::mantissa:
        if (is_digit(c)) {
            take_mantissa_digit(c);
        } else if (c == '.' && !point_seen_) {
            point_seen_ = true;
        } else if (!digits_seen_) {
            // Tested ahead of the exponent cases, so .e5 fails for want of a mantissa digit.
            phase_ = phase::malformed;
        } else if (is_exponent_letter(c)) {
            phase_ = phase::exponent_letter;
        } else if (is_sign(c)) {
            // A bare sign opens an exponent too: 1.5-3 reads as 1.5e-3.
            exponent_negative_ = c == '-';
            phase_ = phase::exponent_sign;
        } else {
            phase_ = phase::malformed;
        }
        return;
    case phase::exponent_letter:
        if (is_sign(c)) {
            exponent_negative_ = c == '-';
            phase_ = phase::exponent_sign;
            return;
        }
        [[fallthrough]];
    case phase::exponent_sign:
    case phase::exponent_digits:
        if (!is_digit(c)) {
            phase_ = phase::malformed;
            return;
        }
        phase_ = phase::exponent_digits;
        // Tested before multiplying, so exponent_ can end just below 10^16, still far from int64
        // overflow.
        if (exponent_ < exponent_saturation)
            exponent_ = exponent_ * 10 + (c - '0');
        return;
    case phase::malformed: return;
    }
}

void long_value_text::put(char c)
{
    if (text_length_ < sizeof text_)
        text_[text_length_++] = c;
}

void long_value_text::put(std::string_view text)
{
    for (char c : text)
        put(c);
}

void long_value_text::put_decimal(std::int64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

/// The value as a short text of the same form: malformed as "x" (which no
/// scanner takes), a real as "0.<significant digits>e<exponent>".
void long_value_text::put_value()
{
    const std::string_view significant(significant_, static_cast<std::size_t>(significant_length_));
    if (phase_ == phase::malformed) {
        put('x');
        return;
    }
    // Written ahead of the zero case too, so a real -0.0 becomes -0 and keeps its sign.
    if (sign_ != 0)
        put(sign_);
    if (integer_item_) {
        if (digits_seen_)
            put(significant.empty() ? std::string_view("0") : significant);
        return;
    }
    switch (phase_) {
    case phase::start: return;  // the sign alone
    case phase::special: put(std::string_view(special_, static_cast<std::size_t>(special_length_))); return;
    case phase::mantissa:
    case phase::exponent_digits:
        if (!digits_seen_) {
            put('.');  // a point and no digit
            return;
        }
        if (significant.empty()) {
            put('0');
            return;
        }
        put("0.");
        put(significant);
        if (rest_nonzero_)
            put('1');
        put('e');
        {
            const std::int64_t exponent = exponent_negative_ ? -exponent_ : exponent_;
            // Adding the kept length puts the point before the digits: for 0.0012, -4 + 0 + 2
            // gives 0.12e-2. The clamp leaves at most sixteen digits and a sign, the 17 characters
            // text_ reserves.
            put_decimal(saturated(scale_ + exponent + significant_length_));
        }
        return;
    case phase::exponent_letter:
    case phase::exponent_sign:
        put("1e");  // an exponent with no digit
        return;
    case phase::malformed: return;
    }
}

std::string_view long_value_text::finish()
{
    text_length_ = 0;
    if (star_seen_) {
        if (!count_empty_) {
            if (!count_digits_only_)
                put('x');
            else
                put_decimal(static_cast<std::int64_t>(std::min(count_, std::uint64_t{max_repeat_count} + 1)));
        }
        put('*');
    }
    // An empty value adds nothing, so 3* stays 3*.
    if (!value_empty_)
        put_value();
    return {text_, text_length_};
}

}  // namespace estados
