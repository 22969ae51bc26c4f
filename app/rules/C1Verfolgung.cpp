// The sales chain: orders, confirmations, delivery notes and invoices
// recorded in the positions' tracking rows (VKART) and in the stock
// counters of their articles (AEI), and the questions the document forms
// ask of the tracking rows.

#include <algorithm>
#include <map>
#include <utility>

#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/ListPort.h"
#include "app/data/UserMessage.h"
#include "app/data/WriteTransaction.h"
#include "app/rules/C1Rules.h"
#include "app/rules/Tracking.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

using rules::position;

namespace {

// Number offsets of the document kinds (print defaults).
constexpr int confirmation_kind = 71;
constexpr int delivery_note_kind = 72;
constexpr int invoice_kind = 73;

// The second %s takes the document together with its German article in the accusative, such as
// "die Rechnung 12", because it follows "für".
constexpr const char* tracking_full_message =
    "Die Buchung wurde nicht ausgeführt: Für den Artikel %s ist in der Positionsverfolgung kein Platz mehr für %s.";

// Leaves a row that is already being edited or inserted alone, so a caller can use it without
// knowing the table's state. Posting stays with the caller.
void edit(TVDRTable& table) {
  if (table.State() != dsEdit && table.State() != dsInsert) table.Edit();
}

// Works on the current row, which must already be in edit or insert state. A negative amount
// subtracts: 5 with -2 becomes 3.
void add_to(TVDRTable& table, const char* field, double amount) {
  table.FieldByName(field).SetAsFloat(table.FieldByName(field).AsFloat() + amount);
}

}  // namespace

// More than a test: on success AEI stands on the article's row, and find_counted_stock hands that
// position on to callers that edit AEI straight away.
bool TC1Rules::IsArtikelInDatabase(const std::string& artikel) {
  return AEI.FindKey({TVariant(rules::master_of(artikel)), TVariant(artikel)});
}

// True means AEI now stands on the article's row and its counters may be edited. Temporary
// articles are ruled out first, without moving AEI, so they never reach a counter through this
// check.
bool TC1Rules::find_counted_stock(const std::string& artikel) {
  return !rules::is_temporary_article(artikel) && IsArtikelInDatabase(artikel);
}

// Abort leaves by exception, so nothing after the call runs. Callers therefore check before they
// edit a row or open their write transaction, and a refused booking has changed no data.
void TC1Rules::check_tracking_fits(const TVDRTable& tracking, const char* field, const std::string& artikel,
                                   const std::string& text, const std::string& document) {
  if (rules::fits_field(tracking, field, text)) return;
  data::show_user_message(Format(tracking_full_message, {artikel, document}));
  Abort();
}

// The values follow the member order of chain_side: four tables, the tracking field holding the
// operation number, the counters for ordered, delivered, invoiced and mean price, and the purchase
// flag. Swapping two counter names would still compile but book into the wrong column.
TC1Rules::chain_side TC1Rules::sales_side() {
  return {VK, VKPOS, VKART, VKLIEF, "VK", "VKBestellt", "VKGeliefert", "VKBerechnet", "VKMittel", false};
}

// The final true is what makes book_document add deliveries to Bestand instead of subtracting
// them, and record the supplier delivery.
TC1Rules::chain_side TC1Rules::purchase_side() {
  return {EK, EKPOS, EKART, EKLIEF, "EK", "EKbestellt", "EKgeliefert", "EKberechnet", "EKMittel", true};
}

void TC1Rules::VKaddBestellung(int vg) { record_order(sales_side(), vg); }

