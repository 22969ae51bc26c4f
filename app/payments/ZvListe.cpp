/*
 * Prints the items of a run as a landscape table: the constructor opens the document and draws the
 * head, and each item then takes the next line, with a new page and head once the page is full.
 * The caller has to finish with ende, which closes the document.
 */
#include "app/payments/ZvListe.h"

#include "platform/rtl/Strings.h"

namespace payments {

namespace {

// Print layout, in centimetres.
constexpr double zeile_erste = 2.5, zeile_abstand = 0.5, zeile_letzte = 17.5;

// Text 0 stands at the left margin and is printed by the caller; the other five need tab stops 1
// to 5 from the constructor.
void tabbed(TReportWorks& rw, const zv_zeile& texte) {
  for (int i = 1; i < 6; ++i) rw.PrintTab(i, texte[static_cast<size_t>(i)]);
}

}  // namespace

zv_liste::zv_liste(TReportWorks& rw, const std::string& dokument, const std::vector<std::pair<double, TJustify>>& tabs,
                   std::string titel, std::string untertitel, zv_zeile spalten)
    : rw_(rw), titel_(std::move(titel)), untertitel_(std::move(untertitel)), spalten_(std::move(spalten)),
      y_(zeile_erste) {
  rw_.Destination = dPrinter;
  rw_.Title = dokument;
  rw_.SetUnits(uMM);
  rw_.SetOrientation(poLandscape);
  rw_.SetLeftMargin(2.1);
  rw_.SetTopMargin(1.5);
  rw_.SetRightMargin(0);
  rw_.SetBottomMargin(0);
  rw_.StartDoc();
  rw_.ClearTabs();
  for (const auto& [x, justify] : tabs) rw_.SetTab(x, justify);
  kopf();
}

void zv_liste::kopf() {
  rw_.SetFont("Arial", 12);
  rw_.FontBold();
  rw_.GoToXY(0, 0);
  rw_.Print(titel_);
  rw_.SetFont("Arial", 10);
  rw_.FontRegular();
  rw_.GoToXY(0, 1);
  rw_.Print(untertitel_);
  rw_.FontBold();
  rw_.GoToXY(0, 2);
  rw_.Print(spalten_[0]);
  tabbed(rw_, spalten_);
  rw_.GoToXY(0, 2.45);
  rw_.LineTo(27, 2.45);
  rw_.FontRegular();
  rw_.SetFont("Arial", 8);
}

void zv_liste::zeile(const zv_zeile& texte) {
  // Lines run from 2.5 in steps of 0.5, and 17.5 itself is still used, which gives 31 items a
  // page.
  if (y_ > zeile_letzte) {
    rw_.NewPage();
    kopf();
    y_ = zeile_erste;
  }
  rw_.GoToXY(0, y_);
  rw_.Print(Copy(texte[0], 1, 35));
  tabbed(rw_, texte);
  y_ += zeile_abstand;
}

}  // namespace payments
