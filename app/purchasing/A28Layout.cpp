// The reorder proposal's printouts: the list of proposed orders by
// supplier, and the stock requisition of an internal supplier, printed one
// line at a time while the operations are created.

#include <QPainter>

#include "app/data/ArticleNames.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/purchasing/A28_.h"
#include "app/report/Brief_.h"
#include "app/report/DocumentOutput.h"
#include "app/report/DocumentPages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

namespace {

constexpr const char* kSchrift = "Arial";
constexpr int kName1 = 1, kName2 = 2, kSprache = 58;
// List lines are 0.5 apart and start at 2.75. The last one that passes the check against 17 stands
// at 16.75, which makes 29 lines per page.
constexpr double kSeitenende = 17, kErsteZeile = 2.75;
constexpr double kAnforderungEnde = 26, kKopf = 11.5;

std::string firma() { return C1->geteinstellungstr(kName1, 0, Date()) + " " + C1->geteinstellungstr(kName2, 0, Date()); }

}  // namespace

void TA28::BitBtn1Click() {
  if (TMP_BED.State() != dsBrowse) TMP_BED.Post();
  // A cancelled dialog returns before the button is disabled. Without drnf() the list goes to the
  // printer unasked.
  if (C1->drnf() && !report::run_printer_dialog(PrintDialog1)) return;
  BitBtn1.setEnabled(false);
  struct enable_again {
    QPushButton& button;
    ~enable_again() { button.setEnabled(true); }
  } again{BitBtn1};
  RW.Destination = dPrinter;
  printbestelliste();
}

void TA28::printbestelliste() {
  RW.Title = "Bestelliste";
  RW.SetUnits(uMM);
  RW.SetOrientation(poLandscape);
  RW.SetLeftMargin(2.1);
  RW.SetTopMargin(1.5);
  RW.SetRightMargin(0);
  RW.SetBottomMargin(0);
  RW.StartDoc();
  RW.ClearTabs();
  // PrintTab counts these stops from 1: amounts end at 11, article numbers start at 12 and names
  // at 17.
  RW.SetTab(11, jRight);
  RW.SetTab(12, jLeft);
  RW.SetTab(17, jLeft);
  int voriger = -1;
  auto head = [&] {
    RW.SetFont(kSchrift, 12);
    RW.FontBold();
    RW.GoToXY(0, 0);
    RW.Print("Bestellliste - " + firma());
    RW.SetFont(kSchrift, 10);
    RW.FontRegular();
    RW.GoToXY(0, 1);
    RW.Print(datetostring(Date()));
    RW.FontBold();
    RW.GoToXY(0, 1.9);
    RW.Print("Lieferant");
    RW.PrintTab(1, "Anzahl");
    RW.PrintTab(2, "Artikelnummer / -bezeichnung");
    RW.FontRegular();
    RW.SetPen(Qt::black, 1, Qt::SolidLine, QPainter::CompositionMode_SourceOver);
    RW.GoToXY(0, 2.45);
    RW.LineTo(26.2, 2.45);
    // Forgets the last supplier, so a group that runs over a page break gets its number and name
    // again at the top of the new page.
    voriger = -1;
  };
  head();
  double y = kErsteZeile;
  TMP_BED.DisableControls();
  for (TMP_BED.First(); !TMP_BED.Eof(); TMP_BED.Next()) {
    if (y > kSeitenende) {
      RW.NewPage();
      head();
      y = kErsteZeile;
    }
    const int lieferant = TMP_BED.FieldByName("Lieferant").AsInteger();
    // Number and name are printed only when the supplier changes, which gives one heading per
    // supplier as long as its rows are adjacent in TMP_BED.
    if (lieferant != voriger) {
      RW.SetFont(kSchrift, 10);
      RW.GoToXY(0, y);
      RW.Print(std::to_string(lieferant));
      RW.SetFont(kSchrift, 8);
      RW.GoToXY(2, y);
      RW.Print(TMP_BED.FieldByName("LName").AsString());
      voriger = lieferant;
    }
    RW.SetFont(kSchrift, 10);
    RW.GotoY(y);
    RW.PrintTab(1, FloatToStr(TMP_BED.FieldByName("Bestellen").AsFloat()));
    RW.PrintTab(2, C1->printart(TMP_BED.FieldByName("Artikel").AsString()));
    RW.SetFont(kSchrift, 8);
    RW.PrintTab(3, TMP_BED.FieldByName("AName").AsString());
    y += 0.5;
  }
  // The grid ends up on the first row, not on the one selected before printing.
  TMP_BED.First();
  TMP_BED.EnableControls();
  RW.EndDoc();
}

// Draws the boxed column titles around anforderung_y_ without moving it. With y at 11.5 the box
// runs from 11.4 to 12.0, and the first line, 0.6 further down, stands at 12.1. The tab stops have
// to be set before.
void TA28::requisition_head() {
  RW.SetPen(Qt::black, 1, Qt::SolidLine, QPainter::CompositionMode_SourceOver);
  const double y = anforderung_y_;
  for (const double h : {y - 0.1, y + 0.5}) {
    RW.GoToXY(1.5, h);
    RW.LineTo(18.5, h);
  }
  for (const double x : {1.5, 6.5, 9.5, 11.0, 18.5}) {
    RW.GoToXY(x, y - 0.1);
    RW.LineTo(x, y + 0.5);
  }
  RW.SetFont(kSchrift, 10);
  RW.GotoY(y);
  const char* words[] = {"Artikelnummer", "Anzahl", "Einh.", "Bezeichnung"};
  for (int i = 0; i < 4; ++i) RW.PrintTab(i + 1, words[i]);
}

