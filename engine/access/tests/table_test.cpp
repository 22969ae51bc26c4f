// Tables on a database file and in the in-memory database through the table component: creation
// from definitions, appending, reopening, index order, key search, ranges,
// Locate and Lookup.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRSession.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "platform/db/DataSource.h"
#include "platform/rtl/StringList.h"

namespace {

namespace fs = std::filesystem;

// Runs one set of expectations against a table in a database file and in the in-memory database.
// SetUp leaves a closed, empty table with two indexes; fill opens it and appends kRows records
// whose values are all computed from their number, so a test can work out what any record must
// hold. Most checks then move the cursor by index, key, range or Locate and read the number of the
// record it stands on. Structure changes and failed creations use a second fixture that is bound
// to memory.
constexpr int kRows = 300;

// Even numbers get a capital, odd ones do not: "Meier 42" but "meier 43". The Locate cases rely on
// this to tell exact from case-insensitive matches.
std::string name_of(int nr) { return (nr % 2 == 0 ? "Meier " : "meier ") + std::to_string(nr); }

// The same table on a database file (true) or in the in-memory database.
class EngineTable : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    name_ = std::string("T_") + testing::UnitTest::GetInstance()->current_test_info()->name();
    // A parameterised test name holds a slash, as in "LocateAndLookup/File", which would split the
    // folder path built from it.
    for (char& c : name_)
      if (c == '/') c = '_';
    if (on_file()) {
      // Process id and test name keep runs at the same time out of each other's files.
      folder_ = fs::temp_directory_path() / ("zr_access_table_" + std::to_string(::getpid()) + name_);
      fs::create_directories(folder_);
      database_ = std::make_unique<TVDRDatabase>();
      database_->SetDatabaseName("Firma");
      database_->SetDatabaseFileName((folder_ / "firma.vdr").string());
      database_->CreateDatabase();
      database_->Open();
    }
    table_.SetDatabaseName(on_file() ? "Firma" : "MEMORY");
    table_.SetTableName(name_);
    TVDRAdvFieldDefs& fields = table_.AdvFieldDefs();
    fields.Add("Nr", aftInteger, 0, true);
    fields.Add("Grp", aftInteger, 0, false);
    fields.Add("Name", aftString, 20, false);
    fields.Add("Betrag", aftDouble, 0, false);
    table_.AdvIndexDefs().Add("ByNr", "Nr", 0);
    // Grp comes first so that a key of Grp alone finds a whole group, as the partial key search
    // and the detail table need.
    table_.AdvIndexDefs().Add("ByGrpNr", "Grp;Nr", 0);
    table_.CreateTable();
  }
  void TearDown() override {
    table_.Close();
    if (on_file()) {
      table_.SetMasterSource(nullptr);
      // The database lets go of its file before the folder is removed.
      database_.reset();
      fs::remove_all(folder_);
    } else {
      // An in-memory table outlives the component that created it, so it is deleted here. This
      // goes by the component's current name, which also covers a renamed table.
      table_.DeleteTable();
    }
  }
  // Virtual because a fixture without a test parameter cannot call GetParam.
  virtual bool on_file() const { return GetParam(); }
  std::string database_name() const { return on_file() ? "Firma" : "MEMORY"; }
  void fill() {
    table_.Open();
    // One transaction spans all the appends on a file; the in-memory table is filled without one.
    if (on_file()) database_->StartTransaction();
    for (int nr = 0; nr < kRows; ++nr) {
      table_.Append();
      table_.FieldByName("Nr").SetAsInteger(nr);
      // Integer division makes 30 groups of ten: records 70 to 79 get group 7.
      table_.FieldByName("Grp").SetAsInteger(nr / 10);
      table_.FieldByName("Name").SetAsString(name_of(nr));
      table_.FieldByName("Betrag").SetAsFloat(nr * 1.5);
      table_.Post();
    }
    if (on_file()) database_->Commit(true);
  }
  int nr() const { return table_.FieldByName("Nr").AsInteger(); }

  fs::path folder_;
  std::unique_ptr<TVDRDatabase> database_;
  std::string name_;
  TVDRTable table_;
};

// Structure changes run in memory only for now.
class MemoryTable : public EngineTable {
 protected:
  // Tests declared with TEST_F have no parameter, and GetParam would abort there.
  bool on_file() const override { return false; }
};

