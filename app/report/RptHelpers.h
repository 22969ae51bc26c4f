#pragma once
// Small conversions the report component shares between its parts.

#include <string>
#include <string_view>

namespace report {

std::u32string to_u32(std::string_view utf8);
std::string to_utf8(std::u32string_view text);
// a × b ÷ c with halves rounded away from zero, in 64-bit; -1 when c is 0.
int mul_div(int a, int b, int c);

}  // namespace report