// Works in two passes: the first builds and checks every order text, the second writes. A text
// that is too long for any position thus stops the whole operation before the first row is
// changed. Positions without a tracking row get one here; the confirmation and document bookings
// only fill rows that exist.
void TC1Rules::record_order(const chain_side& side, int vg) {
  std::vector<position> tracked = rules::positions_of(side.positions, vg);
  std::erase_if(tracked, [&](const position& p) { return !IsArtikelInDatabase(p.artikel); });
  // An existing row has its first entry renewed from the text already in the field, while a new
  // row starts with an entry of operation number and quantity. The field is read from the row
  // find_tracking_row has just moved to.
  const auto order_of = [&](const position& p) {
    return rules::find_tracking_row(side.tracking, p.artikel, p.uposnr, vg)
               ? rules::renewed_first_entry(side.tracking.FieldByName(rules::order_field).AsString(), p.anzahl)
               : rules::tracking_entry(vg, p.anzahl);
  };
  for (const position& p : tracked)
    check_tracking_fits(side.tracking, rules::order_field, p.artikel, order_of(p),
                        "den Auftrag des Vorgangs " + IntToStr(vg));

  data::write_transaction transaction(transaction_database());
  for (const position& p : tracked) {
    // Worked out again instead of kept from the check, because an earlier position with the same
    // article and UPosNr may have created or changed this row in the meantime.
    const std::string order = order_of(p);
    if (rules::find_tracking_row(side.tracking, p.artikel, p.uposnr, vg)) {
      edit(side.tracking);
    } else {
      side.tracking.Append();
      side.tracking.FieldByName("Artikel").SetAsString(p.artikel);
      side.tracking.FieldByName("UPosNr").SetAsInteger(p.uposnr);
      side.tracking.FieldByName(side.operation_field).SetAsInteger(vg);
    }
    side.tracking.FieldByName(rules::order_field).SetAsString(order);
    side.tracking.Post();
    // Must follow Post so that the recount sees the new entry. The recount walks the tracking
    // table and moves the header, so each round looks its row up afresh.
    check_ordered(side, p.artikel);
  }
  transaction.commit();
}

void TC1Rules::VKaddBestaetigung(int vg, int nr) {
  // The offset only turns the number into the one shown in the message; the tracking entry stores
  // the plain nr.
  record_confirmation(sales_side(), vg, nr, "die Auftragsbestätigung " + IntToStr(nr + getOffset(confirmation_kind)));
}

// Fills the confirmation field of rows that record_order has created and adds none. The field is
// overwritten, not extended, so a later confirmation replaces the earlier one.
void TC1Rules::record_confirmation(const chain_side& side, int vg, int nr, const std::string& document) {
  std::vector<position> tracked = rules::positions_of(side.positions, vg);
  std::erase_if(tracked, [&](const position& p) {
    return !IsArtikelInDatabase(p.artikel) || !rules::find_tracking_row(side.tracking, p.artikel, p.uposnr, vg);
  });
  for (const position& p : tracked)
    check_tracking_fits(side.tracking, rules::confirmation_field, p.artikel, rules::tracking_entry(nr, p.anzahl),
                        document);

  data::write_transaction transaction(transaction_database());
  for (const position& p : tracked) {
    // The filter and the check have left the table on some other row, so the position's own row
    // has to be found again before the edit.
    if (!rules::find_tracking_row(side.tracking, p.artikel, p.uposnr, vg)) continue;
    edit(side.tracking);
    side.tracking.FieldByName(rules::confirmation_field).SetAsString(rules::tracking_entry(nr, p.anzahl));
    side.tracking.Post();
  }
  transaction.commit();
}

void TC1Rules::VKaddLieferung(int vg, int nr) {
  book_document(sales_side(), vg, nr, booking::delivery,
                "den Lieferschein " + IntToStr(nr + getOffset(delivery_note_kind)));
}

void TC1Rules::VKaddRechnung(int vg, int nr) {
  book_document(sales_side(), vg, nr, booking::invoice, "die Rechnung " + IntToStr(nr + getOffset(invoice_kind)));
}

