// Label sheets: sheet geometry and units, the walk over the labels and
// sheets, outlines, shapes and text inside a label.

#include <cmath>
#include <filesystem>

#include "app/report/LblWorks.h"
#include "app/report/testing/ReportTest.h"

namespace {

using print::RecordedCall;
using report_test::ReportTest;

constexpr double kTolerance = 0.02;  // cm

class LabelTest : public ReportTest {
 protected:
  // The label component merely points to the report. That report comes from the base fixture, so
  // it outlives labels.
  LabelTest() { labels.Output = &rw; }

  void start(TDestination destination) {
    // Destination and file name must be in place before StartLabels, because that call opens the
    // document.
    rw.Destination = destination;
    rw.SetFilename(path("labels.pdf"));
    labels.StartLabels();
  }
  // Page 0 stands for all pages.
  std::vector<const RecordedCall*> calls(RecordedCall::Kind kind, int page = 0) const {
    std::vector<const RecordedCall*> out;
    for (const auto& c : recording().calls())
      if (c.kind == kind && (page == 0 || c.page == page)) out.push_back(&c);
    return out;
  }
  // Position of the first character drawn, in cm from the page corner.
  std::pair<double, double> first_text() const {
    const auto texts = calls(RecordedCall::Kind::text);
    // No page has a position of -1, so a test that finds no text fails on its comparison instead
    // of reading an empty vector.
    if (texts.empty()) return {-1, -1};
    return {recording().cm_x(texts[0]->a.x()), recording().cm_y(texts[0]->a.y())};
  }

