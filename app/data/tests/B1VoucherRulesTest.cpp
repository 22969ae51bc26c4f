// The window data module's rules of stock vouchers, returns, payments,
// invoices, dunning rows, payment runs, booking lists, letters and the
// coded fields of payments and countries, over one company.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/data/testing/FakePorts.h"
#include "app/rules/testing/PurchaseRows.h"
#include "app/rules/testing/SalesRows.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

namespace {

using data::testing::company_fixture;
using entered_lines = data::stock_voucher_form_port::entered_lines;
using field_value = std::pair<const char*, TVariant>;

// Two modules work on the same company tables. A case seeds rows through the company module, c1(),
// acts through the window module, b1(), and reads the result back through stored(), count() or a
// refreshed table. Each module has table objects of its own, so a change made through one has to
// be refreshed before the other is relied on to show it.
class B1VoucherRules : public ::testing::Test {
 protected:
  // One company serves the whole suite. Whatever a case writes outside the tables emptied in
  // SetUp(), such as settings, is still there for the cases after it.
  static void SetUpTestSuite() { company_ = new company_fixture(); }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
  // Every case starts from empty vouchers, payments, invoices, runs and
  // lists, with the module open.
  void SetUp() override {
    // A case that posts rows into a table missing from this list would leak them into later cases.
    // IL, ITXT, SBR, IVA and IZA are not listed; the cases that append to them end with Cancel, so
    // nothing of theirs is stored.
    for (TVDRTable* table :
         {&c1().AEI,    &c1().P_L,    &c1().P_LPOS, &c1().L_P,    &c1().L_PPOS, &c1().L_S,    &c1().L_SPOS,
          &c1().L_V,    &c1().L_VPOS, &c1().UMW,    &c1().UMWPOS, &c1().VK,     &c1().VKPOS,  &c1().EK,
          &c1().EKPOS,  &c1().VKRET,  &c1().EKRET,  &c1().VKZST,  &c1().EKZ,    &c1().KK,     &c1().VKRECH,
          &c1().EKRECH, &c1().EKUST,  &c1().MAHN,   &c1().DTA_ST, &c1().DTA,    &c1().DSE_ST, &c1().DSE,
          &c1().DZL_ST, &c1().DZL,    &c1().DPN_ST, &c1().DPN,    &c1().DINV_ST}) {
      // The SQL goes past the table object, which is therefore refreshed so that it does not keep
      // showing deleted rows.
      data::testing::run_sql("DELETE FROM " + table->TableName());
      table->Refresh();
    }
    // Created after the deletions, so the module opens on empty tables. When a case calls SetUp()
    // again, the new TB1 is constructed before the assignment destroys the old one, and B1Create()
    // runs once the old one is gone. References into the old module are invalid from here on.
    module_ = std::make_unique<TB1>();
    module_->B1Create();
  }
  // The module goes after each case, while the company it works on lives until the suite ends.
  void TearDown() override { module_.reset(); }

  static TC1& c1() { return company_->c1(); }
  TB1& b1() { return *module_; }

  // Called with tables of the company module, so the rules the window module attaches to its own
  // tables are not triggered while a case is being seeded.
  static void add_row(TVDRTable& table, std::initializer_list<field_value> values) {
    table.Append();
    for (const auto& [field, value] : values) table.FieldByName(field).SetAsVariant(value);
    table.Post();
  }
  // A field of the stored row found by its number, read afresh; a missing
  // row fails the case.
  static const TField& stored(TVDRTable& table, int nr, const char* field) {
    // Refreshing first makes rows changed through the window module visible. The returned field
    // belongs to the table and follows its current row, so read the value before the next call on
    // the same table.
    table.Refresh();
    if (!table.Locate("Nr", TVariant(nr), {}))
      throw std::runtime_error(table.Name() + " has no row " + std::to_string(nr));
    return table.FieldByName(field);
  }
  // Asks the database through a query of its own, independent of what any table object has
  // buffered. It reads the first column of the first row, so the statement has to yield a row, as
  // COUNT and MAX do.
  static int count(const std::string& sql) {
    const auto query = data::company_query(sql);
    query->Open();
    return query->Fields()[0].AsInteger();
  }
  // Leaves the table on its first row, so that a Delete directly afterwards has a definite row to
  // act on.
  static void refresh(TVDRTable& table) {
    table.Refresh();
    table.First();
  }

