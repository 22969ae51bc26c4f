// A row deleted with its dependent rows goes with them or not at all: an
// article master with variants and stock records, a party with its
// sub-tables and the bank rows' mandates, a shrinkage voucher with its
// lines and stock bookings. Whatever ends the delete, no transaction is
// left open behind it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/rules/testing/SalesRows.h"
#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"
#include "platform/db/Field.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/DialogScript.h"

namespace {

using data::testing::company_fixture;

constexpr const char* master_question =
    "Alle mit diesem Artikelstamm verbundenen Einzelartikel werden gelöscht.\rWollen Sie das?";

// Asks the database through a new query, so the result does not depend on what the modules' table
// components have loaded. The statement must yield a row whose first field is the number.
int count(const std::string& sql) {
  const auto query = data::company_query(sql);
  query->Open();
  return query->Fields()[0].AsInteger();
}

// One kind of deletion under test. Member pointers reach the same table both through TB1, whose
// BeforeDelete handler removes the dependents, and through TC1, which acts as another component on
// the same data. The dependent table needs at least two rows, or its failure would never come.
struct subject {
  const char* name;
  TVDRTable TB1::*table;
  TVDRTable TC1::*stored;  // the same table through TC1
  const char* key;
  // The dependent table whose second deleted row fails.
  TVDRTable TB1::*dependent;
  // Stores the row with its dependents and leaves the module's table on it.
  void (*make)(TC1&, TB1&);
  // What the deletion changes, as stored.
  std::vector<TVDRTable TC1::*> tables;
  const char* also_counted;  // a SELECT COUNT(*) beside the tables, or null
};

// The point at which the delete breaks: at the second dependent row, when the row has already gone
// in the engine, or at the scroll that precedes its removal.
enum class failure { dependent_row, row_itself, scroll_before_row };

class B1CascadeDelete : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { company_ = new company_fixture(); }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
  // The tests also call this themselves between subjects. The new TB1 replaces the old one along
  // with the handlers a test hung on its tables, which refer to local variables of the finished
  // round. A table added to a subject must be added to this list as well.
  void SetUp() override {
    for (TVDRTable* table : {&c1().KK, &c1().KTEL, &c1().KADR, &c1().KAN, &c1().KBK, &c1().KNOT, &c1().KMANDATE,
                             &c1().AST, &c1().AV1, &c1().AV2, &c1().AEI, &c1().L_S, &c1().L_SPOS}) {
      // The statement goes past the table component, so the component has to be refreshed to see
      // the empty table.
      data::testing::run_sql("DELETE FROM " + table->TableName());
      table->Refresh();
    }
    module_ = std::make_unique<TB1>();
    module_->B1Create();
  }
  void TearDown() override { module_.reset(); }

  static TC1& c1() { return company_->c1(); }
  TB1& b1() { return *module_; }
  static bool in_transaction() { return c1().transaction_database()->InTransaction(); }
  // The numbers follow the order of s.tables, with the extra count last; the tests index the
  // result on that basis.
  static std::vector<int> counts(const subject& s) {
    std::vector<int> n;
    for (TVDRTable TC1::*table : s.tables) n.push_back(count("SELECT COUNT(*) FROM " + (c1().*table).TableName()));
    if (s.also_counted) n.push_back(count(s.also_counted));
    return n;
  }

  static company_fixture* company_;
  std::unique_ptr<TB1> module_;
};

company_fixture* B1CascadeDelete::company_ = nullptr;

