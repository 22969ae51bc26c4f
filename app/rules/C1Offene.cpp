// Open items of customers: overpayments applied to open invoices, the
// balance recomputed from invoices, receipts and allocations (and from the
// purchase side of a party that is also a supplier), a receipt settling
// its invoices, a returned payment taken back from them, and small readers
// of receipts and invoices.

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/UserMessage.h"
#include "app/data/WriteTransaction.h"
#include "app/rules/C1Rules.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

// An invoice is open while more than 0.004 is left of its claim. The
// difference of two stored amounts carries rounding noise (100 - 99.996 is
// a hair above 0.004), so the limit allows for it.
constexpr double open_tolerance = 0.004 + 1e-9;
// Overpayments smaller than this are not worth applying.
constexpr double least_overpayment = 0.01;
// An invoice this close to its claim counts as settled for dunning.
constexpr double dunning_settled = 0.5;
// Balance changes smaller than this are ignored.
constexpr double least_balance_change = 0.0001;

// Integer keys reach the statements below as literals made here, so each query can be put together
// by plain concatenation.
std::string number(int value) { return vdr::sql_integer_literal(value); }

// The single value of an aggregate query; 0 when it gives no row or NULL.
double single_value(const std::string& sql) {
  const auto query = data::company_query(sql);
  query->Open();
  // A sum over no rows still yields one row, and that row holds NULL. The null test is therefore
  // the one that catches a customer without receipts; the Eof test covers a query that gives no
  // row.
  if (query->Eof() || query->Fields()[0].IsNull()) return 0;
  return query->Fields()[0].AsFloat();
}

// Works on the current row and neither opens nor posts it: the caller calls Edit before and Post
// after. A negative amount takes away.
void add_to(TVDRTable& table, const char* field, double amount) {
  table.FieldByName(field).SetAsFloat(table.FieldByName(field).AsFloat() + amount);
}

}  // namespace

// On true, VKZ stands on the row found, and apply_overpayments edits it without another search. On
// false the cursor has moved to wherever the scan ended, so the caller has to append instead.
bool TC1Rules::find_allocation(int receipt, int rechnung) {
  if (!VKZ.FindKey({TVariant(receipt)})) return false;
  // Rows of one receipt follow each other in the key order, so the scan can stop at the first row
  // of another receipt.
  for (; !VKZ.Eof() && VKZ.FieldByName("Nr").AsInteger() == receipt; VKZ.Next())
    if (VKZ.FieldByName("Rechnung").AsInteger() == rechnung) return true;
  return false;
}

