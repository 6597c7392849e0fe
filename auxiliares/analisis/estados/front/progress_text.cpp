/*
 * Turns a byte count, a total and the elapsed seconds into the words of the progress line.
 * progress_text puts the line together, with byte_amount for the amounts and the rate and
 * time_amount for the time left. They keep no state between calls, so the rate is the mean since
 * the start and not that of the last moment.
 */
#include "progress_text.h"

#include <cmath>
#include <cstdio>

namespace estados::front {

std::string byte_amount(double bytes)
{
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
    char text[32];
    if (bytes < 1024.0) {
        std::snprintf(text, sizeof text, "%.0f B", bytes);
        return text;
    }
    std::size_t unit = 0;
    bytes /= 1024.0;
    // Rounded as it is shown: 1023.96 KiB shows as 1.0 MiB, not 1024.0 KiB.
    while (unit + 1 < std::size(units) && bytes >= 1023.95) {
        bytes /= 1024.0;
        ++unit;
    }
    std::snprintf(text, sizeof text, "%.1f %s", bytes, units[unit]);
    return text;
}

std::string time_amount(double seconds)
{
    // Rounded up before the form is chosen: 59.2 s becomes 60 and shows as "1 min 00 s", not "60
    // s".
    const auto whole = static_cast<std::uint64_t>(std::ceil(seconds));
    char text[32];
    if (whole < 60)
        std::snprintf(text, sizeof text, "%llu s", static_cast<unsigned long long>(whole));
    else if (whole < 3600)
        std::snprintf(text, sizeof text, "%llu min %02llu s", static_cast<unsigned long long>(whole / 60),
                      static_cast<unsigned long long>(whole % 60));
    else
        std::snprintf(text, sizeof text, "%llu h %02llu min", static_cast<unsigned long long>(whole / 3600),
                      static_cast<unsigned long long>(whole / 60 % 60));
    return text;
}

std::string progress_text(std::uint64_t bytes, std::uint64_t total, double seconds)
{
    const auto done = static_cast<double>(bytes);
    std::string text = byte_amount(done);
    const bool known_total = total != 0 && bytes <= total;
    if (known_total) {
        char share[16];
        // Rounded down, so that 99.9 shows as 99% and not as a reading already over.
        std::snprintf(share, sizeof share, " (%.0f%%)", std::floor(100.0 * done / static_cast<double>(total)));
        text += " of " + byte_amount(static_cast<double>(total)) + share;
    } else {
        text += " read";
    }
    // Both tests guard divisions: no seconds would spoil the rate, and no bytes would make the
    // rate 0, by which the time left is divided.
    if (seconds <= 0.0 || bytes == 0)
        return text;
    const double rate = done / seconds;
    text += ", " + byte_amount(rate) + "/s";
    if (known_total)
        text += ", " + time_amount(static_cast<double>(total - bytes) / rate) + " left";
    return text;
}

}  // namespace estados::front
