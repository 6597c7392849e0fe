// A value too long for the read buffer is kept as a short text: the scanners
// must read that text exactly as they read the whole one.

#include "long_value.h"
#include "number_scanner.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace estados {
namespace {

/// What the reader makes of one value's text for an item: the repeat count's
/// verdict and count, the value's verdict and bits.
struct reading {
    std::string repeat;  // "none", "malformed", "zero", "overflow" or the count
    std::string value;  // "null", "malformed", "overflow" or the value's bits

    bool operator==(const reading&) const = default;
};

std::string value_reading(std::string_view text, bool integer_item)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (integer_item) {
        std::int32_t value = 0;
        switch (scan_integer(first, last, value)) {
        case integer_scan::ok: return std::to_string(value);
        case integer_scan::malformed: return "malformed";
        case integer_scan::overflow: return "overflow";
        }
    }
    double value = 0.0;
    if (!scan_real(first, last, &value))
        return "malformed";
    return std::isnan(value) ? "nan" : std::to_string(std::bit_cast<std::uint64_t>(value));
}

/// The reading of a whole text, by the repeat rules of list input.
reading read_whole(std::string_view text, bool integer_item)
{
    const std::size_t star = text.find('*');
    if (star == std::string_view::npos)
        return {"none", value_reading(text, integer_item)};
    const std::string_view count_text = text.substr(0, star);
    reading result;
    std::uint64_t count = 0;
    bool digits_only = !count_text.empty();
    for (char c : count_text) {
        if (c < '0' || c > '9')
            digits_only = false;
        else if (count <= 200'000'000)
            count = count * 10 + static_cast<unsigned>(c - '0');
    }
    result.repeat = !digits_only          ? "malformed"
                    : count == 0          ? "zero"
                    : count > 200'000'000 ? "overflow"
                                          : std::to_string(count);
    const std::string_view value_text = text.substr(star + 1);
    result.value = value_text.empty() ? "null" : value_reading(value_text, integer_item);
    return result;
}

/// The reading of the short text that `text`, taken in pieces of `piece` bytes, becomes.
reading read_kept(std::string_view text, bool integer_item, std::size_t piece)
{
    long_value_text kept;
    kept.start(integer_item);
    for (std::size_t at = 0; at < text.size(); at += piece)
        kept.take(text.substr(at, piece));
    const std::string_view short_text = kept.finish();
    EXPECT_LE(short_text.size(), static_cast<std::size_t>(deciding_digits + 40)) << short_text;
    return read_whole(short_text, integer_item);
}

void expect_read_alike(const std::string& text, bool integer_item)
{
    const reading whole = read_whole(text, integer_item);
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, text.size() + 1}) {
        const reading kept = read_kept(text, integer_item, piece);
        EXPECT_EQ(kept, whole) << (integer_item ? "integer " : "real ") << "\"" << text.substr(0, 120)
                               << (text.size() > 120 ? "...\"" : "\"") << " in pieces of " << piece << ": "
                               << kept.repeat << "/" << kept.value << " instead of " << whole.repeat << "/"
                               << whole.value;
    }
}

std::string repeated(char c, std::size_t count) { return std::string(count, c); }

TEST(LongValueText, ReadsAsTheWholeTextDoes)
{
    // 1 + 2^-53, halfway between 1 and the next double, and neighbours of it
    // with a long rest: the rest alone decides the rounding.
    const std::string halfway = "1.00000000000000011102230246251565404236316680908203125";
    const std::string below = "1.00000000000000011102230246251565404236316680908203124" + repeated('9', 3000);
    const std::string cases[] = {
        halfway,
        halfway + repeated('0', 3000),
        halfway + repeated('0', 3000) + "1",
        below,
        "0." + repeated('0', 2000) + "25e2002",  // 2.5, zeros before the digits
        repeated('0', 2000) + "7.5",  // leading zeros of the whole part
        "1" + repeated('0', 1500) + "e-1500",  // a whole part longer than the digits kept
        "1" + repeated('0', 1500) + "." + repeated('0', 900) + "1e-1500",
        "4.9406564584124654" + repeated('0', 1200) + "e-324",  // the least subnormal, and below it
        "2.4703282292062327" + repeated('0', 1200) + "1e-324",
        "2.4703282292062327e-324",
        "1e" + repeated('0', 3000) + "5",
        "1e-" + repeated('0', 3000) + "5",
        "1e" + repeated('9', 3000),
        "-1e-" + repeated('9', 3000),
        "1D+" + repeated('1', 40),
        "1.5-" + repeated('0', 2000) + "3",
        "0" + repeated('0', 3000),
        "-0." + repeated('0', 3000),
        "+" + repeated('0', 3000) + "e7",
        repeated('9', 2000),
        "-" + repeated('9', 2000) + "." + repeated('9', 2000),
        "." + repeated('0', 2000),
        ".",
        "-.",
        ".e5",
        "1e",
        "1e+",
        "1D-",
        "1-",
        "+",
        "-",
        "",
        "1..5",
        "1.5.",
        "1e5.",
        "1e5e5",
        "1e++5",
        repeated('1', 900) + "x",
        "inf",
        "-Infinity",
        "NaN",
        "+nan",
        "infinite",
        "infinity" + repeated('y', 100),
        "i",
        "3*" + halfway + repeated('0', 900) + "1",
        repeated('0', 2000) + "3*1.5",
        "*1.5",
        "*",
        repeated('0', 2000) + "*1.5",
        "200000000*1",
        "200000001*1",
        repeated('9', 100) + "*1",
        "2*",
        "1x*2",
        "2*3*4",
        "2**",
        "2*" + repeated('1', 2000),
        "2*-inf",
        repeated('0', 3000) + "10",
        "-" + repeated('0', 3000) + "2147483648",
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        repeated('0', 3000) + "2147483647" + repeated('0', 1),
        "+",
        "-" + repeated('0', 3000),
        "12a" + repeated('3', 2000),
        repeated('3', 2000) + "a",
    };
    for (const std::string& text : cases) {
        expect_read_alike(text, false);
        expect_read_alike(text, true);
    }
}

TEST(LongValueText, ReadsRandomTextsAsTheWholeTextDoes)
{
    // Texts built from the pieces of every value form, many of them malformed.
    std::uint64_t state = 0x2545F4914F6CDD1D;
    auto pick = [&state](unsigned n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<unsigned>(state % n);
    };
    const char* const pieces[] = {"0", "5", "9", "1", ".", "+", "-", "e", "E", "d", "D", "*", "x", "inf", "nan"};
    for (int round = 0; round < 20'000; ++round) {
        std::string text;
        const unsigned parts = 1 + pick(8);
        for (unsigned k = 0; k < parts; ++k) {
            const char* piece = pieces[pick(15)];
            const std::size_t times = pick(4) == 0 ? 1 + pick(1200) : 1 + pick(3);
            for (std::size_t t = 0; t < times; ++t)
                text += piece;
        }
        expect_read_alike(text, pick(2) == 0);
        if (::testing::Test::HasFailure())
            break;
    }
}

}  // namespace
}  // namespace estados