// Each pass pairs the open invoice with the lowest number and the first receipt that still has an
// overpayment, and moves the smaller of the two amounts. With 30 overpaid and invoices 12 and 14
// open by 20 and 50, the first pass moves 20 to invoice 12, the second 10 to invoice 14, and the
// third finds nothing left and returns. It opens no transaction itself; VKaddZ holds one around
// it.
void TC1Rules::apply_overpayments(int ku) {
  const std::string k = number(ku);
  double h = 0;
  do {
    // The sum includes the negative overpayments that addretoure writes. A receipt with 50
    // overpaid and its return with -50 add up to 0, so the loop ends here although the first
    // receipt alone still shows 50.
    if (single_value("SELECT sum(ueberzahlung) FROM vkzst WHERE kunde=" + k) < least_overpayment) return;
    // Queried anew in each pass, because the posts of the previous pass change which invoice comes
    // first. The difference is signed, so an overpaid invoice is not picked.
    const auto invoices = data::company_query(
        "SELECT a.vorgang, a.nr, a.forderung, a.bezahlt, b.kunde FROM vkrech a, vk b WHERE ((a.forderung-a.bezahlt)>" +
        vdr::sql_float_literal(open_tolerance) + ")AND(a.vorgang=b.nr)AND(b.kunde=" + k + ") ORDER BY a.nr");
    invoices->Open();
    if (invoices->Eof()) return;
    const int vorgang = invoices->FieldByName("vorgang").AsInteger();
    const int rechnung = invoices->FieldByName("nr").AsInteger();
    const double open = invoices->FieldByName("forderung").AsFloat() - invoices->FieldByName("bezahlt").AsFloat();

    const auto receipts =
        data::company_query("SELECT nr, ueberzahlung FROM vkzst WHERE (kunde=" + k + ") ORDER BY nr");
    receipts->Open();
    while (!receipts->Eof() && receipts->FieldByName("ueberzahlung").AsFloat() < least_overpayment) receipts->Next();
    if (receipts->Eof()) return;
    const int receipt = receipts->FieldByName("nr").AsInteger();
    // Moves the table itself to the receipt, since the query above only reads. The overpayment
    // used for the booking is then taken from this row.
    if (!VKZST.FindKey({TVariant(receipt)})) return;

    // The smaller amount keeps both sides from going below zero. It also decides whether the loop
    // goes on: an invoice with 0.006 open takes 0.006, and as that is less than 0.01 this is the
    // last pass.
    h = std::min(open, VKZST.FieldByName("Ueberzahlung").AsFloat());
    VKZST.Edit();
    add_to(VKZST, "Ueberzahlung", -h);
    VKZST.Post();
    if (VKRECH.FindKey({TVariant(vorgang), TVariant(rechnung)})) {
      VKRECH.Edit();
      add_to(VKRECH, "Bezahlt", h);
      VKRECH.Post();
    }
    // A receipt that already pays this invoice gets the amount added to its existing row rather
    // than a second row. Paid and credited grow by the same h, so the discount kept in
    // Betragskonto still equals their difference.
    if (find_allocation(receipt, rechnung)) {
      VKZ.Edit();
      add_to(VKZ, "Betraggezahlt", h);
      add_to(VKZ, "Betragangerechnet", h);
    } else {
      // An applied overpayment carries no discount, so paid and credited are the same amount in
      // the new row.
      VKZ.Append();
      VKZ.FieldByName("Nr").SetAsInteger(receipt);
      VKZ.FieldByName("Rechnung").SetAsInteger(rechnung);
      VKZ.FieldByName("Betraggezahlt").SetAsFloat(h);
      VKZ.FieldByName("Betragskonto").SetAsFloat(0);
      VKZ.FieldByName("Betragangerechnet").SetAsFloat(h);
    }
    VKZ.Post();
  } while (h >= least_overpayment);
}

// Sets Bezahlt from the sum of the allocations instead of adding to it, so a second run gives the
// same result. An invoice without an allocation forms no group and keeps the amount it has.
void TC1Rules::rewrite_paid_amounts(int ku) {
  const std::string k = number(ku);
  const auto sales = data::company_query(
      "SELECT c.vorgang, a.rechnung, sum(a.betragangerechnet) FROM vkz a, vkzst b, vkrech c "
      "WHERE (b.kunde=" + k + ") AND (a.nr=b.nr) AND (a.rechnung=c.nr) GROUP BY c.vorgang, a.rechnung");
  for (sales->Open(); !sales->Eof(); sales->Next()) {
    const int rechnung = sales->Fields()[1].AsInteger();
    // The key of an invoice is its operation followed by its number, which is why the query groups
    // by both.
    if (!VKRECH.FindKey({TVariant(sales->Fields()[0].AsInteger()), TVariant(rechnung)})) continue;
    VKRECH.Edit();
    VKRECH.FieldByName("Bezahlt").SetAsFloat(sales->Fields()[2].AsFloat());
    VKRECH.Post();
    // With a claim of 100 and 99.60 paid, 0.40 is left and the dunning row is marked as done. This
    // step only ever sets the mark; settle_receipt can also remove it.
    const double left = VKRECH.FieldByName("Forderung").AsFloat() - std::fabs(VKRECH.FieldByName("Bezahlt").AsFloat());
    if (left < dunning_settled && MAHN.FindKey({TVariant(rechnung)})) {
      MAHN.Edit();
      MAHN.FieldByName("Erledigt").SetAsBoolean(true);
      MAHN.Post();
    }
  }
  // The same party number is looked up as supplier here. Payments on purchases have no separate
  // discount to consider, so their plain sum becomes the paid amount.
  const auto purchases = data::company_query(
      "SELECT c.vorgang, a.rechnung, sum(a.zahlung) FROM ekz a, ekrech c "
      "WHERE (a.lieferant=" + k + ") AND (a.rechnung=c.nr) GROUP BY c.vorgang, a.rechnung");
  for (purchases->Open(); !purchases->Eof(); purchases->Next()) {
    if (!EKRECH.FindKey({TVariant(purchases->Fields()[0].AsInteger()), TVariant(purchases->Fields()[1].AsInteger())}))
      continue;
    EKRECH.Edit();
    EKRECH.FieldByName("Bezahlt").SetAsFloat(purchases->Fields()[2].AsFloat());
    EKRECH.Post();
  }
}

