/*
 * Tests the number scanners by comparing them with fixed tables, with each other and with the C
 * library. The full-rule scanners, scan_real and scan_integer, are first pinned to hand-written
 * cases, and then serve as the reference for the fast plain scanners on generated text. The
 * digit-run helpers beneath the fast path are checked by counting and summing digits
 * independently, and the wide decimal conversion is checked against strtod. Doubles from the
 * scanners are compared through one bitwise helper, and random input comes from fixed seeds, so a
 * failing run can be repeated exactly.
 */
#include "number_scanner.h"
#include "plain_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace estados {
namespace {

/// Compares by bits, so that -0.0 and 0.0 differ and NaN equals NaN.
::testing::AssertionResult same_double(double actual, double expected)
{
    // When a NaN is expected, any NaN passes whatever its sign or payload bits, which lets the
    // "-NaN" case share std::nan("") with "nan".
    if (std::isnan(expected) ? std::isnan(actual)
                             : std::bit_cast<std::uint64_t>(actual) == std::bit_cast<std::uint64_t>(expected))
        return ::testing::AssertionSuccess();
    // Hexadecimal output is exact, so two neighbouring doubles that would print alike in short
    // decimal form still look different in the message.
    return ::testing::AssertionFailure() << std::hexfloat << actual << " instead of " << expected;
}

// The end pointer comes from the string's size, so an embedded zero byte reaches the scanner as
// part of the text. A null `value` asks for the verdict alone.
bool reads_real(const std::string& text, double* value)
{
    return scan_real(text.data(), text.data() + text.size(), value);
}

TEST(ScanReal, ConvertsEveryFormToTheNearestDouble)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // An exponent may follow its sign without a letter: "1.5-3" is 1.5 * 10^-3 = 0.0015, and "1+2"
    // is 100. Out-of-range values still succeed, giving a signed infinity or a signed zero.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"1.0D2", 100.0},
        {"1.0d+2", 100.0},
        {"1e2", 100.0},
        {"1E2", 100.0},
        {"1+2", 100.0},
        {"100", 100.0},
        {"100.", 100.0},
        {".5", 0.5},
        {"+.5", 0.5},
        {"-.5", -0.5},
        {"1.5-3", 0.0015},
        {"1+5", 100000.0},
        {"2.5D0", 2.5},
        {"-0", -0.0},
        {"0.0", 0.0},
        {"007.50", 7.5},
        {"1.2345678901234567E+02", 123.45678901234567},
        {"0.1", 0.1},
        {"0.7", 0.7},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        // Halfway between two doubles: ties go to even.
        {"9007199254740993", 9007199254740992.0},
        {"9007199254740995", 9007199254740996.0},
        {"9007199254740993.000000000000000000001", 9007199254740994.0},  // just above the tie
        {"1e999", infinity},
        {"-1e999", -infinity},
        {"1e-999", 0.0},
        {"-1e-999", -0.0},
        {"1e1000000000", infinity},
        {"1e-1000000000", 0.0},
        {"1e99999999999999999999999", infinity},
        {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
        {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()},  // above half the least subnormal
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"1.7976931348623159e308", infinity},
        {"Inf", infinity},
        {"-Infinity", -infinity},
        {"iNfInItY", infinity},
        {"+inf", infinity},
        {"nan", std::nan("")},
        {"-NaN", std::nan("")},
        // Long mantissas and exponents that cancel.
        {"0.000000000000000000000000000000000000000000000000001e51", 1.0},
        {"1000000000000000000000000000000000000000000000000000e-51", 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects -12345.0, so a scan that reports success without storing a result fails
        // the comparison below.
        double value = -12345.0;
        ASSERT_TRUE(reads_real(c.text, &value));
        EXPECT_TRUE(same_double(value, c.value));
    }
}

