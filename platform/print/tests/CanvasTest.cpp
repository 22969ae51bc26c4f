// Drawing surfaces: font faces, per-character advances, the PDF pages and
// the recording's dump.

#include <QFontInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/print/PainterCanvas.h"
#include "platform/print/PdfCanvas.h"
#include "platform/print/PreviewCanvas.h"
#include "platform/print/PrintError.h"
#include "platform/print/RecordingCanvas.h"
#include "platform/ui/UiTest.h"

namespace {

// Runs a shell command and returns its standard output. Bytes are appended by count, so binary
// data with zeros in it, such as page images, arrives whole. When the pipe does not open or the
// tool prints nothing the result is empty, so a caller has to look for content it expects.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pipe) pclose(pipe);
  return out;
}

// Gives the text the dump prints for a position at 254 units per inch, where 105 units are 1.05 cm
// and read "1.050".
std::string hundredths(int units) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", units / 100.0);
  return buffer;
}

// Each test gets a temporary directory of its own, removed with the fixture, so fixed file names
// cannot clash between tests.
class CanvasTest : public ui::test::FormTest {
 protected:
  QTemporaryDir dir_;
  std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }
};

// The PDF surface with every character drawn on its own, as the report
// component hands them over: what the held-back runs must look like.
class OneByOnePdf : public print::PainterCanvas {
 public:
  explicit OneByOnePdf(const std::string& file) : writer_(QString::fromStdString(file)) {
    // The same 400 units per inch as the PdfCanvas it is compared with; at another scale the
    // scene's coordinates would land elsewhere on the page.
    writer_.setResolution(400);
    writer_.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
  }
  // writer_ is destroyed before the base class, so painting has to end here.
  ~OneByOnePdf() override { end_painting(); }
  int units_per_inch_x() const override { return 400; }
  int units_per_inch_y() const override { return 400; }
  QPoint origin_offset() const override { return {0, 0}; }
  void begin_document(const print::Job&) override { begin_painting(writer_); }
  // Needs no flush_text() first, unlike the printer surface: characters are drawn as they come and
  // none is waiting when the page turns.
  void new_page(print::Orientation) override { writer_.newPage(); }
  void end_document() override { end_painting(); }

 protected:
  QPaintDevice& metric_device() override { return writer_; }

 private:
  QPdfWriter writer_;
};

// Lines of text as the report component draws them: cell after cell, over
// earlier drawing, with fonts, brushes and gaps changing on the way.
void draw_scene(print::Canvas& canvas) {
  canvas.begin_document({});
  const auto write = [&](QPoint at, std::u32string_view text, int gap = 0) {
    // Steps by the advance that was drawn plus the gap. With gap 0 the cells touch; with 7 each
    // letter stands 7 units clear of the cell before it.
    for (char32_t c : text) at.rx() += canvas.draw_char(at, c) + gap;
  };
  print::Font font;
  font.size = 28;
  canvas.set_font(font);
  canvas.line({100, 260}, {3000, 260});  // opaque cells hide it
  write({100, 200}, U"Gesamtbetrag 30,72 \u20ac \u00c4\u00d6\u00dc\u00df");
  font.style = print::fsBold | print::fsItalic;  // italic f reaches into the next cell
  canvas.set_font(font);
  write({100, 500}, U"Treffpunkt fff jjj Aff");
  font.style = 0;
  canvas.set_font(font);
  write({100, 800}, U"Schneemann \u2603 und \u4e2d");  // not in the face
  // The lines above were drawn with opaque cells; from here to the page change the cells have no
  // background.
  canvas.set_brush({Qt::white, Qt::NoBrush});
  write({100, 1100}, U"gesperrt gesetzt", 7);
  font.style = print::fsUnderline;
  canvas.set_font(font);
  write({100, 1400}, U"unterstrichen");
  font.style = print::fsStrikeOut;
  font.color = Qt::red;
  canvas.set_font(font);
  write({100, 1700}, U"durchgestrichen");
  canvas.new_page(print::Orientation::portrait);
  // Only the brush is set anew for the second page, not the font, so the comparison also takes in
  // what happens to the font across a page change.
  canvas.set_brush({Qt::yellow, Qt::SolidPattern});
  write({100, 200}, U"Seite 2");
  canvas.end_document();
}

