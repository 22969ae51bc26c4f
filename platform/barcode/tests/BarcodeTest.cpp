/*
 * Checks the encoder by reading drawn symbols back. Symbols are encoded, painted on a preview
 * canvas, saved as PNG and handed to the external zbarimg program, whose output must match the
 * text. Industrial 2 of 5 is decoded from the bar widths instead. The remaining tests need no
 * picture: they cover the check digit, refused texts and the scaling of the width.
 */
#include "platform/barcode/Barcode.h"

#include <gtest/gtest.h>

#include <QDir>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/print/PreviewCanvas.h"
#include "platform/ui/UiTest.h"

namespace {

using barcode::Symbology;

// Returns what the command prints, without line ends at the end. If the pipe cannot be opened the
// result is empty, the same as for a command that prints nothing.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pipe) pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The shell's command -v prints nothing for an unknown program, so empty output means it is not
// installed.
bool have_zbarimg() { return !run("command -v zbarimg").empty(); }

// Draws the symbol at 300 units per inch with a quiet margin and writes it
// as a PNG under the artefacts folder.
std::string render_png(const barcode::Symbol& symbol, const std::string& name) {
  constexpr int kModule = 3;
  // The margin is 60 units on each side: a symbol of 100 modules gives a picture 300 + 120 = 420
  // units wide. Bars run from 40 to 190, which leaves 110 units below for guards and text.
  constexpr int kMargin = 20 * kModule;
  const int width = barcode::drawn_width(symbol, kModule) + 2 * kMargin;
  print::PreviewCanvas canvas(QSize(width, 300), 300, 300);
  canvas.begin_document({});
  barcode::draw(canvas, symbol, {QPoint(kMargin, 40), kModule, 150});
  canvas.end_document();
  // The folder has to exist before the image is saved, as saving does not create it.
  QDir().mkpath(ZR_ARTEFACTS);
  const std::string path = std::string(ZR_ARTEFACTS) + "/" + name + ".png";
  // An EXPECT is needed here, since the fatal ASSERT forms work only in functions that return
  // void.
  EXPECT_TRUE(canvas.image().save(QString::fromStdString(path)));
  return path;
}

class BarcodeTest : public ui::test::FormTest {};

struct DecodeCase {
  const char* name;
  Symbology symbology;
  const char* data;
  const char* decoded;  // zbarimg's type and text
};

TEST_F(BarcodeTest, EachSymbologyZbarReadsDecodesToItsText) {
  if (!have_zbarimg()) GTEST_SKIP() << "zbarimg is not installed";
  const std::vector<DecodeCase> cases = {
      {"ean13", Symbology::ean13, "400638133393", "EAN-13:4006381333931"},
      {"ean13_checked", Symbology::ean13, "4006381333931", "EAN-13:4006381333931"},
      {"ean8", Symbology::ean8, "9638507", "EAN-8:96385074"},
      {"code39", Symbology::code39, "ABC-12", "CODE-39:ABC-12"},
      {"code128a", Symbology::code128a, "4711000200", "CODE-128:4711000200"},
      {"code128b", Symbology::code128b, "Ab4711", "CODE-128:Ab4711"},
      {"code128c", Symbology::code128c, "471100020003", "CODE-128:471100020003"},
  };
  for (const DecodeCase& c : cases) {
    for (const bool with_text : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (with_text ? " with text" : " without text"));
      const auto symbol = barcode::encode(c.symbology, c.data, with_text);
      // The suffix keeps the picture with text from being overwritten by the one without.
      const std::string path = render_png(symbol, std::string(c.name) + (with_text ? "_text" : ""));
      EXPECT_EQ(run("zbarimg -q '" + path + "'"), c.decoded);
    }
  }
}

// Digit of one industrial 2 of 5 character: five bars, wide ones weigh
// 1, 2, 4, 7, 0 in order and 11 stands for 0.
int industrial_digit(const std::vector<barcode::Bar>& bars, std::size_t first, int narrow) {
  // A 7 has its fourth and fifth bars wide, 7 + 0. A 0 has its third and fourth wide, 4 + 7 = 11,
  // a sum no other digit gives.
  static constexpr int kWeights[] = {1, 2, 4, 7, 0};
  int sum = 0;
  for (int i = 0; i < 5; ++i)
    if (bars[first + i].width > narrow) sum += kWeights[i];
  return sum == 11 ? 0 : sum;
}

// The reader does not know industrial 2 of 5, so its bars are read here:
// three start bars, five per digit, three stop bars.
TEST_F(BarcodeTest, Industrial2of5CarriesItsDigitsInTheBars) {
  const auto symbol = barcode::encode(Symbology::industrial_2of5, "4711029", false);
  // 41 bars in all. A fatal check, because the loop below indexes the bars by this layout.
  ASSERT_EQ(symbol.bars.size(), 3u + 5u * 7u + 3u);
  int narrow = symbol.bars.front().width;
  for (const auto& bar : symbol.bars) narrow = std::min(narrow, bar.width);
  std::string digits;
  // The index runs 3, 8 and so on to 33, and stops at 38, where only the three stop bars are left.
  for (std::size_t i = 3; i + 3 < symbol.bars.size(); i += 5) digits += char('0' + industrial_digit(symbol.bars, i, narrow));
  EXPECT_EQ(digits, "4711029");
  render_png(barcode::encode(Symbology::industrial_2of5, "4711029", true), "industrial_2of5");
}

TEST(EanCheckDigit, FollowsWeightsThreeAndOne) {
  struct Case {
    const char* digits;
    char check;
  };
  // The row of zeros covers a sum of 0, where 10 - 0 has to become 0 and not 10.
  for (const Case& c : {Case{"400638133393", '1'}, Case{"9638507", '4'}, Case{"000000000000", '0'},
                        Case{"401234567890", '1'}, Case{"7351353", '7'}}) {
    EXPECT_EQ(barcode::ean_check_digit(c.digits), c.check) << c.digits;
  }
}

TEST(BarcodeEncode, RefusesTextTheSymbologyCannotCarry) {
  struct Case {
    Symbology symbology;
    const char* data;
  };
  // The EAN texts fail by length, check digit or a letter, and the empty ones in payload. "12A"
  // passes payload and is refused by the library.
  for (const Case& c : {Case{Symbology::ean13, "12345"}, Case{Symbology::ean13, "4006381333932"},
                        Case{Symbology::ean13, "40063813339A"}, Case{Symbology::ean8, "96385075"},
                        Case{Symbology::ean8, "400638133393"}, Case{Symbology::code39, ""},
                        Case{Symbology::industrial_2of5, "12A"}, Case{Symbology::code128b, ""}}) {
    EXPECT_THROW(barcode::encode(c.symbology, c.data, true), barcode::BarcodeError) << c.data;
  }
}

TEST(BarcodeEncode, EanTextCarriesTheCheckDigitAndWidthScalesWithTheModule) {
  const auto symbol = barcode::encode(Symbology::ean13, "400638133393", false);
  EXPECT_EQ(symbol.text, "4006381333931");
  EXPECT_TRUE(symbol.text_parts.empty());
  EXPECT_EQ(barcode::drawn_width(symbol, 4), 4 * barcode::drawn_width(symbol, 1));
  // The bars of an EAN-13 alone span 95 modules; the quiet zone kept on the left may add to that.
  EXPECT_GE(symbol.modules, 95);
}

}  // namespace
