#pragma once
// Program-wide helpers on texts of digits: bank codes, account numbers and
// the check digits of an IBAN.

#include <string>
#include <string_view>

// A German bank code: exactly 8 characters, the first "1" to "9", the
// others digits.
bool isblz(std::string_view s);
// The digits of s.
std::string nurziffern(std::string_view s);
// The digits of s padded with "0" on the left to 10 (longer stay as they
// are).
std::string auffuellen(std::string_view s);
// The two check digits of an IBAN from its long digit string and the
// modulus: 98 minus the remainder, two digits.
std::string hugemodulo(std::string_view s, int n);
