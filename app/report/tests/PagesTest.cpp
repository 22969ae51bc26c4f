// Page model: units per destination, margins, the document lifecycle, the
// printed page range and the preview's paging.

#include <QImage>

#include "app/report/testing/ReportTest.h"
#include "platform/print/PrintDialog.h"
#include "platform/print/SystemPrinter.h"

namespace {

using report_test::pdf_info;
using report_test::pdf_words;
using report_test::ReportTest;

// Tests here typically pick a destination with setup(), run a short document and then read the
// result back from the cursor, the page bitmap, the recorded calls or the written PDF. Paths come
// from path(), so every output file belongs to the test that names it.
class PagesTest : public ReportTest {
 protected:
  // A routine of `pages` pages, each saying "Seite n" at the page top.
  void print_pages(int pages) {
    // StartDoc already opens page 1, so NewPage is called only from the second page on: 6 pages
    // take 5 calls. One call more would shift every page number the tests compare.
    rw.StartDoc();
    for (int page = 1; page <= pages; ++page) {
      if (page > 1) rw.NewPage();
      // Going back to the origin on each page makes the text position independent of where NewPage
      // leaves the cursor.
      rw.GoToXY(0, 0);
      rw.Print("Seite " + std::to_string(page));
    }
    rw.EndDoc();
  }
};

// At 600 dpi one centimetre is 600 / 2.54 = 236.22 units. With the 1 cm margin, x is 2.5 cm or
// 590.55, rounded to 591, and y is 5.7 cm or 1346.46, rounded to 1346. Margin and position are
// added before rounding; rounding them apart would give 236 + 354 = 590 for x.
TEST_F(PagesTest, CursorLandsOnTheDevicePointOfA600DpiPrinter) {
  report_test::printer_to_pdf(path("printer.pdf"), 600);
  setup(dPrinter);
  rw.StartDoc();
  rw.GoToXY(1.5, 4.7);
  // PixX and PixY count from the printer's own origin, so the offset is added to measure from the
  // edge of the sheet.
  const QPoint offset = print::SystemPrinter::instance().geometry().offset;
  EXPECT_EQ(rw.PixX() + offset.x(), 591);
  EXPECT_EQ(rw.PixY() + offset.y(), 1346);
  // The cursor sits on whole device units, so reading it back may differ from 4.7 by up to one
  // unit, 1/236 cm.
  EXPECT_NEAR(rw.WhereY(), 4.7, 1.0 / 236);
  rw.GoToXY(0, 0);
  // One centimetre of margin is 236 device units at 600 dpi.
  EXPECT_EQ(rw.PixY() + offset.y(), 236);
  rw.EndDoc();
}

TEST_F(PagesTest, DeviceUnitsPerInchFollowTheDestination) {
  struct Case {
    TDestination destination;
    int pdf_resolution;
    int zoom;
    double cm_in_units;  // device units of one centimetre
  };
  const int screen = print::screen_dpi();
  // For the PDF the units per inch are not a plain multiple of PDFResolution: 300 gives 400, but
  // 100 gives 132. The zoomed preview rounds to whole dots per inch: at 96 dpi and 130 percent,
  // (12480 + 50) / 100 is 125.
  const Case cases[] = {
      {dFile, 300, 100, 400 / 2.54},
      {dFile, 100, 100, 132 / 2.54},
      {dPreview, 300, 100, screen / 2.54},
      {dPreview, 300, 130, ((screen * 130 + 50) / 100) / 2.54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.destination << " " << c.pdf_resolution << " " << c.zoom);
    // A fresh object per case keeps the zoom and margins of one case out of the next. With both
    // margins at zero, PixX shows the scale alone.
    TReportWorks local;
    local.Destination = c.destination;
    local.PDFResolution = c.pdf_resolution;
    local.ZoomPercent = c.zoom;
    local.SetUnits(uMM);
    local.SetLeftMargin(0);
    local.SetTopMargin(0);
    local.GoToXY(10, 0);
    // The coordinate 10 is expected at ten centimetres: the first case gives 10 * 400 / 2.54 =
    // 1574.8, which rounds to 1575.
    EXPECT_EQ(local.PixX(), static_cast<int>(10 * c.cm_in_units + 0.5));
  }
}

TEST_F(PagesTest, PageRangeWritesOnlyTheWantedPagesToThePdf) {
  const std::string pdf = path("range.pdf");
  setup(dFile);
  rw.SetFilename(pdf);
  rw.PrintPageFirst = 3;
  rw.PrintPageLast = 5;
  print_pages(6);
  // The total counts the pages the routine ran through, including those outside the range, while
  // the file holds only the three wanted ones.
  EXPECT_EQ(rw.PageTotal(), 6);
  EXPECT_EQ(pdf_info(pdf, "Pages"), "3");
  EXPECT_EQ(pdf_info(pdf, "Creator"), "Arnvold Software");
  EXPECT_EQ(pdf_info(pdf, "Page    1 size"), "595 x 842 pts (A4)");
  std::vector<std::string> seen;
  // Each entry pairs the page in the file with the number printed on it, so "1:3" says that the
  // third page of the routine became the first page of the PDF.
  for (const auto& w : pdf_words(pdf)) {
    if (w.text != "Seite") seen.push_back(std::to_string(w.page) + ":" + w.text);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1:3", "2:4", "3:5"}));
}

TEST_F(PagesTest, EmptyRangeLeavesTheFirstPageEmpty) {
  const std::string pdf = path("empty.pdf");
  setup(dFile);
  rw.SetFilename(pdf);
  // First lies behind last, so no page qualifies. The PDF still gets one page, without any text on
  // it.
  rw.PrintPageFirst = 4;
  rw.PrintPageLast = 2;
  print_pages(5);
  EXPECT_EQ(pdf_info(pdf, "Pages"), "1");
  EXPECT_TRUE(pdf_words(pdf).empty());
}

TEST_F(PagesTest, PrinterJobCarriesTitleAndRange) {
  const std::string pdf = path("job.pdf");
  report_test::printer_to_pdf(pdf, 600);
  setup(dPrinter);
  rw.Title = "Rechnung Nr 7301";
  rw.PrintPageFirst = 2;
  rw.PrintPageLast = 3;
  print_pages(4);
  EXPECT_EQ(pdf_info(pdf, "Pages"), "2");
  EXPECT_EQ(pdf_info(pdf, "Title"), "Rechnung Nr 7301");
  const auto& calls = recording().calls();
  // The check must stop the test here, because front() on an empty list is undefined.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().job.title, "Rechnung Nr 7301");
  EXPECT_EQ(calls.front().job.copies, 1);
}

TEST_F(PagesTest, PrinterDialogCopiesReachTheJob) {
  report_test::printer_to_pdf(path("copies.pdf"), 300);
  // The dialog's answer is queued before execute() runs, with 2 as the number of copies. The job
  // picks that number up from the printer, not from the report.
  dialogs_.choose(ui::DialogKind::print, print::SystemPrinter::instance().printer_name(), 2);
  TPrintDialog dialog;
  ASSERT_TRUE(print::execute(dialog));
  setup(dPrinter);
  print_pages(1);
  EXPECT_EQ(recording().calls().front().job.copies, 2);
  // The printer is shared through instance(), so the count goes back to 1 or later tests in the
  // same process would print two copies.
  print::SystemPrinter::instance().set_copies(1);
}

TEST_F(PagesTest, PreviewHasTheShapeOfThePrinterPage) {
  for (TPrinterOrientation orientation : {poPortrait, poLandscape}) {
    SCOPED_TRACE(orientation);
    setup(dPreview, orientation);
    rw.PageBorder = true;
    print_pages(1);
    const QImage& page = *rw.PageBitMap();
    EXPECT_EQ(page.width() > page.height(), orientation == poLandscape);
    // The control shows the page, framed.
    const QImage shown = ui::test::grab(rw);
    // The pixel at x = 0 lies on the frame. The one at (5, 5) is inside it but still within the
    // margin, where no text can reach it.
    EXPECT_EQ(shown.pixelColor(0, 5), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::white));
  }
}

TEST_F(PagesTest, PreviewStaysShownWhileTheDocumentGoesToAPdf) {
  setup(dPreview);
  rw.StartDoc();
  rw.SetBrush(Qt::red, Qt::SolidPattern);
  rw.Rectangle(0, 0, 5, 5);
  rw.EndDoc();
  // A deep copy is needed: a comparison with the live bitmap would notice no change.
  const QImage preview = rw.PageBitMap()->copy();
  rw.Destination = dFile;
  rw.SetFilename(path("after.pdf"));
  print_pages(2);
  ASSERT_NE(rw.PageBitMap(), nullptr);
  EXPECT_TRUE(*rw.PageBitMap() == preview);
  // Images of different formats do not compare equal, so the preview is first converted to the
  // format of the grab.
  EXPECT_TRUE(ui::test::grab(rw) == preview.convertToFormat(ui::test::grab(rw).format()));
}

TEST_F(PagesTest, OrientationChangedWhilePrintingStartsAtTheNewPageTop) {
  setup(dPreview);
  rw.StartDoc();
  rw.GoToXY(5, 5);
  // The cursor stood at (5, 5); the change puts it back to the origin, and the bitmap is already
  // landscape before anything more is printed.
  rw.SetOrientation(poLandscape);
  EXPECT_NEAR(rw.WhereX(), 0, 1e-9);
  EXPECT_NEAR(rw.WhereY(), 0, 1e-9);
  EXPECT_GT(rw.PageBitMap()->width(), rw.PageBitMap()->height());
  rw.Print("quer");
  rw.EndDoc();
  ASSERT_EQ(texts().size(), 1u);
}

// The page takes its new shape with what was drawn on it; the next
// document still starts blank.
TEST_F(PagesTest, OrientationChangedInThePreviewKeepsThePageDrawnSoFar) {
  const auto has_red = [](const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == QColor(Qt::red)) return true;
    return false;
  };
  setup(dPreview);
  rw.StartDoc();
  rw.SetBrush(Qt::red, Qt::SolidPattern);
  rw.Rectangle(0, 0, 5, 5);
  const QImage before = rw.PageBitMap()->copy();
  // Without this check the comparison below could pass on two blank pages.
  ASSERT_TRUE(has_red(before));
  rw.SetOrientation(poLandscape);
  const QImage after = rw.PageBitMap()->copy();
  ASSERT_GT(after.width(), after.height());
  // Only the area common to both shapes can be compared. For a portrait page and the same page
  // turned, that is a square as wide as the short side.
  const QRect overlap = before.rect() & after.rect();
  EXPECT_TRUE(after.copy(overlap).convertToFormat(before.format()) == before.copy(overlap));
  rw.EndDoc();
  rw.StartDoc();
  EXPECT_FALSE(has_red(*rw.PageBitMap()));
  rw.EndDoc();
}

