#pragma once
// Rounding as the classic runtime does it: Round goes half to even; and the
// merchant's rounding of money, which does not.

#include <cstdint>

// Nearest integer, ties to the even one: Round(2.5) = 2, Round(3.5) = 4.
// ERangeError when the value has no 64-bit integer.
int64_t Round(double value);
// Toward zero. ERangeError when out of the 64-bit range.
int64_t Trunc(double value);
// The integer part, as a double, toward zero.
double Int(double value);
// value - Int(value), with the sign of value.
double Frac(double value);

namespace rtl {

// Money as a merchant rounds it: the value is first taken to 15 significant
// decimal digits, which recovers the decimal a person typed (or a product of
// such) from its binary form, then rounded half away from zero to `decimals`
// places: round_money(4.50 * 1.19, 2) is 5.36 although the double lies below
// 5.355. Non-finite values come back unchanged.
double round_money(double value, int decimals = 2);

}  // namespace rtl
