// A statement leaves the table component it opened parked in its database
// component's pool, and the next statement on the table takes it as it
// stands. Whoever changes the table in between, this process or another
// one on the file, the next statement works with the table as it is now;
// between statements the parked component holds nothing another component
// or process could notice, and nothing of the statement before.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRSQLTables.h"
#include "engine/access/VDRSession.h"
#include "engine/access/VDRTable.h"
#include "engine/access/tests/definition_changes.h"
#include "engine/foundation/VDRVariant.h"
#include "engine/foundation/testing/NativeError.h"

using engine_test::native_error_of;

namespace {

namespace fs = std::filesystem;

// A statement's answer: the column names, then each row's values.
using answer = std::vector<std::vector<std::string>>;

using access_test::change;
using access_test::changer;

struct change_case {
  const char* name;
  change what;
  changer who;
  bool in_memory;
};

class PooledComponents : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zr_access_pooled_" + std::to_string(::getpid()));
    path_ = access_test::create_firma(database_, folder_);
    clear_memory_pool();
  }
  void TearDown() override {
    database_.Close();
    drop_memory_table();
    clear_memory_pool();
    fs::remove_all(folder_);
  }
  // The built-in database's component outlives the tests.
  static void clear_memory_pool() {
    if (TVDRDatabase* memory = Session().FindDatabase("MEMORY")) memory->ComponentPool().Clear();
  }

  // Kunden with an index on Nr; the rows stand in an order of their own,
  // so natural order, Nr order and Name order all differ.
  void create_table(bool InMemory) {
    in_memory_ = InMemory;
    TVDRTable table;
    table.SetDatabaseName(alias());
    table.SetTableName("Kunden");
    table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
    table.AdvFieldDefs().Add("Name", aftString, 30, false);
    table.AdvIndexDefs().Add("ByNr", "Nr", TIndexOptions{ixUnique});
    table.CreateTable();
    table.Open();
    for (const auto& [nr, name] : std::vector<std::pair<int, std::string>>{{2, "Meyer"}, {3, "Arnold"}, {1, "Weber"}}) {
      table.Append();
      table.FieldByName("Nr").SetAsInteger(nr);
      table.FieldByName("Name").SetAsString(name);
      table.Post();
    }
  }
  void drop_memory_table() {
    if (!in_memory_) return;
    in_memory_ = false;
    try {
      TVDRTable table;
      table.SetDatabaseName("MEMORY");
      table.SetTableName("Kunden");
      if (table.Exists()) table.DeleteTable();
    } catch (const std::exception&) {
      // Already gone with a case that dropped it.
    }
  }
  std::string alias() const { return in_memory_ ? "MEMORY" : "Firma"; }
  // The pool the statements on alias() use.
  vdr::component_pool& pool() {
    TVDRDatabase* database = Session().FindDatabase(alias());
    EXPECT_NE(database, nullptr);
    return database->ComponentPool();
  }

  answer run(const std::string& Sql, const std::string& Alias) {
    TVDRQuery query;
    query.SetDatabaseName(Alias);
    query.SQL().SetText(Sql);
    query.Open();
    answer a(1);
    for (int k = 0; k < query.FieldCount(); ++k) a[0].push_back(query.Fields()[k].FieldName());
    for (query.First(); !query.Eof(); query.Next()) {
      a.emplace_back();
      for (int k = 0; k < query.FieldCount(); ++k) a.back().push_back(query.Fields()[k].AsString());
    }
    return a;
  }
  answer run(const std::string& Sql) { return run(Sql, alias()); }
  void exec(const std::string& Sql) { exec_on(alias(), Sql); }
  static void exec_on(const std::string& Alias, const std::string& Sql) {
    TVDRQuery query;
    query.SetDatabaseName(Alias);
    query.SQL().SetText(Sql);
    query.ExecSQL();
  }
  // The same statement on a database component of its own, whose pool is
  // empty: what a newly opened component answers.
  answer run_fresh(const std::string& Sql) {
    if (in_memory_) {
      pool().Clear();
      return run(Sql);
    }
    TVDRDatabase fresh;
    fresh.SetDatabaseName("Frisch");
    fresh.SetDatabaseFileName(path_);
    fresh.SetMultiUser(true);
    fresh.Open();
    answer a = run(Sql, "Frisch");
    fresh.Close();
    return a;
  }

  // Runs Change through another database component of this process (for
  // MEMORY, of the built-in one).
  void with_other_component(const std::string& SessionName, const std::function<void(TVDRTable&)>& Change) {
    access_test::with_other_component(in_memory_ ? std::string() : path_, SessionName, Change);
  }
  bool in_child(const std::function<void(TVDRTable&)>& Change) { return access_test::in_child(path_, Change); }

  fs::path folder_;
  std::string path_;
  TVDRDatabase database_;
  bool in_memory_ = false;
};

