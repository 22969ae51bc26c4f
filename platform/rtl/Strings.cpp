/*
 * Works on UTF-8 text: trimming, case change, comparison, search and replace, quoting, and editing
 * by character position. CompareStr, CompareText and SameText look at bytes and fold a-z only,
 * while AnsiCompareStr and AnsiCompareText order by two shared ICU collators, the latter with a
 * shortcut for plain ASCII words. Where a caller gives character positions, the rtl::utf8_
 * functions turn them into byte offsets before a string is cut. Results come back as new strings,
 * except that Delete and Insert change their argument in place.
 */
#include "platform/rtl/Strings.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/CodePage.h"

namespace {

// The cast matters where char is signed: bytes from 0x80 up would be negative there, and trimming
// would eat the ends of words such as "Käse" cut after the "ä".
bool is_blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

using rtl::ascii_lower;
using rtl::ascii_upper;

int sign(int v) { return (v > 0) - (v < 0); }

bool is_ascii_alnum(std::string_view s) {
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// The collator's order of 0-9 and a-z, case ignored: digits before letters,
// each character on its own (no contractions among them).
int alnum_rank(char c) { return c <= '9' ? c - '0' : 10 + (ascii_lower(c) - 'a'); }

// German collators: tertiary strength tells case apart, secondary does not.
// ICU collators are safe to share between threads for comparing.
const icu::Collator& collator(bool ignore_case) {
  // Both collators are built once, during the first call of either kind, and then reused, because
  // creating one is far dearer than a comparison.
  static const std::unique_ptr<icu::Collator> exact = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getGermany(), status));
    c->setStrength(icu::Collator::TERTIARY);
    return c;
  }();
  static const std::unique_ptr<icu::Collator> folded = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getGermany(), status));
    c->setStrength(icu::Collator::SECONDARY);
    return c;
  }();
  return ignore_case ? *folded : *exact;
}

int collate(std::string_view a, std::string_view b, bool ignore_case) {
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = collator(ignore_case).compareUTF8(
      icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
      icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  if (r == UCOL_EQUAL) {
    // Different texts the collator weighs alike still get a stable order.
    return ignore_case ? 0 : sign(a.compare(b));
  }
  return r == UCOL_LESS ? -1 : 1;
}

}  // namespace

std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

// Scanning single bytes cannot split a character: every byte of a multi-byte UTF-8 character is
// 0x80 or above, so none counts as blank.
std::string TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && is_blank(s[n - 1])) --n;
  return std::string(s.substr(0, n));
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = ascii_upper(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = ascii_lower(c);
  return r;
}

std::string AnsiUpperCase(std::string_view s) { return rtl::utf8_upper(s); }
std::string AnsiLowerCase(std::string_view s) { return rtl::utf8_lower(s); }

int CompareStr(std::string_view a, std::string_view b) { return sign(a.compare(b)); }

