// The purchase chain: orders, the supplier's confirmations, goods receipts
// and purchase invoices recorded in the positions' tracking rows (EKART),
// the stock counters (AEI) and the supplier articles (EKLIEFER); the
// purchase totals; the clean-up of a deleted operation's tracking rows.
// The steps the sales chain shares run through its side-generic helpers.

#include <algorithm>
#include <vector>

#include "app/data/CompanyData.h"
#include "app/data/Money.h"
#include "app/data/WriteTransaction.h"
#include "app/rules/C1Rules.h"
#include "app/rules/Tracking.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

using rules::position;

namespace {

// Books purchase documents into the tracking rows, answers questions from those rows, totals an
// operation by tax group and takes its bookings back when it is deleted. Short methods pass
// purchase_side() to helpers shared with sales, or read EKART through find_tracking_row, which
// must succeed before a field of the row is read. A tracking row is identified by article, label
// number and operation, so a changed label number has to change in the position and its tracking
// row together. The tables are shared cursors: methods seek a row first and walk a list of
// positions taken beforehand while they write.
constexpr int receipt_kind = 77;
// Key for geteinstellung, which is asked with a date, so the answer can differ between the
// positions of one operation.
constexpr int company_vat_status = 29;

// Leaves a table that is already being edited or filled as it is, so values set but not yet posted
// stay in the same edit.
void edit(TVDRTable& table) {
  if (table.State() != dsEdit && table.State() != dsInsert) table.Edit();
}

}  // namespace

void TC1Rules::EKaddBestellung(int vg) {
  if (!EK.FindKey({TVariant(vg)})) return;
  record_order(purchase_side(), vg);
}

void TC1Rules::EKaddBestaetigung(int vg) {
  // The operation number names the confirmation: one per operation.
  record_confirmation(purchase_side(), vg, vg, "die Bestätigung des Vorgangs " + IntToStr(vg));
}

void TC1Rules::EKaddLieferungB(int vg, int nr) {
  // The tracking gets the plain nr; only the text shown to the user carries the number with the
  // offset of receipts added.
  book_document(purchase_side(), vg, nr, booking::delivery,
                "den Wareneingang " + IntToStr(nr + getOffset(receipt_kind)));
}

void TC1Rules::EKaddRechnungB(int vg, int nr) {
  book_document(purchase_side(), vg, nr, booking::invoice, "die Eingangsrechnung " + IntToStr(nr));
}

// Keeps the supplier article's total received and its mean delivery time, weighted by quantity.
// With 10 pieces at 4 days on record, 5 more after 7 days give (7 * 5 + 10 * 4) / 15 = 5 days.
// Nothing is written when the operation or the supplier article is missing.
void TC1Rules::record_supplier_delivery(int vg, int nr, const std::string& artikel, double anzahl) {
  if (!EK.FindKey({TVariant(vg)})) return;
  const TDateTime bestellt = EK.FieldByName("Datum").AsDateTime();
  if (!EKLIEFER.FindKey({TVariant(EK.FieldByName("Lieferant").AsInteger()), TVariant(artikel)})) return;
  // A receipt without its document row counts as arriving today.
  const TDateTime eingang = EKLIEF.FindKey({TVariant(vg), TVariant(nr)}) ? EKLIEF.FieldByName("Datum").AsDateTime()
                                                                        : Date();
  const double bezug0 = EKLIEFER.FieldByName("Bezug").AsFloat();
  const double lieferzeit0 = EKLIEFER.FieldByName("Lieferzeit").AsFloat();
  const double bezug = bezug0 + anzahl;
  // Cutting both dates to whole numbers drops the time of day, so an order late on one day that
  // arrives early on the next counts as one day.
  const double tage = static_cast<double>(static_cast<int>(eingang) - static_cast<int>(bestellt));
  edit(EKLIEFER);
  EKLIEFER.FieldByName("Bezug").SetAsFloat(bezug);
  // Uses the old total and mean read before the edit. A total of zero, possible with a negative
  // anzahl, has no mean and would divide by zero.
  EKLIEFER.FieldByName("Lieferzeit").SetAsFloat(bezug == 0 ? 0 : (tage * anzahl + bezug0 * lieferzeit0) / bezug);
  EKLIEFER.Post();
}

void TC1Rules::EKcheckBestellt(const std::string& artikel) { check_ordered(purchase_side(), artikel); }

// The old quantity is not used: renew_order receives only the new one.
void TC1Rules::korrEKART(int vg, int uposnr, const std::string& artikel, double /*altanzahl*/, double neuanzahl) {
  renew_order(purchase_side(), vg, uposnr, artikel, neuanzahl);
}

