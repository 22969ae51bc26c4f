// What the open of a database file makes of the tables a restructure that
// was killed half-way left under temporary names.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/access/VDRRestructureRecovery.h"
#include "engine/access/tests/copy_fixture.h"
#include "engine/foundation/VDRArrays.h"
#include "platform/rtl/StringList.h"

namespace {

using namespace copy_test;

// Each test makes by hand the tables that a killed restructure leaves, under names composed of a
// prefix, the table's name and a temporary name. It then opens the database or asks for the
// repair, and compares the listed tables, the names reported as restored and the row count of VK.
// The row counts differ between the versions, so they show which one ended up under the real name.
// The fixture's helpers look through the first connection, also when a second one did the repair.
class RestructureRecovery : public testing::Test {
 protected:
  void SetUp() override { database_ = create_database("Firma", folder_.file("firma.vdr")); }

  std::vector<std::string> tables() {
    TStringList names;
    database_->GetTablesList(names);
    std::vector<std::string> result;
    for (int i = 0; i < names.Count(); ++i) result.push_back(names[i]);
    return result;
  }
  int rows_of(const std::string& name) {
    auto table = table_in("Firma", name);
    table->Open();
    const int count = static_cast<int>(table->RecordCount());
    table->Close();
    return count;
  }

  // Declared before database_, and so destroyed after it: the database object is gone before its
  // folder object.
  test_folder folder_;
  std::unique_ptr<TVDRDatabase> database_;
};

std::string old_name(const std::string& table, const std::string& guid) {
  return vdr::restructure_name(vdr::kRestructureOldPrefix, table, guid);
}
std::string new_name(const std::string& table, const std::string& guid) {
  return vdr::restructure_name(vdr::kRestructureNewPrefix, table, guid);
}

TEST(RestructureNames, TheTableALeftoverStandsForIsReadFromItsName) {
  const std::string guid = GetTemporaryName("");
  struct row {
    std::string name;
    std::string_view prefix;
    std::string table;
  };
  // The first three names are composed and taken apart again; "Kunden_alt" shows that an
  // underscore inside the table's name does not end it. The others must give an empty result: the
  // wrong prefix, no temporary name, one whose last character was replaced by X, no table name,
  // and no underscore before the temporary name.
  const row rows[] = {
      {old_name("vk", guid), vdr::kRestructureOldPrefix, "vk"},
      {new_name("VK", guid), vdr::kRestructureNewPrefix, "VK"},
      {old_name("Kunden_alt", guid), vdr::kRestructureOldPrefix, "Kunden_alt"},
      {new_name("vk", guid), vdr::kRestructureOldPrefix, ""},
      {"OLD_vk", vdr::kRestructureOldPrefix, ""},
      {"OLD_vk_" + guid.substr(0, guid.size() - 1) + "X", vdr::kRestructureOldPrefix, ""},
      {"OLD__" + guid, vdr::kRestructureOldPrefix, ""},
      {"OLD_vk" + guid, vdr::kRestructureOldPrefix, ""},
  };
  for (const row& r : rows) EXPECT_EQ(vdr::restructured_table_of(r.name, r.prefix), r.table) << r.name;
}

// Each state a kill can leave, made by hand: the tables and their rows
// before the open, and what the open leaves.
TEST_F(RestructureRecovery, OpenPutsEveryInterruptedRestructureBack) {
  // One temporary name serves for both prefixes, which makes the old and the new version a pair of
  // the same restructure.
  const std::string g = GetTemporaryName("");
  struct state {
    const char* what;
    std::vector<std::pair<std::string, int>> before;  // table, rows
    std::vector<std::string> after;
    // Names only tables that got their name back; it stays empty when VK was there all along and
    // just a begun copy was dropped.
    std::vector<std::string> restored;
    int rows;  // of VK afterwards
  };
  // An old version wins over a copy under way, so 5 rows remain and not 2. A new version standing
  // alone is taken as finished and keeps its 6 rows. Where VK exists beside an old version, both
  // stay as they are.
  const state states[] = {
      {"new version begun beside the table", {{"VK", 5}, {new_name("VK", g), 2}}, {"VK"}, {}, 5},
      {"table renamed, copy under way", {{old_name("VK", g), 5}, {new_name("VK", g), 2}}, {"VK"}, {"VK"}, 5},
      {"old version dropped, new one not renamed", {{new_name("VK", g), 6}}, {"VK"}, {"VK"}, 6},
      {"renamed by an older build, nothing created", {{old_name("VK", g), 5}}, {"VK"}, {"VK"}, 5},
      {"an older build's copy beside its old version",
       {{"VK", 2}, {old_name("VK", g), 5}},
       {"VK", old_name("VK", g)},
       {},
       2},
      {"other tables are left alone", {{"VK", 5}, {"OLD_Belege", 1}}, {"OLD_Belege", "VK"}, {}, 5},
  };
  for (const state& s : states) {
    SCOPED_TRACE(s.what);
    database_->Open();
    for (const auto& [name, rows] : s.before) customers("Firma", name, rows);
    database_->Close();
    // The repair is part of opening, so the tables are made during one open and judged after the
    // next.
    database_->Open();
    std::vector<std::string> listed = tables();
    std::vector<std::string> expected = s.after;
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(database_->RestoredTables(), s.restored);
    EXPECT_EQ(rows_of("VK"), s.rows);
    // Empties the file for the next state, which uses the same names again.
    for (const std::string& name : listed) table_in("Firma", name)->DeleteTable();
    database_->Close();
  }
}

// While another connection uses the file a restructure may be under way
// there: the open leaves the names alone, and the repair runs when asked.
TEST_F(RestructureRecovery, WithAnotherConnectionOnlyTheAskedRepairPutsTablesBack) {
  const std::string leftover = old_name("VK", GetTemporaryName(""));
  database_->SetMultiUser(true);
  database_->Open();
  // Made after the first connection's open, so that open had nothing to repair.
  customers("Firma", leftover, 4);
  TVDRDatabase second;
  second.SetDatabaseName("Zweite");
  second.SetDatabaseFileName(folder_.file("firma.vdr"));
  second.SetMultiUser(true);
  second.Open();
  EXPECT_EQ(second.RestoredTables(), std::vector<std::string>{});
  EXPECT_EQ(tables(), std::vector<std::string>{leftover});

  EXPECT_EQ(second.RecoverInterruptedRestructures(), std::vector<std::string>{"VK"});
  EXPECT_EQ(second.RestoredTables(), std::vector<std::string>{"VK"});
  // Read through the first connection, which must see the new name too.
  EXPECT_EQ(tables(), std::vector<std::string>{"VK"});
  EXPECT_EQ(rows_of("VK"), 4);
}

TEST_F(RestructureRecovery, TheAskedRepairIsRefusedInATransaction) {
  database_->Open();
  const std::string leftover = old_name("VK", GetTemporaryName(""));
  customers("Firma", leftover, 1);
  // The leftover was created before the transaction began, so the rollback does not remove it, and
  // the last check shows that the refused repair left its name alone.
  database_->StartTransaction();
  EXPECT_EQ(native_error_of([&] { database_->RecoverInterruptedRestructures(); }), 20180);
  database_->Rollback();
  EXPECT_EQ(tables(), std::vector<std::string>{leftover});
}

}  // namespace
