// Word wrapping: the line cutter's edges and the wrapped printing of both
// families.

#include <cmath>

#include "app/report/testing/ReportTest.h"

namespace {

using print::RecordedCall;
using report_test::ReportTest;

// Exercises the wrapping calls of rw and compares their results with a recording of what was
// drawn. The fixture opens a document in Arial 10, and the tests derive their column widths from
// that font through between, so the font has to be set before a width is measured. cut_all feeds
// the line cutter its own rest until nothing is left, while runs turns the recorded characters
// back into printed pieces with their height.
class WrapTest : public ReportTest {
 protected:
  void SetUp() override {
    setup(dFile);
    rw.SetFilename(path("wrap.pdf"));
    rw.StartDoc();
    rw.SetFont("Arial", 10);
  }
  void TearDown() override { rw.EndDoc(); }

  // A width between the widths of a and b (a narrower than b).
  double between(const std::string& a, const std::string& b) {
    return (rw.GetTextLength(a) + rw.GetTextLength(b)) / 2;
  }
  std::vector<std::string> cut_all(std::string text, double width) {
    std::vector<std::string> lines;
    // Ends only because mts hands back a shorter rest each time; a cutter that made no progress
    // would loop here forever.
    while (!text.empty()) {
      std::string rest;
      lines.push_back(rw.mts(text, rest, width));
      text = rest;
    }
    return lines;
  }
  // Printed runs as (text, y in cm from the top margin).
  std::vector<std::pair<std::string, double>> runs() const {
    std::vector<std::pair<std::string, double>> out;
    const RecordedCall* previous = nullptr;
    for (const auto& c : recording().calls()) {
      if (c.kind != RecordedCall::Kind::text) continue;
      const std::string ch(c.text.begin(), c.text.end());
      // Characters belong to one run when they share height and font and the new one starts
      // exactly where the last one ended. Calls of other kinds in between do not split a run.
      if (previous && previous->a.y() == c.a.y() && previous->b.x() == c.a.x() && previous->font == c.font) {
        out.back().first += ch;
      } else {
        out.emplace_back(ch, recording().cm_y(c.a.y()) - 1);
      }
      previous = &c;
    }
    return out;
  }
  const RecordedCall* first_char(const std::string& of) const {
    for (const auto& c : recording().calls()) {
      if (c.kind == RecordedCall::Kind::text && c.text == std::u32string(of.begin(), of.end())) return &c;
    }
    return nullptr;
  }
};

TEST_F(WrapTest, LineCutterEdges) {
  struct Case {
    std::string name;
    std::string text;
    std::string narrow, wide;  // the column holds narrow but not wide
    std::vector<std::string> lines;
  };
  // The blank at a break is dropped, but a full stop or exclamation mark stays on its line.
  // Without a break point the character that crosses the width still stays: a column that holds
  // "Do" but not "Don" yields "Don", "aud", "amp", "f". An empty line comes back as one blank.
  const Case cases[] = {
      {"break at the last blank", "Hello world", "Hello wo", "Hello wor", {"Hello", "world"}},
      {"overflow on the last character", "Hello world", "Hello worl", "Hello world", {"Hello world"}},
      {"blank that crosses the width", "Hello world", "Hello", "Hello ", {"Hello", "world"}},
      {"full stop after a letter", "Ende.Anfang", "Ende.", "Ende.A", {"Ende.", "Anfang"}},
      {"exclamation mark", "Halt!ja", "Halt!", "Halt!j", {"Halt!", "ja"}},
      {"no break inside a number", "Summe 1.500 Euro", "Summe 1.", "Summe 1.5", {"Summe", "1.500 Euro"}},
      {"question mark, comma, hyphen", "ab?cd,ef-gh", "ab?cd,e", "ab?cd,ef", {"ab?cd,ef", "-gh"}},
      {"word wider than the column", "Donaudampf", "Do", "Don", {"Don", "aud", "amp", "f"}},
      {"empty line between two", "eins\r\n\r\nzwei", "eins", "eins\r", {"eins", " ", "zwei"}},
      {"bare line feed", "eins\nzwei", "eins", "eins\n", {"eins", "zwei"}},
      {"carriage return alone is text", "a\rb", "a\rb", "a\rbc", {"a\rb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cut_all(c.text, between(c.narrow, c.wide)), c.lines);
  }
}

// Blanks before the line break are dropped, those after it are kept as indentation. A text that
// starts with a line feed gives a blank line, not an empty string.
TEST_F(WrapTest, RestKeepsBlanksAfterTheLineBreak) {
  std::string rest;
  EXPECT_EQ(rw.mts("eins  \r\n  zwei", rest, 100), "eins");
  EXPECT_EQ(rest, "  zwei");
  EXPECT_EQ(rw.mts("\neins", rest, 100), " ");
  EXPECT_EQ(rest, "eins");
}

TEST_F(WrapTest, PrintedLinesStopAtTheLowerLimit) {
  const std::string text = "eins zwei drei vier fuenf sechs";
  double lastY = 0;
  // Lines land on 26.00, 26.35 and 26.70; the fourth would need 27.05, beyond the limit of 27, so
  // its text is returned and lastY holds that unused height.
  const std::string rest = rw.printwrapped(text, 0, between("eins", "eins z"), 26, 0.35, lastY, 27);
  const auto printed = runs();
  ASSERT_EQ(printed.size(), 3u);
  const double ys[] = {26.0, 26.35, 26.70};
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(printed[i].second, ys[i], 0.01) << printed[i].first;
  EXPECT_EQ(rest, "vier fuenf sechs");
  EXPECT_NEAR(lastY, 27.05, 1e-9);
}

// The first family leaves lastY one advance below the last line, the second on the line itself:
// two lines from 5 with 0.35 give 5.70 and 5.35.
TEST_F(WrapTest, FamiliesDifferInTheLastAdvance) {
  struct Case {
    bool second_family;
    std::string text;
    double width;
    double lastY;
  };
  const double narrow = between("eins", "eins z");
  const Case cases[] = {
      {false, "eine Zeile", 15, 5.35},
      {true, "eine Zeile", 15, 5.0},
      {false, "eins zwei", narrow, 5.70},
      {true, "eins zwei", narrow, 5.35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + (c.second_family ? " new" : ""));
    double lastY = 0;
    const std::string rest = c.second_family ? rw.newprintwrapped(c.text, 1, c.width, 5, 0.35, lastY, 20)
                                             : rw.printwrapped(c.text, 1, c.width, 5, 0.35, lastY, 20);
    EXPECT_EQ(rest, "");
    EXPECT_NEAR(lastY, c.lastY, 1e-9);
  }
}

// Text of blanks and line breaks leaves lastY at the start height. A first line is printed even
// when it starts at 30 with the limit at 20, so a caller is never handed back the same text
// unprinted.
TEST_F(WrapTest, BlankTextPrintsNothingAndTheFirstLineAlwaysPrints) {
  double lastY = 0;
  EXPECT_EQ(rw.printwrapped(" \r\n ", 0, 5, 3, 0.4, lastY, 20), "");
  EXPECT_EQ(lastY, 3);
  EXPECT_TRUE(runs().empty());
  EXPECT_EQ(rw.printwrapped("spaet", 0, 5, 30, 0.4, lastY, 20), "");
  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(runs()[0].first, "spaet");
}

TEST_F(WrapTest, SimulationPrintsNothingButReturnsTheSameRest) {
  const std::string text = "eins zwei drei vier";
  const double width = between("eins", "eins z");
  EXPECT_EQ(rw.simulateprintwrapped(text, 0, width, 26, 0.35, 27), "vier");
  // With the limit at 26.5 only the lines at 26.00 and 26.35 fit, so two words remain instead of
  // one.
  EXPECT_EQ(rw.newsimulateprintwrapped(text, 0, width, 26, 0.35, 26.5), "drei vier");
  EXPECT_EQ(rw.simulateprintwrapped("  ", 0, width, 26, 0.35, 27), "");
  EXPECT_TRUE(runs().empty());
}

TEST_F(WrapTest, WrappedHeightCountsLines) {
  const double width = between("eins", "eins z");
  EXPECT_EQ(rw.getwrappedheight("", width, 0.4), 0);
  EXPECT_NEAR(rw.getwrappedheight("eins zwei drei", width, 0.4), 1.2, 1e-9);
  EXPECT_NEAR(rw.newgetwrappedheight("eins zwei drei", width, 0.4), 1.2, 1e-9);
  // Blanks count as one line here, although printwrapped prints nothing for them.
  EXPECT_NEAR(rw.getwrappedheight("   ", width, 0.4), 0.4, 1e-9);
}

TEST_F(WrapTest, NoteFollowsTheMainTextInGreen) {
  struct Case {
    bool second_family;
    double note_y, tail_y;  // relative to the main line
  };
  // In both rows the note stands 0.45 above the tail; the rows differ by the 0.35 that the first
  // family has already advanced.
  const Case cases[] = {{false, -0.1, 0.35}, {true, -0.45, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second_family);
    rw.NewPage();
    // Counted after the page change, so that only the characters of this case are looked at.
    const size_t before = recording().calls().size();
    double lastY = 0;
    const std::string rest = c.second_family ? rw.newprintwrappedbp("Haupt|N|T", 0, 10, 4, 0.35, lastY, 20)
                                             : rw.printwrappedbp("Haupt|N|T", 0, 10, 4, 0.35, lastY, 20);
    EXPECT_EQ(rest, "");
    std::vector<const RecordedCall*> drawn;
    for (size_t i = before; i < recording().calls().size(); ++i) {
      if (recording().calls()[i].kind == RecordedCall::Kind::text) drawn.push_back(&recording().calls()[i]);
    }
    // Five characters of "Haupt", then one each for note and tail, which fixes the indexes 4, 5
    // and 6 below.
    ASSERT_EQ(drawn.size(), 7u);
    const RecordedCall& last_main = *drawn[4];
    const RecordedCall& note = *drawn[5];
    const RecordedCall& tail = *drawn[6];
    EXPECT_EQ(note.a.x(), last_main.b.x());
    EXPECT_EQ(tail.a.x(), note.b.x());
    EXPECT_NEAR(recording().cm_y(note.a.y()) - recording().cm_y(last_main.a.y()), c.note_y, 0.005);
    EXPECT_NEAR(recording().cm_y(tail.a.y()) - recording().cm_y(last_main.a.y()), c.tail_y, 0.005);
    EXPECT_EQ(note.font.size, 6);
    EXPECT_EQ(note.font.color, QColor(0, 128, 0));
    // The small green font is for the note alone; size and colour must be back for the tail and
    // for later printing.
    EXPECT_EQ(tail.font.size, 10);
    EXPECT_EQ(tail.font.color, QColor(Qt::black));
    EXPECT_EQ(rw.GetFontSize(), 10);
  }
}

// Two lines fit above 26.5, at 26.00 and 26.35, so "drei" is left and comes back with its bars,
// ready to be passed in again.
TEST_F(WrapTest, NoteSplitting) {
  const double width = between("eins", "eins z");
  double lastY = 0;
  // Main text that does not fit keeps note and tail for the next page.
  EXPECT_EQ(rw.printwrappedbp("eins zwei drei|N|T", 0, width, 26, 0.35, lastY, 26.5), "drei|N|T");
  // One bar: no note, everything after it is the tail.
  EXPECT_EQ(rw.printwrappedbp("eins|Schwanz", 0, 10, 5, 0.35, lastY, 20), "");
  EXPECT_EQ(runs().back().first, "Schwanz");
}

}  // namespace
