// The table and database components as the SQL statements reach them:
// components made for a table of the query's database or of a named
// database file, their definitions, records and table locks, and the
// query's database transaction.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDREngineError.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRSQLTables.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRVariant.h"
#include "engine/storage/file/VDRTableLocks.h"

namespace {

namespace fs = std::filesystem;

// Gives each test two fresh database files, firma.vdr for the query and archiv.vdr to be addressed
// by its path. The tests reach both through tables_, which works on behalf of query_.
class SQLComponents : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zr_access_sqlcomp_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    for (const char* file : {"firma.vdr", "archiv.vdr"}) {
      TVDRDatabase database;
      // The database that creates a file bears a name of its own, such as Anlegen_firma.vdr, and
      // is destroyed at the end of the pass. The name Firma is thus free for the component that
      // stays open.
      database.SetDatabaseName(std::string("Anlegen_") + file);
      database.SetDatabaseFileName((folder_ / file).string());
      database.CreateDatabase();
    }
    database_.SetDatabaseName("Firma");
    database_.SetDatabaseFileName((folder_ / "firma.vdr").string());
    database_.Open();
    query_.SetDatabaseName("Firma");
    query_.SQL().SetText("SELECT Nr FROM Liste");
    query_.Prepare();  // keeps the query's database component in use
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the query lets go of its database component before the database
    // closes, and the files are removed last.
    query_.UnPrepare();
    database_.Close();
    fs::remove_all(folder_);
  }
  // A table Nr (integer), Name (text) made and filled through a component.
  void make_table(vdr::sql_table& table, int rows) {
    table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
    table.AdvFieldDefs().Add("Name", aftString, 10, false);
    table.AdvIndexDefs().Add("ByNr", "Nr", ixPrimary);
    table.CreateTable();
    // The table is still open when this returns, so the caller closes it before it is deleted or
    // opened for a statement.
    table.Open();
    // Numbering starts at 1, so with three rows the last record is 3 with the name N3, and Nr
    // equals the place in primary key order.
    for (int nr = 1; nr <= rows; ++nr) {
      table.DataSet().Append();
      table.DataSet().FieldByName("Nr").SetAsInteger(nr);
      table.DataSet().FieldByName("Name").SetAsString("N" + std::to_string(nr));
      table.DataSet().Post();
    }
  }

  fs::path folder_;
  TVDRDatabase database_;
  TVDRQuery query_;
  // Must stay declared after query_, since it is built from a reference to it and has to be
  // destroyed before it.
  vdr::sql_tables tables_{query_};
};

TEST_F(SQLComponents, TablesOfTheQueryDatabaseAndOfANamedFile) {
  // An empty path stands for the query's own database, and any other path names a database file.
  // Both passes must behave alike.
  for (const fs::path& file : {fs::path(), folder_ / "archiv.vdr"}) {
    SCOPED_TRACE(file.string());
    std::unique_ptr<vdr::sql_table> table = tables_.CreateTableComponent(file, "Liste", "", false);
    // Making the component does not make the table, which comes into being with CreateTable in
    // make_table.
    EXPECT_FALSE(table->TableExists());
    make_table(*table, 3);
    EXPECT_TRUE(table->TableExists());
    ASSERT_EQ(table->FieldCount(), 2);
    EXPECT_EQ(table->Field(1).Name, "Name");
    table->DataSet().First();
    TVDRVariant value(bftUnknown);
    table->GetFieldValue(0, value);
    EXPECT_EQ(value.AsInteger(), 1);
    EXPECT_TRUE(table->LockTable(ltS, 2, 20, true));
    table->UnlockTable(ltS);
    table->Close();
    // The statements' own view of the same table reads what was written.
    vdr::ao_table& rows = tables_.OpenTable(file, "Liste", "", false);
    EXPECT_EQ(rows.RecordCount(), 3);
    // Ends the statement's use of the rows before the table is deleted. After this call the
    // reference rows is not used again.
    tables_.StatementDone();
    table->DeleteTable();
    EXPECT_FALSE(table->TableExists());
  }
  // The named file got its own table, the query's database none.
  TVDRTable firma;
  firma.SetDatabaseName("Firma");
  firma.SetTableName("Liste");
  EXPECT_FALSE(firma.Exists());
}