  static company_fixture* company_;
  std::unique_ptr<TB1> module_;
};

company_fixture* B1VoucherRules::company_ = nullptr;

// Append alone has to do the whole job: with number 4 stored, the new header gets 5, is already
// posted, which the state dsBrowse shows, and is found by a separate query.
TEST_F(B1VoucherRules, ANewVoucherIsNumberedDatedAndStoredAtOnce) {
  for (TVDRTable* header : {&c1().P_L, &c1().L_P, &c1().L_S, &c1().L_V, &c1().UMW}) add_row(*header, {{"Nr", 4}});
  for (TVDRTable* header : {&b1().P_L, &b1().L_P, &b1().L_S, &b1().L_V, &b1().UMW}) {
    // The module was opened before number 4 was written, so it has to read the table again.
    header->Refresh();
    header->Append();
    EXPECT_EQ(header->State(), dsBrowse) << header->Name();
    EXPECT_EQ(header->FieldByName("Nr").AsInteger(), 5) << header->Name();
    EXPECT_EQ(count("SELECT COUNT(*) FROM " + header->TableName() + " WHERE Nr=5"), 1) << header->Name();
    // A TDateTime counts days and holds the time of day as its fraction; floor() drops the time so
    // that only the day is compared.
    EXPECT_EQ(std::floor(header->FieldByName("Datum").AsDateTime()), Date()) << header->Name();
  }
  // The null check stands beside the comparison because reading 0 alone would not prove that a 0
  // was stored.
  EXPECT_FALSE(b1().L_S.FieldByName("Kunde").IsNull());
  EXPECT_EQ(b1().L_S.FieldByName("Kunde").AsInteger(), 0);
}

TEST_F(B1VoucherRules, DeletingAVoucherTakesItsLinesBackOutOfStockAndEmptiesTheOpenForm) {
  // L_S and L_V give their quantity back on deletion, 7 + 3 = 10 and 5 + 2 = 7, while P_L and UMW
  // have it subtracted, 15 - 5 = 10 and 6 - (-4) = 10. The sign of the stored quantity thus
  // matters for a conversion.
  const struct {
    TVDRTable TB1::*header;
    TVDRTable TC1::*lines;
    // The stored quantity and the stock before and after the deletion.
    double anzahl, vorher, nachher;
    // The L_V row runs with no form, so the deletion must also work when none is open. The list
    // after it names what the form is told to empty, in order.
    bool form_open;
    std::vector<entered_lines> emptied;
  } cases[] = {
      {&TB1::L_S, &TC1::L_SPOS, 3, 7, 10, true, {entered_lines::TMP_PL}},
      {&TB1::L_V, &TC1::L_VPOS, 2, 5, 7, false, {}},
      {&TB1::P_L, &TC1::P_LPOS, 5, 15, 10, true, {entered_lines::TMP_PL}},
      // A conversion stores what it consumed as a negative quantity.
      {&TB1::UMW, &TC1::UMWPOS, -4, 6, 10, true, {entered_lines::TMP_PL, entered_lines::TMP_PL2}},
  };
  const std::string artikel = "S1*0000*0000";
  for (const auto& c : cases) {
    // Runs once more for each row of the table, because the counts below expect exactly one
    // remaining header and one remaining line.
    SetUp();
    TVDRTable& header = b1().*c.header;
    TVDRTable& lines = c1().*c.lines;
    rules::testing::add_stock(c1(), artikel, c.vorher);
    // Each Append stores a voucher at once, so two calls give two consecutive numbers. The second
    // is deleted and the first stays as the control.
    header.Append();
    header.Append();
    const int nr = header.FieldByName("Nr").AsInteger();
    // Both vouchers get the same line. If the deletion also took back the line of the other
    // voucher, the first case would end at 13 instead of 10.
    for (int voucher : {nr - 1, nr}) add_row(lines, {{"Nr", voucher}, {"Artikel", artikel}, {"Anzahl", c.anzahl}});
    // The form is not handed to the module; it counts as open for as long as the object exists. It
    // is created after the vouchers, so it records only what the deletion does.
    auto form = c.form_open ? std::make_unique<data::testing::fake_stock_voucher_form>() : nullptr;
    ASSERT_TRUE(header.Locate("Nr", TVariant(nr), {}));
    header.Delete();
    EXPECT_DOUBLE_EQ(rules::testing::stock(c1(), artikel, "Bestand"), c.nachher) << header.Name();
    EXPECT_EQ(count("SELECT COUNT(*) FROM " + lines.TableName() + " WHERE Nr=" + std::to_string(nr)), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM " + lines.TableName()), 1) << "the other voucher keeps its line";
    EXPECT_EQ(count("SELECT COUNT(*) FROM " + header.TableName()), 1);
    EXPECT_FALSE(header.Locate("Nr", TVariant(nr), {}));
    if (form) {
      EXPECT_EQ(form->emptied, c.emptied) << header.Name();
    }
  }
}

// By the time the second line fails, the first has already passed through deletion. The case holds
// only if stock, lines and header are undone together and the form is emptied only after success.
TEST_F(B1VoucherRules, AFailureWhileAVoucherIsDeletedLeavesStockLinesHeaderAndFormAsTheyWere) {
  const std::string artikel = "S2*0000*0000";
  rules::testing::add_stock(c1(), artikel, 7);
  b1().L_S.Append();
  const int nr = b1().L_S.FieldByName("Nr").AsInteger();
  // With two lines, the failure falls in the middle of the work. A stock of 10 for S2 afterwards
  // would mean that the 3 of its line had been kept.
  for (const char* a : {"S2*0000*0000", "S3*0000*0000"})
    add_row(c1().L_SPOS, {{"Nr", nr}, {"Artikel", a}, {"Anzahl", 3.0}});
  b1().L_SPOS.Refresh();
  data::testing::fake_stock_voucher_form form;
  // The second line cannot be deleted.
  int deleted = 0;
  // The handler holds a reference to the local counter, so no line may be deleted through this
  // module once the body of the case has ended.
  b1().L_SPOS.BeforeDelete = [&](TDataSet&) {
    if (++deleted == 2) throw EDatabaseError("Belegzeile gesperrt");
  };
  EXPECT_THROW(b1().L_S.Delete(), EDatabaseError);
  // Exactly two attempts: the deletion reached the second line and neither went on nor tried again
  // after the error.
  EXPECT_EQ(deleted, 2);
  // Read afresh, so that the stock compared is the one left in the database and not one buffered
  // during the failed deletion.
  c1().AEI.Refresh();
  EXPECT_DOUBLE_EQ(rules::testing::stock(c1(), artikel, "Bestand"), 7);
  EXPECT_EQ(count("SELECT COUNT(*) FROM l_spos WHERE Nr=" + std::to_string(nr)), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM l_s WHERE Nr=" + std::to_string(nr)), 1);
  EXPECT_TRUE(form.emptied.empty());
  // The Tag has to be 0 after a failure too, or a value set during the deletion would still apply
  // to the next action on this table.
  EXPECT_EQ(b1().L_SPOS.Tag(), 0);
}

// Covers an empty table, where numbering starts at 1, and one holding 1 to 17. With two-digit
// numbers a comparison as text would take 9 for the greatest and give 10 instead of 18.
TEST_F(B1VoucherRules, APaymentFollowsTheGreatestNumberAndOneOfZeroVanishes) {
  const struct {
    int stored;
    int next;
  } cases[] = {{0, 1}, {17, 18}};
  for (const auto& c : cases) {
    SetUp();
    // Stored out of order: the greatest counts, not the last.
    for (int nr = c.stored; nr >= 1; --nr) add_row(c1().VKZST, {{"Nr", nr}, {"Betrag", 10.0}});
    b1().VKZST.Refresh();
    // Unlike the stock vouchers, a payment is only numbered and dated by Append. It stays open for
    // entry and is stored by Post.
    b1().VKZST.Append();
    EXPECT_EQ(b1().VKZST.FieldByName("Nr").AsInteger(), c.next);
    EXPECT_EQ(std::floor(b1().VKZST.FieldByName("Datum").AsDateTime()), Date());
    // The smallest amount of one cent is kept; only an exact zero makes the payment disappear.
    b1().VKZST.FieldByName("Betrag").SetAsFloat(0.01);
    b1().VKZST.Post();
    EXPECT_EQ(count("SELECT COUNT(*) FROM vkzst WHERE Nr=" + std::to_string(c.next)), 1);
    b1().VKZST.Append();
    EXPECT_EQ(b1().VKZST.FieldByName("Nr").AsInteger(), c.next + 1);
    // Post succeeds without an exception, yet the row is gone afterwards, which leaves the stored
    // rows plus the one of 0.01.
    b1().VKZST.FieldByName("Betrag").SetAsFloat(0);
    b1().VKZST.Post();
    EXPECT_EQ(count("SELECT COUNT(*) FROM vkzst WHERE Nr=" + std::to_string(c.next + 1)), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vkzst"), c.stored + 1);
  }
}

TEST_F(B1VoucherRules, PaymentKindsShowTheBankNamesAndLabelsAndTakeThemBack) {
  // Kinds 1 and 2 have no fixed label: they show the names held in settings 12 and 17. The
  // settings outlive this case, since SetUp() does not reset them.
  c1().seteinstellung(12, Date(), "Kreissparkasse", "");
  c1().seteinstellung(17, Date(), "Volksbank", "");
  add_row(c1().VKZST, {{"Nr", 1}, {"Betrag", 10.0}, {"Art", 3}});
  b1().VKZST.Refresh();
  TField& art = b1().VKZST.FieldByName("Art");
  // Codes 1 to 7 have a text; 0 and 8 lie just outside that range and show an empty one.
  const struct {
    int code;
    const char* shown;
  } shown[] = {{1, "Kreissparkasse"}, {2, "Volksbank"},   {3, "Kasse"}, {4, "Scheck"}, {5, "Lastschrift"},
               {6, "Verrechnung"},    {7, "Kreditkarte"}, {0, ""},      {8, ""}};
  b1().VKZST.Edit();
  for (const auto& c : shown) {
    art.SetAsInteger(c.code);
    EXPECT_EQ(art.DisplayText(), c.shown) << c.code;
  }
  // The entries build on each other, so their order matters. "Verrechnung" sets 6, and the three
  // unknown texts after it must leave that 6 in place. "kasse" is among them because the
  // comparison respects case: only "Kasse" would give 3.
  const struct {
    const char* entered;
    int stored;
  } entered[] = {{"Volksbank", 2},
                 {"Kreissparkasse", 1},
                 {"Verrechnung", 6},
                 // No bank name or label: the value stays.
                 {"Bargeld", 6},
                 {"", 6},
                 {"kasse", 6}};
  for (const auto& c : entered) {
    art.SetText(c.entered);
    EXPECT_EQ(art.AsInteger(), c.stored) << c.entered;
  }
  // Drops the edits, so the row keeps the kind 3 it was seeded with.
  b1().VKZST.Cancel();

  add_row(c1().DZL, {{"Nummer", "Z1"}, {"Art", 1}, {"Referenz", 1}});
  b1().DZL.Refresh();
  // The code combines the bank and the way of paying: 1 and 2 belong to the first bank, 3 and 4 to
  // the second, with the odd code for the transfer and the even one for the cheque. 5 has no text.
  const struct {
    int code;
    const char* shown;
  } due[] = {{1, "Überw. Kreissparkasse"},
             {2, "Scheck Kreissparkasse"},
             {3, "Überw. Volksbank"},
             {4, "Scheck Volksbank"},
             {5, ""}};
  b1().DZL.Edit();
  for (const auto& c : due) {
    b1().DZL.FieldByName("Art").SetAsInteger(c.code);
    EXPECT_EQ(b1().DZL.FieldByName("Art").DisplayText(), c.shown) << c.code;
  }
  b1().DZL.Cancel();
}

TEST_F(B1VoucherRules, ASalesInvoiceDeletedLowersTheBalanceAndAPurchaseInvoiceTakesItsLines) {
  // The balance is reached from the invoice through its operation to the customer: VKRECH.Vorgang
  // 1, VK.Kunde 10, KK.Nr 10. Invoice 70 lowers it from 250 to 150; if invoice 71 were counted as
  // well, it would be 110.
  add_row(c1().KK, {{"Nr", 10}, {"Art", 1}, {"Name1", "Kunde"}, {"Saldo", 250.0}});
  add_row(c1().VK, {{"Nr", 1}, {"Kunde", 10}});
  add_row(c1().VKRECH, {{"Vorgang", 1}, {"Nr", 70}, {"Forderung", 100.0}});
  // The operation of this one is gone: the balance stays.
  add_row(c1().VKRECH, {{"Vorgang", 9}, {"Nr", 71}, {"Forderung", 40.0}});
  b1().VKRECH.Refresh();
  for (int nr : {70, 71}) {
    ASSERT_TRUE(b1().VKRECH.Locate("Nr", TVariant(nr), {}));
    b1().VKRECH.Delete();
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkrech"), 0);
  EXPECT_DOUBLE_EQ(stored(c1().KK, 10, "Saldo").AsFloat(), 150);

  rules::testing::add_purchase(c1(), 5, 20, Date());
  // No number is given here, so the two invoices are numbered on storing. The case reads the lower
  // one and expects the other to follow directly.
  for (int i = 0; i < 2; ++i) add_row(c1().EKRECH, {{"Vorgang", 5}, {"Forderung", 50.0}});
  c1().EKRECH.Refresh();
  c1().EKRECH.First();
  const int first = c1().EKRECH.FieldByName("Nr").AsInteger();
  const int second = first + 1;
  // Both invoices get a tax row and a payment, so a deletion that is not limited to its own number
  // would show on the second one.
  for (int nr : {first, second}) {
    add_row(c1().EKUST, {{"Nr", nr}, {"Art", 1}, {"Netto", 40.0}});
    add_row(c1().EKZ, {{"Rechnung", nr}, {"Zahlung", 20.0}});
  }
  // EK is placed on operation 5, to which both invoices belong, before one of them is looked up.
  b1().EK.Refresh();
  ASSERT_TRUE(b1().EK.FindKey({TVariant(5)}));
  ASSERT_TRUE(b1().EKRECH.Locate("Nr", TVariant(first), {}));
  b1().EKRECH.Delete();
  for (const char* table : {"ekrech", "ekust"})
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE Nr=" + std::to_string(first)), 0);
  // Payments point to their invoice by Rechnung, while the tax rows carry its number in Nr.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ekz WHERE Rechnung=" + std::to_string(first)), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ekust WHERE Nr=" + std::to_string(second)), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ekz WHERE Rechnung=" + std::to_string(second)), 1);
}

// The stages rank from the reminder through 1M and 2M to MB, and the last three carry the codes 2,
// 3 and 4. The highest stage with an amount other than zero wins and supplies both the amount and
// the date.
TEST_F(B1VoucherRules, ADunningRowShowsItsHighestStageWithAmountAndDate) {
  const TDateTime day = EncodeDate(2026, 2, 1);
  // The dates and amounts differ between the stages of a case, so taking one from the wrong stage
  // is noticed. In the third case the zero amount of MB makes the choice fall back to 2M, with 30
  // and its date.
  const struct {
    const char* what;
    std::initializer_list<field_value> stages;
    // Nothing shown when mahnart is 0.
    int mahnart;
    const char* shown;
    double mahnbetrag;
    TDateTime mahndatum;
  } cases[] = {
      {"first dunning over a reminder",
       {{"Ebetr", 20.0}, {"Edat", day - 14}, {"1Mbetr", 25.0}, {"1Mdat", day}},
       2,
       "1M",
       25,
       day},
      {"a court order without a date is dated now",
       {{"2Mbetr", 30.0}, {"2Mdat", day}, {"MBbetr", 35.0}},
       4,
       "MB",
       35,
       Now()},
      {"the second over a zero court order", {{"2Mbetr", 30.0}, {"2Mdat", day}, {"MBbetr", 0.0}}, 3, "2M", 30, day},
      {"no amount", {{"Ebetr", 0.0}, {"1Mbetr", 0.0}, {"2Mbetr", 0.0}, {"MBbetr", 0.0}}, 0, "", 0, 0},
  };
  int re = 0;
  // The rows are numbered 1 to 4 in the order of the cases; the second loop counts the same way to
  // find each row again, so both must run over the same table.
  for (const auto& c : cases) {
    c1().MAHN.Append();
    c1().MAHN.FieldByName("Re").SetAsInteger(++re);
    // No customer has number 0; such a row must show the name "Barverkauf".
    c1().MAHN.FieldByName("Kunde").SetAsInteger(0);
    // Ten days back from today, which has to appear as 10 in Tage.
    c1().MAHN.FieldByName("Verzug").SetAsDateTime(Date() - 10);
    c1().MAHN.FieldByName("Faellig").SetAsBoolean(true);
    c1().MAHN.FieldByName("Erledigt").SetAsBoolean(false);
    for (const auto& [field, value] : c.stages) c1().MAHN.FieldByName(field).SetAsVariant(value);
    c1().MAHN.Post();
  }
  b1().MAHN.Refresh();
  re = 0;
  for (const auto& c : cases) {
    ASSERT_TRUE(b1().MAHN.Locate("Re", TVariant(++re), {})) << c.what;
    EXPECT_EQ(b1().MAHN.FieldByName("Kundenname").AsString(), "Barverkauf") << c.what;
    EXPECT_EQ(b1().MAHN.FieldByName("Tage").AsInteger(), 10) << c.what;
    EXPECT_EQ(b1().MAHN.FieldByName("Mahnart").DisplayText(), c.shown) << c.what;
    // Without a stage the three fields have to be null, not merely 0 or an empty date.
    if (c.mahnart == 0) {
      for (const char* field : {"Mahnart", "Mahnbetrag", "mahndatum"})
        EXPECT_TRUE(b1().MAHN.FieldByName(field).IsNull()) << c.what << " " << field;
      continue;
    }
    EXPECT_EQ(b1().MAHN.FieldByName("Mahnart").AsInteger(), c.mahnart) << c.what;
    EXPECT_DOUBLE_EQ(b1().MAHN.FieldByName("Mahnbetrag").AsFloat(), c.mahnbetrag) << c.what;
    // Only the days are compared: Now() in the case table was taken earlier than the moment at
    // which the module dates the court order.
    EXPECT_EQ(std::floor(b1().MAHN.FieldByName("mahndatum").AsDateTime()), std::floor(c.mahndatum)) << c.what;
  }
}

TEST_F(B1VoucherRules, DeletingARunMakesItsPaymentsExportableAgain) {
  // The kind of the run decides which payments its items refer to: 5 means received ones in VKZST,
  // 1 means supplier payments in EKZ. E1 has no items and must still be deletable.
  add_row(c1().DTA_ST, {{"Nummer", "D1"}, {"Art", 5}});
  add_row(c1().DTA_ST, {{"Nummer", "U1"}, {"Art", 1}});
  add_row(c1().DTA_ST, {{"Nummer", "E1"}, {"Art", 5}});
  // Both payments are flagged U1, but only the first becomes an item of that run. The second must
  // keep its flag, which shows that payments are freed through the items and not by searching for
  // the flag.
  for (int i = 0; i < 2; ++i) add_row(c1().EKZ, {{"Rechnung", 1}, {"Zahlung", 5.0}, {"Exported", "U1"}});
  c1().EKZ.Refresh();
  c1().EKZ.First();
  // Payments received and supplier payments share numbers, so that a run
  // clearing the wrong table shows.
  const int first = c1().EKZ.FieldByName("Nr").AsInteger();
  for (int nr : {first, first + 1, first + 2})
    add_row(c1().VKZST, {{"Nr", nr}, {"Betrag", 10.0}, {"Exported", nr == first + 2 ? "X9" : "D1"}});
  add_row(c1().DTA, {{"Nummer", "D1"}, {"Referenz", first}});
  add_row(c1().DTA, {{"Nummer", "D1"}, {"Referenz", first + 1}});
  // A payment that no longer exists is skipped.
  add_row(c1().DTA, {{"Nummer", "U1"}, {"Referenz", 999}});
  // Placed after the item for payment 999, so that giving up at the missing payment would leave
  // this one flagged.
  add_row(c1().DTA, {{"Nummer", "U1"}, {"Referenz", first}});
  b1().DTA_ST.Refresh();
  const auto exported = [&](TVDRTable& payments, int nr) { return stored(payments, nr, "Exported").AsString(); };

  ASSERT_TRUE(b1().DTA_ST.Locate("Nummer", TVariant("D1"), {}));
  b1().DTA_ST.Delete();
  EXPECT_EQ(exported(c1().VKZST, first), "");
  EXPECT_EQ(exported(c1().VKZST, first + 1), "");
  EXPECT_EQ(exported(c1().VKZST, first + 2), "X9");
  // Supplier payments with the same numbers as the receipts just freed must still be flagged.
  EXPECT_EQ(exported(c1().EKZ, first), "U1");
  EXPECT_EQ(exported(c1().EKZ, first + 1), "U1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM dta WHERE Nummer='D1'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM dta"), 2);

  ASSERT_TRUE(b1().DTA_ST.Locate("Nummer", TVariant("U1"), {}));
  b1().DTA_ST.Delete();
  EXPECT_EQ(exported(c1().EKZ, first), "");
  EXPECT_EQ(exported(c1().EKZ, first + 1), "U1");
  EXPECT_EQ(exported(c1().VKZST, first + 2), "X9");

  ASSERT_TRUE(b1().DTA_ST.Locate("Nummer", TVariant("E1"), {}));
  b1().DTA_ST.Delete();
  EXPECT_EQ(count("SELECT COUNT(*) FROM dta_st"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM dta"), 0);
}

// Here the table follows from the type of run, not from a kind on its header: items of DSE refer
// to receipts in VKZST, items of DZL to supplier payments in EKZ.
TEST_F(B1VoucherRules, ChequeAndDuePaymentRunsFreeWhatTheirItemsStoodFor) {
  add_row(c1().VKZST, {{"Nr", 1}, {"Betrag", 10.0}, {"Exported", "S1"}});
  add_row(c1().EKZ, {{"Rechnung", 1}, {"Zahlung", 5.0}, {"Exported", "Z1"}});
  c1().EKZ.Refresh();
  c1().EKZ.First();
  // EKZ assigns the number itself, so it is read back for use as the reference of the item.
  const int payment = c1().EKZ.FieldByName("Nr").AsInteger();
  add_row(c1().DSE_ST, {{"Nummer", "S1"}});
  add_row(c1().DSE, {{"Nummer", "S1"}, {"Referenz", 1}});
  add_row(c1().DZL_ST, {{"Nummer", "Z1"}});
  add_row(c1().DZL, {{"Nummer", "Z1"}, {"Referenz", payment}, {"Art", 1}});
  // Delete acts on the current row, and each of these tables holds just one, so standing on the
  // first row is enough.
  for (TVDRTable* table : {&b1().DSE_ST, &b1().DSE, &b1().DZL_ST, &b1().DZL}) refresh(*table);
  b1().DSE_ST.Delete();
  b1().DZL_ST.Delete();
  EXPECT_EQ(stored(c1().VKZST, 1, "Exported").AsString(), "");
  EXPECT_EQ(stored(c1().EKZ, payment, "Exported").AsString(), "");
  for (const char* table : {"dse_st", "dse", "dzl_st", "dzl"})
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
}

// An item frees only the payment its own run or list flagged: a payment a
// later run or list took keeps that one's number, or it would be paid again.
TEST_F(B1VoucherRules, DeletingAnItemFreesOnlyAPaymentItsOwnRunOrListFlagged) {
  // Kind 5 leads to receipts and kind 51 to supplier payments, as the DTA cases below expect.
  add_row(c1().DTA_ST, {{"Nummer", "260302L1"}, {"Art", 5}});
  add_row(c1().DTA_ST, {{"Nummer", "260302U1"}, {"Art", 51}});
  add_row(c1().DSE_ST, {{"Nummer", "260302S1"}});
  add_row(c1().DZL_ST, {{"Nummer", "260302Z1"}});
  // Items are written through the company module and deleted through the
  // window module, as the forms do.
  const struct {
    TVDRTable TC1::*rows;
    TVDRTable TB1::*items;
    const char* nummer;
    bool receipt;  // VKZST, else EKZ
    const char* flag;
    const char* after;
  } cases[] = {
      {&TC1::DTA, &TB1::DTA, "260302L1", true, "260302L1", ""},
      {&TC1::DTA, &TB1::DTA, "260302L1", true, "260302S2", "260302S2"},
      {&TC1::DTA, &TB1::DTA, "260302U1", false, "260302U1", ""},
      {&TC1::DTA, &TB1::DTA, "260302U1", false, "260302Z1", "260302Z1"},
      {&TC1::DTA, &TB1::DTA, "260302U1", false, "", ""},
      {&TC1::DSE, &TB1::DSE, "260302S1", true, "260302S1", ""},
      {&TC1::DSE, &TB1::DSE, "260302S1", true, "260302L2", "260302L2"},
      {&TC1::DZL, &TB1::DZL, "260302Z1", false, "260302Z1", ""},
      {&TC1::DZL, &TB1::DZL, "260302Z1", false, "260302U2", "260302U2"},
  };
  int receipt = 0;
  for (const auto& c : cases) {
    const std::string what = std::string(c.nummer) + " over a payment flagged '" + c.flag + "'";
    TVDRTable& payments = c.receipt ? c1().VKZST : c1().EKZ;
    if (c.receipt)
      add_row(c1().VKZST, {{"Nr", ++receipt}, {"Betrag", 10.0}, {"Exported", c.flag}});
    else
      add_row(c1().EKZ, {{"Rechnung", 1}, {"Zahlung", 5.0}, {"Exported", c.flag}});
    // Receipts are numbered by the case, while EKZ numbers its own rows, so the newest one is
    // found as the greatest number.
    const int nr = c.receipt ? receipt : count("SELECT MAX(nr) FROM ekz");
    TVDRTable& rows = c1().*c.rows;
    rows.Append();
    rows.FieldByName("Nummer").SetAsString(c.nummer);
    rows.FieldByName("Referenz").SetAsInteger(nr);
    // Of the three item tables, only DZL gets a kind on the item itself.
    if (c.rows == &TC1::DZL) rows.FieldByName("Art").SetAsInteger(1);
    rows.Post();
    TVDRTable& items = b1().*c.items;
    // A DTA item holds just the run number and the reference, so the kind that selects the payment
    // table has to come from its run. DTA_ST must therefore stand on that run before the item is
    // deleted.
    if (c.items == &TB1::DTA) {
      b1().DTA_ST.Refresh();
      ASSERT_TRUE(b1().DTA_ST.Locate("Nummer", TVariant(c.nummer), {})) << what;
    }
    items.Refresh();
    // The reference alone identifies the item, because each case deletes its own and leaves the
    // table empty for the next.
    ASSERT_TRUE(items.Locate("Referenz", TVariant(nr), {})) << what;
    items.Delete();
    EXPECT_EQ(stored(payments, nr, "Exported").AsString(), c.after) << what;
  }
  for (const char* table : {"dta", "dse", "dzl"})
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
}

TEST_F(B1VoucherRules, DeletingABookingListFreesItsVouchersForBookingAndLeavesOtherLists) {
  // PN holds the number of the list a voucher is booked in, and 0 means free. List 1 covers one
  // voucher in each of several tables; invoice 71 belongs to list 2 and must stay booked.
  add_row(c1().VKRECH, {{"Vorgang", 1}, {"Nr", 70}, {"PN", 1}});
  add_row(c1().VKRECH, {{"Vorgang", 2}, {"Nr", 71}, {"PN", 2}});
  add_row(c1().DINV_ST, {{"Nr", 3}, {"PN", 1}});
  add_row(c1().L_S, {{"Nr", 4}, {"PN", 1}});
  add_row(c1().VKZST, {{"Nr", 5}, {"Betrag", 1.0}, {"PN", 1}});
  add_row(c1().DPN_ST, {{"Nummer", 1}});
  add_row(c1().DPN_ST, {{"Nummer", 2}});
  // Art tells which table Referenz points into: 1 leads to VKRECH, 7 to DINV_ST and 5 to L_S. The
  // line with reference 999 finds no voucher and must not stop the ones after it.
  const struct {
    int nummer, beleg, art, referenz;
  } lines[] = {{1, 1, 1, 70}, {1, 2, 7, 3},  {1, 3, 5, 4}, {1, 4, 3, 999},
               {1, 5, 9, 5},  {2, 1, 1, 71}, {2, 2, 2, 1}, {2, 3, 4, 1}};
  for (const auto& l : lines)
    add_row(c1().DPN, {{"Nummer", l.nummer}, {"Beleg", l.beleg}, {"Art", l.art}, {"Referenz", l.referenz}});
  b1().DPN_ST.Refresh();
  ASSERT_TRUE(b1().DPN_ST.FindKey({TVariant(1)}));
  b1().DPN_ST.Delete();

  // Has to be off again once the list is gone; the next case checks the same after an exception.
  EXPECT_FALSE(b1().automatik);
  // Only a line the user deletes is remembered.
  EXPECT_EQ(b1().DPNgeloescht, 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM dpn_st"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM dpn WHERE Nummer=1"), 0);
  c1().VKRECH.Refresh();
  ASSERT_TRUE(c1().VKRECH.Locate("Nr", TVariant(70), {}));
  EXPECT_EQ(c1().VKRECH.FieldByName("PN").AsInteger(), 0);
  ASSERT_TRUE(c1().VKRECH.Locate("Nr", TVariant(71), {}));
  EXPECT_EQ(c1().VKRECH.FieldByName("PN").AsInteger(), 2);
  EXPECT_EQ(stored(c1().DINV_ST, 3, "PN").AsInteger(), 0);
  EXPECT_EQ(stored(c1().L_S, 4, "PN").AsInteger(), 0);
  // Kind 9 is no voucher kind: the payment numbered like its reference stays booked.
  EXPECT_EQ(stored(c1().VKZST, 5, "PN").AsInteger(), 1);
  // Removing list 1 must not renumber the lines of list 2, which keeps its three lines with 3 as
  // the highest Beleg.
  EXPECT_EQ(count("SELECT COUNT(*) FROM dpn WHERE Nummer=2"), 3);
  EXPECT_EQ(count("SELECT MAX(Beleg) FROM dpn WHERE Nummer=2"), 3);
  // The module's view of the invoices shows the change.
  ASSERT_TRUE(b1().VKRECH.Locate("Nr", TVariant(70), {}));
  // There is no Refresh before this check: the module itself has to bring its invoices up to date
  // after the deletion.
  EXPECT_EQ(b1().VKRECH.FieldByName("PN").AsInteger(), 0);

  // A line the user deletes closes the gap in its list only.
  ASSERT_TRUE(b1().DPN_ST.FindKey({TVariant(2)}));
  ASSERT_TRUE(b1().DPN.Locate("Beleg", TVariant(2), {}));
  b1().DPN.Delete();
  EXPECT_EQ(b1().DPNgeloescht, 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM dpn WHERE Nummer=2"), 2);
  EXPECT_EQ(count("SELECT MAX(Beleg) FROM dpn WHERE Nummer=2"), 2);
}

TEST_F(B1VoucherRules, AFailureWhileABookingListIsDeletedLeavesEveryVoucherBooked) {
  add_row(c1().VKRECH, {{"Vorgang", 1}, {"Nr", 70}, {"PN", 1}});
  add_row(c1().DINV_ST, {{"Nr", 3}, {"PN", 1}});
  add_row(c1().DPN_ST, {{"Nummer", 1}});
  add_row(c1().DPN, {{"Nummer", 1}, {"Beleg", 1}, {"Art", 1}, {"Referenz", 70}});
  add_row(c1().DPN, {{"Nummer", 1}, {"Beleg", 2}, {"Art", 7}, {"Referenz", 3}});
  b1().DPN_ST.Refresh();
  ASSERT_TRUE(b1().DPN_ST.FindKey({TVariant(1)}));
  // AfterDelete runs when the line has already been removed, so finding both lines afterwards
  // shows that the removal was undone and not just never begun.
  b1().DPN.AfterDelete = [](TDataSet&) { throw EDatabaseError("Liste gesperrt"); };
  EXPECT_THROW(b1().DPN_ST.Delete(), EDatabaseError);
  // The flag has to be reset on the failing path too, or the module would go on as if a list were
  // still being deleted.
  EXPECT_FALSE(b1().automatik);
  EXPECT_EQ(count("SELECT COUNT(*) FROM dpn"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM dpn_st"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkrech WHERE PN=1"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM dinv_st WHERE PN=1"), 1);
}

// A return of a sale creates a purchase and a return of a purchase creates a sale. The lines for
// it come from the main window, so the cases go from no window, through a window without lines, to
// a window with one line.
TEST_F(B1VoucherRules, AReturnMakesItsOperationFromTheEnteredLinesOrIsDroppedWithoutThem) {
  const std::string artikel = "500*0001*0000";
  rules::testing::add_stock(c1(), artikel, 10);
  add_row(c1().VK, {{"Nr", 1}, {"Kunde", 10}, {"Versandart", 3}, {"Versandkosten", 4.5}});
  rules::testing::add_purchase(c1(), 2, 20, Date());
  // The fields are separated by the character U+00FF, written as its two UTF-8 bytes. The literal
  // is broken up because a hex escape takes in all hex digits that follow: "\xBF" directly before
  // "1" or "A" would be read as one longer escape.
  const std::string line = std::string("1\xC3\xBF") + artikel +
                           "\xC3\xBF"
                           "1\xC3\xBF\xC3\xBF"
                           "2\xC3\xBFStk\xC3\xBF"
                           "Artikel\xC3\xBF"
                           "20\xC3\xBF"
                           "15\xC3\xBF"
                           "1\xC3\xBF"
                           "1\xC3\xBF"
                           "5\xC3\xBF"
                           "01.02.2026";
  // The Tag is set before Append, so it applies to both Append and Post. If Post throws, the reset
  // is skipped; the one call expected to throw passes 0, so nothing is left behind.
  const auto post_return = [&](TVDRTable& returns, int nr, int vorgang, int tag) {
    returns.SetTag(tag);
    returns.Append();
    returns.FieldByName("Nr").SetAsInteger(nr);
    returns.FieldByName("Vorgang").SetAsInteger(vorgang);
    returns.FieldByName("Datum").SetAsDateTime(Date());
    returns.Post();
    returns.SetTag(0);
  };

  // Without the main window nothing is made.
  post_return(b1().VKRET, 1, 1, 0);
  EXPECT_EQ(stored(c1().VKRET, 1, "VgNeu").AsInteger(), 0);

  // From here on a main window exists, but its list of returned lines is still empty.
  data::testing::fake_main_window window;
  const size_t shown = company_->messages().size();
  // EAbort is the silent exception of the VCL: the return is dropped and the table goes back to
  // browsing, without a message to the user.
  EXPECT_THROW(post_return(b1().VKRET, 2, 1, 0), EAbort);
  EXPECT_EQ(b1().VKRET.State(), dsBrowse);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkret WHERE Nr=2"), 0);
  EXPECT_EQ(company_->messages().size(), shown);

  window.returned_lines = {line};
  // Only Tag 10 carries the shipping costs of 4.5 from sale 1 into the new purchase; with 0 and 1
  // they are 0.
  const struct {
    int tag;
    double versandkosten;
  } cases[] = {{0, 0}, {1, 0}, {10, 4.5}};
  int nr = 3;
  for (const auto& c : cases) {
    // Read before posting, since this is the number the new purchase is expected to take.
    const int expected = c1().getNextEKNr();
    post_return(b1().VKRET, nr, 1, c.tag);
    EXPECT_EQ(stored(c1().VKRET, nr, "VgNeu").AsInteger(), expected) << c.tag;
    // The link runs both ways: VgNeu in the return names the new purchase, and Retoure in the
    // purchase names the return.
    EXPECT_EQ(stored(c1().EK, expected, "Retoure").AsInteger(), nr) << c.tag;
    EXPECT_DOUBLE_EQ(stored(c1().EK, expected, "VK").AsFloat(), c.versandkosten) << c.tag;
    EXPECT_EQ(count("SELECT COUNT(*) FROM ekpos WHERE Nr=" + std::to_string(expected)), 1) << c.tag;
    ++nr;
  }

  // The opposite direction, from purchase 2: the new operation must take the next sale number and
  // receive the entered line.
  const int sale = c1().getNextVKNr();
  post_return(b1().EKRET, 1, 2, 0);
  EXPECT_EQ(stored(c1().EKRET, 1, "VgNeu").AsInteger(), sale);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkpos WHERE Nr=" + std::to_string(sale)), 1);
}

TEST_F(B1VoucherRules, CountryStatesAndMailTextBlocksAreShownAndEnteredByTheirTexts) {
  b1().IL.Append();
  TField& status = b1().IL.FieldByName("Status");
  // In these cases an entry beginning with i gives 0 and one beginning with e gives 1, in either
  // case of letter; the others, including an empty one, give 2. The display then shows the full
  // text, so "EG" comes back as "EU".
  const struct {
    const char* entered;
    int stored;
    const char* shown;
  } states[] = {{"eu", 1, "EU"},    {"x", 2, "Ausland"}, {"Inland", 0, "Inland"},
                {"", 2, "Ausland"}, {"i", 0, "Inland"},  {"EG", 1, "EU"}};
  for (const auto& c : states) {
    status.SetText(c.entered);
    EXPECT_EQ(status.AsInteger(), c.stored) << c.entered;
    EXPECT_EQ(status.DisplayText(), c.shown) << c.entered;
  }
  // A code outside 0 to 2 shows an empty text.
  status.SetAsInteger(3);
  EXPECT_EQ(status.DisplayText(), "");
  b1().IL.Cancel();

  b1().ITXT.Append();
  TField& name = b1().ITXT.FieldByName("Name");
  // A known text is stored as a code with a two-digit number in brackets and shown as the text
  // again. Codes without a text, such as (15) or the one-digit (1), and free names pass through
  // unchanged both ways.
  const struct {
    const char* entered;
    const char* stored;
    const char* shown;
  } blocks[] = {{"Brief als PDF-Anhang", "ZR45V2(01)", "Brief als PDF-Anhang"},
                {"Rechnung und Lieferschein als PDF-Anhang", "ZR45V2(10)", "Rechnung und Lieferschein als PDF-Anhang"},
                {"Preisliste als PDF-Anhang", "ZR45V2(14)", "Preisliste als PDF-Anhang"},
                {"ZR45V2(15)", "ZR45V2(15)", "ZR45V2(15)"},
                {"ZR45V2(1)", "ZR45V2(1)", "ZR45V2(1)"},
                {"Mahnung Kunde", "Mahnung Kunde", "Mahnung Kunde"}};
  for (const auto& c : blocks) {
    name.SetText(c.entered);
    EXPECT_EQ(name.AsString(), c.stored) << c.entered;
    EXPECT_EQ(name.DisplayText(), c.shown) << c.entered;
  }
  b1().ITXT.Cancel();
}

TEST_F(B1VoucherRules, NewLettersShippingAndPaymentMethodsGetTheirDefaults) {
  // Two of the values set here return as defaults of a new letter: the 6 in Positionen and the 2
  // in Formular.
  c1().setStandard(87, 0, 0, 0, 6, 2, 1, 0);
  b1().SBR.Append();
  EXPECT_EQ(std::floor(b1().SBR.FieldByName("Datum").AsDateTime()), Date());
  EXPECT_EQ(b1().SBR.FieldByName("Positionen").AsInteger(), 6);
  EXPECT_EQ(b1().SBR.FieldByName("Formular").AsInteger(), 2);
  b1().SBR.Cancel();
  b1().IVA.Append();
  EXPECT_TRUE(b1().IVA.FieldByName("USt-Berechnung").AsBoolean());
  b1().IVA.Cancel();
  b1().IZA.Append();
  for (const char* flag : {"EinzugWM", "Einzug", "Bar", "Scheck", "Kreditkarte"}) {
    // The flags have to be stored as false; a flag left null would fail here even if it read as
    // false.
    EXPECT_FALSE(b1().IZA.FieldByName(flag).IsNull()) << flag;
    EXPECT_FALSE(b1().IZA.FieldByName(flag).AsBoolean()) << flag;
  }
  b1().IZA.Cancel();
}

}  // namespace