// The overpayments have to be applied first, because the sums that follow read the receipts and
// allocations it posts. The balance is computed from scratch, so it also replaces whatever
// addsaldo added up before. A number below 1 is no customer and does nothing.
void TC1Rules::VKaddZ(int ku) {
  if (ku < 1) return;
  data::write_transaction transaction(transaction_database());
  apply_overpayments(ku);

  const std::string k = number(ku);
  const double claims =
      single_value("SELECT SUM(forderung) FROM vkrech a, vk b WHERE (b.kunde=" + k + ")AND(b.nr=a.vorgang)");
  const double overpaid = single_value("SELECT SUM(ueberzahlung) FROM vkzst WHERE kunde=" + k);
  const double allocated =
      single_value("SELECT sum(b.betragangerechnet) FROM vkzst a, vkz b WHERE (a.nr=b.nr) AND (a.kunde=" + k + ")");
  // Payments to the supplier minus his claims: 80 paid on claims of 100 gives -20, which lowers
  // what the party owes.
  const double supplier = single_value("SELECT sum(zahlung) FROM ekz WHERE (lieferant=" + k + ")") -
                          single_value("SELECT SUM(forderung) FROM ekrech a, ek b WHERE (b.lieferant=" + k +
                                       ")AND(b.nr=a.vorgang)");
  if (KK.FindKey({TVariant(ku)})) {
    KK.Edit();
    // Claims of 500 with 20 overpaid and 300 allocated leave 180; a supplier side of -20 brings
    // the balance to 160. Overpayments count separately because they are not part of an
    // allocation.
    KK.FieldByName("Saldo").SetAsFloat(claims - overpaid - allocated + (ungleich(supplier, 0) ? supplier : 0));
    KK.Post();
  }
  // The balance above does not read Bezahlt, so the paid amounts can be rewritten after it.
  // addretoure relies on this step having run when it asks VKgetOffen for the open amount.
  rewrite_paid_amounts(ku);
  transaction.commit();
  refresh_view("KK");
}

// betrag is what was credited to the customer and is therefore subtracted: a balance of 180 and a
// betrag of 30 give 150, while a negative betrag raises the balance. An unknown customer is passed
// over without a message.
void TC1Rules::addsaldo(int kunde, double betrag) {
  if (std::fabs(betrag) < least_balance_change) return;
  if (!KK.FindKey({TVariant(kunde)})) return;
  post_pending_view("KK");
  KK.Edit();
  add_to(KK, "Saldo", -betrag);
  KK.Post();
  refresh_view("KK");
}

// An unknown invoice gives 0, the same as a settled one. An overpaid invoice gives a negative
// result: a claim of 100 with 120 paid returns -20.
double TC1Rules::VKgetOffen(int renr) {
  const auto query = data::company_query("SELECT forderung, bezahlt FROM vkrech WHERE nr=" + number(renr));
  query->Open();
  if (query->Eof()) return 0;
  return query->Fields()[0].AsFloat() - std::fabs(query->Fields()[1].AsFloat());
}

// Adds up the money only, without the discounts, and gives 0 for a receipt that has no allocation.
double TC1Rules::VKZSTsumbezahlt(int nr) {
  return single_value("SELECT sum(betraggezahlt) FROM vkz WHERE nr=" + number(nr));
}

// Asks by query and so leaves the position of VKZ alone, unlike find_allocation, which moves it.
bool TC1Rules::isReInZ(int nr, int re) {
  const auto query =
      data::company_query("SELECT nr FROM vkz WHERE (nr=" + number(nr) + ")AND(rechnung=" + number(re) + ")");
  query->Open();
  return !query->Eof();
}

