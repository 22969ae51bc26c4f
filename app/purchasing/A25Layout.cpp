// The stock-taking's printouts: the counting list with a barcode on every
// row and the stock valuation beside the previous stock-taking.

#include <QPainter>

#include "app/data/ArticleNames.h"
#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/purchasing/A25DataModule_.h"
#include "app/purchasing/A25_.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

namespace {

constexpr const char* kSchrift = "Arial";
constexpr int kName1 = 1, kName2 = 2;
constexpr double kKopfZeile = 2.2;
// The 16 lines lie one unit apart, so the last is at 2.65 + 15 = 17.65, exactly where the vertical
// lines end. Changing the number of lines means moving kLinienEnde as well.
constexpr double kLinienStart = 2.65, kLinienEnde = 17.65, kLinienRechts = 26.2;
constexpr int kLinien = 16;
// Rows start 0.1 below a grid line and advance by 1. The last one that fits starts at 16.75, as
// 17.75 is past the limit, which gives 15 rows a page, one for each space between the lines.
constexpr double kErsteZeile = 2.75, kSeitenende = 17;
constexpr double kInvlisteSpalten[] = {0, 4.8, 7.8, 16.8, 20.2, 23.2, 26.2};
constexpr double kInventarSpaltenAlt[] = {7.7, 10.2, 12.7};
// The leading 0 is taken separately in printinventar, so that the columns of the previous
// stock-taking can be put in behind it.
constexpr double kInventarSpalten[] = {0, 15.7, 18.2, 20.7, 23.7, 26.2};
// The barcode: 1/100 inch a module, 1/4 inch high, five modules in.
constexpr int kModuleProZoll = 100, kHoeheProZoll = 4, kEinzug = 5;

std::string firma() { return C1->geteinstellungstr(kName1, 0, Date()) + " " + C1->geteinstellungstr(kName2, 0, Date()); }

// Sets up the page before the document is started; both printouts call it ahead of StartDoc.
void landscape(TReportWorks& rw, const std::string& title, double left) {
  rw.Title = title;
  rw.SetUnits(uMM);
  rw.SetOrientation(poLandscape);
  rw.SetLeftMargin(left);
  rw.SetTopMargin(1.5);
  rw.SetRightMargin(0);
  rw.SetBottomMargin(0);
}

void line(TReportWorks& rw, double x1, double y1, double x2, double y2) {
  rw.GoToXY(x1, y1);
  rw.LineTo(x2, y2);
}

// The title, the date and the ruled grid of a page; the column words are the caller's.
void page_head(TReportWorks& rw, const std::string& title, TDateTime date, const std::vector<double>& columns) {
  rw.SetFont(kSchrift, 12);
  rw.FontBold();
  rw.GoToXY(0, 0);
  rw.Print(title + firma());
  rw.SetFont(kSchrift, 10);
  rw.FontRegular();
  rw.GoToXY(0, 1);
  rw.Print(datetostring(date));
  rw.SetPen(Qt::black, 1, Qt::SolidLine, QPainter::CompositionMode_SourceOver);
  for (int i = 0; i < kLinien; ++i) line(rw, 0, kLinienStart + i, kLinienRechts, kLinienStart + i);
  for (const double x : columns) line(rw, x, kLinienStart, x, kLinienEnde);
  // Left bold on purpose for the caller's column words. The caller switches back to regular before
  // the rows.
  rw.FontBold();
}

// What the counting list's barcode of a sheet row carries: the stored
// barcode by its kind, else Code 128 A of the article key without separators.
BarcodeOfKind row_barcode(const TVDRTable& sheet) {
  const std::string stored = sheet.FieldByName("Barcode").AsString();
  if (!stored.empty()) return barcode_of_kind(sheet.FieldByName("Barcodeart").AsInteger(), stored);
  const std::string artikel = sheet.FieldByName("Artikel").AsString();
  std::string text = data::article_master(artikel);
  if (!C1->kurzartikel) {
    const size_t star = artikel.find('*');
    // Takes four characters after the star, skips one and takes four more: 4711*0001.0002 adds
    // 00010002 to the master number. The min keeps substr from throwing when the key ends early.
    // With kurzartikel set, the master number stands alone.
    if (star != std::string::npos) text += artikel.substr(star + 1, 4) + artikel.substr(std::min(artikel.size(), star + 6), 4);
  }
  return {barcode::Symbology::code128a, text};
}

}  // namespace

