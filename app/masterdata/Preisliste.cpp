/*
 * Lays out the price list top to bottom on the report object: letterhead and title, opening text,
 * the chosen articles of B1's AST with their flagged AEI rows, closing text. One running position,
 * y_, links the steps: each prints at y_ and moves it on, and np() sets it back to the top of a
 * new page, so a value taken from y_ before a possible page break is stale afterwards. Tab stops
 * are shared in the same way, and np() has to hand them back as it found them.
 */
#include "app/masterdata/Preisliste.h"

#include <QImage>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/report/Brief_.h"
#include "app/report/DocumentPages.h"
#include "app/report/RptWorks.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace masterdata {
namespace {

constexpr const char* kSchrift = "Arial";
constexpr int kFirmenname = 1, kFirmenzeile2 = 2, kSteuerstatus = 29, kPdfAufloesung = 97;
// A domestic business customer.
constexpr int kInlandKunde = 0;
constexpr double kLinks = 1.5, kRechts = 18, kTitelY = 9.5;
constexpr double kTextBreite = 16, kTextSchritt = 0.5, kTextEnde = 26;
constexpr double kFolgeseiteOben = 3.4, kFussnoteY = 27.5, kFussnoteX = 12;
constexpr double kBildLinks = 13.5, kBildRechts = 17.5, kBildHoehe = 4, kBildRaum = 4.5, kOhneBild = 0.5;
constexpr double kBeschreibungLinks = 2.5, kBeschreibungBreite = 10.5, kBeschreibungSchritt = 0.4;
constexpr double kSeitenEnde = 27;
constexpr double kVarianteLinks = 6, kVarianteBreite = 6, kVarianteSchritt = 0.3;
// Tab stops of the article lines: number, variant text, net, gross.
constexpr double kTabNummer = 1.5, kTabText = 6, kTabNetto = 15, kTabBrutto = 18;

std::string setting(int number, TDateTime at) { return C1->geteinstellungstr(number, 0, at); }

// Lives for one drucke_preisliste call and keeps references only, so the report and the list must
// outlive it.
class layout {
 public:
  layout(TReportWorks& rw, const preisliste& liste) : rw_(rw), l_(liste) {}

  void draw() {
    rw_.Title = "Preisliste " + setting(kFirmenname, Date());
    int dpi = 0;
    // A setting that is no number, or not above 0, leaves the report's resolution as it was.
    if (TryStrToInt(setting(kPdfAufloesung, Date()), dpi) && dpi > 0) rw_.PDFResolution = dpi;
    rw_.SetUnits(uMM);
    rw_.SetOrientation(poPortrait);
    rw_.SetTopMargin(1);
    rw_.SetBottomMargin(1);
    rw_.SetLeftMargin(1);
    rw_.SetRightMargin(1);
    rw_.StartDoc();
    const double fussy = kSeitenEnde - report::footer_reserve(rw_, Date(), false);
    formbrief(rw_, l_.formular, Date(), 0, 0, static_cast<float>(fussy), false, 0, false, false);
    rw_.GoToXY(kLinks, kTitelY);
    rw_.SetFont(kSchrift, 12);
    rw_.FontBold();
    rw_.Print("Preisliste ");
    rw_.FontRegular();
    rw_.Print("Stand: " + datetostring(l_.stand) + "; gültig bis zum " + datetostring(l_.gueltig_bis) + ")");
    y_ = kTitelY;
    text(l_.eroeffnung);
    // An article needs more height than a line of text, so the list does not start below 24; the
    // tabs are set afterwards and serve every article line that follows.
    if (y_ > 24) np();
    rw_.ClearTabs();
    for (const auto& [position, justify] : {std::pair{kTabNummer, jLeft}, std::pair{kTabText, jLeft},
                                            std::pair{kTabNetto, jRight}, std::pair{kTabBrutto, jRight}})
      rw_.SetTab(position, justify);
    TVDRTable& ast = B1->AST;
    // Drawn 0.1 above the first article, the same gap that stammartikel leaves between its closing
    // rule and the next article.
    if (!ast.IsEmpty()) rule(y_ - 0.1);
    artikel();
    // text() starts 1 below y_ and its block ends at 26, so from beyond 25 there would be no room
    // for a line. A blank closing text must not cost an extra page.
    if (!Trim(l_.schluss).empty() && y_ + 1 > 25) np();
    text(l_.schluss);
    rw_.ClearTabs();
    rw_.EndDoc();
  }

