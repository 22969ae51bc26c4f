/*
 * Finds the sales or purchase operations that are not fully delivered, not fully invoiced or not
 * fully paid, stores them in a work table and prints them as a list. The art argument selects
 * sales or purchase throughout. The table has to be opened before it is rebuilt; a view over it,
 * selected by the SQL built here, then feeds the printout. The reason texts are collected while
 * rebuilding, so the list shows the state of the last rebuild.
 */
#include "app/masterdata/OffeneVorgaenge.h"

#include <cmath>
#include <map>
#include <set>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/ListPort.h"
#include "app/data/WriteTransaction.h"
#include "app/report/RptWorks.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/StringList.h"

namespace masterdata {
namespace {

constexpr int kFirmenname = 1, kFirmenzeile2 = 2;
// Size of the Kunde field and also the length to which names are cut before they are stored.
constexpr int kNameBreite = 60;
constexpr const char* kZeilenende = "\r\n";

struct feld {
  const char* name;
  TFieldType type;
  int size;
};
// Columns of the work table. L and R are true while delivery or invoicing is incomplete, not when
// it is done; Z is the open amount, and LGrund and RGrund hold the reasons.
constexpr feld felder[] = {{"Nr", ftInteger, 0},   {"KK", ftInteger, 0},    {"L", ftBoolean, 0},
                           {"R", ftBoolean, 0},    {"Z", ftFloat, 0},       {"LGrund", ftMemo, 1},
                           {"RGrund", ftMemo, 1},  {"RechDat", ftDate, 0},  {"Kunde", ftString, kNameBreite}};

// The reasons the rules list, collected as lines.
class zeilen : public data::list_port {
 public:
  TStrings& items() override { return lines_; }
  // The rules just need somewhere to add lines, so this and the following members answer as a list
  // with no selection and no text.
  int item_index() const override { return -1; }
  void set_item_index(int) override {}
  std::string text() const override { return std::string(); }
  void set_text(const std::string&) override {}
  int text_width(const std::string& text) const override { return static_cast<int>(text.size()); }
  // Line ends stand between the lines only, so the text has none at its end and is empty without
  // lines.
  std::string joined() const {
    std::string all;
    for (int i = 0; i < lines_.Count(); ++i) all += (i ? kZeilenende : "") + lines_[i];
    return all;
  }

 private:
  TStringList lines_;
};

// Invoice totals of one operation: the sum still open and the date of its last invoice.
struct rechnungen {
  double offen = 0;
  TDateTime letzte = 0;
  bool vorhanden = false;
};

// Numbers of the operations that have at least one position. The set collapses the many positions
// of one operation into one entry.
std::set<int> mit_positionen(const offene_art& art) {
  const auto query = data::company_query(art.verkauf ? "SELECT vk FROM vkart" : "SELECT ek FROM ekart");
  query->Open();
  std::set<int> result;
  for (; !query->Eof(); query->Next()) result.insert(query->Fields()[0].AsInteger());
  return result;
}

// Sales count a negative payment by its size; purchase invoices as signed.
std::map<int, rechnungen> offene_betraege(const offene_art& art) {
  const auto query = data::company_query(std::string("SELECT vorgang, datum, forderung, bezahlt FROM ") +
                                         (art.verkauf ? "vkrech" : "ekrech") + " ORDER BY vorgang, nr");
  query->Open();
  std::map<int, rechnungen> result;
  for (; !query->Eof(); query->Next()) {
    rechnungen& r = result[query->Fields()[0].AsInteger()];
    const double bezahlt = query->Fields()[3].AsFloat();
    // With an invoice of 100 and a payment stored as -40, a sale has 60 open, while a purchase has
    // 140.
    r.offen += query->Fields()[2].AsFloat() - (art.verkauf ? std::fabs(bezahlt) : bezahlt);
    // Each row overwrites the one before, and the query sorts by nr within an operation, so the
    // date of the invoice with the highest number remains.
    r.letzte = query->Fields()[1].AsDateTime();
    r.vorhanden = true;
  }
  return result;
}

// Whether the operation is not fully delivered / not fully invoiced.
std::pair<bool, bool> zustand(const offene_art& art, int vg) {
  if (art.verkauf) {
    // unbestaetigt is filled in by the call but plays no part in the list.
    bool unbestaetigt = false, ungeliefert = false, unberechnet = false;
    C1->VKneueVorhanden(vg, unbestaetigt, ungeliefert, unberechnet);
    return {ungeliefert, unberechnet};
  }
  return {C1->EKneueVorhanden(vg, C1->EKLIEF), C1->EKneueVorhanden(vg, C1->EKRECH)};
}

// Lets the rule for the missing delivery or invoice write its reasons into a line collector and
// returns them as one text.
std::string gruende(const offene_art& art, int vg, bool lieferung) {
  zeilen lines;
  if (art.verkauf)
    lieferung ? C1->VKmakeNotgeliefert(lines, vg) : C1->VKmakeNotberechnet(lines, vg);
  else
    lieferung ? C1->EKmakeNotgeliefert(lines, vg) : C1->EKmakeNotberechnet(lines, vg);
  return lines.joined();
}

// The landscape list: page head, then a block per operation whose two
// reason texts run on over new pages under a fresh head.
class liste {
 public:
  liste(TReportWorks& rw, const offene_art& art) : rw_(rw), art_(art) {}

