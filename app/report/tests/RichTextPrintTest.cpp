// Printing structured rich text: list marks, tab stops, forced breaks,
// breaks that keep numbers whole, the narrower PDF column and paragraphs
// continued by a second call. The recording of one document is compared
// with golden/rich_text.txt; the PDF is kept under artefacts/report.

#include <unistd.h>

#include <QDir>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/report/RptRichText.h"
#include "app/report/testing/ReportTest.h"

namespace {

using report_test::ReportTest;

// <build dir>/artefacts/report, the build dir being the one holding the
// test program's CMake cache.
std::string artefact_dir() {
  std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  while (!dir.empty() && dir != dir.root_path() && !std::filesystem::exists(dir / "CMakeCache.txt")) {
    dir = dir.parent_path();
  }
  const std::filesystem::path out = dir / "artefacts" / "report";
  std::filesystem::create_directories(out);
  return out.string();
}

const char* const kDocument =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fnil\\fcharset2 Symbol;}}\r\n"
    "{\\colortbl ;\\red0\\green0\\blue0;\\red200\\green0\\blue0;}\r\n"
    "\\viewkind4\\uc1\\pard\\sa23\\f0\\fs20 Preis \\b 3.5\\b0  Euro, \\cf2 rot\\cf1  Zeile\\line zwei\\par\r\n"
    "\\tab Eins\\tab Zwei\\par\r\n"
    "{\\pntext\\f0 1.\\tab}\\pard\\fi-360\\li720\\sa23 Nummer eins\\par\r\n"
    "{\\pntext\\f1\\'B7\\tab}Punkt\\par\r\n"
    "\\pard\\qr Rechts\\par\r\n"
    "\\pard Ein langer Absatz, der auf mehrere Zeilen umbrochen wird, weil er breiter ist als die Spalte "
    "von zehn Zentimetern; er geht auf einer zweiten Seite weiter.\\par\r\n"
    "}";

struct Text {
  double x, y;
  std::string text;
};

// Text lines of a recording dump: "… text x y … 'text'".
std::vector<Text> texts_of(const std::string& dump) {
  std::vector<Text> out;
  std::istringstream in(dump);
  const std::regex re(R"re(text ([-0-9.]+) ([-0-9.]+) .*"(.*)"$)re");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, re)) out.push_back({std::stod(m[1]), std::stod(m[2]), m[3]});
  }
  return out;
}

const Text* find(const std::vector<Text>& texts, const std::string& what) {
  for (const Text& t : texts) {
    if (t.text.find(what) != std::string::npos) return &t;
  }
  return nullptr;
}

class RichTextPrintTest : public ReportTest {
 protected:
  TPictureList pictures{{"0;0", {}}, {"0;0", {}}, {"0;0", {}}};
};

