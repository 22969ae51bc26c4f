#include "app/data/QMBGLOB_.h"

#include <vector>

#include "platform/rtl/CodePage.h"

namespace qmbglob {
namespace {

constexpr size_t key_length = 30;

// The transcription of an umlaut or "ß"; empty for other characters.
std::string_view transcription(char32_t c) {
  switch (c) {
    case U'Ä': case U'ä': return "AE";
    case U'Ö': case U'ö': return "OE";
    case U'Ü': case U'ü': return "UE";
    case U'ß': return "SS";
    default: return {};
  }
}

// The bytes of code page 437 that a Windows-1252 reading turned into other
// characters.
bool is_misread_byte(unsigned char b) { return (b >= 0x80 && b <= 0x9A) || b == 0x9F || (b >= 0xA0 && b <= 0xA5) || b == 0xE1; }

}  // namespace

std::string upstr(std::string_view s) {
  std::vector<char32_t> chars;
  for (size_t pos = 0; pos < s.size();) chars.push_back(rtl::utf8_next(s, pos));
  for (size_t i = 0; i < chars.size() && i < key_length; ++i) {
    const std::string_view letters = transcription(chars[i]);
    if (letters.empty()) {
      if (chars[i] >= U'a' && chars[i] <= U'z') chars[i] -= U'a' - U'A';
      continue;
    }
    chars[i] = static_cast<char32_t>(letters[0]);
    if (i + 1 >= key_length) continue;
    // The second letter pushes the text right within the first 30
    // characters; the one at position 30 falls out.
    if (chars.size() >= key_length) chars.erase(chars.begin() + key_length - 1);
    chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(i) + 1, static_cast<char32_t>(letters[1]));
    ++i;
  }
  std::string key;
  for (char32_t c : chars) rtl::utf8_append(key, c);
  return key;
}

std::string oemtoansi(std::string_view s) {
  std::string restored;
  for (size_t pos = 0; pos < s.size();) {
    const size_t start = pos;
    const char32_t c = rtl::utf8_next(s, pos);
    std::string one(s.substr(start, pos - start));
    // The code 129, which Windows-1252 leaves undefined, arrives as U+0081.
    const std::string byte = c == 0x81 ? std::string(1, '\x81') : rtl::utf8_to_cp1252(one);
    if (byte.size() == 1 && is_misread_byte(static_cast<unsigned char>(byte[0])) && byte != "?")
      restored += rtl::to_utf8(byte, rtl::code_page::cp437);
    else
      restored += one;
  }
  return restored;
}

}  // namespace qmbglob