TEST_F(PagesTest, SecondStartDocWhileThePrinterPrintsIsIgnored) {
  const std::string pdf = path("twice.pdf");
  report_test::printer_to_pdf(pdf, 300);
  setup(dPrinter);
  rw.StartDoc();
  rw.Print("eins");
  // While a printer job is open, a further StartDoc neither ejects a page nor drops text: "eins"
  // stays and " zwei" follows on the same page.
  rw.StartDoc();
  rw.Print(" zwei");
  rw.EndDoc();
  EXPECT_EQ(pdf_info(pdf, "Pages"), "1");
  const auto words = pdf_words(pdf);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[1].text, "zwei");
}

TEST_F(PagesTest, RestartedPdfDocumentReplacesTheAbandonedOne) {
  const std::string pdf = path("restart.pdf");
  setup(dFile);
  rw.SetFilename(pdf);
  rw.StartDoc();
  rw.Print("alt");
  // Unlike the printer, a PDF destination starts over here, so "alt" must not reach the file that
  // EndDoc leaves.
  rw.StartDoc();
  rw.Print("neu");
  rw.EndDoc();
  const auto words = pdf_words(pdf);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].text, "neu");
}

TEST_F(PagesTest, PreviewDrawsOnlyTheCurrentPage) {
  setup(dPreview);
  // The first run supplies the total of 3; SetCurrentPage limits its argument to the last total,
  // so page 2 could not be chosen before it.
  print_pages(3);
  EXPECT_EQ(rw.PageTotal(), 3);
  rw.SetCurrentPage(2);
  print_pages(3);
  // The prefix this-> is needed because the new variable hides the method of the same name within
  // its own initializer.
  const auto texts = this->texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("\"Seite 2\""), std::string::npos);
  ASSERT_NE(rw.PageBitMap(), nullptr);
  EXPECT_EQ(rw.PageBitMap()->size(), rw.size());
}

