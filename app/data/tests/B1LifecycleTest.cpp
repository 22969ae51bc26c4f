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
#include "platform/ui/DialogScript.h"

namespace {

using data::testing::company_fixture;
using rules::testing::add_document;
using rules::testing::add_operation;
using rules::testing::add_position;

// Unlike a fixture that opens the module in SetUp, this one leaves that to the case. Opening notes
// the newest operation and closing cleans up from there, so the rows have to be in place before
// open_module() runs.
class B1Lifecycle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { company_ = new company_fixture(); }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
  // Every case starts from a company without operations and parties.
  void SetUp() override {
    // The statements bypass the delete events, and each table is refreshed to notice that its rows
    // are gone. Tables not listed here, such as the article master, have to be cleaned up by the
    // case that fills them.
    for (TVDRTable* table : {&c1().VK, &c1().VKPOS, &c1().EK, &c1().KK, &c1().KTEL, &c1().KADR, &c1().KAN,
                             &c1().KBK, &c1().KNOT, &c1().KMANDATE, &c1().EKBESTAE, &c1().MAHN}) {
      data::testing::run_sql("DELETE FROM " + table->TableName());
      table->Refresh();
    }
  }
  void TearDown() override { module_.reset(); }

  static TC1& c1() { return company_->c1(); }
  // The reference is good until module_ is reset, which also closes the tables and removes empty
  // operations.
  TB1& open_module() {
    module_ = std::make_unique<TB1>();
    module_->B1Create();
    return *module_;
  }
  // The numbers come in the table's own order. The table is not refreshed here, so a caller that
  // has let the module delete operations refreshes it first.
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
  // The numbers are entered out of order, so the newest operation has to be found by its number
  // and not by the order of entry.
  for (int nr : {3, 1, 2}) add_operation(c1(), nr);
  for (int nr : {4, 9, 7}) {
    c1().EK.Append();
    c1().EK.FieldByName("Nr").SetAsInteger(nr);
    c1().EK.Post();
  }
  // The module is built by hand here because the flags must be changed between construction and
  // B1Create.
  auto module = std::make_unique<TB1>();
  // The flags and the counter below get values they should not keep, otherwise the checks could
  // not tell a reset from a field that was never touched.
  module->bereitsgeloescht = module->validiere = module->VKkeinvalidieren = true;
  module->VKaltanzahl = 5;
  module->B1Create();
  // The global pointer names the module from B1Create until its destruction, as the last line of
  // this test confirms.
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
  // The suppliers have no table of their own: KLIEF is a second view of the party table.
  EXPECT_EQ(module->KLIEF.TableName(), "Kk");
  EXPECT_EQ(module->EKLIEFER.IndexName(), "ART");
  module.reset();
  EXPECT_EQ(B1, nullptr);
}

TEST_F(B1Lifecycle, AnEmptySalesTableGivesNoLastOperation) {
  EXPECT_EQ(open_module().letzterauftrag, 0);
}

// Opening remembers operation 6 as the last one, and the clean-up on closing starts from it. With
// positions only on 7, the empty 6 is removed but the equally empty 5 stays, because it is older
// than the remembered one.
TEST_F(B1Lifecycle, ClosingRemovesTheOperationsLeftWithoutPositionsFromTheLastOneOn) {
  const struct {
    const char* what;
    std::vector<int> with_positions;
    std::vector<int> left;
  } cases[] = {
      // 5 older and empty, 6 the last one with positions, 7 new and empty.
      {"an operation with positions before the end", {6}, {5, 6}},
      // The last row goes, and the scan goes back over 6 and 5.
      {"all empty", {}, {}},
      {"the new one has positions", {7}, {5, 7}},
  };
  for (const auto& c : cases) {
    // The cases share one test body, so the tables have to be emptied again by hand for each of
    // them.
    SetUp();
    add_operation(c1(), 5);
    add_operation(c1(), 6);
    TB1& module = open_module();
    ASSERT_EQ(module.letzterauftrag, 6) << c.what;
    // A new operation is numbered and stored at once.
    module.VK.Append();
    ASSERT_EQ(module.VK.FieldByName("Nr").AsInteger(), 7) << c.what;
    // The positions are added after the module was opened and after operation 7 was stored, so the
    // clean-up has to look at the rows as they are on closing.
    for (int vg : c.with_positions) add_position(c1(), vg, 1, "", "A", 1);
    // Destroying the module is the step under test: it closes the tables and removes the empty
    // operations on the way.
    module_.reset();
    c1().VK.Refresh();
    EXPECT_EQ(operations(), c.left) << c.what;
  }
}

