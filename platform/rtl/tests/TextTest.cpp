#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Strings.h"

namespace {

using rtl::code_page;

const std::string kGerman = "M\xC3\xBCller \xC2\xA7 \xE2\x82\xAC \xE2\x80\x9EGr\xC3\xBC\xC3\x9F" "e\xE2\x80\x9C";  // Müller § € „Grüße“

TEST(CodePages, GermanTextSurvivesWindows1252) {
  std::string bytes = rtl::utf8_to_cp1252(kGerman);
  EXPECT_EQ(bytes, "M\xFCller \xA7 \x80 \x84Gr\xFC\xDF" "e\x93");
  EXPECT_EQ(rtl::cp1252_to_utf8(bytes), kGerman);
  EXPECT_TRUE(rtl::fits_code_page(kGerman, code_page::windows_1252));
}

TEST(CodePages, UnmappableBecomesQuestionMark) {
  struct {
    code_page cp;
    const char* text;
    const char* bytes;
  } cases[] = {
      {code_page::windows_1252, "\xCE\xA9", "?"},                 // Ω
      {code_page::windows_1252, "a\xF0\x9F\x98\x80" "b", "a?b"},  // emoji
      {code_page::cp437, "\xE2\x82\xAC", "?"},                    // € has no DOS byte
      {code_page::cp437, "\xCE\xA9", "\xEA"},                     // but Ω has one in 437
      {code_page::cp850, "\xCE\xA9", "?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rtl::from_utf8(c.text, c.cp), c.bytes) << c.text;
  }
  EXPECT_FALSE(rtl::fits_code_page("\xCE\xA9", code_page::windows_1252));
}

// What a code page lacks of a text: each character once, in the order it
// first appears; umlauts, the euro sign and typographic quotes are held.
TEST(CodePages, LackingCharactersAreNamedOnce) {
  struct {
    code_page cp;
    std::string text;
    std::string lacking;
  } cases[] = {
      {code_page::windows_1252, "", ""},
      {code_page::windows_1252, kGerman, ""},
      {code_page::windows_1252, "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x98\xD0\xB2 M\xC3\xBCller",
       "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"},                                    // Иван Ив Müller
      {code_page::windows_1252, "a\xF0\x9F\x98\x80" "b\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // emoji twice
      {code_page::windows_1252, "x\xFFy", "\xEF\xBF\xBD"},                            // invalid byte: U+FFFD
      {code_page::cp437, "\xE2\x82\xAC\xCE\xA9", "\xE2\x82\xAC"},                     // € lacks, Ω is held
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rtl::lacking_characters(c.text, c.cp), c.lacking) << c.text;
    EXPECT_EQ(rtl::fits_code_page(c.text, c.cp), c.lacking.empty()) << c.text;
  }
}

// Plain ASCII before, between and after other characters, in every code
// page: the ASCII goes over as it is, the others as their bytes or "?".
TEST(CodePages, AsciiRunsAroundOtherCharactersKeepTheirPlaces) {
  struct {
    code_page cp;
    std::string text;
    std::string bytes;
  } cases[] = {
      {code_page::windows_1252, "", ""},
      {code_page::windows_1252, "Name 17, Bonn", "Name 17, Bonn"},
      {code_page::windows_1252, "\xC3\x9C" "ber", "\xDC" "ber"},
      {code_page::windows_1252, "Stra\xC3\x9F" "e", "Stra\xDF" "e"},
      {code_page::windows_1252, "Gr\xC3\xBC\xC3\x9F", "Gr\xFC\xDF"},
      {code_page::windows_1252, "a\xCE\xA9" "b\xE2\x82\xAC" "c", "a?b\x80" "c"},
      {code_page::cp437, "M\xC3\xBCller 7", "M\x81ller 7"},
      {code_page::cp850, "x\xE2\x82\xAC" "y", "x?y"},
  };
  for (const auto& c : cases) EXPECT_EQ(rtl::from_utf8(c.text, c.cp), c.bytes) << c.text;
}

TEST(CodePages, DosCodePages) {
  EXPECT_EQ(rtl::to_utf8("\x81", code_page::cp437), "\xC3\xBC");  // ü
  EXPECT_EQ(rtl::to_utf8("M\x81ller", code_page::cp850), "M\xC3\xBCller");
  EXPECT_EQ(rtl::to_utf8("\xE1\x8E\x99\x9A", code_page::cp437), "\xC3\x9F\xC3\x84\xC3\x96\xC3\x9C");  // ßÄÖÜ
  EXPECT_EQ(rtl::from_utf8("\xC3\x84rger", code_page::cp437), "\x8Erger");
  // Every byte of every code page comes back as it went in.
  for (code_page cp : {code_page::windows_1252, code_page::cp437, code_page::cp850}) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(rtl::from_utf8(rtl::to_utf8(all, cp), cp), all);
  }
}

// ASCII is scanned eight bytes at a time: a non-ASCII byte is found at
// every place of a word and of the bytes after the last whole word.
TEST(CodePages, OneHighByteAnywhereInTextOfAnyLength) {
  for (size_t length = 1; length <= 20; ++length)
    for (size_t at = 0; at < length; ++at) {
      std::string bytes(length, 'a');
      bytes[at] = '\xFC';  // ü
      const std::string text = std::string(at, 'a') + "\xC3\xBC" + std::string(length - at - 1, 'a');
      EXPECT_EQ(rtl::cp1252_to_utf8(bytes), text) << length << " at " << at;
      EXPECT_EQ(rtl::utf8_to_cp1252(text), bytes) << length << " at " << at;
    }
  const std::string ascii = "Kunde 0001234 Hauptstrasse";
  EXPECT_EQ(rtl::cp1252_to_utf8(ascii), ascii);
  EXPECT_EQ(rtl::cp1252_to_utf8(""), "");
}

TEST(CodePages, InvalidUtf8NeverBreaksConversion) {
  const char* broken[] = {"\xC3", "\xC3(", "\xE2\x82", "\xF8\x88\x80\x80\x80", "\xC0\xAF", "\xED\xA0\x80", "\xFF"};
  for (const char* b : broken) {
    std::string bytes = rtl::utf8_to_cp1252(std::string("a") + b + "z");
    EXPECT_EQ(bytes.front(), 'a');
    EXPECT_EQ(bytes.back(), 'z');
    EXPECT_EQ(bytes.find_first_not_of("a?(z"), std::string::npos) << bytes;
    EXPECT_FALSE(rtl::utf8_valid(b));
  }
  EXPECT_TRUE(rtl::utf8_valid(kGerman));
}

TEST(Utf8, CharacterCounting) {
  EXPECT_EQ(rtl::utf8_length(kGerman), 18u);
  EXPECT_EQ(Length("Stra\xC3\x9F" "e"), 6);
  EXPECT_EQ(Copy("M\xC3\xBCller", 2, 3), "\xC3\xBCll");
  EXPECT_EQ(Copy("M\xC3\xBCller", 0, 2), "M\xC3\xBC");
  EXPECT_EQ(Copy("M\xC3\xBCller", 5, 100), "er");
  EXPECT_EQ(Copy("M\xC3\xBCller", 7, 1), "");
  EXPECT_EQ(Copy("abc", 2, -1), "");
  EXPECT_EQ(Pos("ller", "M\xC3\xBCller"), 3);
  EXPECT_EQ(Pos("x", "M\xC3\xBCller"), 0);
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(PosEx("a", "a\xC3\xA4" "a", 2), 3);
  std::string s = "Gr\xC3\xBC\xC3\x9F" "e";
  Delete(s, 3, 2);
  EXPECT_EQ(s, "Gre");
  Insert("\xC3\xBC\xC3\x9F", s, 3);
  EXPECT_EQ(s, "Gr\xC3\xBC\xC3\x9F" "e");
  Delete(s, 0, 3);  // index below 1: nothing
  EXPECT_EQ(rtl::utf8_length(s), 5u);
  // A stray byte counts as one character and is kept.
  EXPECT_EQ(Length("a\xFF" "b"), 3);
  EXPECT_EQ(Copy("a\xFF" "b", 2, 1), "\xFF");
}

TEST(Case, AsciiAndFull) {
  EXPECT_EQ(UpperCase("m\xC3\xBCller"), "M\xC3\xBCLLER");  // only a-z
  EXPECT_EQ(LowerCase("M\xC3\x9CLLER"), "m\xC3\x9Cller");
  EXPECT_EQ(AnsiUpperCase("m\xC3\xBCller stra\xC3\x9F" "e"), "M\xC3\x9CLLER STRA\xC3\x9F" "E");  // ß stays
  EXPECT_EQ(AnsiLowerCase("\xC3\x84\xC3\x96\xC3\x9C"), "\xC3\xA4\xC3\xB6\xC3\xBC");
  EXPECT_EQ(AnsiUpperCase("\xC3\xBF"), "\xC5\xB8");  // ÿ -> Ÿ
  EXPECT_EQ(AnsiUpperCase("a\xFF"), "A\xFF");
}

// Text of ASCII only is mapped without decoding; every ASCII character must
// come out as Unicode maps it, alone and beside text that is decoded.
TEST(Case, AsciiTextMapsAsUnicodeDoes) {
  struct mapping {
    const char* name;
    std::string (*ours)(std::string_view);
    UChar32 (*unicode)(UChar32);
  };
  const mapping mappings[] = {
      {"upper", rtl::utf8_upper, u_toupper},
      {"lower", rtl::utf8_lower, u_tolower},
      {"fold", rtl::utf8_fold, [](UChar32 c) { return u_foldCase(c, U_FOLD_CASE_DEFAULT); }},
  };
  for (const mapping& m : mappings) {
    std::string all, expected;
    for (int c = 1; c < 0x80; ++c) {
      all.push_back(static_cast<char>(c));
      expected.push_back(static_cast<char>(m.unicode(c)));
    }
    EXPECT_EQ(m.ours(all), expected) << m.name;
    // With one decoded character the whole text takes the Unicode path.
    EXPECT_EQ(m.ours(all + "\xC3\xA9"), expected + m.ours("\xC3\xA9")) << m.name;
    EXPECT_EQ(m.ours(""), "") << m.name;
  }
  EXPECT_EQ(AnsiUpperCase("\xC4\xB1"), "I") << "dotless i is not ASCII but maps to it";
}

TEST(Compare, OrdinalAndDictionary) {
  EXPECT_EQ(CompareText("abc", "ABC"), 0);
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("abcd", "ABC"), 0);
  EXPECT_TRUE(SameText("Kunde", "KUNDE"));
  EXPECT_FALSE(SameText("\xC3\xA4", "\xC3\x84"));  // ASCII only
  EXPECT_TRUE(AnsiSameText("\xC3\xA4rger", "\xC3\x84RGER"));
  EXPECT_LT(CompareStr("B", "a"), 0);
  EXPECT_LT(AnsiCompareText("a", "B"), 0);
  EXPECT_LT(AnsiCompareStr("\xC3\x84pfel", "Birne"), 0);  // Ä with A, not after Z
  EXPECT_LT(AnsiCompareStr("a", "A"), 0);
  EXPECT_EQ(AnsiCompareText("M\xC3\xBCller", "M\xC3\x9CLLER"), 0);
  EXPECT_NE(AnsiCompareStr("M\xC3\xBCller", "M\xC3\x9CLLER"), 0);
}

