/*
 * Reads the stored entries of a payment list, prints them as a table with a heading per kind,
 * prints the cover letter of a cheque, and flags the listed supplier payments. The table opens a
 * new section whenever the kind differs from the entry before, so it relies on entries sorted by
 * kind, as zl_eintraege delivers them. Flagging and the message about omitted entries both work on
 * the split made by zl_auswahl: free entries are marked in EKZ, those taken by another run are
 * only reported.
 */
#include "app/payments/Zahlungsliste.h"

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/WriteTransaction.h"
#include "app/report/Brief_.h"
#include "app/report/DocumentPages.h"
#include "app/report/RptWorks.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace payments {
namespace {

constexpr const char* kSchrift = "Arial";
// Settings: company name lines, account numbers and names of both banks,
// the footer text.
constexpr int kFirmenname = 1, kFirmenzeile2 = 2, kKonto1 = 10, kBank1 = 12, kKonto2 = 15, kBank2 = 17,
              kFusszeile = 41;
// The page's lines end here; the next starts a new page.
constexpr double kSeitenende = 25, kErsteZeile = 3.75, kZeile = 0.5, kAdresszeile = 0.3;
// A text length for Copy, not a measure in centimetres like the constants above.
constexpr int kEmpfaengerBreite = 35;

// Asks for the value as of today, even when the list being printed carries another date.
std::string setting(int number) { return C1->geteinstellungstr(number, 0, Date()); }

std::string abschnitt(int art) {
  const bool scheck = ist_scheck(art);
  const bool bank2 = art == kUeberweisung2 || art == kScheck2;
  return std::string(scheck ? "Scheck(s) auf Konto " : "Überweisung(en) von Konto ") +
         setting(bank2 ? kKonto2 : kKonto1) + " " + setting(bank2 ? kBank2 : kBank1) + ":";
}

// Keeps two pieces of state between entries: y_, the height of the next line, and art_, the kind
// whose heading was printed last. printheader resets both, and zeile moves them on.
class liste_layout {
 public:
  liste_layout(TReportWorks& rw, TDateTime datum) : rw_(rw), datum_(datum) {}

  void draw(const std::vector<zl_eintrag>& eintraege) {
    rw_.Title = "Zahlungsliste";
    rw_.SetUnits(uMM);
    rw_.SetOrientation(poPortrait);
    rw_.SetLeftMargin(2.1);
    rw_.SetTopMargin(1.5);
    rw_.SetRightMargin(0);
    rw_.SetBottomMargin(0);
    rw_.StartDoc();
    // An empty list has no first entry to take the kind from, so it gets no head, just the closing
    // rule.
    if (!eintraege.empty()) printheader(eintraege.front().art);
    for (const zl_eintrag& e : eintraege) zeile(e);
    rw_.SetFont(kSchrift, 10);
    // y_ already stands one line below the last entry; a single transfer printed at 3.75 leaves it
    // at 4.25 and the rule at 4.15.
    rw_.GoToXY(0, y_ - 0.1);
    rw_.LineTo(18, y_ - 0.1);
    rw_.EndDoc();
  }

 private:
  void printheader(int art) {
    // A new page starts without tab stops.
    rw_.ClearTabs();
    rw_.SetTab(3.4, jLeft);
    rw_.SetTab(6, jLeft);
    rw_.SetTab(11, jRight);
    rw_.SetTab(11.5, jLeft);
    rw_.SetFont(kSchrift, 12);
    rw_.FontBold();
    rw_.GoToXY(0, 0);
    rw_.Print("Liste zu leistender Zahlungen - " + setting(kFirmenname) + " " + setting(kFirmenzeile2));
    rw_.SetFont(kSchrift, 10);
    rw_.FontRegular();
    rw_.GoToXY(0, 1);
    rw_.Print(datetostring(datum_));
    rw_.FontBold();
    rw_.GoToXY(0, 2);
    rw_.Print("Empfänger");
    const char* spalten[] = {"Konto", "BLZ/ Bank", "Betrag", "Verwendungszweck"};
    for (int tab = 1; tab <= 4; ++tab) rw_.PrintTab(tab, spalten[tab - 1]);
    rw_.GoToXY(0, 2.45);
    rw_.LineTo(18, 2.45);
    rw_.GoToXY(0, 3);
    rw_.Print(abschnitt(art));
    // Records the heading just printed, so that zeile does not repeat it for the entry that caused
    // the page change.
    art_ = art;
    y_ = kErsteZeile;
    rw_.SetFont(kSchrift, 8);
    rw_.FontRegular();
  }