// Books a delivery or an invoice in three steps: plan the new tracking texts and check their
// length, move the article counters, then write the tracking rows. Counters and rows share one
// transaction, so they change together or not at all. An unknown operation books nothing.
void TC1Rules::book_document(const chain_side& side, int vg, int nr, booking kind, const std::string& document) {
  if (!side.header.FindKey({TVariant(vg)})) return;
  const bool retoure = side.header.FieldByName("Retoure").AsInteger() >= 1;
  const bool delivery = kind == booking::delivery;
  const char* field = delivery ? rules::delivery_field : rules::invoice_field;
  std::vector<position> booked = rules::positions_of(side.positions, vg);
  // Only the current quantity, aktanzahl, is booked here, not the ordered anzahl. A position with
  // 0 takes no part in this document and must not leave an entry.
  std::erase_if(booked, [&](const position& p) { return p.aktanzahl == 0 || !IsArtikelInDatabase(p.artikel); });

  // Positions sharing a tracking row see each other's entries, as they do
  // when the rows are written one after another.
  std::map<std::pair<std::string, int>, std::string> planned;
  for (const position& p : booked) {
    const auto key = std::make_pair(p.artikel, p.uposnr);
    auto at = planned.find(key);
    if (at == planned.end()) {
      // Without a row there is no text that could overflow. The position stays in the booking
      // list, since a delivery still moves its stock below.
      if (!rules::find_tracking_row(side.tracking, p.artikel, p.uposnr, vg)) continue;
      at = planned.emplace(key, side.tracking.FieldByName(field).AsString()).first;
    }
    // Builds on the planned text, not on the field. If two positions share a row and carry 2 and 3
    // pieces, the second check measures the text with both bookings applied, which is what will
    // finally be stored.
    at->second = rules::with_entry(at->second, nr, p.aktanzahl);
    check_tracking_fits(side.tracking, field, p.artikel, at->second, document);
  }

  // A return operation moves the other side's counters: goods a customer
  // sends back, goods the firm sends back to its supplier.
  const chain_side other = side.purchase ? sales_side() : purchase_side();
  // Applies to returns as well, because Bestand follows the side and not the Retoure flag: a
  // purchase operation brings goods in, a sales operation takes them out.
  const double into_stock = side.purchase ? 1 : -1;
  data::write_transaction transaction(transaction_database());
  for (const position& p : booked) {
    const double q = p.aktanzahl;
    const bool tracked = rules::find_tracking_row(side.tracking, p.artikel, p.uposnr, vg);
    // An invoice for an untracked position changes nothing, whereas a delivery still moves the
    // counters, as the goods have physically moved.
    if (!delivery && !tracked) continue;
    if (find_counted_stock(p.artikel)) {
      edit(AEI);
      if (delivery) {
        // Delivering 4 pieces of an ordinary sale gives VKGeliefert +4, VKBestellt -4 and Bestand
        // -4. A sales operation marked Retoure with 3 pieces gives EKgeliefert -3 and Bestand -3.
        add_to(AEI, retoure ? other.delivered : side.delivered, retoure ? -q : q);
        // Keeps the counter at ordered minus delivered, the same figure check_ordered computes.
        // That recount leaves out returns, so a return must not touch it here either.
        if (!retoure) add_to(AEI, side.ordered, -q);
        add_to(AEI, "Bestand", into_stock * q);
      } else {
        // The invoiced quantity and its weighted mean price; a return
        // takes its quantity and value out of the other side.
        const char* menge = retoure ? other.invoiced : side.invoiced;
        const char* mittel = retoure ? other.mean_price : side.mean_price;
        const double sign = retoure ? -1 : 1;
        const double berechnet = AEI.FieldByName(menge).AsFloat() + sign * q;
        // Uses the old quantity and the old mean, so it has to be computed before either field is
        // set. With 10 pieces at a mean of 5 and an invoice for 5 at 8, the value is 50 + 40 = 90
        // and the new mean 90 / 15 = 6. Returning those 5 at 8 gives 90 - 40 = 50 over 10 pieces,
        // back to 5.
        const double wert = AEI.FieldByName(menge).AsFloat() * AEI.FieldByName(mittel).AsFloat() + sign * q * p.epreis;
        AEI.FieldByName(menge).SetAsFloat(berechnet);
        // Once the invoiced quantity is back to 0 there is nothing to average, so the mean is
        // reset rather than divided by zero.
        AEI.FieldByName(mittel).SetAsFloat(berechnet == 0 ? 0 : wert / berechnet);
      }
      AEI.Post();
      if (delivery && side.purchase && !retoure) record_supplier_delivery(vg, nr, p.artikel, q);
    }
    // Reached for temporary articles too: they have no counted stock, but their documents are
    // still tracked.
    if (rules::find_tracking_row(side.tracking, p.artikel, p.uposnr, vg)) {
      edit(side.tracking);
      // Starts from the field as it stands now, which already holds the entry of an earlier
      // position on the same row, and so arrives at the text that was planned and checked.
      side.tracking.FieldByName(field).SetAsString(
          rules::with_entry(side.tracking.FieldByName(field).AsString(), nr, q));
      side.tracking.Post();
    }
  }
  transaction.commit();
}

