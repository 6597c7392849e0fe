// The colour bar's labels, and the title's and note's lines, as the map
// lays them out before any browser does.

#include "colour_scale.h"
#include "text_width.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace estados::mapa {
namespace {

TEST(ColourBar, LabelsTheEndsAndTheRoundCountsThatStayClearOfThem)
{
    // A bar 300 units high, labels at least 14 apart.
    const struct {
        colour_scale scale;
        std::vector<std::int64_t> labels;
    } cases[] = {
        {{1, 1000}, {1, 10, 100, 1000}},
        {{980, 5000}, {980, 5000}},  // 1,000 would lie 4 units above 980
        {{900, 100'000}, {900, 10'000, 100'000}},  // 1,000 would lie 6.7 units above 900
        {{11, 13'445}, {11, 100, 1000, 13'445}},  // 10,000 lies 12.6 units below the top
        {{5, 5}, {5}},  // one count: one label
        {{1, 9'000'000'000'000'000'000}, {1, 10, 100, 1000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000,
                                          1'000'000'000, 10'000'000'000, 100'000'000'000, 1'000'000'000'000,
                                          10'000'000'000'000, 100'000'000'000'000, 1'000'000'000'000'000,
                                          10'000'000'000'000'000, 100'000'000'000'000'000,
                                          1'000'000'000'000'000'000, 9'000'000'000'000'000'000}},  // none past 64 bits
        {{0, 100, true}, {0, 20, 40, 60, 80, 100}},
        {{3, 100, true}, {3, 20, 40, 60, 80, 100}},
        {{0, 83, true}, {0, 20, 40, 60, 83}},  // 80 would lie 11 units below 83
        {{0, 3, true}, {0, 3}},  // no round count between
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale.least) + ":" + std::to_string(c.scale.most) +
                     (c.scale.linear ? " linear" : ""));
        EXPECT_EQ(bar_labels(c.scale, 300, 14), c.labels);
    }
}

TEST(ColourBar, HoldsCountsBeyondItsEndsAtThem)
{
    const colour_scale log_scale{10, 1000};
    EXPECT_DOUBLE_EQ(log_scale.position_of(100), 0.5);
    EXPECT_EQ(log_scale.position_of(1), 0.0);
    EXPECT_EQ(log_scale.position_of(5000), 1.0);
    const colour_scale linear_scale{0, 200, true};
    EXPECT_DOUBLE_EQ(linear_scale.position_of(50), 0.25);
    EXPECT_EQ(linear_scale.position_of(400), 1.0);
    EXPECT_EQ((colour_scale{7, 7}.position_of(7)), 1.0);
}

TEST(TextLines, BreakAtBlanksWithinTheWidthAndCutAWordTooLongForAnyLine)
{
    // At font size 10, a digit is 6.4 units wide and a blank 3.4.
    EXPECT_EQ(wrapped("1234 5678 9012", 80, 10), (std::vector<std::string>{"1234 5678", "9012"}));
    EXPECT_EQ(wrapped("12345678901234567890", 65, 10),
              (std::vector<std::string>{"1234567890", "1234567890"}));
    EXPECT_EQ(wrapped("ab 12345678901234567890 cd", 65, 10),
              (std::vector<std::string>{"ab", "1234567890", "1234567890", "cd"}));
    for (const std::string& line : wrapped(std::string(300, 'W') + " total 1,234", 500, 16))
        EXPECT_LE(text_width(line, 16), 500) << line;
}

}  // namespace
}  // namespace estados::mapa
