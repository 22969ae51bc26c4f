/*
 * Lists open purchase invoices as payment proposals, keeps a proposal's discount and amount
 * consistent after an edit, and books the chosen ones. The edit rules change only the proposal in
 * memory; the tables change in the booking alone, inside one transaction. A proposal carries the
 * invoice number with the offset of kind 78 added, and the booking subtracts that offset again
 * before it looks anything up.
 */
#include "app/payments/Zahlungslauf.h"

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/WriteTransaction.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"

namespace payments {

namespace {

// Number offset of purchase invoices.
constexpr int purchase_invoice_kind = 78;
// An invoice is open while more than this is left of its claim.
constexpr double open_tolerance = 0.004;
// A shortfall up to this share of the open amount is taken as discount.
constexpr double discount_share = 0.03;
// Transfer kinds from bank 1 and bank 2.
constexpr int transfer_bank1 = 2, transfer_bank2 = 6;

}  // namespace

std::vector<zahlvorschlag> offene_eingangsrechnungen(TC1& c1, TDateTime bis) {
  const int offset = c1.getOffset(purchase_invoice_kind);
  // The limit is the parsed date's literal, never typed text. The invoice
  // forms store no paid amount: a row without one has nothing paid.
  const auto query = data::company_query(
      "SELECT a.nr, b.lieferant, a.forderung, a.bezahlt, a.skonto, a.faellig, a.datum FROM ekrech a, ek b "
      "WHERE (a.vorgang=b.nr) AND ((a.bezahlt IS NULL) OR (a.bezahlt<a.forderung-" +
      vdr::sql_float_literal(open_tolerance) + ")) AND (a.faellig<=" + vdr::sql_date_literal(DateOf(bis)) +
      ") ORDER BY a.nr");
  std::vector<zahlvorschlag> liste;
  for (query->Open(); !query->Eof(); query->Next()) {
    zahlvorschlag v;
    v.rechnung = query->Fields()[0].AsInteger() + offset;
    const int lieferant = query->Fields()[1].AsInteger();
    v.lieferant = std::to_string(lieferant) + " " + c1.getlieferantenname(lieferant);
    v.forderung = query->Fields()[2].AsFloat() - query->Fields()[3].AsFloat();
    // The percentage applies to what is still open, not to the whole claim: a claim of 1000 with
    // 200 paid and 2 % leaves 800 open, a discount of 16 and an amount of 784.
    v.skonto = query->Fields()[4].AsFloat() * v.forderung / 100;
    v.betrag = v.forderung - v.skonto;
    v.faellig = query->Fields()[5].AsDateTime();
    v.datum = query->Fields()[6].AsDateTime();
    liste.push_back(v);
  }
  return liste;
}

void skonto_geaendert(zahlvorschlag& v) {
  if (v.skonto > v.forderung) v.skonto = 0;
  v.betrag = v.forderung - v.skonto;
}

// With 1000 open, an amount of 980 sets the discount to 20, while 900 leaves it as it was. A kept
// discount is not cut to fit: 960 beside a discount of 50 makes 1010, which ueber_offenem_betrag
// then reports.
void betrag_geaendert(zahlvorschlag& v) {
  if (v.betrag > v.forderung) {
    v.skonto = 0;
    v.betrag = v.forderung;
  } else if (v.forderung - v.betrag <= discount_share * v.forderung) {
    v.skonto = v.forderung - v.betrag;
  }
}

int extractlieferant(const std::string& text) {
  const std::string number = text.substr(0, text.find(' '));
  try {
    size_t used = 0;
    const int value = std::stoi(number, &used);
    // std::stoi stops at the first character it cannot use, so "12a" would pass as 12 without this
    // comparison. Empty text makes it throw and ends in the catch.
    return used == number.size() ? value : 0;
  } catch (...) {
    return 0;
  }
}

bool art_erlaubt(TC1& c1, const zahlvorschlag& v, int art) {
  if (art != transfer_bank1 && art != transfer_bank2) return true;
  return !c1.getbankkonto(extractlieferant(v.lieferant)).empty();
}

bool ueber_offenem_betrag(const zahlvorschlag& v) { return v.skonto + v.betrag > v.forderung + open_tolerance; }

void zahlungen_buchen(TC1& c1, const std::vector<zahlvorschlag>& vorschlaege, TDateTime heute) {
  // All proposals are checked before the transaction starts, so the exception leaves no row
  // behind.
  for (const zahlvorschlag& v : vorschlaege) {
    if (v.art > 0 && v.betrag > 0 && ueber_offenem_betrag(v))
      throw EZahlungslauf(std::string(kUeberOffenenBetrag) + " (Rechnung " + std::to_string(v.rechnung) + ")");
  }
  const int offset = c1.getOffset(purchase_invoice_kind);
  data::write_transaction transaction(c1.transaction_database());
  for (const zahlvorschlag& v : vorschlaege) {
    if (v.art <= 0 || v.betrag <= 0) continue;
    const int rechnung = v.rechnung - offset;
    c1.EKZ.Append();
    c1.EKZ.FieldByName("Rechnung").SetAsInteger(rechnung);
    c1.EKZ.FieldByName("Lieferant").SetAsInteger(extractlieferant(v.lieferant));
    c1.EKZ.FieldByName("Forderung").SetAsFloat(v.forderung);
    c1.EKZ.FieldByName("Skonto").SetAsFloat(v.skonto);
    c1.EKZ.FieldByName("Zahlung").SetAsFloat(v.betrag);
    c1.EKZ.FieldByName("Art").SetAsInteger(v.art);
    c1.EKZ.FieldByName("Datum").SetAsDateTime(heute);
    c1.EKZ.FieldByName("Faellig").SetAsDateTime(v.faellig);
    c1.EKZ.Post();
    // EKRECH is looked up by vorgang and number together, and the proposal holds only the number.
    const auto vorgang = data::company_query("SELECT vorgang FROM ekrech WHERE nr=" + vdr::sql_integer_literal(rechnung));
    vorgang->Open();
    if (vorgang->Eof() || !c1.EKRECH.FindKey({TVariant(vorgang->Fields()[0].AsInteger()), TVariant(rechnung)})) continue;
    const int lieferant = c1.getlieferant(vorgang->Fields()[0].AsInteger());
    if (lieferant > 0) c1.addsaldo(lieferant, -v.betrag);
    c1.EKRECH.Edit();
    // The discount counts as paid, otherwise the invoice would be proposed again: 200 paid before,
    // 16 discount and 784 amount settle a claim of 1000.
    c1.EKRECH.FieldByName("Bezahlt").SetAsFloat(c1.EKRECH.FieldByName("Bezahlt").AsFloat() + v.skonto + v.betrag);
    c1.EKRECH.Post();
  }
  transaction.commit();
  for (const char* tabelle : {"EKZ", "EKRECH", "KK"}) c1.refresh_view(tabelle);
}

}  // namespace payments