TEST_F(PagesTest, CurrentPageIsClampedToTheLastTotal) {
  setup(dPreview);
  print_pages(4);
  // Numbers below 1 become 1 and numbers above the total become the total, so 9 of 4 pages shows
  // page 4. Stepping beyond either end stays put in the same way.
  const std::pair<int, int> cases[] = {{0, 1}, {-3, 1}, {2, 2}, {4, 4}, {9, 4}};
  for (const auto& [asked, shown] : cases) {
    rw.SetCurrentPage(asked);
    EXPECT_EQ(rw.CurrentPage(), shown) << asked;
  }
  rw.LastPage();
  rw.NextPage();
  EXPECT_EQ(rw.CurrentPage(), 4);
  rw.FirstPage();
  rw.PreviousPage();
  EXPECT_EQ(rw.CurrentPage(), 1);
}

TEST_F(PagesTest, EndDocWithoutStartDocChangesNothing) {
  setup(dPreview);
  rw.EndDoc();
  // The total keeps its starting value of 1 rather than falling to 0.
  EXPECT_EQ(rw.PageTotal(), 1);
  EXPECT_FALSE(rw.printing());
}

TEST_F(PagesTest, ZoomedPreviewHasThePrinterPageShape) {
  setup(dPreview);
  rw.ZoomPercent = 130;
  rw.StartDoc();
  rw.EndDoc();
  const print::PrinterGeometry printer = print::SystemPrinter::instance().geometry();
  const int screen = print::screen_dpi();
  // Rounding happens twice, first to whole screen pixels and then after zooming. An A4 width of
  // 4961 dots at 600 dpi gives 794 pixels on a 96 dpi screen, and (794 * 130 + 50) / 100 is 1032.
  const int width = static_cast<int>(double(printer.physical.width()) / printer.dpi_x * screen + 0.5);
  EXPECT_EQ(rw.PageBitMap()->width(), (width * 130 + 50) / 100);
}