void TC1Rules::VKcheckBestellt(const std::string& artikel) { check_ordered(sales_side(), artikel); }

// Recomputes the ordered counter from the tracking rows instead of adjusting it, so it can be
// called at any time and repeated without harm. Two operations with 10 and 5 ordered, and 4
// delivered on the first, give 15 - 4 = 11. It moves the tracking table, the header and AEI, so
// callers must not rely on their positions afterwards.
void TC1Rules::check_ordered(const chain_side& side, const std::string& artikel) {
  TVDRTable& tracking = side.tracking;
  double bestellt = 0, geliefert = 0;
  // Searches by the article alone, the leading part of the key, and walks on until the article
  // changes. An article without rows leaves both sums at 0, which also clears a leftover counter.
  for (bool found = tracking.FindKey({TVariant(artikel)});
       found && !tracking.Eof() && tracking.FieldByName("Artikel").AsString() == artikel; tracking.Next()) {
    // Rows whose operation is gone count for nothing: the clean-up removes
    // them with their operation.
    if (!side.header.FindKey({TVariant(tracking.FieldByName(side.operation_field).AsInteger())}) ||
        side.header.FieldByName("Retoure").AsInteger() >= 1)
      continue;
    bestellt += rules::first_quantity(tracking.FieldByName(rules::order_field).AsString());
    geliefert += rules::sum_of_quantities(tracking.FieldByName(rules::delivery_field).AsString());
  }
  // The lookup must stand first, because it puts AEI on the row whose counter is then compared. An
  // equal counter is left alone, which spares a write.
  if (!find_counted_stock(artikel) || AEI.FieldByName(side.ordered).AsFloat() == bestellt - geliefert) return;
  edit(AEI);
  AEI.FieldByName(side.ordered).SetAsFloat(bestellt - geliefert);
  AEI.Post();
}

void TC1Rules::korrVKART(int vg, int uposnr, const std::string& artikel, double /*altanzahl*/, double neuanzahl) {
  renew_order(sales_side(), vg, uposnr, artikel, neuanzahl);
}

// Changes the tracking row only and does not recount the article's ordered counter. The length
// check comes before the edit, so an Abort leaves no row half edited. An untracked position is
// passed over silently.
void TC1Rules::renew_order(const chain_side& side, int vg, int uposnr, const std::string& artikel, double anzahl) {
  if (!rules::find_tracking_row(side.tracking, artikel, uposnr, vg)) return;
  const std::string order =
      rules::renewed_first_entry(side.tracking.FieldByName(rules::order_field).AsString(), anzahl);
  check_tracking_fits(side.tracking, rules::order_field, artikel, order, "den Auftrag des Vorgangs " + IntToStr(vg));
  edit(side.tracking);
  side.tracking.FieldByName(rules::order_field).SetAsString(order);
  side.tracking.Post();
}

void TC1Rules::korrVKARTuposnr(int vg, int altuposnr, const std::string& artikel, int neuuposnr) {
  move_tracking_row(sales_side(), vg, altuposnr, artikel, neuuposnr);
}

// VKgetNumTitel calls this while its own transaction is open, so the two nest. The recount also
// runs when no row was found.
void TC1Rules::move_tracking_row(const chain_side& side, int vg, int altuposnr, const std::string& artikel,
                                 int neuuposnr) {
  data::write_transaction transaction(transaction_database());
  if (rules::find_tracking_row(side.tracking, artikel, altuposnr, vg)) {
    edit(side.tracking);
    side.tracking.FieldByName("UPosNr").SetAsInteger(neuuposnr);
    side.tracking.Post();
  }
  check_ordered(side, artikel);
  transaction.commit();
}

void TC1Rules::deletefromVKART(int vg, int uposnr, const std::string& artikel, double /*anzahl*/) {
  delete_tracking_row(sales_side(), vg, uposnr, artikel);
}

// The recount follows the deletion so that the removed row no longer counts, and it shares the
// transaction so that row and counter cannot drift apart.
void TC1Rules::delete_tracking_row(const chain_side& side, int vg, int uposnr, const std::string& artikel) {
  data::write_transaction transaction(transaction_database());
  if (rules::find_tracking_row(side.tracking, artikel, uposnr, vg)) side.tracking.Delete();
  check_ordered(side, artikel);
  transaction.commit();
}