// Names compared without case take a shortcut while both are ASCII; every
// pair of the table must get the answer of folding both (AnsiSameText) and
// of the German collator at secondary strength (AnsiCompareText).
TEST(Compare, CaseInsensitiveShortcutAgreesWithFoldingAndCollator) {
  const std::vector<std::string> names = {
      "", "a", "A", "b", "Z", "0", "9", "a0", "A9", "Kunde", "KUNDE", "kunden", "Kunde2", "Kunde10", "Kund",
      "Nr", "NR", "nr_1", "Nr 1", "Nr-1", "NR_1", "_nr", "k", "K",
      "\xE2\x84\xAA",             // Kelvin sign, folds to k
      "\xE2\x84\xAAunde",         // Kelvin sign + "unde"
      "\xC5\xBF", "s", "S",       // long s folds to s
      "Stra\xC3\x9F" "e", "STRASSE", "strasse",
      "M\xC3\xBCller", "M\xC3\x9CLLER", "Mueller", "Muller", "MULLER", "M\xC3\xBCllerin",
      "\xC3\x84rger", "Aerger", "Arger", "\xC3\xA4rger", "Zorn",
      "a\xFF", "A\xFF", "a\xFE",   // bytes that are no UTF-8
      "@nr", "`nr", "[x", "{x", "n@", "n`",  // signs a case bit apart that are no letters
  };
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getGermany(), status));
  ASSERT_TRUE(U_SUCCESS(status));
  collator->setStrength(icu::Collator::SECONDARY);
  const auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      SCOPED_TRACE("'" + a + "' vs '" + b + "'");
      EXPECT_EQ(AnsiSameText(a, b), rtl::utf8_fold(a) == rtl::utf8_fold(b));
      status = U_ZERO_ERROR;
      const UCollationResult expected =
          collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
      EXPECT_EQ(sign(AnsiCompareText(a, b)), static_cast<int>(expected));
    }
  }
}

