// Restructure, copy, import and export of tables on a database file and
// in the in-memory database.

#include <gtest/gtest.h>

#include <functional>

#include "engine/access/tests/copy_fixture.h"
#include "platform/db/FieldTypes.h"
#include "platform/db/testing/VectorDataSet.h"
#include "platform/rtl/StringList.h"

namespace {

using namespace copy_test;

// Param: on a database file (true) or in "MEMORY".
class TableCopy : public testing::TestWithParam<bool> {
 protected:
  // Only the file variant builds a database component. In memory database_ stays null, which
  // tables() relies on to tell the two variants apart.
  void SetUp() override {
    if (on_file()) {
      database_ = create_database("Firma", folder_.file("firma.vdr"));
      database_->Open();
    }
  }
  void TearDown() override {
    // Memory tables outlive the components that made them, so each test drops what it left;
    // otherwise the next one creating "Kunden" would meet an old table. The names are read into a
    // list first, so deleting does not disturb the walk. The file variant leaves its tables to the
    // database file in folder_.
    if (!on_file()) {
      TVDRDatabase memory;
      memory.SetDatabaseName("MEMORY");
      memory.SetTemporary(true);
      TStringList names;
      memory.GetTablesList(names);
      for (int i = 0; i < names.Count(); ++i) table_in("MEMORY", names[i])->DeleteTable();
    }
  }
  bool on_file() const { return GetParam(); }
  std::string alias() const { return on_file() ? "Firma" : "MEMORY"; }
  // Lists the names in their stored spelling, which the tests compare letter by letter. The local
  // memory component stands outside the branch because the pointer to it is still used after the
  // branch ends.
  std::vector<std::string> tables() {
    TVDRDatabase memory;
    TVDRDatabase* database = database_.get();
    if (database == nullptr) {
      memory.SetDatabaseName("MEMORY");
      memory.SetTemporary(true);
      database = &memory;
    }
    TStringList names;
    database->GetTablesList(names);
    std::vector<std::string> result;
    for (int i = 0; i < names.Count(); ++i) result.push_back(names[i]);
    return result;
  }

