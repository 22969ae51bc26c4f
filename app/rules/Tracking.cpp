/*
 * Reads and rewrites the tracking texts of the sales and purchase chain and works out from them
 * what has been confirmed, delivered and invoiced. Reading mostly goes through entries_of, which
 * turns a text such as " 12(3) 15(2)" into pairs of number and quantity; writing goes through
 * tracking_entry, so the two must agree on the format. quantity_of searches the raw text instead
 * and depends on the same blanks and brackets. Nothing is kept between calls, but
 * find_tracking_row and positions_of move the cursor of the table passed in, and chain_state_of
 * reads the row it stands on.
 */
#include "app/rules/Tracking.h"

#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace rules {

namespace {

// Entries of a tracking text, at most as many as the entry parser reads.
std::vector<Tartausgangpos> entries_of(std::string_view entries) {
  // makeartausgang reports how many slots it filled; the copy ends there, so callers never loop
  // over unused ones.
  Tartausgang items;
  const int count = makeartausgang(entries, items);
  return {items.begin(), items.begin() + count};
}

}  // namespace

std::string master_of(std::string_view artikel) {
  // "4711*02" gives "4711"; "*02" gives an empty master, just like a key without a star.
  const size_t star = artikel.find('*');
  return star == std::string_view::npos ? std::string() : std::string(artikel.substr(0, star));
}

// "0*17" is temporary, but a plain "0" is not: without a star its master is empty.
bool is_temporary_article(std::string_view artikel) { return master_of(artikel) == "0"; }

std::string tracking_entry(int nr, double anzahl) { return " " + IntToStr(nr) + "(" + FloatToStr(anzahl) + ")"; }

std::string with_entry(std::string_view entries, int nr, double anzahl) {
  std::vector<Tartausgangpos> items = entries_of(entries);
  // The search runs on after a match, so in " 5(1) 5(2)" the second 5 is the one that changes.
  Tartausgangpos* found = nullptr;
  for (Tartausgangpos& item : items)
    if (item.nr == nr) found = &item;
  // found points into items and push_back may move the elements, so the pointer must not be used
  // after an append.
  if (found)
    found->anzahl = anzahl;
  else
    items.push_back({nr, anzahl});
  std::string text;
  for (const Tartausgangpos& item : items) text += tracking_entry(item.nr, item.anzahl);
  return text;
}

// With 5 as the new quantity, " 7(3) 8(1)" becomes " 7(5)": later entries are dropped.
std::string renewed_first_entry(std::string_view entries, double anzahl) {
  const std::vector<Tartausgangpos> items = entries_of(entries);
  return tracking_entry(items.empty() ? 0 : items.front().nr, anzahl);
}

double first_quantity(std::string_view entries) {
  const std::vector<Tartausgangpos> items = entries_of(entries);
  return items.empty() ? 0 : items.front().anzahl;
}

double sum_of_quantities(std::string_view entries) {
  double sum = 0;
  for (const Tartausgangpos& item : entries_of(entries)) sum += item.anzahl;
  return sum;
}

double quantity_of(std::string_view entries, int nr) {
  // The bracket ends the number on the right, so 1 does not match the start of " 12(".
  const std::string key = " " + IntToStr(nr) + "(";
  const size_t at = entries.find(key);
  if (at == std::string_view::npos) return 0;
  // At most 90 characters after the bracket are looked at; without a ")" among them the whole
  // piece goes to the conversion.
  std::string_view rest = entries.substr(at + key.size(), 90);
  rest = rest.substr(0, rest.find(')'));
  return StrToFloatDef(rest, 0);
}

bool only_document(std::string_view entries, int nr) {
  if (entries.find('(') == std::string_view::npos || entries.find(')') == std::string_view::npos) return false;
  int found = 0, count = 0;
  // Entries are counted, not distinct numbers: " 0(1) 7(2)" is true for 7, while " 7(1) 7(2)" is
  // false.
  for (const Tartausgangpos& item : entries_of(entries))
    if (item.nr > 0) {
      found = item.nr;
      ++count;
    }
  return count == 1 && found == nr;
}