// Makes one master, 3 first-level variants, 3 x 2 = 6 second-level variants and stock for each of
// the six, from M1*0001*0001 to M1*0003*0002.
void make_article(TC1& c1, TB1& b1) {
  c1.AST.AppendRecord({TVariant("M1")});
  for (int v1 = 1; v1 <= 3; ++v1) {
    c1.AV1.AppendRecord({TVariant("M1"), TVariant(v1), TVariant("Farbe")});
    for (int v2 = 1; v2 <= 2; ++v2) {
      c1.AV2.Append();
      c1.AV2.FieldByName("Artikelnummer").SetAsString("M1");
      c1.AV2.FieldByName("Var1Nummer").SetAsInteger(v1);
      c1.AV2.FieldByName("Nummer").SetAsInteger(v2);
      c1.AV2.FieldByName("Name").SetAsString("Größe");
      c1.AV2.Post();
      rules::testing::add_stock(c1, "M1*000" + std::to_string(v1) + "*000" + std::to_string(v2), 1);
    }
  }
  // The rows were written through TC1, so TB1's own table must be refreshed before it can find the
  // master. A failed assertion leaves only this function, which is why the callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  b1.AST.Refresh();
  ASSERT_TRUE(b1.AST.FindKey({TVariant("M1")}));
}

void make_party(TC1& c1, TB1& b1) {
  c1.KK.AppendRecord({TVariant(1), TVariant(1), TVariant(0), TVariant("Partei")});
  for (int i = 0; i < 2; ++i) c1.KTEL.AppendRecord({TVariant(1), TVariant(), TVariant("Tel")});
  c1.KADR.AppendRecord({TVariant(1), TVariant(2), TVariant("Lager")});
  c1.KAN.AppendRecord({TVariant(1), TVariant(), TVariant("Muster")});
  c1.KNOT.AppendRecord({TVariant(1), TVariant(), TVariant("Notiz")});
  for (int bank = 0; bank < 2; ++bank) {
    c1.KBK.AppendRecord({TVariant(1), TVariant(), TVariant("37040044")});
    // Mandates hang on the bank row's number, not on the party's, so the delete has to reach two
    // levels down: 2 bank rows with 2 mandates each make 4.
    const int bank_row = c1.KBK.FieldByName("Nr").AsInteger();
    for (int mandate = 0; mandate < 2; ++mandate) c1.KMANDATE.AppendRecord({TVariant(bank_row), TVariant(), TVariant(1)});
  }
  b1.KK.Refresh();
  ASSERT_TRUE(b1.KK.FindKey({TVariant(1)}));
}

// Both articles start with a stock of 7 and get a voucher line of 3. Booking 3 back onto 7 gives
// 10, so the row drops out of the subject's count of stocks at 7.
void make_voucher(TC1& c1, TB1& b1) {
  for (const char* artikel : {"S1*0000*0000", "S2*0000*0000"}) rules::testing::add_stock(c1, artikel, 7);
  b1.L_S.Append();
  const int nr = b1.L_S.FieldByName("Nr").AsInteger();
  for (const char* artikel : {"S1*0000*0000", "S2*0000*0000"}) {
    c1.L_SPOS.Append();
    c1.L_SPOS.FieldByName("Nr").SetAsInteger(nr);
    c1.L_SPOS.FieldByName("Artikel").SetAsString(artikel);
    c1.L_SPOS.FieldByName("Anzahl").SetAsFloat(3);
    c1.L_SPOS.Post();
  }
  b1.L_SPOS.Refresh();
  ASSERT_TRUE(b1.L_S.Locate("Nr", TVariant(nr), {}));
}

const subject subjects[] = {
    {"article master", &TB1::AST, &TC1::AST, "Artikelnummer", &TB1::AEI, make_article,
     {&TC1::AST, &TC1::AV1, &TC1::AV2, &TC1::AEI}, nullptr},
    {"party", &TB1::KK, &TC1::KK, "Nr", &TB1::KBK, make_party,
     {&TC1::KK, &TC1::KTEL, &TC1::KADR, &TC1::KAN, &TC1::KNOT, &TC1::KBK, &TC1::KMANDATE}, nullptr},
    {"shrinkage voucher", &TB1::L_S, &TC1::L_S, "Nr", &TB1::L_SPOS, make_voucher, {&TC1::L_S, &TC1::L_SPOS},
     "SELECT COUNT(*) FROM aei WHERE Bestand=7"},
};