TEST_F(B1Lifecycle, ClosingAnEmptyOperationTableClosesEverything) {
  TB1& module = open_module();
  // The module is closed explicitly here and destroyed again in TearDown, so closing has to cope
  // with tables that are already closed.
  module.B1Destroy();
  for (TVDRTable* table : module.tables()) EXPECT_FALSE(table->Active()) << table->Name();
  EXPECT_TRUE(operations().empty());
}

TEST_F(B1Lifecycle, TheSupplierViewShowsSuppliersOnly) {
  int nr = 1;
  // Kind 2 is a supplier, so of the parties 1 to 5 only 2 and 4 may appear.
  for (int art : {1, 2, 3, 2, 1}) {
    c1().KK.Append();
    c1().KK.FieldByName("Nr").SetAsInteger(nr++);
    c1().KK.FieldByName("Art").SetAsInteger(art);
    c1().KK.FieldByName("Name1").SetAsString("Partei");
    c1().KK.Post();
  }
  TB1& module = open_module();
  // The walk checks the kind of each row it meets and returns the numbers, so it can be repeated
  // after the new customer has been added.
  const auto shown = [&] {
    std::vector<int> numbers;
    for (module.KLIEF.First(); !module.KLIEF.Eof(); module.KLIEF.Next()) {
      EXPECT_EQ(module.KLIEF.FieldByName("Art").AsInteger(), 2);
      numbers.push_back(module.KLIEF.FieldByName("Nr").AsInteger());
    }
    return numbers;
  };
  EXPECT_EQ(shown(), (std::vector<int>{2, 4}));
  // Locate searches only the rows the view lets through, so party 1 is not found although it
  // exists.
  EXPECT_FALSE(module.KLIEF.Locate("Nr", TVariant(1), {}));
  // A customer entered through the customer view stays out of it.
  module.KK.Append();
  module.KK.FieldByName("Nr").SetAsInteger(6);
  module.KK.FieldByName("Art").SetAsInteger(1);
  module.KK.FieldByName("Name1").SetAsString("Kunde");
  module.KK.Post();
  module.KLIEF.Refresh();
  EXPECT_EQ(shown(), (std::vector<int>{2, 4}));
  // The customer view is not narrowed and counts the five parties from before together with the
  // new one.
  EXPECT_EQ(module.KK.RecordCount(), 6);
  // Dunning rows are all shown until a form switches filtering on.
  EXPECT_EQ(module.MAHN.Filter(), "FAELLIG AND NOT ERLEDIGT");
  EXPECT_FALSE(module.MAHN.Filtered());
}

// A party with every kind of sub-row, two bank rows with mandates.
void add_party_with_sub_rows(TC1& c1, int nr, int phones) {
  // AppendRecord fills the fields by position. An empty TVariant holds the place of a value that
  // is not given here.
  c1.KK.AppendRecord({TVariant(nr), TVariant(1), TVariant(0), TVariant("Partei " + std::to_string(nr))});
  for (int i = 0; i < phones; ++i) c1.KTEL.AppendRecord({TVariant(nr), TVariant(), TVariant("Tel")});
  c1.KADR.AppendRecord({TVariant(nr), TVariant(2), TVariant("Lager")});
  c1.KAN.AppendRecord({TVariant(nr), TVariant(), TVariant("Muster")});
  c1.KNOT.AppendRecord({TVariant(nr), TVariant(), TVariant("Notiz")});
  for (int bank = 0; bank < 2; ++bank) {
    c1.KBK.AppendRecord({TVariant(nr), TVariant(), TVariant("37040044")});
    // The bank row gets its number when it is stored. The mandates refer to that number and not to
    // the party, so it has to be read back first.
    const int bank_row = c1.KBK.FieldByName("Nr").AsInteger();
    for (int mandate = 0; mandate < 2; ++mandate) c1.KMANDATE.AppendRecord({TVariant(bank_row), TVariant(), TVariant(1)});
  }
}

