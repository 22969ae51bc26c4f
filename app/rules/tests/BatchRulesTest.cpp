// The rules that write many rows in one go: each is one durable commit of
// the company database however many rows it writes, and a failure on its
// last row leaves every table as it was.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/rules/tests/Seed.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

namespace {

using data::testing::company_fixture;
using namespace rules_test;

const TDateTime today = EncodeDate(2024, 6, 10);
const TDateTime long_ago = EncodeDate(2020, 1, 10);

using company_rows = std::map<std::string, std::vector<std::string>>;

// Every company table's rows as text, in the order the table gives them.
company_rows stored_rows(TC1& c1) {
  company_rows tables;
  for (TVDRTable* table : c1.tables()) {
    if (table->DatabaseName() != c1.zr45v2.DatabaseName()) continue;
    std::vector<std::string>& rows = tables[table->TableName()];
    const auto query = data::company_query("SELECT * FROM " + table->TableName());
    for (query->Open(); !query->Eof(); query->Next()) {
      std::string row;
      for (int i = 0; i < query->Fields().Count(); ++i) row += query->Fields()[i].AsString() + "|";
      rows.push_back(row);
    }
  }
  return tables;
}

void expect_same_rows(const company_rows& now, const company_rows& before) {
  for (const auto& [table, rows] : before) EXPECT_EQ(now.at(table), rows) << table;
}

int64_t durable_commits(TC1& c1) { return c1.zr45v2.DurableCommits() + c1.zr45v2u.DurableCommits(); }

void due_invoice(TC1& c1, int vorgang, int nr, double forderung, TDateTime faellig) {
  c1.VKRECH.Append();
  c1.VKRECH.FieldByName("Vorgang").SetAsInteger(vorgang);
  c1.VKRECH.FieldByName("Nr").SetAsInteger(nr);
  c1.VKRECH.FieldByName("Datum").SetAsDateTime(faellig - 14);
  c1.VKRECH.FieldByName("Forderung").SetAsFloat(forderung);
  c1.VKRECH.FieldByName("Bezahlt").SetAsFloat(0);
  c1.VKRECH.FieldByName("Faellig").SetAsDateTime(faellig);
  c1.VKRECH.Post();
}

// Three customers with overdue invoices, the last of whom is also a
// supplier whose open purchase invoice is offset; a settled invoice's row
// leaves the list. The last row is the one of invoice 3003.
int seed_dunning(TC1& c1) {
  for (int k = 1; k <= 3; ++k) {
    party(c1, k, 1, "Kunde " + std::to_string(k));
    EXPECT_TRUE(c1.KK.FindKey({TVariant(k)}));
    c1.KK.Edit();
    c1.KK.FieldByName("Saldo").SetAsFloat(k == 3 ? 10 : 1e5);
    c1.KK.Post();
    sales_operation(c1, k * 10, k, 1);
    for (int i = 1; i <= 3; ++i) due_invoice(c1, k * 10, k * 1000 + i, 100, today - 20);
  }
  purchase_operation(c1, 31, 3, 1);
  c1.EKRECH.Append();
  c1.EKRECH.FieldByName("Vorgang").SetAsInteger(31);
  c1.EKRECH.FieldByName("Forderung").SetAsFloat(40);
  c1.EKRECH.FieldByName("Bezahlt").SetAsFloat(0);
  c1.EKRECH.Post();
  due_invoice(c1, 10, 1004, 0.2, today - 20);
  c1.MAHN.Append();
  c1.MAHN.FieldByName("Re").SetAsInteger(1004);
  c1.MAHN.FieldByName("Kunde").SetAsInteger(1);
  c1.MAHN.FieldByName("Ebetr").SetAsFloat(0.2);
  c1.MAHN.Post();
  return 3003;
}

void header(TVDRTable& table, int nr, TDateTime datum) {
  table.Append();
  table.FieldByName("Nr").SetAsInteger(nr);
  table.FieldByName("Datum").SetAsDateTime(datum);
  table.Post();
}

// Sales and purchase operations before the cut that never got an order
// line, one of each after it, and stock vouchers before it; the last row
// the purge deletes is the header of voucher 72.
int seed_purge(TC1& c1) {
  for (int vg : {101, 102, 103}) header(c1.VK, vg, long_ago);
  header(c1.VK, 104, today);
  for (int vg : {201, 202}) header(c1.EK, vg, long_ago);
  header(c1.EK, 203, today);
  for (int nr : {71, 72}) header(c1.UMW, nr, long_ago);
  return 72;
}

const char* const due_run = "240610Z1";

// Supplier payments by transfer, one due after the run's day, and an entry
// an earlier run of the same number left; the last row is the entry of the
// last payment due.
int seed_due_payments(TC1& c1) {
  c1.DZL.Append();
  c1.DZL.FieldByName("Nummer").SetAsString(due_run);
  c1.DZL.FieldByName("Art").SetAsInteger(3);
  c1.DZL.FieldByName("Referenz").SetAsInteger(999);
  c1.DZL.Post();
  int last = 0;
  for (const TDateTime faellig : {today - 3, today, today + 1, today + 30}) {
    c1.EKZ.Append();
    c1.EKZ.FieldByName("Lieferant").SetAsInteger(20001);
    c1.EKZ.FieldByName("Art").SetAsInteger(6);
    c1.EKZ.FieldByName("Zahlung").SetAsFloat(50);
    c1.EKZ.FieldByName("Faellig").SetAsDateTime(faellig);
    c1.EKZ.Post();
    if (faellig <= today + 1) last = c1.EKZ.FieldByName("Nr").AsInteger();
  }
  return last;
}

struct batch_rule {
  const char* name;
  // Fills the company; the key of the last row the rule writes.
  std::function<int(TC1&)> seed;
  std::function<void(TC1&)> run;
  // The table whose last written row fails, and how that row is known.
  TVDRTable TC1::*last_table;
  bool deleted;
  const char* key;
};

const batch_rule rules[] = {
    {"makemahnliste", seed_dunning, [](TC1& c1) { c1.makemahnliste(today); }, &TC1::MAHN, false, "Re"},
    {"killvorgaenge", seed_purge, [](TC1& c1) { c1.killvorgaenge(EncodeDate(2021, 1, 1)); }, &TC1::UMW, true, "Nr"},
    {"makeDZL", seed_due_payments, [](TC1& c1) { c1.makeDZL(due_run, today + 1); }, &TC1::DZL, false, "Referenz"},
};

TEST(BatchRules, OneDurableCommitAndAFailureOnTheLastRowLeavesEveryTableAsBefore) {
  for (const batch_rule& rule : rules) {
    SCOPED_TRACE(rule.name);
    company_fixture company;
    TC1& c1 = company.c1();
    const int last_key = rule.seed(c1);
    rtl::scoped_clock clock(today);
    const auto before = stored_rows(c1);

    TVDRTable& last = c1.*rule.last_table;
    bool failed_on_last = false;
    const auto fail_on_last = [&](TDataSet& row) {
      if (row.FieldByName(rule.key).AsInteger() != last_key) return;
      failed_on_last = true;
      throw Exception("Datenträger voll");
    };
    (rule.deleted ? last.BeforeDelete : last.BeforePost) = fail_on_last;
    EXPECT_THROW(rule.run(c1), Exception);
    last.BeforeDelete = nullptr;
    last.BeforePost = nullptr;
    if (last.State() != dsBrowse) last.Cancel();
    EXPECT_TRUE(failed_on_last);
    expect_same_rows(stored_rows(c1), before);

    const int64_t commits = durable_commits(c1);
    rule.run(c1);
    EXPECT_EQ(durable_commits(c1) - commits, 1);
    EXPECT_NE(stored_rows(c1), before) << "the rule wrote nothing";
  }
}

}  // namespace
