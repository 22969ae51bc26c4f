// The booking list's prints: the list itself and one voucher document per
// voucher number.

#include "app/data/B1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/report/DocumentOutput.h"
#include "app/settings/A24_.h"
#include "app/settings/Buchungslauf.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int e_name1 = 1, e_name2 = 2, e_druckerdialog = 92;
// Must keep the same value as the constant of that name used to build Art, because printbelege
// tests the window's art with it.
constexpr int bit_ea = 2;
// Rows start at 3 and advance by 0.6 until the position passes 24, which gives about 35 rows to a
// page.
constexpr double liste_start = 3, liste_abstand = 0.6, liste_ende = 24;
constexpr double beleg_ende = 23;

// The name settings are read for the given date, and the prints pass the date of the row at the
// top of the page or voucher.
std::string firma(TDateTime d) {
  return C1->geteinstellungstr(e_name1, 0, d) + " " + C1->geteinstellungstr(e_name2, 0, d);
}

// Both prints use the same ReportWorks1, so each document sets the title, page and margins again
// and takes nothing over from the one before.
void seite_einrichten(TReportWorks& rw, const std::string& titel) {
  rw.Destination = dPrinter;
  rw.Title = titel;
  rw.SetUnits(uMM);
  rw.SetOrientation(poPortrait);
  rw.SetLeftMargin(2.1);
  rw.SetTopMargin(1.5);
  rw.SetRightMargin(0);
  rw.SetBottomMargin(0);
}

// Returns the query already opened on its first row. printbelege needs rows of one voucher to
// follow each other in this order, because it starts a new document whenever the number changes.
std::unique_ptr<TVDRQuery> zeilen_der_liste(int nummer) {
  auto q = data::company_query("SELECT * FROM dpn WHERE nummer=" + vdr::sql_integer_literal(nummer) +
                               " ORDER BY index");
  q->Open();
  return q;
}

// A field of the first row of the table with that number; 0 when none.
int feld(const char* tabelle, const char* name, int nr) {
  // Table and column names become part of the SQL text, so they must be fixed names from the code;
  // only the number comes from data.
  const auto q = data::company_query(std::string("SELECT ") + name + " FROM " + tabelle +
                                     " WHERE nr=" + vdr::sql_integer_literal(nr));
  q->Open();
  return q->Eof() ? 0 : q->Fields()[0].AsInteger();
}

std::string partei(int nr) { return std::to_string(nr) + " (" + C1->getkundenname(nr) + ")"; }

// What is printed above a group of rows. printbelege compares both texts with the previous row's
// and prints them again only when one differs.
struct kopf {
  std::string ueberschrift;
  std::string partei;
};

// The heading and the party line of a voucher row by its document kind.
kopf belegkopf(int art, int referenz, bool ea) {
  const auto retoure = [](int r) { return r > 0 ? std::string(" (Retoure)") : std::string(); };
  switch (art) {
    case settings::kDpnVerkauf: {
      const int vg = feld("vkrech", "vorgang", referenz);
      const int kunde = feld("vk", "kunde", vg);
      // The printed number is the stored one plus an offset: referenz 12 with an offset of 1000
      // prints as 1012. The lookups use the stored number.
      return {"Ausgangsrechnung Nr. " + std::to_string(referenz + C1->getOffset(73)) + retoure(feld("vk", "retoure", vg)),
              kunde == 0 ? "Rechnungsempfänger: nicht benannt (Barverkauf)" : "Rechnungsempfänger: " + partei(kunde)};
    }
    case settings::kDpnEinkauf: {
      const int vg = feld("ekrech", "vorgang", referenz);
      const int lieferant = feld("ek", "lieferant", vg);
      return {"Eingangsrechnung Nr. " + std::to_string(referenz + C1->getOffset(78)) + retoure(feld("ek", "retoure", vg)),
              lieferant == 0 ? "Rechnungserteiler: nicht benannt (Bareinkauf)"
                             : "Rechnungserteiler: " + partei(lieferant)};
    }
    case settings::kDpnEingang: {
      const int kunde = feld("vkzst", "kunde", referenz);
      return {(ea ? "Einnahme Nr. " : "Zahlungseingang Nr. ") + std::to_string(referenz),
              kunde == 0 ? "Zahlender: nicht benannt" : "Zahlender: " + partei(kunde)};
    }
    case settings::kDpnAusgang: {
      const int lieferant = feld("ekz", "lieferant", referenz);
      return {(ea ? "Ausgabe Nr. " : "Zahlung Nr. ") + std::to_string(referenz),
              lieferant == 0 ? "Zahlungsempfänger: nicht benannt" : "Zahlungsempfänger: " + partei(lieferant)};
    }
    case settings::kDpnSchwund: return {"Schwund/Garantie Nr. " + std::to_string(referenz + C1->getOffset(83)), ""};
    case settings::kDpnVerbrauch:
      return {"Innerbetrieblicher Verbrauch Nr. " + std::to_string(referenz + C1->getOffset(82)), ""};
    case settings::kDpnInventur: return {"Inventurbuchungen Nr. " + std::to_string(referenz), ""};
    // Both texts stay empty for an unknown kind; at the start of a voucher that equals the empty
    // vorher, so its rows print without a heading.
    default: return {};
  }
}