void TC1Rules::korrEKARTuposnr(int vg, int altuposnr, const std::string& artikel, int neuuposnr) {
  move_tracking_row(purchase_side(), vg, altuposnr, artikel, neuuposnr);
}

void TC1Rules::deletefromEKART(int vg, int uposnr, const std::string& artikel, double /*anzahl*/) {
  delete_tracking_row(purchase_side(), vg, uposnr, artikel);
}

// Returns the bits 2, 4 and 8, each with its recorded quantity in the parameter of that number;
// EKneueVorhanden relies on this pairing.
int TC1Rules::EKcheckForSchriftlich(int vg, int uposnr, const std::string& artikel, double& a_2, double& a_4,
                                    double& a_8) {
  return chain_flags(purchase_side(), vg, uposnr, artikel, a_2, a_4, a_8);
}

// Tells whether a position still differs from what is recorded for the given kind of document. The
// table is recognised by its address, so it has to be the member EKBEST, EKLIEF or EKRECH itself;
// another table gives false. For EKLIEF, a position of 10 with 6 received gives true, and so does
// one with 12 received, since the test is for inequality.
bool TC1Rules::EKneueVorhanden(int vg, const TVDRTable& table) {
  int flag = 0;
  if (&table == &EKBEST) flag = 2;
  if (&table == &EKLIEF) flag = 4;
  if (&table == &EKRECH) flag = 8;
  if (flag == 0) return false;
  for (const position& p : rules::positions_of(EKPOS, vg)) {
    double sums[3] = {0, 0, 0};
    const int flags = EKcheckForSchriftlich(vg, p.uposnr, p.artikel, sums[0], sums[1], sums[2]);
    const double sum = flag == 2 ? sums[0] : flag == 4 ? sums[1] : sums[2];
    if (!(flags & flag) || p.anzahl != sum) return true;
  }
  return false;
}

double TC1Rules::EKistInLieferung(int lnr, const std::string& artikel, int uposnr, int vg) {
  return quantity_in(EKART, rules::delivery_field, lnr, artikel, uposnr, vg);
}

double TC1Rules::EKistInRechnung(int rnr, const std::string& artikel, int uposnr, int vg) {
  return quantity_in(EKART, rules::invoice_field, rnr, artikel, uposnr, vg);
}

double TC1Rules::EKgetgeliefert(const std::string& artikel, int uposnr, int vg) {
  if (!rules::find_tracking_row(EKART, artikel, uposnr, vg)) return 0;
  return rules::sum_of_quantities(EKART.FieldByName(rules::delivery_field).AsString());
}

bool TC1Rules::EKReIstDabei(int re, const std::string& artikel, int uposnr, int vg) {
  // The order matters: the invoice field is read only once the cursor stands on the right tracking
  // row.
  return rules::find_tracking_row(EKART, artikel, uposnr, vg) &&
         getReIstDabei(re, EKART.FieldByName(rules::invoice_field).AsString());
}

std::string TC1Rules::EKgetLieferscheinNrn(const std::string& artikel, int uposnr, int vg) {
  if (!rules::find_tracking_row(EKART, artikel, uposnr, vg)) return std::string();
  return EKgetlsnrn(EKART.FieldByName(rules::delivery_field).AsString(), vg);
}

std::string TC1Rules::EKgetlsnrn(const std::string& lieferung, int vg) {
  return shown_deliveries(EKLIEF, receipt_kind, lieferung, vg);
}

std::string TC1Rules::EKgetLieferscheinDatum(int vg, int nr) { return delivery_date(EKLIEF, vg, nr); }

// Finds the receipt behind an invoice through the first position that the invoice contains and
// that has receipt numbers; 0 when there is none.
int TC1Rules::EKgetLiefFromRech(int vg, int re) {
  for (const position& p : rules::positions_of(EKPOS, vg)) {
    if (!EKReIstDabei(re, p.artikel, p.uposnr, vg)) continue;
    const std::string nummern = EKgetLieferscheinNrn(p.artikel, p.uposnr, vg);
    if (nummern.empty()) continue;
    // Takes the text before the first bracket and removes the offset again: with an offset of
    // 1000, a list starting with "1005(" gives 5. Without a bracket the whole text is read as the
    // number.
    return StrToIntDef(Trim(nummern.substr(0, nummern.find('('))), 0) - getOffset(receipt_kind);
  }
  return 0;
}

