/*
 * Draws article labels: a barcode, and on request the own name, the article name and the price.
 * etikett lays out one label from top to bottom, with barcode and zentriert placing the parts and
 * preis supplying the price text. They share the print position and font of RW and the label sizes
 * in LW, so a font has to be set before a text is measured. Changing a check box or the gross/net
 * choice prints the labels again once the form is visible.
 */
#include "app/masterdata/A32_.h"

#include <algorithm>

#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "platform/rtl/DateTime.h"

namespace {

constexpr int kEigenername = 32;
constexpr int kEtikettendrucker = 2;
// Below this label height (cm) there is no room for name and price.
constexpr double kPlatzFuerText = 1.6;

// The part before the first asterisk: "A1*0001*0000" gives "A1". A number without one is returned
// whole, as substr then takes everything.
std::string stamm(const std::string& artikel) { return artikel.substr(0, artikel.find('*')); }

}  // namespace

namespace masterdata {

// A stored barcode wins and keeps its own kind. Otherwise the article number itself is encoded
// without asterisks: "A1*0001*0000" becomes "A100010000", or just "A1" with kurzartikel.
BarcodeOfKind etiketten_barcode(const std::string& artikel, const std::string& gespeichert, int art,
                                bool kurzartikel) {
  if (!gespeichert.empty()) return barcode_of_kind(art, gespeichert);
  std::string text = kurzartikel ? stamm(artikel) : artikel;
  text.erase(std::remove(text.begin(), text.end(), '*'), text.end());
  return {barcode::Symbology::code128a, text};
}

}  // namespace masterdata

TA32::TA32() : etiketten_fenster("A32", "Artikeletiketten", "Umriss (nur Vorschau)") {
  int y = 0;
  for (auto [box, text] : {std::pair{&Preisangabe, "Preisangabe"}, std::pair{&EigenerName, "Eigener Name"},
                           std::pair{&Artikelbezeichnung, "Artikelbezeichnung"}}) {
    box->setParent(&extras());
    box->setText(QString::fromUtf8(text));
    box->setGeometry(8, y, 140, 22);
    connect(box, &QCheckBox::toggled, this, [this] {
      ui::guarded([this] {
        RadioGroup1.setVisible(Preisangabe.isChecked());
        // Keeps changes made before the form is shown from starting a print.
        if (isVisible()) printlabels();
      });
    });
    y += 24;
  }
  RadioGroup1.setParent(&extras());
  RadioGroup1.setGeometry(156, 0, 130, 70);
  Brutto.setParent(&RadioGroup1);
  Brutto.setText("Brutto");
  Brutto.setGeometry(8, 16, 100, 22);
  Brutto.setChecked(true);
  Netto.setParent(&RadioGroup1);
  Netto.setText("Netto");
  Netto.setGeometry(8, 40, 100, 22);
  RadioGroup1.setVisible(false);
  // Brutto alone is connected: the two buttons exclude each other, so it toggles with every switch
  // in either direction. Connecting Netto too would print twice.
  connect(&Brutto, &QRadioButton::toggled, this, [this] {
    ui::guarded([this] {
      if (isVisible()) printlabels();
    });
  });
  connect(&EditAlign[5], &QLineEdit::textChanged, this, [this] { hoehe_geaendert(); });
  // The label printer is chosen once, with the form.
  C1->getsetprinter(kEtikettendrucker, "");
}

void TA32::FormShow() {
  gesperrt = false;
  EditAlign1Change();
}

// The height must exceed 1.6; at exactly 1.6 the boxes are disabled. They keep their check marks,
// so etikett tests the room for article name and price itself.
void TA32::hoehe_geaendert() {
  const bool platz = bogen().hoehe > kPlatzFuerText;
  for (QCheckBox* box : {&EigenerName, &Artikelbezeichnung, &Preisangabe}) box->setEnabled(platz);
}

void TA32::zentriert(const std::string& text, double y) {
  // Column offset plus half the free width: in column 1 with width 5, spacing 0.3 and a text of 2,
  // x is 5.3 + 1.5 = 6.8. A text wider than the label would start left of its edge.
  const double x = LW.CurrentColumn() * (LW.Width + LW.Spacing) + (LW.Width - RW.GetTextLength(text)) / 2;
  RW.GoToXY(x, y);
  RW.Print(text);
}