  void draw(TDataSet& view) {
    rw_.Title = art_.drucktitel + strichdatetostr(Date());
    rw_.SetUnits(uMM);
    rw_.SetLeftMargin(1);
    rw_.SetTopMargin(1);
    rw_.SetRightMargin(0);
    rw_.SetBottomMargin(0);
    rw_.SetOrientation(poLandscape);
    rw_.StartDoc();
    rw_.ClearTabs();
    // PrintTab counts these from 1: operation number, party number, name, then delivery at 5,
    // invoice at 7 and amount at 8. Tabs 4 and 6 mark the left edges of the two reason columns,
    // which are printed by coordinates instead. Inserting a tab shifts the numbers used in head()
    // and zeile().
    for (const auto& [position, justify] :
         {std::pair{2.7, jRight}, std::pair{4.2, jRight}, std::pair{4.5, jLeft}, std::pair{9.0, jLeft},
          std::pair{12.5, jCenter}, std::pair{16.0, jLeft}, std::pair{19.5, jCenter}, std::pair{27.0, jRight}})
      rw_.SetTab(position, justify);
    head();
    for (view.First(); !view.Eof(); view.Next()) zeile(view);
    rw_.ClearTabs();
    rw_.EndDoc();
  }

 private:
  // Sets y_ to 3, the first free height under the head, on which zeile() relies after a page
  // change.
  void head() {
    rw_.SetFont("Arial", 12);
    rw_.FontBold();
    rw_.GoToXY(1.5, 0);
    rw_.Print("Liste offener Aufträge - " + C1->geteinstellungstr(kFirmenname, 0, Date()) + " " +
              C1->geteinstellungstr(kFirmenzeile2, 0, Date()));
    rw_.SetFont("Arial", 10);
    rw_.FontRegular();
    rw_.GoToXY(1.5, 1);
    rw_.Print(datetostring(Date()));
    rw_.FontBold();
    rw_.GotoY(2);
    for (auto [tab, text] : {std::pair{1, "Auftrag"}, std::pair{2, "Kunde"}, std::pair{5, "Lieferung"},
                             std::pair{7, "Rechnung"}, std::pair{8, "offene Zahlung"}})
      rw_.PrintTab(tab, text);
    line(2.45);
    y_ = 3;
    rw_.FontRegular();
  }

  void new_page() {
    rw_.NewPage();
    head();
  }

  void line(double y) {
    rw_.GoToXY(1.5, y);
    rw_.LineTo(27, y);
  }

  static const char* stand(bool offen) { return offen ? "nicht o. teilweise" : "ok"; }

  void zeile(TDataSet& view) {
    // A block starts no lower than 16, which leaves room for its first reason lines above the
    // limit of 19.
    if (y_ > 16) new_page();
    rw_.SetFont("Arial", 10);
    rw_.FontRegular();
    rw_.GotoY(y_);
    rw_.PrintTab(1, std::to_string(angezeigte_nummer(art_, view.FieldByName("Nr").AsInteger())));
    rw_.PrintTab(2, view.FieldByName("KK").AsString());
    rw_.SetFont("Arial", 8);
    rw_.PrintTab(3, view.FieldByName("Kunde").AsString());
    rw_.SetFont("Arial", 10);
    rw_.PrintTab(5, stand(view.FieldByName("L").AsBoolean()));
    rw_.PrintTab(7, stand(view.FieldByName("R").AsBoolean()));
    rw_.PrintTab(8, formfloat(view.FieldByName("Z").AsFloat(), Date()));
    std::string l = view.FieldByName("LGrund").AsString(), r = view.FieldByName("RGrund").AsString();
    double start = y_ + 0.5, unten = start;
    // Both reasons print side by side from the same height. If either has text left at 19, a new
    // page is started and both go on with their remainders; a finished one is then simply empty.
    for (;;) {
      rw_.SetFont("Arial", 6);
      rw_.FontRegular();
      double l_ende = start, r_ende = start;
      const std::string l_rest = rw_.printwrapped(l, 9.2, 6.8, start, 0.3, l_ende, 19);
      const std::string r_rest = rw_.printwrapped(r, 16.2, 6.8, start, 0.3, r_ende, 19);
      unten = std::max(l_ende, r_ende);
      // A text that cannot print a single line would never end.
      if ((l_rest.empty() && r_rest.empty()) || (l_rest == l && r_rest == r)) break;
      new_page();
      l = l_rest;
      r = r_rest;
      // new_page has set y_ back below the head, so the remainder starts there.
      start = y_;
    }
    rw_.SetFont("Arial", 10);
    // The rule goes under the longer of the two texts, and the next block starts 0.2 below it.
    line(unten);
    y_ = unten + 0.2;
  }

