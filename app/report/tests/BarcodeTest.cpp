/*
 * Checks how stored barcode kinds turn into a symbology and a text, and what a barcode then looks
 * like when drawn. The drawing tests render onto a preview page in memory and measure the dark
 * pixels; the last one saves the page as an image and has zbarimg read it back.
 */
#include "app/report/Barcode_.h"

#include <gtest/gtest.h>

#include <QDir>
#include <cstdio>
#include <string>

#include "platform/print/PreviewCanvas.h"
#include "platform/ui/UiTest.h"

namespace {

using barcode::Symbology;

// Kinds 0 and 1 shorten the text: of the 13 stored digits, 0 keeps the first 12 and 1 the first 7.
// Kinds 2 and 3 give the same two symbologies but leave the text whole. Numbers on either side of
// 0 to 9 throw.
TEST(BarcodeOfKind, MapsEveryStoredKindAndCutsEanTexts) {
  struct Case {
    int kind;
    Symbology typ;
    const char* text;
  };
  const char* stored = "4006381333931";
  for (const Case& c : {Case{0, Symbology::ean13, "400638133393"}, Case{1, Symbology::ean8, "4006381"},
                        Case{2, Symbology::ean8, stored}, Case{3, Symbology::ean13, stored},
                        Case{4, Symbology::code39, stored}, Case{5, Symbology::industrial_2of5, stored},
                        Case{6, Symbology::industrial_2of5, stored}, Case{7, Symbology::code128a, stored},
                        Case{8, Symbology::code128b, stored}, Case{9, Symbology::code128c, stored}}) {
    const auto kind = barcode_of_kind(c.kind, stored);
    EXPECT_EQ(kind.Typ, c.typ) << c.kind;
    EXPECT_EQ(kind.Text, c.text) << c.kind;
  }
  EXPECT_THROW(barcode_of_kind(10, stored), barcode::BarcodeError);
  EXPECT_THROW(barcode_of_kind(-1, stored), barcode::BarcodeError);
}

class TBarcodeTest : public ui::test::FormTest {
 protected:
  // Bounds of the black pixels of a barcode drawn on a white page.
  static QRect drawn_bounds(const TBarcode& code, QSize page) {
    print::PreviewCanvas canvas(page, 300, 300);
    canvas.begin_document({});
    code.DrawBarcode(canvas);
    canvas.end_document();
    QRect bounds;
    // Uniting with a null rectangle gives the other one, so the bounds start at the first dark
    // pixel and grow from there. A page without dark pixels gives a null rectangle.
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (qGray(canvas.image().pixel(x, y)) < 128) bounds |= QRect(x, y, 1, 1);
    return bounds;
  }
};

TEST_F(TBarcodeTest, DrawsAtItsPositionWithItsModuleHeightAndWidth) {
  TBarcode code;
  code.Typ = Symbology::code128b;
  code.Text = "4711*0002*0003";
  code.Modul = 3;
  code.Height = 75;
  code.Left = 40;
  code.Top = 25;
  code.ShowText = false;
  // The page leaves 40 pixels free to the right of the bars, so bars wider than Width() would show
  // in the bounds instead of being cut off.
  const QRect bounds = drawn_bounds(code, QSize(code.Left + code.Width() + 40, 200));
  EXPECT_EQ(bounds, QRect(code.Left, code.Top, code.Width(), code.Height));

  TBarcode wider = code;
  wider.Modul = 6;
  EXPECT_EQ(wider.Width(), 2 * code.Width());
}

TEST_F(TBarcodeTest, TextOnDrawsBelowTheBarsOnly) {
  TBarcode code;
  code.Typ = Symbology::code39;
  code.Text = "4711";
  code.Modul = 3;
  code.Height = 75;
  code.Left = 40;
  code.Top = 25;
  const QRect with_text = drawn_bounds(code, QSize(code.Left + code.Width() + 40, 200));
  EXPECT_EQ(with_text.top(), code.Top);
  EXPECT_GT(with_text.bottom(), code.Top + code.Height);
  code.ShowText = false;
  // QRect::bottom() is the last row inside the rectangle: 25 + 75 - 1 = 99.
  EXPECT_EQ(drawn_bounds(code, QSize(code.Left + code.Width() + 40, 200)).bottom(), code.Top + code.Height - 1);
}

TEST_F(TBarcodeTest, StoredEanDecodesWithItsCheckDigit) {
  if (std::system("command -v zbarimg >/dev/null") != 0) GTEST_SKIP() << "zbarimg is not installed";
  const auto kind = barcode_of_kind(0, "4006381333931");
  TBarcode code;
  code.Typ = kind.Typ;
  code.Text = kind.Text;
  code.Modul = 3;
  code.Height = 150;
  code.Left = 60;
  code.Top = 40;
  print::PreviewCanvas canvas(QSize(code.Width() + 120, 260), 300, 300);
  canvas.begin_document({});
  code.DrawBarcode(canvas);
  canvas.end_document();
  QDir().mkpath(ZR_ARTEFACTS);
  const std::string path = std::string(ZR_ARTEFACTS) + "/barcode_kind0.png";
  ASSERT_TRUE(canvas.image().save(QString::fromStdString(path)));
  FILE* pipe = popen(("zbarimg -q '" + path + "'").c_str(), "r");
  char line[128] = {};
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
  pclose(pipe);
  // Only 12 digits went into the barcode, so the final 1 was worked out while drawing: the
  // weighted sum is 89, and 1 is missing to 90. fgets keeps the line end, hence the \n.
  EXPECT_STREQ(line, "EAN-13:4006381333931\n");
}

}  // namespace
