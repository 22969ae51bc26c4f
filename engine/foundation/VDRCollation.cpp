#include "engine/foundation/VDRCollation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include "platform/rtl/CodePage.h"

namespace {

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

CollatorPtr OpenGerman(UCollationStrength Strength) {
  UErrorCode status = U_ZERO_ERROR;
  CollatorPtr c(ucol_open("de", &status));
  if (U_FAILURE(status)) throw std::runtime_error(std::string("German collation unavailable: ") + u_errorName(status));
  ucol_setStrength(c.get(), Strength);
  // Punctuation and blanks take part in the order (they are not skipped).
  ucol_setAttribute(c.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
  ucol_setAttribute(c.get(), UCOL_CASE_FIRST, UCOL_LOWER_FIRST, &status);
  ucol_setAttribute(c.get(), UCOL_NORMALIZATION_MODE, UCOL_OFF, &status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("German collation attributes: ") + u_errorName(status));
  return c;
}

// Collators are safe to share for comparing once set up.
const UCollator* Collator(bool CaseInsensitive) {
  static const CollatorPtr caseSensitive = OpenGerman(UCOL_TERTIARY);
  static const CollatorPtr caseInsensitive = OpenGerman(UCOL_SECONDARY);
  return CaseInsensitive ? caseInsensitive.get() : caseSensitive.get();
}

}  // namespace

int VDRCompareWideText(std::u16string_view Left, std::u16string_view Right, bool CaseInsensitive) {
  if (!CaseInsensitive && Left == Right) return 0;
  const auto r = ucol_strcoll(Collator(CaseInsensitive), Left.data(), static_cast<int32_t>(Left.size()), Right.data(),
                              static_cast<int32_t>(Right.size()));
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

namespace {
const std::array<char16_t, 256>& AnsiTable();
}  // namespace

int VDRCompareAnsiText(std::string_view Left, std::string_view Right, bool CaseInsensitive) {
  if (!CaseInsensitive && Left == Right) return 0;
  // Index keys are short: they are widened on the stack, where two strings
  // on the heap per comparison were a good part of a text key search.
  constexpr size_t kOnStack = 128;
  if (Left.size() > kOnStack || Right.size() > kOnStack)
    return VDRCompareWideText(AnsiToWide(Left), AnsiToWide(Right), CaseInsensitive);
  const auto& table = AnsiTable();
  std::array<char16_t, kOnStack> left, right;
  for (size_t i = 0; i < Left.size(); ++i) left[i] = table[static_cast<unsigned char>(Left[i])];
  for (size_t i = 0; i < Right.size(); ++i) right[i] = table[static_cast<unsigned char>(Right[i])];
  return VDRCompareWideText(std::u16string_view(left.data(), Left.size()),
                            std::u16string_view(right.data(), Right.size()), CaseInsensitive);
}

std::u16string Utf8ToWide(std::string_view Text) {
  std::u16string out;
  out.reserve(Text.size());
  for (size_t pos = 0; pos < Text.size();) {
    const char32_t c = rtl::utf8_next(Text, pos);
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string WideToUtf8(std::u16string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    char32_t c = Text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (Text[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;  // a lone surrogate
    rtl::utf8_append(out, c);
  }
  return out;
}

namespace {

// Every byte of the code page as its UTF-16 character, taken once from the
// runtime's code page table (index keys compare through this often).
const std::array<char16_t, 256>& AnsiTable() {
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const std::u16string wide = Utf8ToWide(rtl::cp1252_to_utf8(std::string_view(&byte, 1)));
      t[static_cast<size_t>(b)] = wide.empty() ? u'?' : wide[0];
    }
    return t;
  }();
  return table;
}

}  // namespace

std::u16string AnsiToWide(std::string_view Text) {
  const auto& table = AnsiTable();
  std::u16string out(Text.size(), u'\0');
  for (size_t i = 0; i < Text.size(); ++i) out[i] = table[static_cast<unsigned char>(Text[i])];
  return out;
}

std::string WideToAnsi(std::u16string_view Text) {
  // Plain ASCII, most keys and names, is the same bytes in the code page.
  if (std::all_of(Text.begin(), Text.end(), [](char16_t c) { return c < 0x80; }))
    return std::string(Text.begin(), Text.end());
  return rtl::utf8_to_cp1252(WideToUtf8(Text));
}