// Counts without refreshing, so the caller refreshes the table after the module has changed it.
int64_t rows_of(TVDRTable& table, const char* field, int value) {
  int64_t n = 0;
  for (table.First(); !table.Eof(); table.Next()) n += table.FieldByName(field).AsInteger() == value ? 1 : 0;
  return n;
}

TEST_F(B1Lifecycle, DeletingThePartysRowsTakesEverySubTableAndTheBankRowsMandates) {
  add_party_with_sub_rows(c1(), 1, 2);
  add_party_with_sub_rows(c1(), 2, 1);
  // The mandates carry only the bank row's number, so the rows of party 2 are noted now, to
  // recognise later which mandates should have survived.
  std::set<int> bank_rows_of_2;
  for (c1().KBK.First(); !c1().KBK.Eof(); c1().KBK.Next())
    if (c1().KBK.FieldByName("Ktonr").AsInteger() == 2) bank_rows_of_2.insert(c1().KBK.FieldByName("Nr").AsInteger());
  TB1& module = open_module();
  // As the bank rows' delete event does: a bank row takes its mandates.
  std::vector<int> bank_tags;
  // This handler stands in for the module's own and calls deleteconnected again from within the
  // running deletion, so the method has to work when nested. The tag it records shows that the
  // table is marked while its rows are being deleted.
  module.KBK.BeforeDelete = [&](TDataSet& bank) {
    bank_tags.push_back(bank.Tag());
    module.deleteconnected(module.KBKsource);
  };
  // The filter is switched on before the deletion to make sure that rows hidden by it are not left
  // behind. Afterwards it is off.
  module.KMANDATE.SetFilterText("Art=2");
  module.KMANDATE.SetFiltered(true);
  // The deletion follows the current party, so the table has to stand on party 1 first.
  ASSERT_TRUE(module.KK.Locate("Nr", TVariant(1), {}));
  module.deleteconnected(module.KKsource);

  for (TVDRTable* table : {&c1().KTEL, &c1().KADR, &c1().KAN, &c1().KNOT, &c1().KBK}) {
    table->Refresh();
    // Addresses refer to the party in Nr, the other tables of this list in Ktonr.
    const char* key = table == &c1().KADR ? "Nr" : "Ktonr";
    EXPECT_EQ(rows_of(*table, key, 1), 0) << table->Name();
    EXPECT_GE(rows_of(*table, key, 2), 1) << table->Name();
  }
  c1().KMANDATE.Refresh();
  // Each party had two bank rows with two mandates each, so 4 of 8 remain.
  EXPECT_EQ(c1().KMANDATE.RecordCount(), 4);
  for (c1().KMANDATE.First(); !c1().KMANDATE.Eof(); c1().KMANDATE.Next())
    EXPECT_TRUE(bank_rows_of_2.count(c1().KMANDATE.FieldByName("Nr").AsInteger()));
  // Party 1 has two bank rows, so the handler ran twice, each time with the tag at 1. The tags are
  // back at 0 once the call has returned.
  EXPECT_EQ(bank_tags, (std::vector<int>{1, 1}));
  for (TVDRTable* table : {&module.KTEL, &module.KBK, &module.KMANDATE}) EXPECT_EQ(table->Tag(), 0) << table->Name();
  EXPECT_FALSE(module.KMANDATE.Filtered());
  // The party itself is its own delete event's to remove.
  EXPECT_EQ(module.KK.RecordCount(), 2);
}

