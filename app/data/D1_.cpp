#include "app/data/D1_.h"

#include "platform/rtl/Format.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool isblz(std::string_view s) {
  if (s.size() != 8 || s[0] < '1' || s[0] > '9') return false;
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

std::string nurziffern(std::string_view s) {
  std::string digits;
  for (char c : s)
    if (is_digit(c)) digits += c;
  return digits;
}

std::string auffuellen(std::string_view s) {
  std::string digits = nurziffern(s);
  if (digits.size() < 10) digits.insert(0, 10 - digits.size(), '0');
  return digits;
}

// The remainder digit by digit: the string is far longer than any integer.
std::string hugemodulo(std::string_view s, int n) {
  int remainder = 0;
  for (char c : s)
    if (is_digit(c)) remainder = (remainder * 10 + (c - '0')) % n;
  const int check = 98 - remainder;
  return (check < 10 ? "0" : "") + IntToStr(check);
}
