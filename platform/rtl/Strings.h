#pragma once
// Text helpers under the classic runtime's names. Texts are UTF-8; Copy, Pos,
// PosEx, Delete, Insert and Length count characters (code points), as the
// original counted its one-byte characters, so that positions taken from one
// are valid in the others. A byte that is not valid UTF-8 counts as one
// character and is kept as it is.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/Ascii.h"

// Blanks and control characters (bytes up to 0x20) removed.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// a-z / A-Z only.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Every letter by the Unicode simple case mapping ("ä" <-> "Ä"; "ß" stays).
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);

// Ordinal comparisons; the Text forms ignore the case of a-z.
int CompareStr(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
// Comparisons in German dictionary order; the Text forms ignore case.
int AnsiCompareStr(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
bool AnsiSameStr(std::string_view a, std::string_view b);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;
// rfIgnoreCase folds case as AnsiUpperCase does.
std::string StringReplace(std::string_view s, std::string_view old_pattern,
                          std::string_view new_pattern, TReplaceFlags flags);

// 'text' with every ' doubled.
std::string QuotedStr(std::string_view s);
std::string AnsiQuotedStr(std::string_view s, char quote);
// The text inside quotes with doubled quotes made single; s unchanged when it
// does not start with the quote.
std::string AnsiDequotedStr(std::string_view s, char quote);

// Characters; index and count as the original: index < 1 counts from 1,
// anything past the end is cut.
int64_t Length(std::string_view s);
std::string Copy(std::string_view s, int64_t index, int64_t count);
// 1-based character position of sub in s, 0 when absent (or sub empty).
int64_t Pos(std::string_view sub, std::string_view s);
int64_t PosEx(std::string_view sub, std::string_view s, int64_t offset = 1);
void Delete(std::string& s, int64_t index, int64_t count);
void Insert(std::string_view source, std::string& s, int64_t index);

std::string StringOfChar(char c, int64_t count);

namespace rtl {
// How many leading bytes of both texts are ASCII and alike but for the case
// of a-z. Names are mostly ASCII: a comparison without case need not fold
// or collate that part.
// Inline: every lookup of a name by name runs it.
inline size_t ascii_same_prefix(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  size_t i = 0;
  for (; i < n; ++i) {
    const char x = a[i], y = b[i];
    if (static_cast<unsigned char>(x) >= 0x80 || static_cast<unsigned char>(y) >= 0x80) break;
    if (x != y && ascii_upper(x) != ascii_upper(y)) break;
  }
  return i;
}
}  // namespace rtl