// The explanation of a voucher row: a later rule replaces an earlier text.
std::string erlaeuterung(double netto, double ust, double brutto, int schl) {
  // Returns the text of the first entry that shares a bit with schl, so the order of the entries
  // decides when several match. A mask such as 0x30 matches if either of its bits is set.
  const auto erste = [schl](std::initializer_list<std::pair<int, const char*>> bits) -> std::string {
    for (const auto& [bit, text] : bits)
      if (schl & bit) return text;
    return {};
  };
  std::string text;
  // A tax amount is given, yet the gross amount does not include it.
  if (ust > 0 && brutto == netto) text = "Angegebene USt wird fällig gestellt";
  // The bits 0x4000 and 0x8000 decide how the lower bits are read: 0x4080 gives "Steuerfr.
  // innergem. Erwerb", while 0x8080 gives "Innergemeinschaftliche Lieferung". If no lower bit
  // matches, the earlier text stays.
  if (schl & 0x4000) {
    const std::string t = erste({{0x30, "Innergemeinschaftlicher Erwerb"},
                                 {0x40, "Innergem. Erwerb eines neuen Fahrzeugs"},
                                 {0x80, "Steuerfr. innergem. Erwerb"}});
    if (!t.empty()) text = t;
  }
  if (schl & 0x8000) {
    const std::string t = erste({{0x10, "Steuer wird gesondert gebucht"},
                                 {0x20, "Exporterlös"},
                                 {0x40, "Sonstiger steuerfreier Umsatz"},
                                 {0x80, "Innergemeinschaftliche Lieferung"},
                                 {0x3000, "Innergem. Lief. eines neunen Fahrz."}});
    if (!t.empty()) text = t;
  }
  return text;
}

}  // namespace

// Prints the current list as one document. The printer dialog appears only if the setting asks for
// it, and cancelling it leaves before anything has changed. The button stays disabled until the
// document has ended.
void TA24::printliste() {
  if (C1->geteinstellungstr(e_druckerdialog, 0, Now()) == "TRUE") {
    TPrintDialog dialog;
    dialog.Copies = 1;
    if (!report::run_printer_dialog(dialog)) return;
  }
  BitBtn20.setEnabled(false);
  const int nr = nummer();
  TReportWorks& rw = ReportWorks1;
  seite_einrichten(rw, "Buchungsliste N° " + std::to_string(nr));
  rw.StartDoc();
  rw.ClearTabs();
  // Seven right-aligned stops plus the left-aligned one for the comment make eight, in the order
  // of the column headings and of the PrintTab numbers below.
  for (double x : {1.5, 3.0, 4.5, 6.0, 9.0, 12.0, 13.5}) rw.SetTab(x, jRight);
  rw.SetTab(14, jLeft);
  const auto q = zeilen_der_liste(nr);
  // Used for the first page and after each page break. It leaves the small regular font set, which
  // the rows then rely on.
  const auto seitenkopf = [&](TDateTime d) {
    rw.SetFont("Arial", 12);
    rw.FontBold();
    rw.GoToXY(0, 0);
    rw.Print(firma(d));
    rw.GoToXY(0, 0.6);
    rw.Print("Buchungsliste - Primanota Nr. " + std::to_string(nr) + "    (Beträge in " + waehrung + ")");
    rw.SetFont("Arial", 10);
    rw.GoToXY(0, 2.4);
    int tab = 1;
    for (const char* s : {"Datum", "Beleg", "Soll", "Haben", "Kostenrechn.", "Bruttobetrag", "UStSatz", "Kommentar"})
      rw.PrintTab(tab++, s);
    rw.GoToXY(0, 2.85);
    rw.LineTo(25, 2.85);
    rw.FontRegular();
  };
  // An empty list still prints a page with the heading, dated today because there is no row to
  // take a date from.
  seitenkopf(q->Eof() ? Now() : q->FieldByName("BeDatum").AsDateTime());
  double y = liste_start;
  for (; !q->Eof(); q->Next()) {
    // Tested before a row is printed and not after, so a new page begins only when there is a row
    // to put on it.
    if (y > liste_ende) {
      rw.NewPage();
      seitenkopf(q->FieldByName("BeDatum").AsDateTime());
      y = liste_start;
    }
    rw.GoToXY(0, y);
    rw.PrintTab(1, datetostring(q->FieldByName("BeDatum").AsDateTime()));
    rw.PrintTab(2, q->FieldByName("Beleg").AsString());
    rw.PrintTab(3, q->FieldByName("Soll").AsString());
    rw.PrintTab(4, q->FieldByName("Haben").AsString());
    rw.PrintTab(5, q->FieldByName("KAKS").AsString());
    // The stored gross amount is converted to the selected currency here, matching the currency
    // named in the heading.
    rw.PrintTab(6, formfloatA(q->FieldByName("BetragB").AsFloat() * waehrungsfaktor));
    rw.PrintTab(7, formfloatA(q->FieldByName("UStSatz").AsFloat()));
    rw.PrintTab(8, q->FieldByName("Kommentar").AsString());
    y += liste_abstand;
  }
  rw.ClearTabs();
  rw.EndDoc();
  BitBtn20.setEnabled(true);
}

