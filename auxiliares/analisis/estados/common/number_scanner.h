#pragma once

#include <cstdint>

namespace estados {

enum class integer_scan { ok, malformed, overflow };

/// Checks and converts the text of an integer value: an optional sign and one or
/// more decimal digits, nothing else. A well-formed text whose magnitude exceeds
/// 2147483647 is an overflow, with a minus sign too.
integer_scan scan_integer(const char* first, const char* last, std::int32_t& value);

/// Checks the text of a real value and, when `value` is not null, converts it to
/// the nearest double (ties to even). Accepts an optional sign, a mantissa of
/// digits with at most one point and at least one digit, then an exponent
/// introduced by E, e, D or d, or by a bare sign; or Inf, Infinity or NaN in any
/// case. Out-of-range magnitudes give infinity or zero. Returns false when the
/// text is malformed.
bool scan_real(const char* first, const char* last, double* value);

/// The common forms only, for text in a buffer that goes on past it: an
/// optional sign, at most 19 digits with at most one point, and an optional
/// exponent of E, e, D or d with up to 4 digits; integers of at most 7 digits.
/// Returns where the value stopped, or null when the text is not of these
/// forms (the caller then uses the full rules). Reads words of 8 bytes, up to
/// 24 bytes from the value's start, so the text must be followed by a byte
/// that cannot continue a number and enough readable bytes. What it accepts it converts exactly as
/// `scan_real` and `scan_integer` do; `value` may be null to check only.
const char* scan_plain_real(const char* p, double* value);
const char* scan_plain_integer(const char* p, std::int32_t& value);

}  // namespace estados
