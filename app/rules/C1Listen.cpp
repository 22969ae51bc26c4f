// What is still open of an operation, the open deliveries of articles
// over all sales operations, and lists filled with values kept in the
// database: open contact notes, currencies, document languages.

#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/ListPort.h"
#include "app/data/SettingsNumbers.h"
#include "app/data/WriteTransaction.h"
#include "app/rules/C1Rules.h"
#include "app/rules/Tracking.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Forms.h"

using rules::position;

namespace {

// Matches the fields T1 to T5 that setsprachenlistbox reads from SPRACHE.
constexpr int language_count = 5;
// The variant part of a stock record's key: "*", four digits, "*", four
// digits.
constexpr size_t variant_part_length = 10;
// Order dates up to this day are no order.
const TDateTime no_order_before = EncodeDate(1900, 12, 31);

// Numbers the lines of an operation by title group: "group.n  " while it
// has more than one group, nothing otherwise.
class title_numbering {
 public:
  explicit title_numbering(int groups) : numbered_(groups > 1) {}
  // Advances to position p; the number "group.n" of it.
  std::string next(const position& p) {
    // A new group restarts the count, so positions must arrive sorted by group: the groups 1, 1, 2
    // give 1.1, 1.2 and 2.1. The start value -1 lets the first position open its group.
    if (p.uposnr != group_) {
      group_ = p.uposnr;
      counter_ = 0;
    }
    ++counter_;
    return IntToStr(group_) + "." + IntToStr(counter_);
  }
  std::string prefix(const std::string& number) const { return numbered_ ? number + "  " : std::string(); }

 private:
  bool numbered_;
  int group_ = -1;
  int counter_ = 0;
};

std::string quantity(double value, const std::string& einheit) { return FloatToStr(value) + " " + einheit; }

}  // namespace

// Fills the four lists of open positions, for sales or purchase and undelivered or uninvoiced. A
// position is open while its ordered quantity exceeds the delivered or the invoiced one. Lines are
// added to what the list already holds; clearing it is up to the caller.
void TC1Rules::fill_open_list(data::list_port& list, int vg, bool purchase, open_list kind) {
  // The title count renumbers the groups first, so the positions are read
  // after it.
  title_numbering numbering(purchase ? EKgetNumTitel(vg) : VKgetNumTitel(vg));
  for (const position& p : rules::positions_by_group(purchase ? "ekpos" : "vkpos", vg)) {
    // The number is advanced for each position, including those skipped further down, so that a
    // line shows the number the position has within the whole operation.
    const std::string prefix = numbering.prefix(numbering.next(p));
    // Filled by the check below with the confirmed, delivered and invoiced quantities of this
    // article in this title group.
    double bestaetigt = 0, geliefert = 0, berechnet = 0;
    if (purchase)
      EKcheckForSchriftlich(vg, p.uposnr, p.artikel, bestaetigt, geliefert, berechnet);
    else
      VKcheckForSchriftlich(vg, p.uposnr, p.artikel, bestaetigt, geliefert, berechnet);
    const std::string line = prefix + p.artikel + "  " + p.bezeichnung + "  ";
    if (kind == open_list::undelivered) {
      if (p.anzahl <= 0 || p.anzahl <= geliefert) continue;
      const double offen = p.anzahl - geliefert;
      // A purchase has no stock to deliver from, so the line shows only the missing quantity.
      if (purchase) {
        list.items().Add(line + "(" + quantity(offen, p.einheit) + ")");
        continue;
      }
      // VKgetLieferfrist puts into this variable the part of the open quantity that the stock does
      // not cover. With 10 ordered, 4 delivered and 2 not in stock, 6 are open and the line says 2
      // not in stock and 4 deliverable.
      double nicht_im_lager = 0;
      VKgetLieferfrist(p.artikel, offen, nicht_im_lager);
      // The closing bracket is already part of this text, since it ends both forms of the line
      // below.
      const std::string lieferbar = "lieferbar: " + quantity(offen - nicht_im_lager, p.einheit) + ")";
      list.items().Add(line + (nicht_im_lager > 0
                                   ? "(nicht im Lager: " + quantity(nicht_im_lager, p.einheit) + "; " + lieferbar
                                   : "(" + lieferbar));
      continue;
    }
    // What is open here is ordered minus invoiced, not delivered minus invoiced: 10 ordered, 6
    // delivered and 2 invoiced are listed as 8.
    const double offen = p.anzahl - berechnet;
    if (offen <= 0) continue;
    // With deliveries not yet invoiced the open quantity is shown. When all that was delivered is
    // invoiced, also when both are 0, the line only points to the list of missing deliveries. When
    // more was invoiced than delivered, no line is added.
    if (geliefert != 0 && berechnet < geliefert)
      list.items().Add(line + quantity(offen, p.einheit));
    else if (berechnet == geliefert)
      list.items().Add(p.artikel + "  - siehe fehlende Lieferungen");
  }
}

