// Pens, ruled lines, shapes and pictures on every destination.

#include <QImage>

#include "app/report/testing/ReportTest.h"

namespace {

using print::RecordedCall;
using report_test::ReportTest;
using report_test::run;

class GraphicsTest : public ReportTest {
 protected:
  // The pointers refer to entries of the recording itself, so use them before more is drawn or
  // another document is started.
  std::vector<const RecordedCall*> calls(RecordedCall::Kind kind) const {
    std::vector<const RecordedCall*> out;
    for (const auto& c : recording().calls()) {
      if (c.kind == kind) out.push_back(&c);
    }
    return out;
  }
  void start(TDestination destination) {
    // The printer is pointed at a PDF before setup selects it as the destination, so nothing goes
    // to a real device.
    if (destination == dPrinter) report_test::printer_to_pdf(path("printer.pdf"), 600);
    setup(destination);
    rw.SetFilename(path("file.pdf"));
    rw.StartDoc();
  }
  static QImage solid(QColor color, int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(color);
    return picture;
  }
};

TEST_F(GraphicsTest, RuledLineWidthFollowsTheDestination) {
  struct Case {
    TDestination destination;
    TLineWidth width;
    int pen;
  };
  // Pen widths are in units of the destination, so one line width gives different numbers: lwHeavy
  // is 60 on the printer, 10 on the preview and 8 in the file.
  const Case cases[] = {
      {dPrinter, lwHeavy, 60}, {dPrinter, lwFine, 6},  {dPreview, lwFine, 1}, {dPreview, lwHeavy, 10},
      {dFile, lwNormal, 2},    {dFile, lwHeavy, 8},    {dFile, lwThick, 5},   {dFile, lwDefault, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.destination << " " << c.width);
    start(c.destination);
    rw.LineWidth = c.width;
    rw.GoToXY(5, 3);
    rw.DrawLine();
    // The cursor was put at 5 but ends at the left margin. The line ignores that 5 as well and
    // runs from margin to margin, 1 to 20 cm on the page.
    EXPECT_EQ(rw.WhereX(), 0);
    const auto lines = calls(RecordedCall::Kind::line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->pen.width, c.pen);
    EXPECT_NEAR(recording().cm_x(lines[0]->a.x()), 1, 0.03);
    EXPECT_NEAR(recording().cm_x(lines[0]->b.x()), 20, 0.03);
    EXPECT_EQ(lines[0]->a.y(), lines[0]->b.y());
    rw.EndDoc();
  }
}

TEST_F(GraphicsTest, LineToMovesTheCursorOnlyOnDrawnPages) {
  start(dFile);
  // Page 1 lies before the first printed page, so LineTo there neither records a line nor moves
  // the cursor from (1, 1).
  rw.PrintPageFirst = 2;
  rw.GoToXY(1, 1);
  rw.LineTo(5, 6);
  EXPECT_NEAR(rw.WhereX(), 1, 0.01);
  EXPECT_NEAR(rw.WhereY(), 1, 0.01);
  rw.NewPage();
  rw.GoToXY(1, 1);
  rw.LineTo(5, 6);
  EXPECT_NEAR(rw.WhereX(), 5, 0.01);
  EXPECT_NEAR(rw.WhereY(), 6, 0.01);
  const auto lines = calls(RecordedCall::Kind::line);
  // One line for two LineTo calls: the one on the suppressed first page left no trace.
  ASSERT_EQ(lines.size(), 1u);
  // Recorded positions count from the page corner and cursor positions from the 1 cm margins, so x
  // 1 becomes 2 and y 6 becomes 7.
  EXPECT_NEAR(recording().cm_x(lines[0]->a.x()), 2, 0.01);
  EXPECT_NEAR(recording().cm_y(lines[0]->b.y()), 7, 0.01);
  rw.EndDoc();
}

TEST_F(GraphicsTest, ShapesWithSwappedCornersLookTheSame) {
  auto draw = [this](double x1, double y1, double x2, double y2) {
    start(dPreview);
    rw.SetBrush(Qt::gray, Qt::SolidPattern);
    rw.Rectangle(x1, y1, x2, y2);
    rw.Ellipse(x1, y1 + 5, x2, y2 + 5);
    // The cursor follows the second corner as given, not the right edge: for the swapped call it
    // ends at 1, not at 4.
    EXPECT_NEAR(rw.WhereX(), x2, 0.03);
    rw.EndDoc();
    // The deep copy keeps the first picture unchanged while the second document is drawn by the
    // same report.
    return rw.PageBitMap()->copy();
  };
  const QImage forward = draw(1, 1, 4, 3);
  const QImage backward = draw(4, 3, 1, 1);
  EXPECT_TRUE(forward == backward);
  // Something was drawn: the inside of the rectangle is grey.
  const int px = static_cast<int>(3.5 / 2.54 * print::screen_dpi());
  // The probe at 3.5 cm on the page is 2.5 cm from both margins, inside the rectangle from (1, 1)
  // to (4, 3).
  EXPECT_EQ(forward.pixelColor(px, px), QColor(Qt::gray));
}

TEST_F(GraphicsTest, ShadeLineFillsOneTextLineBetweenTheMargins) {
  start(dFile);
  rw.SetFont("Arial", 10);
  rw.GoToXY(3, 2);
  rw.NextLine();
  // The height of a text line is measured by moving down one line from y = 2, so the test holds
  // whatever the font metrics give.
  const double line = rw.WhereY() - 2;
  rw.GoToXY(3, 2);
  const int line_before = rw.GetLineNum();
  rw.ShadeLine(Qt::yellow);
  const auto fills = calls(RecordedCall::Kind::fill);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0]->color, QColor(Qt::yellow));
  EXPECT_NEAR(recording().cm_x(fills[0]->a.x()), 1, 0.01);
  EXPECT_NEAR(recording().cm_x(fills[0]->b.x()), 20, 0.01);
  EXPECT_NEAR(recording().cm_y(fills[0]->b.y()) - recording().cm_y(fills[0]->a.y()), line, 0.01);
  // Shading does not count as a printed line, but it leaves the cursor a tenth of a line higher:
  // with a line of 0.4 cm, y goes from 2 to 1.96.
  EXPECT_EQ(rw.GetLineNum(), line_before);
  EXPECT_NEAR(rw.WhereY(), 2 - line * 0.1, 0.02);
  rw.EndDoc();
}