// Uses the same limit as apply_overpayments, so both agree on which invoices are open. Two
// invoices 12 and 14 with 20 and 50 left return 2, with re = 12 and ford = 70; without an open
// invoice all three are 0.
int TC1Rules::VKgetNumOffeneRechnungen(int ku, int& re, double& ford) {
  const auto query = data::company_query(
      "SELECT a.nr, b.kunde, a.datum, (a.forderung-a.bezahlt) FROM vkrech a, vk b WHERE (a.vorgang=b.nr) AND "
      "((a.forderung-a.bezahlt)>" + vdr::sql_float_literal(open_tolerance) + ") AND (b.kunde=" + number(ku) +
      ") ORDER BY a.nr");
  int count = 0;
  re = 0;
  ford = 0;
  for (query->Open(); !query->Eof(); query->Next()) {
    // The counter is tested before it is raised, so only the first row sets re, which by the sort
    // order is the lowest number.
    if (count++ == 0) re = query->Fields()[0].AsInteger();
    ford += query->Fields()[3].AsFloat();
  }
  return count;
}

// Takes the exchange difference for receipts of kind 6, whereas apply_overpayments and VKaddZ sum
// the stored overpayment for every kind. The results can therefore differ for the same customer.
double TC1Rules::getueberzahlt(int ku) {
  // A receipt of kind 6 was paid in a foreign currency: what it overpaid is
  // its exchange difference beyond the amount.
  constexpr int foreign_currency = 6;
  const auto query =
      data::company_query("SELECT art, kursdiff, betrag, ueberzahlung FROM vkzst WHERE kunde=" + number(ku));
  double sum = 0;
  for (query->Open(); !query->Eof(); query->Next())
    sum += query->Fields()[0].AsInteger() == foreign_currency
               ? query->Fields()[1].AsFloat() - query->Fields()[2].AsFloat()
               : query->Fields()[3].AsFloat();
  return sum;
}

// The customer comes from the invoice of the receipt's first allocation, not from the receipt's
// own row. A receipt without an allocation, or one whose invoice is not found, gives 0. The call
// moves VKZ.
int TC1Rules::VKgetZKunde(int zenr) {
  if (!VKZ.FindKey({TVariant(zenr)})) return 0;
  const auto query = data::company_query("SELECT b.kunde FROM vkrech a, vk b WHERE (a.nr=" +
                                         number(VKZ.FieldByName("Rechnung").AsInteger()) + ")AND(a.vorgang=b.nr)");
  query->Open();
  return query->Eof() ? 0 : query->Fields()[0].AsInteger();
}

// Only the first eight characters count, because a BIC of eleven adds three for the branch:
// "abcddeffxxx" searches for "ABCDDEFF%". A shorter text is used whole, and the first row that
// matches supplies the name.
std::string TC1Rules::getBankFromBIC(const std::string& bic) {
  const auto query = data::company_query("SELECT bank FROM ibk WHERE bic LIKE " +
                                         vdr::sql_string_literal(UpperCase(bic.substr(0, 8)) + "%"));
  query->Open();
  return query->Eof() ? std::string() : query->Fields()[0].AsString();
}

// What the invoice owed before the allocation with this index: the claim less the credits of all
// rows with a lower index, from whichever receipt. With a claim of 100 and credits of 40 at index
// 3 and 60 at index 7, index 3 gives 100 and index 7 gives 60. The row's own credit stays out, so
// a receipt can be settled again from the same starting amount.
double TC1Rules::VKgetOffen2(int /*nr*/, int index, int renr) {
  double open = single_value("SELECT forderung FROM vkrech WHERE nr=" + number(renr));
  const auto rows = data::company_query("SELECT * FROM vkz WHERE rechnung=" + number(renr));
  for (rows->Open(); !rows->Eof(); rows->Next())
    if (rows->FieldByName("Index").AsInteger() < index) open -= rows->FieldByName("Betragangerechnet").AsFloat();
  return open;
}

// Sums what the receipt's invoices owed before each of its rows, so the credits already in those
// rows do not reduce their own share.
double TC1Rules::VKZSTsumoffen(int nr) {
  const auto rows = data::company_query("SELECT * FROM vkz WHERE nr=" + number(nr));
  double sum = 0;
  for (rows->Open(); !rows->Eof(); rows->Next())
    sum += VKgetOffen2(nr, rows->FieldByName("Index").AsInteger(), rows->FieldByName("Rechnung").AsInteger());
  return sum;
}