void TA25::printinvliste() {
  // The list prints from the module's work table, so without the module there is nothing to print.
  if (A25DataModule == nullptr) return;
  TVDRTable& sheet = A25DataModule->TMP_DINV;
  landscape(RW, "Rohinventurliste", 1.8);
  RW.StartDoc();
  RW.ClearTabs();
  // Tab numbers count from 1 in this order. Tab 3 lies half a unit right of tab 2, which indents
  // the designation below the article number.
  for (const auto& [pos, justify] : {std::pair{5.0, jLeft}, {8.0, jLeft}, {8.5, jLeft}, {20.0, jRight}, {23.0, jRight},
                                     {26.0, jRight}})
    RW.SetTab(pos, justify);
  // Called for the first page and again after every page break, as each page draws its own grid
  // and column words.
  auto head = [&] {
    page_head(RW, "Inventurliste - ", Date(), {std::begin(kInvlisteSpalten), std::end(kInvlisteSpalten)});
    RW.GoToXY(0, kKopfZeile);
    RW.Print("Barcode");
    const std::pair<int, const char*> words[] = {{1, "Lagerstelle"}, {2, "Artikelnummer / -bezeichnung"},
                                                 {4, "Sollbestand"}, {5, "Wert / Einheit"}, {6, "Istbestand"}};
    for (const auto& [tab, word] : words) {
      RW.GotoY(kKopfZeile);
      RW.PrintTab(tab, word);
    }
    RW.FontRegular();
  };
  head();
  double y = kErsteZeile;
  // Printing walks through the same table the form shows. The row is remembered and the controls
  // are switched off, so the user's view does not scroll along.
  const TBookmark at = sheet.GetBookmark();
  sheet.DisableControls();
  for (sheet.First(); !sheet.Eof(); sheet.Next()) {
    if (y > kSeitenende) {
      // A preview ends after the first page; other destinations run through the whole sheet.
      if (RW.Destination == dPreview) break;
      RW.NewPage();
      head();
      y = kErsteZeile;
    }
    RW.GoToXY(0, y);
    // Without a page canvas the barcode is skipped, while the texts of the row are still printed.
    if (print::Canvas* page = RW.PageCanvas(); page != nullptr) {
      try {
        const BarcodeOfKind code = row_barcode(sheet);
        Barcode.Typ = code.Typ;
        Barcode.Text = code.Text;
        Barcode.ShowText = true;
        // Whole device units: 300 per inch give 3 a module. Below 100 per inch the division would
        // give 0, so at least 1 is kept.
        Barcode.Modul = std::max(1, RW.UnitsPerInchX() / kModuleProZoll);
        Barcode.Height = RW.UnitsPerInchY() / kHoeheProZoll;
        // The distance from the edge is counted in modules, so it grows with the barcode's
        // resolution.
        Barcode.Left = RW.PixX() + kEinzug * Barcode.Modul;
        Barcode.Top = RW.PixY();
        Barcode.DrawBarcode(*page);
      } catch (const barcode::BarcodeError&) {
        // A barcode the symbology cannot carry is left out; the row stays.
      }
    }
    // Font and height are set again because drawing and the previous row may have changed them.
    // Each row has two lines: the article in size 10, and half a unit lower the designation in
    // size 8.
    RW.SetFont(kSchrift, 10);
    RW.GotoY(y);
    RW.PrintTab(1, sheet.FieldByName("Lagerstelle").AsString());
    RW.PrintTab(2, C1->printart(sheet.FieldByName("Artikel").AsString()));
    RW.SetFont(kSchrift, 8);
    RW.GotoY(y + 0.5);
    RW.PrintTab(3, sheet.FieldByName("Bez").AsString());
    RW.SetFont(kSchrift, 10);
    RW.GotoY(y);
    RW.PrintTab(4, FloatToStr(sheet.FieldByName("SollBestand").AsFloat()));
    RW.PrintTab(5, formfloat(sheet.FieldByName("EWert").AsFloat(), Date()));
    RW.PrintTab(6, "");
    y += 1;
  }
  // Returns to the remembered row before the controls are switched on, so they show the user's row
  // again.
  sheet.GotoBookmark(at);
  sheet.EnableControls();
  RW.EndDoc();
}

