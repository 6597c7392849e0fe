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

}  // namespace estados