  TReportWorks& rw_;
  const offene_art& art_;
  double y_ = 3;
};

}  // namespace

void arbeitstabelle_oeffnen(TVDRTable& table, const offene_art& art) {
  data::bind_to_company(table);
  table.SetTableName(art.tabelle);
  // The field list matters just when the table is created. An existing table is opened as it is,
  // so a change to felder does not reach it.
  if (!table.Exists()) {
    table.FieldDefs().Clear();
    for (const feld& f : felder) table.FieldDefs().Add(f.name, f.type, f.size, false);
    table.IndexDefs().Clear();
    table.IndexDefs().Add("idxPrimaryKey", "Nr", ixPrimary | ixUnique);
    table.CreateTable();
  }
  table.Open();
}

// Replaces the whole content of the open table. The positions, invoice totals and list of
// operations are queried first; deleting and refilling then share one transaction that is
// committed at the end.
void offene_vorgaenge_aufbauen(TVDRTable& table, const offene_art& art) {
  const std::set<int> verfolgt = mit_positionen(art);
  const std::map<int, rechnungen> betraege = offene_betraege(art);
  const auto vorgaenge =
      data::company_query(art.verkauf ? "SELECT nr, kunde FROM vk ORDER BY nr" : "SELECT nr, lieferant FROM ek ORDER BY nr");
  vorgaenge->Open();
  data::write_transaction transaction(C1->transaction_database());
  // Deletes the first record until none is left, going back to the start after each deletion.
  for (table.First(); !table.IsEmpty(); table.First()) table.Delete();
  for (; !vorgaenge->Eof(); vorgaenge->Next()) {
    const int vg = vorgaenge->Fields()[0].AsInteger();
    // Operations without any position are left out, even if they have open invoices.
    if (verfolgt.count(vg) == 0) continue;
    const auto [ungeliefert, unberechnet] = zustand(art, vg);
    const auto rechnung = betraege.find(vg);
    const double offen = rechnung == betraege.end() ? 0 : rechnung->second.offen;
    // An operation stays in when one of the three conditions holds. An overpaid one has a negative
    // amount and does not count as open.
    if (!ungeliefert && !unberechnet && offen <= offen_ab) continue;
    const int partei = vorgaenge->Fields()[1].AsInteger();
    table.Append();
    table.FieldByName("Nr").SetAsInteger(vg);
    table.FieldByName("KK").SetAsInteger(partei);
    table.FieldByName("L").SetAsBoolean(ungeliefert);
    table.FieldByName("R").SetAsBoolean(unberechnet);
    table.FieldByName("Z").SetAsFloat(offen);
    table.FieldByName("LGrund").SetAsString(ungeliefert ? gruende(art, vg, true) : std::string());
    table.FieldByName("RGrund").SetAsString(unberechnet ? gruende(art, vg, false) : std::string());
    // Without an invoice today's date is stored, so the field is never empty.
    table.FieldByName("RechDat")
        .SetAsDateTime(rechnung != betraege.end() && rechnung->second.vorhanden ? rechnung->second.letzte : Date());
    const std::string name = art.verkauf ? C1->getkundenname(partei) : C1->getlieferantenname(partei);
    table.FieldByName("Kunde").SetAsString(rtl::utf8_copy(name, 1, kNameBreite));
    table.Post();
  }
  transaction.commit();
}

// The choice adds up 1 for delivery, 2 for invoice and 4 for payment, so 5 shows what is
// undelivered or unpaid. 7 needs no condition, because the table holds just operations with
// something open. Entry 0 keeps the index aligned; a choice outside 1 to 7 gives an empty string.
std::string offene_ansicht_sql(const offene_art& art, int auswahl) {
  static const char* const bedingungen[] = {
      "",
      "WHERE (l=True)",
      "WHERE (r=True)",
      "WHERE (l=True)OR(r=True)",
      "WHERE (z>0.01)",
      "WHERE (l=True)OR(z>0.01)",
      "WHERE (r=True)OR(z>0.01)",
      ""};
  if (auswahl < 1 || auswahl > 7) return std::string();
  std::string sql = std::string("SELECT * FROM ") + art.tabelle;
  if (*bedingungen[auswahl] != '\0') sql += std::string(" ") + bedingungen[auswahl];
  return sql + " ORDER BY nr";
}

// The table keeps the internal number; the offset for this kind of operation is added for display
// alone.
int angezeigte_nummer(const offene_art& art, int nr) { return nr + C1->getOffset(art.offset_art); }

void drucke_offene_vorgaenge(TReportWorks& rw, const offene_art& art, TDataSet& view) { liste(rw, art).draw(view); }

}  // namespace masterdata