TEST_F(PagesTest, UnwritablePdfIsReportedOnceAndTheRoutineGoesOn) {
  setup(dFile);
  rw.SetFilename(path("no/such/folder/x.pdf"));
  // One answer is queued for a routine of two pages, and the pages are still counted although
  // there is no file to write.
  dialogs_.answer("Die Ausgabe kann nicht begonnen werden.", mrOk);
  print_pages(2);
  EXPECT_EQ(rw.PageTotal(), 2);
  EXPECT_TRUE(dialogs_.done());
}

TEST_F(PagesTest, PrinterThatCannotStartIsReportedAndTheDocumentEndsQuietly) {
  report_test::printer_to_pdf(path("no/such/folder/job.pdf"), 300);
  setup(dPrinter);
  dialogs_.answer("Die PDF-Datei \"" + path("no/such/folder/job.pdf") + "\" kann nicht geschrieben werden.", mrOk);
  // After the failed start the remaining calls of the routine run without an open job: they record
  // no text and leave printing() false.
  print_pages(3);
  EXPECT_FALSE(rw.printing());
  EXPECT_TRUE(dialogs_.done());
  EXPECT_TRUE(texts().empty());
}

// Each print of a run through the printer dialog writes the file chosen for
// it, also after a print that could not start.
TEST_F(PagesTest, EveryPrintOfARunWritesItsFile) {
  report_test::printer_to_pdf(path("no/such/folder/first.pdf"), 300);
  setup(dPrinter);
  dialogs_.answer("Die PDF-Datei \"" + path("no/such/folder/first.pdf") + "\" kann nicht geschrieben werden.", mrOk);
  print_pages(1);
  for (const std::string name : {"eins", "zwei", "drei"}) {
    const std::string pdf = path(name + ".pdf");
    // The file is chosen through the dialog in each round, so the path of the failed first print
    // must not linger.
    dialogs_.print_to_file(pdf);
    TPrintDialog dialog;
    ASSERT_TRUE(print::execute(dialog));
    setup(dPrinter);
    rw.StartDoc();
    rw.Print("Ausdruck " + name);
    rw.EndDoc();
    std::string words;
    // A blank follows each word, which is why the expected text ends in one too.
    for (const report_test::Word& word : pdf_words(pdf)) words += word.text + " ";
    EXPECT_EQ(words, "Ausdruck " + name + " ") << pdf;
  }
  EXPECT_TRUE(dialogs_.done());
}

TEST_F(PagesTest, PdfPagesHaveTheA4SizeOfTheirOrientation) {
  const std::string pdf = path("mixed.pdf");
  setup(dFile, poLandscape);
  rw.SetFilename(pdf);
  rw.StartDoc();
  rw.GoToXY(0, 0);
  rw.PrintRight("rechts");
  // The new orientation is set before NewPage, so it applies to page 2 while page 1 stays
  // landscape in the file.
  rw.SetOrientation(poPortrait);
  rw.NewPage();
  rw.GoToXY(0, 0);
  rw.PrintRight("hoch");
  rw.EndDoc();
  EXPECT_EQ(pdf_info(pdf, "Page    1 size"), "842 x 595 pts (A4)");
  EXPECT_EQ(pdf_info(pdf, "Page    2 size"), "595 x 842 pts (A4)");
  const auto words = pdf_words(pdf);
  ASSERT_EQ(words.size(), 2u);
  // Right-aligned at the right margin, inside the page.
  EXPECT_NEAR(words[0].x_max, 29.7 - 1, 0.05);
  EXPECT_NEAR(words[1].x_max, 21.0 - 1, 0.05);
}

}  // namespace
