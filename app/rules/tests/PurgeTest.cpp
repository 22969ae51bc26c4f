// The purge of completed operations and the delete permissions: which
// operations leave and with what, which stay whole, and that a failure in
// the middle of an operation leaves that operation as it was.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/rules/testing/PurchaseRows.h"
#include "app/rules/testing/SalesRows.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

namespace {

using data::testing::company_fixture;
using namespace rules::testing;

// The bound is exclusive: what is dated on this day stays, what is dated the day before can go.
const TDateTime cut = EncodeDate(2025, 6, 30);

// Rows of table whose field holds value.
struct rows_of {
  std::string table;
  std::string field;
  int value;
};

// Counts with a query of its own, not through the tables of TC1, so the check does not move their
// current record. COUNT(*) returns a row even when nothing matches, so Fields()[0] can be read
// without testing Eof.
int count(const rows_of& rows) {
  const auto query = data::company_query("SELECT COUNT(*) FROM " + rows.table + " WHERE " + rows.field + "=" +
                                         std::to_string(rows.value));
  query->Open();
  return query->Fields()[0].AsInteger();
}

// Collects the first column as a set: the order of the rows does not matter and repeated numbers
// appear once.
std::set<int> numbers(const std::string& sql) {
  std::set<int> values;
  const auto query = data::company_query(sql);
  for (query->Open(); !query->Eof(); query->Next()) values.insert(query->Fields()[0].AsInteger());
  return values;
}

// The table must already be in Append or Edit; posting is left to the caller.
void set_field(TVDRTable& table, const char* field, int value) {
  table.FieldByName(field).SetAsInteger(value);
}

// An invoice is settled when forderung and bezahlt are equal in size, whatever the sign. A pn
// other than 0 stands for an invoice already exported, which matters for the delete permissions.
struct invoice {
  int nr;
  TDateTime datum;
  double forderung, bezahlt;
  int pn = 0;
};

// A sales operation with one position of 5 pieces: ordered, delivered and
// invoiced as given, one delivery note, its invoices with a VAT line each,
// an offer and an order confirmation. ordered false leaves out the
// tracking row.
void sale(TC1& c1, int vg, TDateTime datum, const std::vector<invoice>& invoices, double geliefert = 5,
          TDateTime lieferdatum = 0, bool ordered = true) {
  c1.VK.Append();
  set_field(c1.VK, "Nr", vg);
  c1.VK.FieldByName("Datum").SetAsDateTime(datum);
  c1.VK.Post();
  // The article is named after the operation, so no two operations share tracking rows.
  const std::string artikel = "P" + std::to_string(vg) + "*0000*0000";
  add_position(c1, vg, 1, "", artikel, 5, 10);
  c1.VKANG.Append();
  set_field(c1.VKANG, "Vorgang", vg);
  c1.VKANG.Post();
  // What exists up to here is the header, one position and an offer. Such an operation has no
  // documents, so sale_rows() does not fit it and its rows are listed by hand.
  if (!ordered) return;
  c1.VKART.Append();
  c1.VKART.FieldByName("Artikel").SetAsString(artikel);
  set_field(c1.VKART, "UPosNr", 1);
  set_field(c1.VKART, "VK", vg);
  c1.VKART.FieldByName("Order").SetAsString(" 1(5)");
  // The delivery note has the number of the operation. With geliefert 4 the entry for operation
  // 110 is " 110(4)" against 5 ordered, which leaves one piece open.
  c1.VKART.FieldByName("Lieferung").SetAsString(" " + std::to_string(vg) + "(" + std::to_string(int(geliefert)) + ")");
  // Only the first invoice enters the tracking row, with the full delivered quantity, even if
  // several invoices follow.
  c1.VKART.FieldByName("Rechnung").SetAsString(invoices.empty() ? "" : " " + std::to_string(invoices[0].nr) + "(" +
                                                                           std::to_string(int(geliefert)) + ")");
  c1.VKART.Post();
  c1.VKBEST.Append();
  set_field(c1.VKBEST, "Vorgang", vg);
  c1.VKBEST.Post();
  // A lieferdatum of 0 means the date of the operation.
  add_delivery_note(c1, vg, vg, lieferdatum > 0 ? lieferdatum : datum);
  for (const invoice& i : invoices) {
    c1.VKRECH.Append();
    set_field(c1.VKRECH, "Vorgang", vg);
    set_field(c1.VKRECH, "Nr", i.nr);
    c1.VKRECH.FieldByName("Datum").SetAsDateTime(i.datum);
    c1.VKRECH.FieldByName("Forderung").SetAsFloat(i.forderung);
    c1.VKRECH.FieldByName("Bezahlt").SetAsFloat(i.bezahlt);
    set_field(c1.VKRECH, "PN", i.pn);
    c1.VKRECH.Post();
    c1.VKUST.Append();
    set_field(c1.VKUST, "Nr", i.nr);
    set_field(c1.VKUST, "Art", 1);
    c1.VKUST.Post();
  }
}

// One header in VKZST and one line in VKZ for each invoice paid. A receipt may pay invoices of
// several operations, and this ties their purge together.
void receipt(TC1& c1, int nr, TDateTime datum, const std::vector<int>& rechnungen) {
  c1.VKZST.Append();
  set_field(c1.VKZST, "Nr", nr);
  c1.VKZST.FieldByName("Datum").SetAsDateTime(datum);
  c1.VKZST.Post();
  for (const int re : rechnungen) {
    c1.VKZ.Append();
    set_field(c1.VKZ, "Nr", nr);
    set_field(c1.VKZ, "Rechnung", re);
    c1.VKZ.Post();
  }
}

// Lists the rows a complete sale() has written. VAT lines carry the invoice number and not the
// operation, so the invoice numbers have to be passed as well.
std::vector<rows_of> sale_rows(int vg, const std::vector<int>& invoices) {
  std::vector<rows_of> rows = {{"VK", "Nr", vg},           {"VKPOS", "Nr", vg},         {"VKANG", "Vorgang", vg},
                               {"VKART", "VK", vg},        {"VKBEST", "Vorgang", vg},   {"VKLIEF", "Vorgang", vg},
                               {"VKRECH", "Vorgang", vg}};
  for (const int re : invoices) rows.push_back({"VKUST", "Nr", re});
  return rows;
}

// zahlung is the date of the payment, and 0 means that no payment row is written, whatever bezahlt
// says. pn belongs to the invoice, zahlung_pn to its payment.
struct purchase_invoice {
  TDateTime datum;
  double forderung, bezahlt;
  TDateTime zahlung;
  int pn = 0, zahlung_pn = 0;
};

// A purchase operation with one position of 5 pieces, ordered, received
// and invoiced in full; first_line_empty leaves its tracking row without
// entries. The numbers of its invoices.
std::vector<int> purchase(TC1& c1, int vg, TDateTime datum, const std::vector<purchase_invoice>& invoices,
                          bool first_line_empty = false) {
  add_purchase(c1, vg, 70001, datum);
  const std::string artikel = "E" + std::to_string(vg) + "*0000*0000";
  add_purchase_position(c1, vg, 1, "", artikel, 5, 4);
  c1.EKART.Append();
  c1.EKART.FieldByName("Artikel").SetAsString(artikel);
  set_field(c1.EKART, "UPosNr", 1);
  set_field(c1.EKART, "EK", vg);
  // With first_line_empty the tracking row exists but has no entries, and the function returns
  // before it writes any document.
  if (!first_line_empty) {
    c1.EKART.FieldByName("Order").SetAsString(" 1(5)");
    c1.EKART.FieldByName("Lieferung").SetAsString(" 1(5)");
    c1.EKART.FieldByName("Rechnung").SetAsString(" 1(5)");
  }
  c1.EKART.Post();
  if (first_line_empty) return {};
  c1.EKBEST.Append();
  set_field(c1.EKBEST, "Vorgang", vg);
  c1.EKBEST.Post();
  c1.EKBESTAE.Append();
  set_field(c1.EKBESTAE, "VG", vg);
  c1.EKBESTAE.FieldByName("Datum").SetAsDateTime(datum);
  c1.EKBESTAE.Post();
  add_receipt(c1, vg, 1, datum);
  std::vector<int> numbers;
  for (const purchase_invoice& i : invoices) {
    c1.EKRECH.Append();
    set_field(c1.EKRECH, "Vorgang", vg);
    c1.EKRECH.FieldByName("Datum").SetAsDateTime(i.datum);
    c1.EKRECH.FieldByName("Forderung").SetAsFloat(i.forderung);
    c1.EKRECH.FieldByName("Bezahlt").SetAsFloat(i.bezahlt);
    set_field(c1.EKRECH, "PN", i.pn);
    c1.EKRECH.Post();
    // Nr is not set above, so it is read back after Post. VAT lines and payments refer to it,
    // which is why they follow the invoice and why the caller receives the numbers.
    const int re = c1.EKRECH.FieldByName("Nr").AsInteger();
    numbers.push_back(re);
    c1.EKUST.Append();
    set_field(c1.EKUST, "Nr", re);
    set_field(c1.EKUST, "Art", 1);
    c1.EKUST.Post();
    if (i.zahlung <= 0) continue;
    c1.EKZ.Append();
    set_field(c1.EKZ, "Rechnung", re);
    c1.EKZ.FieldByName("Datum").SetAsDateTime(i.zahlung);
    set_field(c1.EKZ, "PN", i.zahlung_pn);
    c1.EKZ.Post();
  }
  return numbers;
}

// Unlike the list for sales, this one includes the payments. An invoice seeded without a payment
// has no row in EKZ.
std::vector<rows_of> purchase_rows(int vg, const std::vector<int>& invoices) {
  std::vector<rows_of> rows = {{"EK", "Nr", vg},          {"EKPOS", "Nr", vg},       {"EKART", "EK", vg},
                               {"EKBEST", "Vorgang", vg}, {"EKBESTAE", "VG", vg},    {"EKLIEF", "Vorgang", vg},
                               {"EKRECH", "Vorgang", vg}};
  for (const int re : invoices) {
    rows.push_back({"EKUST", "Nr", re});
    rows.push_back({"EKZ", "Rechnung", re});
  }
  return rows;
}

void voucher(TC1& c1, TVDRTable& headers, TVDRTable& lines, int nr, TDateTime datum, int pn = 0) {
  headers.Append();
  set_field(headers, "Nr", nr);
  headers.FieldByName("Datum").SetAsDateTime(datum);
  // PN is written for the L_S and L_V headers alone; for other vouchers the argument has no
  // effect. The tables are told apart by address, so callers must pass the members of c1 itself.
  if (&headers == &c1.L_S || &headers == &c1.L_V) set_field(headers, "PN", pn);
  headers.Post();
  lines.Append();
  set_field(lines, "Nr", nr);
  lines.FieldByName("Artikel").SetAsString("V" + std::to_string(nr));
  lines.Post();
}

// All tests share one company. They stay apart by their operation numbers and by their dates: the
// failure test works in 2020 with a cut of its own, and the permission and payment tests use 2026,
// after both cuts.
class Purge : public testing::Test {
 protected:
  static void SetUpTestSuite() { company_ = new company_fixture(); }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
  static company_fixture* company_;
  TC1& c1_ = company_->c1();
};
company_fixture* Purge::company_ = nullptr;

TEST_F(Purge, CompletedOperationsBeforeTheCutLeaveWholeAndTheOthersStayWhole) {
  // purged tells whether all the rows must be gone or all must still be there; a mixed result
  // fails either way.
  struct purge_case {
    const char* what;
    bool purged;
    std::vector<rows_of> rows;
  };
  const TDateTime early = cut - 10;
  std::vector<purge_case> cases;
  sale(c1_, 101, cut, {{1011, cut, 100, 100}});
  cases.push_back({"dated on the cut date", false, sale_rows(101, {1011})});
  sale(c1_, 102, cut - 1, {{1021, cut - 1, 100, 100}});
  cases.push_back({"dated a day before, completed", true, sale_rows(102, {1021})});
  // A thousandth short is enough to keep the operation: the amounts are not rounded to cents
  // first.
  sale(c1_, 103, early, {{1031, early, 100, 99.999}});
  cases.push_back({"claim 100 paid 99.999", false, sale_rows(103, {1031})});
  sale(c1_, 104, early, {{1041, early, 100, -100}});
  cases.push_back({"paid as a negative amount of equal size", true, sale_rows(104, {1041})});

  // A receipt paying a purgeable operation's invoice and one of an
  // operation dated after the cut keeps both.
  sale(c1_, 105, early, {{1051, early, 100, 100}});
  sale(c1_, 106, cut + 1, {{1061, cut + 1, 100, 100}});
  // Deleting the receipt would take the payment from invoice 1061, which stays. So the receipt
  // holds back operation 105 too, although that one is complete.
  receipt(c1_, 9001, cut - 5, {1051, 1061});
  cases.push_back({"receipt shared with a kept operation: purgeable one", false, sale_rows(105, {1051})});
  cases.push_back({"receipt shared with a kept operation: kept one", false, sale_rows(106, {1061})});
  cases.push_back({"receipt shared with a kept operation: the receipt", false,
                   {{"VKZST", "Nr", 9001}, {"VKZ", "Nr", 9001}}});

  sale(c1_, 107, early, {}, 0, 0, false);
  cases.push_back({"no order lines: offers, positions and header", true,
                   {{"VK", "Nr", 107}, {"VKPOS", "Nr", 107}, {"VKANG", "Vorgang", 107}}});

  // Two invoices, one taken off the list by a receipt after the cut.
  sale(c1_, 108, early, {{1081, early, 50, 50}, {1082, early, 50, 50}});
  // Both invoices are fully paid and dated early. The date of the receipt alone keeps the
  // operation, including its first invoice.
  receipt(c1_, 9002, cut + 3, {1082});
  cases.push_back({"second invoice paid after the cut", false, sale_rows(108, {1081, 1082})});

  sale(c1_, 109, early, {{1091, early, 70, 70}});
  // The counterpart: every invoice on this receipt belongs to a purged operation, so the receipt
  // goes as well.
  receipt(c1_, 9003, cut - 8, {1091});
  cases.push_back({"paid by a receipt before the cut", true, sale_rows(109, {1091})});
  cases.push_back({"that receipt", true, {{"VKZST", "Nr", 9003}, {"VKZ", "Nr", 9003}}});

  sale(c1_, 110, early, {{1101, early, 40, 40}}, 4);
  cases.push_back({"one piece still to deliver", false, sale_rows(110, {1101})});
  // The operation and its invoice are dated before the cut; one later delivery note is enough to
  // keep everything.
  sale(c1_, 111, early, {{1111, early, 50, 50}}, 5, cut + 1);
  cases.push_back({"delivery note after the cut", false, sale_rows(111, {1111})});

  purchase(c1_, 201, early, {}, true);
  cases.push_back({"purchase with an empty first order line", true,
                   {{"EK", "Nr", 201}, {"EKPOS", "Nr", 201}, {"EKART", "EK", 201}}});
  // purchase() runs while the case is being built, since the numbers of its invoices are known
  // only after posting.
  cases.push_back({"completed purchase", true, purchase_rows(202, purchase(c1_, 202, early, {{early, 80, 80, early}}))});
  cases.push_back({"purchase paid after the cut", false,
                   purchase_rows(203, purchase(c1_, 203, early, {{early, 80, 80, cut + 2}}))});
  cases.push_back({"purchase not fully paid", false,
                   purchase_rows(204, purchase(c1_, 204, early, {{early, 80, 79.99, early}}))});

  voucher(c1_, c1_.L_S, c1_.L_SPOS, 301, cut - 1);
  cases.push_back({"shrinkage voucher before the cut", true, {{"L_S", "Nr", 301}, {"L_SPOS", "Nr", 301}}});
  voucher(c1_, c1_.L_S, c1_.L_SPOS, 302, cut);
  cases.push_back({"shrinkage voucher on the cut date", false, {{"L_S", "Nr", 302}, {"L_SPOS", "Nr", 302}}});
  voucher(c1_, c1_.P_L, c1_.P_LPOS, 303, cut - 1);
  cases.push_back({"production voucher before the cut", true, {{"P_L", "Nr", 303}, {"P_LPOS", "Nr", 303}}});

  // Counts are taken for all cases before the one purge, so cases that influence each other are
  // seen together. The indexes match those of cases and of their rows.
  std::vector<std::vector<int>> before;
  for (const purge_case& c : cases) {
    before.emplace_back();
    for (const rows_of& rows : c.rows) {
      before.back().push_back(count(rows));
      // Receipts of a purchase invoice paid "after" may be absent; every
      // other seeded row must be there, or the case proves nothing.
      if (rows.table != "EKZ") {
        EXPECT_GT(before.back().back(), 0) << c.what << ": " << rows.table;
      }
    }
  }

  // The time of day must not matter. Operation 101 is dated on the cut day at midnight, which is
  // before 15:30, and still has to stay.
  c1_.killvorgaenge(cut + EncodeTime(15, 30, 0, 0));

  // A kept operation must have exactly as many rows as before, not just some of them.
  for (size_t i = 0; i < cases.size(); ++i)
    for (size_t r = 0; r < cases[i].rows.size(); ++r)
      EXPECT_EQ(count(cases[i].rows[r]), cases[i].purged ? 0 : before[i][r])
          << cases[i].what << ": " << cases[i].rows[r].table << " " << cases[i].rows[r].field << "="
          << cases[i].rows[r].value;
  // The work tables keep what this purge chose.
  EXPECT_EQ(numbers("SELECT Rech FROM LOE"), (std::set<int>{1021, 1041, 1091}));
  // Receipts 9001 and 9002 are missing here because each of them is tied to an operation that
  // stays.
  EXPECT_EQ(numbers("SELECT Nr FROM LOE_Z"), (std::set<int>{9003}));
}

TEST_F(Purge, AFailureWhilePurgingLeavesEveryOperationWhole) {
  const TDateTime day = EncodeDate(2020, 1, 10);
  // Early enough to leave out the operations of 2025 that the test above keeps, so just the two
  // seeded here are affected.
  const TDateTime cut_2020 = EncodeDate(2020, 6, 30);
  sale(c1_, 501, day, {{5011, day, 30, 30}});
  receipt(c1_, 9501, day, {5011});
  const std::vector<int> purchase_invoices = purchase(c1_, 502, day, {{day, 20, 20, day}});
  std::vector<rows_of> sales = sale_rows(501, {5011});
  sales.push_back({"VKZST", "Nr", 9501});
  sales.push_back({"VKZ", "Nr", 9501});
  const std::vector<rows_of> purchases = purchase_rows(502, purchase_invoices);
  // The numbers follow the order of the rows, so comparing two results compares table by table.
  const auto counts = [](const std::vector<rows_of>& rows) {
    std::vector<int> values;
    for (const rows_of& r : rows) values.push_back(count(r));
    return values;
  };
  const std::vector<int> whole_sale = counts(sales);
  const std::vector<int> whole_purchase = counts(purchases);
  // Throws before the record is deleted, at a point where other rows of the operation are already
  // gone.
  const auto fail = [](TDataSet&) { throw Exception("Datenträger voll"); };

  // The sales invoice is deleted after offers, order lines, documents and
  // positions: all of them come back.
  c1_.VKRECH.BeforeDelete = fail;
  EXPECT_THROW(c1_.killvorgaenge(cut_2020), Exception);
  // Without this reset the next purge would fail at the sales invoice again and not get to the
  // purchase side.
  c1_.VKRECH.BeforeDelete = nullptr;
  EXPECT_EQ(counts(sales), whole_sale);
  EXPECT_EQ(counts(purchases), whole_purchase);

  // A failure on the purchase side, after the sales operation went, brings
  // that one back too: the purge is one change.
  c1_.EKRECH.BeforeDelete = fail;
  EXPECT_THROW(c1_.killvorgaenge(cut_2020), Exception);
  c1_.EKRECH.BeforeDelete = nullptr;
  EXPECT_EQ(counts(sales), whole_sale);
  EXPECT_EQ(counts(purchases), whole_purchase);

  // With both handlers removed the same purge succeeds. This shows that the rows could be purged
  // all along and that the failed runs left nothing in the way.
  c1_.killvorgaenge(cut_2020);
  EXPECT_EQ(counts(sales), std::vector<int>(sales.size(), 0));
  EXPECT_EQ(counts(purchases), std::vector<int>(purchases.size(), 0));
}

TEST_F(Purge, DeletePermissions) {
  const TDateTime day = EncodeDate(2026, 1, 5);
  sale(c1_, 601, day, {{6011, day, 10, 0, 1}});
  sale(c1_, 602, day, {{6021, day, 10, 0}});
  sale(c1_, 603, day, {{6031, day, 10, 10}});
  // The payment is a line in VKZ that names invoice 6031; the invoice itself has no PN.
  receipt(c1_, 9601, day, {6031});
  sale(c1_, 604, day, {});
  purchase(c1_, 611, day, {{day, 10, 10, day, 0, 3}});
  purchase(c1_, 612, day, {{day, 10, 10, day, 0, 0}});
  // A payment date of 0 leaves out the payment, so the PN of the invoice alone must forbid the
  // deletion.
  purchase(c1_, 613, day, {{day, 10, 0, 0, 2}});
  voucher(c1_, c1_.L_S, c1_.L_SPOS, 621, day, 1);
  voucher(c1_, c1_.L_S, c1_.L_SPOS, 622, day, 0);
  voucher(c1_, c1_.L_V, c1_.L_VPOS, 623, day, 4);
  voucher(c1_, c1_.L_P, c1_.L_PPOS, 624, day);
  struct permission {
    const char* what;
    // Passed as a table because the table decides which rule applies. A payment forbids deleting
    // the sale 603 as such, while the purchase 612 is also paid and may go, since neither its
    // invoice nor its payment has a PN.
    const TVDRTable& ds;
    int vg;
    bool darf;
  };
  const permission cases[] = {
      {"exported sales invoice", c1_.VK, 601, false},
      {"clean sales operation", c1_.VK, 602, true},
      {"sales invoice with an allocated payment", c1_.VK, 603, false},
      {"sales operation without invoices", c1_.VK, 604, true},
      {"unexported purchase invoice, payment with PN 3", c1_.EK, 611, false},
      {"purchase payment not exported", c1_.EK, 612, true},
      {"exported purchase invoice", c1_.EK, 613, false},
      {"exported shrinkage voucher", c1_.L_S, 621, false},
      {"shrinkage voucher not exported", c1_.L_S, 622, true},
      {"exported consumption voucher", c1_.L_V, 623, false},
      {"voucher that does not exist", c1_.L_S, 629, true},
      {"another component", c1_.L_P, 624, true},
  };
  // A voucher number that does not exist is allowed, as is a table that is neither sales,
  // purchase, L_S nor L_V.
  for (const permission& c : cases) EXPECT_EQ(c1_.Darf(c.ds, c.vg), c.darf) << c.what;
}

TEST_F(Purge, DeletingThePaymentsOfOnePurchaseInvoice) {
  const TDateTime day = EncodeDate(2026, 2, 1);
  // Two invoices of the same operation with one payment each, so a deletion by operation instead
  // of by invoice would show.
  const std::vector<int> first = purchase(c1_, 701, day, {{day, 10, 10, day}, {day, 5, 5, day}});
  ASSERT_EQ(first.size(), 2u);
  // A second payment for the first invoice: the call must remove all its payments, not just the
  // first one found.
  c1_.EKZ.Append();
  c1_.EKZ.FieldByName("Rechnung").SetAsInteger(first[0]);
  c1_.EKZ.FieldByName("Datum").SetAsDateTime(day);
  c1_.EKZ.Post();
  // Ends the test if the seed is not as intended, since a count of 0 afterwards would prove
  // nothing.
  ASSERT_EQ(count({"EKZ", "Rechnung", first[0]}), 2);
  c1_.deleteekz(first[0]);
  EXPECT_EQ(count({"EKZ", "Rechnung", first[0]}), 0);
  EXPECT_EQ(count({"EKZ", "Rechnung", first[1]}), 1);
}

}  // namespace
