#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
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

TEST(DecimalRounding, NotANumberPassesThrough) {
  EXPECT_TRUE(std::isnan(DecimalRoundDbl(std::nan(""), 2, TVDRRoundingMode::HalfUp)));
  EXPECT_TRUE(std::isinf(DecimalRoundDbl(INFINITY, 2, TVDRRoundingMode::HalfUp)));
  EXPECT_TRUE(IsNAN(std::numeric_limits<long double>::infinity()));
  EXPECT_FALSE(IsNAN(1.0L));
  EXPECT_EQ(VDRRoundingModes[1].Description, "Round to nearest or to even whole number (a.k.a Bankers) ");
}

}  // namespace