// For each allocation, split gets the open amount and returns the credit and the discount
// contained in it. Rows come in key order, and split may carry a remainder from one to the next.
// Invoice and customer balance receive only the difference from the former credit, so repeating a
// call with the same split moves nothing.
void TC1Rules::settle_receipt(int nr, const std::function<std::pair<double, double>(double open)>& split) {
  if (!VKZST.FindKey({TVariant(nr)})) return;
  const int kunde = VKZST.FieldByName("Kunde").AsInteger();
  data::write_transaction transaction(transaction_database());
  double change = 0;
  for (bool row = VKZ.FindKey({TVariant(nr)}); row && !VKZ.Eof() && VKZ.FieldByName("Nr").AsInteger() == nr;
       VKZ.Next()) {
    const int rechnung = VKZ.FieldByName("Rechnung").AsInteger();
    const auto [credited, discount] = split(VKgetOffen2(nr, VKZ.FieldByName("Index").AsInteger(), rechnung));
    // Must be computed before the row is overwritten, as the old credit is gone afterwards. A
    // credit of 100 in place of 60 moves 40; a smaller credit than before gives a negative amount.
    const double moved = credited - VKZ.FieldByName("Betragangerechnet").AsFloat();
    VKZ.Edit();
    VKZ.FieldByName("Betragangerechnet").SetAsFloat(credited);
    VKZ.FieldByName("Betragskonto").SetAsFloat(discount);
    // The credit is money and discount together: 100 credited with a discount of 3 means 97 paid.
    VKZ.FieldByName("Betraggezahlt").SetAsFloat(credited - discount);
    VKZ.Post();
    // Counted before the invoice is looked up, so the customer's balance follows the allocation
    // even when its invoice is not found.
    change += moved;
    const auto invoice = data::company_query("SELECT vorgang FROM vkrech WHERE nr=" + number(rechnung));
    invoice->Open();
    if (invoice->Eof() || !VKRECH.FindKey({TVariant(invoice->Fields()[0].AsInteger()), TVariant(rechnung)})) continue;
    // Adding the difference, rather than setting the credit, keeps what other receipts have paid
    // on the same invoice.
    VKRECH.Edit();
    add_to(VKRECH, "Bezahlt", moved);
    VKRECH.Post();
    // Less credited than before can open a settled invoice again.
    const double left = VKRECH.FieldByName("Forderung").AsFloat() - std::fabs(VKRECH.FieldByName("Bezahlt").AsFloat());
    // Posts only when the mark would change. With 0.40 left it becomes done, with 10 left it is
    // taken away again.
    if (MAHN.FindKey({TVariant(rechnung)}) && MAHN.FieldByName("Erledigt").AsBoolean() != (left < dunning_settled)) {
      MAHN.Edit();
      MAHN.FieldByName("Erledigt").SetAsBoolean(left < dunning_settled);
      MAHN.Post();
    }
  }
  // One change of the balance for all rows, made before the commit so that it belongs to the same
  // transaction as the allocations.
  addsaldo(kunde, change);
  transaction.commit();
}

// skonto is a fraction, not a percentage. With 200 open and 0.03, the invoice is credited with
// 200, of which 6 are discount and 194 paid. Every invoice of the receipt is settled in full.
void TC1Rules::VKZsetbezahlt(int nr, double skonto) {
  settle_receipt(nr, [skonto](double open) { return std::pair{open, open * skonto}; });
}

// Spreads the money over the invoices in row order. Two invoices with 100 open each and biszu 190
// give 0.95 paid per unit of credit. With 120 to spread, the first takes 95 and is credited with
// 100; the remaining 25 credit the second with 26.32, of which 1.32 is discount.
void TC1Rules::VKZsetbezahltA(int nr, double zuverteilen, double biszu) {
  if (biszu <= 0) return;
  // biszu settles everything the invoices still owe, so every unit paid
  // credits open / biszu; beyond the open total there is no discount.
  const double open_total = VKZSTsumoffen(nr);
  // A biszu above the open total is cut down to it, so 250 for 200 open gives a ratio of 1 and no
  // discount. The limit cannot be negative, which the clamp below needs.
  const double limit = std::min(biszu, std::max(open_total, 0.0));
  const double paid_per_credit = open_total > 0 ? limit / open_total : 1;
  // Money beyond the limit is not spread, and a negative amount counts as nothing.
  double left = std::clamp(zuverteilen, 0.0, limit);
  // left is captured by reference because each invoice takes its share from it before the next one
  // is asked.
  settle_receipt(nr, [&](double open) {
    // Nothing to credit on an invoice that owes nothing. Returning zeros also takes back a credit
    // the row had before, and the ratio test guards the division below.
    if (open <= 0 || paid_per_credit <= 0) return std::pair{0.0, 0.0};
    const double due = open * paid_per_credit;
    if (left >= due) {
      left -= due;
      return std::pair{open, open - due};
    }
    // The money no longer covers this invoice, so it is turned into credit at the same ratio. The
    // invoices after it find left at 0 and get no credit.
    const double credited = left / paid_per_credit;
    const double paid = left;
    left = 0;
    return std::pair{credited, credited - paid};
  });
}

