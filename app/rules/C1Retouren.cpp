// Returns: the goods of one operation turned around into a new operation
// of the other side. A customer's return of a sale becomes a purchase
// operation in which the customer stands as supplier; a return to a
// supplier becomes a sale to him. The new operation books nothing yet: its
// own goods receipt or delivery and invoice do that later. The questions
// the main window asks before a position may change are answered here too.

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/data/CompanyData.h"
#include "app/data/UserMessage.h"
#include "app/data/WriteTransaction.h"
#include "app/rules/C1Rules.h"
#include "app/rules/Tracking.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

// The fields of a returned line, in the order of the returns table.
enum line_field {
  // The values are indexes into the parsed line, so the order here must match the order of the
  // fields in the list. The first place is not read below but keeps the others where they belong.
  f_uposnr,
  f_artikel,
  f_upos,
  f_bestell,
  f_anzahl,
  f_einheit,
  f_bezeichnung,
  f_lpreis,
  f_epreis,
  f_steuer,
};

constexpr const char* no_reason = "keine Angabe";
constexpr const char* not_a_number_message =
    "Die Retoure wurde nicht gebucht: %s \"%s\" des Artikels %s ist keine Zahl.";

// Holds the numbers already converted; read_returned_lines gives out only lines whose quantity is
// not 0.
struct returned_line {
  std::string artikel, upos, bestell, einheit, bezeichnung;
  double anzahl = 0, lpreis = 0, epreis = 0;
  int steuer = 0;
};

// The lines with a returned quantity. A number field that does not read
// refuses the whole return before anything is written: the caller's
// return row is aborted with it.
std::vector<returned_line> read_returned_lines(TC1& c1, const TStrings& liste) {
  std::vector<returned_line> lines;
  for (int i = 0; i < liste.Count(); ++i) {
    const std::unique_ptr<TStringList> fields = c1.parsestring(liste.Get(i));
    // A line may end early. A missing text field then stays empty, while a missing number is
    // refused, since an empty text does not convert.
    const auto part = [&](int index) { return index < fields->Count() ? fields->Get(index) : std::string(); };
    returned_line line;
    line.artikel = part(f_artikel);
    // Does not come back to its caller: Abort raises an exception, so the reading ends with the
    // first bad number.
    const auto refuse = [&](const char* what, int index) {
      data::show_user_message(Format(not_a_number_message, {what, part(index), line.artikel}));
      Abort();
    };
    // The quantity is checked before the prices, so a line that returns nothing is skipped even
    // when its other numbers cannot be read.
    if (!TryStrToFloat(part(f_anzahl), line.anzahl)) refuse("Die Menge", f_anzahl);
    if (line.anzahl == 0) continue;
    if (!TryStrToFloat(part(f_lpreis), line.lpreis)) refuse("Der Listenpreis", f_lpreis);
    if (!TryStrToFloat(part(f_epreis), line.epreis)) refuse("Der Einzelpreis", f_epreis);
    if (!TryStrToInt(part(f_steuer), line.steuer)) refuse("Der Steuerschlüssel", f_steuer);
    line.upos = part(f_upos);
    line.bestell = part(f_bestell);
    line.einheit = part(f_einheit);
    line.bezeichnung = part(f_bezeichnung);
    lines.push_back(std::move(line));
  }
  return lines;
}

// Pairs of target and source field.
void copy_fields(TVDRTable& to, const TVDRTable& from,
                 std::initializer_list<std::pair<const char*, const char*>> pairs) {
  // The source table must stand on the row to copy and the target must already be in insert or
  // edit state; the values are passed on as variants whatever their type.
  for (const auto& [target, source] : pairs) to.FieldByName(target).SetValue(from.FieldByName(source).AsVariant());
}

// A date of 0 stands for no date given.
TDateTime today_when_zero(TDateTime datum) { return datum == 0 ? Date() : datum; }

}  // namespace

