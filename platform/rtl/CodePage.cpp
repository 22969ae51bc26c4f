#include "platform/rtl/CodePage.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/CodePageTables.h"
#include "platform/rtl/Strings.h"

namespace rtl {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

const std::array<char16_t, 128>& high_half(code_page cp) {
  switch (cp) {
    case code_page::cp437: return codepage_tables::cp437;
    case code_page::cp850: return codepage_tables::cp850;
    case code_page::windows_1252: break;
  }
  return codepage_tables::windows_1252;
}

// Sorted (code point, byte) pairs of a table's high half, for encoding.
using reverse_table = std::array<std::pair<char16_t, uint8_t>, 128>;

reverse_table make_reverse(const std::array<char16_t, 128>& table) {
  reverse_table r{};
  for (size_t i = 0; i < 128; ++i) r[i] = {table[i], static_cast<uint8_t>(0x80 + i)};
  std::sort(r.begin(), r.end());
  return r;
}

const reverse_table& reverse(code_page cp) {
  static const reverse_table w1252 = make_reverse(codepage_tables::windows_1252);
  static const reverse_table c437 = make_reverse(codepage_tables::cp437);
  static const reverse_table c850 = make_reverse(codepage_tables::cp850);
  switch (cp) {
    case code_page::cp437: return c437;
    case code_page::cp850: return c850;
    case code_page::windows_1252: break;
  }
  return w1252;
}

// The byte of c in the code page, or -1.
int encode(char32_t c, code_page cp) {
  if (c < 0x80) return static_cast<int>(c);
  if (c > 0xFFFF) return -1;
  const reverse_table& r = reverse(cp);
  auto it = std::lower_bound(r.begin(), r.end(), std::make_pair(static_cast<char16_t>(c), uint8_t{0}));
  if (it == r.end() || it->first != c) return -1;
  return it->second;
}

// Case mapping of text that is all ASCII (as names nearly always are):
// Unicode maps an ASCII letter to its ASCII partner and leaves every other
// ASCII character alone, so the text needs no decoding.
std::string ascii_mapped(std::string_view s, char from, char to) {
  std::string out(s);
  for (char& c : out)
    if (c >= from && c <= to) c = static_cast<char>(c ^ 0x20);
  return out;
}

template <typename Map>
std::string map_chars(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) {
    size_t start = pos;
    char32_t c = utf8_next(s, pos);
    if (c == kReplacement && pos - start == 1 && static_cast<unsigned char>(s[start]) >= 0x80) {
      out.push_back(s[start]);  // an invalid byte is kept as it is
    } else {
      utf8_append(out, map(c));
    }
  }
  return out;
}

// The end of the run of ASCII bytes from at. Every text a field reads
// passes here, mostly ASCII throughout: eight bytes are told at a time.
size_t ascii_end(std::string_view s, size_t at) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  for (uint64_t word = 0; at + sizeof word <= s.size(); at += sizeof word) {
    std::memcpy(&word, s.data() + at, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (at < s.size() && static_cast<unsigned char>(s[at]) < 0x80) ++at;
  return at;
}

}  // namespace

bool all_ascii(std::string_view text) { return ascii_end(text, 0) == text.size(); }

std::string to_utf8(std::string_view bytes, code_page cp) {
  size_t end = ascii_end(bytes, 0);
  // ASCII is the same bytes in UTF-8.
  if (end == bytes.size()) return std::string(bytes);
  const auto& table = high_half(cp);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  // Runs of ASCII go over in one piece.
  for (size_t at = 0;; end = ascii_end(bytes, at)) {
    out.append(bytes.data() + at, end - at);
    if (end == bytes.size()) return out;
    utf8_append(out, table[static_cast<unsigned char>(bytes[end]) - 0x80]);
    at = end + 1;
  }
}

