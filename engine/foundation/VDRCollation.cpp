#include "engine/foundation/VDRCollation.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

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

// The collation compares all primary weights of two texts before anything
// else, so the first character in which they differ decides alone when its
// first primary weights differ, or when one text ends there and the other
// goes on with a primary weight. That holds for a character of the code
// page that no contraction joins to the one before, and whose weights no
// contraction with the one after replaces. Index keys compare through this
// all the time, and most decide here without the collator.
class AnsiFirstPrimaries {
 public:
  static constexpr int kUndecided = 2;

  AnsiFirstPrimaries();
  // -1, 0, 1, or kUndecided when only the collator can tell.
  int Compare(std::string_view Left, std::string_view Right) const;

 private:
  // The rank of the character at At among first primary weights, 0 when it
  // decides nothing alone.
  uint8_t RankAt(std::string_view Text, size_t At) const {
    const uint8_t rank = rank_[static_cast<unsigned char>(Text[At])];
    return At + 1 < Text.size() && joins_previous_[static_cast<unsigned char>(Text[At + 1])] ? 0 : rank;
  }

  std::array<uint8_t, 256> rank_{};
  // A later character of a contraction the code page can spell.
  std::array<bool, 256> joins_previous_{};
};

struct SetCloser {
  void operator()(USet* s) const { uset_close(s); }
};
struct ElementsCloser {
  void operator()(UCollationElements* e) const { ucol_closeElements(e); }
};

// Every character but the first of each contraction (and of each text a
// mapping depends on) that a text of the code page can hold.
std::array<bool, 256> JoinsPrevious(const UCollator* Collator) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<USet, SetCloser> contractions(uset_openEmpty());
  ucol_getContractionsAndExpansions(Collator, contractions.get(), nullptr, true, &status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("German collation contractions: ") + u_errorName(status));
  const auto& table = AnsiTable();
  const auto spells = [&](char16_t c) { return std::find(table.begin(), table.end(), c) != table.end(); };
  std::array<bool, 256> joins{};
  std::u16string text;
  for (int32_t item = 0; item < uset_getItemCount(contractions.get()); ++item) {
    UChar32 start, end;
    status = U_ZERO_ERROR;
    text.resize(uset_getItem(contractions.get(), item, &start, &end, nullptr, 0, &status));
    if (text.empty()) continue;
    status = U_ZERO_ERROR;
    uset_getItem(contractions.get(), item, &start, &end, text.data(), static_cast<int32_t>(text.size()), &status);
    if (!std::all_of(text.begin(), text.end(), spells)) continue;
    for (size_t b = 0; b < table.size(); ++b)
      if (std::find(text.begin() + 1, text.end(), table[b]) != text.end()) joins[b] = true;
  }
  return joins;
}

// Whether the character has exactly one primary weight among its
// collation elements (a long weight's continuation is part of it).
bool HasOnePrimary(const UCollator* Collator, char16_t Character) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UCollationElements, ElementsCloser> elements(ucol_openElements(Collator, &Character, 1, &status));
  if (U_FAILURE(status)) throw std::runtime_error(std::string("German collation elements: ") + u_errorName(status));
  int primaries = 0;
  for (int32_t element; (element = ucol_next(elements.get(), &status)) != UCOL_NULLORDER && U_SUCCESS(status);) {
    const bool continuation = (element & 0xC0) == 0xC0;
    if (!continuation && ucol_primaryOrder(element) != 0) ++primaries;
  }
  return U_SUCCESS(status) && primaries == 1;
}

}  // namespace

namespace {

// Setting the table up goes through every contraction of the collation and
// costs as much as some ten thousand comparisons through the collator: a
// process that compares a few hundred texts (one that makes a company)
// leaves them to the collator, one that compares more sets the table up.
constexpr uint32_t kComparisonsBeforeFirstPrimaries = 4096;

const AnsiFirstPrimaries* FirstPrimaries() {
  static std::atomic<uint32_t> comparisons{0};
  if (comparisons.load(std::memory_order_relaxed) < kComparisonsBeforeFirstPrimaries) {
    comparisons.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
  }
  // Strength changes no primary weight and no contraction: one table serves
  // both collators.
  static const AnsiFirstPrimaries firstPrimaries;
  return &firstPrimaries;
}

}  // namespace