int TC1Rules::getnextvkretnr() { return next_voucher_number(VKRET); }

int TC1Rules::getnextekretnr() { return next_voucher_number(EKRET); }

// Gives the number of the new purchase operation, or 0 when the list is empty or the sale is
// unknown. The lines are read before the transaction starts, so a refused number leaves no
// half-written operation behind.
int TC1Rules::addVKRET(int retnr, int vg, const std::string& fremdnr, bool versand, TDateTime datum,
                       const TStrings* liste) {
  if (!liste || liste->Count() == 0) return 0;
  const int nr = getNextEKNr();
  // VK has to stay on this sale until the header is filled, because both calls of copy_fields read
  // from its current row.
  if (!VK.FindKey({TVariant(vg)})) return 0;
  const std::vector<returned_line> lines = read_returned_lines(*this, *liste);

  data::write_transaction transaction(transaction_database());
  EK.Append();
  EK.FieldByName("Nr").SetAsInteger(nr);
  EK.FieldByName("Datum").SetAsDateTime(today_when_zero(datum));
  copy_fields(EK, VK,
              {{"Lieferant", "Kunde"},
               {"LName1", "KName1"},
               {"LName2", "KName2"},
               {"LStrasse", "KStrasse"},
               {"LPlzOrt", "KPlzOrt"},
               {"LUstIdNr", "KUstIdNr"},
               {"LLand", "KLand"},
               {"LSteuer", "KSteuer"},
               {"KS", "KS"}});
  EK.FieldByName("Besteller").SetAsString(fremdnr);
  // The new operation keeps the number of its return here; the return's own row points the other
  // way through VgNeu, which return_after reads.
  EK.FieldByName("Retoure").SetAsInteger(retnr);
  EK.FieldByName("Anlieferung").SetAsInteger(0);
  // Shipping data of the sale is taken over only when the caller asks for it.
  if (versand) copy_fields(EK, VK, {{"VA", "Versandart"}, {"VK", "Versandkosten"}, {"VPK", "Verpackung"}});
  EK.Post();

  for (const returned_line& line : lines) {
    std::string varname;
    double vkpreis = 0, vorratswert = 0;
    // The master article is looked up first, and the sales price is computed only when it exists.
    // Both must succeed before the price fields below are used.
    const bool priced = AST.FindKey({TVariant(rules::master_of(line.artikel))}) &&
                        AEICalculatedFields(line.artikel, varname, vkpreis, vorratswert);
    EKPOS.Append();
    EKPOS.FieldByName("Nr").SetAsInteger(nr);
    EKPOS.FieldByName("UPos").SetAsString(line.upos);
    EKPOS.FieldByName("Artikel").SetAsString(line.artikel);
    EKPOS.FieldByName("Bestell").SetAsString("");
    EKPOS.FieldByName("Anzahl").SetAsFloat(line.anzahl);
    EKPOS.FieldByName("Einheit").SetAsString(line.einheit);
    EKPOS.FieldByName("Bezeichnung").SetAsString(line.bezeichnung);
    EKPOS.FieldByName("EPreis").SetAsFloat(line.epreis);
    EKPOS.FieldByName("Steuer").SetAsInteger(line.steuer);
    EKPOS.FieldByName("Rabatt").SetAsFloat(0);
    EKPOS.FieldByName("AktAnzahl").SetAsFloat(0);
    // With a sales price of 100 and 80 charged, the discount is 1 - 80 / 100 = 0.2. A sales price
    // of 0 leaves the 0 set above and avoids the division; an article that could not be priced
    // gets no list price either.
    if (priced) {
      EKPOS.FieldByName("LPreis").SetAsFloat(line.lpreis);
      // The discount the customer got on the sales price.
      if (vkpreis > 0) EKPOS.FieldByName("Rabatt").SetAsFloat(1 - line.epreis / vkpreis);
    }
    EKPOS.Post();
  }
  EKgetNumTitel(nr);
  transaction.commit();
  refresh_view("EK");
  refresh_view("EKPOS");
  return nr;
}

