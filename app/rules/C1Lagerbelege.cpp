// Stock vouchers: production to stock, stock to production, shrinkage,
// internal consumption and conversion. Saving a voucher takes its stored
// lines back out of the stock records and books the lines now entered;
// deleting it only takes back.

#include <memory>
#include <vector>

#include "app/data/CompanyData.h"
#include "app/data/UserMessage.h"
#include "app/data/WriteTransaction.h"
#include "app/rules/C1Rules.h"
#include "app/rules/Tracking.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"

namespace {

// The separator of the fields of a voucher line handed over as text.
constexpr const char* line_separator = "\xC3\xBF";

// The first placeholder takes the price text as it was entered, the second the article key.
constexpr const char* price_not_a_number_message =
    "Der Beleg wurde nicht gebucht: Der Preis \"%s\" des Artikels %s ist keine Zahl.";

}  // namespace

// Cuts the text at each separator and keeps empty fields between two separators, so the position
// of a field still tells its meaning. With "|" standing for the separator, "A||3" gives three
// fields, the second one empty, while "A|2|" gives only two, because nothing follows the last
// separator. An empty text gives an empty list.
std::unique_ptr<TStringList> TC1Rules::parsestring(const std::string& s) {
  auto list = std::make_unique<TStringList>();
  const std::string separator = line_separator;
  size_t from = 0;
  for (size_t at = s.find(separator); at != std::string::npos; at = s.find(separator, from)) {
    list->Add(s.substr(from, at - from));
    from = at + separator.size();
  }
  if (from < s.size()) list->Add(s.substr(from));
  return list;
}

// Changes one stock record by one voucher line: a sign of 1 books the line, -1 takes the same line
// back. The fields are read from AEI, so find_counted_stock has to leave AEI on the record of the
// article. Lines without a quantity, and articles it does not find, change nothing.
void TC1Rules::book_voucher_line(voucher_effect effect, const voucher_line& line, double sign) {
  if (line.anzahl == 0 || !find_counted_stock(line.artikel)) return;
  const double q = sign * line.anzahl;
  // Production and purchase raise the stock and use the EK fields; sale and shrinkage lower it and
  // use the VK fields.
  const bool into_stock = effect != voucher_effect::sale && effect != voucher_effect::shrinkage;
  // Shrinkage enters the invoiced count at no price.
  const double p = effect == voucher_effect::shrinkage ? 0 : line.preis;
  const char* geliefert = into_stock ? "EKgeliefert" : "VKGeliefert";
  const char* menge = into_stock ? "EKberechnet" : "VKBerechnet";
  const char* mittel = into_stock ? "EKMittel" : "VKMittel";
  const auto field = [&](const char* name) -> TField& { return AEI.FieldByName(name); };
  if (AEI.State() != dsEdit) AEI.Edit();
  field(geliefert).SetAsFloat(field(geliefert).AsFloat() + q);
  // Since q carries the sign, taking back a sale of 4 has q = -4 and raises Bestand by 4.
  field("Bestand").SetAsFloat(field("Bestand").AsFloat() + (into_stock ? q : -q));
  if (effect == voucher_effect::production) {
    // Production works off the quantity on order. When booking, the result stops at 0: 3 on order
    // and 5 produced leave 0, not -2. When taking back, q is negative and the quantity goes up
    // again.
    const double bestellt = field("PBestellt").AsFloat() - q;
    field("PBestellt").SetAsFloat(sign > 0 && bestellt < 0 ? 0 : bestellt);
  }
  // The total value has to be formed from the old count and the old average, before the two fields
  // are overwritten below. With 10 at 2.00 and 5 more at 3.50 it is 20 + 17.50 = 37.50, and 37.50
  // / 15 gives the new average 2.50. Taking the 5 back gives 20 / 10 = 2.00 again.
  const double wert = field(menge).AsFloat() * field(mittel).AsFloat() + q * p;
  const double anzahl = field(menge).AsFloat() + q;
  field(menge).SetAsFloat(anzahl);
  // A count of 0 has no average, so the field becomes 0 and the division is left out.
  field(mittel).SetAsFloat(anzahl == 0 ? 0 : wert / anzahl);
  AEI.Post();
}