void TC1Rules::VKmakeNotgeliefert(data::list_port& list, int vg) {
  fill_open_list(list, vg, false, open_list::undelivered);
}

void TC1Rules::EKmakeNotgeliefert(data::list_port& list, int vg) {
  fill_open_list(list, vg, true, open_list::undelivered);
}

void TC1Rules::VKmakeNotberechnet(data::list_port& list, int vg) {
  fill_open_list(list, vg, false, open_list::uninvoiced);
}

void TC1Rules::EKmakeNotberechnet(data::list_port& list, int vg) {
  fill_open_list(list, vg, true, open_list::uninvoiced);
}

// Collects in sl the open deliveries of the articles named in al, going through the sales
// operations by number. The findings are in sl alone, as the return value is 0 in both exits. An
// empty al returns before sl is cleared, so sl then keeps its old content.
int TC1Rules::VKgetOffeneLieferungen(const TStrings& al, TStrings& sl) {
  if (al.Count() == 0) return 0;
  const ui::HourglassCursor hourglass;
  sl.Clear();
  const auto operations = data::company_query("SELECT nr FROM vk ORDER BY nr");
  operations->Open();
  for (; !operations->Eof(); operations->Next()) {
    const int vg = operations->FieldByName("Nr").AsInteger();
    // An operation without articles has nothing to deliver and is passed over before its state is
    // worked out.
    const auto ordered =
        data::company_query("SELECT COUNT(*) FROM vkart WHERE (vk=" + vdr::sql_integer_literal(vg) + ")");
    ordered->Open();
    if (ordered->Fields()[0].AsInteger() == 0) continue;
    bool zu_bestaetigen = false, zu_liefern = false, zu_berechnen = false;
    // Of the three answers only zu_liefern matters here; it spares the reading of positions for
    // operations with nothing left to deliver.
    VKneueVorhanden(vg, zu_bestaetigen, zu_liefern, zu_berechnen);
    if (zu_liefern) VKmakeArtikelNotgeliefert(al, sl, vg);
  }
  return 0;
}

// A position delivered in full is no open delivery, though its operation
// still has others to deliver.
void TC1Rules::VKmakeArtikelNotgeliefert(const TStrings& al, TStrings& Liste, int vg) {
  // Only an operation with an order date counts as ordered. Without one the query gives no row,
  // and the method ends without adding a line.
  const auto order = data::company_query("SELECT bestdatum, kunde FROM vk WHERE (nr=" + vdr::sql_integer_literal(vg) +
                                         ")AND NOT(bestdatum IS NULL)");
  order->Open();
  if (order->Eof()) return;
  const std::string head = order->FieldByName("Kunde").AsString() + ";" + IntToStr(vg) + ";" +
                           DateToStr(order->FieldByName("BestDatum").AsDateTime()) + ";";
  // The group count is left at 0 because it only steers prefix(), which is not used here; next()
  // gives the full "group.n" either way.
  title_numbering numbering(0);
  for (const position& p : rules::positions_by_group("vkpos", vg)) {
    // Taken before the filter, so that an article keeps the number it has among all positions of
    // the operation.
    const std::string number = numbering.next(p);
    if (p.anzahl <= 0 || al.IndexOf(p.artikel) < 0) continue;
    double bestaetigt = 0, geliefert = 0, berechnet = 0;
    VKcheckForSchriftlich(vg, p.uposnr, p.artikel, bestaetigt, geliefert, berechnet);
    if (geliefert >= p.anzahl) continue;
    // One line is customer;operation;order date;article;description;number;quantity;unit; with a
    // closing semicolon. The quantity is the ordered one, not what is left to deliver. A reader
    // splitting the line depends on this order.
    Liste.Add(head + p.artikel + ";" + p.bezeichnung + ";" + number + ";" + FloatToStr(p.anzahl) + ";" + p.einheit +
              ";");
  }
}

// Fills two lists side by side: the party in lb1 and date, counter and subject in lb2. One entry
// goes into both for each open note, so the same index means the same note. When KNOT has no rows
// at all, the method returns before clearing and both lists keep their content.
void TC1Rules::makeoffenensv(data::list_port& lb1, data::list_port& lb2) {
  if (KNOT.IsEmpty()) return;
  lb1.items().Clear();
  lb2.items().Clear();
  for (KNOT.First(); !KNOT.Eof(); KNOT.Next()) {
    if (KNOT.FieldByName("Erledigt").AsBoolean()) continue;
    const int partei = KNOT.FieldByName("Ktonr").AsInteger();
    lb1.items().Add(IntToStr(partei) + "  " + getkundenname(partei));
    lb2.items().Add(datetostring(KNOT.FieldByName("Datum").AsDateTime()) + " [" +
                    KNOT.FieldByName("Zaehler").AsString() + "] " + KNOT.FieldByName("Gegenstand").AsString());
  }
  // An index is set only when there is an entry to select, as all notes may be done.
  if (lb1.items().Count() > 0) lb1.set_item_index(0);
  if (lb2.items().Count() > 0) lb2.set_item_index(0);
}