  TLabelWorks labels;
};

TEST_F(LabelTest, NewComponentIsAnEmptyCustomSheetInInches) {
  // A component of its own is used because the fixture has already given labels an output.
  const TLabelWorks fresh;
  EXPECT_EQ(fresh.LabelType(), Custom);
  EXPECT_EQ(fresh.Measure(), uInch);
  EXPECT_EQ(fresh.StartLabel, 1);
  EXPECT_EQ(fresh.Columns, 0);
  EXPECT_EQ(fresh.Width, 0);
  EXPECT_EQ(fresh.Output, nullptr);
}

TEST_F(LabelTest, SheetTypesInTheUnitOfMeasure) {
  struct Case {
    TLabelType type;
    TUnits unit;
    float top, left, gap, spacing;
    int rows, columns;
    float height, width;
    bool round;
  };
  // Lengths under uMM are centimetres in spite of the name: the 0.5 inch top margin of Avery5160
  // becomes 1.27. Points are 72 to the inch, so the 198 of Avery5196 is 2.75 inches. Rows, columns
  // and the round flag do not depend on the unit.
  const Case cases[] = {
      {Avery5160, uMM, 1.27f, 0.47752f, 0, 0.31496f, 10, 3, 2.54f, 6.6675f, false},
      {Avery5160, uInch, 0.5f, 0.188f, 0, 0.124f, 10, 3, 1, 2.625f, false},
      {Avery5196, uPoint, 37.656f, 9, 18.36f, 0, 3, 3, 198, 198, false},
      {Avery5293, uInch, 0.509f, 0.432f, 0.038f, 0.389f, 6, 4, 1.638f, 1.638f, true},
      {Avery5389, uMM, 3.81f, 3.175f, 0, 0, 2, 1, 10.16f, 15.24f, false},
      {Avery5663, uInch, 0.5f, 0, 0, 0, 5, 2, 2, 4.25f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " unit " << c.unit);
    // A fresh component per case keeps the lengths of the previous type and unit out of the
    // result.
    TLabelWorks sheet;
    sheet.SetMeasure(c.unit);
    sheet.SetType(c.type);
    EXPECT_FLOAT_EQ(sheet.TopMargin, c.top);
    EXPECT_FLOAT_EQ(sheet.LeftMargin, c.left);
    EXPECT_FLOAT_EQ(sheet.Gap, c.gap);
    EXPECT_FLOAT_EQ(sheet.Spacing, c.spacing);
    EXPECT_EQ(sheet.Rows, c.rows);
    EXPECT_EQ(sheet.Columns, c.columns);
    EXPECT_FLOAT_EQ(sheet.Height, c.height);
    EXPECT_FLOAT_EQ(sheet.Width, c.width);
    EXPECT_EQ(sheet.IsRound(), c.round);
    EXPECT_EQ(sheet.LabelType(), c.type);
  }
}

TEST_F(LabelTest, CustomGeometryConvertsOnlyWhenTheUnitChanges) {
  labels.SetMeasure(uMM);
  labels.Columns = 3;
  labels.Rows = 8;
  labels.TopMargin = 1.5f;
  labels.LeftMargin = 0.5f;
  labels.Width = 7;
  labels.Height = 3.7f;
  // Setting the unit already in use must leave the numbers alone; a conversion here would turn the
  // width of 7 into something else on every call.
  labels.SetMeasure(uMM);
  labels.SetMeasure(uMM);
  EXPECT_FLOAT_EQ(labels.Width, 7);
  EXPECT_FLOAT_EQ(labels.TopMargin, 1.5f);
  EXPECT_EQ(labels.Columns, 3);
  labels.SetMeasure(uInch);
  // Going to inches divides by 2.54, so 7 becomes about 2.7559. The way back multiplies again and
  // may differ in the last float digits, hence the tolerance.
  EXPECT_NEAR(labels.Width, 7 / 2.54, 1e-5);
  EXPECT_NEAR(labels.Height, 3.7 / 2.54, 1e-5);
  labels.SetMeasure(uMM);
  EXPECT_NEAR(labels.Width, 7, 1e-5);
  EXPECT_NEAR(labels.LeftMargin, 0.5, 1e-5);
  // Choosing Custom again keeps the lengths; the column count and the gaps
  // start over as for every type.
  labels.Spacing = 0.2f;
  labels.SetType(Custom);
  EXPECT_NEAR(labels.Width, 7, 1e-5);
  EXPECT_NEAR(labels.Height, 3.7, 1e-5);
  // Rows keeps its 8, while Columns falls from the 3 set above to 2.
  EXPECT_EQ(labels.Rows, 8);
  EXPECT_EQ(labels.Columns, 2);
  EXPECT_EQ(labels.Spacing, 0);
}

TEST_F(LabelTest, StartLabelSkipsAlongTheRows) {
  struct Case {
    TLabelType type;
    int start, row, column;
  };
  // Labels fill a row before the next one starts. Label 5 on the two-column Avery5163 has four
  // labels, two full rows, before it: row 2, column 0. On the three-column Avery5160 the same four
  // are one row and one label: row 1, column 1. Label 21 on four columns follows five full rows.
  const Case cases[] = {{Avery5163, 5, 2, 0}, {Avery5163, 4, 1, 1}, {Avery5160, 5, 1, 1}, {Avery5267, 21, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " from " << c.start);
    labels.SetMeasure(uMM);
    labels.SetType(c.type);
    // The start label has to be set before the run begins, as StartLabels moves to it.
    labels.StartLabel = c.start;
    start(dPreview);
    EXPECT_EQ(labels.CurrentRow(), c.row);
    EXPECT_EQ(labels.CurrentColumn(), c.column);
    // Labels count from 1 and include the skipped ones, whereas rows and columns count from 0.
    EXPECT_EQ(labels.CurrentLabel(), c.start);
    labels.PrintLabelLine("X");
    const auto [x, y] = first_text();
    // One column to the right is a label width plus the spacing; one row down is a label height
    // plus the gap.
    EXPECT_NEAR(x, labels.LeftMargin + c.column * (labels.Width + labels.Spacing), kTolerance);
    EXPECT_NEAR(y, labels.TopMargin + c.row * (labels.Height + labels.Gap), kTolerance);
    labels.EndLabels();
  }
}

TEST_F(LabelTest, TheLabelAfterTheLastOfASheetOpensTheNextSheet) {
  labels.SetMeasure(uMM);
  labels.SetType(Avery5267);
  start(dFile);
  // The run begins on label 1, so 79 steps lead to label 80, the last of 20 rows by 4 columns.
  for (int n = 1; n < 80; ++n) labels.NextLabel();
  EXPECT_EQ(labels.CurrentLabel(), 80);
  EXPECT_EQ(labels.CurrentRow(), 19);
  EXPECT_EQ(labels.CurrentColumn(), 3);
  // Reaching the last label does not yet open a new sheet; the step beyond it does.
  EXPECT_EQ(rw.PageNum(), 1);
  labels.NextLabel();
  EXPECT_EQ(labels.CurrentLabel(), 81);
  EXPECT_EQ(labels.CurrentRow(), 0);
  EXPECT_EQ(labels.CurrentColumn(), 0);
  EXPECT_EQ(rw.PageNum(), 2);
  labels.PrintLabelLine("Seite 2");
  labels.EndLabels();
  const auto texts = calls(RecordedCall::Kind::text);
  ASSERT_FALSE(texts.empty());
  // Nothing was printed on the first sheet, so the first recorded text is already on page 2, at
  // the 1.27 cm top margin of the sheet.
  EXPECT_EQ(texts[0]->page, 2);
  EXPECT_NEAR(recording().cm_y(texts[0]->a.y()), 1.27, kTolerance);
  // The PDF is read after EndLabels, which finishes the document. The first sheet counts as a page
  // although it has no text.
  EXPECT_EQ(report_test::pdf_info(path("labels.pdf"), "Pages"), "2");
}

TEST_F(LabelTest, OutlinesOnThePreviewOnly) {
  struct Case {
    TLabelType type;
    TDestination destination;
    size_t lines, ellipses;
  };
  // A rectangular label takes four lines, so 30 labels give 120, and a round one takes a single
  // ellipse. The file gets neither, although Gridlines is on.
  const Case cases[] = {
      {Avery5160, dPreview, 4 * 30, 0}, {Avery5160, dFile, 0, 0}, {Avery5294, dPreview, 0, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " on " << c.destination);
    labels.SetMeasure(uMM);
    labels.SetType(c.type);
    labels.Gridlines = true;
    labels.TopOffset = 0.3f;
    labels.LeftOffset = 0.4f;
    start(c.destination);
    for (const char* line : {"Muster Handel GmbH", "Hauptstraße 1", "79098 Freiburg"}) labels.PrintLabelLine(line);
    EXPECT_EQ(calls(RecordedCall::Kind::line).size(), c.lines);
    EXPECT_EQ(calls(RecordedCall::Kind::ellipse).size(), c.ellipses);
    // For the round labels and the file this list is empty and the loop checks nothing; the counts
    // above cover those cases.
    for (const auto* line : calls(RecordedCall::Kind::line)) {
      EXPECT_EQ(line->pen.style, Qt::DotLine);
      EXPECT_EQ(line->pen.color, QColor(0xC0, 0xC0, 0xC0));
    }
    labels.EndLabels();
    // The preview page is also saved as a picture for a person to look at; no check depends on it.
    if (c.destination == dPreview && rw.PageBitMap()) {
      std::filesystem::create_directories(ZR_ARTEFACTS);
      rw.PageBitMap()->save(QString(ZR_ARTEFACTS) + "/etiketten-" + QString::number(c.type) + ".png");
    }
  }
  // Every new sheet of the preview gets its outlines as well.
  labels.SetType(Avery5164);
  // The page to show is chosen before the run. Avery5164 has six labels, so the sixth step below
  // goes from label 1 to label 7, the first on page 2.
  rw.SetCurrentPage(2);
  start(dPreview);
  for (int n = 0; n < 6; ++n) labels.NextLabel();
  // Page 1 is not shown: the outlines drawn are those of page 2.
  EXPECT_EQ(calls(RecordedCall::Kind::line).size(), 4u * 6);
  labels.EndLabels();
}

TEST_F(LabelTest, OffsetsMoveTheTextButNotOutlinesOrShapes) {
  QImage picture(10, 10, QImage::Format_RGB32);
  picture.fill(Qt::red);
  // All settings are made anew in each run because labels keeps them from the run before. The
  // recording can still be read after EndLabels, which the checks below rely on.
  auto draw = [&](float top_offset, float left_offset) {
    labels.SetMeasure(uMM);
    labels.SetType(Avery5163);
    labels.Gridlines = true;
    labels.TopOffset = top_offset;
    labels.LeftOffset = left_offset;
    labels.StartLabel = 4;  // row 1, column 1
    start(dPreview);
    // The last two numbers are the opposite corner, not a size: the right edge is expected 2 cm
    // from the label corner, not 2.5.
    labels.DrawBox(0.5f, 0.5f, 2, 1);
    labels.DrawEllipse(0, 0, 1, 1);
    labels.DrawLine(0, 0, 3, 0);
    labels.DrawPicture(1, 1, 2, 2, picture);
    labels.PrintLabelLine("Text");
    labels.EndLabels();
    return recording().dump();
  };
  const std::string plain = draw(0, 0);
  // The corner of label 4 is left margin, one width and one spacing across, 10.922 cm, and top
  // margin plus one height down, 6.35 cm.
  const double corner_x = 0.508 + 10.16 + 0.254, corner_y = 1.27 + 5.08;
  // The preview clears its page with a rectangle of its own first.
  const auto box = calls(RecordedCall::Kind::rectangle);
  ASSERT_EQ(box.size(), 2u) << plain;
  EXPECT_NEAR(recording().cm_x(box[1]->a.x()), corner_x + 0.5, kTolerance);
  EXPECT_NEAR(recording().cm_y(box[1]->a.y()), corner_y + 0.5, kTolerance);
  EXPECT_NEAR(recording().cm_x(box[1]->b.x()), corner_x + 2, kTolerance);
  // Without offsets the text starts exactly in the corner of its label.
  EXPECT_NEAR(first_text().first, corner_x, kTolerance);
  EXPECT_NEAR(first_text().second, corner_y, kTolerance);

  const std::string moved = draw(0.4f, 0.7f);
  // The two offsets differ, so swapping them would be noticed: the left one moves x by 0.7 and the
  // top one moves y by 0.4.
  EXPECT_NEAR(first_text().first, corner_x + 0.7, kTolerance);
  EXPECT_NEAR(first_text().second, corner_y + 0.4, kTolerance);
  // Everything but the text is the same.
  auto without_text = [](const std::string& dump) {
    std::string out;
    size_t from = 0;
    for (size_t end; (end = dump.find('\n', from)) != std::string::npos; from = end + 1) {
      const std::string line = dump.substr(from, end - from + 1);
      if (line.find(" text ") == std::string::npos) out += line;
    }
    return out;
  };
  EXPECT_EQ(without_text(moved), without_text(plain));
  // Guards the comparison above: had the offsets done nothing at all, the two dumps would be equal
  // in full.
  EXPECT_NE(moved, plain);
}

TEST_F(LabelTest, LinesFollowEachOtherInTheLabelFont) {
  labels.SetMeasure(uMM);
  labels.SetType(Avery5163);
  print::Font font;
  font.size = 12;
  font.style = print::fsBold;
  // Set before the run, the font applies from the first line on.
  labels.SetLabelFont(font);
  start(dFile);
  labels.PrintLabelLine("Erste");
  labels.PrintLabelLine("Zweite");
  font.size = 6;
  labels.SetLabelFont(font);  // applies at once during a run
  labels.PrintLabelLine("Dritte");
  labels.EndLabels();
  const auto words = report_test::pdf_words(path("labels.pdf"));
  ASSERT_EQ(words.size(), 3u);
  // Each PrintLabelLine goes back to the same left edge and moves down by the line height of the
  // label font.
  EXPECT_NEAR(words[0].x_min, words[1].x_min, kTolerance);
  const double step = words[1].y_min - words[0].y_min;
  EXPECT_GT(step, 0.4);  // about one 12 point line
  EXPECT_LT(step, 0.6);
  EXPECT_LT(words[2].y_max - words[2].y_min, 0.5 * (words[0].y_max - words[0].y_min));
  const auto texts = calls(RecordedCall::Kind::text);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front()->font.size, 12);
  // The style is a set of bits, so bold is tested by masking and not by equality.
  EXPECT_TRUE(texts.front()->font.style & print::fsBold);
}