// Searches by the voucher number alone and then walks on until the number changes, which needs the
// table ordered by Nr. A voucher without stored lines gives an empty result, because the
// comparison of Nr fails at once.
std::vector<TC1Rules::voucher_line> TC1Rules::stored_voucher_lines(TVDRTable& lines, int nr) {
  std::vector<voucher_line> result;
  for (lines.FindKey({TVariant(nr)}); !lines.Eof() && lines.FieldByName("Nr").AsInteger() == nr; lines.Next())
    result.push_back({lines.FieldByName("Artikel").AsString(), lines.FieldByName("Anzahl").AsFloat(),
                      lines.FieldByName("Preis").AsFloat()});
  return result;
}

// Columns are read by position, so the table has to start with article, quantity and price in this
// order. The table name goes into the statement as it is; the callers in this file pass fixed
// names.
std::vector<TC1Rules::voucher_line> TC1Rules::entered_voucher_lines(const std::string& table) {
  std::vector<voucher_line> result;
  const auto query = data::company_query("SELECT * FROM " + table);
  query->Open();
  for (; !query->Eof(); query->Next())
    result.push_back({query->Fields()[0].AsString(), query->Fields()[1].AsFloat(), query->Fields()[2].AsFloat()});
  return result;
}

// Works out the change of stock as "old lines off, new lines on". The table must still hold the
// old lines when this runs, because they are what is taken back; the method only reads them and
// does not store the new ones. With both lists empty it only takes back, which is how a voucher is
// deleted.
void TC1Rules::update_voucher(TVDRTable& lines, int nr, voucher_effect effect,
                              const std::vector<voucher_line>& entered, const std::vector<voucher_line>& produced) {
  const std::vector<voucher_line> stored = stored_voucher_lines(lines, nr);
  // Taking back and booking are one change, so a failure in between cannot leave the stock with
  // the old lines removed and the new ones absent.
  data::write_transaction transaction(transaction_database());
  // For a conversion the sign of the stored quantity tells the side. A stored -4 was consumed: it
  // is taken back as a sale of 4, which adds 4 to the stock. A stored 4 was produced and is taken
  // back as a purchase of 4.
  for (const voucher_line& line : stored) {
    // A conversion stores what it consumed as negative quantities.
    if (effect == voucher_effect::conversion)
      book_voucher_line(line.anzahl < 0 ? voucher_effect::sale : voucher_effect::purchase,
                        {line.artikel, line.anzahl < 0 ? -line.anzahl : line.anzahl, line.preis}, -1);
    else
      book_voucher_line(effect, line, -1);
  }
  // The entered lines of a conversion are its consumed side and leave the stock like a sale; the
  // produced lines are booked as a purchase.
  const voucher_effect consumed = effect == voucher_effect::conversion ? voucher_effect::sale : effect;
  for (const voucher_line& line : entered) book_voucher_line(consumed, line, 1);
  for (const voucher_line& line : produced) book_voucher_line(voucher_effect::purchase, line, 1);
  transaction.commit();
}

