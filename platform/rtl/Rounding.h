#pragma once
// Rounding as the classic runtime does it: Round goes half to even.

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
