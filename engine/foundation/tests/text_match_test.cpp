#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/VDRCollation.h"
#include "engine/foundation/VDRTextMatch.h"
#include "platform/rtl/CodePage.h"

namespace {

std::string Ansi(std::string_view utf8) { return rtl::utf8_to_cp1252(utf8); }

// Index keys are stored in this order: it must never change.
TEST(Collation, GermanWordOrderIsPinned) {
  const std::vector<std::string> expected = {
      "",       " ",      "_x",     "-",      "!",      "€",      "0",      "1",       "1,5",    "1.5",    "10",
      "2",      "a",      "A",      "ä",      "Ä",      "ab",     "Ab",     "abc",     "Apfel",  "Äpfel",  "Arzt",
      "b",      "bar",    "Bar",    "Bär",    "Barbe",  "Bart",   "co op",  "co-op",   "coop",   "e",      "é",
      "f",      "Mueller", "Mull",  "Muller", "Müller", "O'Neil", "Ol",     "Öl",      "Olaf",   "Oneil",  "Strase",
      "strasse", "Strasse", "Straße", "Übel",  "über",  "Ufer",   "x_",     "Zebra",   "zz"};
  std::vector<std::string> words;
  for (const auto& w : expected) words.push_back(Ansi(w));
  std::mt19937 shuffle(45);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(words.begin(), words.end(), shuffle);
    std::sort(words.begin(), words.end(),
              [](const std::string& a, const std::string& b) { return VDRCompareAnsiText(a, b, false) < 0; });
    std::vector<std::string> got;
    for (const auto& w : words) got.push_back(rtl::cp1252_to_utf8(w));
    ASSERT_EQ(got, expected);
  }
}

TEST(Collation, CaseInsensitiveIgnoresCaseButNotAccents) {
  struct Case {
    const char* left;
    const char* right;
    int sensitive;
    int insensitive;
  };
  const Case cases[] = {
      {"abc", "ABD", -1, -1},
      {"Bar", "bar", 1, 0},       {"Müller", "MÜLLER", -1, 0}, {"Straße", "STRASSE", 1, 1}, {"STRASSE", "strasse", 1, 0},
      {"Müller", "Muller", 1, 1}, {"abc", "abc", 0, 0},        {"a b", "ab", -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " / " + c.right);
    EXPECT_EQ(VDRCompareAnsiText(Ansi(c.left), Ansi(c.right), false), c.sensitive);
    EXPECT_EQ(VDRCompareAnsiText(Ansi(c.right), Ansi(c.left), false), -c.sensitive);
    EXPECT_EQ(VDRCompareAnsiText(Ansi(c.left), Ansi(c.right), true), c.insensitive);
    EXPECT_EQ(VDRCompareWideText(Utf8ToWide(c.left), Utf8ToWide(c.right), true), c.insensitive);
  }
}

TEST(Collation, CodePageConversions) {
  EXPECT_EQ(AnsiToWide("\x80\xE4\x41"), u"€äA");
  EXPECT_EQ(WideToAnsi(u"€äA\u0416"), "\x80\xE4\x41?");
  EXPECT_EQ(WideToUtf8(Utf8ToWide("a😀ß")), "a😀ß");
  EXPECT_EQ(Utf8ToWide("😀").size(), 2u);
}

// Every single UTF-16 code unit, and texts mixing plain ASCII with
// characters beyond it, narrow exactly as through UTF-8 and the code page.
TEST(Collation, NarrowingEveryCharacterMatchesTheCodePage) {
  const auto reference = [](std::u16string_view Text) { return rtl::utf8_to_cp1252(WideToUtf8(Text)); };
  for (uint32_t c = 0; c <= 0xFFFF; ++c) {
    const std::u16string one(1, static_cast<char16_t>(c));
    ASSERT_EQ(WideToAnsi(one), reference(one)) << "U+" << std::hex << c;
  }
  std::u16string ascii;
  for (char16_t c = 0; c < 0x80; ++c) ascii += c;
  const std::u16string texts[] = {ascii, u"", u"Kunde 0042", u"M\u00fcller", u"\u0080", u"a\u00ff", u"x\U0001F600y",
                                  u"\xD800z", u"z\xDC00", u"Stra\u00dfe \u20ac"};
  for (const std::u16string& text : texts) EXPECT_EQ(WideToAnsi(text), reference(text));
}

