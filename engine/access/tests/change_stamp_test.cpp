// The change stamp of a MEMORY table: reading the table leaves it, every
// change gives a new one, and no table ever shows a stamp another one had.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRSession.h"
#include "engine/access/VDRTable.h"

namespace {

constexpr char kTable[] = "STEMPEL";

// Takes only the name, so it sees the stamp whichever component made the change. A name without a
// table gives 0, as the last test checks.
uint64_t stamp_of(const std::string& name) { return Session().TableChangeStamp("MEMORY", name); }

void bind(TVDRTable& table, const std::string& name = kTable) {
  table.SetDatabaseName("MEMORY");
  table.SetTableName(name);
}

// Nr, Name, Notiz (memo), indexed by Nr and by Name, with rows 1 to 3.
void make_table(const std::string& name = kTable) {
  // This component goes when the function returns, while the table stays in MEMORY. Later
  // components and SQL therefore find it by name alone, and it has to be dropped explicitly.
  TVDRTable table;
  bind(table, name);
  table.AdvFieldDefs().Add("Nr", aftInteger, 0, false);
  table.AdvFieldDefs().Add("Name", aftString, 20, false);
  table.AdvFieldDefs().Add("Notiz", aftMemo, 0, false);
  table.AdvIndexDefs().Add("idxPrimaryKey", "Nr", ixPrimary | ixUnique);
  table.AdvIndexDefs().Add("ByName", "Name", 0);
  table.CreateTable();
  table.Open();
  for (int nr = 1; nr <= 3; ++nr) {
    table.Append();
    table.FieldByName("Nr").SetAsInteger(nr);
    table.FieldByName("Name").SetAsString("Zeile " + std::to_string(nr));
    table.FieldByName("Notiz").SetAsString("Notiz " + std::to_string(nr));
    table.Post();
  }
}

void drop_table(const std::string& name) {
  TVDRTable table;
  bind(table, name);
  // The check lets callers pass names that were never created, such as STEMPEL2 in tests that make
  // only one table.
  if (table.Exists()) table.DeleteTable();
}

void run_sql(const std::string& sql) {
  TVDRQuery query;
  query.SetDatabaseName("MEMORY");
  query.SQL().SetText(sql);
  query.ExecSQL();
}

class ChangeStamp : public ::testing::Test {
 protected:
  void SetUp() override { make_table(); }
  void TearDown() override {
    // A test that leaves a table under a further name has to add that name here, or the table
    // stays in MEMORY for the tests after it.
    for (const char* name : {kTable, "STEMPEL2"}) drop_table(name);
  }
};

TEST_F(ChangeStamp, ReadingLeavesTheStamp) {
  const uint64_t before = stamp_of(kTable);
  // Without this, a missing table would pass the final comparison, since 0 equals 0.
  ASSERT_NE(before, 0u);
  {
    TVDRTable table;
    bind(table);
    table.SetIndexName("ByName");
    table.Open();
    // Reading the memo on each row includes fetching memo data in what must leave the stamp alone.
    for (table.First(); !table.Eof(); table.Next()) table.FieldByName("Notiz").AsString();
    EXPECT_TRUE(table.Locate("Name", TVariant("Zeile 2"), {}));
    // Entering edit mode and cancelling posts nothing, so it has to count as reading.
    table.Edit();
    table.Cancel();
  }
  TVDRQuery query;
  query.SetDatabaseName("MEMORY");
  query.SQL().SetText("SELECT Nr, Notiz FROM STEMPEL WHERE Nr > 1 ORDER BY Name DESC");
  query.Open();
  // Of rows 1 to 3 the condition leaves 2 and 3, which shows that the query really read the table.
  EXPECT_EQ(query.RecordCount(), 2);
  query.Close();
  EXPECT_EQ(stamp_of(kTable), before);
}

TEST_F(ChangeStamp, EveryChangeGivesANewStamp) {
  // Hands over a bound but unopened component: the row changes open it themselves, while emptying,
  // indexing and renaming work on it closed.
  const auto on_table = [](const std::function<void(TVDRTable&)>& work) {
    TVDRTable table;
    bind(table);
    work(table);
  };
  const auto edit_first = [&](const char* field, const char* value) {
    on_table([&](TVDRTable& t) {
      t.Open();
      t.First();
      t.Edit();
      t.FieldByName(field).SetAsString(value);
      t.Post();
    });
  };
  // The entries hold on_table and edit_first by reference, so they can only run inside this test
  // body.
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"insert", [&] { on_table([](TVDRTable& t) {
         t.Open();
         t.Append();
         t.FieldByName("Nr").SetAsInteger(9);
         t.Post();
       }); }},
      {"update", [&] { edit_first("Name", "Neu"); }},
      {"memo", [&] { edit_first("Notiz", "Neue Notiz"); }},
      {"delete", [&] { on_table([](TVDRTable& t) {
         t.Open();
         t.Last();
         t.Delete();
       }); }},
      {"rolled back", [&] { on_table([](TVDRTable& t) {
         t.Open();
         t.Database()->StartTransaction();
         t.First();
         t.Edit();
         t.FieldByName("Name").SetAsString("Zurück");
         t.Post();
         // The row is back to its old text here, yet a new stamp is still expected: the stamp
         // tells of changes made, not of differing content.
         t.Database()->Rollback();
       }); }},
      {"SQL", [] { run_sql("UPDATE STEMPEL SET Name = 'SQL' WHERE Nr = 2"); }},
      {"empty", [&] { on_table([](TVDRTable& t) { t.EmptyTable(); }); }},
      {"add index", [&] { on_table([](TVDRTable& t) { t.AddIndex("ByNameNr", "Name;Nr", 0); }); }},
      {"drop index", [&] { on_table([](TVDRTable& t) { t.DeleteIndex("ByName"); }); }},
      {"rename field", [&] { on_table([](TVDRTable& t) { t.RenameField("Name", "Bezeichnung"); }); }},
      {"alter", [] { run_sql("ALTER TABLE STEMPEL ADD (IF NOT EXISTS Menge INTEGER)"); }},
      {"drop and make anew", [] {
         // The new table has the same name, fields and rows as the old one, so only the stamp can
         // tell them apart.
         drop_table(kTable);
         make_table();
       }},
      {"renamed away and back", [&] {
         on_table([](TVDRTable& t) { t.RenameTable("STEMPEL2"); });
         TVDRTable renamed;
         bind(renamed, "STEMPEL2");
         // The table must end under its first name, because the checks below look it up there and
         // would otherwise get 0.
         renamed.RenameTable(kTable);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Earlier cases drop an index, rename a field or empty the table, so each case starts from a
    // fresh one and takes its own starting stamp.
    drop_table(kTable);
    make_table();
    const uint64_t before = stamp_of(kTable);
    c.change();
    EXPECT_NE(stamp_of(kTable), before);
    // A change that lost the table would give 0, which also differs from the stamp before.
    EXPECT_NE(stamp_of(kTable), 0u);
  }
}

// Two tables swapped by their names: each name shows a stamp it never had.
TEST_F(ChangeStamp, NoTableShowsAStampAnotherOneHad) {
  make_table("STEMPEL2");
  const uint64_t first = stamp_of(kTable);
  const uint64_t second = stamp_of("STEMPEL2");
  EXPECT_NE(first, second);
  TVDRTable a, b;
  bind(a);
  bind(b, "STEMPEL2");
  // The third name frees STEMPEL for the other table. The component follows its own rename, so the
  // second call on it moves STEMPEL_ZWISCHEN on to STEMPEL2 without a new bind.
  a.RenameTable("STEMPEL_ZWISCHEN");
  b.RenameTable(kTable);
  a.RenameTable("STEMPEL2");
  // Each name is compared with both earlier stamps, so a table may neither bring its old stamp
  // along nor take over the other's.
  for (const std::string name : {kTable, "STEMPEL2"})
    for (uint64_t earlier : {first, second}) EXPECT_NE(stamp_of(name), earlier) << name;
  EXPECT_EQ(stamp_of("STEMPEL_ZWISCHEN"), 0u) << "no table, no stamp";
}

}  // namespace
