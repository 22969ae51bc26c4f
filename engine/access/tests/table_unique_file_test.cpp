// Keys that must stay unique and tables deleted while closed, on a database
// file, where the table data is loaded only while a table is open.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDREngineError.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRError.h"

namespace {

namespace fs = std::filesystem;

// Checks on a database file that unique keys still hold after the table has been loaded again, and
// that a closed table can be deleted for good. SetUp opens a new database; create defines the
// table "Kunden" but leaves it closed, and tests open it before inserting. Closing and reopening
// the database between steps makes the later checks rest on what the file holds.
class FileTable : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zr_access_unique_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    database_ = std::make_unique<TVDRDatabase>();
    database_->SetDatabaseName("Firma");
    database_->SetDatabaseFileName(
        (folder_ / (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".vdr")).string());
    database_->CreateDatabase();
    database_->Open();
  }
  void TearDown() override {
    // The table goes before its database, and the database before the folder with its file.
    table_.reset();
    database_.reset();
    fs::remove_all(folder_);
  }
  std::unique_ptr<TVDRTable> new_table() {
    auto table = std::make_unique<TVDRTable>();
    table->SetDatabaseName("Firma");
    table->SetTableName("Kunden");
    return table;
  }
  void create(TIndexOptions KeyOptions) {
    table_ = new_table();
    table_->AdvFieldDefs().Add("Nr", aftInteger, 0, true);
    table_->AdvFieldDefs().Add("Name", aftString, 30, false);
    table_->AdvIndexDefs().Add("ByNr", "Nr", KeyOptions);
    table_->CreateTable();
  }
  // Drops the component and closes the database, so the new component starts from the file; the
  // table is open afterwards.
  void reopen() {
    table_.reset();
    database_->Close();
    database_->Open();
    table_ = new_table();
    table_->Open();
  }
  void insert(int nr) {
    table_->Append();
    table_->FieldByName("Nr").SetAsInteger(nr);
    table_->FieldByName("Name").SetAsString("Kunde " + std::to_string(nr));
    table_->Post();
  }
  int count() {
    int n = 0;
    for (table_->First(); !table_->Eof(); table_->Next()) ++n;
    return n;
  }

  fs::path folder_;
  std::unique_ptr<TVDRDatabase> database_;
  std::unique_ptr<TVDRTable> table_;
};

TEST_F(FileTable, UniqueKeysAreKeptAcrossReopening) {
  struct key_case {
    TIndexOptions options;
    int code;
  };
  // Both kinds of key report engine code -8; only the native error in the message tells them
  // apart.
  for (const key_case& c : {key_case{TIndexOptions{ixPrimary}, 30319}, key_case{TIndexOptions{ixUnique}, 30320}}) {
    SCOPED_TRACE(c.code);
    create(c.options);
    table_->Open();
    for (int nr = 1; nr <= 50; ++nr) insert(nr);
    reopen();
    for (int nr = 51; nr <= 100; ++nr) insert(nr);
    try {
      // 42 was inserted before the reopening, so the clash is found only if the loaded index knows
      // the old keys.
      insert(42);
      ADD_FAILURE() << "a second row with key 42";
    } catch (const EVDREngineError& e) {
      EXPECT_EQ(e.ErrorCode(), -8) << e.what();
      EXPECT_NE(e.ErrorMessage().find("Native error: " + std::to_string(c.code)), std::string::npos)
          << e.ErrorMessage();
    }
    // The refused record is still being edited and must be dropped before the next Append.
    table_->Cancel();
    insert(101);
    reopen();
    // 100 records plus number 101; the refused one left no trace.
    EXPECT_EQ(count(), 101);
    table_->Close();
    // Frees the name "Kunden" for the next case, which uses the same database.
    table_->DeleteTable();
  }
}

TEST_F(FileTable, ClosedTableIsDeleted) {
  create(TIndexOptions{ixPrimary});
  table_->Open();
  for (int nr = 1; nr <= 20; ++nr) insert(nr);
  table_.reset();
  database_->Close();
  database_->Open();
  table_ = new_table();
  ASSERT_TRUE(table_->Exists());
  table_->DeleteTable();
  EXPECT_FALSE(table_->Exists());
  database_->Close();
  database_->Open();
  // Asked after another reopening, so the deletion must have reached the file.
  EXPECT_FALSE(new_table()->Exists());
  create(TIndexOptions{ixPrimary});
  table_->Open();
  insert(1);
  // One record, not 21: the new table takes over nothing from the deleted one.
  EXPECT_EQ(count(), 1);
}

}  // namespace