 private:
  // A text block from y + 1, continued on new pages; y then below it.
  void text(const std::string& block) {
    std::string rest = block;
    y_ += 1;
    for (;;) {
      // Set on every pass, because np() prints its own lines in between.
      rw_.SetFont(kSchrift, 10);
      rw_.FontRegular();
      double last = y_;
      const std::string left = rw_.printwrapped(rest, kLinks, kTextBreite, y_, kTextSchritt, last, kTextEnde);
      y_ = last;
      // An unchanged remainder means nothing could be printed; without this test the loop would
      // add pages forever.
      if (left.empty() || left == rest) break;
      rest = left;
      np();
    }
    y_ += 0.5;
  }

  void artikel() {
    TVDRTable& ast = B1->AST;
    // The loop moves the table's cursor, so the current article is remembered here and located
    // again at the end.
    const std::string shown = ast.IsEmpty() ? std::string() : ast.FieldByName("Artikelnummer").AsString();
    for (ast.First(); !ast.Eof(); ast.Next()) {
      const std::string nummer = ast.FieldByName("Artikelnummer").AsString();
      const std::string name = ast.FieldByName("Kurzbezeichnung").AsString();
      // Without a selection function no article is printed.
      if (!l_.gewaehlt || !l_.gewaehlt(nummer, name)) continue;
      stammartikel(ast, name);
    }
    if (!shown.empty()) ast.Locate("Artikelnummer", TVariant(shown), {});
  }