TEST_F(B1Lifecycle, AFailingDeleteLeavesEveryRowAndTheTagsReset) {
  add_party_with_sub_rows(c1(), 1, 2);
  TB1& module = open_module();
  // The failure comes from the bank rows. The counts below show that the other sub-tables still
  // have their rows, so a deletion that breaks off leaves nothing half done.
  module.KBK.BeforeDelete = [](TDataSet&) { throw EDatabaseError("Bankverbindung gesperrt"); };
  ASSERT_TRUE(module.KK.Locate("Nr", TVariant(1), {}));
  EXPECT_THROW(module.deleteconnected(module.KKsource), EDatabaseError);
  for (TVDRTable* table : {&c1().KTEL, &c1().KADR, &c1().KAN, &c1().KNOT}) {
    table->Refresh();
    EXPECT_EQ(table->RecordCount(), table == &c1().KTEL ? 2 : 1) << table->Name();
  }
  // The tag is reset on the way out of the exception as well, otherwise the table would still look
  // as if a deletion were running.
  EXPECT_EQ(module.KBK.Tag(), 0);
}

TEST_F(B1Lifecycle, PostingAllStoresChangedRecordsOnly) {
  add_operation(c1(), 1);
  add_party_with_sub_rows(c1(), 1, 1);
  TB1& module = open_module();
  ui::DialogScript script;
  // Article A does not exist, so entering it asks this question. The answer has to be scripted
  // before the field is set.
  script.answer(
      "Die angegebene Artikelnummer ist in der Datenbank nicht vorhanden. Wollen Sie einen temporären Artikel "
      "anlegen?",
      mrYes);
  module.VKPOS.Insert();
  module.VKPOS.FieldByName("Artikel").SetAsString("A");
  module.VKPOS.FieldByName("Anzahl").SetAsFloat(2);
  // The party is put into edit mode but nothing is changed. postall() stores the changed position
  // and leaves the untouched party in edit mode.
  module.KK.Edit();
  module.postall();
  EXPECT_EQ(module.VKPOS.State(), dsBrowse);
  EXPECT_EQ(module.KK.State(), dsEdit);
  c1().VKPOS.Refresh();
  ASSERT_EQ(c1().VKPOS.RecordCount(), 1);
  c1().VKPOS.First();
  // The position's Nr was not set here: it comes from operation 1, on which the module stands.
  EXPECT_EQ(c1().VKPOS.FieldByName("Nr").AsInteger(), 1);
  EXPECT_EQ(c1().VKPOS.FieldByName("Anzahl").AsFloat(), 2);
  module.KK.Cancel();
}

TEST_F(B1Lifecycle, APostErrorIsShownAndTheRecordKeepsWhatWasTyped) {
  // These rows make the later key collisions possible: operation 8 already has its confirmation,
  // and dunning row 4 exists.
  c1().EK.AppendRecord({TVariant(8)});
  c1().EKBESTAE.AppendRecord({TVariant(8)});
  c1().MAHN.AppendRecord({TVariant(4)});
  TB1& module = open_module();
  const size_t shown = company_->messages().size();
  // An empty first name line.
  module.KK.Append();
  module.KK.FieldByName("Nr").SetAsInteger(12);
  module.KK.FieldByName("Art").SetAsInteger(1);
  module.KK.FieldByName("Name1").Clear();
  // EAbort means that the error has already been shown, so the caller stops without a second
  // message. The record stays open with what was typed.
  EXPECT_THROW(module.KK.Post(), EAbort);
  EXPECT_EQ(module.KK.State(), dsInsert);
  EXPECT_EQ(module.KK.FieldByName("Nr").AsInteger(), 12);
  ASSERT_EQ(company_->messages().size(), shown + 1);
  // In German, naming the field, without the engine's English text.
  EXPECT_NE(company_->messages().back().find("Feld „Name1“"), std::string::npos) << company_->messages().back();
  EXPECT_EQ(company_->messages().back().find("violated"), std::string::npos) << company_->messages().back();
  // Mended, it posts.
  module.KK.FieldByName("Name1").SetAsString("Kunde");
  module.KK.Post();
  EXPECT_EQ(module.KK.State(), dsBrowse);
  // A key the engine refuses: the confirmation of operation 8 exists.
  module.EKBESTAE.Append();
  // The new confirmation takes its number from the current purchase operation 8, which already has
  // one, so posting must collide.
  ASSERT_EQ(module.EKBESTAE.FieldByName("VG").AsInteger(), 8);
  EXPECT_THROW(module.EKBESTAE.Post(), EAbort);
  EXPECT_EQ(module.EKBESTAE.State(), dsInsert);
  EXPECT_NE(company_->messages().back().find("ist schon vergeben"), std::string::npos) << company_->messages().back();
  module.EKBESTAE.Cancel();
  // A table without the event lets the engine's error through.
  const size_t before = company_->messages().size();
  module.MAHN.Append();
  module.MAHN.FieldByName("Re").SetAsInteger(4);
  // Written out instead of using EXPECT_THROW, because EAbort is itself an Exception and has to be
  // caught first to tell a silent end from the engine's own error.
  try {
    module.MAHN.Post();
    ADD_FAILURE() << "posted a duplicate key";
  } catch (const EAbort&) {
    ADD_FAILURE() << "ended silently";
  } catch (const Exception&) {
  }
  EXPECT_EQ(company_->messages().size(), before);
  module.MAHN.Cancel();
}