// UTF-8 narrows straight to the code page exactly where the way through
// UTF-16 and back gives the same text: every character, on its own and
// after ASCII, a character beyond the 16 bits, and broken UTF-8.
TEST(Collation, NarrowingUtf8ExactlyAgreesWithTheRoundTrip) {
  const auto through_wide = [](std::string_view Text) -> std::optional<std::string> {
    const std::u16string wide = Utf8ToWide(Text);
    const std::string narrow = WideToAnsi(wide);
    if (AnsiToWide(narrow) != wide) return std::nullopt;
    return narrow;
  };
  std::vector<std::string> texts = {"Kunde 0042", "M\xc3\xbcller", "Stra\xc3\x9f" "e \xe2\x82\xac", "x\xf0\x9f\x98\x80y",
                                    "\xff", "a\xc3", "\xc3\x28", "\xe2\x82"};
  for (char32_t c = 1; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string text = "a";
    rtl::utf8_append(text, c);
    texts.push_back(text);
  }
  for (const std::string& text : texts) ASSERT_EQ(Utf8ToAnsiExactly(text), through_wide(text)) << text;
  EXPECT_EQ(Utf8ToAnsiExactly("M\xc3\xbcller"), "M\xfcller");
  EXPECT_EQ(Utf8ToAnsiExactly(std::string("M\xc3\xbc\0x", 5)), std::nullopt);
}

TEST(LikeMatch, PatternTable) {
  struct Case {
    const char* str;
    const char* pattern;
    bool caseInsensitive;
    bool matches;
  };
  const Case cases[] = {
      {"abc", "a%", false, true},   {"abc", "%c", false, true},    {"abc", "_b_", false, true},
      {"abc", "%", false, true},    {"abc", "abc", false, true},   {"abc", "ab", false, false},
      {"abc", "%b", false, false},  {"", "%", false, true},        {"", "", false, true},
      {"", "_", false, false},      {"", "a", false, false},       {"a", "", false, false},
      {"a", "a%%", false, true},    {"a", "a%%%", false, true},    {"a", "%%", false, true},
      {"ab", "a%%b", false, true},  {"a", "a%_", false, false},    {"ABC", "a%", true, true},
      {"ABC", "a%", false, false},  {"Äpfel", "ä%", true, true},   {"Äpfel", "a%", true, false},
      {"xyzabc", "%a%c", false, true}, {"abcabd", "%abd", false, true}, {"abd", "%abc%", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.str) + " LIKE " + c.pattern);
    EXPECT_EQ(IsStrMatchPattern(Ansi(c.str), Ansi(c.pattern), false, '\\', c.caseInsensitive), c.matches);
    EXPECT_EQ(IsWideStrMatchPattern(Utf8ToWide(c.str), Utf8ToWide(c.pattern), false, u'\\', c.caseInsensitive),
              c.matches);
  }
}

TEST(LikeMatch, EscapeTakesTheNextCharacterLiterally) {
  EXPECT_TRUE(IsStrMatchPattern("100%", "100\\%", true, '\\', false));
  EXPECT_FALSE(IsStrMatchPattern("1000", "100\\%", true, '\\', false));
  EXPECT_TRUE(IsStrMatchPattern("a_b", "a\\_b", true, '\\', false));
  EXPECT_FALSE(IsStrMatchPattern("axb", "a\\_b", true, '\\', false));
  EXPECT_TRUE(IsStrMatchPattern("100%x", "100\\%%", true, '\\', false));
  // Without UseEscape the backslash is an ordinary character.
  EXPECT_FALSE(IsStrMatchPattern("100%", "100\\%", false, '\\', false));
  EXPECT_TRUE(IsWideStrMatchPattern(u"50%", u"50!%", true, u'!', false));
}

TEST(LikeMatch, LongTextDoesNotExhaustTheStack) {
  const std::string text(2000000, 'x');
  EXPECT_TRUE(IsStrMatchPattern(text, "x%x", false, '\\', false));
  EXPECT_FALSE(IsStrMatchPattern(text + "y", std::string(2000000, '_'), false, '\\', false));
}