// Letters are compared in upper case, which decides where the signs between "Z" and "a" go: "_"
// (0x5F) sorts after "b", taken as "B" (0x42). The unsigned casts put non-ASCII bytes after all
// ASCII ones. If one text is the start of the other, the shorter comes first.
int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(ascii_upper(a[i]));
    auto cb = static_cast<unsigned char>(ascii_upper(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Unequal lengths can be refused at once because folding a-z never changes the number of bytes.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

int AnsiCompareStr(std::string_view a, std::string_view b) { return collate(a, b, false); }

// Tries the cheap answers first and leaves the collator for texts with anything but ASCII letters
// and digits. "Item2" against "item10" shares 4 bytes, then ranks 2 against 1 and gives 1: digits
// count one by one, not as a number.
int AnsiCompareText(std::string_view a, std::string_view b) {
  const size_t same = rtl::ascii_same_prefix(a, b);
  if (same == a.size() && same == b.size()) return 0;
  if (!is_ascii_alnum(a) || !is_ascii_alnum(b)) return collate(a, b, true);
  // Equal texts have already returned, so at most one text is used up here; past this line both
  // have a character at index same.
  if (same == a.size() || same == b.size()) return same == a.size() ? -1 : 1;
  return alnum_rank(a[same]) < alnum_rank(b[same]) ? -1 : 1;
}

bool AnsiSameText(std::string_view a, std::string_view b) { return rtl::utf8_fold_equal(a, b); }
bool AnsiSameStr(std::string_view a, std::string_view b) { return a == b; }

std::string StringReplace(std::string_view s, std::string_view old_pattern,
                          std::string_view new_pattern, TReplaceFlags flags) {
  // An empty needle would be found at every position without moving hay_pos on, and with
  // rfReplaceAll the loop would never end.
  if (old_pattern.empty()) return std::string(s);
  // Case-insensitive search runs on upper-cased copies; the simple case
  // mapping can change a character's byte length, so offsets are mapped
  // back by character index.
  const bool ignore_case = (flags & rfIgnoreCase) != 0;
  const std::string hay = ignore_case ? rtl::utf8_upper(s) : std::string(s);
  const std::string needle = ignore_case ? rtl::utf8_upper(old_pattern) : std::string(old_pattern);
  std::string out;
  size_t hay_pos = 0;  // in hay
  size_t src_pos = 0;  // in s, at the same character
  while (true) {
    size_t found = hay.find(needle, hay_pos);
    if (found == std::string::npos) break;
    std::string_view skipped(hay.data() + hay_pos, found - hay_pos);
    std::string_view matched(hay.data() + found, needle.size());
    // Counts the skipped characters in hay, then measures as many in s. For "ıx" and pattern "x",
    // hay is "IX": the match is at byte 1, yet one character of s takes 2 bytes, so skip_src is 2.
    size_t skip_src = rtl::utf8_offset(s.substr(src_pos), rtl::utf8_length(skipped));
    size_t match_src = rtl::utf8_offset(s.substr(src_pos + skip_src), rtl::utf8_length(matched));
    out.append(s.substr(src_pos, skip_src));
    out.append(new_pattern);
    src_pos += skip_src + match_src;
    // The search goes on behind the match and never sees inserted text: replacing every "aa" in
    // "aaa" by "b" gives "ba".
    hay_pos = found + needle.size();
    if (!(flags & rfReplaceAll)) break;
  }
  out.append(s.substr(src_pos));
  return out;
}

std::string QuotedStr(std::string_view s) { return AnsiQuotedStr(s, '\''); }

std::string AnsiQuotedStr(std::string_view s, char quote) {
  std::string r(1, quote);
  for (char c : s) {
    r.push_back(c);
    if (c == quote) r.push_back(quote);
  }
  r.push_back(quote);
  return r;
}

// Text behind the closing quote is dropped: 'ab'cd gives ab. Without a closing quote the whole
// input comes back, opening quote included.
std::string AnsiDequotedStr(std::string_view s, char quote) {
  if (s.empty() || s[0] != quote) return std::string(s);
  std::string r;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == quote) {
      if (i + 1 < s.size() && s[i + 1] == quote) {
        r.push_back(quote);
        ++i;
      } else {
        return r;  // closing quote
      }
    } else {
      r.push_back(s[i]);
    }
  }
  return std::string(s);  // no closing quote
}

int64_t Length(std::string_view s) { return static_cast<int64_t>(rtl::utf8_length(s)); }

std::string Copy(std::string_view s, int64_t index, int64_t count) {
  return rtl::utf8_copy(s, index, count);
}

int64_t Pos(std::string_view sub, std::string_view s) { return rtl::utf8_pos(sub, s, 1); }

int64_t PosEx(std::string_view sub, std::string_view s, int64_t offset) {
  return rtl::utf8_pos(sub, s, offset);
}

// An index below 1 deletes nothing, whereas Insert moves it up to 1. In "Grüße", index 3 and count
// 1 give begin 2 and end 4, since "ü" takes two bytes.
void Delete(std::string& s, int64_t index, int64_t count) {
  if (index < 1 || count <= 0) return;
  size_t begin = rtl::utf8_offset(s, static_cast<size_t>(index - 1));
  size_t end = begin + rtl::utf8_offset(std::string_view(s).substr(begin), static_cast<size_t>(count));
  s.erase(begin, end - begin);
}

void Insert(std::string_view source, std::string& s, int64_t index) {
  if (index < 1) index = 1;
  s.insert(rtl::utf8_offset(s, static_cast<size_t>(index - 1)), source);
}

// A negative count must be caught before the cast, which would turn it into a huge size.
std::string StringOfChar(char c, int64_t count) {
  return count > 0 ? std::string(static_cast<size_t>(count), c) : std::string();
}