// A row written by a statement while a component edits it: that edit can
// never be stored. Its post says so once and shows the stored row instead
// of failing again at every later post; the run at the end of a session
// stores the other changes and names the one it dropped.
TEST_F(B1Lifecycle, AnEditOfARowChangedSinceItWasReadIsDroppedNotRepeated) {
  add_party_with_sub_rows(c1(), 1, 1);
  TB1& module = open_module();
  const std::string changed =
      "Der Datensatz wurde inzwischen an einem anderen Arbeitsplatz geändert. Bitte zeigen Sie ihn neu an und "
      "wiederholen Sie Ihre Änderung.";
  const size_t shown = company_->messages().size();
  // The record is read when the edit starts. The statement below then changes it in the database,
  // so the typed bank name belongs to a row that no longer looks like this.
  module.KBK.Edit();
  module.KBK.FieldByName("Bankname").SetAsString("Neu");
  data::testing::run_sql("UPDATE kbk SET bic='COBADEFFXXX'");
  EXPECT_THROW(module.KBK.Post(), EAbort);
  EXPECT_EQ(module.KBK.State(), dsBrowse);
  // The edit is gone and the table shows what the statement stored, so the user can start again
  // from the current row.
  EXPECT_EQ(module.KBK.FieldByName("BIC").AsString(), "COBADEFFXXX");
  ASSERT_EQ(company_->messages().size(), shown + 1);
  EXPECT_EQ(company_->messages().back(), changed);
  // Nothing is left pending, so a later run of postall() does not show the same message again.
  module.postall();
  EXPECT_EQ(company_->messages().size(), shown + 1);

  // Two edits are open now: the party's can be stored, the bank row's cannot. The run must not
  // stop at the one that fails.
  module.KK.Edit();
  module.KK.FieldByName("Name2").SetAsString("Zwei");
  module.KBK.Edit();
  module.KBK.FieldByName("Bankname").SetAsString("Wieder");
  data::testing::run_sql("UPDATE kbk SET bic=''");
  // This variant returns what it dropped, with the table's title in front, and shows no message
  // itself. Afterwards every table is out of edit mode.
  EXPECT_EQ(module.postall_dropping(), std::vector<std::string>{"Bankverbindung: " + changed});
  EXPECT_EQ(company_->messages().size(), shown + 1);
  for (TVDRTable* table : module.tables()) EXPECT_EQ(table->State(), dsBrowse) << table->Name();
  c1().KK.Refresh();
  ASSERT_TRUE(c1().KK.Locate("Nr", TVariant(1), {}));
  EXPECT_EQ(c1().KK.FieldByName("Name2").AsString(), "Zwei");
}