TEST(Texts, TrimQuoteReplace) {
  EXPECT_EQ(Trim(" \t abc \r\n"), "abc");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  EXPECT_EQ(Trim("\xC2\xA0" "a"), "\xC2\xA0" "a");  // no-break space is text
  EXPECT_EQ(QuotedStr("O'Neil"), "'O''Neil'");
  EXPECT_EQ(AnsiQuotedStr("a\"b", '"'), "\"a\"\"b\"");
  EXPECT_EQ(AnsiDequotedStr("'O''Neil'", '\''), "O'Neil");
  EXPECT_EQ(AnsiDequotedStr("plain", '\''), "plain");
  EXPECT_EQ(StringReplace("a.b.c", ".", "-", rfReplaceAll), "a-b-c");
  EXPECT_EQ(StringReplace("a.b.c", ".", "-", 0), "a-b.c");
  EXPECT_EQ(StringReplace("Gr\xC3\xBC\xC3\x9F" "e GR\xC3\x9C\xC3\x9F" "E", "gr\xC3\xBC", "X", rfReplaceAll | rfIgnoreCase),
            "X\xC3\x9F" "e X\xC3\x9F" "E");
  EXPECT_EQ(StringReplace("aaa", "a", "aa", rfReplaceAll), "aaaaaa");
  EXPECT_EQ(StringReplace("abc", "", "x", rfReplaceAll), "abc");
  EXPECT_EQ(StringOfChar('-', 3), "---");
}

}  // namespace