TEST_P(EngineTable, AppendCloseReopenKeepsEveryValue) {
  fill();
  table_.Close();
  table_.Open();
  EXPECT_EQ(table_.RecordCount(), kRows);
  table_.SetIndexName("ByNr");
  int expected = 0;
  for (table_.First(); !table_.Eof(); table_.Next(), ++expected) {
    // ASSERT stops at the first record out of place instead of reporting every one after it.
    ASSERT_EQ(nr(), expected);
    EXPECT_EQ(table_.FieldByName("Grp").AsInteger(), expected / 10);
    EXPECT_EQ(table_.FieldByName("Name").AsString(), name_of(expected));
    EXPECT_DOUBLE_EQ(table_.FieldByName("Betrag").AsFloat(), expected * 1.5);
  }
  // The loop also ends quietly when records are missing, so the count is checked as well.
  EXPECT_EQ(expected, kRows);
}

TEST_P(EngineTable, IndexOrderAndKeySearch) {
  fill();
  table_.SetIndexName("ByGrpNr");
  EXPECT_EQ(table_.IndexName(), "ByGrpNr");
  // A partial key finds the first record of the group.
  ASSERT_TRUE(table_.FindKey({TVariant(7)}));
  EXPECT_EQ(nr(), 70);
  ASSERT_TRUE(table_.FindKey({TVariant(7), TVariant(75)}));
  EXPECT_EQ(nr(), 75);
  // A missing key does not move.
  EXPECT_FALSE(table_.FindKey({TVariant(7), TVariant(1000)}));
  EXPECT_EQ(nr(), 75);

  table_.SetIndexName("ByNr");
  // Starts from the far end, so FindNearest really has to move to reach record 0.
  table_.Last();
  table_.FindNearest({TVariant(-5)});
  EXPECT_EQ(nr(), 0) << "before the first key";
  table_.FindNearest({TVariant(kRows + 10)});
  EXPECT_EQ(nr(), kRows - 1) << "past the last key goes to the last record";
}

TEST_P(EngineTable, RangeOfOneHundredKeys) {
  fill();
  table_.SetIndexName("ByNr");
  // Both ends belong to the range: 100 to 199 gives 100 records.
  table_.SetRange({TVariant(100)}, {TVariant(199)});
  int count = 0;
  for (table_.First(); !table_.Eof(); table_.Next(), ++count) ASSERT_EQ(nr(), 100 + count);
  EXPECT_EQ(count, 100);
  table_.CancelRange();
  count = 0;
  for (table_.First(); !table_.Eof(); table_.Next()) ++count;
  EXPECT_EQ(count, kRows);
}

TEST_P(EngineTable, RangeAndKeyEditedThroughFields) {
  fill();
  table_.SetIndexName("ByNr");
  // From here to Post, field assignments fill the start key of the range and not a record. The
  // range takes effect only with ApplyRange.
  table_.SetRangeStart();
  table_.FieldByName("Nr").SetAsInteger(100);
  // Applies to the start key alone; the end stays included, so 101 to 199 leaves 99 records.
  table_.SetKeyExclusive(true);
  table_.Post();
  table_.SetRangeEnd();
  table_.FieldByName("Nr").SetAsInteger(199);
  table_.Post();
  table_.ApplyRange();
  EXPECT_EQ(nr(), 101) << "an exclusive start leaves out its key";
  int count = 0;
  for (table_.First(); !table_.Eof(); table_.Next()) ++count;
  EXPECT_EQ(count, 99);

  // Cancel puts the key back as it was.
  table_.EditRangeEnd();
  table_.FieldByName("Nr").SetAsInteger(120);
  table_.Cancel();
  table_.ApplyRange();
  count = 0;
  for (table_.First(); !table_.Eof(); table_.Next()) ++count;
  EXPECT_EQ(count, 99);

  table_.SetKey();
  try {
    table_.FieldByName("Name").SetAsString("x");
    ADD_FAILURE() << "a field outside the index";
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.NativeError(), 20019);
  }
  // The refused assignment did not end the key editing, so the key can still be filled and posted.
  table_.FieldByName("Nr").SetAsInteger(150);
  table_.Post();
  // 150 lies inside the range, which is still in force.
  EXPECT_TRUE(table_.GotoKey());
  EXPECT_EQ(nr(), 150);
}

