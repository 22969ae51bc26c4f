// The delimited-line parser of the imports, case by case.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/masterdata/Trennzeilen.h"
#include "platform/rtl/CodePage.h"

namespace {

using namespace masterdata;

TEST(DelimitedLines, FieldsSplitOutsideQuotesOnly) {
  struct row {
    const char* line;
    std::vector<std::string> fields;
  };
  const row rows[] = {
      {"1;\"Schraube; verzinkt\";3", {"1", "\"Schraube; verzinkt\"", "3"}},
      {"a;;b;", {"a", "", "b", ""}},
      {"'x;y';z", {"'x;y'", "z"}},
      // A double quote makes the single quote an ordinary character.
      {"O'Brien;\"a;b\"", {"O'Brien", "\"a;b\""}},
      {"Café î;Ölgemälde", {"Café î", "Ölgemälde"}},
      {"", {""}},
  };
  for (const row& r : rows) EXPECT_EQ(felder(r.line, ';'), r.fields) << r.line;
}

TEST(DelimitedLines, FieldValueWithoutItsQuotes) {
  const std::string line = "7;\"Schraube; verzinkt\";\"Preis \"\"neu\"\"\";î-Wert;";
  EXPECT_EQ(feldinhalt(line, ';', 1), "7");
  EXPECT_EQ(feldinhalt(line, ';', 2), "Schraube; verzinkt");
  EXPECT_EQ(feldinhalt(line, ';', 3), "Preis \"\"neu\"\"");
  EXPECT_EQ(feldinhalt(line, ';', 4), "î-Wert");
  EXPECT_EQ(feldinhalt(line, ';', 5), "");
  EXPECT_EQ(feldinhalt(line, ';', 6), "");
  EXPECT_EQ(feldinhalt(line, ';', 0), "");
  EXPECT_EQ(feldinhalt("a\tb\tc", '\t', 2), "b");
}

TEST(DelimitedLines, TestquotesNeedsAnEvenNonZeroCount) {
  EXPECT_TRUE(testquotes("\"a\""));
  EXPECT_TRUE(testquotes("'a'"));
  EXPECT_FALSE(testquotes("\"a"));
  EXPECT_FALSE(testquotes("abc"));
  EXPECT_FALSE(testquotes(""));
  // The double quote decides, the single quotes are not counted.
  EXPECT_FALSE(testquotes("O'Brien \"x"));
}

TEST(DelimitedLines, SeparatorIsTheChoiceOrTheFirstOfferedThatOccursFourTimes) {
  struct row {
    const char* line;
    const char* current;
    std::optional<std::string> found;
  };
  const row rows[] = {
      {"1;2;3;4;5", "TAB", ";"},
      {"1\t2\t3\t4\t5", "TAB", "TAB"},
      {"1|2|3|4|5;6;7;8;9", "|", "|"},
      {"1/2/3/4/5;6;7;8;9", "_", ";"},
      {"1;2;3;4", "TAB", std::nullopt},
      {"\"a;b;c;d\";e", "TAB", std::nullopt},
  };
  for (const row& r : rows) EXPECT_EQ(trennzeichen_finden(r.line, r.current), r.found) << r.line;
  EXPECT_EQ(trennzeichen("TAB"), '\t');
  EXPECT_EQ(trennzeichen(";"), ';');
  EXPECT_EQ(trennzeichen(""), std::nullopt);
}

TEST(DelimitedLines, OemBytesOfCodePage850) {
  EXPECT_EQ(rtl::to_utf8("\x84", rtl::code_page::cp850), "ä");
  EXPECT_EQ(feldinhalt(rtl::to_utf8("1;M\x81ller;\x8c", rtl::code_page::cp850), ';', 2), "Müller");
}

}  // namespace