// The quantities are zeroed first, so an untracked position yields 0 in all three as well as no
// flags, and callers need no separate test. Bits 2, 4 and 8 belong to a_2, a_4 and a_8: confirmed,
// delivered and invoiced.
int TC1Rules::chain_flags(const chain_side& side, int vg, int uposnr, const std::string& artikel, double& a_2,
                          double& a_4, double& a_8) {
  a_2 = a_4 = a_8 = 0;
  if (!rules::find_tracking_row(side.tracking, artikel, uposnr, vg)) return 0;
  const rules::chain_state state = rules::chain_state_of(side.tracking);
  a_2 = state.bestaetigt;
  a_4 = state.geliefert;
  a_8 = state.berechnet;
  return state.flags;
}

int TC1Rules::VKcheckForSchriftlich(int vg, int uposnr, const std::string& artikel, double& a_2, double& a_4,
                                    double& a_8) {
  return chain_flags(sales_side(), vg, uposnr, artikel, a_2, a_4, a_8);
}

// Tells whether a confirmation, a delivery note or an invoice is still due, in that order; one
// open position is enough. An operation without positions reports false for all three.
void TC1Rules::VKneueVorhanden(int vg, bool& bool1, bool& bool2, bool& bool3) {
  bool1 = bool2 = bool3 = false;
  for (const position& p : rules::positions_of(VKPOS, vg)) {
    double a_2 = 0, a_4 = 0, a_8 = 0;
    const int flags = VKcheckForSchriftlich(vg, p.uposnr, p.artikel, a_2, a_4, a_8);
    // A differing quantity counts as open in either direction: 10 confirmed and then changed to 12
    // or to 8 both call for a new confirmation.
    bool1 = bool1 || !(flags & 2) || p.anzahl != a_2;
    bool2 = bool2 || !(flags & 4) || p.anzahl != a_4;
    bool3 = bool3 || !(flags & 8) || p.anzahl != a_8;
  }
}

bool TC1Rules::VKaddAnzahl(int vg, int index, const std::string& upos, const std::string& artikel, double anzahl) {
  return add_to_twin(VKPOS, vg, index, upos, artikel, anzahl);
}

// Adds the quantity to another position with the same article and the same group label, and stops
// at the first one. False means that no quantity was added.
bool TC1Rules::add_to_twin(TVDRTable& positions, int vg, int index, const std::string& upos,
                           const std::string& artikel, double anzahl) {
  for (const position& p : rules::positions_of(positions, vg)) {
    // The index test keeps a position from being its own twin. Labels are compared exactly here,
    // while VKgetNumTitel ignores letter case.
    if (p.artikel != artikel || p.upos != upos || p.index == index) continue;
    if (!positions.FindKey({TVariant(vg), TVariant(p.index)})) return false;
    edit(positions);
    add_to(positions, "Anzahl", anzahl);
    positions.Post();
    return true;
  }
  return false;
}

// Besides counting the groups this renumbers them, so it writes to positions and tracking rows.
// Groups are numbered in order of first appearance: the labels A, B, a, C give 1, 2, 1, 3 and the
// result 3.
int TC1Rules::VKgetNumTitel(int vg) {
  const std::vector<position> positions = rules::positions_by_group("vkpos", vg);
  // Labels differing only in letter case are one group.
  std::vector<std::string> labels;
  const auto place_of = [&](const std::string& upos) {
    const auto at = std::find_if(labels.begin(), labels.end(),
                                 [&](const std::string& label) { return AnsiCompareText(label, upos) == 0; });
    if (at != labels.end()) return static_cast<int>(at - labels.begin()) + 1;
    labels.push_back(upos);
    return static_cast<int>(labels.size());
  };
  data::write_transaction transaction(transaction_database());
  for (const position& p : positions) {
    const int place = place_of(p.upos);
    // Positions already numbered correctly are skipped, so calling this again on an unchanged
    // operation rewrites none of them.
    if (p.uposnr == place) continue;
    // The tracking row is found by the old number, which the list read at the start still holds.
    // Row and position must both change, or the position would lose its chain.
    korrVKARTuposnr(vg, p.uposnr, p.artikel, place);
    if (!VKPOS.FindKey({TVariant(vg), TVariant(p.index)})) continue;
    edit(VKPOS);
    VKPOS.FieldByName("UPosNr").SetAsInteger(place);
    VKPOS.Post();
  }
  transaction.commit();
  return static_cast<int>(labels.size());
}