// The matcher as it was before it became iterative: recursion at "%", so a
// pattern of many "%" overflowed the stack and backtracking was exponential.
// Kept as the reference for results.
template <class Char>
bool ReferenceMatch(std::basic_string_view<Char> Str, std::basic_string_view<Char> Pattern, bool UseEscape,
                    Char EscapeChar, bool CaseInsensitive) {
  for (;;) {
    if (!Pattern.empty() && Pattern.find_first_not_of(Char('%')) == Pattern.npos) return true;
    if (Str.empty()) return Pattern.empty();
    if (Pattern.empty()) return false;
    const Char p = Pattern.front();
    if (p == Char('%')) {
      for (size_t i = 0; i < Str.size(); ++i)
        if (ReferenceMatch(Str.substr(i), Pattern.substr(1), UseEscape, EscapeChar, CaseInsensitive)) return true;
      return false;
    }
    size_t used = 1;
    if (p != Char('_')) {
      Char literal = p;
      if (UseEscape && p == EscapeChar && Pattern.size() > 1) {
        literal = Pattern[1];
        used = 2;
      }
      const int order = sizeof(Char) == 1
                            ? VDRCompareAnsiText(std::string_view(reinterpret_cast<const char*>(&literal), 1),
                                                 std::string_view(reinterpret_cast<const char*>(Str.data()), 1),
                                                 CaseInsensitive)
                            : VDRCompareWideText(std::u16string_view(reinterpret_cast<const char16_t*>(&literal), 1),
                                                 std::u16string_view(reinterpret_cast<const char16_t*>(Str.data()), 1),
                                                 CaseInsensitive);
      if (literal != Str.front() && order != 0) return false;
    }
    Str.remove_prefix(1);
    Pattern.remove_prefix(used);
  }
}

// Every word of up to Length letters of Alphabet.
std::vector<std::string> Words(const std::string& Alphabet, size_t Length) {
  std::vector<std::string> words = {""};
  for (size_t from = 0; words.back().size() < Length;) {
    const size_t to = words.size();
    for (size_t k = from; k < to; ++k)
      for (char c : Alphabet) words.push_back(words[k] + c);
    from = to;
  }
  return words;
}

// Every text and pattern of a few letters, with "%", "_", an escape
// character, a second letter that differs only in case and one that equals
// another only without accents: same results as before, both widths.
TEST(LikeMatch, SameResultsAsTheRecursiveMatcher) {
  const std::vector<std::string> texts = Words(Ansi("aAä!"), 4);
  const std::vector<std::string> patterns = Words(Ansi("a%_!Ä"), 4);
  for (const bool escape : {false, true})
    for (const bool caseInsensitive : {false, true})
      for (const std::string& text : texts)
        for (const std::string& pattern : patterns) {
          const bool expected = ReferenceMatch<char>(text, pattern, escape, '!', caseInsensitive);
          ASSERT_EQ(IsStrMatchPattern(text, pattern, escape, '!', caseInsensitive), expected)
              << rtl::cp1252_to_utf8(text) << " LIKE " << rtl::cp1252_to_utf8(pattern) << " escape " << escape
              << " case-insensitive " << caseInsensitive;
          const std::u16string wideText = AnsiToWide(text), widePattern = AnsiToWide(pattern);
          ASSERT_EQ(IsWideStrMatchPattern(wideText, widePattern, escape, u'!', caseInsensitive), expected)
              << rtl::cp1252_to_utf8(text) << " LIKE " << rtl::cp1252_to_utf8(pattern);
        }
}