  // Declared before database_ and therefore destroyed after it: the component lets go of its file
  // before the folder goes.
  test_folder folder_;
  std::unique_ptr<TVDRDatabase> database_;
};

INSTANTIATE_TEST_SUITE_P(FileAndMemory, TableCopy, testing::Bool(),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

// Transactions and the wait window need a database component of the caller's.
class TableCopyOnFile : public TableCopy {};

// With true as the only parameter database_ is set in each of these tests, so they may use it
// without a null check.
INSTANTIATE_TEST_SUITE_P(File, TableCopyOnFile, testing::Values(true));

TEST_P(TableCopy, AddingAFieldKeepsEveryRowAndNoTemporaryTable) {
  constexpr int kRows = 10000;
  auto table = customers(alias(), "Kunden", kRows);
  table->Open();
  table->UpdateIndexDefs();
  table->Close();
  // Only Ort is added, yet Nr, Name and Betrag are read back below: after the open and close the
  // restructure list already holds the table's own fields.
  table->RestructureFieldDefs().Add("Ort", aftString, 20, false);
  std::string log;
  ASSERT_TRUE(table->RestructureTable(log)) << log;
  EXPECT_EQ(log, "");
  EXPECT_EQ(table->TableName(), "Kunden");
  EXPECT_EQ(tables(), std::vector<std::string>{"Kunden"});
  table->Open();
  ASSERT_EQ(table->RecordCount(), kRows);
  // Rows must come back as Nr 1 to kRows without gaps or duplicates. The checks in the loop are
  // ASSERTs, so one wrong row ends the test instead of reporting thousands. Betrag is Nr times
  // 1.5, which a double holds exactly (Nr 5 gives 7.5), so comparing with equality is sound.
  int expected = 1;
  for (table->First(); !table->Eof(); table->Next(), ++expected) {
    ASSERT_EQ(table->FieldByName("Nr").AsInteger(), expected);
    ASSERT_EQ(table->FieldByName("Name").AsString(), "Kunde " + std::to_string(expected));
    ASSERT_EQ(table->FieldByName("Betrag").AsFloat(), expected * 1.5);
    ASSERT_TRUE(table->FieldByName("Ort").IsNull());
  }
  table->UpdateIndexDefs();
  EXPECT_NE(table->IndexDefs().Find("ByName"), nullptr) << "indexes survive";
}

TEST_P(TableCopy, RenamedFieldKeepsItsValuesAndADroppedFieldGoes) {
  auto table = customers(alias(), "Kunden", 20);
  table->Open();
  table->Close();
  // The rename edits the existing definition in place, and this is how the values follow the
  // field. Find's result is used unchecked, so the definitions must be loaded by the open and
  // close before it.
  table->RestructureFieldDefs().Find("Name")->FName = "Kundenname";
  table->RestructureFieldDefs().DeleteFieldDef("Betrag");
  table->RestructureIndexDefs().DeleteIndexDef("ByName");
  ASSERT_TRUE(table->RestructureTable());
  table->Open();
  EXPECT_EQ(table->FindField("Betrag"), nullptr);
  EXPECT_EQ(table->RecordCount(), 20);
  table->Last();
  EXPECT_EQ(table->FieldByName("Kundenname").AsString(), "Kunde 20");
}

TEST_P(TableCopy, RefusedRestructureLeavesTheTableAsItWas) {
  auto table = customers(alias(), "Kunden", 5);
  table->Open();
  table->Close();
  // A string field without a size cannot be created.
  table->RestructureFieldDefs().Add("Ort", aftString, 0, false);
  std::string log;
  EXPECT_FALSE(table->RestructureTable(log));
  // rfind with start 0 can match only at the beginning, so this tests the prefix and leaves the
  // engine's own reason after it open.
  EXPECT_EQ(log.rfind("Error restructuring table. Cannot create table due to error: ", 0), 0u) << log;
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  EXPECT_EQ(table->TableName(), "Kunden");
  EXPECT_EQ(tables(), std::vector<std::string>{"Kunden"});
  table->Open();
  EXPECT_EQ(table->RecordCount(), 5);
  EXPECT_EQ(table->FindField("Ort"), nullptr);
}

// Definitions the engine cannot create are refused before the table is
// touched: its stored name (letter case included), indexes and rows stay,
// and no version of it under another name is left, whatever case the
// component wrote the name in.
TEST_P(TableCopy, ChangesBoundToFailLeaveNameDefinitionsAndRowsAsTheyWere) {
  // One way to spoil a restructure: a text for the trace and the edit that is made to the pending
  // definitions just before RestructureTable.
  struct change {
    const char* what;
    std::function<void(TVDRTable&)> apply;
  };
  const change changes[] = {
      {"an index whose name is there",
       [](TVDRTable& t) { t.RestructureIndexDefs().Add("ByName", "Name", 0); }},
      {"an index whose name is there in another case",
       [](TVDRTable& t) { t.RestructureIndexDefs().Add("BYNAME", "Betrag", 0); }},
      {"an index on a field that is not there",
       [](TVDRTable& t) { t.RestructureIndexDefs().Add("ByOrt", "Ort", 0); }},
      {"a field without a size", [](TVDRTable& t) { t.RestructureFieldDefs().Add("Ort", aftString, 0, false); }},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.what);
    // The returned component is dropped at once; only the stored table "Kunden" is wanted. It is
    // then addressed as "KUNDEN", so that the component's spelling and the stored one differ.
    customers(alias(), "Kunden", 7);
    auto table = table_in(alias(), "KUNDEN");
    table->Open();
    table->Close();
    c.apply(*table);
    std::string log;
    EXPECT_FALSE(table->RestructureTable(log));
    EXPECT_EQ(log.rfind("Error restructuring table. Cannot create table due to error: ", 0), 0u) << log;
    // The two spellings stay apart after the failure: the component keeps what the caller wrote,
    // the database keeps what was stored.
    EXPECT_EQ(table->TableName(), "KUNDEN");
    EXPECT_EQ(tables(), std::vector<std::string>{"Kunden"});
    // A fresh component reads the stored table, free of the definitions still pending in the
    // refused one. Three fields and the two indexes ByName and idxPrimaryKey must be found.
    auto stored = table_in(alias(), "Kunden");
    stored->Open();
    EXPECT_EQ(stored->RecordCount(), 7);
    EXPECT_EQ(stored->FieldCount(), 3);
    stored->UpdateIndexDefs();
    EXPECT_EQ(stored->IndexDefs().Count(), 2);
    stored->Last();
    EXPECT_EQ(stored->FieldByName("Name").AsString(), "Kunde 7");
    stored->Close();
    // Each round creates "Kunden" anew, so it has to be gone before the next case starts.
    stored->DeleteTable();
  }
}

// A restructure that succeeds keeps the name as stored too.
TEST_P(TableCopy, RestructureKeepsTheStoredLetterCase) {
  customers(alias(), "Kunden", 3);
  auto table = table_in(alias(), "kunden");
  table->Open();
  table->Close();
  table->RestructureFieldDefs().Add("Ort", aftString, 20, false);
  ASSERT_TRUE(table->RestructureTable());
  EXPECT_EQ(table->TableName(), "kunden");
  EXPECT_EQ(tables(), std::vector<std::string>{"Kunden"});
  table->Open();
  EXPECT_EQ(table->RecordCount(), 3);
  EXPECT_NE(table->FindField("Ort"), nullptr);
}

TEST_P(TableCopyOnFile, RestructureInATransactionIsRefusedBeforeAnythingChanges) {
  auto table = customers(alias(), "Kunden", 5);
  table->Open();
  table->Close();
  table->RestructureFieldDefs().Add("Ort", aftString, 20, false);
  database_->StartTransaction();
  // Here the refusal arrives as an engine error, unlike a definition that cannot be created, which
  // makes the call answer false and fill the log.
  EXPECT_EQ(native_error_of([&] { table->RestructureTable(); }), 20180);
  database_->Rollback();
  EXPECT_EQ(table->TableName(), "Kunden");
  EXPECT_EQ(tables(), std::vector<std::string>{"Kunden"});
}

TEST_P(TableCopyOnFile, AbortInTheWaitWindowPutsTheOldTableBack) {
  // Silent mode would keep the wait window away, and with it the abort this test depends on.
  database_->SetSilentMode(false);
  window_log window;
  window.abort_at = 30;
  // Declared after window, so the scope ends before the log it was given is destroyed.
  window_scope scope(window);
  auto table = customers(alias(), "Kunden", 200);
  table->Open();
  table->Close();
  table->RestructureFieldDefs().Add("Ort", aftString, 20, false);
  std::string log;
  EXPECT_FALSE(table->RestructureTable(log));
  EXPECT_EQ(log, "Terminated by User.\r\n");
  ASSERT_FALSE(window.calls.empty());
  // The position is set before the window is shown, and the close comes last although the work was
  // aborted.
  EXPECT_EQ(window.calls.front(), "position 0");
  EXPECT_EQ(window.calls[1], "show Restructure Table...");
  EXPECT_EQ(window.calls.back(), "close");
  EXPECT_EQ(tables(), std::vector<std::string>{"Kunden"});
  table->Open();
  EXPECT_EQ(table->RecordCount(), 200);
  EXPECT_EQ(table->FindField("Ort"), nullptr);
}

TEST_P(TableCopy, CopyIntoAnExistingMemoryTable) {
  auto memory = customers("MEMORY", "Kunden", 2);
  // In the memory variant source and destination share one database, where "Kunden" is already
  // taken, so the source needs another name. On file both can be called "Kunden".
  auto table = customers(alias(), on_file() ? "Kunden" : "Quelle", 3);
  const std::string name = table->TableName();
  std::string log;
  bool proceed = true;
  // The three copies differ in two flags. With both false an existing destination raises 10515;
  // with the first true the call answers false and writes to the log; with the second true the
  // destination is replaced.
  EXPECT_EQ(
      native_error_of([&] { table->CopyTable("Kunden", log, proceed, "MEMORY", "", false, false, true, 0, 100); }),
      10515);
  EXPECT_FALSE(table->CopyTable("Kunden", log, proceed, "MEMORY", "", true, false, true, 0, 100));
  EXPECT_EQ(log, "Table 'MEMORY." + name + "' already exists");
  memory->Open();
  EXPECT_EQ(memory->RecordCount(), 2) << "the existing table is untouched";
  memory->Close();
  log.clear();
  EXPECT_TRUE(table->CopyTable("Kunden", log, proceed, "MEMORY", "", false, true, true, 0, 100));
  memory->Open();
  // Three rows are the source's count; copying onto the two existing rows without replacing them
  // would give five.
  EXPECT_EQ(memory->RecordCount(), 3);
}

TEST_P(TableCopy, CopyOntoItselfIsRefused) {
  auto table = customers(alias(), "Kunden", 4);
  std::string log;
  bool proceed = true;
  // The table's own database is reached in two ways: by the empty destination and by its explicit
  // file name or "MEMORY". Both must be recognised as the same place.
  std::vector<std::string> destinations = {""};
  if (on_file())
    destinations.push_back(database_->DatabaseFileName());
  else
    destinations.push_back("MEMORY");
  for (const std::string& destination : destinations) {
    SCOPED_TRACE(destination);
    // The name differs from the stored one in letter case only, and replacing is allowed, so
    // without the refusal the copy would destroy its own source.
    EXPECT_EQ(
        native_error_of([&] { table->CopyTable("KUNDEN", log, proceed, destination, "", false, true, true, 0, 100); }),
        30447);
    table->Open();
    EXPECT_EQ(table->RecordCount(), 4);
    table->Close();
  }
}

TEST_P(TableCopy, CopyIntoAnotherFileKeepsRowsIndexesAndPosition) {
  const std::string other = folder_.file("kopie.vdr");
  create_database("Kopie", other);
  auto table = customers(alias(), "Kunden", 30);
  table->Open();
  // From the first record, Nr 1, four steps lead to Nr 5, the record the copy must return to.
  table->MoveBy(4);
  bool proceed = true;
  std::string log;
  std::vector<int32_t> progress;
  table->OnCopyProgress = [&](const void*, int32_t percent, bool&) { progress.push_back(percent); };
  // The last two numbers are the share of a larger progress the copy may report: its percentages
  // start at 20 or later and end at 40 or earlier.
  EXPECT_TRUE(table->CopyTable("Kunden2", log, proceed, other, "", false, false, true, 20, 40));
  EXPECT_EQ(log, "");
  EXPECT_TRUE(table->Active());
  EXPECT_EQ(table->FieldByName("Nr").AsInteger(), 5) << "back on its record";
  ASSERT_FALSE(progress.empty());
  EXPECT_GE(progress.front(), 20);
  EXPECT_LE(progress.back(), 40);
  // The destination was given as a file name; reading the copy back needs a component that binds
  // that file to the alias used by table_in.
  TVDRDatabase copy;
  copy.SetDatabaseName("Kopie");
  copy.SetDatabaseFileName(other);
  copy.Open();
  auto copied = table_in("Kopie", "Kunden2");
  copied->Open();
  EXPECT_EQ(copied->RecordCount(), 30);
  copied->Last();
  EXPECT_EQ(copied->FieldByName("Name").AsString(), "Kunde 30");
  copied->UpdateIndexDefs();
  EXPECT_NE(copied->IndexDefs().Find("ByName"), nullptr);
  EXPECT_NE(copied->IndexDefs().Find("idxPrimaryKey"), nullptr);
}

TEST_P(TableCopy, ImportFromAForeignDataset) {
  TVectorDataSet source;
  source.FieldDefs().Add("Nr", ftInteger);
  source.FieldDefs().Add("Name", ftString, 20);
  source.Open();
  for (int i = 1; i <= 3; ++i) source.AppendRecord({TVariant(i), TVariant("N" + std::to_string(i))});
  TIndexDefs indexes;
  // The primary index comes without a name and is found as idxPrimaryKey after the import.
  indexes.Add("", "Nr", ixPrimary);
  indexes.Add("Ausdruck", "", ixExpression);
  auto table = table_in(alias(), "Import");
  std::string log;
  // False does not mean that no rows came over: the skipped index alone causes it, and all three
  // rows are counted below.
  EXPECT_FALSE(table->ImportTable(source, log, &indexes)) << "the skipped index changed the log";
  EXPECT_EQ(log, "Cannot import index 'Ausdruck'. Index type is not supported, index skipped");
  EXPECT_FALSE(table->Active());
  table->Open();
  EXPECT_EQ(table->RecordCount(), 3);
  table->UpdateIndexDefs();
  ASSERT_NE(table->IndexDefs().Find("idxPrimaryKey"), nullptr);
  // FindKey searches the current index, so a hit for Nr 2 shows that the imported primary index
  // works and is not merely listed.
  table->SetIndexName("idxPrimaryKey");
  EXPECT_TRUE(table->FindKey({TVariant(2)}));
  EXPECT_EQ(table->FieldByName("Name").AsString(), "N2");
}

TEST_P(TableCopy, ExportIntoAForeignDatasetAndImportFromATable) {
  auto table = customers(alias(), "Kunden", 7);
  TVectorDataSet out;
  bool created = false;
  EXPECT_TRUE(table->ExportTable(out, [&] { created = true; }));
  EXPECT_TRUE(created);
  EXPECT_FALSE(table->Active()) << "closed before, closed after";
  EXPECT_EQ(out.RecordCount(), 7);
  out.Last();
  // The last of seven rows carries 7 times 1.5.
  EXPECT_EQ(out.FieldByName("Betrag").AsFloat(), 10.5);

  table->Open();
  auto imported = table_in(alias(), "Zweite");
  EXPECT_TRUE(imported->ImportTable(*table));
  imported->Open();
  EXPECT_EQ(imported->RecordCount(), 7);
  imported->UpdateIndexDefs();
  EXPECT_NE(imported->IndexDefs().Find("ByName"), nullptr) << "a table hands over its indexes";
}

}  // namespace