chain_state chain_state_of(const TVDRTable& tracking) {
  // The flags add up, so an order with a delivery gives 5. A recorded field sets its bit even when
  // its quantities sum to 0, which the sum alone could not show.
  chain_state state;
  const auto text = [&](const char* field) { return tracking.FieldByName(field).AsString(); };
  if (!text(order_field).empty()) state.flags |= 1;
  if (const std::string s = text(confirmation_field); !s.empty()) {
    state.flags |= 2;
    state.bestaetigt = sum_of_quantities(s);
  }
  if (const std::string s = text(delivery_field); !s.empty()) {
    state.flags |= 4;
    state.geliefert = sum_of_quantities(s);
  }
  if (const std::string s = text(invoice_field); !s.empty()) {
    state.flags |= 8;
    state.berechnet = sum_of_quantities(s);
  }
  return state;
}

bool find_tracking_row(TVDRTable& tracking, const std::string& artikel, int uposnr, int vg) {
  return tracking.FindKey({TVariant(artikel), TVariant(uposnr), TVariant(vg)});
}

bool fits_field(const TVDRTable& table, const char* field, std::string_view text) {
  // Counts characters rather than bytes, so an umlaut takes one place of the field's width and not
  // two.
  return static_cast<int>(rtl::utf8_length(text)) <= table.FieldByName(field).Size();
}

std::vector<position> positions_of(TVDRTable& positions, int vg) {
  std::vector<position> result;
  // Only the first key part is given, which leads to the first row of the operation. The result
  // needs no test: if vg has no rows, the current row cannot carry its number and the loop does
  // not start.
  for (positions.FindKey({TVariant(vg)}); !positions.Eof() && positions.FieldByName("Nr").AsInteger() == vg;
       positions.Next()) {
    position p;
    p.index = positions.FieldByName("Index").AsInteger();
    p.uposnr = positions.FieldByName("UPosNr").AsInteger();
    p.upos = positions.FieldByName("UPos").AsString();
    p.artikel = positions.FieldByName("Artikel").AsString();
    p.bezeichnung = positions.FieldByName("Bezeichnung").AsString();
    p.einheit = positions.FieldByName("Einheit").AsString();
    p.anzahl = positions.FieldByName("Anzahl").AsFloat();
    p.aktanzahl = positions.FieldByName("AktAnzahl").AsFloat();
    p.epreis = positions.FieldByName("EPreis").AsFloat();
    result.push_back(std::move(p));
  }
  return result;
}

// aktanzahl and epreis are not read here and stay 0; code that needs them has to use positions_of.
std::vector<position> positions_by_group(const std::string& table, int vg) {
  const auto query = data::company_query("SELECT * FROM " + table + " WHERE (nr=" + vdr::sql_integer_literal(vg) +
                                         ") ORDER BY uposnr");
  query->Open();
  std::vector<position> result;
  for (; !query->Eof(); query->Next()) {
    position p;
    p.index = query->FieldByName("Index").AsInteger();
    p.uposnr = query->FieldByName("UPosNr").AsInteger();
    p.upos = query->FieldByName("UPos").AsString();
    p.artikel = query->FieldByName("Artikel").AsString();
    p.bezeichnung = query->FieldByName("Bezeichnung").AsString();
    p.einheit = query->FieldByName("Einheit").AsString();
    p.anzahl = query->FieldByName("Anzahl").AsFloat();
    result.push_back(std::move(p));
  }
  return result;
}

bool is_deliverable(double anzahl, double geliefert, double nicht_lieferbar) {
  const double rest = anzahl - geliefert - nicht_lieferbar;
  // With 10 ordered and 4 delivered, 5 not coverable leaves 1 and passes, 6 leaves 0 and fails. A
  // quantity of -3 passes until -3 is delivered, whatever stock can cover.
  return (anzahl > 0 && anzahl > geliefert && rest > 0) || (anzahl < 0 && anzahl < geliefert);
}

// Invoicing too much counts as well: 5 against 7 invoiced is still true, while a quantity of 0
// never is.
bool is_invoiceable(double anzahl, double berechnet) { return anzahl != 0 && anzahl != berechnet; }

}  // namespace rules
