// The rules that write many rows in one go: each is one durable commit of
// the company database however many rows it writes, and a failure on its
// last row leaves every table as it was, in memory mode too, where the
// engine itself undoes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/rules/testing/PurchaseRows.h"
#include "app/rules/testing/SalesRows.h"
#include "app/rules/tests/Seed.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"

namespace {

using data::testing::company_fixture;
using namespace rules_test;
using namespace rules::testing;

const TDateTime today = EncodeDate(2024, 6, 10);
const TDateTime long_ago = EncodeDate(2020, 1, 10);

using company_rows = std::map<std::string, std::vector<std::string>>;

// Every table's rows as text, sorted: rows put back in memory mode take new
// places, and no rule reads a table in the order of its places.
company_rows stored_rows(TC1& c1) {
  company_rows tables;
  for (TVDRTable* table : c1.tables()) {
    std::vector<std::string>& rows = tables[table->TableName()];
    const auto query = data::company_query("SELECT * FROM " + table->TableName());
    query->SetDatabaseName(table->DatabaseName());
    for (query->Open(); !query->Eof(); query->Next()) {
      std::string row;
      for (int i = 0; i < query->Fields().Count(); ++i) row += query->Fields()[i].AsString() + "|";
      rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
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

constexpr int file_mode = 0;
constexpr int memory_mode = 1;
constexpr int modes[] = {file_mode, memory_mode};

std::string mode_name(int mode) { return mode == memory_mode ? " in memory mode" : " in file mode"; }

TEST(BatchRules, OneDurableCommitAndAFailureOnTheLastRowLeavesEveryTableAsBefore) {
  for (const int mode : modes)
  for (const batch_rule& rule : rules) {
    SCOPED_TRACE(rule.name + mode_name(mode));
    company_fixture company({.datenbankmodus = mode});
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
    if (mode == file_mode) EXPECT_EQ(durable_commits(c1) - commits, 1);
    EXPECT_NE(stored_rows(c1), before) << "the rule wrote nothing";
  }
}

// Wraps BeforePost and BeforeDelete of every table of the module: counts
// the writes through them, and the one numbered fail_at (from 1) fails.
class write_fault {
 public:
  write_fault(TC1& c1, int fail_at) : fail_at_(fail_at) {
    for (TVDRTable* table : c1.tables()) {
      saved_.push_back({table, table->BeforePost, table->BeforeDelete});
      table->BeforePost = wrap(table->BeforePost);
      table->BeforeDelete = wrap(table->BeforeDelete);
    }
  }
  ~write_fault() {
    for (const saved& s : saved_) {
      s.table->BeforePost = s.post;
      s.table->BeforeDelete = s.del;
      if (s.table->State() == dsInsert || s.table->State() == dsEdit) s.table->Cancel();
    }
  }
  write_fault(const write_fault&) = delete;
  write_fault& operator=(const write_fault&) = delete;

  int writes() const { return writes_; }
  bool failed() const { return failed_; }

 private:
  using handler = std::function<void(TDataSet&)>;
  struct saved {
    TVDRTable* table;
    handler post, del;
  };

  handler wrap(handler inner) {
    return [this, inner = std::move(inner)](TDataSet& row) {
      if (++writes_ == fail_at_) {
        failed_ = true;
        throw Exception("Datenträger voll");
      }
      if (inner) inner(row);
    };
  }

  int fail_at_;
  int writes_ = 0;
  bool failed_ = false;
  std::vector<saved> saved_;
};

const std::vector<std::string> chain_articles = {"300*0000*0000", "301*0000*0000", "302*0000*0000"};
constexpr int chain_supplier = 70001;

// A sales operation of three stocked positions, ordered when ordered is set.
void seed_sale(TC1& c1, bool ordered) {
  add_operation(c1, 1);
  for (const std::string& a : chain_articles) {
    add_stock(c1, a, 20);
    set_current_quantity(c1, 1, add_position(c1, 1, 1, "", a, 2, 10), 2);
  }
  if (ordered) c1.VKaddBestellung(1);
}

// A purchase operation of three positions from a supplier, ordered when
// ordered is set.
void seed_purchase(TC1& c1, bool ordered) {
  add_purchase(c1, 4, chain_supplier, today - 7);
  for (const std::string& a : chain_articles) {
    add_stock(c1, a, 20);
    add_supplier_article(c1, chain_supplier, a, 3, 2);
    set_purchase_quantity(c1, 4, add_purchase_position(c1, 4, 1, "", a, 2, 10), "AktAnzahl", 2);
  }
  if (ordered) c1.EKaddBestellung(4);
}

// Two returned lines of the chain's first two articles, as the returns
// table hands them over.
TStringList returned_lines() {
  TStringList lines;
  for (size_t i = 0; i < 2; ++i) {
    const std::string fields[] = {"1",  chain_articles[i], std::to_string(i + 1), "", "1", "Stk", "Artikel",
                                  "10", "10",              "1",                   "1", "5",   "01.06.2024"};
    std::string text;
    for (const std::string& field : fields) text += (text.empty() ? "" : "\xC3\xBF") + field;
    lines.Add(text);
  }
  return lines;
}

void seed_stock(TC1& c1) {
  for (const std::string& a : chain_articles) add_stock(c1, a, 20);
}

void receipt(TC1& c1, int nr, int kunde, double betrag, double ueberzahlung) {
  c1.VKZST.Append();
  c1.VKZST.FieldByName("Nr").SetAsInteger(nr);
  c1.VKZST.FieldByName("Kunde").SetAsInteger(kunde);
  c1.VKZST.FieldByName("Art").SetAsInteger(1);
  c1.VKZST.FieldByName("Betrag").SetAsFloat(betrag);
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

constexpr int payer = 300;

// An overpayment of 30 and two open invoices of 20 of one customer.
void seed_overpayment(TC1& c1) {
  party(c1, payer, 1, "Kunde");
  sales_operation(c1, 3000, payer, 1);
  for (int nr : {30011, 30012}) due_invoice(c1, 3000, nr, 20, today - 5);
  receipt(c1, 3001, payer, 30, 30);
}

// A receipt allocated to two open invoices of 20, nothing credited yet.
void seed_allocated_receipt(TC1& c1) {
  party(c1, payer, 1, "Kunde");
  sales_operation(c1, 3000, payer, 1);
  for (int nr : {30011, 30012}) due_invoice(c1, 3000, nr, 20, today - 5);
  receipt(c1, 3001, payer, 0, 0);
  for (int nr : {30011, 30012}) allocation(c1, 3001, nr, 0);
}

constexpr int supplier = 20001;

// Two supplier payments due for transfer to a supplier with a bank account.
void seed_transfers(TC1& c1) {
  party(c1, supplier, 1, "Lieferant");
  bank_connection(c1, supplier, {"37040044", "4711", "DE89370400440532013000", "COBADEFFXXX", false});
  purchase_operation(c1, 6001, supplier, 1);
  for (int i = 0; i < 2; ++i) {
    c1.EKZ.Append();
    c1.EKZ.FieldByName("Lieferant").SetAsInteger(supplier);
    c1.EKZ.FieldByName("Rechnung").SetAsInteger(0);
    c1.EKZ.FieldByName("Art").SetAsInteger(6);
    c1.EKZ.FieldByName("Zahlung").SetAsFloat(50);
    c1.EKZ.FieldByName("Faellig").SetAsDateTime(today + 1);
    c1.EKZ.Post();
  }
}

const char* const sepa_run = "20240610L1";

// A submission of two debits on first-use mandates of two accounts.
void seed_submission(TC1& c1) {
  party(c1, payer, 1, "Kunde");
  for (int i = 1; i <= 2; ++i) {
    const std::string reference = "M" + std::to_string(i);
    mandate(c1, bank_connection(c1, payer, {"", "", "DE02120300000000202051", "BYLADEM1001", true}), 3, reference,
            today - 100);
    c1.SEPA_E.Append();
    c1.SEPA_E.FieldByName("Nummer").SetAsString(sepa_run);
    c1.SEPA_E.FieldByName("Referenz").SetAsInteger(i);
    c1.SEPA_E.FieldByName("MRef").SetAsString(reference);
    c1.SEPA_E.FieldByName("MArt").SetAsInteger(3);
    c1.SEPA_E.Post();
  }
}

// An invoice's VAT totals in two slots.
Tgposarray two_rates() {
  Tgposarray su{};
  su[1] = {100, 0.19, 19};
  su[2] = {50, 0.07, 3.5};
  return su;
}

// A direct debit of 40 that paid two invoices of 20 in full.
void seed_paid_debit(TC1& c1) {
  party(c1, payer, 1, "Kunde");
  sales_operation(c1, 3000, payer, 1);
  for (int nr : {30011, 30012}) {
    due_invoice(c1, 3000, nr, 20, today - 5);
    EXPECT_TRUE(c1.VKRECH.FindKey({TVariant(3000), TVariant(nr)}));
    c1.VKRECH.Edit();
    c1.VKRECH.FieldByName("Bezahlt").SetAsFloat(20);
    c1.VKRECH.Post();
  }
  receipt(c1, 3001, payer, 40, 0);
  EXPECT_TRUE(c1.VKZST.FindKey({TVariant(3001)}));
  c1.VKZST.Edit();
  c1.VKZST.FieldByName("Art").SetAsInteger(5);
  c1.VKZST.Post();
  for (int nr : {30011, 30012}) allocation(c1, 3001, nr, 20);
}

// A routine that writes several rows; its failure is put on the last write
// it makes through the module's tables, whichever that is.
struct chain_rule {
  const char* name;
  std::function<void(TC1&)> seed;
  std::function<void(TC1&)> run;
};

const chain_rule chain_rules[] = {
    {"VKaddBestellung", [](TC1& c1) { seed_sale(c1, false); }, [](TC1& c1) { c1.VKaddBestellung(1); }},
    {"VKaddLieferung", [](TC1& c1) { seed_sale(c1, true); }, [](TC1& c1) { c1.VKaddLieferung(1, 3); }},
    {"VKaddRechnung", [](TC1& c1) { seed_sale(c1, true); }, [](TC1& c1) { c1.VKaddRechnung(1, 7); }},
    {"EKaddBestellung", [](TC1& c1) { seed_purchase(c1, false); }, [](TC1& c1) { c1.EKaddBestellung(4); }},
    {"EKaddLieferungB", [](TC1& c1) { seed_purchase(c1, true); }, [](TC1& c1) { c1.EKaddLieferungB(4, 33); }},
    {"addVKRET", [](TC1& c1) { seed_sale(c1, false); },
     [](TC1& c1) {
       const TStringList lines = returned_lines();
       c1.addVKRET(11, 1, "RMA-1", false, today, &lines);
     }},
    {"addEKRET", [](TC1& c1) { seed_purchase(c1, true); },
     [](TC1& c1) {
       const TStringList lines = returned_lines();
       c1.addEKRET(12, 4, "LS-1", today, &lines);
     }},
    {"storeInv", seed_stock,
     [](TC1& c1) {
       TStringList lines;
       for (const std::string& a : chain_articles) lines.Add(a + ";8;3");
       c1.storeInv(lines);
     }},
    {"PLaktualisiereLager", seed_stock,
     [](TC1& c1) {
       TStringList lines;
       for (const std::string& a : chain_articles) lines.Add(a + "\xC3\xBF" + "2" + "\xC3\xBF" + "8");
       c1.PLaktualisiereLager(1, true, &lines);
     }},
    {"ArtikelAktualisiere", [](TC1&) {}, [](TC1& c1) { c1.ArtikelAktualisiere("N1"); }},
    {"VKaddBestaetigung", [](TC1& c1) { seed_sale(c1, true); }, [](TC1& c1) { c1.VKaddBestaetigung(1, 5); }},
    {"EKaddBestaetigung", [](TC1& c1) { seed_purchase(c1, true); }, [](TC1& c1) { c1.EKaddBestaetigung(4); }},
    {"EKaddRechnungB", [](TC1& c1) { seed_purchase(c1, true); }, [](TC1& c1) { c1.EKaddRechnungB(4, 44); }},
    {"VKaddZ", seed_overpayment, [](TC1& c1) { c1.VKaddZ(payer); }},
    {"VKZsetbezahltA", seed_allocated_receipt, [](TC1& c1) { c1.VKZsetbezahltA(3001, 40, 100); }},
    {"addretoure", seed_paid_debit, [](TC1& c1) { c1.addretoure(3001, today, 8.5); }},
    {"makeSEPA", seed_transfers,
     [](TC1& c1) { c1.makeSEPA("20240610U1", 51, today + 5, 6, false, "BY", false); }},
    {"makeDTA", seed_transfers, [](TC1& c1) { c1.makeDTA("240610U1", 51, today + 5, 6, false); }},
    {"setetof", seed_submission, [](TC1& c1) { c1.setetof(sepa_run); }},
    {"VKaddVKUST", [](TC1&) {}, [](TC1& c1) { c1.VKaddVKUST(7, two_rates()); }},
    {"EKaddEKUST", [](TC1&) {}, [](TC1& c1) { c1.EKaddEKUST(7, two_rates()); }},
};

TEST(BatchRules, AFailureOnTheLastWriteOfAMultiRowRoutineLeavesEveryTableAsBefore) {
  for (const int mode : modes)
  for (const chain_rule& rule : chain_rules) {
    SCOPED_TRACE(rule.name + mode_name(mode));
    int writes = 0;
    {
      company_fixture probe({.datenbankmodus = mode});
      rule.seed(probe.c1());
      rtl::scoped_clock clock(today);
      write_fault counting(probe.c1(), 0);
      rule.run(probe.c1());
      writes = counting.writes();
    }
    ASSERT_GT(writes, 1) << "not a routine of several writes";

    company_fixture company({.datenbankmodus = mode});
    TC1& c1 = company.c1();
    rule.seed(c1);
    rtl::scoped_clock clock(today);
    const auto before = stored_rows(c1);
    {
      write_fault failing(c1, writes);
      EXPECT_ANY_THROW(rule.run(c1));
      EXPECT_TRUE(failing.failed());
    }
    expect_same_rows(stored_rows(c1), before);
    // What the write-back stores is what the session shows.
    if (mode == memory_mode) {
      company.reopen();
      expect_same_rows(stored_rows(company.c1()), before);
    }
  }
}

}  // namespace