// Takes the new lines as text, with the fields article, quantity and price. Without buchen, or
// without a list, no line is read and the stored voucher is only taken back.
void TC1Rules::PLaktualisiereLager(int nr, bool buchen, const TStrings* neu) {
  std::vector<voucher_line> entered;
  for (int i = 0; buchen && neu && i < neu->Count(); ++i) {
    const std::unique_ptr<TStringList> fields = parsestring(neu->Get(i));
    // A line may have fewer fields than expected; a field that is not there reads as empty text.
    const auto part = [&](int index) { return index < fields->Count() ? fields->Get(index) : std::string(); };
    double anzahl = 0, preis = 0;
    // A line with no readable quantity, or with 0, is skipped before its price is looked at, so an
    // unfinished row does not stop the booking.
    if (!TryStrToFloat(part(1), anzahl) || anzahl == 0) continue;
    // Prices are checked while the lines are collected. Abort leaves the method before
    // update_voucher is reached, so the stock stays as it was, with the old lines still booked.
    if (!TryStrToFloat(part(2), preis)) {
      data::show_user_message(Format(price_not_a_number_message, {part(2), part(0)}));
      Abort();
    }
    entered.push_back({part(0), anzahl, preis});
  }
  update_voucher(P_LPOS, nr, voucher_effect::production, entered, {});
}

// The consumed lines come from TMP_PL, which must be filled before the call when buchen is set.
// They leave the stock the way a sale does, at their own price.
void TC1Rules::LPaktualisiereLager(int nr, bool buchen) {
  update_voucher(L_PPOS, nr, voucher_effect::sale, buchen ? entered_voucher_lines("TMP_PL") : std::vector<voucher_line>{}, {});
}

// Same path as LPaktualisiereLager, but as shrinkage, so the price in TMP_PL does not enter the
// average.
void TC1Rules::LSaktualisiereLager(int nr, bool buchen) {
  update_voucher(L_SPOS, nr, voucher_effect::shrinkage, buchen ? entered_voucher_lines("TMP_PL") : std::vector<voucher_line>{}, {});
}

void TC1Rules::LVaktualisiereLager(int nr, bool buchen) {
  update_voucher(L_VPOS, nr, voucher_effect::sale, buchen ? entered_voucher_lines("TMP_PL") : std::vector<voucher_line>{}, {});
}

// Needs two filled tables: tmp_pl with what is consumed and tmp_pl2 with what is produced from it.
void TC1Rules::UMWaktualisiereLager(int nr, bool buchen) {
  update_voucher(UMWPOS, nr, voucher_effect::conversion, buchen ? entered_voucher_lines("tmp_pl") : std::vector<voucher_line>{},
                 buchen ? entered_voucher_lines("tmp_pl2") : std::vector<voucher_line>{});
}

// Moves the table to its last row and adds 1 to that number, so the table has to be ordered by Nr
// at this moment. An empty table is at both ends at once and starts with 1. The number is not
// reserved: until a header is stored, a second call gives the same one.
int TC1Rules::next_voucher_number(TVDRTable& headers) {
  headers.Last();
  return headers.Eof() && headers.Bof() ? 1 : headers.FieldByName("Nr").AsInteger() + 1;
}

int TC1Rules::GetNextP_LNr() { return next_voucher_number(P_L); }
int TC1Rules::GetNextL_PNr() { return next_voucher_number(L_P); }
int TC1Rules::GetNextL_SNr() { return next_voucher_number(L_S); }
int TC1Rules::GetNextL_VNr() { return next_voucher_number(L_V); }
int TC1Rules::GetNextUMWNr() { return next_voucher_number(UMW); }

// The sum of labour, material and overhead share per piece, read from AEI after
// IsArtikelInDatabase has looked the article up. The price is 0 when either the master or the
// article is unknown.
double TC1Rules::PLgetStueckpreis(const std::string& artikel) {
  if (!AST.FindKey({TVariant(rules::master_of(artikel))}) || !IsArtikelInDatabase(artikel)) return 0;
  return AEI.FieldByName("PersStueckkosten").AsFloat() + AEI.FieldByName("MatStueckKosten").AsFloat() +
         AEI.FieldByName("Gemeinkostenanteil").AsFloat();
}

// Material taken out of stock is valued at its average purchase price, the one book_voucher_line
// keeps up to date; an unknown article has the price 0.
double TC1Rules::LPgetStueckpreis(const std::string& artikel) {
  return IsArtikelInDatabase(artikel) ? AEI.FieldByName("EKMittel").AsFloat() : 0;
}
