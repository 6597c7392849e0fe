#include "number_scanner.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace estados {
namespace {

/// Compares by bits, so that -0.0 and 0.0 differ and NaN equals NaN.
::testing::AssertionResult same_double(double actual, double expected)
{
    if (std::isnan(expected) ? std::isnan(actual)
                             : std::bit_cast<std::uint64_t>(actual) == std::bit_cast<std::uint64_t>(expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << actual << " instead of " << expected;
}

bool reads_real(const std::string& text, double* value)
{
    return scan_real(text.data(), text.data() + text.size(), value);
}

TEST(ScanReal, ConvertsEveryFormToTheNearestDouble)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"1.0D2", 100.0}, {"1.0d+2", 100.0}, {"1e2", 100.0}, {"1E2", 100.0}, {"1+2", 100.0},
        {"100", 100.0}, {"100.", 100.0}, {".5", 0.5}, {"+.5", 0.5}, {"-.5", -0.5},
        {"1.5-3", 0.0015}, {"1+5", 100000.0}, {"2.5D0", 2.5}, {"-0", -0.0}, {"0.0", 0.0},
        {"007.50", 7.5}, {"1.2345678901234567E+02", 123.45678901234567},
        {"0.1", 0.1}, {"0.7", 0.7}, {"123456789012345678901234567890", 1.2345678901234568e29},
        // Halfway between two doubles: ties go to even.
        {"9007199254740993", 9007199254740992.0},
        {"9007199254740995", 9007199254740996.0},
        {"9007199254740993.000000000000000000001", 9007199254740994.0},  // just above the tie
        {"1e999", infinity}, {"-1e999", -infinity}, {"1e-999", 0.0}, {"-1e-999", -0.0},
        {"1e1000000000", infinity}, {"1e-1000000000", 0.0}, {"1e99999999999999999999999", infinity},
        {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
        {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()},  // above half the least subnormal
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"1.7976931348623159e308", infinity},
        {"Inf", infinity}, {"-Infinity", -infinity}, {"iNfInItY", infinity}, {"+inf", infinity},
        {"nan", std::nan("")}, {"-NaN", std::nan("")},
        // Long mantissas and exponents that cancel.
        {"0.000000000000000000000000000000000000000000000000001e51", 1.0},
        {"1000000000000000000000000000000000000000000000000000e-51", 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double value = -12345.0;
        ASSERT_TRUE(reads_real(c.text, &value));
        EXPECT_TRUE(same_double(value, c.value));
    }
}

TEST(ScanReal, RoundsAnEightHundredDigitMantissaCorrectly)
{
    // 1 + 2^-53 is the tie between 1 and its successor; digits after it decide.
    const std::string tie = "1.00000000000000011102230246251565404236316680908203125";
    const std::string above = tie + std::string(800, '0') + "1";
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
    const char* malformed[] = {
        "", "+", "-", ".", "-.", ".e5", ".D0", "1.5.2", "1e", "1.5e+", "1.0Q2", "1+", "1e+-2", "1e2.5",
        "1x", "12a", "1.5x", "In", "Infin", "Infinit", "Infinityy", "nanx", "NaN(1)", "1 2", "e5",
        "1e2e3", "0x10", "1,5", "1d", "--1", "+-1", "1*2",
        "1\f", "1\xC2\xB5",
    };
    for (const char* text : malformed) {
        SCOPED_TRACE(text);
        double value = 0;
        EXPECT_FALSE(reads_real(text, &value));
        EXPECT_FALSE(reads_real(text, nullptr));
    }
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
        if (c.result == integer_scan::ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

}  // namespace
}  // namespace estados