// Writes the continuation note on the old page, then the short heading of the new one. It only
// sets the height for the table; the caller draws the column titles with requisition_head.
void TA28::requisition_page_break() {
  const int seite = RW.PageNum();
  RW.SetFont(kSchrift, 10);
  RW.GoToXY(12, 27.5);
  RW.PrintRight("Fortsetzung auf Seite " + std::to_string(seite + 1) + "...");
  RW.NewPage();
  RW.FontBold();
  RW.GoToXY(1.5, 0);
  RW.Print(C1->geteinstellungstr(kName1, 0, Date()));
  RW.GoToXY(1.5, 0.5);
  RW.Print(C1->geteinstellungstr(kName2, 0, Date()));
  RW.FontRegular();
  RW.GoToXY(1.5, 1.4);
  RW.Print("Seite " + std::to_string(RW.PageNum()) + " zur Lageranforderung vom " + datetostring(Date()));
  anforderung_y_ = 3.4;
}

// Called as beginnen, then zeile per article, then beenden. lieferant is read only by beginnen,
// artikel and bestellen only by zeile, so the other calls pass placeholders.
void TA28::printbestellung(modus m, int lieferant, const std::string& artikel, double bestellen) {
  switch (m) {
    case beginnen: {
      // Set before the dialog, so the caller still closes a cancelled requisition with beenden.
      // anforderung_druckt_ stays false in that case, which makes zeile do nothing and beenden
      // skip EndDoc.
      anforderung_offen_ = true;
      anforderung_druckt_ = false;
      if (C1->drnf()) {
        PrintDialog1.Copies = 1;
        // A cancelled start prints nothing of this requisition.
        if (!report::run_printer_dialog(PrintDialog1)) return;
      }
      anforderung_druckt_ = true;
      RW.Destination = dPrinter;
      RW.Title = "Lageranforderung";
      RW.SetUnits(uMM);
      RW.SetOrientation(poPortrait);
      RW.SetLeftMargin(1);
      RW.SetTopMargin(1);
      RW.SetRightMargin(1);
      RW.SetBottomMargin(1);
      RW.StartDoc();
      int eroeffnung = 0, schluss = 0, anlage = 0, positionen = 0, formular = 0, kopien = 1, offset = 0;
      C1->getStandard(kArtBestellung, eroeffnung, schluss, anlage, positionen, formular, kopien, offset);
      // Only the remainder of the form number selects the letter mode: 258 gives 2.
      const int mode = formular % 256;
      const int sprache = StrToIntDef(C1->geteinstellungstr(kSprache, 0, Date()), 0);
      // The footer's reserve is taken off the page height of 27, so a reserve of 2 puts the footer
      // at 25.
      const double fussy = 27 - report::footer_reserve(RW, Date());
      formbrief(RW, mode, Date(), 0, 0, static_cast<float>(fussy), mode != 1, sprache, true, true);
      RW.SetFont(kSchrift, 10);
      RW.FontRegular();
      const double zeilen[] = {4.7, 5.1, 5.5, 5.9};
      for (int i = 0; i < 4; ++i) {
        RW.GoToXY(1.5, zeilen[i]);
        RW.Print(C1->getAdressZeile(i + 1, lieferant));
      }
      RW.FontBold();
      RW.GoToXY(1.5, 9.5);
      RW.Print("Lageranforderung");
      RW.FontRegular();
      anforderung_y_ = kKopf;
      RW.ClearTabs();
      RW.SetTab(1.7, jLeft);
      RW.SetTab(9.3, jRight);
      RW.SetTab(10.25, jCenter);
      RW.SetTab(11.2, jLeft);
      requisition_head();
      break;
    }
    case zeile: {
      if (!anforderung_druckt_) return;
      // Checked before moving down, for the coming line. On a following page the titles stand at
      // 3.4, so 37 lines fit: the last is printed at 25.6, and from there 26.3 forces a new page.
      if (anforderung_y_ + 0.7 >= kAnforderungEnde) {
        requisition_page_break();
        requisition_head();
      }
      anforderung_y_ += 0.6;
      RW.SetFont(kSchrift, 10);
      RW.GotoY(anforderung_y_);
      RW.PrintTab(1, C1->printart(artikel));
      RW.PrintTab(2, FloatToStr(bestellen));
      RW.PrintTab(3, C1->getliefereinheit(artikel));
      RW.SetFont(kSchrift, 8);
      RW.PrintTab(4, C1->getartikelbezeichnung(artikel));
      RW.SetFont(kSchrift, 10);
      break;
    }
    case beenden:
      // EndDoc only where beginnen got as far as StartDoc.
      if (anforderung_druckt_) RW.EndDoc();
      anforderung_offen_ = false;
      anforderung_druckt_ = false;
      break;
  }
}