// The counterpart of addVKRET with the sides exchanged. Here the discount has to be worked out
// from a net list price, which needs the tax rate of the day the goods came in. Again nothing is
// written until all lines have been read.
int TC1Rules::addEKRET(int retnr, int vg, const std::string& fremdnr, TDateTime datum, const TStrings* liste) {
  if (!liste) return 0;
  const int nr = getNextVKNr();
  if (!EK.FindKey({TVariant(vg)})) return 0;
  const std::vector<returned_line> lines = read_returned_lines(*this, *liste);
  const int lsteuer = EK.FieldByName("LSteuer").AsInteger();
  // Read once, before the loop, as each line is compared with all of these positions.
  const std::vector<rules::position> purchased = rules::positions_of(EKPOS, vg);
  // The rate of the returned goods is the one of their first goods
  // receipt: the position of the purchase with the same article and label.
  const auto received_on = [&](const returned_line& line) {
    // Article and label must both match, because one article can stand in several positions of a
    // purchase. Without a match the rate of today is used.
    for (const rules::position& p : purchased)
      if (p.artikel == line.artikel && p.upos == line.upos) return EKgetLieferDatum(vg, p.uposnr, p.artikel);
    return Date();
  };

  const TDateTime returned_on = today_when_zero(datum);
  data::write_transaction transaction(transaction_database());
  VK.Append();
  VK.FieldByName("Nr").SetAsInteger(nr);
  VK.FieldByName("Datum").SetAsDateTime(returned_on);
  VK.FieldByName("BestDatum").SetAsDateTime(returned_on);
  copy_fields(VK, EK,
              {{"Kunde", "Lieferant"},
               {"KName1", "LName1"},
               {"KName2", "LName2"},
               {"KStrasse", "LStrasse"},
               {"KPlzOrt", "LPlzOrt"},
               {"KUstIdNr", "LUstIdNr"},
               {"KLand", "LLand"},
               {"KSteuer", "LSteuer"},
               {"KS", "KS"}});
  VK.FieldByName("BestNummer").SetAsString(fremdnr);
  VK.FieldByName("Retoure").SetAsInteger(retnr);
  VK.Post();

  for (const returned_line& line : lines) {
    double rabatt = 0;
    std::string varname;
    double vkpreis = 0, vorratswert = 0;
    if (AST.FindKey({TVariant(rules::master_of(line.artikel))})) {
      int code = AST.FieldByName("Steuersatz").AsInteger();
      if (AEICalculatedFields(line.artikel, varname, vkpreis, vorratswert)) {
        // A supplier abroad invoices without VAT; one in the special
        // scheme 5 with the reduced codes at code 5.
        if (lsteuer >= 2 && lsteuer <= 4) code = 0;
        // Only codes 1 and 2 are replaced; a different code of the article stays as it is.
        if (lsteuer == 5 && (code == 1 || code == 2)) code = 5;
        // The list price includes tax, the single price is compared without it. At a rate of 0.19
        // a list price of 119 is 100 net, and a single price of 80 then gives a discount of 0.2. A
        // net price of 0 or less leaves the discount at 0.
        const double netto = line.lpreis / (1 + getUstSatz(received_on(line), code));
        if (netto > 0) rabatt = 1 - line.epreis / netto;
      }
    }
    VKPOS.Append();
    VKPOS.FieldByName("Nr").SetAsInteger(nr);
    VKPOS.FieldByName("UPos").SetAsString(line.upos);
    VKPOS.FieldByName("Artikel").SetAsString(line.artikel);
    VKPOS.FieldByName("Anzahl").SetAsFloat(line.anzahl);
    VKPOS.FieldByName("Einheit").SetAsString(line.einheit);
    // The supplier's order text is put in front of the description: "A17" and "Schraube" become
    // "A17 Schraube".
    VKPOS.FieldByName("Bezeichnung").SetAsString(line.bestell + " " + line.bezeichnung);
    VKPOS.FieldByName("EPreis").SetAsFloat(line.epreis);
    VKPOS.FieldByName("LPreis").SetAsFloat(line.lpreis);
    // The tax code of the line is stored, not the one worked out above, which serves only the
    // discount.
    VKPOS.FieldByName("Steuer").SetAsInteger(line.steuer);
    VKPOS.FieldByName("Rabatt").SetAsFloat(rabatt);
    VKPOS.FieldByName("AktAnzahl").SetAsFloat(0);
    VKPOS.Post();
  }
  VKgetNumTitel(nr);
  transaction.commit();
  refresh_view("VK");
  refresh_view("VKPOS");
  return nr;
}

