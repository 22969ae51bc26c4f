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

// The key of case-free comparisons: umlauts and "ß" transcribed (AE, OE,
// UE, SS), a to z upper-cased, every other character kept.
std::string upstr(std::string_view s);
// A text of two parts separated by ";", turned around: the trimmed second
// part, a blank, the trimmed first part; a text without ";" unchanged.
std::string umdrehen(std::string_view s);
// Part 1 (before the first ";") or 2 (after it), trimmed; a text without
// ";" whole.
std::string getteil(std::string_view s, int n);
// Wildcard match of the whole text: "*" any run of characters, "?" any one.
bool matching(std::string_view pattern, std::string_view text);
