/*
 * Converts text between UTF-8 and code points and scales integers with rounding.
 */
#include "app/report/RptHelpers.h"

#include <cstdint>

#include "platform/rtl/CodePage.h"

namespace report {

std::u32string to_u32(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  // utf8_next moves pos forward, so the loop has no step of its own.
  for (size_t pos = 0; pos < utf8.size();) out += rtl::utf8_next(utf8, pos);
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) rtl::utf8_append(out, c);
  return out;
}

int mul_div(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t product = static_cast<int64_t>(a) * b;
  int64_t divisor = c;
  const bool negative = (product < 0) != (divisor < 0);
  // Rounding works on magnitudes and the sign returns last: 5 × 1 ÷ -2 gives (5 + 1) / 2 = 3, then
  // -3.
  if (product < 0) product = -product;
  if (divisor < 0) divisor = -divisor;
  const int64_t quotient = (product + divisor / 2) / divisor;
  return static_cast<int>(negative ? -quotient : quotient);
}

}  // namespace report