  void stammartikel(TVDRTable& ast, const std::string& name) {
    // Room for the name and a picture: from 22 the name takes 0.5 and the picture 4, ending at
    // 26.5, still above the page end at 27.
    if (y_ > 22) np();
    rw_.SetFont(kSchrift, 10);
    rw_.FontBold();
    rw_.GoToXY(kLinks, y_);
    rw_.Print(name);
    rw_.FontRegular();
    y_ += 0.5;
    // Height kept free below the name: 0.5, or 4.5 once a picture has really been drawn. Bytes
    // that QImage cannot read count as no picture.
    double raum = kOhneBild;
    if (l_.bilder && !ast.FieldByName("Bild").IsNull()) {
      const TVariant::Bytes bytes = ast.FieldByName("Bild").AsBytes();
      QImage picture;
      if (!bytes.empty() && picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())) &&
          !picture.isNull()) {
        rw_.StretchGraphic(kBildLinks, y_, kBildRechts, y_ + kBildHoehe, picture);
        raum = kBildRaum;
      }
    }
    double ende = y_;
    if (l_.beschreibungen) ende = beschreibung(ast.FieldByName("Beschreibung").AsString());
    rw_.SetFont(kSchrift, 10);
    rw_.FontBold();
    rw_.GoToXY(kBeschreibungLinks, ende + 0.1);
    rw_.Print("Liefereinheit: " + ast.FieldByName("Liefereinheit").AsString());
    rw_.FontRegular();
    ende += 0.3;
    // The article lines start below the longer of text and picture. With y_ at 10, a picture and
    // no description, ende is 10.3 and y_ becomes 14.5. If the description ran onto a new page,
    // np() has already reset y_, so both values refer to that page.
    y_ = std::max(ende, y_ + raum);
    const int schluessel = ast.FieldByName("Steuersatz").AsInteger();
    TVDRTable& aei = B1->AEI;
    // No filter on the master article is set here: the loop takes the rows AEI holds at this
    // moment and drops those not flagged for the list.
    for (aei.First(); !aei.Eof(); aei.Next()) {
      if (!aei.FieldByName("Preisliste").AsBoolean()) continue;
      y_ += 0.4;
      // Tested after the step and before printing, so the number, prices and variant text of a
      // line start on the same page.
      if (y_ >= kSeitenEnde) np();
      einzelartikel(aei, schluessel);
    }
    rule(y_ + 0.5);
    y_ += 0.6;
  }

  // The description from y, continued on new pages; where it ends.
  double beschreibung(const std::string& text) {
    std::string rest = text;
    double start = y_;
    for (;;) {
      rw_.SetFont(kSchrift, 10);
      rw_.FontRegular();
      double last = start;
      const std::string left =
          rw_.printwrapped(rest, kBeschreibungLinks, kBeschreibungBreite, start, kBeschreibungSchritt, last, kSeitenEnde);
      // The same stop as in text(): finished, or no progress. The caller gets the end position on
      // the page where the text ended.
      if (left.empty() || left == rest) return last;
      rest = left;
      np();
      start = y_;
    }
  }

  void einzelartikel(TVDRTable& aei, int schluessel) {
    const double netto = aei.FieldByName("vkpreis").AsFloat();
    rw_.SetFont(kSchrift, 8);
    rw_.FontRegular();
    // Number and prices go by tab stops on the first line. Tab 2 is passed over because the
    // variant text may wrap, which printwrapped does from the same left edge, 6.
    rw_.GoToXY(0, y_);
    rw_.PrintTab(1, C1->printart(aei.FieldByName("Artikelnummer").AsString()));
    rw_.FontBold();
    rw_.PrintTab(3, formfloat(preislisten_preis(false, netto, schluessel, l_.stand), l_.stand));
    rw_.FontRegular();
    rw_.PrintTab(4, "(" + formfloat(preislisten_preis(true, netto, schluessel, l_.stand), l_.stand) + ")");
    double last = y_;
    rw_.printwrapped(aei.FieldByName("varname").AsString(), kVarianteLinks, kVarianteBreite, y_, kVarianteSchritt, last,
                     kSeitenEnde);
    // Takes one line step back, so that the caller's 0.4 counts from the last variant line and not
    // from below it.
    y_ = last - kVarianteSchritt;
  }

  void rule(double y) {
    rw_.GoToXY(kLinks, y);
    rw_.LineTo(kRechts, y);
  }

  // The page ends with the number of the next; the next begins with the
  // company's name and the line that says which list it continues.
  void np() {
    // The page number needs a tab stop of its own. The article tabs are saved first and restored
    // before the new page, since einzelartikel goes on printing by tab number.
    rw_.Savetabs();
    rw_.ClearTabs();
    rw_.SetFont(kSchrift, 10);
    rw_.FontRegular();
    // PrintTab counts from 1, one more than SetTab returns.
    const int tab = rw_.SetTab(kFussnoteX, jRight) + 1;
    rw_.GotoY(kFussnoteY);
    // Read before NewPage, hence the + 1: page 1 ends with "/...2", and the next page then calls
    // itself "Seite 2".
    rw_.PrintTab(tab, "/..." + std::to_string(rw_.PageNum() + 1));
    rw_.RestoreTabs();
    rw_.NewPage();
    rw_.FontBold();
    rw_.GoToXY(kLinks, 0);
    rw_.Print(setting(kFirmenname, l_.stand));
    rw_.GoToXY(kLinks, 0.5);
    rw_.Print(setting(kFirmenzeile2, l_.stand));
    rw_.FontRegular();
    rw_.GoToXY(kLinks, 1.4);
    rw_.Print("Seite " + std::to_string(rw_.PageNum()) + " zur Preisliste vom " + l_.stand_text);
    y_ = kFolgeseiteOben;
  }

  TReportWorks& rw_;
  const preisliste& l_;
  double y_ = 0;
};

}  // namespace

std::string preislisten_eintrag(const std::string& artikelnummer, const std::string& name) {
  return artikelnummer + " - " + name;
}

double preislisten_preis(bool brutto, double netto, int steuerschluessel, TDateTime stand) {
  if (!brutto) return netto;
  int buschl = 0;
  // The tax status is the one valid today, while the rate below is that of the list's date. buschl
  // is only an output the call requires.
  const int code = C1->VKgetstschl(C1->geteinstellung(kSteuerstatus, Date()), kInlandKunde, steuerschluessel, buschl);
  // The rate is a fraction: net 100 at 0.19 gives 119.
  return netto * (1 + C1->getUstSatz(stand, code));
}

void drucke_preisliste(TReportWorks& rw, const preisliste& liste) { layout(rw, liste).draw(); }

}  // namespace masterdata