// Books a second receipt with the signs reversed instead of changing the first. The result is the
// number of the new receipt, or 0 when the receipt is unknown or was returned before.
int TC1Rules::addretoure(int nr, TDateTime dat, double retgeb) {
  const std::string n = number(nr);
  if (!VKZST.FindKey({TVariant(nr)})) return 0;
  // The dunning rows written at the end carry the number of the returned receipt in Z, and that is
  // how a second return of the same payment is noticed.
  const auto dunned = data::company_query("SELECT re FROM mahn WHERE z=" + n);
  dunned->Open();
  if (!dunned->Eof()) {
    data::show_user_message("Die Zahlung " + IntToStr(nr) + " wurde bereits als Retoure gebucht.");
    return 0;
  }
  const TDateTime datum = dat == 0 ? Date() : dat;
  std::string currency;
  const double factor = wf(datum, currency);
  // The fee is typed in the currency of the return date.
  const double fee = factor > 0 ? retgeb / factor : retgeb;
  // Everything needed from the old receipt is read into variables now, because Append makes the
  // new row the current one and its fields would be read instead.
  const int kunde = VKZST.FieldByName("Kunde").AsInteger();
  const int art = VKZST.FieldByName("Art").AsInteger();
  const auto field = [&](const char* name) { return VKZST.FieldByName(name).AsFloat(); };
  const double betrag = field("Betrag"), kursdiff = field("Kursdiff"), ueberzahlung = field("Ueberzahlung"),
               geb_stpfl = field("Geb_stpfl"), geb_stfrei = field("Geb_stfrei"), zinsen = field("Zinsen");
  // Filled in the order of the names in copied; the loop that writes them back pairs both by
  // index.
  std::vector<TVariant> kept;
  static constexpr const char* copied[] = {"Beleg", "ZMnr", "ZMablauf", "ZMkto", "ZMbank", "Exported"};
  for (const char* name : copied) kept.push_back(VKZST.FieldByName(name).AsVariant());

  struct allocation {
    int rechnung;
    double gezahlt, skonto, angerechnet;
  };
  std::vector<allocation> allocations;
  // Allocations of no weight are not taken back.
  for (bool row = VKZ.FindKey({TVariant(nr)}); row && !VKZ.Eof() && VKZ.FieldByName("Nr").AsInteger() == nr;
       VKZ.Next())
    if (std::fabs(VKZ.FieldByName("Betragangerechnet").AsFloat()) > least_overpayment)
      allocations.push_back({VKZ.FieldByName("Rechnung").AsInteger(), VKZ.FieldByName("Betraggezahlt").AsFloat(),
                             VKZ.FieldByName("Betragskonto").AsFloat(),
                             VKZ.FieldByName("Betragangerechnet").AsFloat()});

  const int neu = VKgetNextZNr();
  data::write_transaction transaction(transaction_database());
  VKZST.Append();
  VKZST.FieldByName("Nr").SetAsInteger(neu);
  VKZST.FieldByName("Datum").SetAsDateTime(datum);
  VKZST.FieldByName("Kunde").SetAsInteger(kunde);
  // The fee raises what flows back: 100 received and a fee of 5 give -105. The same 5 goes into
  // Geb_stfrei, while the allocations take back only their own amounts.
  VKZST.FieldByName("Betrag").SetAsFloat(-(betrag + fee));
  VKZST.FieldByName("Art").SetAsInteger(1);
  for (size_t i = 0; i < kept.size(); ++i) VKZST.FieldByName(copied[i]).SetValue(kept[i]);
  VKZST.FieldByName("Kursdiff").SetAsFloat(-kursdiff);
  VKZST.FieldByName("Ueberzahlung").SetAsFloat(-ueberzahlung);
  VKZST.FieldByName("Geb_stpfl").SetAsFloat(-geb_stpfl);
  VKZST.FieldByName("Geb_stfrei").SetAsFloat(-(geb_stfrei + fee));
  VKZST.FieldByName("Zinsen").SetAsFloat(-zinsen);
  VKZST.Post();
  for (const allocation& a : allocations) {
    VKZ.Append();
    VKZ.FieldByName("Nr").SetAsInteger(neu);
    VKZ.FieldByName("Rechnung").SetAsInteger(a.rechnung);
    // The reversed row cancels the first one in every sum over the invoice: a credit of 100 and
    // one of -100 leave 0.
    VKZ.FieldByName("Betraggezahlt").SetAsFloat(-a.gezahlt);
    VKZ.FieldByName("Betragskonto").SetAsFloat(-a.skonto);
    VKZ.FieldByName("Betragangerechnet").SetAsFloat(-a.angerechnet);
    VKZ.Post();
  }
  // Has to run after the reversed allocations are posted, so that its sums include them, and
  // before the dunning rows, because VKgetOffen reads the Bezahlt it rewrites.
  VKaddZ(kunde);
  // The dunning table has no posting-error handler: a failed post leaves
  // its insert pending unless cancelled here.
  try {
    bool first = true;
    for (const allocation& a : allocations) {
      // MAHN is found by invoice number alone, so an earlier reminder for the invoice is replaced
      // by the new one.
      if (MAHN.FindKey({TVariant(a.rechnung)})) MAHN.Delete();
      MAHN.Append();
      MAHN.FieldByName("Re").SetAsInteger(a.rechnung);
      MAHN.FieldByName("Kunde").SetAsInteger(kunde);
      MAHN.FieldByName("Verzug").SetAsDateTime(datum);
      // The reminder asks for what the return left open on the invoice.
      MAHN.FieldByName("Ebetr").SetAsFloat(VKgetOffen(a.rechnung));
      MAHN.FieldByName("Erledigt").SetAsBoolean(false);
      MAHN.FieldByName("Faellig").SetAsBoolean(true);
      MAHN.FieldByName("Retoure").SetAsInteger(art);
      // The fee is charged once: with three invoices and a fee of 5 the rows get 5, 0 and 0.
      MAHN.FieldByName("Retourengebuehr").SetAsFloat(first ? fee : 0);
      MAHN.FieldByName("Z").SetAsInteger(nr);
      MAHN.Post();
      first = false;
    }
  } catch (...) {
    MAHN.Cancel();
    throw;
  }
  transaction.commit();
  refresh_view("VKZST");
  refresh_view("MAHN");
  return neu;
}