TEST_F(SQLComponents, TransactionOfTheQueryDatabase) {
  vdr::sql_database& database = tables_.Database();
  std::unique_ptr<vdr::sql_table> table = tables_.CreateTableComponent({}, "Liste", "", false);
  // The first record is written before the transaction starts, so the rollback must leave it in
  // place.
  make_table(*table, 1);
  EXPECT_FALSE(database.InTransaction());
  database.StartTransaction();
  EXPECT_TRUE(database.InTransaction());
  // The transaction was started on the database component, yet the table component reports it too,
  // as both work on the same database.
  EXPECT_TRUE(table->InTransaction());
  // Transactions do not nest. The refused second start leaves the first one running, and the
  // record below still belongs to it.
  EXPECT_THROW(database.StartTransaction(), Exception);
  table->DataSet().Append();
  table->DataSet().FieldByName("Nr").SetAsInteger(2);
  table->DataSet().Post();
  database.Rollback();
  EXPECT_FALSE(database.InTransaction());
  // The rollback went through the database component, so the dataset reads its records anew before
  // they are counted.
  table->DataSet().Refresh();
  EXPECT_EQ(table->DataSet().RecordCount(), 1) << "the rolled-back record is gone";
  table->Close();
  table->DeleteTable();
}

TEST_F(SQLComponents, OpenedTablesHaveTheirComponent) {
  std::unique_ptr<vdr::sql_table> made = tables_.CreateTableComponent({}, "Liste", "", false);
  make_table(*made, 4);
  // The component that filled the table is closed, so the rows below come from the component that
  // tables_ opens itself.
  made->Close();
  vdr::ao_table& rows = tables_.OpenTable({}, "Liste", "", false);
  vdr::sql_table& component = tables_.OpenedComponent(rows);
  // Asking twice gives the same component, so a position set through it still holds at the next
  // request.
  EXPECT_EQ(&component, &tables_.OpenedComponent(rows));
  rows.First();
  rows.Next();
  // Taken on record 2, after which the rows step on to 3. The component goes back by this bookmark
  // and must read 2, which shows that a bookmark of the rows is valid for their component as well.
  const vdr::bookmark second = rows.GetBookmark();
  rows.Next();
  component.GotoBookmark(second);
  EXPECT_EQ(component.DataSet().FieldByName("Nr").AsInteger(), 2);
  tables_.StatementDone();
  made->DeleteTable();
}