TEST_F(CanvasTest, DocumentFacesResolveToInstalledMetricCompatibleFaces) {
  const std::pair<const char*, const char*> cases[] = {
      {"Arial", "Liberation Sans"},        {"arial", "Liberation Sans"},
      {"Small Fonts", "Liberation Sans"},  {"Times New Roman", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},  {"Liberation Sans", "Liberation Sans"},
  };
  // Checks the name lookup and then the family Qt really picks, which would differ if the mapped
  // face were not installed. The lower-case "arial" shows that the lookup does not depend on case.
  for (const auto& [asked, installed] : cases) {
    EXPECT_EQ(print::installed_face(asked), installed) << asked;
    print::Font font;
    font.name = asked;
    EXPECT_EQ(QFontInfo(print::qt_font(font)).family().toStdString(), installed) << asked;
  }
}

TEST_F(CanvasTest, TextWidthIsTheSumOfTheDrawnAdvances) {
  // Advances are rounded differently at each resolution, so agreement at one of them would not
  // prove the others.
  for (int dpi : {96, 400, 600}) {
    SCOPED_TRACE(dpi);
    print::PreviewCanvas canvas(QSize(2000, 300), dpi, dpi);
    canvas.begin_document({});
    print::Font font;
    font.size = 11;
    canvas.set_font(font);
    const std::u32string text = U"AVATAR Wolff 1.234,56 \u20AC \u00E4\u00DF";
    int x = 0;
    for (char32_t c : text) x += canvas.draw_char(QPoint(x, 0), c);
    // Measured and drawn width must agree to the unit; otherwise text placed by its measured width
    // would drift from what is drawn.
    EXPECT_EQ(canvas.text_width(text), x);
    // No kerning: a pair measures as its two characters.
    EXPECT_EQ(canvas.text_width(U"AV"), canvas.advance(U'A') + canvas.advance(U'V'));
    canvas.end_document();
  }
}

TEST_F(CanvasTest, AdvancesScaleWithTheWholePixelEm) {
  // Like the classic font height, the em is a whole number of pixels:
  // 10 points are 13 pixels at 96 dpi and 83 at 600 dpi.
  print::Font font;
  font.size = 10;
  const std::u32string text(200, U'e');
  const double at_96 = print::exact_text_width(font, 96, text);
  const double at_600 = print::exact_text_width(font, 600, text);
  // 10 * 96 / 72 = 13.3 is cut to 13 and 10 * 600 / 72 = 83.3 to 83. The widths therefore relate
  // as 83 / 13 = 6.38 and not as 600 / 96 = 6.25, a gap well above the tolerance.
  EXPECT_NEAR(at_600 / at_96, 83.0 / 13, 0.02);  // advances in 1/64 pixel
  // Liberation Sans "e" is 0.556 em wide.
  EXPECT_NEAR(at_600 / 200, 0.556 * 83, 0.05);
}

TEST_F(CanvasTest, DrawingOnAClosedSurfaceFails) {
  print::PreviewCanvas canvas(QSize(10, 10), 96, 96);
  try {
    // begin_document() has not been called, so there is no active painter to draw with.
    canvas.line(QPoint(0, 0), QPoint(5, 5));
    FAIL() << "no error";
  } catch (const print::PrintError& e) {
    EXPECT_EQ(e.code(), print::PrintError::Code::not_open);
  }
}

