/*
 * Pins the exact wording of progress messages: first whole lines built from bytes done, total and
 * elapsed seconds, then the byte and time amounts.
 */
#include "progress_text.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace estados::front {
namespace {

constexpr std::uint64_t mebi = std::uint64_t{1} << 20;
constexpr std::uint64_t gibi = std::uint64_t{1} << 30;

TEST(ProgressText, TellsAmountRateAndTimeLeft)
{
    struct progress_case {
        std::uint64_t bytes, total;
        double seconds;
        const char* text;
    };
    // A total of 0 gives the stream form, with no percentage or time left. Percentages round down,
    // so one byte short of 4 GiB is 99%. In the second row, 1 GiB in 2 s is 512 MiB/s, leaving 3
    // GiB for 6 s.
    const progress_case cases[] = {
        {0, 4 * gibi, 0.6, "0 B of 4.0 GiB (0%)"},
        {gibi, 4 * gibi, 2.0, "1.0 GiB of 4.0 GiB (25%), 512.0 MiB/s, 6 s left"},
        {4 * gibi - 1, 4 * gibi, 8.0, "4.0 GiB of 4.0 GiB (99%), 512.0 MiB/s, 1 s left"},
        {100 * mebi, 1000 * gibi, 1.0, "100.0 MiB of 1000.0 GiB (0%), 100.0 MiB/s, 2 h 50 min left"},
        {3 * mebi / 2, 0, 0.5, "1.5 MiB read, 3.0 MiB/s"},
        // A file that grew past the size it had when opened: told as a stream.
        {5 * gibi, 4 * gibi, 10.0, "5.0 GiB read, 512.0 MiB/s"},
        {1023, 0, 1.0, "1023 B read, 1023 B/s"},
    };
    for (const progress_case& c : cases)
        EXPECT_EQ(progress_text(c.bytes, c.total, c.seconds), c.text) << c.bytes << " " << c.total;
}

TEST(ProgressText, AmountsChangeUnitWhereTheRoundedNumberWould)
{
    EXPECT_EQ(byte_amount(1024.0), "1.0 KiB");
    EXPECT_EQ(byte_amount(1024.0 * 1023.9), "1023.9 KiB");
    // One decimal would round this to 1024.0 KiB, so the next unit takes over.
    EXPECT_EQ(byte_amount(1024.0 * 1023.97), "1.0 MiB");
    // TiB is the largest unit, so the number grows past 1023.
    EXPECT_EQ(byte_amount(5.0 * 1024 * 1024 * 1024 * 1024 * 1024), "5120.0 TiB");
    EXPECT_EQ(time_amount(0.2), "1 s");
    EXPECT_EQ(time_amount(59.0), "59 s");
    EXPECT_EQ(time_amount(185.0), "3 min 05 s");
    EXPECT_EQ(time_amount(7620.0), "2 h 07 min");
}

}  // namespace
}  // namespace estados::front