// A join moves its tables to the rows of each pair by bookmark and reads
// their columns there; whatever comes next (a step, the bookmark, the
// component itself, a BLOB) finds the table on that row.
TEST_F(SQLComponents, RowsMovedToByBookmarkShowThatRow) {
  std::unique_ptr<vdr::sql_table> made = tables_.CreateTableComponent({}, "Liste", "", false);
  // Defined here and not through make_table because this table needs a memo field, whose value is
  // a BLOB.
  made->AdvFieldDefs().Add("Nr", aftInteger, 0, true);
  made->AdvFieldDefs().Add("Name", aftString, 10, false);
  made->AdvFieldDefs().Add("Notiz", aftMemo, 0, false);
  made->AdvIndexDefs().Add("ByNr", "Nr", ixPrimary);
  made->CreateTable();
  made->Open();
  for (int nr = 1; nr <= 5; ++nr) {
    made->DataSet().Append();
    made->DataSet().FieldByName("Nr").SetAsInteger(nr);
    made->DataSet().FieldByName("Name").SetAsString("N" + std::to_string(nr));
    made->DataSet().FieldByName("Notiz").SetAsString("Notiz " + std::to_string(nr));
    made->DataSet().Post();
  }
  made->Close();
  using moves = std::function<void(vdr::ao_table&, const std::vector<vdr::bookmark>&)>;
  // The function move gets the rows and the bookmarks of the five records. The bookmarks count
  // from 0 and nr from 1, so m[3] leads to the record with Nr 4.
  struct Case {
    const char* what;
    moves move;
    int nr;
  };
  const Case cases[] = {
      {"to a row", [](vdr::ao_table& r, const auto& m) { r.GotoBookmark(m[3]); }, 4},
      {"to two rows, read at the last",
       [](vdr::ao_table& r, const auto& m) {
         // Nothing is read between the two moves, so the second must fully replace the first.
         r.GotoBookmark(m[1]);
         r.GotoBookmark(m[4]);
       },
       5},
      {"read at one row, then to another",
       [](vdr::ao_table& r, const auto& m) {
         TVDRVariant value(bftUnknown);
         r.GotoBookmark(m[1]);
         // Reading here fetches record 2. That record must not be taken for the current one after
         // the move to m[2], where Nr is 3.
         r.GetFieldValue(0, value);
         r.GotoBookmark(m[2]);
       },
       3},
      {"to a row, then a step", [](vdr::ao_table& r, const auto& m) {
         r.GotoBookmark(m[1]);
         // The step has to count from the bookmarked record 2, not from where the table stood
         // before the move.
         r.Next();
       }, 3},
      {"to a row, then the first",
       [](vdr::ao_table& r, const auto& m) {
         r.GotoBookmark(m[3]);
         r.First();
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vdr::ao_table& rows = tables_.OpenTable({}, "Liste", "", false);
    std::vector<vdr::bookmark> marks;
    // Collecting the bookmarks leaves the rows at their end. The checks after the move therefore
    // also show that going to a bookmark clears the end state.
    for (rows.First(); !rows.Eof(); rows.Next()) marks.push_back(rows.GetBookmark());
    ASSERT_EQ(marks.size(), 5u);
    c.move(rows, marks);
    EXPECT_FALSE(rows.Eof());
    EXPECT_FALSE(rows.IsEmpty());
    TVDRVariant value(bftUnknown);
    rows.GetFieldValue(0, value);
    EXPECT_EQ(value.AsInteger(), c.nr);
    rows.GetFieldValue(1, value);
    EXPECT_EQ(value.AsAnsiString(), "N" + std::to_string(c.nr));
    // The component is asked directly here, so it must stand on the same record as the rows and
    // not merely have had two values read for it.
    EXPECT_EQ(tables_.Component(rows).FieldByName("Nr").AsInteger(), c.nr);
    rows.GetFieldValue(2, value);
    EXPECT_EQ(value.AsAnsiString(), "Notiz " + std::to_string(c.nr));
    // The row's own bookmark must match the collected one. For nr 4 that is marks[3].
    EXPECT_EQ(rows.GetBookmark(), marks[static_cast<size_t>(c.nr - 1)]);
    tables_.StatementDone();
  }
  // A row the table does not show now is not read past it.
  vdr::ao_table& rows = tables_.OpenTable({}, "Liste", "", false);
  rows.First();
  const vdr::bookmark first = rows.GetBookmark();
  // The key range applies to the order in force, so the order by Nr comes first, and the key holds
  // one value for its one column.
  rows.SetOrder({"Nr"}, {false});
  std::vector<TVDRVariant> key(1);
  key[0].SetAsInteger(3);
  ASSERT_TRUE(rows.SetKeyRange(&key));
  // Record 1 lies outside the range for key 3. The move itself must pass without an error, as one
  // here would fail the test; the refusal comes with the read.
  rows.GotoBookmark(first);
  TVDRVariant value(bftUnknown);
  EXPECT_ANY_THROW(rows.GetFieldValue(0, value));
  tables_.StatementDone();
  made->DeleteTable();
}

}  // namespace

TEST_F(SQLComponents, OnlyLocksOfOtherUsersAreWorthAnotherAttempt) {
  struct Case {
    std::function<void()> Raise;
    // Whether IsLockConflict must accept the error, which is so only where a lock held by someone
    // else was in the way.
    bool Retry;
  };
  // The errors come in two forms, as engine error codes through DbiError and as EVDRException
  // numbers, and both must be sorted correctly.
  const Case cases[] = {
      {[] { DbiError(EVDREngineError::kRecordLocked, ""); }, true},
      {[] { DbiError(EVDREngineError::kTableLocked, ""); }, true},
      {[] { DbiError(-4, ""); }, false},  // changed by another user: a retry would overwrite it
      {[] { DbiError(-8, "Field 'Nr' must have a value"); }, false},
      {[] { throw EVDRException(20225, "Table is locked"); }, true},
      {[] { throw EVDRException(30145, "Blank SQL command"); }, false},
  };
  for (const Case& c : cases) {
    try {
      c.Raise();
      // FAIL returns from the test and throws nothing, so the handler below cannot mistake it for
      // an error from Raise.
      FAIL() << "nothing raised";
    } catch (const std::exception& error) {
      EXPECT_EQ(tables_.IsLockConflict(error), c.Retry) << error.what();
    }
  }
}
