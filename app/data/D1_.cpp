/*
 * Checks and reshapes short texts byte by byte: digits are picked out for bank codes and check
 * digits, names are folded into search keys or split at a semicolon, and texts are compared with
 * wildcards. Apart from auffuellen, which builds on nurziffern, the functions do not depend on one
 * another, and none keeps state between calls.
 */
#include "app/data/D1_.h"

#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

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
  // With n = 97, a remainder of 1 gives 97 and a remainder of 95 gives 3, returned as "03".
  const int check = 98 - remainder;
  return (check < 10 ? "0" : "") + IntToStr(check);
}

std::string upstr(std::string_view s) {
  static constexpr std::pair<std::string_view, std::string_view> transcriptions[] = {
      {"Ä", "AE"}, {"Ö", "OE"}, {"Ü", "UE"}, {"ä", "AE"}, {"ö", "OE"}, {"ü", "UE"}, {"ß", "SS"}};
  std::string key;
  for (size_t i = 0; i < s.size();) {
    bool transcribed = false;
    // An umlaut can take several bytes, so i moves on by its whole length; "Müller" becomes
    // "MUELLER".
    for (const auto& [from, to] : transcriptions)
      if (s.substr(i, from.size()) == from) {
        key += to;
        i += from.size();
        transcribed = true;
        break;
      }
    if (transcribed) continue;
    const char c = s[i++];
    key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return key;
}

std::string umdrehen(std::string_view s) {
  const size_t separator = s.find(';');
  if (separator == std::string_view::npos) return std::string(s);
  return Trim(s.substr(separator + 1)) + " " + Trim(s.substr(0, separator));
}

std::string getteil(std::string_view s, int n) {
  const size_t separator = s.find(';');
  if (separator == std::string_view::npos) return std::string(s);
  return Trim(n == 1 ? s.substr(0, separator) : s.substr(separator + 1));
}

// Two pointers with the last "*" remembered: linear in practice.
bool matching(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last "*" takes in one more character and the rest of the pattern starts
      // over: with "a*bc" and "abbc", "c" fails at the second "b", resume goes from 1 to 2, and
      // "bc" then fits.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}
