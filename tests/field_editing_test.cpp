#include "field_editing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace estados {
namespace {

std::string fixed_point(double value, int width = 10, int decimals = 3)
{
    std::string field(static_cast<std::size_t>(width), '?');
    edit_fixed_point(value, width, decimals, field.data());
    return field;
}

std::string integer(std::int64_t value, int width = 10)
{
    std::string field(static_cast<std::size_t>(width), '?');
    edit_integer(value, width, field.data());
    return field;
}

struct fixed_case {
    double value;
    int width;
    int decimals;
    const char* field;
};

TEST(EditFixedPoint, GivesTheExactField)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const fixed_case cases[] = {
        {0.05, 10, 3, "     0.050"},
        {0.005, 10, 3, "     0.005"},
        {175.0, 10, 3, "   175.000"},
        {0.0625, 10, 3, "     0.063"},  // an exact tie rounds away from zero
        {-0.0625, 10, 3, "    -0.063"},
        {0.03125, 10, 3, "     0.031"},
        {0.9996, 10, 3, "     1.000"},  // the carry passes D1: one digit before the point
        {0.0006, 10, 3, "     0.001"},  // below one unit, at least half of it: the digit 1
        {0.0004, 10, 3, "     0.000"},
        {0.0, 10, 3, "     0.000"},
        {-0.0004, 10, 3, "    -0.000"},  // the sign of a value whose digits all vanish stays
        {-0.0, 10, 3, "    -0.000"},
        {999999.5, 10, 3, "999999.500"},  // fills the field to its first character
        {-99999.5, 10, 3, "-99999.500"},
        {1000000.0, 10, 3, "**********"},
        {-999999.5, 10, 3, "**********"},
        {std::nan(""), 10, 3, "       NaN"},
        {infinity, 10, 3, " +Infinity"},
        {-infinity, 10, 3, " -Infinity"},
        // The carry through zeros after the point: Z shrinks and A grows.
        {0.0996, 10, 3, "     0.100"},
        {9.99951, 10, 3, "    10.000"},
        {999999.9996, 10, 3, "**********"},  // the carry makes it one digit too wide
        {-99999.9996, 10, 3, "**********"},
        // Rounding works on the 23 digits of the double: 1.0005 is 1.000499999...
        {1.0005, 10, 3, "     1.000"},
        {9.9995, 10, 3, "     9.999"},
        {0.0015, 10, 3, "     0.002"},  // 0.00150000000000000003...
        {0.0005, 10, 3, "     0.001"},
        {0.00049999, 10, 3, "     0.000"},
        {0.00005, 10, 3, "     0.000"},  // two places below the last decimal: nothing shows
        // The centres the tools print.
        {60 / 10.0 + 0.05, 10, 3, "     6.050"},
        {20 / 100.0 + 0.005, 10, 3, "     0.205"},
        {1 / 10.0 + 0.05, 10, 3, "     0.150"},
        // Only 23 significant digits exist; places beyond are written as 0.
        {1208925819614629174706176.0, 30, 3, " 1208925819614629174706200.000"},
        {1e22, 28, 3, " 10000000000000000000000.000"},
        // Other widths and decimals.
        {3.14159, 8, 5, " 3.14159"},
        {3.14159, 7, 5, "3.14159"},  // no room for the leading blank: still fits
        {0.5, 5, 4, ".5000"},  // no room for the 0 before the point
        {-0.5, 5, 4, "*****"},
        {std::nan(""), 2, 1, "**"},
    };
    for (const fixed_case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(fixed_point(c.value, c.width, c.decimals), c.field);
    }
}

TEST(EditInteger, GivesTheExactField)
{
    const struct {
        std::int64_t value;
        const char* field;
    } cases[] = {
        {0, "         0"},
        {42, "        42"},
        {-5, "        -5"},
        {2147483647, "2147483647"},  // no blank left: it touches the field before it
        {-999999999, "-999999999"},
        {-2147483648LL, "**********"},
        {9999999999LL, "9999999999"},  // counters are 64-bit: beyond 32 bits still prints
        {10000000000LL, "**********"},
        {std::numeric_limits<std::int64_t>::min(), "**********"},
        {std::numeric_limits<std::int64_t>::max(), "**********"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(integer(c.value), c.field);
    }
    EXPECT_EQ(integer(std::numeric_limits<std::int64_t>::min(), 20), "-9223372036854775808");
}

TEST(EditInteger, SwitchesToAsterisksExactlyWhenTheDigitsOverflowTheWidth)
{
    std::int64_t power = 1;
    for (int digits = 1; digits <= 12; ++digits, power *= 10) {
        const std::int64_t largest = power * 10 - 1;  // `digits` nines
        for (int width = 1; width <= 12; ++width) {
            SCOPED_TRACE(testing::Message() << digits << " digits in width " << width);
            const std::string nines(static_cast<std::size_t>(digits), '9');
            const auto blanks = [](int count) { return std::string(static_cast<std::size_t>(count), ' '); };
            const std::string stars(static_cast<std::size_t>(width), '*');
            EXPECT_EQ(integer(largest, width), digits <= width ? blanks(width - digits) + nines : stars);
            const std::string negative = "-" + nines;
            EXPECT_EQ(integer(-largest, width), digits + 1 <= width ? blanks(width - digits - 1) + negative : stars);
        }
    }
}

}  // namespace
}  // namespace estados
