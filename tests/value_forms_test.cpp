#include "byte_classes.h"
#include "number_scanner.h"
#include "value_forms.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

using namespace estados;

namespace {

/// The plain real form, written apart from the masks: an optional sign,
/// digits with at most one point among them and at least one digit, and an
/// optional exponent letter, an optional sign and at least one digit.
const std::regex plain_real_text{"[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([EeDd][+-]?[0-9]+)?"};

/// The masks of the values of `text` at byte `offset` on: every byte that is
/// not a blank belongs to a value.
value_masks masks_of(const std::string& text, int offset = 0)
{
    value_masks v{};
    for (std::size_t k = 0; k < text.size(); ++k) {
        const std::uint64_t bit = std::uint64_t{1} << (k + static_cast<std::size_t>(offset));
        const char c = text[k];
        v.value_bytes |= c == ' ' ? 0 : bit;
        v.digits |= is_digit(c) ? bit : 0;
        v.points |= c == '.' ? bit : 0;
        v.signs |= is_sign(c) ? bit : 0;
        v.letters |= is_exponent_letter(c) ? bit : 0;
    }
    return v;
}

/// Every text of 1 to `longest` bytes over the bytes a real's form turns on:
/// a digit of each kind, the point, both signs, two exponent letters and one
/// byte that no value holds.
std::vector<std::string> short_texts(std::size_t longest)
{
    const std::string alphabet = "07.+-Edx";
    std::vector<std::string> texts{""};
    std::vector<std::string> all;
    for (std::size_t length = 1; length <= longest; ++length) {
        std::vector<std::string> longer;
        for (const std::string& text : texts)
            for (const char c : alphabet)
                longer.push_back(text + c);
        all.insert(all.end(), longer.begin(), longer.end());
        texts = std::move(longer);
    }
    return all;
}

}  // namespace

// The one-value check and the check over many values are two ways to the same
// form: each must say of every short text what the pattern says, and the full
// rules must take every text the form admits.
TEST(ValueForms, OneValueAndManyValueChecksAgreeWithTheFormOnEveryShortText)
{
    for (const std::string& text : short_texts(6)) {
        const bool plain = std::regex_match(text, plain_real_text);
        const value_masks v = masks_of(text);
        ASSERT_EQ(is_plain_real(v), plain) << '"' << text << '"';
        ASSERT_EQ(real_form_faults(v) == 0, plain) << '"' << text << '"';
        // Away from bit 0 too, as the masks of a line put it.
        ASSERT_EQ(real_form_faults(masks_of(text, 64 - static_cast<int>(text.size()))) == 0, plain)
            << '"' << text << '"';
        if (plain) {
            double value = 0;
            ASSERT_TRUE(scan_real(text.data(), text.data() + text.size(), &value)) << '"' << text << '"';
        }
    }
}

// Over many values at once, a fault in one value is found whatever its
// neighbours: the additions that carry along one value's bytes stop at its end.
TEST(ValueForms, ManyValueCheckFaultsExactlyTheValuesOutOfForm)
{
    const std::vector<std::string> texts = short_texts(3);
    std::vector<bool> plain;
    for (const std::string& text : texts)
        plain.push_back(std::regex_match(text, plain_real_text));
    for (std::size_t a = 0; a < texts.size(); ++a) {
        for (std::size_t b = 0; b < texts.size(); ++b) {
            const std::string line = texts[a] + ' ' + texts[b] + "  " + texts[a];
            ASSERT_EQ(real_form_faults(masks_of(line, 1)) == 0, plain[a] && plain[b]) << '"' << line << '"';
        }
    }
}