// Numbers the labels by first appearance and returns how many there are: positions labelled A, B,
// A get 1, 2, 1 and the result is 2.
int TC1Rules::EKgetNumTitel(int vg) {
  std::vector<std::string> labels;
  // One transaction covers both tables, since a position whose number no longer matches its
  // tracking row would not find its bookings.
  data::write_transaction transaction(transaction_database());
  for (const position& p : rules::positions_of(EKPOS, vg)) {
    auto at = std::find(labels.begin(), labels.end(), p.upos);
    if (at == labels.end()) at = labels.insert(labels.end(), p.upos);
    const int place = static_cast<int>(at - labels.begin()) + 1;
    if (p.uposnr == place) continue;
    // The tracking row is found by the old number, which the list still holds even after the
    // position is rewritten.
    korrEKARTuposnr(vg, p.uposnr, p.artikel, place);
    if (!EKPOS.FindKey({TVariant(vg), TVariant(p.index)})) continue;
    edit(EKPOS);
    EKPOS.FieldByName("UPosNr").SetAsInteger(place);
    EKPOS.Post();
  }
  transaction.commit();
  return static_cast<int>(labels.size());
}

bool TC1Rules::EKaddAnzahl(int vg, int index, const std::string& upos, const std::string& artikel, double anzahl) {
  return add_to_twin(EKPOS, vg, index, upos, artikel, anzahl);
}

// Fills gposarray with the totals per tax group and returns the number of slots whose g is
// positive. The array is cleared first, so an early return of 0 leaves no totals of an earlier
// call. With akt the current quantities are priced instead of the full ones.
int TC1Rules::EKgetGesamt(int vg, int re, Tgposarray& gposarray, bool akt, TDateTime datum) {
  gposarray = Tgposarray{};
  if (vg < 1 || !EK.FindKey({TVariant(vg)})) return 0;
  std::string currency;
  // A datum of 0 means the date of the operation itself decides the factor.
  const double factor = wf(datum > 0 ? datum : EK.FieldByName("Datum").AsDateTime(), currency);
  const int retoure = EK.FieldByName("Retoure").AsInteger();
  const int lsteuer = EK.FieldByName("LSteuer").AsInteger();
  const double versand = EK.FieldByName("VK").AsFloat();
  const double verpackung = EK.FieldByName("VPK").AsFloat();
  const bool shipping_taxed = getVskUst(EK.FieldByName("VA").AsInteger());
  const std::vector<position> positions = rules::positions_of(EKPOS, vg);
  const TDateTime now = Now();

  double base_rate = 0;
  int sale = 0, ksteuer = 0;
  // A Retoure below 1 marks an ordinary purchase. Otherwise it leads through VKRET to the original
  // sale, whose customer tax status then replaces the supplier's; if either row is missing there
  // is no total.
  if (retoure < 1) {
    const TDateTime first =
        positions.empty() ? now : EKgetLieferDatum(vg, positions.front().uposnr, positions.front().artikel);
    if (lsteuer == 0 || lsteuer == 5) base_rate = getUstSatz(first, 1);
  } else {
    if (!VKRET.FindKey({TVariant(retoure)})) return 0;
    sale = VKRET.FieldByName("Vorgang").AsInteger();
    if (!VK.FindKey({TVariant(sale)})) return 0;
    ksteuer = VK.FieldByName("KSteuer").AsInteger();
    const TDateTime first = VKPOS.FindKey({TVariant(sale)})
                                ? VKgetLieferDatum(sale, VKPOS.FieldByName("UPosNr").AsInteger(),
                                                   VKPOS.FieldByName("Artikel").AsString())
                                : now;
    if ((ksteuer == 0 || ksteuer == 1) && geteinstellung(company_vat_status, first) != 0)
      base_rate = getUstSatz(first, 1);
  }
  gposarray[11].s = base_rate;

  for (const position& p : positions) {
    // A line is printed in whole cents; the groups add up what is printed.
    const double amount = data::line_total(p.epreis, akt ? p.aktanzahl : p.anzahl, factor, nachkommastellen);
    // A position whose row can no longer be found is left out of the totals.
    if (!EKPOS.FindKey({TVariant(vg), TVariant(p.index)})) continue;
    const int steuer = EKPOS.FieldByName("Steuer").AsInteger();
    int key = 0;
    if (retoure < 1) {
      const TDateTime date = EKgetLieferDatum(vg, p.uposnr, p.artikel);
      const int code = EKgetstschl(false, geteinstellung(company_vat_status, date), lsteuer, steuer, key);
      // Both the rate on the delivery date and today's rate for the same code are handed over.
      add_position(gposarray, code, amount, getUstSatz(date, code), getUstSatz(now, code), lsteuer == 2);
      continue;
    }
    // The goods came from a sale: its position decides code and date.
    int sale_steuer = 0;
    TDateTime date = now;
    bool matched = false;
    // The key holds only the sale number, so the walk checks it on every row and stops at the next
    // sale. Article and label together pick the position.
    for (VKPOS.FindKey({TVariant(sale)}); !VKPOS.Eof() && VKPOS.FieldByName("Nr").AsInteger() == sale; VKPOS.Next())
      if (VKPOS.FieldByName("Artikel").AsString() == p.artikel && VKPOS.FieldByName("UPos").AsString() == p.upos) {
        sale_steuer = VKPOS.FieldByName("Steuer").AsInteger();
        date = VKgetLieferDatum(sale, VKPOS.FieldByName("UPosNr").AsInteger(), p.artikel);
        matched = true;
        break;
      }
    // Without a matching sale position the purchase position's own tax code is used, and the date
    // stays at now.
    if (!matched) sale_steuer = steuer;
    const int code = VKgetstschl(geteinstellung(company_vat_status, date), ksteuer, sale_steuer, key);
    add_position(gposarray, code, amount, getUstSatz(date, code), getUstSatz(now, code), false);
  }
  if (!(akt && re > 0)) {
    // Shipping of 10 and packaging of 5 go in as 15 and 0 when shipping is taxed, otherwise as 5
    // and 10.
    data::settle_totals(gposarray, factor, shipping_taxed ? versand + verpackung : verpackung,
                        shipping_taxed ? 0 : versand);
  } else {
    // The invoice keeps the extra costs it was booked with: nets and rates.
    data::settle_totals(gposarray, factor, 0, 0);
    for (const size_t slot : {size_t{11}, size_t{12}}) {
      double satz = 0;
      // EKUSTwerte returns the net and sets satz, so it has to run before the tax is worked out.
      // The slots are replaced after settle_totals, which was given no extra costs here.
      const double net = data::cent_exact(EKUSTwerte(re, static_cast<int>(slot), satz), factor);
      gposarray[slot] = {net, satz, data::cent_exact(net * satz, factor)};
    }
  }
  return static_cast<int>(
      std::count_if(gposarray.begin(), gposarray.end(), [](const Tgpos& slot) { return slot.g > 0; }));
}

