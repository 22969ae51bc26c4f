#include "platform/rtl/Rounding.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/rtl/Exceptions.h"

namespace {

// 2^63 as a double: the first value outside the int64 range.
constexpr double kInt64Limit = 9223372036854775808.0;

int64_t to_int64(double whole) {
  if (!(whole >= -kInt64Limit && whole < kInt64Limit)) throw ERangeError("Range check error");
  return static_cast<int64_t>(whole);
}

}  // namespace

int64_t Round(double value) {
  double floor = std::floor(value);
  double diff = value - floor;  // exact for every finite double
  if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0)) floor += 1.0;
  return to_int64(floor);
}

int64_t Trunc(double value) { return to_int64(std::trunc(value)); }

double Int(double value) { return std::trunc(value); }

double Frac(double value) { return value - std::trunc(value); }

namespace {

// Significant digits a double holds for certain.
constexpr int kSignificant = 15;

}  // namespace

double rtl::round_money(double value, int decimals) {
  if (!std::isfinite(value) || value == 0) return value;
  // d.dddddddddddddde±x: the 15-digit decimal nearest to the double.
  char text[32];
  std::snprintf(text, sizeof text, "%.*e", kSignificant - 1, std::fabs(value));
  int64_t mantissa = 0;
  const char* c = text;
  for (; *c != 'e'; ++c)
    if (*c != '.') mantissa = mantissa * 10 + (*c - '0');
  const int exponent = std::atoi(c + 1);
  // Digits before the place rounded to; all of them kept means nothing to do.
  const int kept = exponent + 1 + decimals;
  if (kept >= kSignificant) return std::strtod(text, nullptr) * (value < 0 ? -1 : 1);
  if (kept < 0) return 0;
  int64_t divisor = 1;
  for (int i = 0; i < kSignificant - kept; ++i) divisor *= 10;
  int64_t whole = mantissa / divisor;
  if (mantissa % divisor >= divisor / 2) ++whole;
  if (whole == 0) return 0;
  std::snprintf(text, sizeof text, "%s%llde%d", value < 0 ? "-" : "", static_cast<long long>(whole), -decimals);
  return std::strtod(text, nullptr);
}