TEST(ScanReal, RoundsAnEightHundredDigitMantissaCorrectly)
{
    // 1 + 2^-53 is the tie between 1 and its successor; digits after it decide.
    const std::string tie = "1.00000000000000011102230246251565404236316680908203125";
    // The only non-zero digit after the tie comes 801 places later. Dropping it would leave an
    // exact tie, which goes to the even neighbour 1.0 instead of upwards.
    const std::string above = tie + std::string(800, '0') + "1";
    // The tie's last digit 5 becomes 4 followed by 800 nines, which is 10^-853 short of the tie,
    // so the nearest double is 1.0.
    const std::string below = "1.00000000000000011102230246251565404236316680908203124" + std::string(800, '9');
    double value = 0;
    ASSERT_TRUE(reads_real(tie, &value));
    EXPECT_TRUE(same_double(value, 1.0));
    ASSERT_TRUE(reads_real(above, &value));
    EXPECT_TRUE(same_double(value, std::nextafter(1.0, 2.0)));
    ASSERT_TRUE(reads_real(below, &value));
    EXPECT_TRUE(same_double(value, 1.0));
}

TEST(ScanReal, RejectsMalformedText)
{
    // Many entries are a valid number with something missing or left over, such as "1.5e+",
    // "Infinit" or "12a": the whole range must form one number, and a valid beginning is not
    // enough.
    const char* malformed[] = {
        "",      "+",     "-",    ".",   "-.",   ".e5", ".D0",   "1.5.2",   "1e",        "1.5e+",     "1.0Q2",  "1+",
        "1e+-2", "1e2.5", "1x",   "12a", "1.5x", "In",  "Infin", "Infinit", "Infinityy", "nanx",      "NaN(1)", "1 2",
        "e5",    "1e2e3", "0x10", "1,5", "1d",   "--1", "+-1",   "1*2",     "1\f",       "1\xC2\xB5",
    };
    for (const char* text : malformed) {
        SCOPED_TRACE(text);
        double value = 0;
        EXPECT_FALSE(reads_real(text, &value));
        EXPECT_FALSE(reads_real(text, nullptr));
    }
    // The explicit length 2 keeps the zero byte in the string. As a plain C string in the list
    // above it would end after "1", which is valid.
    EXPECT_FALSE(reads_real(std::string("1\0", 2), nullptr));
}

TEST(ScanReal, ChecksWithoutConverting)
{
    EXPECT_TRUE(reads_real("1.2345678901234567E+02", nullptr));
    EXPECT_TRUE(reads_real("-Infinity", nullptr));
    EXPECT_FALSE(reads_real("1.2345678901234567E+", nullptr));
}