TEST_P(EngineTable, LocateAndLookup) {
  fill();
  table_.First();
  struct locate_case {
    std::string fields;
    TVariant values;
    TLocateOptions options;
    int found_nr;  // -1: not found
  };
  const std::vector<locate_case> cases = {
      {"Grp;Name", TVariant::ArrayOf({4, "Meier 42"}), 0, 42},
      {"Grp;Name", TVariant::ArrayOf({4, "MEIER 43"}), 0, -1},
      {"Grp;Name", TVariant::ArrayOf({4, "MEIER 43"}), loCaseInsensitive, 43},
      {"Name", TVariant("meier 12"), loCaseInsensitive, 12},
  };
  for (const locate_case& c : cases) {
    // Each case starts from record 0, so a failed Locate can be seen to leave the cursor there.
    table_.First();
    const int before = nr();
    const bool found = table_.Locate(c.fields, c.values, c.options);
    EXPECT_EQ(found, c.found_nr >= 0) << c.fields;
    EXPECT_EQ(nr(), found ? c.found_nr : before) << c.fields;
  }
  // Puts the cursor on a known record that neither Lookup asks for.
  table_.Locate("Nr", TVariant(5), 0);
  EXPECT_EQ(table_.Lookup("Nr", TVariant(77), "Name").AsString(), name_of(77));
  EXPECT_TRUE(table_.Lookup("Nr", TVariant(kRows + 1), "Name").IsNull());
  EXPECT_EQ(nr(), 5) << "Lookup does not move";
}

TEST_P(EngineTable, DetailFollowsMaster) {
  fill();
  TVDRTable master;
  master.SetDatabaseName(database_name());
  master.SetTableName(name_);
  master.SetIndexName("ByNr");
  master.Open();
  TDataSource source;
  source.SetDataSet(&master);
  table_.Close();
  // The master's Nr is matched with Grp, the first field of this index: master record 3 selects
  // detail records 30 to 39.
  table_.SetIndexName("ByGrpNr");
  table_.SetMasterSource(&source);
  table_.SetMasterFields("Nr");
  table_.Open();
  for (const int group : {3, 12}) {
    ASSERT_TRUE(master.Locate("Nr", TVariant(group), 0));
    int count = 0;
    for (table_.First(); !table_.Eof(); table_.Next(), ++count)
      EXPECT_EQ(table_.FieldByName("Grp").AsInteger(), group);
    EXPECT_EQ(count, 10) << group;
  }
  // The source and the master are locals, while table_ lives on into TearDown, so the link is cut
  // before they go.
  table_.Close();
  table_.SetMasterSource(nullptr);
}

TEST_P(EngineTable, OrderByFieldNamesAndAddedIndexes) {
  fill();
  table_.SetIndexFieldNames("Grp;Nr");
  EXPECT_EQ(table_.IndexFieldNames(), "Grp;Nr");
  EXPECT_EQ(table_.IndexName(), "") << "an order given by fields has no index name";
  ASSERT_TRUE(table_.FindKey({TVariant(2), TVariant(25)}));
  EXPECT_EQ(nr(), 25);

  // The last argument names the fields to sort descending. Betrag is nr * 1.5, so record 299 with
  // 448.5 comes first.
  table_.AddIndex("ByBetragDesc", "Betrag", 0, "Betrag");
  // Choosing an index by name clears the order given by fields, as checked below.
  table_.SetIndexName("ByBetragDesc");
  table_.First();
  EXPECT_EQ(nr(), kRows - 1) << "descending";
  EXPECT_EQ(table_.IndexFieldNames(), "");

  table_.SetIndexFieldNames("");
  EXPECT_EQ(table_.IndexFieldNames(), "");
  EXPECT_EQ(table_.IndexName(), "");
  table_.First();
  EXPECT_EQ(nr(), 0) << "natural order is the order of appending";
  EXPECT_THROW(table_.SetIndexFieldNames("Name"), EDatabaseError) << "no index over Name";
}