TEST_F(LabelTest, RunRestoresTheOutputsUnitAndLineMeasure) {
  // The report gets a unit and a line measure that differ from those of a label run, so that both
  // the change and the way back can be seen.
  rw.SetUnits(uInch);
  rw.LineMeasure = lmLinesPerInch;
  rw.LinesPerInch = 6;
  labels.SetMeasure(uMM);
  labels.SetType(Avery5160);
  start(dPreview);
  // During the run the report works in the unit of the labels and spaces its lines by text height;
  // EndLabels puts back what StartLabels found.
  EXPECT_EQ(rw.Units(), uMM);
  EXPECT_EQ(rw.LineMeasure, lmTextHeight);
  EXPECT_TRUE(labels.printing());
  labels.EndLabels();
  EXPECT_FALSE(labels.printing());
  EXPECT_EQ(rw.Units(), uInch);
  EXPECT_EQ(rw.LineMeasure, lmLinesPerInch);
}

TEST_F(LabelTest, NoColumnsTakesTheMissingTabPath) {
  labels.SetMeasure(uMM);
  labels.SetType(Avery5163);
  // This must follow SetType, which sets the column count itself.
  labels.Columns = 0;
  dialogs_.answer("Tabulator existiert nicht!", mrOk);
  start(dFile);
  labels.PrintLabelLine("Nirgends");
  labels.EndLabels();
  EXPECT_TRUE(dialogs_.done());
  // The message is answered and the run goes on to EndLabels, but the line is not drawn anywhere.
  EXPECT_TRUE(calls(RecordedCall::Kind::text).empty());
}