TEST_F(B1Lifecycle, FieldSettingsBeyondTheSchema) {
  // B1Create is not called: these settings already hold on the constructed module before any table
  // is open.
  TB1 module;
  // The cast is made to a reference, so a field that is not a float field ends the test with an
  // exception instead of passing unnoticed.
  for (auto [table, name] : {std::pair{&module.VK, "Versandkosten"}, {&module.VK, "Gesamtbrutto"},
                             {&module.VKPOS, "LPreis"}, {&module.VKPOS, "GPreis"}, {&module.EKLIEFER, "Preis"},
                             {&module.EKRECH, "Bezahlt"}, {&module.EK, "GesamtUst"}})
    EXPECT_TRUE(dynamic_cast<TFloatField&>(table->FieldByName(name)).Currency()) << table->Name() << "." << name;
  EXPECT_FALSE(dynamic_cast<TFloatField&>(module.EKPOS.FieldByName("GPreis")).Currency());
  EXPECT_TRUE(module.KK.FieldByName("Name1").Required());
  EXPECT_TRUE(module.KLIEF.FieldByName("Name1").Required());
  EXPECT_TRUE(module.AEI.FieldByName("varname").Calculated());
  EXPECT_EQ(module.AEI.FieldByName("varname").Size(), 160);
  EXPECT_EQ(module.AEI.FieldByName("varname").DisplayWidth(), 80);
  EXPECT_EQ(module.ITXT.FieldByName("Name").DisplayWidth(), 25);
  EXPECT_EQ(module.VKPOS.FieldByName("UPos").DisplayWidth(), 30);
}

TEST_F(B1Lifecycle, AVariantNumberOutsideItsRangeIsRefusedBeforeAnyRule) {
  c1().AST.AppendRecord({TVariant("M")});
  TB1& module = open_module();
  ASSERT_TRUE(module.AST.Locate("Artikelnummer", TVariant("M"), {}));
  bool rule_ran = false;
  // The test's own handler replaces the field's rule, so it can be seen whether the rule is
  // reached at all.
  module.AV1.FieldByName("Nummer").OnValidate = [&](TField&) { rule_ran = true; };
  module.AV1.Append();
  // The first variant of a level gets its number from the new-record rule.
  rule_ran = false;
  // The range ends at 9999, the largest number that fits the four places a variant has in an
  // article number. 10000 and -1 lie just outside it and are refused before the rule runs.
  for (int number : {10000, -1}) EXPECT_THROW(module.AV1.FieldByName("Nummer").SetAsInteger(number), Exception);
  EXPECT_FALSE(rule_ran);
  module.AV1.FieldByName("Nummer").SetAsInteger(9999);
  EXPECT_TRUE(rule_ran);
  module.AV1.Cancel();
  // SetUp does not empty the article master in this fixture, so the row is removed here.
  c1().AST.Delete();
}

TEST_F(B1Lifecycle, TheRulesReachTheTablesThroughTheModule) {
  add_operation(c1(), 1);
  add_position(c1(), 1, 1, "", "A", 1);
  TB1& module = open_module();
  module.VKPOS.Edit();
  module.VKPOS.FieldByName("Anzahl").SetAsFloat(3);
  // The rules know a view only by its table name. The call reaches the module's table and posts
  // the edit open there before the rules read the stored rows.
  c1().post_pending_view("VKPOS");
  EXPECT_EQ(module.VKPOS.State(), dsBrowse);
  EXPECT_EQ(module.VKPOS.FieldByName("Anzahl").AsFloat(), 3);
  // A row being entered is not the rules' to store.
  module.VKPOS.Append();
  c1().post_pending_view("VKPOS");
  EXPECT_EQ(module.VKPOS.State(), dsInsert);
  module.VKPOS.Cancel();
  add_position(c1(), 1, 2, "", "B", 1);
  // The second position was stored through c1(), and the module's view counts it only after this
  // refresh.
  c1().refresh_view("VKPOS");
  EXPECT_EQ(module.VKPOS.RecordCount(), 2);
  // After closing, the table is opened again by hand. The call by name must still be harmless and
  // leave the row being entered alone.
  module.B1Destroy();
  module.VKPOS.Open();
  module.VKPOS.Append();
  c1().post_pending_view("VKPOS");
  EXPECT_EQ(module.VKPOS.State(), dsInsert);
  module.VKPOS.Cancel();
  module.VKPOS.Close();
}