// Returns the height used, in the units of y, so that etikett can continue below it. An article
// without a record in AEI leaves gespeichert empty and gets the barcode made from its number.
double TA32::barcode(const std::string& eintrag, double y) {
  std::string gespeichert;
  int art = 0;
  if (C1->AEI.Locate("Artikelnummer", TVariant(eintrag), {})) {
    gespeichert = C1->AEI.FieldByName("Barcode").AsString();
    art = C1->AEI.FieldByName("BarcodeArt").AsInteger();
  }
  try {
    const BarcodeOfKind code = masterdata::etiketten_barcode(eintrag, gespeichert, art, C1->kurzartikel);
    Barcode1.Typ = code.Typ;
    Barcode1.Text = code.Text;
    Barcode1.ShowText = false;
    const int platz = LW.getpixWidth() - LW.getpixelwidth(1.0f);
    Barcode1.Modul = masterdata::barcode_modul(RW.UnitsPerInchX(), platz, [this](int modul) {
      // Works on a copy, so trying out module widths does not change Barcode1.
      TBarcode probe = Barcode1;
      probe.Modul = modul;
      return probe.Width();
    });
    const double hoehe = LW.Height >= kPlatzFuerText ? LW.getpixHeight() / 2 : LW.getpixHeight() - 8;
    // At least one pixel, since a very low label minus the 8 pixels could give zero or less.
    Barcode1.Height = std::max(static_cast<int>(hoehe), 1);
    // Moving RW first turns the label's corner into page pixels, which PixX and PixY then return
    // for the drawing.
    RW.GoToXY(LW.CurrentColumn() * (LW.Width + LW.Spacing), y);
    Barcode1.Left = RW.PixX() + (LW.getpixWidth() - Barcode1.Width()) / 2;
    Barcode1.Top = RW.PixY();
    if (print::Canvas* canvas = RW.PageCanvas(); canvas != nullptr) Barcode1.DrawBarcode(*canvas);
    return LW.getmeasureheight(Barcode1.Height);
  } catch (const barcode::BarcodeError&) {
    // A text the symbology cannot carry gets no barcode rather than a wrong one.
    return 0;
  }
}

// The base price is found under the stem, while getvk receives the full number along with it. A
// missing article counts with base 0. The rate is a fraction valid today: 10 net at 0.19 gives
// 11.9 gross.
std::string TA32::preis(const std::string& eintrag) {
  const double basis =
      C1->AST.Locate("Artikelnummer", TVariant(stamm(eintrag)), {}) ? C1->AST.FieldByName("VKPreis").AsFloat() : 0;
  const int steuer = C1->getArtikelsteuerschl(stamm(eintrag));
  const double netto = C1->getvk(eintrag, basis);
  if (Netto.isChecked()) return "Netto  " + formfloat(netto, Date());
  return formfloat(netto * (1 + C1->getUstSatz(Date(), steuer)), Date());
}

void TA32::etikett(const std::string& eintrag) {
  // Top of the label plus a margin: row 2 with height 3, gap 0.2 and top offset 0.3 gives 6.4 +
  // 0.3 + 0.1 = 6.8.
  double y = LW.CurrentRow() * (LW.Height + LW.Gap) + LW.TopOffset + 0.1;
  RW.SetFont("Arial", 8);
  if (EigenerName.isChecked()) {
    zentriert(C1->geteinstellungstr(kEigenername, 0, Date()), y);
    y += 0.4;
  }
  const std::string preistext = preis(eintrag);
  y += barcode(eintrag, y);
  const double raum = LW.Height - LW.TopOffset;
  const double max_breite = LW.Width - 2 * LW.LeftOffset;
  // Set before the name is shortened, because GetTextLength measures in the current font.
  RW.SetFont("Arial", 10);
  const std::string name = masterdata::gekuerzt(C1->getartikelbezeichnung(eintrag), max_breite,
                                                [this](const std::string& s) { return RW.GetTextLength(s); });
  // Without a price, or without room for one, at most the article name follows the barcode.
  // Otherwise the price goes below the name, or takes its place if the name is off.
  if (!Preisangabe.isChecked() || raum < kPlatzFuerText) {
    if (Artikelbezeichnung.isChecked() && raum >= kPlatzFuerText) zentriert(name, y);
  } else {
    if (Artikelbezeichnung.isChecked()) {
      zentriert(name, y);
      y += 0.4;
    }
    RW.SetFont("Arial", 12);
    RW.FontBold();
    zentriert(preistext, y);
    // RW is shared by all labels, so bold left on would carry over to the texts that follow.
    RW.FontRegular();
  }
  RW.SetFont("Arial", 8);
}

masterdata::bogen_felder TA32::gespeicherte_felder() const { return masterdata::felder_von(bogen()); }