// Prints one document per voucher number. The outer loop has no Next of its own: the inner loop
// moves the shared query on past the voucher's rows, at least one each time, and stops on the
// first row of the following voucher.
void TA24::printbelege() {
  const bool ea = (art & bit_ea) != 0;
  const auto q = zeilen_der_liste(nummer());
  TReportWorks& rw = ReportWorks1;
  while (!q->Eof()) {
    const int beleg = q->FieldByName("Beleg").AsInteger();
    // A cancelled printer dialog ends the voucher printing; the export goes on.
    if (C1->drnf()) {
      TPrintDialog dialog;
      dialog.Copies = 1;
      if (!report::run_printer_dialog(dialog)) return;
    }
    const TDateTime bedatum = q->FieldByName("BeDatum").AsDateTime();
    seite_einrichten(rw, "Buchungsbeleg " + std::to_string(beleg));
    rw.StartDoc();
    rw.SetFont("Arial", 12);
    rw.FontBold();
    rw.GoToXY(0, 0);
    rw.Print(firma(bedatum));
    rw.SetFont("Arial", 10);
    rw.FontRegular();
    rw.GoToXY(0, 1);
    rw.Print("Buchungsbeleg Nr. " + std::to_string(beleg));
    rw.GoToXY(0, 2);
    rw.Print("Belegdatum: " + datetostring(bedatum));
    rw.GoToXY(0, 2.5);
    rw.LineTo(18.5, 2.5);
    rw.ClearTabs();
    for (double x : {1.5, 3.0, 6.0, 7.5, 10.0, 13.0}) rw.SetTab(x, jRight);
    rw.SetTab(13.4, jLeft);
    double y = 2.5;
    // Starts empty for each voucher, so that its first known document prints a heading even if the
    // previous voucher ended with the same one.
    kopf vorher;
    for (; !q->Eof() && q->FieldByName("Beleg").AsInteger() == beleg; q->Next()) {
      rw.SetFont("Arial", 10);
      rw.FontBold();
      // After a page break the rows go on near the top; the heading is not repeated while the same
      // document continues.
      if (y > beleg_ende) {
        rw.NewPage();
        y = 0.5;
      }
      const kopf k = belegkopf(q->FieldByName("Art").AsInteger(), q->FieldByName("Referenz").AsInteger(), ea);
      if (k.ueberschrift != vorher.ueberschrift || k.partei != vorher.partei) {
        // From the line at 2.5 the heading lands at 3.0, the party at 3.5, the column titles at
        // 4.25 with a line at 4.7, and the first row at 5.0. Without a party everything after the
        // heading moves up by 0.5.
        y += 0.5;
        rw.GoToXY(0, y);
        rw.Print(k.ueberschrift);
        if (!k.partei.empty()) {
          y += 0.5;
          rw.GoToXY(0, y);
          rw.Print(k.partei);
        }
        y += 0.75;
        rw.GoToXY(0, y);
        // Stop 4 has no title here: the rows put the tax rate there, just before the tax amount.
        const std::pair<int, const char*> koepfe[] = {{1, "Soll"},         {2, "Haben"},        {3, "Nettobetrag"},
                                                      {5, "Umsatzsteuer"}, {6, "Bruttobetrag"}, {7, "Erläuterungen"}};
        for (const auto& [tab, text] : koepfe) rw.PrintTab(tab, text);
        rw.GoToXY(0, y + 0.45);
        rw.LineTo(18.5, y + 0.45);
        y += 0.75;
        vorher = k;
      }
      rw.FontRegular();
      const TDateTime budatum = q->FieldByName("BuDatum").AsDateTime();
      const double netto = q->FieldByName("BetragN").AsFloat(), ust = q->FieldByName("UStBetrag").AsFloat(),
                   brutto = q->FieldByName("BetragB").AsFloat();
      rw.GoToXY(0, y);
      rw.PrintTab(1, q->FieldByName("Soll").AsString());
      rw.PrintTab(2, q->FieldByName("Haben").AsString());
      rw.PrintTab(3, formfloat(netto, budatum));
      // The rate is stored as a fraction, so 0.19 is printed as 19 percent.
      rw.PrintTab(4, formfloatproz(q->FieldByName("UStSatz").AsFloat() * 100) + "%");
      rw.PrintTab(5, formfloat(ust, budatum));
      rw.PrintTab(6, formfloat(brutto, budatum));
      // The explanation is set smaller than the amounts; the start of the loop restores size 10
      // for the next row.
      rw.SetFont("Arial", 8);
      rw.PrintTab(7, erlaeuterung(netto, ust, brutto, q->FieldByName("Schl1").AsInteger()));
      y += 0.5;
    }
    rw.ClearTabs();
    rw.EndDoc();
  }
}