class PooledComponentsChanged : public PooledComponents, public testing::WithParamInterface<change_case> {};

// A statement whose answer depends on the change: the shown column names
// for a renamed field, the order of the index an equality or range is
// searched with for an index added or deleted.
std::string statement_for(change What) {
  switch (What) {
    case change::add_index: return "SELECT MAX(Name) AS Hoechst FROM Kunden";
    case change::delete_index: return "SELECT Nr FROM Kunden WHERE Nr >= 1";
    case change::rename_field: return "SELECT * FROM Kunden WHERE Nr = 2";
  }
  return {};
}

}  // namespace

TEST_P(PooledComponentsChanged, TheSameStatementUsesTheChangedDefinitions) {
  const change_case& c = GetParam();
  create_table(c.in_memory);
  const std::string sql = statement_for(c.what);
  const answer before = run(sql);
  ASSERT_EQ(pool().Size(), 1u) << "the statement left its table component parked";
  ASSERT_EQ(run(sql), before) << "taken from the pool, the component answers as before";

  const auto change_it = [&](TVDRTable& Table) { access_test::apply_change(c.what, Table); };
  if (c.who == changer::this_process)
    with_other_component("", change_it);
  else
    ASSERT_TRUE(in_child(change_it)) << "the change in the other process failed";

  const answer after = run(sql);
  EXPECT_EQ(after, run_fresh(sql)) << "a pooled component answers as a new one";
  switch (c.what) {
    case change::add_index:
      EXPECT_EQ(after, (answer{{"Hoechst"}, {"Weber"}}));
      break;
    case change::delete_index:
      EXPECT_EQ(after, (answer{{"Nr"}, {"2"}, {"3"}, {"1"}}));
      break;
    case change::rename_field:
      EXPECT_EQ(after, (answer{{"Nr", "Nachname"}, {"2", "Meyer"}}));
      EXPECT_NE(after, before);
      break;
  }
  // And the table takes rows through its pooled component as it is now.
  exec(c.what == change::rename_field ? "INSERT INTO Kunden (Nr, Nachname) VALUES (4, 'Zander')"
                                      : "INSERT INTO Kunden (Nr, Name) VALUES (4, 'Zander')");
  exec(c.what == change::rename_field ? "INSERT INTO Kunden (Nr, Nachname) VALUES (5, 'Adam')"
                                      : "INSERT INTO Kunden (Nr, Name) VALUES (5, 'Adam')");
  EXPECT_EQ(run("SELECT COUNT(*) AS Anzahl FROM Kunden WHERE Nr >= 4")[1], std::vector<std::string>{"2"});
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PooledComponentsChanged,
    testing::Values(change_case{"IndexAddedHere", change::add_index, changer::this_process, false},
                    change_case{"IndexDeletedHere", change::delete_index, changer::this_process, false},
                    change_case{"FieldRenamedHere", change::rename_field, changer::this_process, false},
                    change_case{"IndexAddedByAnotherProcess", change::add_index, changer::other_process, false},
                    change_case{"IndexDeletedByAnotherProcess", change::delete_index, changer::other_process, false},
                    change_case{"FieldRenamedByAnotherProcess", change::rename_field, changer::other_process, false},
                    change_case{"MemoryIndexAdded", change::add_index, changer::this_process, true},
                    change_case{"MemoryIndexDeleted", change::delete_index, changer::this_process, true},
                    change_case{"MemoryFieldRenamed", change::rename_field, changer::this_process, true}),
    [](const testing::TestParamInfo<change_case>& info) { return std::string(info.param.name); });

