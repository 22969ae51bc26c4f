// A table of a database file keeps its definitions after its last dataset
// closed, so the next statement does not read them from the file again.
// Whoever changes the table in between, this process or another one on the
// file, the next statement works with the table as it is now.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRSession.h"
#include "engine/access/VDRTable.h"
#include "engine/access/tests/definition_changes.h"
#include "engine/foundation/testing/NativeError.h"

using engine_test::native_error_of;

namespace {

namespace fs = std::filesystem;

using access_test::change;
using access_test::changer;

struct change_case {
  const char* name;
  change what;
  changer who;
};

class KeptDefinitionsFile : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zr_access_kept_" + std::to_string(::getpid()));
    path_ = access_test::create_firma(database_, folder_);
    TVDRTable table;
    table.SetDatabaseName("Firma");
    table.SetTableName("Kunden");
    table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
    table.AdvFieldDefs().Add("Name", aftString, 30, false);
    table.AdvIndexDefs().Add("ByNr", "Nr", TIndexOptions{ixUnique});
    table.CreateTable();
    table.Open();
    // Names run against the numbers, so each index shows its own order.
    for (const auto& [nr, name] : std::vector<std::pair<int, std::string>>{{1, "Weber"}, {2, "Meyer"}, {3, "Arnold"}}) {
      table.Append();
      table.FieldByName("Nr").SetAsInteger(nr);
      table.FieldByName("Name").SetAsString(name);
      table.Post();
    }
  }
  void TearDown() override {
    database_.Close();
    fs::remove_all(folder_);
  }

  // The values of the result's first column.
  std::vector<std::string> first_column(const std::string& Sql) {
    TVDRQuery query;
    query.SetDatabaseName("Firma");
    query.SQL().SetText(Sql);
    query.Open();
    std::vector<std::string> values;
    for (query.First(); !query.Eof(); query.Next()) values.push_back(query.Fields()[0].AsString());
    return values;
  }

  // The numbers in the order of the given index, or empty when the table
  // does not open on it.
  std::vector<int> numbers_by(const std::string& Index) {
    TVDRTable table;
    table.SetDatabaseName("Firma");
    table.SetTableName("Kunden");
    table.SetIndexName(Index);
    std::vector<int> numbers;
    try {
      table.Open();
    } catch (const std::exception&) {
      return numbers;
    }
    for (table.First(); !table.Eof(); table.Next()) numbers.push_back(table.FieldByName("Nr").AsInteger());
    return numbers;
  }


  fs::path folder_;
  std::string path_;
  TVDRDatabase database_;
};

class KeptDefinitions : public KeptDefinitionsFile, public testing::WithParamInterface<change_case> {};

}  // namespace

TEST_P(KeptDefinitions, TheNextStatementSeesTheChangedTable) {
  const change_case& c = GetParam();
  // Statements before the change leave the definitions kept.
  ASSERT_EQ(first_column("SELECT Name FROM Kunden WHERE Nr = 2"), std::vector<std::string>{"Meyer"});
  ASSERT_EQ(numbers_by("ByNr"), (std::vector<int>{1, 2, 3}));
  ASSERT_TRUE(numbers_by("ByName").empty());

  const auto change_it = [&](TVDRTable& Table) { access_test::apply_change(c.what, Table); };
  if (c.who == changer::this_process)
    access_test::with_other_component(path_, "", change_it);
  else
    ASSERT_TRUE(access_test::in_child(path_, change_it)) << "the change in the other process failed";

  switch (c.what) {
    case change::add_index:
      EXPECT_EQ(numbers_by("ByName"), (std::vector<int>{3, 2, 1}));
      EXPECT_EQ(numbers_by("ByNr"), (std::vector<int>{1, 2, 3}));
      break;
    case change::delete_index:
      EXPECT_TRUE(numbers_by("ByNr").empty());
      EXPECT_EQ(first_column("SELECT Name FROM Kunden WHERE Nr = 3"), std::vector<std::string>{"Arnold"});
      break;
    case change::rename_field:
      EXPECT_EQ(first_column("SELECT Nachname FROM Kunden WHERE Nr = 2"), std::vector<std::string>{"Meyer"});
      EXPECT_NE(native_error_of([&] { first_column("SELECT Name FROM Kunden"); }), 0);
      break;
  }
  // The table still takes changes with the definitions it has now.
  TVDRQuery insert;
  insert.SetDatabaseName("Firma");
  insert.SQL().SetText(c.what == change::rename_field ? "INSERT INTO Kunden (Nr, Nachname) VALUES (4, 'Zander')"
                                                      : "INSERT INTO Kunden (Nr, Name) VALUES (4, 'Zander')");
  insert.ExecSQL();
  EXPECT_EQ(first_column("SELECT Nr FROM Kunden WHERE Nr = 4"), std::vector<std::string>{"4"});
}

// An open table component picks an index among the table's indexes as
// they are now, also when it picked one before and an index was added or
// dropped since; its index lists show them.
TEST_F(KeptDefinitionsFile, AnOpenComponentPicksAmongTheIndexesAsTheyAreNow) {
  TVDRTable table;
  table.SetDatabaseName("Firma");
  table.SetTableName("Kunden");
  table.Open();
  const auto numbers = [&] {
    std::vector<int> found;
    for (table.First(); !table.Eof(); table.Next()) found.push_back(table.FieldByName("Nr").AsInteger());
    return found;
  };
  const auto listed = [&](const std::string& Index) {
    return table.IndexDefs().Find(Index) != nullptr && table.AdvIndexDefs().Find(Index) != nullptr &&
           table.RestructureIndexDefs().Find(Index) != nullptr;
  };
  // Picked twice over, so that the later picks find the lists filled.
  for (int k = 0; k < 2; ++k) {
    table.SetIndexName("ByNr");
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3}));
    table.SetIndexName("");
  }
  EXPECT_NE(native_error_of([&] { table.SetIndexName("ByName"); }), 0);
  EXPECT_ANY_THROW(table.SetIndexFieldNames("Name"));
  EXPECT_FALSE(listed("ByName"));

  access_test::apply_change(change::add_index, table);
  table.SetIndexName("ByName");
  EXPECT_EQ(numbers(), (std::vector<int>{3, 2, 1}));
  EXPECT_TRUE(listed("ByName"));
  table.SetIndexFieldNames("Nr");
  EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3}));
  table.SetIndexFieldNames("Name");
  EXPECT_EQ(numbers(), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(table.IndexName(), "");

  table.SetIndexName("");
  access_test::apply_change(change::delete_index, table);
  EXPECT_NE(native_error_of([&] { table.SetIndexName("ByNr"); }), 0);
  EXPECT_FALSE(listed("ByNr"));
  table.SetIndexName("ByName");
  EXPECT_EQ(numbers(), (std::vector<int>{3, 2, 1}));
  table.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KeptDefinitions,
    testing::Values(change_case{"IndexAddedHere", change::add_index, changer::this_process},
                    change_case{"IndexDeletedHere", change::delete_index, changer::this_process},
                    change_case{"FieldRenamedHere", change::rename_field, changer::this_process},
                    change_case{"IndexAddedByAnotherProcess", change::add_index, changer::other_process},
                    change_case{"IndexDeletedByAnotherProcess", change::delete_index, changer::other_process},
                    change_case{"FieldRenamedByAnotherProcess", change::rename_field, changer::other_process}),
    [](const testing::TestParamInfo<change_case>& info) { return std::string(info.param.name); });
