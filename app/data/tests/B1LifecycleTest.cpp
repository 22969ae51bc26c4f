// The window data module's tables over one company: opening, the links and
// filters between them, closing with its clean-up of empty operations,
// posting pending edits, deleting a master's rows, and post errors.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/rules/testing/SalesRows.h"
#include "engine/access/VDRTable.h"
#include "platform/db/FieldTypes.h"

namespace {

using data::testing::company_fixture;
using rules::testing::add_operation;
using rules::testing::add_position;

class B1Lifecycle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { company_ = new company_fixture(); }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
  // Every case starts from a company without operations and parties.
  void SetUp() override {
    for (TVDRTable* table : {&c1().VK, &c1().VKPOS, &c1().EK, &c1().KK, &c1().KTEL, &c1().KADR, &c1().KAN,
                             &c1().KBK, &c1().KNOT, &c1().KMANDATE, &c1().EKBESTAE, &c1().MAHN}) {
      data::testing::run_sql("DELETE FROM " + table->TableName());
      table->Refresh();
    }
  }
  void TearDown() override { module_.reset(); }

  static TC1& c1() { return company_->c1(); }
  TB1& open_module() {
    module_ = std::make_unique<TB1>();
    module_->B1Create();
    return *module_;
  }
  static std::vector<int> operations() {
    std::vector<int> numbers;
    for (c1().VK.First(); !c1().VK.Eof(); c1().VK.Next()) numbers.push_back(c1().VK.FieldByName("Nr").AsInteger());
    return numbers;
  }

  static company_fixture* company_;
  std::unique_ptr<TB1> module_;
};

company_fixture* B1Lifecycle::company_ = nullptr;

TEST_F(B1Lifecycle, OpeningOpensEveryTableAndStandsOnTheNewestOperations) {
  for (int nr : {3, 1, 2}) add_operation(c1(), nr);
  for (int nr : {4, 9, 7}) {
    c1().EK.Append();
    c1().EK.FieldByName("Nr").SetAsInteger(nr);
    c1().EK.Post();
  }
  auto module = std::make_unique<TB1>();
  module->bereitsgeloescht = module->validiere = module->VKkeinvalidieren = true;
  module->VKaltanzahl = 5;
  module->B1Create();
  EXPECT_EQ(B1, module.get());
  int open = 0;
  for (TVDRTable* table : module->tables()) open += table->Active() ? 1 : 0;
  EXPECT_EQ(open, TB1::table_count);
  EXPECT_EQ(module->VK.FieldByName("Nr").AsInteger(), 3);
  EXPECT_EQ(module->EK.FieldByName("Nr").AsInteger(), 9);
  EXPECT_EQ(module->letzterauftrag, 3);
  EXPECT_FALSE(module->openInProcess);
  EXPECT_FALSE(module->validiere);
  EXPECT_FALSE(module->bereitsgeloescht);
  EXPECT_FALSE(module->VKkeinvalidieren);
  EXPECT_EQ(module->VKaltanzahl, 0);
  EXPECT_EQ(module->KLIEF.TableName(), "Kk");
  EXPECT_EQ(module->EKLIEFER.IndexName(), "ART");
  module.reset();
  EXPECT_EQ(B1, nullptr);
}

TEST_F(B1Lifecycle, AnEmptySalesTableGivesNoLastOperation) {
  EXPECT_EQ(open_module().letzterauftrag, 0);
}

}  // namespace
