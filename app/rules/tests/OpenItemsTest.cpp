// Open items: overpayments applied to open invoices, the balance of a
// customer who may also be a supplier, balance moves, the readers of
// receipts and invoices, and a party's turnover.

#include <string>
#include <vector>

#include "app/data/ViewPort.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "app/rules/tests/Seed.h"
#include "platform/rtl/DateTime.h"

namespace {

using namespace rules_test;

void invoice(TC1& c1, int vorgang, int nr, double forderung, double bezahlt, TDateTime datum = 0) {
  c1.VKRECH.Append();
  c1.VKRECH.FieldByName("Vorgang").SetAsInteger(vorgang);
  c1.VKRECH.FieldByName("Nr").SetAsInteger(nr);
  c1.VKRECH.FieldByName("Forderung").SetAsFloat(forderung);
  c1.VKRECH.FieldByName("Bezahlt").SetAsFloat(bezahlt);
  if (datum > 0) c1.VKRECH.FieldByName("Datum").SetAsDateTime(datum);
  c1.VKRECH.Post();
}

void receipt(TC1& c1, int nr, int kunde, double betrag, double ueberzahlung) {
  c1.VKZST.Append();
  c1.VKZST.FieldByName("Nr").SetAsInteger(nr);
  c1.VKZST.FieldByName("Kunde").SetAsInteger(kunde);
  c1.VKZST.FieldByName("Betrag").SetAsFloat(betrag);
  c1.VKZST.FieldByName("Art").SetAsInteger(1);
  c1.VKZST.FieldByName("Ueberzahlung").SetAsFloat(ueberzahlung);
  c1.VKZST.Post();
}

void allocation(TC1& c1, int receipt_nr, int rechnung, double betrag) {
  c1.VKZ.Append();
  c1.VKZ.FieldByName("Nr").SetAsInteger(receipt_nr);
  c1.VKZ.FieldByName("Rechnung").SetAsInteger(rechnung);
  c1.VKZ.FieldByName("Betraggezahlt").SetAsFloat(betrag);
  c1.VKZ.FieldByName("Betragskonto").SetAsFloat(0);
  c1.VKZ.FieldByName("Betragangerechnet").SetAsFloat(betrag);
  c1.VKZ.Post();
}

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
  return c1.EKRECH.FieldByName("Nr").AsInteger();
}

void supplier_payment(TC1& c1, int rechnung, int lieferant, double zahlung) {
  c1.EKZ.Append();
  c1.EKZ.FieldByName("Rechnung").SetAsInteger(rechnung);
  c1.EKZ.FieldByName("Lieferant").SetAsInteger(lieferant);
  c1.EKZ.FieldByName("Zahlung").SetAsFloat(zahlung);
  c1.EKZ.Post();
}

void vat_line(TVDRTable& lines, int re, double netto) {
  lines.Append();
  lines.FieldByName("Nr").SetAsInteger(re);
  lines.FieldByName("Art").SetAsInteger(1);
  lines.FieldByName("Satz").SetAsFloat(0.19);
  lines.FieldByName("Netto").SetAsFloat(netto);
  lines.Post();
}

void set_return(TVDRTable& operations, int nr, int retoure) {
  ASSERT_TRUE(operations.FindKey({TVariant(nr)}));
  operations.Edit();
  operations.FieldByName("Retoure").SetAsInteger(retoure);
  operations.Post();
}

double saldo(TC1& c1, int kunde) {
  return c1.KK.FindKey({TVariant(kunde)}) ? c1.KK.FieldByName("Saldo").AsFloat() : -999999;
}

double paid(TC1& c1, int vorgang, int nr) {
  return c1.VKRECH.FindKey({TVariant(vorgang), TVariant(nr)}) ? c1.VKRECH.FieldByName("Bezahlt").AsFloat() : -1;
}

// Index of the allocation of receipt_nr to rechnung; -1 when none.
int allocation_index(TC1& c1, int receipt_nr, int rechnung) {
  if (!c1.VKZ.FindKey({TVariant(receipt_nr)})) return -1;
  for (; !c1.VKZ.Eof() && c1.VKZ.FieldByName("Nr").AsInteger() == receipt_nr; c1.VKZ.Next())
    if (c1.VKZ.FieldByName("Rechnung").AsInteger() == rechnung) return c1.VKZ.FieldByName("Index").AsInteger();
  return -1;
}

double overpayment(TC1& c1, int nr) {
  return c1.VKZST.FindKey({TVariant(nr)}) ? c1.VKZST.FieldByName("Ueberzahlung").AsFloat() : -1;
}