TEST_F(RichTextPrintTest, DocumentMatchesTheRecording) {
  setup(dFile);
  const std::string pdf = artefact_dir() + "/rich_text.pdf";
  rw.SetFilename(pdf);
  rw.Title = "Rich text";
  TRtfParagraphs paragraphs;
  rw.strukturierertf(kDocument, paragraphs, 0, pictures);
  ASSERT_EQ(paragraphs.size(), 6u);
  rw.StartDoc();
  double lastY = 0;
  for (size_t i = 0; i + 1 < paragraphs.size(); ++i) {
    EXPECT_EQ(rw.printrtf(paragraphs[i].text, *paragraphs[i].rtfa, 0, 10.6, lastY, 25, pictures), "") << i;
  }
  // The long paragraph stops at the bottom limit and goes on on a new page.
  TRtfParagraph& last = paragraphs.back();
  const double before_last = lastY;
  const std::string rest = rw.printrtf(last.text, *last.rtfa, 0, 10.6, lastY, before_last + 0.1, pictures);
  EXPECT_FALSE(rest.empty());
  EXPECT_EQ(last.rtfa->parazeile(), 1);
  rw.NewPage();
  lastY = 0;
  EXPECT_EQ(rw.printrtf(rest, *last.rtfa, 0, 10.6, lastY, 25, pictures), "");
  EXPECT_GT(last.rtfa->parazeile(), 2);
  rw.EndDoc();

  const std::string dump = recording().dump();
  const std::vector<Text> texts = texts_of(dump);
  // "\line" breaks: "zwei" starts a new line at the left margin.
  const Text* zeile = find(texts, "Zeile");
  const Text* zwei = find(texts, "zwei");
  ASSERT_TRUE(zeile && zwei) << dump;
  EXPECT_NEAR(zwei->x, 1.0, 0.01);
  EXPECT_GT(zwei->y, zeile->y + 0.3);
  // Tabs at 2.77 and 4.04 cm from the margin.
  const Text* eins = find(texts, "Eins");
  const Text* tab_zwei = find(texts, "Zwei");
  ASSERT_TRUE(eins && tab_zwei) << dump;
  EXPECT_NEAR(eins->x, 1 + 2.77, 0.01);
  EXPECT_NEAR(tab_zwei->x, 1 + 4.04, 0.01);
  // The list number and the bullet stand at left + first indent, the text
  // at the left indent.
  const Text* number = find(texts, "1.");
  const Text* bullet = find(texts, "\xE2\x88\x99");
  const Text* nummer = find(texts, "Nummer");
  ASSERT_TRUE(number && bullet && nummer) << dump;
  EXPECT_NEAR(number->x, 1 + 1.27 - 0.635, 0.01);
  EXPECT_NEAR(bullet->x, 1 + 1.27 - 0.635, 0.01);
  EXPECT_NEAR(nummer->x, 1 + 1.27, 0.01);
  // A space after of 0.04 cm counts as none.
  EXPECT_EQ(paragraphs[0].rtfa->paraspaceafter(), 0);

  std::ifstream in("golden/rich_text.txt", std::ios::binary);
  std::stringstream expected;
  expected << in.rdbuf();
  if (dump != expected.str()) {
    std::ofstream(artefact_dir() + "/rich_text.txt", std::ios::binary) << dump;
    ADD_FAILURE() << "recording differs from golden/rich_text.txt; actual one kept in artefacts/report\n" << dump;
  }
  EXPECT_EQ(report_test::pdf_info(pdf, "Pages"), "2");
}

// The column is 0.6 cm narrower on a PDF: right-aligned text ends there.
TEST_F(RichTextPrintTest, PdfColumnIsNarrower) {
  for (TDestination destination : {dFile, dPrinter}) {
    setup(destination);
    if (destination == dPrinter) report_test::printer_to_pdf(path("printer.pdf"), 600);
    rw.SetFilename(path("column.pdf"));
    TRtfParagraphs paragraphs;
    rw.strukturierertf("\\qr Rechts", paragraphs, 0, pictures);
    rw.StartDoc();
    double lastY = 0;
    rw.printrtf(paragraphs[0].text, *paragraphs[0].rtfa, 0, 10, lastY, 25, pictures);
    const std::vector<Text> texts = texts_of(recording().dump());
    const Text* rechts = find(texts, "Rechts");
    ASSERT_TRUE(rechts);
    rw.SetFont("Arial", 10);
    const double width = rw.GetTextLength(rechts->text);
    rw.EndDoc();
    const double end = destination == dFile ? 1 + 10 - 0.6 : 1 + 10;
    EXPECT_NEAR(rechts->x + width, end, 0.02) << destination;
  }
}