TEST(ScanInteger, ChecksFormBeforeSize)
{
    // "99999999999x" is malformed although its digits are also too large, because the form of the
    // whole text is judged first. "-2147483648" overflows because its magnitude exceeds
    // 2147483647.
    const struct {
        const char* text;
        integer_scan result;
        std::int32_t value;
    } cases[] = {
        {"0", integer_scan::ok, 0},
        {"+17", integer_scan::ok, 17},
        {"-12", integer_scan::ok, -12},
        {"000000000000000000042", integer_scan::ok, 42},
        {"2147483647", integer_scan::ok, 2147483647},
        {"-2147483647", integer_scan::ok, -2147483647},
        {"2147483648", integer_scan::overflow, 0},
        {"-2147483648", integer_scan::overflow, 0},  // the magnitude is checked, sign or not
        {"99999999999999999999999", integer_scan::overflow, 0},
        {"99999999999x", integer_scan::malformed, 0},
        {"", integer_scan::malformed, 0},
        {"-", integer_scan::malformed, 0},
        {"3.0", integer_scan::malformed, 0},
        {"1e1", integer_scan::malformed, 0},
        {"1 2", integer_scan::malformed, 0},
        {"+-1", integer_scan::malformed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::int32_t value = 0;
        const std::string text = c.text;
        EXPECT_EQ(scan_integer(text.data(), text.data() + text.size(), value), c.result);
        // The stored value is compared only after success; the zeros in the other rows are not
        // expectations.
        if (c.result == integer_scan::ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

}  // namespace
}  // namespace estados

namespace estados {
namespace {

/// A xorshift stream: the same numbers on every platform.
struct xorshift {
    // Must start non-zero: shifts and exclusive-ors of zero give zero, so the stream would never
    // leave it.
    std::uint64_t state;
    std::uint64_t operator()()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

/// `text`, a blank after it and room for the scanner's look-ahead.
std::string padded(const std::string& text) { return text + " " + std::string(32, '\n'); }

TEST(ScanPlain, AgreesWithTheFullRulesOnEveryTextItAccepts)
{
    // Random texts over the characters of numbers: whatever the fast scanner
    // takes whole, the full rules must take too, with the same value.
    xorshift next{0x9E3779B97F4A7C15};
    // Zeros and dots are repeated so that they are drawn more often, while "x" fits no number and
    // yields texts to refuse.
    const std::string alphabet = "0123456789000000000.....eEdD+-x";
    int accepted = 0;
    for (int trial = 0; trial < 200000; ++trial) {
        std::string text;
        const int length = 1 + static_cast<int>(next() % 26);
        for (int k = 0; k < length; ++k)
            text += alphabet[next() % alphabet.size()];
        SCOPED_TRACE(text);
        const std::string buffer = padded(text);
        // Points at the blank that padded() adds. A fast scanner that stops exactly here has taken
        // the whole text.
        const char* end_of_text = buffer.data() + text.size();

        double fast_value = 0;
        const char* stop = scan_plain_real(buffer.data(), &fast_value);
        double full_value = 0;
        const bool full = scan_real(text.data(), text.data() + text.size(), &full_value);
        // The fast scanner may decline a text that the full rules accept, so that combination is
        // not a failure. Only a claim to the whole text is held against the full result.
        if (stop == end_of_text) {
            ++accepted;
            ASSERT_TRUE(full);
            ASSERT_TRUE(same_double(fast_value, full_value));
            ASSERT_EQ(scan_plain_real(buffer.data(), nullptr), end_of_text);
        } else if (!full) {
            // Checking without a value must not accept malformed text either. This is asserted
            // only when the full rules refuse, since a valid text may be declined for its
            // conversion and still pass the form check.
            ASSERT_NE(scan_plain_real(buffer.data(), nullptr), end_of_text);
        }

        std::int32_t fast_integer = 0, full_integer = 0;
        const char* integer_stop = scan_plain_integer(buffer.data(), fast_integer);
        if (integer_stop == end_of_text) {
            ASSERT_EQ(scan_integer(text.data(), text.data() + text.size(), full_integer), integer_scan::ok);
            ASSERT_EQ(fast_integer, full_integer);
        }
    }
    // Guards against an empty success: a fast scanner that declined everything would pass the loop
    // without one comparison.
    EXPECT_GT(accepted, 1000) << "the random texts should often be plain numbers";
}

TEST(ScanPlain, ConvertsNearHalfwayPointsCorrectly)
{
    // 17-digit decimals whose 64-bit products lie next to a point halfway
    // between two doubles must fall back, not round twice.
    const char* texts[] = {"9007199254740993",        "9007199254740993e0",      "1.00000000000000011102230246251565",
                           "4503599627370497.5",      "2.2250738585072011e-308", "1.2345678901234567E+02",
                           "8.98846567431157953e307", "0.30000000000000004",     "5e-324"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const std::string buffer = padded(text);
        double full_value = 0;
        ASSERT_TRUE(scan_real(text, text + std::strlen(text), &full_value));
        double fast_value = 0;
        // Stopping elsewhere counts as falling back and is allowed. For example,
        // 4503599627370497.5 lies midway between two adjacent integers that are both doubles, so a
        // value given for it must be the even one, 4503599627370498.
        if (scan_plain_real(buffer.data(), &fast_value) == buffer.data() + std::strlen(text)) {
            EXPECT_TRUE(same_double(fast_value, full_value));
        }
    }
}

}  // namespace
}  // namespace estados

namespace estados {
namespace {

TEST(ScanPlain, MeasuresDigitRunsOfEveryLengthAgainstEveryByte)
{
    // k digits, then each possible byte: the run is k long unless that byte is a digit.
    for (int k = 0; k < 8; ++k) {
        for (int byte = 0; byte < 256; ++byte) {
            char text[8];
            for (int at = 0; at < 8; ++at)
                text[at] = static_cast<char>('0' + (at * 7 + k) % 10);
            // Every other position holds a digit, so this byte alone decides the run. With k = 3,
            // an 'x' gives 3, while a '5' joins both sides and gives 8.
            text[k] = static_cast<char>(byte);
            std::uint64_t word;
            // Copies the bytes in memory order, without requiring `text` to be aligned for a
            // 64-bit read.
            std::memcpy(&word, text, sizeof word);
            const bool digit = byte >= '0' && byte <= '9';
            int expected = k;
            if (digit)
                for (expected = k + 1; expected < 8 && text[expected] >= '0' && text[expected] <= '9';)
                    ++expected;
            ASSERT_EQ(plain_number_detail::leading_digit_count(word), expected) << "k " << k << ", byte " << byte;
        }
    }
}

TEST(ScanPlain, TakesDigitRunsOfEveryLengthWhole)
{
    // Runs of 1 to 19 digits, ended by each kind of byte that can follow a number.
    for (int length = 1; length <= 19; ++length) {
        for (char after : {' ', '\n', 'E', '.', ','}) {
            std::string text;
            std::uint64_t expected = 0;
            for (int k = 0; k < length; ++k) {
                // Varies the digits with position and length, so a lost or swapped digit changes
                // the sum. Length 4 gives 4, 7, 0, 3, hence 4703.
                const int digit = (k * 3 + length) % 10;
                text += static_cast<char>('0' + digit);
                expected = expected * 10 + static_cast<std::uint64_t>(digit);
            }
            text += after;
            // Leaves readable bytes beyond the run, none of them digits, so nothing after the
            // terminator can lengthen the count.
            text += std::string(16, 'x');
            std::uint64_t digits = 0;
            const char* stop = plain_number_detail::take_digit_run<true>(text.c_str(), digits);
            EXPECT_EQ(stop - text.c_str(), length) << text;
            EXPECT_EQ(digits, expected) << text;
        }
    }
}

}  // namespace
}  // namespace estados

namespace estados {
namespace {

/// digits * 10^power by the C library, which rounds correctly.
double by_the_c_library(std::uint64_t digits, int power)
{
    // Enough for twenty digits, the "e", a signed int and the final zero. The text has no decimal
    // point, so strtod does not depend on the locale's.
    char text[48];
    std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(digits), power);
    return std::strtod(text, nullptr);
}

TEST(ConvertWide, RoundsEveryDigitStringAndPowerCorrectly)
{
    // At random over the whole range it serves, then on ties between two
    // doubles and the integers either side of them: 54-bit odd numbers, times
    // 5^q and divided by 10^q, or times a power of two.
    xorshift next{0x243F6A8885A308D3};
    long mismatches = 0;
    for (int n = 0; n < 1'000'000 && mismatches < 10; ++n) {
        // The random shift spreads the values over all bit lengths from 64 downwards; otherwise
        // nearly all would be close to 2^64. It can also produce zero.
        std::uint64_t digits = next() >> (next() % 64);
        const int power = static_cast<int>(next() % 55) - 27;
        if (n % 2 == 0) {
            // The shift leaves 54 bits, and setting the top and bottom ones makes an odd number of
            // exactly 54 bits. A double holds 53, so it lies midway between two neighbours.
            const std::uint64_t odd = (next() >> 10) | (std::uint64_t{1} << 53) | 1;
            const int q = static_cast<int>(next() % 5);
            std::uint64_t five_power = 1;
            for (int k = 0; k < q; ++k)
                five_power *= 5;
            // The last terms add -1, 0 or 1, giving the tie and the integers beside it. Neither
            // form overflows: 5^4 = 625 is below 2^10, and the shift is at most 9.
            digits = n % 4 == 0 ? odd * five_power + next() % 3 - 1 : (odd << (next() % 10)) + next() % 3 - 1;
            double value = 0.0;
            // Dividing by 10^q undoes the factor 5^q and leaves a power of two: with q = 2, odd *
            // 25 / 100 = odd / 4, still an exact tie.
            const int tie_power = n % 4 == 0 ? -q : 0;
            ASSERT_TRUE(decimal::convert_wide(digits, tie_power, value));
            if (value != by_the_c_library(digits, tie_power)) {
                ++mismatches;
                ADD_FAILURE() << digits << "e" << tie_power;
            }
            continue;
        }
        if (digits == 0)
            continue;
        double value = 0.0;
        ASSERT_TRUE(decimal::convert_wide(digits, power, value));
        // The same through the way that takes every negative power by the reciprocal.
        double any_digits_value = 0.0;
        ASSERT_TRUE(decimal::convert_any_digits(digits, power, any_digits_value));
        // The first comparison checks the rounding against the C library, the second that both
        // conversion routes agree. Digits are non-zero here, so plain inequality suffices without
        // regard to signed zeros.
        if (value != by_the_c_library(digits, power) || any_digits_value != value) {
            ++mismatches;
            ADD_FAILURE() << digits << "e" << power;
        }
    }
}

}  // namespace
}  // namespace estados