TEST_F(CanvasTest, PdfPagesTakeTheirOwnOrientationAndTheCreator) {
  const std::string pdf = path("pages.pdf");
  {
    // The block ends the canvas's life before pdfinfo opens the file.
    print::PdfCanvas canvas(pdf, 400, "Arnvold Software");
    // The first page takes its orientation from the job, the later ones from new_page(). Each
    // differs from the page before it, so an orientation that stuck would show.
    canvas.begin_document({"", 1, print::Orientation::landscape});
    canvas.new_page(print::Orientation::portrait);
    canvas.new_page(print::Orientation::landscape);
    canvas.end_document();
  }
  // A4 is 210 x 297 mm, which is 595 x 842 points at 72 per inch. The expected strings repeat the
  // tool's column spacing, so they depend on its output format.
  const std::string info = run("pdfinfo -f 1 -l 3 '" + pdf + "'");
  EXPECT_NE(info.find("Page    1 size:  842 x 595 pts (A4)"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    2 size:  595 x 842 pts (A4)"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    3 size:  842 x 595 pts (A4)"), std::string::npos) << info;
  EXPECT_NE(info.find("Creator:         Arnvold Software"), std::string::npos) << info;
}

TEST_F(CanvasTest, UnwritablePdfFailsToStart) {
  // The folder does not exist. Constructing the canvas stands outside the try block because the
  // failure is expected only when the document begins.
  print::PdfCanvas canvas(path("missing/folder/x.pdf"), 400, "");
  try {
    canvas.begin_document({});
    FAIL() << "no error";
  } catch (const print::PrintError& e) {
    EXPECT_EQ(e.code(), print::PrintError::Code::cannot_start);
  }
}

TEST_F(CanvasTest, RecordingJoinsCharacterRunsAndKeepsEveryCall) {
  // 254 units per inch: one unit is 0.01 cm.
  print::RecordingCanvas canvas(std::make_unique<print::PreviewCanvas>(QSize(3000, 3000), 254, 254));
  canvas.begin_document({"Titel \"A\"", 2, print::Orientation::portrait});
  print::Font font;
  font.size = 10;
  font.style = print::fsBold;
  canvas.set_font(font);
  canvas.set_brush({Qt::white, Qt::NoBrush});
  int x = 100;
  // Three characters, the last of them a quote, which the dump has to double just as in the title.
  for (char32_t c : std::u32string(U"ab\"")) x += canvas.draw_char(QPoint(x, 200), c);
  canvas.draw_char(QPoint(x + 5, 200), U'c');  // a gap: a new run
  canvas.new_page(print::Orientation::landscape);
  canvas.set_pen({Qt::red, 3, Qt::DashLine, QPainter::CompositionMode_SourceOver});
  canvas.line(QPoint(0, 0), QPoint(254, 127));
  canvas.fill(QRect(10, 20, 30, 40), Qt::yellow);
  canvas.draw_image(QRect(0, 0, 100, 50), QImage(4, 2, QImage::Format_RGB32));
  canvas.end_document();

  // Begin, four characters, page, line, fill, image and end make ten; setting the font, brush or
  // pen adds no entry.
  EXPECT_EQ(canvas.calls().size(), 10u);
  // Only the place of "c" is computed, as it depends on the advances of the font; the other
  // positions follow from the fixed coordinates above.
  const std::string expected =
      "p1 begin \"Titel \"\"A\"\"\" copies 2 portrait\n"
      "p1 text 1.000 2.000 \"Arial\" 10 B #000000 \"ab\"\"\"\n"
      "p1 text " + hundredths(x + 5) + " 2.000 \"Arial\" 10 B #000000 \"c\"\n"
      "p2 page landscape\n"
      "p2 line 0.000 0.000 2.540 1.270 pen #ff0000 3 2 0\n"
      "p2 fill 0.100 0.200 0.400 0.600 #ffff00\n"
      "p2 image 0.000 0.000 1.000 0.500 4x2\n"
      "p2 end\n";
  EXPECT_EQ(canvas.dump(), expected);
}

