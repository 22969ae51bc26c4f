#pragma once
// Case of the letters a-z only. The <cctype> functions follow the process
// locale and would change bytes of UTF-8 text under a single-byte locale.

namespace rtl {

constexpr bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr char ascii_upper(char c) { return is_ascii_lower(c) ? static_cast<char>(c - 32) : c; }
constexpr char ascii_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c + 32) : c; }
// Two ASCII characters that differ even without regard to case: texts
// that start with them differ too, however their case is folded. Names in
// a list mostly differ in their first character already.
constexpr bool ascii_unlike(char a, char b) {
  return static_cast<unsigned char>(a) < 0x80 && static_cast<unsigned char>(b) < 0x80 && ascii_upper(a) != ascii_upper(b);
}

}  // namespace rtl