TEST_F(GraphicsTest, PictureFillsItsBoxInThePdf) {
  const std::string pdf = path("picture.pdf");
  setup(dFile);
  rw.SetFilename(pdf);
  rw.StartDoc();
  // A 4 x 3 cm box whose corner is 3 cm from the page's left and 5 cm from
  // its top.
  rw.StretchGraphic(2, 4, 6, 7, solid(Qt::red, 40, 30));
  // The cursor ends at the left edge of the box, not at its right.
  EXPECT_NEAR(rw.WhereX(), 2, 0.01);
  rw.EndDoc();
  const std::string prefix = path("probe");
  int status = 0;
  // With -singlefile, pdftoppm writes probe.png without a page number, which is the name loaded
  // below. The PDF must be closed by EndDoc before this runs.
  run("pdftoppm -r 100 -png -singlefile '" + pdf + "' '" + prefix + "'", &status);
  ASSERT_EQ(status, 0);
  QImage page(QString::fromStdString(prefix + ".png"));
  ASSERT_FALSE(page.isNull());
  auto at = [&page](double x_cm, double y_cm) {
    // The page was rendered at 100 pixels per inch, so 3.1 cm is pixel 122.
    return page.pixelColor(static_cast<int>(x_cm / 2.54 * 100), static_cast<int>(y_cm / 2.54 * 100));
  };
  struct Probe {
    double x, y;
    bool red;
  };
  // The probes sit 1 mm inside and outside the edges, about 4 pixels at this resolution, so a box
  // shifted or scaled by more than that is noticed.
  const Probe probes[] = {
      {3.1, 5.1, true},   {6.9, 5.1, true},   {3.1, 7.9, true},   {6.9, 7.9, true},  {5, 6.5, true},
      {2.9, 6.5, false},  {7.1, 6.5, false},  {5, 4.9, false},    {5, 8.1, false},
  };
  for (const Probe& p : probes) {
    const QColor c = at(p.x, p.y);
    // Thresholds instead of an exact colour leave room for small differences in rendering.
    EXPECT_EQ(c.red() > 200 && c.green() < 60, p.red) << p.x << " " << p.y << " " << c.name().toStdString();
  }
}

TEST_F(GraphicsTest, PictureLandsInTheSameBoxOnEveryDestination) {
  for (TDestination destination : {dPreview, dPrinter, dFile}) {
    SCOPED_TRACE(destination);
    start(destination);
    rw.StretchGraphic(1, 0.5, 20 - 2, 4.5, solid(Qt::blue, 8, 8));
    const auto images = calls(RecordedCall::Kind::image);
    ASSERT_EQ(images.size(), 1u);
    // One device unit in centimetres is the tolerance, so a finer destination is held to a tighter
    // limit.
    const double unit = 2.54 / recording().units_per_inch_x();
    EXPECT_NEAR(recording().cm_x(images[0]->a.x()), 2, unit);
    EXPECT_NEAR(recording().cm_y(images[0]->a.y()), 1.5, unit);
    EXPECT_NEAR(recording().cm_x(images[0]->b.x()), 19, unit);
    EXPECT_NEAR(recording().cm_y(images[0]->b.y()), 5.5, unit);
    rw.EndDoc();
  }
}

TEST_F(GraphicsTest, NaturalSizePicturesCountScreenPixels) {
  const QImage picture = solid(Qt::green, 96, 48);
  // A 96 pixel picture is 96 / screen_dpi inches wide: 2.54 cm on a 96 dpi screen, and the same
  // width is expected in the PDF.
  const double inch_at_screen = 2.54 * 96 / print::screen_dpi();
  for (TDestination destination : {dPreview, dFile}) {
    SCOPED_TRACE(destination);
    start(destination);
    rw.GoToXY(0, 2);
    rw.PositionGraphic(jRight, picture);
    rw.GoToXY(0, 5);
    // A null image draws nothing, so the count below stays at the one picture placed before.
    rw.DrawGraphic(QImage());
    const auto images = calls(RecordedCall::Kind::image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_NEAR(recording().cm_x(images[0]->b.x()) - recording().cm_x(images[0]->a.x()), inch_at_screen, 0.03);
    // jRight puts the right edge on the right margin, 20 cm from the page's left edge.
    EXPECT_NEAR(recording().cm_x(images[0]->b.x()), 20, 0.03);
    rw.EndDoc();
  }
}

}  // namespace
