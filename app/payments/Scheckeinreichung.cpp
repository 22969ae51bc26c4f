/*
 * Reads the cheques of one submission from the database, prints them as a paged list with a total,
 * and flags their payment receipts as submitted. The print path works only on the cheques and the
 * heading data handed to it, so it neither selects nor flags anything itself. Selection splits the
 * stored cheques into those free for this submission and those another run holds; flagging repeats
 * that selection inside its own transaction and returns it, and the split also feeds the message
 * about cheques left out.
 */
#include "app/payments/Scheckeinreichung.h"

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/WriteTransaction.h"
#include "app/report/RptWorks.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace payments {
namespace {

constexpr const char* kSchrift = "Arial";
constexpr int kPlz = 4, kOrt = 5;
// Rows start at 3.5 and advance by 0.5 while y is at most 25, so a page holds 44 cheques; the 45th
// would stand at 25.5 and opens a new page. The total has no such check and can itself land at
// 25.5.
constexpr double kSeitenende = 25, kErsteZeile = 3.5, kZeile = 0.5, kRegelEnde = 27;
constexpr int kNummerBreite = 35;

class liste_layout {
 public:
  liste_layout(TReportWorks& rw, const se_kopf& kopf) : rw_(rw), k_(kopf) {}

  void draw(const std::vector<se_eintrag>& schecks) {
    rw_.Title = "Scheckeinreichung";
    rw_.SetUnits(uMM);
    rw_.SetOrientation(poPortrait);
    rw_.SetLeftMargin(2.1);
    rw_.SetTopMargin(1.5);
    rw_.SetRightMargin(0);
    rw_.SetBottomMargin(0);
    rw_.StartDoc();
    printheader();
    double summe = 0;
    for (const se_eintrag& s : schecks) {
      if (y_ > kSeitenende) {
        rw_.NewPage();
        printheader();
      }
      // Both the printed amount and the total come from the converted value, so the two are in the
      // currency named beside them.
      const double betrag = s.betrag * k_.faktor;
      rw_.GoToXY(0, y_);
      rw_.Print(Copy(s.snr, 1, kNummerBreite));
      rw_.PrintTab(1, s.konto);
      rw_.PrintTab(2, s.bank);
      rw_.PrintTab(3, formfloatA(betrag) + " " + k_.waehrung);
      rw_.PrintTab(4, s.verwendung);
      summe += dezreal(betrag);
      y_ += kZeile;
    }
    rw_.SetFont(kSchrift, 10);
    rw_.GoToXY(0, y_ - 0.1);
    rw_.LineTo(kRegelEnde, y_ - 0.1);
    rw_.FontBold();
    rw_.GoToXY(0, y_);
    rw_.Print(IntToStr(static_cast<int>(schecks.size())) + (schecks.size() == 1 ? " Scheck" : " Schecks"));
    rw_.PrintTab(3, "***" + formfloatA(summe) + " " + k_.waehrung);
    rw_.EndDoc();
  }

 private:
  // Besides the heading this sets up everything the rows rely on: tab stops, the 8 point regular
  // font and y back at the first row. It therefore has to run after each page start, before a row
  // is printed.
  void printheader() {
    // A new page starts without tab stops.
    rw_.ClearTabs();
    rw_.SetTab(3, jLeft);
    rw_.SetTab(6, jLeft);
    rw_.SetTab(11, jRight);
    rw_.SetTab(11.5, jLeft);
    rw_.SetFont(kSchrift, 10);
    rw_.FontBold();
    const auto at = [this](double y, const std::string& text) {
      rw_.GoToXY(0, y);
      rw_.Print(text);
    };
    at(0, "Scheckeinreichnung Nr. " + k_.enr);
    at(0.5, datetostring(k_.datum));
    at(1.5, "Konto Nr. " + k_.konto);
    at(2, k_.name + ", " + C1->geteinstellungstr(kPlz, 0, k_.datum) + " " + C1->geteinstellungstr(kOrt, 0, k_.datum));
    at(3, "Schecknummer");
    const char* spalten[] = {"Konto", "BLZ/ Bank", "Betrag", "Verwendungszweck"};
    for (int tab = 1; tab <= 4; ++tab) rw_.PrintTab(tab, spalten[tab - 1]);
    rw_.GoToXY(0, 3.45);
    rw_.LineTo(kRegelEnde, 3.45);
    rw_.SetFont(kSchrift, 8);
    rw_.FontRegular();
    y_ = kErsteZeile;
  }

  TReportWorks& rw_;
  // Only a reference is kept, so the heading data must outlive the layout object.
  const se_kopf& k_;
  double y_ = kErsteZeile;
};

}  // namespace

std::vector<se_eintrag> se_eintraege(const std::string& nummer) {
  std::vector<se_eintrag> out;
  // The fields are read below by position, so the column list and the indexes 0 to 5 have to
  // change together.
  const auto query = data::company_query("SELECT referenz, snr, konto, bank, betrag, verwendung FROM dse WHERE nummer=" +
                                         vdr::sql_string_literal(nummer) + " ORDER BY referenz");
  for (query->Open(); !query->Eof(); query->Next()) {
    se_eintrag s;
    s.referenz = query->Fields()[0].AsInteger();
    s.snr = query->Fields()[1].AsString();
    s.konto = query->Fields()[2].AsString();
    s.bank = query->Fields()[3].AsString();
    s.betrag = query->Fields()[4].AsFloat();
    s.verwendung = query->Fields()[5].AsString();
    out.push_back(std::move(s));
  }
  return out;
}

void drucke_scheckeinreichung(TReportWorks& rw, const se_kopf& kopf, const std::vector<se_eintrag>& schecks) {
  liste_layout(rw, kopf).draw(schecks);
}

auswahl<se_eintrag> se_auswahl(const std::string& nummer) {
  return nach_vergabe("vkzst", nummer, se_eintraege(nummer));
}

auswahl<se_eintrag> schecks_markieren(TC1& c1, const std::string& nummer) {
  data::write_transaction transaction(c1.transaction_database());
  // The selection is made again here, within the transaction, instead of relying on one the caller
  // made earlier for printing.
  auswahl<se_eintrag> schecks = se_auswahl(nummer);
  for (const se_eintrag& s : schecks.frei) {
    // A cheque skipped here still stays in the free list that is returned.
    if (!c1.VKZST.Locate("Nr", TVariant(s.referenz), {})) continue;
    c1.VKZST.Edit();
    c1.VKZST.FieldByName("Exported").SetAsString(nummer);
    c1.VKZST.FieldByName("Datum").SetAsDateTime(Now());
    c1.VKZST.Post();
  }
  transaction.commit();
  return schecks;
}

std::string nicht_eingereicht(const auswahl<se_eintrag>& schecks) {
  if (schecks.vergeben.empty()) return {};
  std::string text = "Schon mit einem anderen Lauf ausgeführt, nicht eingereicht und nicht markiert:";
  for (const auto& [s, lauf] : schecks.vergeben) text += "\r\nScheck " + Trim(s.snr) + ": Lauf " + lauf;
  return text;
}

}  // namespace payments