// Copies the header only, not the positions, and returns the new number, or 0 when the original is
// missing.
int TC1Rules::duplEK(int vg) {
  static constexpr const char* copied[] = {"Lieferant", "LName1", "LName2", "LStrasse", "LPlzOrt", "LUstIdNr",
                                           "LLand",     "LSteuer", "ZA",    "VA",       "VK",      "VPK"};
  // A missing original would copy whatever row the header table stands on.
  if (!EK.FindKey({TVariant(vg)})) return 0;
  std::vector<TVariant> values;
  // Read before Append, because Append moves the table away from the original row.
  for (const char* field : copied) values.push_back(EK.FieldByName(field).AsVariant());
  const TDateTime angebot = EK.FieldByName("Angebot").AsDateTime();
  const int nr = getNextEKNr();
  data::write_transaction transaction(transaction_database());
  EK.Append();
  EK.FieldByName("Nr").SetAsInteger(nr);
  // The copy is an ordinary purchase even if the original was a return.
  EK.FieldByName("Retoure").SetAsInteger(0);
  EK.FieldByName("Datum").SetAsDateTime(Date());
  for (size_t i = 0; i < values.size(); ++i) EK.FieldByName(copied[i]).SetValue(values[i]);
  EK.FieldByName("Besteller").SetAsString("");
  if (angebot > 0) EK.FieldByName("Angebot").SetAsDateTime(angebot);
  EK.FieldByName("KS").SetAsString("");
  EK.FieldByName("Anlieferung").SetAsInteger(0);
  EK.Post();
  transaction.commit();
  return nr;
}

// Renames the label but leaves UPosNr alone; EKgetNumTitel is what brings the numbers in line with
// the labels.
void TC1Rules::EKchangeupos(int vg, const std::string& alt, const std::string& neu) {
  data::write_transaction transaction(transaction_database());
  for (const position& p : rules::positions_of(EKPOS, vg)) {
    if (p.upos != alt || !EKPOS.FindKey({TVariant(vg), TVariant(p.index)})) continue;
    edit(EKPOS);
    EKPOS.FieldByName("UPos").SetAsString(neu);
    EKPOS.Post();
  }
  transaction.commit();
  refresh_view("EKPOS");
}