// Between two statements another component opens the table exclusively,
// empties it, drops it; the next statement sees the table as it is then.
TEST_F(PooledComponents, BetweenStatementsTheTableIsFreeForOthers) {
  for (const bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "MEMORY" : "file");
    create_table(memory);
    const std::string sql = "SELECT Name FROM Kunden WHERE Nr = 2";
    ASSERT_EQ(run(sql), (answer{{"Name"}, {"Meyer"}}));
    ASSERT_EQ(pool().Size(), 1u);

    with_other_component("", [](TVDRTable& Table) {
      Table.SetExclusive(true);
      Table.Open();
      Table.Close();
    });
    if (!memory) {
      EXPECT_TRUE(in_child([](TVDRTable& Table) {
        Table.SetExclusive(true);
        Table.Open();
        Table.Close();
      })) << "another process opens the table exclusively";
    }
    with_other_component("", [](TVDRTable& Table) { Table.EmptyTable(); });
    EXPECT_EQ(run(sql), (answer{{"Name"}})) << "emptied";

    with_other_component("", [](TVDRTable& Table) { Table.DeleteTable(); });
    const int refused = native_error_of([&] { run(sql); });
    EXPECT_NE(refused, 0) << "a dropped table is not read through a parked component";
    EXPECT_EQ(native_error_of([&] { run(sql); }), refused) << "and says so each time alike";

    create_table(memory);
    EXPECT_EQ(run(sql), (answer{{"Name"}, {"Meyer"}})) << "the table made anew";
    drop_memory_table();
  }
}

// What one statement set on its table (filter, range, order, an index
// looked up for MAX) is gone for the next one; each answer equals that of a
// new component.
TEST_F(PooledComponents, TheNextStatementStartsFromTheTableAsOpened) {
  struct pair_case {
    const char* first;
    const char* second;
  };
  const std::vector<pair_case> cases = {
      {"SELECT Name FROM Kunden WHERE Nr = 2", "SELECT Nr, Name FROM Kunden"},
      {"SELECT Nr FROM Kunden WHERE Nr >= 2", "SELECT Nr FROM Kunden"},
      {"SELECT MAX(Nr) FROM Kunden", "SELECT Nr FROM Kunden"},
      {"SELECT Nr FROM Kunden ORDER BY Name", "SELECT Nr FROM Kunden"},
      {"SELECT Name FROM Kunden WHERE Nr = 9", "SELECT COUNT(*) AS Anzahl FROM Kunden"},
      {"SELECT Name FROM Kunden WHERE Nr = 9", "SELECT Nr FROM Kunden"},
      {"SELECT DISTINCT Name FROM Kunden", "SELECT Nr FROM Kunden"},
      {"UPDATE Kunden SET Name = 'Mayer' WHERE Nr = 2", "SELECT Name FROM Kunden WHERE Nr >= 2"},
      {"DELETE FROM Kunden WHERE Nr = 3", "SELECT Nr FROM Kunden"},
  };
  for (const bool memory : {false, true}) {
    for (const pair_case& c : cases) {
      SCOPED_TRACE(std::string(memory ? "MEMORY: " : "file: ") + c.first + " / " + c.second);
      create_table(memory);
      if (std::string(c.first).starts_with("SELECT")) run(c.first);
      else exec(c.first);
      const answer pooled = run(c.second);
      EXPECT_EQ(pooled, run_fresh(c.second));
      EXPECT_GT(pooled.size(), 1u);
      pool().Clear();
      if (memory) {
        drop_memory_table();
      } else {
        TVDRTable table;
        table.SetDatabaseName("Firma");
        table.SetTableName("Kunden");
        table.DeleteTable();
      }
    }
  }
}

