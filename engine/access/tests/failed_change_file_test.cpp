// A change that fails half-way outside a transaction, on a database file:
// whatever pages it had touched must not ride along with the session's next
// commit. The engine's memory limit makes the change fail at each step in
// turn (BLOB pages, record page, each index).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "platform/db/DB.h"

namespace {

namespace fs = std::filesystem;

// Two pages and a bit, so the BLOB is stored on pages of its own.
std::string blob_of(int32_t nr) { return std::string(9000, static_cast<char>('a' + nr % 26)); }

class FailedChangeOnFile : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zr_access_failed_change_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    database_ = std::make_unique<TVDRDatabase>();
    database_->SetDatabaseName("Firma");
    database_->SetDatabaseFileName((folder_ / "firma.vdr").string());
    database_->CreateDatabase();
    database_->Open();
    table_ = new_table();
    table_->AdvFieldDefs().Add("Nr", aftInteger, 0, true);
    table_->AdvFieldDefs().Add("Name", aftString, 30, false);
    table_->AdvFieldDefs().Add("Inhalt", aftBlob, 0, false);
    table_->AdvIndexDefs().Add("ByNr", "Nr", TIndexOptions{ixPrimary});
    table_->AdvIndexDefs().Add("ByName", "Name", TIndexOptions{});
    table_->CreateTable();
    table_->Open();
  }
  void TearDown() override {
    MemoryManager.SetMaxMemorySize(0);
    table_.reset();
    database_.reset();
    fs::remove_all(folder_);
  }
  std::unique_ptr<TVDRTable> new_table() {
    auto table = std::make_unique<TVDRTable>();
    table->SetDatabaseName("Firma");
    table->SetTableName("Dokument");
    return table;
  }
  void fill(int32_t nr) {
    table_->FieldByName("Nr").SetAsInteger(nr);
    table_->FieldByName("Name").SetAsString("Dokument " + std::to_string(nr));
    table_->FieldByName("Inhalt").SetAsString(blob_of(nr));
  }
  void insert(int32_t nr) {
    table_->Append();
    fill(nr);
    table_->Post();
  }
  // Readies a change (uncapped), then runs it with the engine's memory
  // capped a little above what it holds then, at rising caps, until it goes
  // through; after each failure a row of its own (Nr from 1000) is
  // committed. The failures.
  int32_t fail_step_by_step(const std::function<void()>& Ready, const std::function<void()>& Change,
                            std::vector<int32_t>& Committed) {
    int32_t failures = 0;
    for (int64_t extra = 0; extra < 400000; extra += 512) {
      Ready();
      bool failed = false;
      MemoryManager.SetMaxMemorySize(MemoryManager.TotalMemAllocated() + extra);
      try {
        Change();
      } catch (const EVDRException&) {
        failed = true;
      }
      MemoryManager.SetMaxMemorySize(0);
      if (!failed) return failures;
      if (table_->State() != dsBrowse) table_->Cancel();
      ++failures;
      const int32_t nr = 1000 + failures;
      insert(nr);
      Committed.push_back(nr);
    }
    ADD_FAILURE() << "the change never went through";
    return failures;
  }
  // Every row of the file read afresh, in record order (IndexName empty) or
  // in an index's order, with its name and BLOB.
  std::map<int32_t, int32_t> rows_read_back(const std::string& IndexName) {
    table_.reset();
    database_->Close();
    database_->Open();
    table_ = new_table();
    table_->SetIndexName(IndexName);
    table_->Open();
    std::map<int32_t, int32_t> seen;  // Nr -> how often
    for (table_->First(); !table_->Eof(); table_->Next()) {
      const int32_t nr = table_->FieldByName("Nr").AsInteger();
      ++seen[nr];
      EXPECT_EQ(table_->FieldByName("Name").AsString(), "Dokument " + std::to_string(nr));
      EXPECT_EQ(table_->FieldByName("Inhalt").AsString(), blob_of(nr)) << "row " << nr;
    }
    return seen;
  }
  void expect_rows(const std::vector<int32_t>& Nrs) {
    std::map<int32_t, int32_t> expected;
    for (const int32_t nr : Nrs) expected[nr] = 1;
    for (const std::string index : {"", "ByNr", "ByName"}) {
      SCOPED_TRACE("order '" + index + "'");
      EXPECT_EQ(rows_read_back(index), expected);
    }
  }

  fs::path folder_;
  std::unique_ptr<TVDRDatabase> database_;
  std::unique_ptr<TVDRTable> table_;
};

TEST_F(FailedChangeOnFile, AFailedInsertLeavesNothingForTheNextCommit) {
  insert(1);
  std::vector<int32_t> committed{1};
  const int32_t failures = fail_step_by_step(
      [&] {
        table_->Append();
        fill(2);
      },
      [&] { table_->Post(); }, committed);
  EXPECT_GT(failures, 3) << "the cap did not reach into the insert";
  committed.push_back(2);
  expect_rows(committed);

  // Pages of a failed insert that reached the file would leave it larger
  // than the same rows written without failures.
  table_.reset();
  database_->Close();
  const uintmax_t size = fs::file_size(folder_ / "firma.vdr");
  fs::remove(folder_ / "firma.vdr");
  SetUp();
  for (const int32_t nr : committed) insert(nr);
  table_.reset();
  database_->Close();
  EXPECT_EQ(size, fs::file_size(folder_ / "firma.vdr"));
}

TEST_F(FailedChangeOnFile, AFailedEditOrDeleteLeavesNothingForTheNextCommit) {
  struct change_case {
    const char* name;
    std::function<void(TVDRTable&)> ready;  // on the row
    std::function<void(TVDRTable&)> change;
    int32_t nr_after;  // the row's number once the change went through, 0 when deleted
  };
  const change_case cases[] = {
      {"edit",
       [](TVDRTable& t) {
         t.Edit();
         t.FieldByName("Nr").SetAsInteger(3);
         t.FieldByName("Name").SetAsString("Dokument 3");
         t.FieldByName("Inhalt").SetAsString(blob_of(3));
       },
       [](TVDRTable& t) { t.Post(); }, 3},
      {"delete", [](TVDRTable&) {}, [](TVDRTable& t) { t.Delete(); }, 0},
  };
  for (const change_case& c : cases) {
    SCOPED_TRACE(c.name);
    insert(1);
    insert(2);
    std::vector<int32_t> committed{1};
    const int32_t failures = fail_step_by_step(
        [&] {
          ASSERT_TRUE(table_->Locate("Nr", TVariant(2), {}));
          c.ready(*table_);
        },
        [&] { c.change(*table_); }, committed);
    EXPECT_GT(failures, 0) << "the cap did not reach into the change";
    if (c.nr_after != 0) committed.push_back(c.nr_after);
    expect_rows(committed);
    for (table_->First(); !table_->Eof();) table_->Delete();
  }
}

}  // namespace