// Runs three subjects against three failures, nine rounds in all, each on freshly filled tables.
TEST_F(B1CascadeDelete, AFailureAnywhereInTheDeleteLeavesTheRowAndEveryDependentAsBefore) {
  for (const subject& s : subjects) {
    for (failure how : {failure::dependent_row, failure::row_itself, failure::scroll_before_row}) {
      SCOPED_TRACE(std::string(s.name) + ", failure " + std::to_string(static_cast<int>(how)));
      SetUp();
      ASSERT_NO_FATAL_FAILURE(s.make(c1(), b1()));
      const std::vector<int> before = counts(s);
      TVDRTable& table = b1().*s.table;
      bool cascade_ran = false;
      int deleted = 0;
      if (how == failure::dependent_row) {
        (b1().*s.dependent).BeforeDelete = [&deleted](TDataSet&) {
          // The first dependent row has already been deleted by now, so the counts can match again
          // only if that deletion is undone.
          if (++deleted == 2) throw EDatabaseError("Zeile gesperrt");
        };
      } else {
        // Runs after the dependents went, just before the row itself goes.
        table.BeforeDelete = [&, cascade = table.BeforeDelete](TDataSet& d) {
          // The module's own handler was copied before being replaced and still does its work
          // here; without it the dependents would stay and the failure would come too early to
          // prove anything.
          cascade(d);
          cascade_ran = counts(s) != before;
          if (how == failure::scroll_before_row) {
            // Hung in only now, so that it meets the scroll of the row's own delete and not an
            // earlier one. Abort raises an exception that ends the delete.
            table.BeforeScroll = [](TDataSet&) { Abort(); };
            return;
          }
          // Another component removed the row meanwhile, so the row's own
          // delete fails in the engine.
          TVDRTable& other = c1().*s.stored;
          other.Refresh();
          // This removal must be undone with the rest, since the row's own table is among those
          // counted afterwards.
          if (other.Locate(s.key, d.FieldByName(s.key).AsVariant(), {})) other.Delete();
        };
      }
      ui::DialogScript script;
      // Of the three subjects only the article master is given an answer; the script has to live
      // until Delete has returned.
      if (s.table == &TB1::AST) script.answer(master_question, mrYes);
      // The failures raise different exceptions, so the type is left open.
      EXPECT_ANY_THROW(table.Delete());
      // The flag is set only in the wrapped handler, which the dependent-row case does not
      // install.
      if (how != failure::dependent_row) {
        EXPECT_TRUE(cascade_ran);
      }
      EXPECT_FALSE(in_transaction());
      EXPECT_EQ(counts(s), before);
    }
  }
}

TEST_F(B1CascadeDelete, ADeleteTakesEverythingAndTheNextWriteCommitsOnItsOwn) {
  for (const subject& s : subjects) {
    SCOPED_TRACE(s.name);
    SetUp();
    ASSERT_NO_FATAL_FAILURE(s.make(c1(), b1()));
    ui::DialogScript script;
    if (s.table == &TB1::AST) script.answer(master_question, mrYes);
    (b1().*s.table).Delete();
    EXPECT_FALSE(in_transaction());
    const std::vector<int> after = counts(s);
    // The tables held nothing but this subject's rows, so a complete delete leaves each at 0.
    for (size_t i = 0; i < s.tables.size(); ++i) EXPECT_EQ(after[i], 0) << (c1().*s.tables[i]).TableName();
    if (s.also_counted) {
      EXPECT_EQ(after.back(), 0) << "the stock is booked back";
    }
  }
  // After a failed delete a write stands without a commit of its own.
  SetUp();
  make_party(c1(), b1());
  b1().KTEL.BeforeDelete = [](TDataSet&) { throw EDatabaseError("Zeile gesperrt"); };
  EXPECT_THROW(b1().KK.Delete(), EDatabaseError);
  c1().KK.AppendRecord({TVariant(2), TVariant(1), TVariant(0), TVariant("Neu")});
  // If the failed delete had left its transaction open, party 2 would have been written inside it
  // and this rollback would take it away, making the count 0 instead of 1.
  if (in_transaction()) c1().transaction_database()->Rollback();
  EXPECT_EQ(count("SELECT COUNT(*) FROM " + c1().KK.TableName() + " WHERE Nr=2"), 1);
}

}  // namespace
