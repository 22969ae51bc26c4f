// Text output: placement on the page, fonts on every destination, line
// advance, tab stops, justified pieces and paragraphs.

#include <algorithm>
#include <cmath>

#include "app/report/testing/ReportTest.h"
#include "platform/rtl/StringList.h"

namespace {

using print::RecordedCall;
using report_test::pdf_words;
using report_test::ReportTest;

// Prints text through the report writer and checks either the recorded drawing calls or the words
// found in the finished PDF. Text is recorded one call per character, so the helpers filter the
// recording and the tests compare positions, fonts and cursor moves. Each test calls setup()
// first, sets file name or zoom before StartDoc(), and draws before EndDoc(); the PDF is read
// after that. Tolerances of 1/157 cm are one device unit at 400 units per inch, and 2.54/96 cm is
// one unit at 96 per inch.
class TextTest : public ReportTest {
 protected:
  // Characters drawn, in order.
  std::vector<const RecordedCall*> chars() const {
    // The pointers lead into the recording itself, so fetch them again after more printing or a
    // new setup().
    std::vector<const RecordedCall*> out;
    for (const auto& c : recording().calls()) {
      if (c.kind == RecordedCall::Kind::text) out.push_back(&c);
    }
    return out;
  }
  std::vector<const RecordedCall*> lines() const {
    std::vector<const RecordedCall*> out;
    for (const auto& c : recording().calls()) {
      if (c.kind == RecordedCall::Kind::line) out.push_back(&c);
    }
    return out;
  }
  std::string drawn_text() const {
    std::u32string text;
    for (const auto* c : chars()) text += c->text;
    // Each code point is cut down to one char, so the result can be compared for ASCII text only.
    return std::string(text.begin(), text.end());
  }
};

TEST_F(TextTest, TextLandsWhereItWasPlacedInThePdf) {
  struct Case {
    TPrinterOrientation orientation;
    double margin;
  };
  // Positions count from the margins, so the expected place on the page moves with them: x is 3 cm
  // with a margin of 1 and 2 cm with none.
  const Case cases[] = {{poPortrait, 1}, {poLandscape, 1}, {poPortrait, 0}, {poLandscape, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.orientation << " margin " << c.margin);
    const std::string pdf = path("place.pdf");
    setup(dFile, c.orientation);
    rw.SetLeftMargin(c.margin);
    rw.SetTopMargin(c.margin);
    rw.SetFilename(pdf);
    rw.StartDoc();
    rw.SetFont("Arial", 12);
    rw.GoToXY(2, 3);
    rw.Print("Platz");
    rw.EndDoc();
    const auto words = pdf_words(pdf);
    ASSERT_EQ(words.size(), 1u);
    // 2 cm and 3 cm from the margins.
    EXPECT_NEAR(words[0].x_min, 2 + c.margin, 0.05);
    EXPECT_NEAR(words[0].y_min, 3 + c.margin, 0.05);
    // A 12-point line is about 12 points high: the size was not scaled.
    EXPECT_NEAR(words[0].y_max - words[0].y_min, 12 * 2.54 / 72, 0.1);
  }
}

TEST_F(TextTest, FontSizesStayInPoints) {
  setup(dFile);
  rw.SetFilename(path("size.pdf"));
  rw.StartDoc();
  rw.SetFont("Arial", 10);
  EXPECT_EQ(rw.GetFontSize(), 10);
  // Reading a size and setting it again keeps it.
  rw.SetFontSize(rw.GetFontSize());
  EXPECT_EQ(rw.GetFontSize(), 10);
  // At 400 units per inch a 10-point "M" cell is about 10/72 inch high.
  rw.GoToXY(0, 0);
  rw.NextLine();
  // Starting from y = 0, the cursor shows the pure line advance: 10 points times 1.15 is 0.406 cm.
  EXPECT_NEAR(rw.WhereY(), 10 * 1.15 / 72 * 2.54, 0.03);
  rw.EndDoc();
}

TEST_F(TextTest, PreviewFontFollowsTheZoom) {
  struct Case {
    int zoom;
    int size;
    std::string face;
    int drawn;
  };
  // The drawn size is the set size times the zoom: 10 points become 7 at 70 % and 15 at 150 %. At
  // 70 % the face changes too.
  const Case cases[] = {{70, 10, "Small Fonts", 7}, {100, 10, "Arial", 10}, {150, 10, "Arial", 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    setup(dPreview);
    rw.ZoomPercent = c.zoom;
    rw.StartDoc();
    rw.SetFont("Arial", c.size);
    rw.Print("x");
    rw.EndDoc();
    ASSERT_EQ(chars().size(), 1u);
    EXPECT_EQ(chars()[0]->font.name, c.face);
    EXPECT_EQ(chars()[0]->font.size, c.drawn);
    // The zoom must not leak into the size the caller reads back, or reading and setting it again
    // would shrink or enlarge the text.
    EXPECT_EQ(rw.GetFontSize(), c.size);
  }
}

TEST_F(TextTest, PrintAdvancesByTheMeasuredWidth) {
  setup(dFile);
  rw.SetFilename(path("advance.pdf"));
  rw.StartDoc();
  rw.SetFont("Arial", 11);
  const std::string text = "Lieferung 12.345,67 € WAVY Tiff";
  rw.GoToXY(1, 1);
  const double start = rw.WhereX();
  const double width = rw.GetTextLength(text);
  rw.Print(text);
  // The characters are drawn singly, yet the cursor has to end at the width measured for the whole
  // string. Pairs such as "WA" or "ff" are where the two could drift apart.
  EXPECT_NEAR(rw.WhereX(), start + width, 1e-9);
  // Right-aligned text ends exactly at the right margin.
  rw.PrintRight(text);
  // Cursor positions count from the left margin, so the right margin lies at 19 and the centre at
  // 9.5.
  EXPECT_NEAR(rw.WhereX(), 19, 1.0 / 157);
  rw.PrintCenter("ab");
  EXPECT_NEAR(rw.WhereX() - rw.GetTextLength("ab") / 2, 9.5, 1.0 / 157);
  // Nothing drawn, cursor unmoved.
  const size_t drawn = chars().size();
  const double x = rw.WhereX();
  rw.Print("");
  EXPECT_EQ(chars().size(), drawn);
  EXPECT_EQ(rw.WhereX(), x);
  rw.EndDoc();
}

TEST_F(TextTest, OpaqueTextStyleKeepsTheBrushBehindTheText) {
  for (TTextStyle style : {tsTransparent, tsDefault}) {
    SCOPED_TRACE(style);
    setup(dPreview);
    rw.TextStyle = style;
    rw.StartDoc();
    rw.SetBrush(Qt::yellow, Qt::SolidPattern);
    rw.Print("ab");
    rw.EndDoc();
    ASSERT_EQ(chars().size(), 2u);
    // With tsDefault the brush set before reaches the text call; tsTransparent records no brush
    // although one was set.
    EXPECT_EQ(chars()[0]->brush.style, style == tsDefault ? Qt::SolidPattern : Qt::NoBrush);
  }
}

TEST_F(TextTest, LineAdvance) {
  setup(dPreview);
  rw.StartDoc();
  rw.SetFont("Arial", 10);
  // Text height: back up 110 % of a line.
  rw.GoToXY(0, 5);
  rw.NextLine();
  const double line = rw.WhereY() - 5;
  rw.PreviousLine();
  // The cursor stood one line below 5 and goes back 1.1 lines, which leaves it a tenth of a line
  // above 5.
  EXPECT_NEAR(5 - rw.WhereY(), line * 0.1, 2.54 / 96);
  EXPECT_EQ(rw.WhereX(), 0);
  // Lines per unit: the fourth line after the top lies 0.4 cm lower.
  rw.LineMeasure = lmLinesPerInch;
  rw.LinesPerInch = 10;
  rw.GoToPageTop();
  rw.SetLineNum(1);
  for (int i = 0; i < 4; ++i) rw.NextLine();
  // Ten lines fill one centimetre here, not one inch: four steps of 0.1 cm.
  EXPECT_NEAR(rw.WhereY(), 0.4, 2.54 / 96);
  EXPECT_EQ(rw.GetLineNum(), 5);
  rw.EndDoc();
}

TEST_F(TextTest, TabStops) {
  setup(dFile);
  rw.SetFilename(path("tabs.pdf"));
  rw.StartDoc();
  rw.SetFont("Arial", 10);
  // SetTab returns an index from 0, whereas PrintTab below counts stops from 1.
  EXPECT_EQ(rw.SetTab(2, jLeft), 0);
  EXPECT_EQ(rw.SetTab(10, jRight), 1);
  EXPECT_EQ(rw.SetTab(15, jCenter), 2);
  rw.GoToXY(0, 1);
  rw.PrintTab(1, "links");
  EXPECT_NEAR(rw.WhereX(), 2 + rw.GetTextLength("links"), 1.0 / 157);
  rw.PrintTab(2, "rechts");
  EXPECT_NEAR(rw.WhereX(), 10, 1.0 / 157);
  rw.PrintTab(3, "mitte");
  // Centred text leaves the cursor half its width behind the stop; right-aligned text leaves it on
  // the stop.
  EXPECT_NEAR(rw.WhereX(), 15 + rw.GetTextLength("mitte") / 2, 1.0 / 157);
  // Saved and restored stops.
  rw.Savetabs();
  // Clearing in between makes sure that the later PrintTab(3, ...) works on restored stops.
  rw.ClearTabs();
  rw.RestoreTabs();
  const size_t drawn = chars().size();
  for (int missing : {0, 4, -1}) {
    // With three stops, 0, 4 and -1 name none. Each call shows one message, whose answer has to be
    // queued beforehand; done() at the end confirms that no answer was left over.
    dialogs_.answer("Tabulator existiert nicht!", mrOk);
    rw.PrintTab(missing, "nie");
  }
  EXPECT_EQ(chars().size(), drawn);
  rw.PrintTab(3, "x");
  EXPECT_EQ(chars().size(), drawn + 1);
  rw.EndDoc();
  EXPECT_TRUE(dialogs_.done());
}

TEST_F(TextTest, PdfUnderlineIsDrawnAsLinesUnderEachCharacter) {
  setup(dFile);
  rw.SetFilename(path("underline.pdf"));
  rw.StartDoc();
  rw.SetFontEx("Arial", 10, Qt::blue, print::fsUnderline | print::fsBold);
  rw.GoToXY(1, 1);
  rw.Print("ab");
  rw.EndDoc();
  ASSERT_EQ(chars().size(), 2u);
  // The underline is taken out of the font passed to the drawing call, since the lines replace it;
  // GetFontStyle() still reports both styles.
  for (const auto* c : chars()) EXPECT_EQ(c->font.style, print::fsBold);
  const auto under = lines();
  ASSERT_EQ(under.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(under[i]->a.x(), chars()[i]->a.x());
    EXPECT_EQ(under[i]->b.x(), chars()[i]->b.x());
    // 10 * 400 / 72 is 55.6, rounded to 56 units below the top of the character.
    EXPECT_EQ(under[i]->a.y(), chars()[i]->a.y() + 56);  // 10 pt at 400 units per inch
    EXPECT_EQ(under[i]->pen.width, 5);
    EXPECT_EQ(under[i]->pen.color, QColor(Qt::blue));
  }
  EXPECT_EQ(rw.GetFontStyle(), print::fsUnderline | print::fsBold);
}

TEST_F(TextTest, PrintExSpreadsTheExtraWidthOverTheGaps) {
  setup(dFile);
  rw.SetFilename(path("justify.pdf"));
  rw.StartDoc();
  rw.SetFont("Arial", 10);
  const std::string line = "ab cd";
  const double natural = rw.GetTextLength(line);
  rw.GoToXY(1, 1);
  const double start = rw.WhereX();
  // Each piece is given the whole line and the full extra width, from which its share follows. "ab
  // cd" has four gaps of 0.2 cm: "ab " takes three of them and "cd" the remaining one.
  rw.PrintEx("ab ", line, 0.8);
  rw.PrintEx("cd", line, 0.8);
  // Four gaps share 0.8 cm: the line ends 0.8 cm further.
  EXPECT_NEAR(rw.WhereX(), start + natural + 0.8, 2.0 / 157);
  // Without extra width it is plain printing.
  rw.GoToXY(1, 2);
  rw.PrintEx(line, line, 0);
  EXPECT_NEAR(rw.WhereX(), start + natural, 1e-9);
  rw.EndDoc();
}

TEST_F(TextTest, ParagraphBreaksAtTheMarginWidthAndAcrossPages) {
  setup(dFile);
  rw.SetFilename(path("paragraph.pdf"));
  rw.StartDoc();
  rw.SetFont("Arial", 10);
  std::string text;
  for (int i = 0; i < 1500; ++i) text += "Wort" + std::to_string(i) + " ";
  rw.PrintParagraph(text);
  const int pages = rw.PageNum();
  rw.EndDoc();
  EXPECT_GE(pages, 2);
  // Every printed line fits between the margins, and all words came out.
  int max_right = 0;
  for (const auto* c : chars()) max_right = std::max(max_right, c->b.x());
  // Measured from the edge of the page, not from the margin, so the limit is 20 cm rather than 19.
  EXPECT_LE(recording().cm_x(max_right), 20.0);
  std::string drawn = drawn_text();
  EXPECT_NE(drawn.find("Wort0"), std::string::npos);
  EXPECT_NE(drawn.find("Wort1499"), std::string::npos);
}

TEST_F(TextTest, ParagraphKeepsWordsLongerThanAnyBuffer) {
  setup(dFile);
  rw.SetFilename(path("longword.pdf"));
  rw.StartDoc();
  rw.SetFont("Arial", 6);
  const std::string word(300, 'w');
  rw.PrintParagraph("kurz " + word + " Ende");
  rw.EndDoc();
  // The word is far wider than a line. Joining the recorded characters shows that no letter and no
  // blank was lost, wherever the lines were broken.
  EXPECT_EQ(drawn_text(), "kurz " + word + " Ende");
}

TEST_F(TextTest, MemoRunsLinesOnUnlessTheyEndASentence) {
  setup(dFile);
  rw.SetFilename(path("memo.pdf"));
  rw.StartDoc();
  rw.SetFont("Arial", 10);
  TStringList memo;
  memo.Add("Zeile eins ");
  memo.Add("geht weiter.");
  memo.Add("Neu?");
  memo.Add("Ende");
  rw.GoToXY(0, 0);
  rw.PrintMemo(memo);
  rw.EndDoc();
  // The local variable hides the fixture's method of the same name even in its own initialiser, so
  // this-> is needed.
  const auto texts = this->texts();
  // Four memo lines give three printed ones. The first has no sentence mark and runs on into the
  // second, its own trailing blank separating the words; "." and "?" end a line, and "Ende" is
  // printed although nothing closes it.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_NE(texts[0].find("\"Zeile eins geht weiter.\""), std::string::npos);
  EXPECT_NE(texts[1].find("\"Neu?\""), std::string::npos);
  EXPECT_NE(texts[2].find("\"Ende\""), std::string::npos);
}

}  // namespace