// Texts of the code page compare as their UTF-16 forms do through the
// collator, whether the first differing character decides or the collator
// must: every pair of single characters; every pair of short words of
// letters that differ in case, accent or umlaut, with a contraction ("l·"),
// an expansion ("ß"), a blank and a digit; and the prefixes and names a
// LIKE range of an index compares, with the probes that find its upper
// bound (any character before "z" against every digit and letter).
TEST(Collation, CodePageTextsOrderAsTheirWideForms) {
  const auto expectSameOrder = [](const std::vector<std::string>& texts) {
    std::vector<std::u16string> wide;
    for (const std::string& text : texts) wide.push_back(AnsiToWide(text));
    for (const bool caseInsensitive : {false, true})
      for (size_t l = 0; l < texts.size(); ++l)
        for (size_t r = 0; r < texts.size(); ++r)
          ASSERT_EQ(VDRCompareAnsiText(texts[l], texts[r], caseInsensitive),
                    VDRCompareWideText(wide[l], wide[r], caseInsensitive))
              << rtl::cp1252_to_utf8(texts[l]) << " / " << rtl::cp1252_to_utf8(texts[r]) << " case-insensitive "
              << caseInsensitive;
  };
  std::vector<std::string> characters;
  for (int b = 1; b < 256; ++b) characters.emplace_back(1, static_cast<char>(b));
  expectSameOrder(characters);
  expectSameOrder(Words(Ansi("aAälL·sßü 1"), 3));
  std::vector<std::string> names;
  for (const char* name : {"Müller 12", "Müller 120", "Müller 1", "Müller", "Müller 12·", "Mueller 12", "MÜLLER 12",
                           "müller 12", "Muller 12", "Müll", "Mull", "Mü", "M", "Meyer 3", "Schmidt 105",
                           "Schmidt 1050", "Straße 3", "Strasse 3", "STRASSE 3", "Strase", "Öl 7", "Ol 7", "Øl 7",
                           "Æble", "Aeble", "Ll·a", "L·la", "\x01Müller", "Müller\x01", "Müller-Lüdenscheidt", ""})
    names.push_back(Ansi(name));
  expectSameOrder(names);
  std::vector<std::string> probes = Words("0123456789abcdefghijklmnopqrstuvwxyz", 1);
  for (int b = 1; b < 256; ++b) probes.push_back(std::string(1, static_cast<char>(b)) + "z");
  expectSameOrder(probes);
}

// Escape characters that are themselves wildcards stay wildcards; an escape
// at the end of the pattern is a literal.
TEST(LikeMatch, EscapeCharacterThatIsAWildcardOrLast) {
  struct Case {
    const char* str;
    const char* pattern;
    char escape;
  };
  const Case cases[] = {{"ab", "%%", '%'}, {"a%", "a%%", '%'},  {"ab", "a_", '_'},  {"a_", "a__", '_'},
                        {"a!", "a!", '!'}, {"a", "a!", '!'},    {"a!x", "a!!%", '!'}, {"ax", "a!x", '!'},
                        {"a%b", "%!%%", '!'}, {"ab", "%!%%", '!'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.str) + " LIKE " + c.pattern + " ESCAPE " + c.escape);
    EXPECT_EQ(IsStrMatchPattern(c.str, c.pattern, true, c.escape, false),
              ReferenceMatch<char>(c.str, c.pattern, true, c.escape, false));
  }
}

// Patterns that made the recursive matcher backtrack for minutes or
// overflow the stack.
TEST(LikeMatch, ManyPercentSignsNeitherRecurseNorBacktrack) {
  const std::string text(100000, 'a');
  std::string manyRuns;
  for (int k = 0; k < 512 * 1024; ++k) manyRuns += "%a";
  EXPECT_FALSE(IsStrMatchPattern(text, manyRuns + "b", false, '\\', false));
  EXPECT_FALSE(IsStrMatchPattern(text, "%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%b", false, '\\', false));
  EXPECT_TRUE(IsStrMatchPattern(text, "%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%", false, '\\', false));
  EXPECT_FALSE(IsWideStrMatchPattern(std::u16string(text.size(), u'a'), u"%a%a%a%a%a%a%a%a%a%a%_b", false, u'\\',
                                     false));
}

TEST(WideCase, MapsEveryCharacterAndKeepsLength) {
  EXPECT_EQ(WideUpperCase(u"äöü straße é"), u"ÄÖÜ STRAßE É");
  EXPECT_EQ(WideLowerCase(u"ÄÖÜ STRAßE É"), u"äöü straße é");
  EXPECT_EQ(WideUpperCase(u""), u"");
  EXPECT_EQ(WideUpperCase(u"𐐨"), u"𐐀");  // outside the basic plane
}