// Lists the positions that can still be delivered or invoiced, with tab1 and tab2 as the widest
// texts of the leading columns. The groups are renumbered before the positions are read, because
// group breaks and tracking lookups both depend on the current UPosNr.
void TC1Rules::fill_picker(data::list_port& listbox, int vg, int& tab1, int& tab2, bool deliverable) {
  listbox.items().Clear();
  tab1 = tab2 = 0;
  const int groups = VKgetNumTitel(vg);
  const std::vector<position> positions = rules::positions_by_group("vkpos", vg);
  int group = positions.empty() ? 0 : positions.front().uposnr;
  int counter = 0;
  for (const position& p : positions) {
    if (p.uposnr != group) {
      group = p.uposnr;
      counter = 0;
    }
    // Counts skipped positions too, so a label such as 2.3 names the third position of group 2
    // even if the first two are not listed.
    ++counter;
    double bestaetigt = 0, geliefert = 0, berechnet = 0;
    VKcheckForSchriftlich(vg, p.uposnr, p.artikel, bestaetigt, geliefert, berechnet);
    bool listed = false;
    if (deliverable) {
      double nicht_lieferbar = 0;
      // Asks about the remainder only: with 10 ordered and 4 delivered, about 6. The call is made
      // for nicht_lieferbar; its result is not used.
      VKgetLieferfrist(p.artikel, p.anzahl - geliefert, nicht_lieferbar);
      listed = rules::is_deliverable(p.anzahl, geliefert, nicht_lieferbar);
    } else {
      listed = rules::is_invoiceable(p.anzahl, berechnet);
    }
    if (!listed) continue;
    const std::string first = groups < 2 ? p.artikel : IntToStr(group) + "." + IntToStr(counter);
    const std::string line = p.artikel + "\t" + p.bezeichnung;
    // With fewer than two groups the article leads the line and tab2 stays 0. Otherwise the group
    // label is put in front and the article becomes the second column.
    const int item = listbox.items().Add(groups < 2 ? line : first + "\t" + line);
    tab1 = std::max(tab1, listbox.text_width(first));
    if (groups >= 2) tab2 = std::max(tab2, listbox.text_width(p.artikel));
    // The delivery list starts fully selected, the invoice list only with positions that have been
    // delivered at least in part.
    if (deliverable || geliefert != 0) listbox.set_selected(item, true);
  }
}

void TC1Rules::VKmakeLieferbarListe(data::list_port& listbox, int vg, int& tab1, int& tab2) {
  fill_picker(listbox, vg, tab1, tab2, true);
}

void TC1Rules::VKmakeBerechenbarListe(data::list_port& listbox, int vg, int& tab1, int& tab2) {
  fill_picker(listbox, vg, tab1, tab2, false);
}

double TC1Rules::VKistInLieferung(int lnr, const std::string& artikel, int uposnr, int vg) {
  return quantity_in(VKART, rules::delivery_field, lnr, artikel, uposnr, vg);
}

double TC1Rules::VKistInRechnung(int rnr, const std::string& artikel, int uposnr, int vg) {
  return quantity_in(VKART, rules::invoice_field, rnr, artikel, uposnr, vg);
}

double TC1Rules::VKgetgeliefert(const std::string& artikel, int uposnr, int vg) {
  if (!rules::find_tracking_row(VKART, artikel, uposnr, vg)) return 0;
  return rules::sum_of_quantities(VKART.FieldByName(rules::delivery_field).AsString());
}

double TC1Rules::quantity_in(TVDRTable& tracking, const char* field, int nr, const std::string& artikel, int uposnr,
                             int vg) {
  if (!rules::find_tracking_row(tracking, artikel, uposnr, vg)) return 0;
  return rules::quantity_of(tracking.FieldByName(field).AsString(), nr);
}