// A number keeps its point: the line breaks at the blank before it.
TEST_F(RichTextPrintTest, NumbersDoNotBreakAtTheirPoint) {
  setup(dFile);
  rw.SetFilename(path("numbers.pdf"));
  TRtfParagraphs paragraphs;
  rw.strukturierertf("aaaa 3.5", paragraphs, 0, pictures);
  rw.StartDoc();
  rw.SetFont("Arial", 10);
  const double fits = rw.GetTextLength("aaaa 3.") + rw.GetTextLength("5") / 2;
  double lastY = 0;
  rw.printrtf(paragraphs[0].text, *paragraphs[0].rtfa, 0, fits + 0.6, lastY, 25, pictures);
  rw.EndDoc();
  std::vector<std::string> lines;
  for (const Text& t : texts_of(recording().dump())) lines.push_back(t.text);
  EXPECT_EQ(lines, (std::vector<std::string>{"aaaa", "3.5"}));
}

// A picture stands on the baseline, as wide as its entry, and moves the text.
TEST_F(RichTextPrintTest, PictureIsDrawnOnTheBaseline) {
  setup(dFile);
  rw.SetFilename(path("picture.pdf"));
  QImage square(2, 2, QImage::Format_RGB32);
  square.fill(Qt::red);
  pictures.push_back({"1134;567", square});  // 2 x 1 cm
  TRtfParagraphs paragraphs;
  rw.strukturierertf("\\pic3 Bild", paragraphs, 0, pictures);
  EXPECT_EQ(paragraphs[0].rtfa->paramaxfontsize(), 28);  // 1 cm is 28.3 pt
  rw.StartDoc();
  double lastY = 0;
  rw.printrtf(paragraphs[0].text, *paragraphs[0].rtfa, 0, 10, lastY, 25, pictures);
  rw.EndDoc();
  const std::string dump = recording().dump();
  const std::regex image(R"(image ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) 2x2)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(dump, m, image)) << dump;
  const double baseline = 1 + 28 * 2.54 / 72;
  EXPECT_NEAR(std::stod(m[1]), 1, 0.01);
  EXPECT_NEAR(std::stod(m[2]), baseline - 1, 0.01);
  EXPECT_NEAR(std::stod(m[3]), 3, 0.01);
  EXPECT_NEAR(std::stod(m[4]), baseline, 0.01);
  const std::vector<Text> texts = texts_of(dump);
  const Text* bild = find(texts, "Bild");
  ASSERT_TRUE(bild);
  EXPECT_GE(bild->x, 3 - 0.01);
  EXPECT_NEAR(lastY, 28 * 2.54 / 72, 1e-9);
}

TEST_F(RichTextPrintTest, HeightOfRichAndPlainText) {
  setup(dFile);
  rw.SetFilename(path("height.pdf"));
  rw.StartDoc();
  rw.SetFont("Arial", 10);
  const std::string plain = "Ein Text, der auf mehrere Zeilen umbrochen werden muss, weil er lang ist.";
  EXPECT_EQ(rw.getrtfheight(plain, 3, 0.5), rw.getwrappedheight(plain, 3, 0.5));
  // Rich text is measured with its words, line by line.
  const std::string rich = "{\\rtf1\\ansi Ein Text mit mehreren Worten}";
  std::string rest;
  int lines = 0;
  for (std::string s = rich; !s.empty(); ++lines) {
    rw.newmts(s, rest, 2);
    s = rest;
  }
  EXPECT_GT(lines, 1);
  EXPECT_DOUBLE_EQ(rw.getrtfheight(rich, 2, 0.5), lines * 0.5);
  rw.EndDoc();
}

TEST_F(RichTextPrintTest, LeftOutParagraphPrintsNothing) {
  setup(dFile);
  rw.SetFilename(path("nothing.pdf"));
  TRTFAktuell a(1, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0.5, 10, 10, 0, 10, 0);
  rw.fonttable.Add("Arial");
  rw.StartDoc();
  double lastY = 3;
  EXPECT_EQ(rw.printrtf(std::string(rtf::kLeftOut), a, 0, 10, lastY, 25, pictures), "");
  rw.EndDoc();
  EXPECT_EQ(lastY, 3);
  EXPECT_TRUE(texts_of(recording().dump()).empty());
}

}  // namespace
