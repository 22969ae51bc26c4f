// Open items: overpayments applied to open invoices, the balance of a
// customer who may also be a supplier, balance moves, the readers of
// receipts and invoices, a receipt settling or spreading an amount over its
// invoices, a returned payment, and a party's turnover.

#include <string>
#include <vector>

#include "app/data/CompanyData.h"
#include "app/data/ViewPort.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "app/rules/tests/Seed.h"
#include "platform/rtl/DateTime.h"

namespace {

using namespace rules_test;

// Follows money between receipts, invoices, dunning rows and the customer's balance. The helpers
// append bare table records, so the seed itself has to keep amounts consistent across tables;
// TC1's methods then move them, and the tests read back all the places one booking touches. Each
// customer from 300 on carries one situation, and operation, invoice and receipt numbers are built
// from the customer's, which keeps the tests out of each other's way. Two tests make a post fail
// halfway to show that a booking is kept whole or not at all.
void invoice(TC1& c1, int vorgang, int nr, double forderung, double bezahlt, TDateTime datum = 0) {
  c1.VKRECH.Append();
  c1.VKRECH.FieldByName("Vorgang").SetAsInteger(vorgang);
  c1.VKRECH.FieldByName("Nr").SetAsInteger(nr);
  c1.VKRECH.FieldByName("Forderung").SetAsFloat(forderung);
  c1.VKRECH.FieldByName("Bezahlt").SetAsFloat(bezahlt);
  if (datum > 0) c1.VKRECH.FieldByName("Datum").SetAsDateTime(datum);
  c1.VKRECH.Post();
}

// Ueberzahlung is the part of betrag not yet credited to an invoice. Nothing is allocated here;
// that takes separate allocation rows.
void receipt(TC1& c1, int nr, int kunde, double betrag, double ueberzahlung) {
  c1.VKZST.Append();
  c1.VKZST.FieldByName("Nr").SetAsInteger(nr);
  c1.VKZST.FieldByName("Kunde").SetAsInteger(kunde);
  c1.VKZST.FieldByName("Betrag").SetAsFloat(betrag);
  c1.VKZST.FieldByName("Art").SetAsInteger(1);
  c1.VKZST.FieldByName("Ueberzahlung").SetAsFloat(ueberzahlung);
  c1.VKZST.Post();
}

void set_receipt(TC1& c1, int nr, const char* field, double value) {
  // Leaves just this helper when the receipt is missing; the caller carries on.
  ASSERT_TRUE(c1.VKZST.FindKey({TVariant(nr)}));
  c1.VKZST.Edit();
  c1.VKZST.FieldByName(field).SetAsFloat(value);
  c1.VKZST.Post();
}

// An allocation keeps three amounts: money paid, discount granted and their sum, which is credited
// to the invoice. Here the discount is 0, so paid and credited are equal. The invoice's Bezahlt is
// not touched and must be given to match.
void allocation(TC1& c1, int receipt_nr, int rechnung, double betrag) {
  c1.VKZ.Append();
  c1.VKZ.FieldByName("Nr").SetAsInteger(receipt_nr);
  c1.VKZ.FieldByName("Rechnung").SetAsInteger(rechnung);
  c1.VKZ.FieldByName("Betraggezahlt").SetAsFloat(betrag);
  c1.VKZ.FieldByName("Betragskonto").SetAsFloat(0);
  c1.VKZ.FieldByName("Betragangerechnet").SetAsFloat(betrag);
  c1.VKZ.Post();
}

// Dunning rows are found by invoice number; this one starts out unsettled.
void dunning_row(TC1& c1, int re, int kunde) {
  c1.MAHN.Append();
  c1.MAHN.FieldByName("Re").SetAsInteger(re);
  c1.MAHN.FieldByName("Kunde").SetAsInteger(kunde);
  c1.MAHN.FieldByName("Erledigt").SetAsBoolean(false);
  c1.MAHN.Post();
}

// Returns the purchase invoice's number, which the table gives.
int purchase_invoice(TC1& c1, int vorgang, double forderung, TDateTime datum = 0) {
  c1.EKRECH.Append();
  c1.EKRECH.FieldByName("Vorgang").SetAsInteger(vorgang);
  c1.EKRECH.FieldByName("Forderung").SetAsFloat(forderung);
  c1.EKRECH.FieldByName("Bezahlt").SetAsFloat(0);
  if (datum > 0) c1.EKRECH.FieldByName("Datum").SetAsDateTime(datum);
  c1.EKRECH.Post();
  // After Post the table still stands on the new row, so the number it was given can be read from
  // there.
  return c1.EKRECH.FieldByName("Nr").AsInteger();
}

// Records the payment alone. The purchase invoice's Bezahlt stays 0 until VKaddZ works it out.
void supplier_payment(TC1& c1, int rechnung, int lieferant, double zahlung) {
  c1.EKZ.Append();
  c1.EKZ.FieldByName("Rechnung").SetAsInteger(rechnung);
  c1.EKZ.FieldByName("Lieferant").SetAsInteger(lieferant);
  c1.EKZ.FieldByName("Zahlung").SetAsFloat(zahlung);
  c1.EKZ.Post();
}

// Turnover is counted from these net amounts, not from the invoice's gross claim: 100 net belongs
// to a claim of 119.
void vat_line(TVDRTable& lines, int re, double netto) {
  lines.Append();
  lines.FieldByName("Nr").SetAsInteger(re);
  lines.FieldByName("Art").SetAsInteger(1);
  lines.FieldByName("Satz").SetAsFloat(0.19);
  lines.FieldByName("Netto").SetAsFloat(netto);
  lines.Post();
}

// Serves both sides: a purchase operation so marked is a return from a customer, a sales operation
// a return to a supplier.
void set_return(TVDRTable& operations, int nr, int retoure) {
  ASSERT_TRUE(operations.FindKey({TVariant(nr)}));
  operations.Edit();
  operations.FieldByName("Retoure").SetAsInteger(retoure);
  operations.Post();
}

double saldo(TC1& c1, int kunde) {
  // A missing customer gives a figure no test expects, so it cannot pass for a balance of 0.
  return c1.KK.FindKey({TVariant(kunde)}) ? c1.KK.FieldByName("Saldo").AsFloat() : -999999;
}

double paid(TC1& c1, int vorgang, int nr) {
  // Invoices are keyed by operation and number, so both are needed. The -1 tells a missing invoice
  // from an unpaid one.
  return c1.VKRECH.FindKey({TVariant(vorgang), TVariant(nr)}) ? c1.VKRECH.FieldByName("Bezahlt").AsFloat() : -1;
}

// Index of the allocation of receipt_nr to rechnung; -1 when none.
int allocation_index(TC1& c1, int receipt_nr, int rechnung) {
  // The key begins with the receipt number, so searching by it alone lands on the receipt's first
  // row. The loop then runs while the number stays the same, which relies on the table being in
  // key order.
  if (!c1.VKZ.FindKey({TVariant(receipt_nr)})) return -1;
  for (; !c1.VKZ.Eof() && c1.VKZ.FieldByName("Nr").AsInteger() == receipt_nr; c1.VKZ.Next())
    if (c1.VKZ.FieldByName("Rechnung").AsInteger() == rechnung) return c1.VKZ.FieldByName("Index").AsInteger();
  return -1;
}

double overpayment(TC1& c1, int nr) {
  return c1.VKZST.FindKey({TVariant(nr)}) ? c1.VKZST.FieldByName("Ueberzahlung").AsFloat() : -1;
}

bool settled(TC1& c1, int re) {
  // False covers both an unsettled row and no row; tests that must tell them apart call FindKey
  // themselves.
  return c1.MAHN.FindKey({TVariant(re)}) && c1.MAHN.FieldByName("Erledigt").AsBoolean();
}

// The allocations of a receipt in key order: invoice and amount credited.
std::vector<std::pair<int, double>> allocations(TC1& c1, int receipt_nr) {
  std::vector<std::pair<int, double>> rows;
  if (!c1.VKZ.FindKey({TVariant(receipt_nr)})) return rows;
  for (; !c1.VKZ.Eof() && c1.VKZ.FieldByName("Nr").AsInteger() == receipt_nr; c1.VKZ.Next())
    rows.emplace_back(c1.VKZ.FieldByName("Rechnung").AsInteger(), c1.VKZ.FieldByName("Betragangerechnet").AsFloat());
  return rows;
}

// Keeps posts and refreshes in one list, so that a test can also check their order.
class recording_view_port : public data::view_port {
 public:
  void refresh(const std::string& table) override { calls.push_back("refresh " + table); }
  void post_pending(const std::string& table) override { calls.push_back("post " + table); }
  std::vector<std::string> calls;
};

class OpenItems : public company_suite<OpenItems> {
 public:
  static void seed(TC1& c1) {
    for (int nr : {300, 301, 302, 303, 304, 305, 306, 307, 308, 309}) party(c1, nr, 1, "Kunde " + IntToStr(nr));
    // 300: one overpayment of 30 and two open invoices of 20, entered with
    // the higher number first, and their dunning rows.
    sales_operation(c1, 3000, 300, 1);
    invoice(c1, 3000, 30012, 20, 0);
    invoice(c1, 3000, 30011, 20, 0);
    dunning_row(c1, 30011, 300);
    dunning_row(c1, 30012, 300);
    receipt(c1, 3001, 300, 30, 30);
    // 301: the only invoice lacks 0.004 of its claim: not open.
    sales_operation(c1, 3010, 301, 1);
    // 100 - 99.996 leaves 0.004 open. No receipt stands behind the 99.996, which matters for the
    // balance expected later.
    invoice(c1, 3010, 30111, 100, 99.996);
    receipt(c1, 3011, 301, 5, 5);
    // 302: an overpayment of 0.008 is not worth applying.
    sales_operation(c1, 3020, 302, 1);
    invoice(c1, 3020, 30211, 50, 0);
    receipt(c1, 3021, 302, 0.008, 0.008);
    // 303 is also a supplier: purchase invoice 50, paid 20.
    purchase_operation(c1, 3030, 303, 1);
    // The inner call runs first and supplies the invoice number the payment refers to.
    supplier_payment(c1, purchase_invoice(c1, 3030, 50), 303, 20);
    // 304: an older receipt without overpayment and a newer one of 15; the
    // invoice ends 0.3 short of its claim.
    sales_operation(c1, 3040, 304, 1);
    // Open are 40.3 - 25 = 15.3, of which the newer receipt's 15 leaves 0.3.
    invoice(c1, 3040, 30411, 40.3, 25);
    dunning_row(c1, 30411, 304);
    receipt(c1, 3041, 304, 25, 0);
    allocation(c1, 3041, 30411, 25);
    receipt(c1, 3042, 304, 15, 15);
    // 307: invoice 30711 (claim 100) got 30 from receipt 3072 before
    // receipt 3071 was allocated to it and to 30712 (claim 50), still at 0.
    sales_operation(c1, 3070, 307, 1);
    invoice(c1, 3070, 30711, 100, 30, EncodeDate(2024, 6, 1));
    invoice(c1, 3070, 30712, 50, 0);
    dunning_row(c1, 30711, 307);
    dunning_row(c1, 30712, 307);
    // Receipt 3072 is allocated before 3071 despite its higher number. Allocation indexes grow in
    // order of entry, and AmountOpenBeforeEachAllocation depends on that.
    receipt(c1, 3072, 307, 30, 0);
    allocation(c1, 3072, 30711, 30);
    receipt(c1, 3071, 307, 0, 0);
    allocation(c1, 3071, 30711, 0);
    allocation(c1, 3071, 30712, 0);
    // 308: receipt 3081 allocated to invoices of 100 and 50, nothing
    // credited yet.
    sales_operation(c1, 3080, 308, 1);
    invoice(c1, 3080, 30811, 100, 0);
    invoice(c1, 3080, 30812, 50, 0);
    dunning_row(c1, 30811, 308);
    dunning_row(c1, 30812, 308);
    receipt(c1, 3081, 308, 0, 0);
    allocation(c1, 3081, 30811, 0);
    allocation(c1, 3081, 30812, 0);
    // 309: a direct debit of 100 that paid invoices of 60 and 40 and left
    // 0.005 on a third; the first one had been reminded.
    sales_operation(c1, 3090, 309, 1);
    invoice(c1, 3090, 30911, 60, 60);
    invoice(c1, 3090, 30912, 40, 40);
    invoice(c1, 3090, 30913, 30, 0.005);
    dunning_row(c1, 30911, 309);
    receipt(c1, 3091, 309, 100.005, 0);
    // receipt writes kind 1, so the direct debit's kind and its fee are set afterwards.
    set_receipt(c1, 3091, "Art", 5);
    set_receipt(c1, 3091, "Geb_stfrei", 1.5);
    allocation(c1, 3091, 30911, 60);
    allocation(c1, 3091, 30912, 40);
    allocation(c1, 3091, 30913, 0.005);
    // The currency of the return date shows 2 for 1 of the base unit.
    c1.seteinstellung(42, EncodeDate(2026, 2, 1), "EUR|0,5", "");
  }
};

TEST_F(OpenItems, OverpaymentSettlesInvoicesInAscendingOrder) {
  c1().VKaddZ(300);
  using rows = std::vector<std::pair<int, double>>;
  // The 30 goes to 30011 first, although it was entered second: 20 settles it and the remaining 10
  // goes to 30012.
  EXPECT_EQ(allocations(c1(), 3001), (rows{{30011, 20}, {30012, 10}}));
  EXPECT_DOUBLE_EQ(overpayment(c1(), 3001), 0);
  EXPECT_DOUBLE_EQ(paid(c1(), 3000, 30011), 20);
  EXPECT_DOUBLE_EQ(paid(c1(), 3000, 30012), 10);
  // Claims of 40 less the receipt of 30.
  EXPECT_DOUBLE_EQ(saldo(c1(), 300), 10);
  EXPECT_TRUE(settled(c1(), 30011));
  EXPECT_FALSE(settled(c1(), 30012));
  // A second run finds nothing left to apply and keeps everything.
  c1().VKaddZ(300);
  EXPECT_EQ(allocations(c1(), 3001), (rows{{30011, 20}, {30012, 10}}));
  EXPECT_DOUBLE_EQ(saldo(c1(), 300), 10);
  int re = 0;
  double ford = 0;
  EXPECT_EQ(c1().VKgetNumOffeneRechnungen(300, re, ford), 1);
  EXPECT_EQ(re, 30012);
  EXPECT_DOUBLE_EQ(ford, 10);
  EXPECT_DOUBLE_EQ(c1().VKgetOffen(30012), 10);
  EXPECT_DOUBLE_EQ(c1().VKZSTsumbezahlt(3001), 30);
  EXPECT_TRUE(c1().isReInZ(3001, 30012));
  // Invoice 30111 exists but belongs to customer 301, so this receipt holds no allocation to it.
  EXPECT_FALSE(c1().isReInZ(3001, 30111));
  EXPECT_EQ(c1().VKgetZKunde(3001), 300);
  EXPECT_EQ(c1().VKgetZKunde(99999), 0);
}

// VKgetOffen2 gives an invoice's claim less what allocations with a lower index credited. For
// 30711 that is 100 at the first allocation and 100 - 30 = 70 at the later one. An index far
// beyond changes nothing, since the later allocation still credits 0.
TEST_F(OpenItems, AmountOpenBeforeEachAllocation) {
  const int first = allocation_index(c1(), 3072, 30711);
  const int later = allocation_index(c1(), 3071, 30711);
  // The expected amounts make sense just when 3072's allocation has the lower index.
  ASSERT_GE(first, 0);
  ASSERT_GT(later, first);
  const struct {
    int index, renr;
    double open;
  } cases[] = {
      {first, 30711, 100}, {later, 30711, 70}, {later + 1000, 30711, 70}, {0, 30712, 50}, {later, 99999, 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c1().VKgetOffen2(0, c.index, c.renr), c.open) << c.index << " " << c.renr;
  // Adds up what was open on each of the receipt's invoices before its own allocation: 70 on
  // 30711, 50 on 30712.
  EXPECT_DOUBLE_EQ(c1().VKZSTsumoffen(3071), 70 + 50);
  EXPECT_DOUBLE_EQ(c1().VKZSTsumoffen(3072), 100);
  EXPECT_DOUBLE_EQ(c1().VKZSTsumoffen(99999), 0);
}

TEST_F(OpenItems, ReceiptSettlesItsInvoicesWithDiscountOrNothingWhenAPostFails) {
  // Changes are measured from this reading, so the test does not depend on what the balance was
  // before.
  const double before = saldo(c1(), 307);
  // 30712 has no date: making the date required fails its post after the
  // first allocation and 30711 were already written.
  c1().VKRECH.FieldByName("Datum").SetRequired(true);
  // Everything written up to the failing post has to be undone: allocations, paid amounts, balance
  // and dunning state are all checked below.
  EXPECT_THROW(c1().VKZsetbezahlt(3071, 0.02), EAbort);
  // Must be lifted before the next call, which would otherwise fail on the same invoice.
  c1().VKRECH.FieldByName("Datum").SetRequired(false);
  using rows = std::vector<std::pair<int, double>>;
  EXPECT_EQ(allocations(c1(), 3071), (rows{{30711, 0}, {30712, 0}}));
  EXPECT_DOUBLE_EQ(paid(c1(), 3070, 30711), 30);
  EXPECT_DOUBLE_EQ(paid(c1(), 3070, 30712), 0);
  EXPECT_DOUBLE_EQ(saldo(c1(), 307), before);
  EXPECT_FALSE(settled(c1(), 30711));

  c1().VKZsetbezahlt(3071, 0.02);
  // Credited is the full open amount, discount included: 100 - 30 = 70 and 50.
  EXPECT_EQ(allocations(c1(), 3071), (rows{{30711, 70}, {30712, 50}}));
  ASSERT_TRUE(c1().VKZ.FindKey({TVariant(3071)}));
  // 2 % of the 70 credited here, not of the claim of 100; the money paid is 70 - 1.4 = 68.6.
  EXPECT_DOUBLE_EQ(c1().VKZ.FieldByName("Betragskonto").AsFloat(), 1.4);
  EXPECT_DOUBLE_EQ(c1().VKZ.FieldByName("Betraggezahlt").AsFloat(), 68.6);
  // The paid sum leaves out the discounts of 1.4 and 1, while the balance falls by the full 120
  // credited.
  EXPECT_DOUBLE_EQ(c1().VKZSTsumbezahlt(3071), 68.6 + 49);
  EXPECT_DOUBLE_EQ(paid(c1(), 3070, 30711), 100);
  EXPECT_DOUBLE_EQ(paid(c1(), 3070, 30712), 50);
  EXPECT_NEAR(saldo(c1(), 307), before - 120, 1e-9);
  EXPECT_TRUE(settled(c1(), 30711));
  EXPECT_TRUE(settled(c1(), 30712));
  // Settling again moves nothing.
  c1().VKZsetbezahlt(3071, 0.02);
  EXPECT_DOUBLE_EQ(paid(c1(), 3070, 30711), 100);
  EXPECT_NEAR(saldo(c1(), 307), before - 120, 1e-9);
}

TEST_F(OpenItems, AmountSpreadOverAReceiptUpToTheDiscountedTotal) {
  // Invoices of 100 and 50; 147 settles both with 2 % discount. Each case
  // rewrites the rows from what was open before them.
  const double start = saldo(c1(), 308);
  // The rate follows from the limit: 147 against 150 open is 2 %. A payment of 73.5 then credits
  // 73.5 / 0.98 = 75, all on the first invoice, with 1.5 discount. An amount above the limit gives
  // the same result as 147 itself. A limit at or above the open total leaves no discount, so 120
  // becomes 100 and 20. A negative amount credits nothing.
  const struct {
    double zuverteilen, biszu;
    double credited1, discount1, credited2, discount2;
  } cases[] = {
      {147, 147, 100, 2, 50, 1},
      {100, 0, 100, 2, 50, 1},        // no limit: nothing changes
      {73.5, 147, 75, 1.5, 0, 0},     // the discount earned by what was paid
      {200, 147, 100, 2, 50, 1},      // beyond the limit nothing is spread
      {120, 150, 100, 0, 20, 0},      // paying the open total earns no discount
      {130, 400, 100, 0, 30, 0},
      {-5, 147, 0, 0, 0, 0},
  };
  // The cases run on the same rows in turn. The one without a limit expects the state the first
  // case left, so their order must be kept.
  for (const auto& c : cases) {
    c1().VKZsetbezahltA(3081, c.zuverteilen, c.biszu);
    const std::string label = std::to_string(c.zuverteilen) + " " + std::to_string(c.biszu);
    ASSERT_TRUE(c1().VKZ.FindKey({TVariant(3081)}));
    const std::pair<double, double> rows[] = {{c.credited1, c.discount1}, {c.credited2, c.discount2}};
    // The search stands on the allocation to 30811, and Next at the end of each pass moves on to
    // 30812.
    for (const auto& [credited, discount] : rows) {
      EXPECT_NEAR(c1().VKZ.FieldByName("Betragangerechnet").AsFloat(), credited, 1e-9) << label;
      EXPECT_NEAR(c1().VKZ.FieldByName("Betragskonto").AsFloat(), discount, 1e-9) << label;
      EXPECT_NEAR(c1().VKZ.FieldByName("Betraggezahlt").AsFloat(), credited - discount, 1e-9) << label;
      c1().VKZ.Next();
    }
    // The invoice counts the credited amount as paid, discount included.
    EXPECT_NEAR(paid(c1(), 3080, 30811), c.credited1, 1e-9) << label;
    EXPECT_NEAR(paid(c1(), 3080, 30812), c.credited2, 1e-9) << label;
    // Compared with the balance before the first case: each spread must take back what the
    // previous one credited before booking its own.
    EXPECT_NEAR(saldo(c1(), 308), start - c.credited1 - c.credited2, 1e-9) << label;
    // Has to work in both directions: 147 settles the dunning row, and the later 73.5 must open it
    // again.
    EXPECT_EQ(settled(c1(), 30811), c.credited1 == 100) << label;
    EXPECT_EQ(settled(c1(), 30812), c.credited2 == 50) << label;
  }
}

TEST_F(OpenItems, ReturnedPaymentReopensItsInvoicesWithTheFee) {
  // Brings the balance in line with the seeded rows, which were written without it.
  c1().VKaddZ(309);
  const double before = saldo(c1(), 309);
  // Counts receipts in the database itself, which also shows whether a failed booking left one
  // behind.
  const auto receipts = [&] {
    const auto query = data::company_query("SELECT COUNT(*) FROM vkzst");
    query->Open();
    return query->Fields()[0].AsInteger();
  };
  const int count = receipts();
  using rows = std::vector<std::pair<int, double>>;
  // Read before the failing attempt: that attempt must not use the number up, as the successful
  // return is expected to get it.
  const int expected = c1().VKgetNextZNr();

  // A dunning row that cannot be written stops the return after the
  // receipt, its allocations and the balance were booked: none of it stays.
  c1().MAHN.FieldByName("1Mdat").SetRequired(true);
  EXPECT_ANY_THROW(c1().addretoure(3091, EncodeDate(2026, 2, 20), 8.5));
  c1().MAHN.FieldByName("1Mdat").SetRequired(false);
  EXPECT_EQ(receipts(), count);
  EXPECT_TRUE(allocations(c1(), expected).empty());
  EXPECT_DOUBLE_EQ(paid(c1(), 3090, 30911), 60);
  EXPECT_DOUBLE_EQ(saldo(c1(), 309), before);
  // 30911 had a dunning row from the start, which must be unchanged, while 30912 had none and must
  // not have gained one.
  ASSERT_TRUE(c1().MAHN.FindKey({TVariant(30911)}));
  EXPECT_EQ(c1().MAHN.FieldByName("Z").AsInteger(), 0);
  EXPECT_FALSE(c1().MAHN.FindKey({TVariant(30912)}));

  recording_view_port port;
  c1().set_view_port(&port);
  EXPECT_EQ(c1().addretoure(3091, EncodeDate(2026, 2, 20), 8.5), expected);
  c1().set_view_port(nullptr);
  // One refresh for each table the return changed, after a booking that touches many rows.
  EXPECT_EQ(port.calls, (std::vector<std::string>{"refresh KK", "refresh VKZST", "refresh MAHN"}));
  // The fee of 8.50 in the currency of the day is 17 in the base unit.
  ASSERT_TRUE(c1().VKZST.FindKey({TVariant(expected)}));
  EXPECT_EQ(c1().VKZST.FieldByName("Kunde").AsInteger(), 309);
  EXPECT_EQ(c1().VKZST.FieldByName("Datum").AsDateTime(), EncodeDate(2026, 2, 20));
  // The fee is divided by the day's factor, 8.5 / 0.5 = 17, and added to the returned amount: the
  // new receipt stands at -117.005.
  EXPECT_NEAR(c1().VKZST.FieldByName("Betrag").AsFloat(), -(100.005 + 17), 1e-9);
  EXPECT_NEAR(c1().VKZST.FieldByName("Geb_stfrei").AsFloat(), -(1.5 + 17), 1e-9);
  // The return is booked with kind 1, not with the direct debit's 5.
  EXPECT_EQ(c1().VKZST.FieldByName("Art").AsInteger(), 1);
  // The allocation of 0.005 is too small to take back.
  EXPECT_EQ(allocations(c1(), expected), (rows{{30911, -60}, {30912, -40}}));
  EXPECT_DOUBLE_EQ(paid(c1(), 3090, 30911), 0);
  EXPECT_DOUBLE_EQ(paid(c1(), 3090, 30912), 0);
  // The balance rises by the 60 and 40 taken back from the invoices. Neither the fee of 17 nor the
  // 0.005 is part of it.
  EXPECT_NEAR(saldo(c1(), 309), before + 100, 1e-9);
  const struct {
    int re;
    // The fee is charged once, on the first invoice's row; Ebetr is the amount that became open
    // again.
    double ebetr, fee;
  } dunning[] = {{30911, 60, 17}, {30912, 40, 0}};
  for (const auto& d : dunning) {
    ASSERT_TRUE(c1().MAHN.FindKey({TVariant(d.re)})) << d.re;
    EXPECT_EQ(c1().MAHN.FieldByName("Retoure").AsInteger(), 5) << d.re;
    EXPECT_EQ(c1().MAHN.FieldByName("Z").AsInteger(), 3091) << d.re;
    EXPECT_EQ(c1().MAHN.FieldByName("Kunde").AsInteger(), 309) << d.re;
    EXPECT_EQ(c1().MAHN.FieldByName("Verzug").AsDateTime(), EncodeDate(2026, 2, 20)) << d.re;
    EXPECT_DOUBLE_EQ(c1().MAHN.FieldByName("Ebetr").AsFloat(), d.ebetr) << d.re;
    EXPECT_DOUBLE_EQ(c1().MAHN.FieldByName("Retourengebuehr").AsFloat(), d.fee) << d.re;
    EXPECT_TRUE(c1().MAHN.FieldByName("Faellig").AsBoolean()) << d.re;
    EXPECT_FALSE(c1().MAHN.FieldByName("Erledigt").AsBoolean()) << d.re;
  }

  // A second return of the same payment, or of none, is refused.
  const size_t shown = messages().size();
  EXPECT_EQ(c1().addretoure(3091, EncodeDate(2026, 2, 21), 8.5), 0);
  ASSERT_EQ(messages().size(), shown + 1);
  EXPECT_NE(messages().back().find("bereits als Retoure gebucht"), std::string::npos);
  // An unknown receipt also gives 0, and the count below shows that neither refusal booked
  // anything.
  EXPECT_EQ(c1().addretoure(99999, 0, 8.5), 0);
  EXPECT_EQ(receipts(), count + 1);
  EXPECT_NEAR(saldo(c1(), 309), before + 100, 1e-9);
}

TEST_F(OpenItems, ListOfOpenInvoicesByCustomerOrOperation) {
  // The list shows invoice numbers shifted by this offset, so the expected entry has to be shifted
  // too.
  const int offset = c1().getOffset(73);
  const auto shown = [&](int kunr, int vg) {
    TStringList list;
    // An entry from an earlier filling, which the call has to clear: no expected list contains it.
    list.Add("alt");
    c1().makeOffeneRechnungenList(list, kunr, vg);
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
    return items;
  };
  using items = std::vector<std::string>;
  const items open{std::to_string(30211 + offset)};
  // With both given, the customer decides: 302 with operation 3010, which belongs to 301, still
  // lists 302's invoice. Operation 3010 alone gives nothing, as its invoice lacks just 0.004.
  const struct {
    int kunr, vg;
    items expected;
  } cases[] = {
      {302, 0, open}, {0, 3020, open}, {302, 3010, open}, {301, 0, {}}, {0, 3010, {}}, {99999, 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.kunr, c.vg), c.expected) << c.kunr << " " << c.vg;
}

TEST_F(OpenItems, LastSubPositionLabelOfAnOperation) {
  // Labels are text, and the one of the last position is wanted: "2.b" after "2.a".
  for (const char* upos : {"1", "2.a", "2.b"}) {
    c1().VKPOS.Append();
    c1().VKPOS.FieldByName("Nr").SetAsInteger(3040);
    c1().VKPOS.FieldByName("UPos").SetAsString(upos);
    c1().VKPOS.Post();
  }
  EXPECT_EQ(c1().VKgetLastUpos(3040), "2.b");
  EXPECT_EQ(c1().VKgetLastUpos(99999), "");
}

TEST_F(OpenItems, TolerancesOfOpenInvoicesAndOverpayments) {
  c1().VKaddZ(301);
  EXPECT_TRUE(allocations(c1(), 3011).empty());
  EXPECT_DOUBLE_EQ(overpayment(c1(), 3011), 5);
  // The balance takes the claim of 100 less the receipt of 5. The 99.996 marked as paid on the
  // invoice has no receipt and does not count.
  EXPECT_NEAR(saldo(c1(), 301), 100 - 5, 1e-9);
  // Starts at -1 to show that the call resets the number to 0 when nothing is open.
  int re = -1;
  double ford = -1;
  EXPECT_EQ(c1().VKgetNumOffeneRechnungen(301, re, ford), 0);
  EXPECT_EQ(re, 0);

  c1().VKaddZ(302);
  EXPECT_TRUE(allocations(c1(), 3021).empty());
  EXPECT_DOUBLE_EQ(paid(c1(), 3020, 30211), 0);
  EXPECT_NEAR(saldo(c1(), 302), 50 - 0.008, 1e-9);
  // Too small to apply, the overpayment is still reported and still lowers the balance.
  EXPECT_DOUBLE_EQ(c1().getueberzahlt(302), 0.008);
}

TEST_F(OpenItems, SupplierSideLowersTheBalance) {
  c1().VKaddZ(303);
  // The purchase invoice of 50 less the 20 paid is owed to the party, so it enters with a minus
  // sign.
  EXPECT_NEAR(saldo(c1(), 303), -30, 1e-9);
  ASSERT_TRUE(c1().EKRECH.FindKey({TVariant(3030)}));
  // The seed wrote 0 here; the 20 comes from the payment row.
  EXPECT_DOUBLE_EQ(c1().EKRECH.FieldByName("Bezahlt").AsFloat(), 20);
}

TEST_F(OpenItems, NewestReceiptsOverpaymentSettlesTheDunningRowWithinHalfAUnit) {
  c1().VKaddZ(304);
  using rows = std::vector<std::pair<int, double>>;
  EXPECT_EQ(allocations(c1(), 3042), (rows{{30411, 15}}));
  // 25 from the older receipt plus 15 from the newer. The 0.3 still missing stays in the balance
  // but does not keep the dunning row open.
  EXPECT_DOUBLE_EQ(paid(c1(), 3040, 30411), 40);
  EXPECT_NEAR(saldo(c1(), 304), 0.3, 1e-9);
  EXPECT_TRUE(settled(c1(), 30411));
}

TEST_F(OpenItems, BalanceMovesAndTheFormsViewFollows) {
  recording_view_port port;
  c1().set_view_port(&port);
  const double before = saldo(c1(), 305);
  // Too small a move to book: the balance stays and the view is not called at all.
  c1().addsaldo(305, 0.00005);
  EXPECT_DOUBLE_EQ(saldo(c1(), 305), before);
  EXPECT_TRUE(port.calls.empty());
  c1().addsaldo(305, -12.5);
  // The amount is subtracted, so -12.5 raises the balance.
  EXPECT_DOUBLE_EQ(saldo(c1(), 305), before + 12.5);
  c1().addsaldo(99999, 10);
  c1().VKaddZ(0);
  // Pending edits of the form are posted before the balance changes, and the view is refreshed
  // afterwards. The unknown customer and customer 0 add no calls.
  EXPECT_EQ(port.calls, (std::vector<std::string>{"post KK", "refresh KK"}));
  port.calls.clear();
  c1().VKaddZ(305);
  c1().set_view_port(nullptr);
  // VKaddZ works the balance out anew from invoices and receipts. Customer 305 has none, so the
  // 12.5 moved by hand is gone.
  EXPECT_DOUBLE_EQ(saldo(c1(), 305), 0);
  EXPECT_EQ(port.calls, std::vector<std::string>{"refresh KK"});
}

TEST_F(OpenItems, BankNameByBic) {
  c1().IBK.Append();
  c1().IBK.FieldByName("Blz").SetAsString("99999998");
  c1().IBK.FieldByName("Bank").SetAsString("Testbank Nord");
  c1().IBK.FieldByName("BIC").SetAsString("TESTDEFFXXX");
  c1().IBK.Post();
  // The first eight characters decide, in either case: the short form and another branch code both
  // match, while a different eighth character does not.
  EXPECT_EQ(c1().getBankFromBIC("testdeff"), "Testbank Nord");
  EXPECT_EQ(c1().getBankFromBIC("TESTDEFF123"), "Testbank Nord");
  EXPECT_EQ(c1().getBankFromBIC("TESTDEFG"), "");
  // Quotes in the BIC are plain characters and match no bank.
  EXPECT_EQ(c1().getBankFromBIC("X' OR '1'='1"), "");
}

TEST_F(OpenItems, TurnoverCountsReturnsAgainstTheOtherSide) {
  // Sales of 100 in March, a copy of the operation invoiced in May, a
  // return from the customer (a purchase operation) of 30; purchases of 40
  // and a return to the supplier (a sales operation) of 15.
  sales_operation(c1(), 3060, 306, 1);
  invoice(c1(), 3060, 30601, 119, 0, EncodeDate(2024, 3, 1));
  vat_line(c1().VKUST, 30601, 100);
  // The copy gets an operation number of its own, and the invoice under it must count for the same
  // customer.
  const int copy = c1().duplVK(3060);
  ASSERT_GT(copy, 0);
  invoice(c1(), copy, 30602, 59.5, 0, EncodeDate(2024, 5, 1));
  vat_line(c1().VKUST, 30602, 50);
  purchase_operation(c1(), 3061, 306, 1);
  set_return(c1().EK, 3061, 1);
  // The inner call posts the invoice first, so the VAT line can carry its number.
  vat_line(c1().EKUST, purchase_invoice(c1(), 3061, 35.7, EncodeDate(2024, 3, 10)), 30);
  purchase_operation(c1(), 3062, 306, 1);
  vat_line(c1().EKUST, purchase_invoice(c1(), 3062, 47.6, EncodeDate(2024, 3, 5)), 40);
  sales_operation(c1(), 3063, 306, 1);
  set_return(c1().VK, 3063, 2);
  invoice(c1(), 3063, 30603, 17.85, 0, EncodeDate(2024, 5, 2));
  vat_line(c1().VKUST, 30603, 15);

  // A bound of 0 leaves that side of the period open, and both bounds are inclusive: the purchase
  // of 5 March counts in a period ending that day. In the last row the sale of 1 March falls out,
  // so the customer's return of 30 alone makes sales turnover negative.
  const struct {
    TDateTime von, bis;
    double vku, eku;
  } cases[] = {
      {0, 0, 100 + 50 - 30, 40 - 15},
      {EncodeDate(2024, 4, 1), 0, 50, -15},
      {0, EncodeDate(2024, 3, 5), 100, 40},
      {EncodeDate(2024, 3, 2), EncodeDate(2024, 3, 31), -30, 40},
  };
  for (const auto& c : cases) {
    // Preset to -1, so that a total left unwritten cannot pass for 0.
    double vku = -1, eku = -1;
    c1().getUmsaetze(306, c.von, c.bis, vku, eku);
    EXPECT_DOUBLE_EQ(vku, c.vku) << c.von << " " << c.bis;
    EXPECT_DOUBLE_EQ(eku, c.eku) << c.von << " " << c.bis;
  }
  double vku = -1, eku = -1;
  c1().getUmsaetze(99999, 0, 0, vku, eku);
  EXPECT_EQ(vku, 0);
  EXPECT_EQ(eku, 0);
}

}  // namespace