// A result shown live keeps its projected component: it is never parked,
// and a later statement gets a component with all fields under their names.
TEST_F(PooledComponents, ALiveResultKeepsItsComponent) {
  create_table(false);
  {
    TVDRQuery live;
    live.SetDatabaseName("Firma");
    live.SetRequestLive(true);
    live.SQL().SetText("SELECT Name AS Kunde, Nr AS Nummer FROM Kunden");
    live.Open();
    ASSERT_EQ(live.Fields()[0].FieldName(), "Kunde");
    ASSERT_FALSE(live.ReadOnly()) << "the result is the table itself";
    live.Close();
  }
  EXPECT_EQ(pool().Size(), 0u);
  EXPECT_EQ(run("SELECT * FROM Kunden WHERE Nr = 2"), (answer{{"Nr", "Name"}, {"2", "Meyer"}}));
}

// Parked components go with a rollback and with their database's closing.
TEST_F(PooledComponents, RollbackAndClosingEmptyThePool) {
  create_table(false);
  run("SELECT Name FROM Kunden WHERE Nr = 2");
  ASSERT_EQ(pool().Size(), 1u);
  database_.StartTransaction();
  exec("INSERT INTO Kunden (Nr, Name) VALUES (7, 'Neu')");
  database_.Rollback();
  EXPECT_EQ(pool().Size(), 0u);
  EXPECT_EQ(run("SELECT COUNT(*) AS Anzahl FROM Kunden WHERE Nr = 7")[1], std::vector<std::string>{"0"});
  ASSERT_EQ(pool().Size(), 1u);
  database_.Close();
  EXPECT_EQ(database_.ComponentPool().Size(), 0u);
}

// The pool keeps a few components per database, the latest parked.
TEST_F(PooledComponents, ThePoolIsBounded) {
  create_table(false);
  for (int k = 0; k < 12; ++k) {
    TVDRTable table;
    table.SetDatabaseName("Firma");
    table.SetTableName("T" + std::to_string(k));
    table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
    table.CreateTable();
  }
  for (int k = 0; k < 12; ++k) run("SELECT Nr FROM T" + std::to_string(k));
  EXPECT_EQ(pool().Size(), vdr::component_pool::kCapacity);
}

// The record buffers of a table with BLOB fields refer to values its table
// data keeps; such a component is closed after its statement, as before.
TEST_F(PooledComponents, ATableWithBlobFieldsIsNotKept) {
  TVDRTable table;
  table.SetDatabaseName("Firma");
  table.SetTableName("Dokument");
  table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
  table.AdvFieldDefs().Add("Inhalt", aftBlob, 0, false);
  table.CreateTable();
  exec_on("Firma", "INSERT INTO Dokument (Nr) VALUES (1)");
  EXPECT_EQ(run("SELECT Nr FROM Dokument", "Firma"), (answer{{"Nr"}, {"1"}}));
  EXPECT_EQ(database_.ComponentPool().Size(), 0u);
}

