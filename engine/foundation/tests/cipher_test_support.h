/*
 * Turns hex text into bytes and back, so that tests can write keys, blocks and digests as literals
 * and compare results as text. Reading takes both letter cases, while writing gives lower case.
 */
#pragma once
// Hex helpers shared by the cipher and hash tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cipher_test {

inline std::vector<uint8_t> from_hex(std::string_view hex) {
  std::vector<uint8_t> bytes;
  // Setting bit 0x20 maps 'F' to 'f', which gives 102 - 97 + 10 = 15. Only hex digits may be
  // passed.
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  // Adding to i instead of subtracting from the size keeps empty text from wrapping around.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  return bytes;
}

inline std::string to_hex(const uint8_t* data, size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

inline std::string to_hex(const std::vector<uint8_t>& bytes) { return to_hex(bytes.data(), bytes.size()); }

}  // namespace cipher_test