// Every mode on values that lie on a rounding boundary (2.675 only within
// the tolerance: its nearest double is 2.67499999999999982...).
TEST(DecimalRounding, EveryModeOnTheBoundaries) {
  struct Row {
    double value;
    int digits;
    // None, HalfEven, HalfPos, HalfNeg, HalfDown, HalfUp, RndNeg, RndPos, RndDown, RndUp
    std::array<double, 10> expected;
  };
  const Row rows[] = {
      {2.675, 2, {2.675, 2.68, 2.68, 2.67, 2.67, 2.68, 2.67, 2.68, 2.67, 2.68}},
      {-2.675, 2, {-2.675, -2.68, -2.67, -2.68, -2.67, -2.68, -2.68, -2.67, -2.67, -2.68}},
      {0.5, 0, {0.5, 0, 1, 0, 0, 1, 0, 1, 0, 1}},
      {-0.5, 0, {-0.5, 0, 0, -1, 0, -1, -1, 0, 0, -1}},
      {2.5, 0, {2.5, 2, 3, 2, 2, 3, 2, 3, 2, 3}},
      {1.5, 0, {1.5, 2, 2, 1, 1, 2, 1, 2, 1, 2}},
      {2.1, 0, {2.1, 2, 2, 2, 2, 2, 2, 3, 2, 3}},
      {-2.1, 0, {-2.1, -2, -2, -2, -2, -2, -3, -2, -2, -3}},
      {3.0, 0, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
      {1250, -2, {1250, 1200, 1300, 1200, 1200, 1300, 1200, 1300, 1200, 1300}},
      {1234.5, -2, {1234.5, 1200, 1200, 1200, 1200, 1200, 1200, 1300, 1200, 1300}},
  };
  for (const auto& row : rows) {
    for (size_t mode = 0; mode < row.expected.size(); ++mode) {
      SCOPED_TRACE(std::to_string(row.value) + " to " + std::to_string(row.digits) + " digits, " +
                   std::string(VDRRoundingModes[mode].Name));
      EXPECT_DOUBLE_EQ(DecimalRoundDbl(row.value, row.digits, static_cast<TVDRRoundingMode>(mode)), row.expected[mode]);
    }
  }
  EXPECT_DOUBLE_EQ(DecimalRoundDbl(2.665, 2, TVDRRoundingMode::HalfEven), 2.66);
  EXPECT_DOUBLE_EQ(DecimalRoundDbl(1350, -2, TVDRRoundingMode::HalfEven), 1400);
  EXPECT_DOUBLE_EQ(DecimalRoundDbl(2.671, 2, TVDRRoundingMode::RndUp), 2.68);
}

// Digits beyond what a double holds change nothing: the results match the
// unbounded rounding wherever that one is finite, and stay numbers where it
// overflowed to NaN.
TEST(DecimalRounding, DigitsBeyondADoubleChangeNothing) {
  const long double tolerance = std::bit_cast<double>(uint64_t{0x3CC3C0000001E5EDull});
  const double values[] = {123.456, -2.675, 4.9406564584124654e-324, 2.2250738585072014e-308, 1e-300, 0.1, 1e20,
                           -1.7e308, 12345678901234567.0, 0.0};
  for (const double value : values)
    for (int mode = 1; mode < 10; ++mode)
      for (const int digits : {-4600, -1000, -400, -350, -343, -330, -309, 309, 330, 343, 350, 400, 1000, 4600}) {
        SCOPED_TRACE(std::to_string(value) + " to " + std::to_string(digits) + " digits, mode " + std::to_string(mode));
        const double unbounded =
            static_cast<double>(DecimalRound(value, digits, tolerance, static_cast<TVDRRoundingMode>(mode)));
        const double bounded = DecimalRoundDbl(value, digits, static_cast<TVDRRoundingMode>(mode));
        ASSERT_TRUE(unbounded == bounded || (std::isnan(unbounded) && !std::isnan(bounded)))
            << unbounded << " / " << bounded;
      }
  for (const int digits : {100000, std::numeric_limits<int>::max(), -100000, std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(digits);
    EXPECT_EQ(DecimalRoundDbl(123.456, digits, TVDRRoundingMode::HalfUp),
              DecimalRoundDbl(123.456, digits > 0 ? 400 : -400, TVDRRoundingMode::HalfUp));
    EXPECT_FALSE(std::isnan(DecimalRoundDbl(-2.675, digits, TVDRRoundingMode::HalfEven)));
  }
}

TEST(DecimalRounding, NotANumberPassesThrough) {
  EXPECT_TRUE(std::isnan(DecimalRoundDbl(std::nan(""), 2, TVDRRoundingMode::HalfUp)));
  EXPECT_TRUE(std::isinf(DecimalRoundDbl(INFINITY, 2, TVDRRoundingMode::HalfUp)));
  EXPECT_TRUE(IsNAN(std::numeric_limits<long double>::infinity()));
  EXPECT_FALSE(IsNAN(1.0L));
  EXPECT_EQ(VDRRoundingModes[1].Description, "Round to nearest or to even whole number (a.k.a Bankers) ");
}

}  // namespace