TEST_F(MemoryTable, RenameEmptyAndExistence) {
  fill();
  table_.Close();
  table_.RenameField("Name", "Bezeichnung");
  table_.Open();
  EXPECT_EQ(table_.FindField("Name"), nullptr);
  table_.First();
  EXPECT_EQ(table_.FieldByName("Bezeichnung").AsString(), name_of(0));
  table_.Close();

  const std::string old_name = name_;
  // Kept in step with the table, as the refused rename below is checked against it.
  name_ += "_Neu";
  table_.RenameTable(name_);
  EXPECT_EQ(table_.TableName(), name_);
  EXPECT_TRUE(table_.Exists());
  // A second component looks for the old name, independent of what table_ remembers.
  TVDRTable old_table;
  old_table.SetDatabaseName("MEMORY");
  old_table.SetTableName(old_name);
  EXPECT_FALSE(old_table.Exists());

  // Removes the records but keeps the table, which can be opened again.
  table_.EmptyTable();
  table_.Open();
  EXPECT_EQ(table_.RecordCount(), 0);
  table_.Close();
  EXPECT_THROW(table_.RenameTable(" "), EDatabaseError);
  EXPECT_EQ(table_.TableName(), name_);
  EXPECT_TRUE(table_.Exists()) << "a refused rename changes nothing";
}

TEST_F(MemoryTable, IndexAndDefinitionErrors) {
  fill();
  table_.Close();
  table_.AddIndex("ByName", "Name", 0);
  table_.Open();
  table_.SetIndexName("ByName");
  table_.First();
  EXPECT_EQ(table_.FieldByName("Name").AsString(), name_of(0)) << "an index added to a closed table";
  table_.Close();
  table_.DeleteIndex("ByName");
  EXPECT_THROW(table_.Open(), EVDRException) << "the order names a deleted index";
  EXPECT_FALSE(table_.Active());
  // The component still holds the deleted index name and would refuse each Open until it is
  // cleared.
  table_.SetIndexName("");
  table_.Open();
  struct error_case {
    std::string name, fields;
    int code;
  };
  // In turn: no index name, no fields, and a field the table does not have.
  for (const error_case& c : std::vector<error_case>{{"", "Nr", 20046}, {"X", "", 20047}, {"X", "Fehlt", 20050}}) {
    try {
      table_.AddIndex(c.name, c.fields, 0);
      ADD_FAILURE() << c.name << "/" << c.fields;
    } catch (const EVDRException& e) {
      EXPECT_EQ(e.NativeError(), c.code);
    }
  }
  table_.Close();
  TVDRTable bad;
  bad.SetDatabaseName("MEMORY");
  bad.SetTableName("T_Bad");
  // A string field of size 0 is accepted as a definition and refused only by CreateTable.
  bad.AdvFieldDefs().Add("Name", aftString, 0, false);
  try {
    bad.CreateTable();
    ADD_FAILURE();
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.NativeError(), 30453);
  }
}

// The table data of a memory table is the table: a create that runs out of
// memory part way must not leave a half-made one behind.
TEST_F(MemoryTable, ACreateThatRunsOutOfMemoryLeavesNoTable) {
  TVDRTable half;
  half.SetDatabaseName("MEMORY");
  half.SetTableName("T_Halb");
  half.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
  half.AdvIndexDefs().Add("ByNr", "Nr", 0);
  // The limit is set 2000 bytes above what is in use, so creation can begin but not finish.
  MemoryManager.SetMaxMemorySize(MemoryManager.TotalMemAllocated() + 2000);
  try {
    half.CreateTable();
    ADD_FAILURE() << "created within 2000 bytes";
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.NativeError(), 30004);
  }
  // 0 lifts the limit. It belongs to the shared memory manager, so leaving it set would also
  // starve the creation below and later tests.
  MemoryManager.SetMaxMemorySize(0);
  EXPECT_FALSE(half.Exists());
  TStringList names;
  Session().GetTableNames("MEMORY", names);
  EXPECT_EQ(names.IndexOf("T_Halb"), -1);

  // The same component and definitions work on a second try, so the failed one left nothing in the
  // way.
  half.CreateTable();
  half.Open();
  half.Append();
  half.FieldByName("Nr").SetAsInteger(1);
  half.Post();
  EXPECT_EQ(half.RecordCount(), 1);
  half.Close();
  // TearDown deletes only table_, so this table has to be removed here.
  half.DeleteTable();
}

// The names become part of the test name and so of the table name.
INSTANTIATE_TEST_SUITE_P(Engines, EngineTable, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "File" : "Memory"; });

}  // namespace
