// The number scanners alone: every real they accept is the correctly rounded
// conversion of its text, the fast scanner agrees with the general one, and a
// value kept piece by piece reads as the whole.

#include "long_value.h"
#include "number_scanner.h"
#include "plain_number.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using namespace estados;

namespace {

[[noreturn]] void fail(const char* what, std::string_view text)
{
    std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(std::min<std::size_t>(text.size(), 200)),
                 text.data());
    std::abort();
}

bool same_bits(double x, double y)
{
    return std::isnan(x) ? std::isnan(y) : std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
}

/// The text in the form the C library reads: D exponents and exponents with
/// no letter become E exponents. Only for texts the scanner accepted.
std::string as_c_text(std::string_view text)
{
    std::string out;
    bool mantissa = true;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        const bool digit_before =
            k > 0 && (std::isdigit(static_cast<unsigned char>(text[k - 1])) || text[k - 1] == '.');
        if (mantissa && (c == 'd' || c == 'D' || c == 'e' || c == 'E')) {
            out += 'e';
            mantissa = false;
        } else if (mantissa && k > 0 && (c == '+' || c == '-') && digit_before) {
            out += 'e';
            out += c;
            mantissa = false;
        } else {
            out += c;
        }
    }
    return out;
}

/// The nearest double by the C library, which converts correctly rounded.
double correctly_rounded(std::string_view text)
{
    const std::string c_text = as_c_text(text);
    return std::strtod(c_text.c_str(), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* first = text.c_str();
    const char* last = first + text.size();

    double value = 0.0;
    const bool accepted = scan_real(first, last, &value);
    if (accepted != scan_real(first, last, nullptr))
        fail("checking and converting disagree", text);
    if (accepted && !same_bits(value, correctly_rounded(text)))
        fail("not the correctly rounded double", text);

    std::int32_t integer = 0;
    const integer_scan integer_result = scan_integer(first, last, integer);
    if (integer_result == integer_scan::ok && std::strtoll(first, nullptr, 10) != integer)
        fail("integer converted wrongly", text);

    // The fast scanner, where it takes the text whole, agrees.
    std::string padded = text + std::string(32, '\n');
    double fast_value = 0.0;
    const char* stop = scan_plain_real_as<true>(padded.c_str(), &fast_value);
    if (stop == padded.c_str() + text.size()) {
        if (!accepted || !same_bits(fast_value, value))
            fail("fast scanner disagrees", text);
    }

    // Kept piece by piece as a long value, the text reads the same (when it holds no repeat).
    if (text.find('*') == std::string::npos && !text.empty()) {
        long_value_text kept;
        kept.start(false);
        for (std::size_t at = 0; at < text.size(); at += 5)
            kept.take(std::string_view(text).substr(at, 5));
        const std::string_view short_text = kept.finish();
        double kept_value = 0.0;
        if (scan_real(short_text.data(), short_text.data() + short_text.size(), &kept_value) != accepted ||
            (accepted && !same_bits(kept_value, value)))
            fail("kept as a long value, reads otherwise", text);
    }
    return 0;
}