// Compares addresses, so the caller must pass the VK or EK member of this object itself. Any other
// table gives a null pointer, which the callers answer with 0.
TVDRTable* TC1Rules::returns_of(const TVDRTable& header) {
  if (&header == &VK) return &VKRET;
  if (&header == &EK) return &EKRET;
  return nullptr;
}

// Finds the return of the operation with the lowest number above after and gives the new operation
// it led to. The returns table is left on that row, and nextretoure goes on from there. When no
// further return exists, the query is empty and the table does not move.
int TC1Rules::return_after(TVDRTable& returns, int vg, int after) {
  const auto query = data::company_query("SELECT nr FROM " + std::string(returns.TableName()) + " WHERE (vorgang=" +
                                         vdr::sql_integer_literal(vg) + ")AND(nr>" + vdr::sql_integer_literal(after) +
                                         ") ORDER BY nr");
  query->Open();
  if (query->Eof() || !returns.FindKey({TVariant(query->Fields()[0].AsInteger())})) return 0;
  return returns.FieldByName("VgNeu").AsInteger();
}

// Starts a walk through the returns of an operation. With returns 3 and 8 it answers for 3, the
// first nextretoure for 8, and the second with 0.
int TC1Rules::WarRetoure(const TVDRTable& table, int vg) {
  TVDRTable* returns = returns_of(table);
  // Return numbers start at 1.
  return returns ? return_after(*returns, vg, 0) : 0;
}

// Continues from the current row of the returns table, so nothing may move that table between the
// calls; asking for a return's reason does move it.
int TC1Rules::nextretoure(const TVDRTable& table, int vg) {
  TVDRTable* returns = returns_of(table);
  if (!returns || returns->IsEmpty()) return 0;
  return return_after(*returns, vg, returns->FieldByName("Nr").AsInteger());
}

// table names the side of the original operation, but vg is the number of the operation the return
// created, as its positions are searched on the other side. The first position with the same label
// and article gives the quantity; without one the result is 0.
double TC1Rules::IsRetourniert(const TVDRTable& table, int vg, const std::string& upos, const std::string& artikel) {
  // A sale's return became a purchase operation, and the other way round.
  TVDRTable* positions = &table == &VK ? &EKPOS : &table == &EK ? &VKPOS : nullptr;
  if (!positions) return 0;
  for (const rules::position& p : rules::positions_of(*positions, vg))
    if (p.upos == upos && p.artikel == artikel) return p.anzahl;
  return 0;
}

// An unknown return and a blank reason both give the fallback text. Trim serves only the test, so
// a stored reason comes back with its spaces. The call leaves the returns table on the return it
// found.
std::string TC1Rules::return_reason(TVDRTable& returns, int nr) {
  if (!returns.FindKey({TVariant(nr)})) return no_reason;
  const std::string grund = returns.FieldByName("Grund").AsString();
  return Trim(grund).empty() ? no_reason : grund;
}

std::string TC1Rules::VKgetretgrund(int nr) { return return_reason(VKRET, nr); }

std::string TC1Rules::EKgetretgrund(int nr) { return return_reason(EKRET, nr); }