// Prints the run on which DINV_ST currently stands, together with the rows DINV offers at that
// moment. Both must be positioned by the caller.
void TA25::printinventar() {
  TVDRTable& run = B1->DINV_ST;
  TVDRTable& lines = B1->DINV;
  const TDateTime datum = run.FieldByName("Datum").AsDateTime();
  const bool previous = run.FieldByName("lastinv").AsInteger() > 0;
  const TDateTime altdatum = run.FieldByName("lastinvdatum").AsDateTime();
  landscape(RW, "Wareninventar", 2.1);
  std::vector<double> columns{kInventarSpalten[0]};
  // With a previous stock-taking the grid lines run 0, 7.7, 10.2, 12.7, 15.7 and so on. Without
  // one they go from 0 straight to 15.7, leaving the wide space to the article.
  if (previous) columns.insert(columns.end(), std::begin(kInventarSpaltenAlt), std::end(kInventarSpaltenAlt));
  columns.insert(columns.end(), std::begin(kInventarSpalten) + 1, std::end(kInventarSpalten));
  RW.StartDoc();
  RW.ClearTabs();
  // All seven tabs are set even when there is no previous stock-taking, so the current figures
  // keep the numbers 4 to 7. Each tab ends 0.2 left of a grid line, for example 10.0 before 10.2.
  for (const double pos : {10.0, 12.5, 15.5, 18.0, 20.5, 23.5, 26.0}) RW.SetTab(pos, jRight);
  auto head = [&] {
    page_head(RW, "Wareninventar - ", datum, columns);
    RW.GoToXY(0, kKopfZeile);
    RW.Print("Artikelnummer / - bezeichnung");
    std::vector<std::pair<int, std::string>> words;
    if (previous) words = {{1, "Bestand"}, {2, "Einzelwert"}, {3, "Wert " + datetostring(altdatum)}};
    for (const auto& word : std::vector<std::pair<int, std::string>>{
             {4, "Bestand"}, {5, "Einzelwert"}, {6, "Wert " + datetostring(datum)}, {7, "Veränderung"}})
      words.push_back(word);
    for (const auto& [tab, word] : words) {
      RW.GotoY(kKopfZeile);
      RW.PrintTab(tab, word);
    }
    RW.FontRegular();
  };
  head();
  double y = kErsteZeile;
  lines.DisableControls();
  for (lines.First(); !lines.Eof(); lines.Next()) {
    if (y > kSeitenende) {
      RW.NewPage();
      head();
      y = kErsteZeile;
    }
    RW.SetFont(kSchrift, 10);
    RW.GoToXY(0.2, y);
    RW.Print(C1->printart(lines.FieldByName("Artikel").AsString()));
    RW.SetFont(kSchrift, 8);
    RW.GoToXY(0.6, y + 0.5);
    RW.Print(lines.FieldByName("bez").AsString());
    RW.SetFont(kSchrift, 10);
    RW.GotoY(y);
    if (previous) {
      RW.PrintTab(1, FloatToStr(lines.FieldByName("altbestand").AsFloat()));
      // Old values are formatted for the date of the previous stock-taking and the current ones
      // for this run's date, so the dates must not be swapped.
      RW.PrintTab(2, formfloat(lines.FieldByName("altewert").AsFloat(), altdatum));
      RW.PrintTab(3, formfloat(lines.FieldByName("altgwert").AsFloat(), altdatum));
    }
    RW.PrintTab(4, FloatToStr(lines.FieldByName("Bestand").AsFloat()));
    RW.PrintTab(5, formfloat(lines.FieldByName("EWert").AsFloat(), datum));
    RW.PrintTab(6, formfloat(lines.FieldByName("GWert").AsFloat(), datum));
    RW.PrintTab(7, formfloat(lines.FieldByName("diff").AsFloat(), datum));
    y += 1;
  }
  // No row is remembered here; the table is left on its first row.
  lines.First();
  lines.EnableControls();
  RW.EndDoc();
}