namespace {

// Ziel holds Nr 1..5 named "Kunde n"; Quelle holds Nr 3..8 named "Neu n".
class BatchMove : public TableCopy {
 protected:
  void SetUp() override {
    TableCopy::SetUp();
    target_ = customers(alias(), "Ziel", 5);
    source_ = customers(alias(), "Quelle", 8);
    source_->Open();
    // The loop has no step of its own because Delete already leaves the cursor on the following
    // record; a Next after it would skip one. Nr 1 and 2 are deleted, then 3 to 8 are renamed and
    // stepped over.
    for (source_->First(); !source_->Eof();) {
      if (source_->FieldByName("Nr").AsInteger() < 3) {
        source_->Delete();
        continue;
      }
      source_->Edit();
      source_->FieldByName("Name").SetAsString("Neu " + source_->FieldByName("Nr").AsString());
      source_->Post();
      source_->Next();
    }
  }
  void TearDown() override {
    // The components go first, since source_ is still open from SetUp and the base class then
    // deletes the memory tables.
    target_.reset();
    source_.reset();
    TableCopy::TearDown();
  }
  std::vector<std::string> rows() {
    target_->Open();
    // The primary index gives the rows in Nr order, however the move inserted them. The target is
    // left open, so the caller closes it before deleting the table.
    target_->SetIndexName("idxPrimaryKey");
    std::vector<std::string> result;
    for (target_->First(); !target_->Eof(); target_->Next())
      result.push_back(target_->FieldByName("Nr").AsString() + " " + target_->FieldByName("Name").AsString());
    return result;
  }

