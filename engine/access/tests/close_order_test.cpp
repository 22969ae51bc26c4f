// A program may close its database before it drops a cursor on it, or the
// other way round: neither order may leave a cursor pointing into database
// or table data freed with the last session (the sanitized build reports
// any such read). Closing the file ends the tables of the cursors still open
// on it; the rows stay in the file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRLocalEngine.h"
#include "engine/access/VDRLocalSession.h"
#include "engine/access/VDRTable.h"

namespace {

namespace fs = std::filesystem;

enum class storage { memory, file };
// What the cursor holds when the database closes: an open table, or nothing
// after it dropped the table it worked on.
enum class held { open_table, dropped_table };

struct close_case {
  storage kind;
  held holds;
};

void PrintTo(const close_case& Case, std::ostream* Out) {
  *Out << (Case.kind == storage::memory ? "MEMORY" : "file") << "/"
       << (Case.holds == held::open_table ? "open" : "dropped");
}

class CloseOrder : public testing::TestWithParam<close_case> {
 protected:
  void SetUp() override {
    if (GetParam().kind == storage::memory) {
      database_.SetDatabaseName("MEMORY");
      database_.SetTemporary(true);
    } else {
      folder_ = fs::temp_directory_path() / ("zr_access_close_order_" + std::to_string(::getpid()));
      fs::create_directories(folder_);
      database_.SetDatabaseName("Firma");
      database_.SetDatabaseFileName((folder_ / "firma.vdr").string());
      database_.CreateDatabase();
    }
    database_.Open();
    TVDRTable table;
    table.SetDatabaseName(database_.DatabaseName());
    table.SetTableName(kTable);
    table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
    table.AdvIndexDefs().Add("ByNr", "Nr", TIndexOptions{ixUnique});
    table.CreateTable();
    table.Open();
    for (int nr = 1; nr <= kRows; ++nr) {
      table.Append();
      table.FieldByName("Nr").SetAsInteger(nr);
      table.Post();
    }
  }
  void TearDown() override {
    if (!database_.Connected()) database_.Open();
    TVDRLocalCursor dropper;
    attach(dropper);
    if (database_.Handle()->TableExists(kTable)) dropper.DeleteTable();
    dropper.CloseTable();
    database_.Close();
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  void attach(TVDRLocalCursor& Cursor) {
    Cursor.FSession = database_.Handle();
    Cursor.FTableName = kTable;
  }
  void open(TVDRLocalCursor& Cursor) {
    attach(Cursor);
    Cursor.OpenTableByFieldDefs(TVDRFieldDefs(), TVDRIndexDefs(), TVDRConstraintDefs());
    Cursor.InternalInitFieldDefs();
  }
  // A cursor as the test leaves it before the database closes.
  std::unique_ptr<TVDRLocalCursor> held_cursor() {
    auto cursor = std::make_unique<TVDRLocalCursor>();
    open(*cursor);
    if (GetParam().holds == held::dropped_table) {
      cursor->CloseTable();
      // Dropping a scratch table leaves the cursor on the database only.
      TVDRTable scratch;
      scratch.SetDatabaseName(database_.DatabaseName());
      scratch.SetTableName("Scratch");
      scratch.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
      scratch.CreateTable();
      cursor->FTableName = "Scratch";
      cursor->DeleteTable();
      cursor->FTableName = kTable;
    }
    return cursor;
  }
  int64_t rows_now() {
    if (!database_.Connected()) database_.Open();
    TVDRLocalCursor counter;
    open(counter);
    const int64_t rows = counter.GetRecordCount();
    counter.CloseTable();
    return rows;
  }

  static constexpr const char* kTable = "Kunden";
  static constexpr int kRows = 5;
  TVDRDatabase database_;
  fs::path folder_;
};

}  // namespace

TEST_P(CloseOrder, DatabaseClosedBeforeTheCursorGoes) {
  auto cursor = held_cursor();
  database_.Close();
  if (GetParam().kind == storage::file) {
    // The file's tables went with it: the cursor holds none of them.
    EXPECT_EQ(cursor->FTableData, nullptr);
    EXPECT_FALSE(cursor->FIsOpen);
  }
  cursor.reset();
  EXPECT_EQ(rows_now(), kRows);
}

TEST_P(CloseOrder, CursorGoesBeforeTheDatabaseCloses) {
  auto cursor = held_cursor();
  cursor.reset();
  database_.Close();
  EXPECT_EQ(rows_now(), kRows);
}

INSTANTIATE_TEST_SUITE_P(Cursors, CloseOrder,
                         testing::Values(close_case{storage::memory, held::open_table},
                                         close_case{storage::memory, held::dropped_table},
                                         close_case{storage::file, held::open_table},
                                         close_case{storage::file, held::dropped_table}),
                         [](const testing::TestParamInfo<close_case>& info) {
                           return std::string(info.param.kind == storage::memory ? "Memory" : "File") +
                                  (info.param.holds == held::open_table ? "OpenTable" : "DroppedTable");
                         });