std::string TC1Rules::VKgetLieferscheinNrn(const std::string& artikel, int uposnr, int vg) {
  if (!rules::find_tracking_row(VKART, artikel, uposnr, vg)) return std::string();
  return getlsnrn(VKART.FieldByName(rules::delivery_field).AsString(), vg);
}

std::string TC1Rules::getlsnrn(const std::string& lieferung, int vg) {
  return shown_deliveries(VKLIEF, delivery_note_kind, lieferung, vg);
}

// Entry 12 with an offset of 1000 and the date 5 March prints as "1012 (5.3.)", and further
// entries follow after a blank. The date is looked up by the plain number; a delivery without a
// document keeps empty brackets. VKgetLiefFromRech reads this format back, so both must change
// together.
std::string TC1Rules::shown_deliveries(TVDRTable& documents, int kind, const std::string& lieferung, int vg) {
  Tartausgang entries;
  const int count = makeartausgang(lieferung, entries);
  const int offset = getOffset(kind);
  std::string text;
  for (int i = 0; i < count; ++i)
    text += " " + IntToStr(entries[i].nr + offset) + " (" + delivery_date(documents, vg, entries[i].nr) + ")";
  return Trim(text);
}

std::string TC1Rules::delivery_date(TVDRTable& documents, int vg, int nr) {
  if (!documents.FindKey({TVariant(vg), TVariant(nr)})) return std::string();
  const TDateTime datum = documents.FieldByName("Datum").AsDateTime();
  return IntToStr(tag(datum)) + "." + IntToStr(monat(datum)) + ".";
}

std::string TC1Rules::VKgetLieferscheinDatum(int vg, int nr) { return delivery_date(VKLIEF, vg, nr); }

bool TC1Rules::getReIstDabei(int re, const std::string& s) { return rules::only_document(s, re); }

bool TC1Rules::VKReIstDabei(int re, const std::string& artikel, int uposnr, int vg) {
  return rules::find_tracking_row(VKART, artikel, uposnr, vg) &&
         getReIstDabei(re, VKART.FieldByName(rules::invoice_field).AsString());
}

// Takes the first position that passes the invoice test and has a delivery, and returns that
// position's first delivery note; 0 when there is none.
int TC1Rules::VKgetLiefFromRech(int vg, int re) {
  for (const position& p : rules::positions_of(VKPOS, vg)) {
    if (!VKReIstDabei(re, p.artikel, p.uposnr, vg)) continue;
    const std::string nummern = VKgetLieferscheinNrn(p.artikel, p.uposnr, vg);
    if (nummern.empty()) continue;
    // Undoes shown_deliveries: from "1012 (5.3.) 1013 (8.3.)" it takes the text before the first
    // bracket, 1012, and an offset of 1000 leads back to the stored number 12.
    return StrToIntDef(Trim(nummern.substr(0, nummern.find('('))), 0) - getOffset(delivery_note_kind);
  }
  return 0;
}

// Copies the listed header fields only, not the positions. The copy gets its own number and
// today's date, and is never a return even if the original was. The result 0 means the original
// does not exist.
int TC1Rules::duplVK(int vg) {
  static constexpr const char* copied[] = {"Kunde",    "KName1",      "KName2",      "KStrasse",    "KPlzOrt",
                                           "KUstIdNr", "KLand",       "LName1",      "LName2",      "LStrasse",
                                           "LPlzOrt",  "Zahlungsart", "KSteuer",     "KPreisstufe", "Versandart",
                                           "Versandkosten", "Verpackung"};
  // A missing original would copy whatever row the header table stands on.
  if (!VK.FindKey({TVariant(vg)})) return 0;
  // Held in memory because Append moves the table off the original. The values match the field
  // names by index.
  std::vector<TVariant> values;
  for (const char* field : copied) values.push_back(VK.FieldByName(field).AsVariant());
  const int nr = getNextVKNr();
  data::write_transaction transaction(transaction_database());
  VK.Append();
  VK.FieldByName("Nr").SetAsInteger(nr);
  VK.FieldByName("Retoure").SetAsInteger(0);
  VK.FieldByName("Datum").SetAsDateTime(Now());
  for (size_t i = 0; i < values.size(); ++i) VK.FieldByName(copied[i]).SetValue(values[i]);
  VK.Post();
  transaction.commit();
  return nr;
}

void TC1Rules::VKspeichern(int /*vg*/) {}