// The scans of a pooled component read into what it keeps from one
// statement to the next; each statement sees its own rows' values, a NULL
// after a value and a value after a NULL alike.
TEST_F(PooledComponents, EachScanSeesOnlyItsOwnRowsValues) {
  struct step {
    const char* sql;
    answer expected;
  };
  const std::vector<step> steps = {
      {"SELECT Nr, Name FROM Kunden WHERE Nr = 2", {{"Nr", "Name"}, {"2", "Meyer"}}},
      {"SELECT COUNT(Name) AS Anzahl FROM Kunden WHERE Nr = 4", {{"Anzahl"}, {"0"}}},
      {"SELECT Nr, Name FROM Kunden WHERE Nr = 3", {{"Nr", "Name"}, {"3", "Arnold"}}},
      {"SELECT COUNT(Name) AS Anzahl FROM Kunden WHERE Nr >= 2", {{"Anzahl"}, {"2"}}},
      {"SELECT MIN(Name) AS Erster FROM Kunden WHERE Nr <> 3", {{"Erster"}, {"Meyer"}}},
      {"SELECT COUNT(Name) AS Anzahl FROM Kunden WHERE Nr = 4", {{"Anzahl"}, {"0"}}},
  };
  for (const bool in_memory : {false, true}) {
    SCOPED_TRACE(in_memory ? "MEMORY" : "file");
    create_table(in_memory);
    exec("INSERT INTO Kunden (Nr) VALUES (4)");
    for (const step& s : steps) {
      EXPECT_EQ(run(s.sql), s.expected) << s.sql;
      EXPECT_EQ(pool().Size(), 1u) << "the one component went back to the pool";
    }
  }
}

// A component taken from the pool has read no record. Whatever a statement
// does with it first, it sees what a component just opened shows: the
// first record in natural order, which a new order or a cancelled range
// keeps and the next step leaves.
TEST_F(PooledComponents, AResumedComponentReadsFromItsFirstUseAsANewOne) {
  const auto shown = [](vdr::ao_table& Rows) -> std::string {
    if (Rows.Eof()) return "(end)";
    TVDRVariant value(bftUnknown);
    Rows.GetFieldValue(1, value);
    return value.AsAnsiString();
  };
  struct first_use {
    const char* name;
    std::function<std::string(vdr::ao_table&)> step;
  };
  const std::vector<first_use> uses = {
      {"value", shown},
      {"emptiness", [](vdr::ao_table& Rows) { return std::string(Rows.IsEmpty() ? "empty" : "rows"); }},
      {"next", [&](vdr::ao_table& Rows) {
         Rows.Next();
         return shown(Rows);
       }},
      {"bookmark", [&](vdr::ao_table& Rows) {
         const vdr::bookmark mark = Rows.GetBookmark();
         Rows.Next();
         Rows.GotoBookmark(mark);
         return shown(Rows);
       }},
      {"order", [&](vdr::ao_table& Rows) {
         Rows.SetOrder({"Nr"}, {false});
         const std::string kept = shown(Rows);
         Rows.Next();
         return kept + ", then " + shown(Rows);
       }},
      {"range cancelled", [&](vdr::ao_table& Rows) {
         Rows.SetKeyRange(nullptr);
         return shown(Rows);
       }},
  };
  // Natural order (Meyer, Arnold, Weber) differs from the order of the
  // index on Nr, so a table that starts from the first record of a new
  // order is told apart.
  for (const bool memory : {false, true}) {
    create_table(memory);
    TVDRQuery query;
    query.SetDatabaseName(alias());
    query.SQL().SetText("SELECT Nr FROM Kunden");
    query.Prepare();  // keeps the database component, and so its pool, in use
    vdr::sql_tables tables(query);
    for (const first_use& use : uses) {
      SCOPED_TRACE(std::string(memory ? "MEMORY: " : "file: ") + use.name);
      pool().Clear();
      const std::string fresh = use.step(tables.OpenTable({}, "Kunden", "", false));
      tables.StatementDone();
      ASSERT_EQ(pool().Size(), 1u);
      const std::string resumed = use.step(tables.OpenTable({}, "Kunden", "", false));
      EXPECT_EQ(pool().Size(), 0u) << "the second statement took the parked component";
      tables.StatementDone();
      EXPECT_EQ(resumed, fresh);
    }
    pool().Clear();
    query.UnPrepare();
    drop_memory_table();
  }
}