  void zeile(const zl_eintrag& e) {
    // Checked only before an entry, which keeps its section heading and address lines on the same
    // page with it. Transfers of one kind start at 3.75 and step by 0.5, so the 43rd still prints
    // at 24.75 and the next, at 25.25, opens a page.
    if (y_ > kSeitenende) {
      rw_.NewPage();
      printheader(e.art);
    }
    if (e.art != art_) {
      y_ += 0.5;
      rw_.SetFont(kSchrift, 10);
      rw_.FontBold();
      rw_.GoToXY(0, y_);
      rw_.Print(abschnitt(e.art));
      rw_.SetFont(kSchrift, 8);
      rw_.FontRegular();
      art_ = e.art;
      y_ += 0.75;
    }
    std::vector<std::string> adresse;
    std::string empfaenger = Copy(e.empf, 1, kEmpfaengerBreite);
    if (ist_scheck(e.art)) {
      const std::string erste = C1->getAdressZeile(1, e.fibu);
      const int ab = erste.empty() ? 3 : 2;
      empfaenger = erste.empty() ? C1->getAdressZeile(2, e.fibu) : erste;
      for (int line = ab; line <= 4; ++line) adresse.push_back(C1->getAdressZeile(line, e.fibu));
    }
    rw_.GoToXY(0, y_);
    rw_.Print(empfaenger);
    rw_.PrintTab(1, e.konto);
    rw_.PrintTab(2, e.bank);
    rw_.PrintTab(3, formfloat(e.betrag, datum_));
    rw_.PrintTab(4, e.verwendung);
    for (const std::string& line : adresse) {
      y_ += kAdresszeile;
      rw_.GoToXY(0, y_);
      rw_.Print(line);
    }
    y_ += kZeile;
  }

  TReportWorks& rw_;
  TDateTime datum_;
  int art_ = 0;
  double y_ = kErsteZeile;
};

}  // namespace

std::vector<zl_eintrag> zl_eintraege(TC1& c1, const std::string& nummer) {
  std::vector<zl_eintrag> out;
  const auto query = data::company_query(
      "SELECT art, referenz, konto, bank, betrag, verwendung, fibu FROM dzl WHERE nummer=" +
      vdr::sql_string_literal(nummer) + " ORDER BY art, referenz");
  for (query->Open(); !query->Eof(); query->Next()) {
    zl_eintrag e;
    e.art = query->Fields()[0].AsInteger();
    e.referenz = query->Fields()[1].AsInteger();
    e.konto = query->Fields()[2].AsString();
    e.bank = query->Fields()[3].AsString();
    e.betrag = query->Fields()[4].AsFloat();
    e.verwendung = query->Fields()[5].AsString();
    e.fibu = query->Fields()[6].AsInteger();
    // The holder is not read from dzl but looked up by supplier and account, so both fields must
    // be filled first.
    e.empf = c1.getinhaber(e.fibu, e.konto);
    out.push_back(std::move(e));
  }
  return out;
}

void drucke_zahlungsliste(TReportWorks& rw, TDateTime datum, const std::vector<zl_eintrag>& eintraege) {
  liste_layout(rw, datum).draw(eintraege);
}