bool settled(TC1& c1, int re) {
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

class recording_view_port : public data::view_port {
 public:
  void refresh(const std::string& table) override { calls.push_back("refresh " + table); }
  void post_pending(const std::string& table) override { calls.push_back("post " + table); }
  std::vector<std::string> calls;
};

class OpenItems : public company_suite<OpenItems> {
 public:
  static void seed(TC1& c1) {
    for (int nr : {300, 301, 302, 303, 304, 305, 306, 307}) party(c1, nr, 1, "Kunde " + IntToStr(nr));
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
    invoice(c1, 3010, 30111, 100, 99.996);
    receipt(c1, 3011, 301, 5, 5);
    // 302: an overpayment of 0.008 is not worth applying.
    sales_operation(c1, 3020, 302, 1);
    invoice(c1, 3020, 30211, 50, 0);
    receipt(c1, 3021, 302, 0.008, 0.008);
    // 303 is also a supplier: purchase invoice 50, paid 20.
    purchase_operation(c1, 3030, 303, 1);
    supplier_payment(c1, purchase_invoice(c1, 3030, 50), 303, 20);
    // 304: an older receipt without overpayment and a newer one of 15; the
    // invoice ends 0.3 short of its claim.
    sales_operation(c1, 3040, 304, 1);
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
    receipt(c1, 3072, 307, 30, 0);
    allocation(c1, 3072, 30711, 30);
    receipt(c1, 3071, 307, 0, 0);
    allocation(c1, 3071, 30711, 0);
    allocation(c1, 3071, 30712, 0);
  }
};

TEST_F(OpenItems, OverpaymentSettlesInvoicesInAscendingOrder) {
  c1().VKaddZ(300);
  using rows = std::vector<std::pair<int, double>>;
  EXPECT_EQ(allocations(c1(), 3001), (rows{{30011, 20}, {30012, 10}}));
  EXPECT_DOUBLE_EQ(overpayment(c1(), 3001), 0);
  EXPECT_DOUBLE_EQ(paid(c1(), 3000, 30011), 20);
  EXPECT_DOUBLE_EQ(paid(c1(), 3000, 30012), 10);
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
  EXPECT_FALSE(c1().isReInZ(3001, 30111));
  EXPECT_EQ(c1().VKgetZKunde(3001), 300);
  EXPECT_EQ(c1().VKgetZKunde(99999), 0);
}

TEST_F(OpenItems, AmountOpenBeforeEachAllocation) {
  const int first = allocation_index(c1(), 3072, 30711);
  const int later = allocation_index(c1(), 3071, 30711);
  ASSERT_GE(first, 0);
  ASSERT_GT(later, first);
  const struct {
    int index, renr;
    double open;
  } cases[] = {
      {first, 30711, 100}, {later, 30711, 70}, {later + 1000, 30711, 70}, {0, 30712, 50}, {later, 99999, 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c1().VKgetOffen2(0, c.index, c.renr), c.open) << c.index << " " << c.renr;
  EXPECT_DOUBLE_EQ(c1().VKZSTsumoffen(3071), 70 + 50);
  EXPECT_DOUBLE_EQ(c1().VKZSTsumoffen(3072), 100);
  EXPECT_DOUBLE_EQ(c1().VKZSTsumoffen(99999), 0);
}

TEST_F(OpenItems, ReceiptSettlesItsInvoicesWithDiscountOrNothingWhenAPostFails) {
  const double before = saldo(c1(), 307);
  // 30712 has no date: making the date required fails its post after the
  // first allocation and 30711 were already written.
  c1().VKRECH.FieldByName("Datum").SetRequired(true);
  EXPECT_THROW(c1().VKZsetbezahlt(3071, 0.02), EAbort);
  c1().VKRECH.FieldByName("Datum").SetRequired(false);
  using rows = std::vector<std::pair<int, double>>;
  EXPECT_EQ(allocations(c1(), 3071), (rows{{30711, 0}, {30712, 0}}));
  EXPECT_DOUBLE_EQ(paid(c1(), 3070, 30711), 30);
  EXPECT_DOUBLE_EQ(paid(c1(), 3070, 30712), 0);
  EXPECT_DOUBLE_EQ(saldo(c1(), 307), before);
  EXPECT_FALSE(settled(c1(), 30711));

  c1().VKZsetbezahlt(3071, 0.02);
  EXPECT_EQ(allocations(c1(), 3071), (rows{{30711, 70}, {30712, 50}}));
  ASSERT_TRUE(c1().VKZ.FindKey({TVariant(3071)}));
  EXPECT_DOUBLE_EQ(c1().VKZ.FieldByName("Betragskonto").AsFloat(), 1.4);
  EXPECT_DOUBLE_EQ(c1().VKZ.FieldByName("Betraggezahlt").AsFloat(), 68.6);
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

TEST_F(OpenItems, ListOfOpenInvoicesByCustomerOrOperation) {
  const int offset = c1().getOffset(73);
  const auto shown = [&](int kunr, int vg) {
    TStringList list;
    list.Add("alt");
    c1().makeOffeneRechnungenList(list, kunr, vg);
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
    return items;
  };
  using items = std::vector<std::string>;
  const items open{std::to_string(30211 + offset)};
  const struct {
    int kunr, vg;
    items expected;
  } cases[] = {
      {302, 0, open}, {0, 3020, open}, {302, 3010, open}, {301, 0, {}}, {0, 3010, {}}, {99999, 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.kunr, c.vg), c.expected) << c.kunr << " " << c.vg;
}

TEST_F(OpenItems, LastSubPositionLabelOfAnOperation) {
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
  EXPECT_NEAR(saldo(c1(), 301), 100 - 5, 1e-9);
  int re = -1;
  double ford = -1;
  EXPECT_EQ(c1().VKgetNumOffeneRechnungen(301, re, ford), 0);
  EXPECT_EQ(re, 0);

  c1().VKaddZ(302);
  EXPECT_TRUE(allocations(c1(), 3021).empty());
  EXPECT_DOUBLE_EQ(paid(c1(), 3020, 30211), 0);
  EXPECT_NEAR(saldo(c1(), 302), 50 - 0.008, 1e-9);
  EXPECT_DOUBLE_EQ(c1().getueberzahlt(302), 0.008);
}

TEST_F(OpenItems, SupplierSideLowersTheBalance) {
  c1().VKaddZ(303);
  EXPECT_NEAR(saldo(c1(), 303), -30, 1e-9);
  ASSERT_TRUE(c1().EKRECH.FindKey({TVariant(3030)}));
  EXPECT_DOUBLE_EQ(c1().EKRECH.FieldByName("Bezahlt").AsFloat(), 20);
}

TEST_F(OpenItems, NewestReceiptsOverpaymentSettlesTheDunningRowWithinHalfAUnit) {
  c1().VKaddZ(304);
  using rows = std::vector<std::pair<int, double>>;
  EXPECT_EQ(allocations(c1(), 3042), (rows{{30411, 15}}));
  EXPECT_DOUBLE_EQ(paid(c1(), 3040, 30411), 40);
  EXPECT_NEAR(saldo(c1(), 304), 0.3, 1e-9);
  EXPECT_TRUE(settled(c1(), 30411));
}

TEST_F(OpenItems, BalanceMovesAndTheFormsViewFollows) {
  recording_view_port port;
  c1().set_view_port(&port);
  const double before = saldo(c1(), 305);
  c1().addsaldo(305, 0.00005);
  EXPECT_DOUBLE_EQ(saldo(c1(), 305), before);
  EXPECT_TRUE(port.calls.empty());
  c1().addsaldo(305, -12.5);
  EXPECT_DOUBLE_EQ(saldo(c1(), 305), before + 12.5);
  c1().addsaldo(99999, 10);
  c1().VKaddZ(0);
  EXPECT_EQ(port.calls, (std::vector<std::string>{"post KK", "refresh KK"}));
  port.calls.clear();
  c1().VKaddZ(305);
  c1().set_view_port(nullptr);
  EXPECT_DOUBLE_EQ(saldo(c1(), 305), 0);
  EXPECT_EQ(port.calls, std::vector<std::string>{"refresh KK"});
}

TEST_F(OpenItems, BankNameByBic) {
  c1().IBK.Append();
  c1().IBK.FieldByName("Blz").SetAsString("99999998");
  c1().IBK.FieldByName("Bank").SetAsString("Testbank Nord");
  c1().IBK.FieldByName("BIC").SetAsString("TESTDEFFXXX");
  c1().IBK.Post();
  EXPECT_EQ(c1().getBankFromBIC("testdeff"), "Testbank Nord");
  EXPECT_EQ(c1().getBankFromBIC("TESTDEFF123"), "Testbank Nord");
  EXPECT_EQ(c1().getBankFromBIC("TESTDEFG"), "");
  EXPECT_EQ(c1().getBankFromBIC("X' OR '1'='1"), "");
}

TEST_F(OpenItems, TurnoverCountsReturnsAgainstTheOtherSide) {
  // Sales of 100 in March, a copy of the operation invoiced in May, a
  // return from the customer (a purchase operation) of 30; purchases of 40
  // and a return to the supplier (a sales operation) of 15.
  sales_operation(c1(), 3060, 306, 1);
  invoice(c1(), 3060, 30601, 119, 0, EncodeDate(2024, 3, 1));
  vat_line(c1().VKUST, 30601, 100);
  const int copy = c1().duplVK(3060);
  ASSERT_GT(copy, 0);
  invoice(c1(), copy, 30602, 59.5, 0, EncodeDate(2024, 5, 1));
  vat_line(c1().VKUST, 30602, 50);
  purchase_operation(c1(), 3061, 306, 1);
  set_return(c1().EK, 3061, 1);
  vat_line(c1().EKUST, purchase_invoice(c1(), 3061, 35.7, EncodeDate(2024, 3, 10)), 30);
  purchase_operation(c1(), 3062, 306, 1);
  vat_line(c1().EKUST, purchase_invoice(c1(), 3062, 47.6, EncodeDate(2024, 3, 5)), 40);
  sales_operation(c1(), 3063, 306, 1);
  set_return(c1().VK, 3063, 2);
  invoice(c1(), 3063, 30603, 17.85, 0, EncodeDate(2024, 5, 2));
  vat_line(c1().VKUST, 30603, 15);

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
