// The document kit's position table: 10 pt, then 8 pt, then split
// descriptions; the columns spread over the table width; the tagged lines.

#include "app/report/DocumentTable.h"
#include "app/report/testing/ReportTest.h"

namespace {

using report_test::ReportTest;

// Every test runs inside a started preview document, so rw can measure texts; TearDown ends it
// even when an assertion has left the test early.
class DocumentTableTest : public ReportTest {
 protected:
  void SetUp() override {
    setup(dPreview);
    rw.StartDoc();
  }
  void TearDown() override { rw.EndDoc(); }
};

// The number in each column is its code, by which measure() asks for the texts; 5 is the
// description. Codes may have gaps, as 4 and 6 have here.
report::position_table table() {
  return report::position_table({{1, jRight, "Pos."},
                                 {2, jLeft, "Artikel"},
                                 {3, jRight, "Menge"},
                                 {5, jLeft, "Bezeichnung"},
                                 {7, jRight, "Einzelpreis"},
                                 {8, jRight, "Gesamtpreis"}});
}

TEST_F(DocumentTableTest, TheFontShrinksThenTheDescriptionSplits) {
  struct Case {
    std::string description;
    int size;
    bool split;
  };
  // The descriptions grow step by step: the first fits at 10 pt, the second needs 8 pt, and the
  // third is too long even then and is split.
  const Case cases[] = {
      {"Schraube", 10, false},
      {"Schraube M4 aus rostfreiem Stahl, verzinkt, je Karton", 8, false},
      {"Schraube M4 aus rostfreiem Stahl, verzinkt, im Karton zu hundert Stück, mit Muttern", 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    report::position_table t = table();
    t.measure(
        rw,
        [&](int code) {
          return std::vector<std::string>{code == 5 ? c.description : code == 2 ? "4711" : "12,50 Euro"};
        },
        5);
    EXPECT_EQ(t.font_size(), c.size);
    EXPECT_EQ(t.split(), c.split);
    // Spread over 17 cm from 1.5, each column starting where the last ends.
    double x = 1.5;
    // Walks the columns from the left margin at 1.5; the widths must add up to 17, which ends the
    // table at 18.5.
    for (const report::table_column& column : t.columns()) {
      EXPECT_NEAR(column.x, x, 1e-9);
      x += column.width;
    }
    EXPECT_NEAR(x, 18.5, 1e-9);
    if (c.split) {
      // The length comparison below holds only in the font size the split was measured for.
      rw.SetFont("Arial", 8);
      const auto [first, second] = t.splits()(rw, c.description, 0);
      EXPECT_EQ(first + second, c.description);
      // The blank at the break stays with the first part, so joining both parts gives the
      // description back without loss.
      EXPECT_EQ(first.back(), ' ');
      EXPECT_GT(rw.GetTextLength(first), rw.GetTextLength(c.description) / 2);
      EXPECT_GT(t.splits().split_width, 0);
    }
  }
}

TEST_F(DocumentTableTest, WithOnlyThePriceColumnsBothShareTheWidth) {
  report::position_table t({{7, jRight, "Einzelpreis"}, {8, jRight, "Gesamtpreis"}});
  t.measure(rw, [](int) { return std::vector<std::string>{"1,00"}; }, 5);
  ASSERT_EQ(t.columns().size(), 2u);
  EXPECT_NEAR(t.columns()[0].x, 1.5, 1e-9);
  EXPECT_NEAR(t.last().x + t.last().width, 18.5, 1e-9);
  // Half of what the two headings leave of the 17 cm. With headings of 2 and 2.4 cm this would be
  // (17 - 4.4) / 2 = 6.3 for each column. The headings set the widths because "1,00" is shorter.
  const double extra = (17 - rw.GetTextLength("Einzelpreis") - rw.GetTextLength("Gesamtpreis")) / 2;
  rw.SetFont("Arial", 10);
  EXPECT_NEAR(t.columns()[0].width, rw.GetTextLength("Einzelpreis") + extra, 1e-6);
}

TEST_F(DocumentTableTest, ANarrowTextStaysWhole) {
  rw.SetFont("Arial", 10);
  report::splitter split;
  EXPECT_EQ(split(rw, "kurz", 5), (std::pair<std::string, std::string>{"kurz", ""}));
  // A text that was not split leaves the recorded width at 0.
  EXPECT_EQ(split.split_width, 0);
  // Without a blank past the middle the whole text is the first part.
  EXPECT_EQ(split(rw, "Einwort", 0), (std::pair<std::string, std::string>{"Einwort", ""}));
}

TEST(DocumentTableLines, PartsAreFoundBetweenTheirTags) {
  // A closing tag follows the last part: eight parts end with (9), so part 8 has an end to be
  // found by.
  const std::string line = report::tagged_line({"1.2", "4711", "3", "Stk", "Schraube", "", "1,00", "3,00"});
  EXPECT_EQ(line, "(1)1.2(2)4711(3)3(4)Stk(5)Schraube(6)(7)1,00(8)3,00(9)");
  struct Case {
    int k;
    const char* expected;
  };
  // Part 6 is empty because its tag is directly followed by (7). Part 9 has a start but no (10)
  // after it, and gives an empty text as well.
  for (const Case& c : {Case{1, "1.2"}, Case{5, "Schraube"}, Case{6, ""}, Case{8, "3,00"}, Case{9, ""}})
    EXPECT_EQ(report::getteil(c.k, line), c.expected) << c.k;
}

}  // namespace