  std::unique_ptr<TVDRTable> target_;
  std::unique_ptr<TVDRTable> source_;
};

INSTANTIATE_TEST_SUITE_P(FileAndMemory, BatchMove, testing::Bool(),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST_P(BatchMove, EveryMoveType) {
  struct move_case {
    TVDRBatchMoveType type;
    std::vector<std::string> rows;
  };
  const std::vector<std::string> kept = {"1 Kunde 1", "2 Kunde 2", "3 Kunde 3", "4 Kunde 4", "5 Kunde 5"};
  const std::vector<std::string> news = {"3 Neu 3", "4 Neu 4", "5 Neu 5", "6 Neu 6", "7 Neu 7", "8 Neu 8"};
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Nr 3 to 5 exist on both sides and tell the types apart: append keeps the target's rows, update
  // overwrites them without adding 6 to 8, append-update does both, delete removes them. Copy and
  // synchronize both end with exactly the source's rows.
  const move_case cases[] = {
      {bmtAppend, join(kept, {"6 Neu 6", "7 Neu 7", "8 Neu 8"})},
      {bmtAppendUpdate, join({"1 Kunde 1", "2 Kunde 2"}, news)},
      {bmtUpdate, {"1 Kunde 1", "2 Kunde 2", "3 Neu 3", "4 Neu 4", "5 Neu 5"}},
      {bmtDelete, {"1 Kunde 1", "2 Kunde 2"}},
      {bmtCopy, news},
      {bmtSynchronize, news},
  };
  for (const move_case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    // Each case starts from the original five rows; the source is shared by all cases and must not
    // be changed by a move.
    target_->DeleteTable();
    target_ = customers(alias(), "Ziel", 5);
    target_->BatchMove(*source_, c.type);
    EXPECT_EQ(rows(), c.rows);
    target_->Close();
  }
}

TEST_P(BatchMove, AFailedMoveRestoresOrderAndControls) {
  target_->Open();
  // By name the last row is "Kunde 5", so the cursor stands on Nr 5 in an order other than the
  // primary one.
  target_->SetIndexFieldNames("Name");
  target_->Last();
  int after = 0;
  target_->AfterBatchMove = [&](const void* sender) {
    EXPECT_EQ(sender, source_.get());
    ++after;
  };
  // The exception breaks the move off midway, once more than 40 percent is reported, when the
  // order, the position and the disabled controls have to be put back.
  target_->OnBatchMoveProgress = [](const void*, int32_t percent, bool&) {
    if (percent > 40) throw std::runtime_error("Abbruch");
  };
  EXPECT_THROW(target_->BatchMove(*source_, bmtAppendUpdate), std::runtime_error);
  // The closing event fires exactly once even though the move failed, and the exception still
  // reaches the caller.
  EXPECT_EQ(after, 1);
  EXPECT_EQ(target_->IndexFieldNames(), "Name");
  EXPECT_FALSE(target_->ControlsDisabled());
  EXPECT_FALSE(source_->ControlsDisabled());
  EXPECT_EQ(target_->FieldByName("Nr").AsInteger(), 5) << "back on the record it stood on";
}

}  // namespace
