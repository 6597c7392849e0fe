#pragma once

// The words of the progress line: how much of the snapshot has been read,
// how fast, and how long the rest will take.

#include <cstdint>
#include <string>

namespace estados::front {

/// "1.2 GiB of 3.4 GiB (35%), 512.0 MiB/s, 4 s left" for `bytes` of `total`
/// read in `seconds`; for a stream (`total` 0, or a file that grew past its
/// size): "1.2 GiB read, 512.0 MiB/s". The rate and the time left are left
/// out until there is a rate to tell.
std::string progress_text(std::uint64_t bytes, std::uint64_t total, double seconds);

/// 1023 bytes as "1023 B", then KiB, MiB, GiB and TiB with one decimal.
std::string byte_amount(double bytes);

/// "42 s", "3 min 05 s", "2 h 07 min".
std::string time_amount(double seconds);

}  // namespace estados::front