TEST_F(B1Lifecycle, AnErrorWhileClosingKeepsEveryOperation) {
  for (int nr : {5, 6, 7}) add_operation(c1(), nr);
  TB1& module = open_module();
  module.VK.First();
  // Setting the remembered operation back to 5 makes all three empty operations candidates for the
  // clean-up.
  module.letzterauftrag = 5;
  int deleted = 0;
  // The first deletion goes through and the second fails. All three operations must be there
  // afterwards, so the clean-up has to take back the one already deleted.
  module.VK.BeforeDelete = [&](TDataSet&) {
    if (++deleted == 2) throw EDatabaseError("Vorgang gesperrt");
  };
  EXPECT_THROW(module.closeall(), EDatabaseError);
  c1().VK.Refresh();
  EXPECT_EQ(operations(), (std::vector<int>{5, 6, 7}));
}

// This case needs a company with a different database mode, so it builds its own instead of using
// the fixture's.
TEST(B1MemoryMode, TheModuleWorksOnTheTablesInMemory) {
  company_fixture::options how;
  how.datenbankmodus = 1;
  company_fixture company(how);
  for (int nr : {1, 2}) add_operation(company.c1(), nr);
  add_position(company.c1(), 1, 1, "", "A", 1);
  // Operation 1 has two positions, the second under the title "Zubehör". Operation 2 has a single
  // position and a delivery note.
  add_position(company.c1(), 1, 2, "Zubehör", "B", 1);
  add_position(company.c1(), 2, 1, "", "C", 1);
  add_document(company.c1().VKLIEF, 2, 1, data::testing::fixture_now());
  {
    // The inner block ends the module before its company and lets the clean-up run before the
    // operations are counted.
    TB1 module;
    module.B1Create();
    EXPECT_TRUE(module.VK.InMemory());
    EXPECT_EQ(module.VK.DatabaseName(), "MEMORY");
    EXPECT_EQ(module.letzterauftrag, 2);
    module.VK.Append();
    EXPECT_EQ(module.VK.FieldByName("Nr").AsInteger(), 3);
    // Deleting positions needs no transaction: the title of the one left
    // moves up, and a last one takes the delivery note with it.
    ASSERT_TRUE(module.VK.FindKey({TVariant(1)}));
    ASSERT_TRUE(module.VKPOS.Locate("Artikel", TVariant("A"), {}));
    module.VKPOS.Delete();
    ASSERT_EQ(module.VKPOS.RecordCount(), 1);
    // Position A was the first of operation 1. With it gone, B moves up and its title now stands
    // at 1.
    EXPECT_EQ(module.VKPOS.FieldByName("UPosNr").AsInteger(), 1);
    ASSERT_TRUE(module.VK.FindKey({TVariant(2)}));
    EXPECT_EQ(module.VKLIEF.RecordCount(), 1);
    // This is the only position of operation 2, so its delivery note has to go with it.
    module.VKPOS.Delete();
    EXPECT_TRUE(module.VKPOS.IsEmpty());
    EXPECT_TRUE(module.VKLIEF.IsEmpty());
  }
  std::vector<int> left;
  for (company.c1().VK.First(); !company.c1().VK.Eof(); company.c1().VK.Next())
    left.push_back(company.c1().VK.FieldByName("Nr").AsInteger());
  // Operation 3 never had a position and operation 2 lost its only one. Both lie at or after the
  // last operation noted on opening, which was 2, so closing removes them and 1 is left.
  EXPECT_EQ(left, (std::vector<int>{1}));
}

}  // namespace