std::string from_utf8(std::string_view text, code_page cp) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    // ASCII is the same bytes in every code page: runs of it go over in one
    // piece, as in to_utf8.
    const size_t end = ascii_end(text, pos);
    out.append(text.data() + pos, end - pos);
    pos = end;
    if (pos == text.size()) break;
    int b = encode(utf8_next(text, pos), cp);
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

bool fits_code_page(std::string_view text, code_page cp) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (encode(utf8_next(text, pos), cp) < 0) return false;
  }
  return true;
}

std::string lacking_characters(std::string_view text, code_page cp) {
  std::u32string seen;
  std::string lacking;
  for (size_t pos = ascii_end(text, 0); pos < text.size(); pos = ascii_end(text, pos)) {
    const char32_t c = utf8_next(text, pos);
    if (encode(c, cp) >= 0 || seen.find(c) != std::u32string::npos) continue;
    seen.push_back(c);
    utf8_append(lacking, c);
  }
  return lacking;
}

char32_t utf8_next(std::string_view s, size_t& pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  size_t len;
  char32_t c;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  if (pos + len > s.size()) {
    ++pos;
    return kReplacement;
  }
  for (size_t i = 1; i < len; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += len;
  return c;
}

void utf8_append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool utf8_valid(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    size_t start = pos;
    if (utf8_next(s, pos) == kReplacement && pos - start == 1) return false;
  }
  return true;
}

size_t utf8_length(std::string_view s) {
  size_t n = 0;
  for (size_t pos = 0; pos < s.size(); ++n) utf8_next(s, pos);
  return n;
}

size_t utf8_offset(std::string_view s, size_t char_index) {
  size_t pos = 0;
  for (size_t i = 0; i < char_index && pos < s.size(); ++i) utf8_next(s, pos);
  return pos;
}

std::string utf8_copy(std::string_view s, int64_t index, int64_t count) {
  if (index < 1) index = 1;
  if (count <= 0) return {};
  size_t begin = utf8_offset(s, static_cast<size_t>(index - 1));
  size_t end = begin + utf8_offset(s.substr(begin), static_cast<size_t>(count));
  return std::string(s.substr(begin, end - begin));
}

int64_t utf8_pos(std::string_view sub, std::string_view s, int64_t from) {
  if (sub.empty() || from < 1) return 0;
  size_t begin = utf8_offset(s, static_cast<size_t>(from - 1));
  size_t found = s.find(sub, begin);
  if (found == std::string_view::npos) return 0;
  return static_cast<int64_t>(utf8_length(s.substr(0, found))) + 1;
}

std::string utf8_upper(std::string_view s) {
  if (all_ascii(s)) return ascii_mapped(s, 'a', 'z');
  return map_chars(s, [](char32_t c) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))); });
}

std::string utf8_lower(std::string_view s) {
  if (all_ascii(s)) return ascii_mapped(s, 'A', 'Z');
  return map_chars(s, [](char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); });
}

std::string utf8_fold(std::string_view s) {
  if (all_ascii(s)) return ascii_mapped(s, 'A', 'Z');
  return map_chars(s, [](char32_t c) {
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
  });
}

namespace {

// Apart, so that the common comparison keeps a light frame: field lookups
// by name compare a name against many.
[[gnu::noinline]] bool same_folded(std::string_view a, std::string_view b) { return utf8_fold(a) == utf8_fold(b); }

}  // namespace

// Folding maps every character to one character and keeps a byte that is no
// UTF-8: a text ending where the other goes on differs from it, and so do
// two ASCII characters that differ but for case. A character beyond ASCII
// may fold onto an ASCII letter (the Kelvin sign onto "k") or change its
// byte length: the rest from there is compared folded (the ASCII prefix
// ends on a character boundary in both).
bool utf8_fold_equal(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && ascii_unlike(a[0], b[0])) return false;
  const size_t same = ascii_same_prefix(a, b);
  if (same == a.size() || same == b.size()) return a.size() == b.size();
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  if (ascii(a[same]) && ascii(b[same])) return false;
  return same_folded(a.substr(same), b.substr(same));
}

}  // namespace rtl