// A kunr of at least 1 lists the invoices of that customer and vg is ignored; otherwise those of
// operation vg are listed. The difference is taken without its sign, so an invoice of 100 with 110
// paid appears as well. Number 12 with an offset of 1000 is listed as "1012", and a reader has to
// take the offset off again to find the invoice.
void TC1Rules::makeOffeneRechnungenList(TStrings& list, int kunr, int vg) {
  // The shown invoice number carries the firm's offset for invoices.
  constexpr int invoice_offset_kind = 73;
  constexpr double shown_open = 0.005;
  const auto query = data::company_query(
      kunr >= 1 ? "SELECT a.nr, a.forderung, a.bezahlt FROM vkrech a, vk b WHERE (a.vorgang=b.nr)AND(b.kunde=" +
                      number(kunr) + ") ORDER BY a.nr"
                : "SELECT nr, forderung, bezahlt FROM vkrech WHERE vorgang=" + number(vg) + " ORDER BY nr");
  const int offset = getOffset(invoice_offset_kind);
  list.Clear();
  for (query->Open(); !query->Eof(); query->Next())
    if (std::fabs(query->Fields()[1].AsFloat() - std::fabs(query->Fields()[2].AsFloat())) > shown_open)
      list.Add(std::to_string(query->Fields()[0].AsInteger() + offset));
}

std::string TC1Rules::VKgetLastUpos(int vg) {
  const auto rows = data::company_query("SELECT * FROM vkpos WHERE nr=" + number(vg));
  // Starts below 0 so that a position with index 0 counts. The highest index decides, not the
  // order of the rows, and an operation without positions gives an empty text.
  int last = -1;
  std::string upos;
  for (rows->Open(); !rows->Eof(); rows->Next()) {
    const int index = rows->FieldByName("Index").AsInteger();
    if (index > last) {
      last = index;
      upos = rows->FieldByName("UPos").AsString();
    }
  }
  return upos;
}
