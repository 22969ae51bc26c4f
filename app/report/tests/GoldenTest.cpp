// A small two-page document drawn to a PDF, compared call by call with the
// checked-in recording. A change in placement, fonts, paging or pens shows
// up as a changed line of golden/two_pages.txt.

#include <fstream>
#include <sstream>

#include <QImage>

#include "app/report/testing/ReportTest.h"

namespace {

using report_test::ReportTest;

class GoldenTest : public ReportTest {};

// The order of these calls is the order of the recorded lines, so adding, removing or moving one
// changes the expected recording too.
void two_page_document(TReportWorks& rw) {
  rw.StartDoc();
  rw.SetFontEx("Arial", 14, Qt::black, print::fsBold);
  rw.GoToXY(0, 0);
  rw.PrintLine("Rechnung 73012");
  rw.SetFont("Arial", 10);
  rw.FontRegular();
  rw.SetTab(0, jLeft);
  rw.SetTab(12, jRight);
  rw.SetTab(19, jRight);
  rw.GoToXY(0, 2);
  rw.PrintTab(1, "Artikel");
  rw.PrintTab(2, "Menge");
  rw.PrintTab(3, "Betrag");
  rw.NextLine();
  rw.LineWidth = lwNormal;
  rw.DrawLine();
  // The escapes are UTF-8 bytes: C3 97 is the multiplication sign and, two lines on, E2 82 AC is
  // the euro sign.
  rw.PrintTab(1, "Schraube M4 \xC3\x97 20");
  rw.PrintTab(2, "1.500");
  rw.PrintTab(3, "12,34 \xE2\x82\xAC");
  rw.SetPen(Qt::darkGray, 2, Qt::SolidLine, QPainter::CompositionMode_SourceOver);
  rw.SetBrush(Qt::white, Qt::NoBrush);
  rw.Rectangle(0, 5, 19, 7);
  rw.SetPenDefault();
  QImage stamp(4, 2, QImage::Format_RGB32);
  // A QImage built from a size has undefined pixels, so it is filled before use.
  stamp.fill(Qt::blue);
  rw.StretchGraphic(14, 8, 18, 10, stamp);
  rw.GoToXY(0, 26.5);
  rw.PrintRight("Seite 1");
  rw.NewPage();
  rw.SetFontEx("Arial", 10, Qt::black, print::fsUnderline);
  rw.GoToXY(0, 0);
  rw.Print("Anlage");
  rw.FontRegular();
  double lastY = 0;
  rw.printwrappedbp("Lieferung frei Haus. Zahlbar innerhalb von 14 Tagen ohne Abzug.|Hinweis|Danke", 0, 6, 1,
                    0.45, lastY, 20);
  rw.GoToXY(0, 26.5);
  rw.PrintRight("Seite 2");
  rw.EndDoc();
}

TEST_F(GoldenTest, TwoPageDocumentMatchesTheRecording) {
  setup(dFile);
  rw.SetFilename(path("golden.pdf"));
  rw.Title = "Golden";
  two_page_document(rw);
  // The relative path depends on the working directory. Binary mode keeps line ends as they are,
  // because the comparison is byte for byte.
  std::ifstream in("golden/two_pages.txt", std::ios::binary);
  // This does not stop the test: with no file the expected text stays empty, the comparison fails
  // and the actual recording is still written out.
  EXPECT_TRUE(in) << "golden/two_pages.txt missing";
  std::stringstream expected;
  expected << in.rdbuf();
  const std::string actual = recording().dump();
  if (actual != expected.str()) {
    std::ofstream(path("two_pages.txt"), std::ios::binary) << actual;
    ADD_FAILURE() << "recording differs; actual one kept as " << path("two_pages.txt") << "\n" << actual;
    // Without this the temporary directory would be deleted together with the recording just named
    // in the failure message.
    dir_.setAutoRemove(false);
  }
}

}  // namespace