void TC1Rules::EKspeichern(int /*vg*/) {}

// Unlike bereinigeEKART, this keeps the tracking rows when the header is missing.
void TC1Rules::bereinigeVKART(int vg) {
  if (!VK.FindKey({TVariant(vg)})) return;
  clean_up_tracking(sales_side(), vg, VK.FieldByName("Retoure").AsInteger() > 0);
}

// Has to run while the header still exists: without it a return would be taken back as an ordinary
// purchase, with the wrong counters and signs.
void TC1Rules::bereinigeEKART(int vg) {
  // The caller is about to delete the header, so a missing one is no
  // reason to keep the rows.
  clean_up_tracking(purchase_side(), vg, EK.FindKey({TVariant(vg)}) && EK.FieldByName("Retoure").AsInteger() > 0);
}

void TC1Rules::clean_up_tracking(const chain_side& side, int vg, bool retoure) {
  const std::vector<position> positions = rules::positions_of(side.positions, vg);
  // The net unit price of the first position of the row's article and
  // label number with a price.
  const auto price_of = [&](const std::string& artikel, int uposnr) {
    for (const position& p : positions)
      if (p.artikel == artikel && p.uposnr == uposnr && p.epreis != 0) return p.epreis;
    return 0.0;
  };
  struct row_key {
    std::string artikel;
    int uposnr;
  };
  // The keys are collected first because the loop below deletes from the same table.
  std::vector<row_key> rows;
  const auto query = data::company_query("SELECT Artikel, UPosNr FROM " + std::string(side.tracking.TableName()) +
                                         " WHERE (" + side.operation_field + "=" + vdr::sql_integer_literal(vg) + ")");
  for (query->Open(); !query->Eof(); query->Next())
    rows.push_back({query->FieldByName("Artikel").AsString(), query->FieldByName("UPosNr").AsInteger()});

  const chain_side other = side.purchase ? sales_side() : purchase_side();
  // Deleting a purchase with 5 received lowers Bestand by 5, deleting a sale with 5 delivered
  // raises it by 5.
  const double out_of_stock = side.purchase ? 1 : -1;
  const auto add = [&](const char* field, double amount) {
    AEI.FieldByName(field).SetAsFloat(AEI.FieldByName(field).AsFloat() + amount);
  };
  data::write_transaction transaction(transaction_database());
  for (const row_key& key : rows) {
    if (!rules::find_tracking_row(side.tracking, key.artikel, key.uposnr, vg)) continue;
    const double bestellt = rules::first_quantity(side.tracking.FieldByName(rules::order_field).AsString());
    const double geliefert = rules::sum_of_quantities(side.tracking.FieldByName(rules::delivery_field).AsString());
    const double berechnet = rules::sum_of_quantities(side.tracking.FieldByName(rules::invoice_field).AsString());
    // An article without counted stock skips the counters, but its tracking row is still deleted.
    if (find_counted_stock(key.artikel)) {
      // The exact reverse of the bookings: a return operation lowered the
      // other side's invoiced count and value, so they rise again.
      const double p = price_of(key.artikel, key.uposnr);
      const double sign = retoure ? 1 : -1;
      const char* menge = retoure ? other.invoiced : side.invoiced;
      const char* mittel = retoure ? other.mean_price : side.mean_price;
      edit(AEI);
      // Only the part not yet delivered is still counted as ordered: of 10 ordered and 4
      // delivered, 6 are taken off.
      if (!retoure) add(side.ordered, -(bestellt - geliefert));
      add(retoure ? other.delivered : side.delivered, sign * geliefert);
      add("Bestand", -out_of_stock * geliefert);
      // Goes from mean back to total value: 10 invoiced at a mean of 5, less 4 at 8, leave 50 - 32
      // = 18 for 6 pieces, a new mean of 3. Value and count must both be computed before either
      // field is overwritten.
      const double wert = AEI.FieldByName(menge).AsFloat() * AEI.FieldByName(mittel).AsFloat() + sign * berechnet * p;
      const double anzahl = AEI.FieldByName(menge).AsFloat() + sign * berechnet;
      AEI.FieldByName(menge).SetAsFloat(anzahl);
      AEI.FieldByName(mittel).SetAsFloat(anzahl == 0 ? 0 : wert / anzahl);
      AEI.Post();
    }
    // Sought again so that Delete hits this row wherever the cursor stands after the stock update.
    if (rules::find_tracking_row(side.tracking, key.artikel, key.uposnr, vg)) side.tracking.Delete();
  }
  transaction.commit();
}