TEST_F(LabelTest, DeviceUnitsOfTheOutput) {
  labels.SetMeasure(uMM);
  // 2.54 cm is one inch and 5.08 cm are two, so the expected device sizes are one and two times
  // the units per inch.
  labels.Width = 2.54f;
  labels.Height = 5.08f;
  start(dFile);
  const int ix = rw.UnitsPerInchX(), iy = rw.UnitsPerInchY();
  // With a resolution of 0 or 1 the comparisons below would prove nothing.
  ASSERT_GT(ix, 1);
  EXPECT_EQ(labels.pixWidth(), ix);
  EXPECT_EQ(labels.pixHeight(), 2 * iy);
  // 1.27 cm is half an inch; the integer division drops a half unit when the resolution is odd.
  EXPECT_EQ(labels.getpixelwidth(1.27f), ix / 2);
  EXPECT_FLOAT_EQ(labels.getmeasurewidth(ix), 2.54f);
  EXPECT_FLOAT_EQ(labels.getmeasureheight(2 * iy), 5.08f);
  labels.EndLabels();
  labels.SetMeasure(uPoint);
  EXPECT_FLOAT_EQ(labels.Width, 72);
  // The conversion still works after the run has ended and now answers in points, 72 to the inch.
  EXPECT_FLOAT_EQ(labels.getmeasurewidth(ix), 72);
}

}  // namespace