int VDRCompareAnsiText(std::string_view Left, std::string_view Right, bool CaseInsensitive) {
  // The first primaries find equal texts too (the same bytes are equal at
  // any strength): a key search would otherwise pass each pair twice.
  if (const AnsiFirstPrimaries* firstPrimaries = FirstPrimaries()) {
    const int decided = firstPrimaries->Compare(Left, Right);
    if (decided != AnsiFirstPrimaries::kUndecided) return decided;
  } else if (!CaseInsensitive && Left == Right) {
    return 0;
  }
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

AnsiFirstPrimaries::AnsiFirstPrimaries() {
  const UCollator* collator = Collator(false);
  joins_previous_ = JoinsPrevious(collator);
  const auto& table = AnsiTable();
  std::vector<int> deciding;
  for (int b = 1; b < 256; ++b)
    if (!joins_previous_[static_cast<size_t>(b)] && HasOnePrimary(collator, table[static_cast<size_t>(b)]))
      deciding.push_back(b);
  // With one primary weight each, the order of the characters alone at
  // primary strength is the order of those weights.
  const CollatorPtr primary = OpenGerman(UCOL_PRIMARY);
  const auto order = [&](int a, int b) {
    const char16_t x = table[static_cast<size_t>(a)], y = table[static_cast<size_t>(b)];
    return ucol_strcoll(primary.get(), &x, 1, &y, 1);
  };
  std::sort(deciding.begin(), deciding.end(), [&](int a, int b) { return order(a, b) == UCOL_LESS; });
  uint8_t rank = 0;
  for (size_t k = 0; k < deciding.size(); ++k) {
    if (k == 0 || order(deciding[k - 1], deciding[k]) != UCOL_EQUAL) ++rank;
    rank_[static_cast<size_t>(deciding[k])] = rank;
  }
}

// Keys of one index often share long beginnings: eight bytes a step.
size_t CommonPrefixLength(std::string_view Left, std::string_view Right) {
  const size_t n = std::min(Left.size(), Right.size());
  size_t at = 0;
  for (uint64_t l, r; at + sizeof l <= n; at += sizeof l) {
    std::memcpy(&l, Left.data() + at, sizeof l);
    std::memcpy(&r, Right.data() + at, sizeof r);
    if (l != r) break;
  }
  while (at < n && Left[at] == Right[at]) ++at;
  return at;
}

int AnsiFirstPrimaries::Compare(std::string_view Left, std::string_view Right) const {
  const size_t at = CommonPrefixLength(Left, Right);
  const bool leftEnds = at == Left.size(), rightEnds = at == Right.size();
  if (leftEnds && rightEnds) return 0;
  if (leftEnds) return RankAt(Right, at) != 0 ? -1 : kUndecided;
  if (rightEnds) return RankAt(Left, at) != 0 ? 1 : kUndecided;
  const uint8_t left = RankAt(Left, at), right = RankAt(Right, at);
  if (left == 0 || right == 0 || left == right) return kUndecided;
  return left < right ? -1 : 1;
}

}  // namespace

std::u16string AnsiToWide(std::string_view Text) {
  const auto& table = AnsiTable();
  std::u16string out(Text.size(), u'\0');
  for (size_t i = 0; i < Text.size(); ++i) out[i] = table[static_cast<unsigned char>(Text[i])];
  return out;
}

namespace {

// Each character of the code page's upper half with the byte it narrows to
// through UTF-8 and the code page, where that is the byte it came from;
// sorted by character. German text narrows here, not through UTF-8.
using narrowed_character = std::pair<char16_t, unsigned char>;
const std::vector<narrowed_character>& NarrowTable() {
  static const std::vector<narrowed_character> table = [] {
    std::vector<narrowed_character> t;
    const auto& wide = AnsiTable();
    for (int b = 0x80; b < 0x100; ++b) {
      const char16_t c = wide[static_cast<size_t>(b)];
      const std::string narrowed = rtl::utf8_to_cp1252(WideToUtf8(std::u16string_view(&c, 1)));
      if (narrowed.size() == 1 && static_cast<unsigned char>(narrowed[0]) == b)
        t.emplace_back(c, static_cast<unsigned char>(b));
    }
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

}  // namespace

std::optional<std::string> Utf8ToAnsiExactly(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  const auto& table = NarrowTable();
  for (size_t pos = 0; pos < Text.size();) {
    const unsigned char b = static_cast<unsigned char>(Text[pos]);
    if (b == 0) return std::nullopt;
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++pos;
      continue;
    }
    const char32_t c = rtl::utf8_next(Text, pos);
    const auto found = std::lower_bound(table.begin(), table.end(), c,
                                        [](const narrowed_character& Entry, char32_t Key) { return Entry.first < Key; });
    if (found == table.end() || found->first != c) return std::nullopt;
    out.push_back(static_cast<char>(found->second));
  }
  return out;
}

std::string WideToAnsi(std::u16string_view Text) {
  // Plain ASCII, most keys and names, is the same bytes in the code page.
  std::string out(Text.size(), '\0');
  const auto& table = NarrowTable();
  for (size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (c < 0x80) {
      out[i] = static_cast<char>(c);
      continue;
    }
    const auto found = std::lower_bound(table.begin(), table.end(), c,
                                        [](const narrowed_character& Entry, char16_t Key) { return Entry.first < Key; });
    // Anything else (a character the code page lacks, a surrogate) takes
    // the whole text the long way.
    if (found == table.end() || found->first != c) return rtl::utf8_to_cp1252(WideToUtf8(Text));
    out[i] = static_cast<char>(found->second);
  }
  return out;
}
