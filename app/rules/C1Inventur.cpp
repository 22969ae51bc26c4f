// Stock-taking runs, the demand and free stock of an article, production
// orders in the stock records, and closing the gap a removed voucher
// leaves in a booking list.

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/data/D1_.h"
#include "app/data/UserMessage.h"
#include "app/data/WriteTransaction.h"
#include "app/rules/C1Rules.h"
#include "app/rules/Tracking.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"

namespace {

constexpr char stock_taking_separator = ';';
constexpr int installation_date = 38;
constexpr int longest_period = 365;

constexpr const char* not_a_number_message =
    "Die Inventur wurde nicht gespeichert: Die Zeile \"%s\" enthält keine Zahl.";

// Field index of a stock-taking line; past the last separator, the text
// after it.
std::string line_field(const std::string& line, int index) {
  // For "A1;20;5" and index 1 the loop steps past the separator at 2, so the text runs from 3 up
  // to the separator at 5 and gives "20". Index 2 starts at 6, finds no further separator and
  // takes the rest, "5".
  size_t from = 0;
  for (int i = 0; i < index; ++i) {
    const size_t at = line.find(stock_taking_separator, from);
    if (at == std::string::npos) break;
    from = at + 1;
  }
  const size_t end = line.find(stock_taking_separator, from);
  return line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// One parsed line; wert is the value of a single piece, since the run's total multiplies it by
// bestand.
struct counted_line {
  std::string artikel;
  double wert = 0, bestand = 0;
};

int whole_days(double days) { return static_cast<int>(std::lround(days)); }

}  // namespace

void TC1Rules::storeInv(const TStrings& lines) {
  if (lines.Count() == 0) return;
  // Every line is read before anything is written, so a bad line leaves
  // the stock records and the runs as they were.
  std::vector<counted_line> counted;
  for (int i = 0; i < lines.Count(); ++i) {
    counted_line line{line_field(lines.Get(i), 0)};
    if (!TryStrToFloat(line_field(lines.Get(i), 1), line.wert) ||
        !TryStrToFloat(line_field(lines.Get(i), 2), line.bestand)) {
      data::show_user_message(Format(not_a_number_message, {lines.Get(i)}));
      return;
    }
    counted.push_back(line);
  }
  // The new run's number follows that of the last run in table order; an empty table starts at 1.
  DINV_ST.Last();
  const int nr = DINV_ST.IsEmpty() ? 1 : DINV_ST.FieldByName("Nr").AsInteger() + 1;
  double total = 0;
  data::write_transaction transaction(transaction_database());
  for (const counted_line& line : counted) {
    // An article without a stock record is not created here, but its count still enters the run
    // below.
    if (AEI.FindKey({TVariant(rules::master_of(line.artikel)), TVariant(line.artikel)})) {
      AEI.Edit();
      AEI.FieldByName("Wert").SetAsFloat(line.wert);
      AEI.FieldByName("Bestand").SetAsFloat(line.bestand);
      AEI.Post();
    }
    // A count of zero or less has already reached the stock record but gets no line in the run, so
    // getaltwerte later reports 0 for both values.
    if (line.bestand <= 0) continue;
    DINV.Append();
    DINV.FieldByName("Nr").SetAsInteger(nr);
    DINV.FieldByName("Artikel").SetAsString(line.artikel);
    DINV.FieldByName("EWert").SetAsFloat(line.wert);
    DINV.FieldByName("Bestand").SetAsFloat(line.bestand);
    DINV.Post();
    total += line.wert * line.bestand;
  }
  // The header comes after the lines because only now is the total complete. With PN 0,
  // getlastinventur passes over this run when asked for booked runs only.
  DINV_ST.Append();
  DINV_ST.FieldByName("Nr").SetAsInteger(nr);
  DINV_ST.FieldByName("Datum").SetAsDateTime(Date());
  DINV_ST.FieldByName("PN").SetAsInteger(0);
  DINV_ST.FieldByName("GWert").SetAsFloat(total);
  DINV_ST.Post();
  transaction.commit();
  refresh_view("DINV_ST");
  refresh_view("DINV");
}

int TC1Rules::getlastinventur(int nr, bool nurgebucht, TDateTime& datum) {
  // Every return of 0 leaves the date at 0 too.
  datum = 0;
  if (!DINV_ST.FindKey({TVariant(nr)})) return 0;
  // In key order a step back that stays on a run not below nr did not move.
  for (DINV_ST.Prior(); DINV_ST.FieldByName("Nr").AsInteger() < nr; DINV_ST.Prior()) {
    if (!nurgebucht || DINV_ST.FieldByName("PN").AsInteger() > 0) {
      datum = DINV_ST.FieldByName("Datum").AsDateTime();
      return DINV_ST.FieldByName("Nr").AsInteger();
    }
    // Stepping back from the first run stays on it, so its number remains below nr and only Bof
    // ends the loop.
    if (DINV_ST.Bof()) break;
  }
  return 0;
}

void TC1Rules::getaltwerte(int nr, const std::string& artikel, double& bestand, double& wert) {
  const bool found = DINV.FindKey({TVariant(nr), TVariant(artikel)});
  bestand = found ? DINV.FieldByName("Bestand").AsFloat() : 0;
  wert = found ? DINV.FieldByName("EWert").AsFloat() : 0;
}

double TC1Rules::getzeitraumbedarf(const std::string& artikel, int tage) {
  const TDateTime now = Now();
  TDateTime start = 0;
  if (!TryStrToDate(geteinstellungstr(installation_date, 0, Date()), start)) start = Date();
  const int period = std::min(whole_days(now - start), longest_period);
  TDateTime earliest = Date() + 1;
  double sum = 0;
  // Relies on VKART being ordered by article, so that the article's rows stand together and the
  // first other article ends the walk.
  for (VKART.FindKey({TVariant(artikel)}); !VKART.Eof() && VKART.FieldByName("Artikel").AsString() == artikel;
       VKART.Next()) {
    Tartausgang entries;
    const int count = makeartausgang(VKART.FieldByName(rules::delivery_field).AsString(), entries);
    const int vg = VKART.FieldByName("VK").AsInteger();
    for (int i = 0; i < count; ++i) {
      if (!VKLIEF.FindKey({TVariant(vg), TVariant(entries[i].nr)})) continue;
      const TDateTime datum = VKLIEF.FieldByName("Datum").AsDateTime();
      // Deliveries older than the period count here too: they show that the article was already
      // sold before it, and the divisor is then capped at the period.
      earliest = std::min(earliest, datum);
      if (whole_days(now - datum) <= period) sum += entries[i].anzahl;
    }
  }
  if (sum <= 0) return sum;
  // A period or deliveries of today alone would divide by 0: they count
  // as one day's demand.
  const int divisor = std::max(1, std::min(period, whole_days(now - earliest)));
  // With 60 pieces delivered over 30 days and tage 7, the result is 7 * 60 / 30 = 14.
  return tage * sum / divisor;
}

void TC1Rules::addpbestellt(const std::string& artikel, double anzahl) {
  if (rules::is_temporary_article(artikel)) return;
  if (!AEI.FindKey({TVariant(rules::master_of(artikel)), TVariant(artikel)})) return;
  data::write_transaction transaction(transaction_database());
  AEI.Edit();
  // anzahl is a change, not a new total: 5 on top of 12 gives 17, and -5 gives 7.
  AEI.FieldByName("PBestellt").SetAsFloat(AEI.FieldByName("PBestellt").AsFloat() + anzahl);
  AEI.Post();
  transaction.commit();
}

double TC1Rules::getnl(const std::string& artikel, double anzahl) {
  const std::string master = rules::master_of(artikel);
  if (!AST.FindKey({TVariant(master)}) || !AEI.FindKey({TVariant(master), TVariant(artikel)})) return 0;
  if (!AEI.FieldByName("Lagerartikel").AsBoolean()) return 0;
  // Stock 20, 12 on order and anzahl 5 leave 3; a negative result is the shortfall. The 0 returned
  // above for unknown or non-stock articles looks the same as exactly nothing left.
  return AEI.FieldByName("Bestand").AsFloat() - AEI.FieldByName("VKBestellt").AsFloat() - anzahl;
}

void TC1Rules::DPNnumerieren(int nummer, int beleg) {
  if (!DPN.FindKey({TVariant(nummer)})) return;
  std::vector<int> later;
  for (; !DPN.Eof() && DPN.FieldByName("Nummer").AsInteger() == nummer; DPN.Next()) {
    const int b = DPN.FieldByName("Beleg").AsInteger();
    // Another row still holds this number. When the rows come in ascending Beleg order, nothing
    // has been collected by then and no number changes.
    if (b == beleg) break;
    if (b > beleg) later.push_back(DPN.FieldByName("Index").AsInteger());
  }
  data::write_transaction transaction(transaction_database());
  for (const int index : later) {
    // Rows are found again by their Index, collected beforehand, so the edits cannot disturb the
    // walk. With 1, 2, 4, 5 left after removing 3, the 4 becomes 3 and the 5 becomes 4.
    if (!DPN.FindKey({TVariant(nummer), TVariant(index)})) continue;
    DPN.Edit();
    DPN.FieldByName("Beleg").SetAsInteger(DPN.FieldByName("Beleg").AsInteger() - 1);
    DPN.Post();
  }
  transaction.commit();
  refresh_view("DPN");
}