TEST_F(CanvasTest, RecordingNamesTheTextThatALaterOpaqueDrawingPaintsOver) {
  // "Summe" is written at (100, 200); each case then draws one thing.
  struct Case {
    const char* name;
    std::function<void(print::Canvas&)> after;
    const char* covered;
  };
  // The lambdas below hold both brushes by reference, so these must live as long as the cases.
  const print::Brush hollow{Qt::white, Qt::NoBrush};
  const print::Brush solid{Qt::white, Qt::SolidPattern};
  const Case cases[] = {
      {"filled frame around", [&](print::Canvas& c) { c.set_brush(solid); c.rectangle({50, 150}, {900, 400}); },
       "Summe"},
      {"filled frame, corners reversed",
       [&](print::Canvas& c) { c.set_brush(solid); c.rectangle({900, 400}, {50, 150}); }, "Summe"},
      {"hollow frame around", [&](print::Canvas& c) { c.set_brush(hollow); c.rectangle({50, 150}, {900, 400}); },
       ""},
      {"filled ellipse", [&](print::Canvas& c) { c.set_brush(solid); c.ellipse({0, 0}, {2000, 2000}); }, "Summe"},
      {"fill", [&](print::Canvas& c) { c.fill(QRect(50, 150, 900, 250), Qt::white); }, "Summe"},
      {"picture", [&](print::Canvas& c) { c.draw_image(QRect(50, 150, 900, 250), QImage()); }, "Summe"},
      {"filled frame beside", [&](print::Canvas& c) { c.set_brush(solid); c.rectangle({1000, 150}, {1500, 400}); },
       ""},
      {"filled frame on the next page",
       [&](print::Canvas& c) {
         // Same frame and coordinates as in the first case, so that the page alone makes the
         // difference.
         c.new_page(print::Orientation::portrait);
         c.set_brush(solid);
         c.rectangle({50, 150}, {900, 400});
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    print::RecordingCanvas canvas(std::make_unique<print::PreviewCanvas>(QSize(3000, 3000), 254, 254));
    canvas.begin_document({});
    canvas.set_brush(hollow);
    int x = 100;
    for (char32_t ch : std::u32string(U"Summe")) x += canvas.draw_char(QPoint(x, 200), ch);
    // Comes after the text and so gets a higher place in the call order, which covered_text() asks
    // for.
    c.after(canvas);
    canvas.end_document();
    EXPECT_EQ(canvas.covered_text(), c.covered);
  }
}

TEST_F(CanvasTest, RecordingNamesTheTextDrawnOverEarlierText) {
  // "Netto" is written at (100, 200); each case then writes one text.
  struct Case {
    const char* name;
    std::u32string text;
    QPoint at;
    bool next_page;
    const char* overprinted;
  };
  const Case cases[] = {
      {"same place", U"Vers", {100, 200}, false, "Vers"},
      {"half a letter on", U"Vers", {110, 200}, false, "Vers"},
      {"beside", U"Vers", {1000, 200}, false, ""},
      {"next line", U"Vers", {100, 400}, false, ""},
      {"blanks", U"    ", {100, 200}, false, ""},
      {"next page", U"Vers", {100, 200}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    print::RecordingCanvas canvas(std::make_unique<print::PreviewCanvas>(QSize(3000, 3000), 254, 254));
    canvas.begin_document({});
    int x = 100;
    for (char32_t ch : std::u32string(U"Netto")) x += canvas.draw_char(QPoint(x, 200), ch);
    if (c.next_page) canvas.new_page(print::Orientation::portrait);
    // Starts again at the case's own position, independent of where "Netto" ended.
    x = c.at.x();
    for (char32_t ch : c.text) x += canvas.draw_char(QPoint(x, c.at.y()), ch);
    canvas.end_document();
    // The letters of the second word also have each other as earlier text, but their cells only
    // touch, so whatever is reported stems from "Netto".
    EXPECT_EQ(canvas.overprinted_text(), c.overprinted);
  }
}

TEST_F(CanvasTest, RecordingReadsAPageAsItsRunsOfText) {
  print::RecordingCanvas canvas(std::make_unique<print::PreviewCanvas>(QSize(3000, 3000), 254, 254));
  canvas.begin_document({});
  int x = 100;
  for (char32_t ch : std::u32string(U"Über")) x += canvas.draw_char(QPoint(x, 200), ch);
  // On the same line as the word but away from its end, hence a run of its own.
  canvas.draw_char(QPoint(1000, 200), U'a');
  canvas.new_page(print::Orientation::portrait);
  canvas.draw_char(QPoint(100, 300), U'b');
  canvas.end_document();
  const std::vector<print::RecordingCanvas::TextRun> runs = canvas.text_runs(1);
  // Stops the test on a wrong count, because the lines below index into the runs.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "Über");
  // 100 units at 254 per inch are 1 cm, and 200 are 2 cm.
  EXPECT_DOUBLE_EQ(runs[0].x, 1.0);
  EXPECT_DOUBLE_EQ(runs[0].y, 2.0);
  EXPECT_EQ(runs[1].text, "a");
  ASSERT_EQ(canvas.text_runs(2).size(), 1u);
  EXPECT_EQ(canvas.text_runs(2)[0].text, "b");
}

TEST_F(CanvasTest, RecordingLeavesTextDrawnOnAFilledFrameUncovered) {
  print::RecordingCanvas canvas(std::make_unique<print::PreviewCanvas>(QSize(3000, 3000), 254, 254));
  canvas.begin_document({});
  // The frame encloses the letter, so only its earlier place in the call order keeps the letter
  // from counting as covered.
  canvas.rectangle({50, 150}, {900, 400});
  canvas.set_brush({Qt::white, Qt::NoBrush});
  canvas.draw_char(QPoint(100, 200), U'S');
  canvas.end_document();
  EXPECT_EQ(canvas.covered_text(), "");
}

TEST_F(CanvasTest, PdfTextDrawnInRunsLooksAsDrawnCharacterByCharacter) {
  const std::string runs = path("runs.pdf");
  const std::string single = path("single.pdf");
  {
    print::PdfCanvas canvas(runs, 400, "");
    draw_scene(canvas);
  }
  {
    OneByOnePdf canvas(single);
    draw_scene(canvas);
  }
  const auto words = [](const std::string& pdf) {
    // The box option lists each word with its coordinates, so shifted text shows up as well as
    // changed text. The creation date can differ between the two files and is filtered out.
    return run("pdftotext -bbox '" + pdf + "' - | grep -v CreationDate");
  };
  // Without this, two empty outputs, as run() returns when the tool is missing, would pass as
  // equal.
  EXPECT_NE(words(runs).find("Gesamtbetrag"), std::string::npos);
  EXPECT_EQ(words(runs), words(single));
  // A glyph edge and the next cell's fill may share a raster pixel and
  // shade it a little differently; a cut glyph differs in a thousand.
  for (int page : {1, 2}) {
    SCOPED_TRACE(page);
    // Grey output has one byte per pixel: A4 at 300 dpi is about 2480 x 3508, or 8.7 million
    // bytes.
    const std::string pixels = "pdftoppm -r 300 -gray -f " + std::to_string(page) + " -l " + std::to_string(page) + " '";
    const std::string a = run(pixels + runs + "'");
    const std::string b = run(pixels + single + "'");
    // Proves that a page was rendered at all.
    ASSERT_GT(a.size(), 1000000u);
    // The loop below reads b up to the length of a, so unequal sizes have to stop the test here.
    ASSERT_EQ(a.size(), b.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i] ? 1 : 0;
    EXPECT_LT(differing, 50u);
  }
}

}  // namespace
