#include "platform/rtl/Rounding.h"

#include <cmath>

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
