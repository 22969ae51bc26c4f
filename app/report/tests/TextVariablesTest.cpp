// The rule of the text variables: table order, first or every occurrence,
// no rescan of a step's own replacement, values escaped in HTML.

#include "app/report/TextVariables.h"

#include <gtest/gtest.h>

namespace {

using report::text_variable;

// Checks report::fill_in against small tables of name, flag and value function: entries are
// applied from top to bottom, and the flag decides between the first occurrence and every one.
// BESTELLDATUM without its leading blank misses the first entry, so the later DATUM matches inside
// it.
TEST(TextVariables, ReplacedInOrderWithoutRescanningTheirOwnStep) {
  int built = 0;
  const std::vector<text_variable> table = {
      {" BESTELLDATUM", false, [] { return " 01.02.2026"; }},
      {"NAME", true, [] { return "NAME NAME"; }},
      {"ANREDE", false, [] { return "Hallo"; }},
      {"DATUM", true, [] { return "02.03.2026"; }},
      {"FEHLT", true, [&] { ++built; return "x"; }},
  };
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"am BESTELLDATUM und DATUM", "am 01.02.2026 und 02.03.2026"},
      {"BESTELLDATUM", "BESTELL02.03.2026"},
      {"NAME!", "NAME NAME!"},
      {"ANREDE ANREDE", "Hallo ANREDE"},
      {"DATUM DATUM", "02.03.2026 02.03.2026"},
      {"ohne", "ohne"},
  };
  for (const Case& c : cases) EXPECT_EQ(report::fill_in(c.text, table), c.expected) << c.text;
  // FEHLT occurs in no text, so its function must not have run.
  EXPECT_EQ(built, 0);
}

TEST(TextVariables, AnHtmlTextGetsItsValuesEscaped) {
  // The blank belongs to the name, so the value brings its own.
  const std::vector<text_variable> table = {{" BESTELLNR", false, [] { return " Nr.<b>&"; }}};
  EXPECT_EQ(report::fill_in("<html>Ihre BESTELLNR</html>", table), "<html>Ihre Nr.&lt;b&gt;&amp;</html>");
  EXPECT_EQ(report::fill_in("Ihre BESTELLNR", table), "Ihre Nr.<b>&");
}

}  // namespace