// Runs VKaddBestellung for the sales operations that have a real order date. It is all one
// transaction, so a failure on one operation leaves none of them changed.
void TC1Rules::checkall() {
  data::write_transaction transaction(transaction_database());
  const auto operations = data::company_query("SELECT nr, bestdatum FROM vk ORDER BY nr");
  operations->Open();
  for (; !operations->Eof(); operations->Next())
    if (!operations->FieldByName("BestDatum").IsNull() &&
        operations->FieldByName("BestDatum").AsDateTime() > no_order_before)
      VKaddBestellung(operations->FieldByName("Nr").AsInteger());
  transaction.commit();
}

// Fills the names and the factors in step, so one index serves both, and returns the index of the
// currency valid now. The rows are sorted by their start date: with three rows of which two have
// started, the result is 1. It is -1 when all rows start in the future, so a caller has to check
// it before using it as an index.
int TC1Rules::setwaehrungsliste(data::list_port& liste, std::vector<TFaktor>& faktoren) {
  liste.items().Clear();
  faktoren.clear();
  const auto rows = data::company_query("SELECT ab, wert FROM einstellungen WHERE art=" +
                                        vdr::sql_integer_literal(data::currency_setting) + " ORDER BY ab");
  rows->Open();
  // Without a currency setting the list still gets one usable entry, the euro with its fixed
  // factor, at index 0.
  if (rows->Eof()) {
    liste.items().Add("€");
    faktoren.push_back({data::euro_per_dm});
    return 0;
  }
  const TDateTime now = Now();
  int valid = 0;
  for (; !rows->Eof(); rows->Next()) {
    std::string name;
    // The stored text holds both parts: the factor is returned and the name is filled in.
    const double faktor = data::currency_of(rows->FieldByName("Wert").AsString(), name);
    liste.items().Add(name);
    faktoren.push_back({faktor});
    if (rows->FieldByName("Ab").AsDateTime() <= now) ++valid;
  }
  return valid - 1;
}

// Adds one entry for each language field, so the list index is the language number less 1.
// Languages without a usable name keep their place, otherwise the entries after them would stand
// for the wrong language.
void TC1Rules::setsprachenlistbox(data::list_port& list) {
  list.items().Clear();
  const bool named = !SPRACHE.IsEmpty();
  if (named) SPRACHE.First();
  for (int i = 1; i <= language_count; ++i) {
    // With an empty SPRACHE table there is no row to read, and all names count as empty.
    const std::string name = named ? SPRACHE.FieldByName("T" + IntToStr(i)).AsString() : std::string();
    list.items().Add(name.empty() || name.find('?') != std::string::npos ? "nicht definiert" : name);
  }
}

// Compares with the article master, so the argument is a master key without the variant part. One
// variant marked for the price list is enough.
bool TC1Rules::isanyinpreisliste(const std::string& artikel) {
  const auto flagged = data::company_query("SELECT COUNT(*) FROM aei WHERE (artikelstamm=" +
                                           vdr::sql_string_literal(artikel) + ") AND preisliste");
  flagged->Open();
  return flagged->Fields()[0].AsInteger() > 0;
}

// Cuts the variant part off the key when short article names are switched on: "1234*0001*0002"
// becomes "1234". A key of ten characters or fewer is returned whole. The cut goes by length alone
// and does not look for the "*".
std::string TC1Rules::printart(const std::string& s) {
  if (!kurzartikel || s.size() <= variant_part_length) return s;
  return s.substr(0, s.size() - variant_part_length);
}

// When a party has several legal representatives, the one with the lowest number is taken; with
// none the result is empty.
std::string TC1Rules::getgesetzlichenvertreter(int nr) {
  const auto contact = data::company_query("SELECT titel, vorname, nachname FROM kan WHERE (ktonr=" +
                                           vdr::sql_integer_literal(nr) + ") AND gesetzlichervertreter ORDER BY nr");
  contact->Open();
  if (contact->Eof()) return std::string();
  return contact->FieldByName("Titel").AsString() + " " + contact->FieldByName("Vorname").AsString() + " " +
         contact->FieldByName("Nachname").AsString();
}