void drucke_anschreiben(TReportWorks& rw, TDateTime datum, const zl_eintrag& e, int briefkopf, bool stempel) {
  rw.Title = "Anschreiben";
  rw.SetUnits(uMM);
  rw.SetOrientation(poPortrait);
  rw.SetTopMargin(1);
  rw.SetBottomMargin(1);
  rw.SetLeftMargin(1);
  rw.SetRightMargin(1);
  rw.StartDoc();
  rw.SetFont(kSchrift, 8);
  // Room kept free at the foot: the wrapped footer text, a gap of 0.2, and 0.4 for each bank with
  // an account number. A footer 0.8 high with two accounts reserves 1.8, which puts fussy at 25.4.
  // The font is set beforehand because the wrapped height depends on it.
  double reserve = rw.getwrappedheight(setting(kFusszeile), 19, 0.4) + 0.2;
  const bool konto1 = !setting(kKonto1).empty(), konto2 = !setting(kKonto2).empty();
  reserve += konto1 && konto2 ? 0.8 : konto1 || konto2 ? 0.4 : 0;
  const double fussy = 27.2 - reserve;
  formbrief(rw, briefkopf, datum, 0, 0, static_cast<float>(fussy), briefkopf != 1, 0, true, true);
  rw.SetFont(kSchrift, 10);
  rw.FontRegular();
  for (int line = 1; line <= 4; ++line) {
    rw.GoToXY(1.5, 4.7 + 0.4 * (line - 1));
    rw.Print(C1->getAdressZeile(line, e.fibu));
  }
  rw.FontBold();
  rw.GoToXY(1.5, 9.5);
  rw.Print(e.verwendung);
  rw.FontRegular();
  double last = 10.7;
  rw.printwrapped(
      "Sehr geehrte Damen und Herren,\n\nzum Ausgleich Ihrer oben spezifizierten Forderung erhalten Sie beiliegend "
      "einen Verrechnungsscheck.\n\nMit freundlichen Grüßen\n",
      1.5, 16, 10.7, 0.5, last, 27.2);
  if (stempel) report::print_stamp(rw, datum, 1.8, last, fussy);
  rw.EndDoc();
}

auswahl<zl_eintrag> zl_auswahl(TC1& c1, const std::string& nummer) {
  return nach_vergabe("ekz", nummer, zl_eintraege(c1, nummer));
}

auswahl<zl_eintrag> liste_markieren(TC1& c1, const std::string& nummer) {
  data::write_transaction transaction(c1.transaction_database());
  // The split is taken inside the transaction that does the marking. An entry whose payment is not
  // found stays in frei although nothing gets marked for it.
  auswahl<zl_eintrag> eintraege = zl_auswahl(c1, nummer);
  for (const zl_eintrag& e : eintraege.frei) {
    if (!c1.EKZ.Locate("Nr", TVariant(e.referenz), {})) continue;
    c1.EKZ.Edit();
    c1.EKZ.FieldByName("Exported").SetAsString(nummer);
    c1.EKZ.Post();
  }
  transaction.commit();
  return eintraege;
}

std::string nicht_gelistet(const auswahl<zl_eintrag>& eintraege) {
  if (eintraege.vergeben.empty()) return {};
  std::string text = "Schon mit einem anderen Lauf ausgeführt, nicht in die Liste übernommen und nicht markiert:";
  for (const auto& [e, lauf] : eintraege.vergeben) {
    // Trimmed first, so a holder made of blanks counts as empty and the line falls back to the
    // payment number, as in "Zahlung 17: Lauf" followed by the run. A blank purpose drops its
    // brackets too.
    const std::string empf = Trim(e.empf), zweck = Trim(e.verwendung);
    text += "\r\n" + (empf.empty() ? "Zahlung " + std::to_string(e.referenz) : empf) +
            (zweck.empty() ? "" : " (" + zweck + ")") + ": Lauf " + lauf;
  }
  return text;
}

}  // namespace payments
