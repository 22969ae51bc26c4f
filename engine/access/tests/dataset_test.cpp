// The engine dataset's binding, record states, editing errors and filters,
// on an in-memory table.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/access/VDREngineError.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"

using engine_test::native_error_of;

namespace {

// Runs f and hands back the message of an EDatabaseError it throws, or an empty string when
// nothing is thrown. The callers search the result for a phrase, so an open that wrongly succeeds
// fails them too: the phrase isn't found in an empty string. An exception of another type passes
// through to the test.
std::string database_error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return {};
}

TEST(DataSetBinding, MemoryNameAndInMemoryFlag) {
  struct name_case {
    std::string name;
    bool in_memory;
  };
  // The name counts as a whole and in any case: "memory" means the in-memory database, while
  // "MEMORY2" is an ordinary name although it begins the same way.
  for (const name_case& c : std::vector<name_case>{{"MEMORY", true}, {"memory", true}, {"Memory", true},
                                                    {"ZR45V2", false}, {"MEMORY2", false}}) {
    TVDRTable table;
    table.SetDatabaseName(c.name);
    EXPECT_EQ(table.InMemory(), c.in_memory) << c.name;
  }
  TVDRTable table;
  table.SetDatabaseName("ZR45V2");
  table.SetInMemory(true);
  EXPECT_EQ(table.DatabaseName(), "MEMORY");
  table.SetInMemory(false);
  EXPECT_EQ(table.DatabaseName(), "MEMORY") << "false leaves the name";
  EXPECT_EQ(TVDRDataSet::CurrentVersion(), "7.92 ");
}

// Each of the two tables lacks exactly one name, so the message has to be about that one.
TEST(DataSetBinding, BlankNamesRefuseToOpen) {
  TVDRTable table;
  table.SetTableName("T");
  EXPECT_NE(database_error_of([&] { table.Open(); }).find("DatabaseName property is blank"), std::string::npos);
  TVDRTable unnamed;
  unnamed.SetDatabaseName("MEMORY");
  EXPECT_NE(database_error_of([&] { unnamed.Open(); }).find("Missing TableName property"), std::string::npos);
  EXPECT_FALSE(unnamed.Active());
}

// Each test works on a table named after itself, such as D_ReadOnlyRefusesChanges, so rows don't
// mix between tests. The rows have Nr 1 to 6 and Art = Nr % 3, that is 1, 2, 0, 1, 2, 0, and the
// cursor starts on the first.
class DataSetRecords : public testing::Test {
 protected:
  void SetUp() override {
    table_.SetDatabaseName("MEMORY");
    table_.SetTableName(std::string("D_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    table_.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
    table_.AdvFieldDefs().Add("Art", aftInteger, 0, false);
    table_.AdvFieldDefs().Add("Name", aftString, 10, false);
    table_.AdvIndexDefs().Add("ByNr", "Nr", 0);
    table_.CreateTable();
    table_.Open();
    for (int nr = 1; nr <= 6; ++nr) add(nr, nr % 3, "N" + std::to_string(nr));
    table_.First();
  }
  void TearDown() override {
    table_.Close();
    table_.DeleteTable();
  }
  void add(int nr, int art, const std::string& name) {
    table_.Append();
    table_.FieldByName("Nr").SetAsInteger(nr);
    table_.FieldByName("Art").SetAsInteger(art);
    table_.FieldByName("Name").SetAsString(name);
    table_.Post();
  }
  int nr() const { return table_.FieldByName("Nr").AsInteger(); }
  // Walks the dataset as it is filtered at the moment and leaves the cursor at the end, so a test
  // that needs a current record has to move again afterwards.
  std::vector<int> visible() {
    std::vector<int> nrs;
    for (table_.First(); !table_.Eof(); table_.Next()) nrs.push_back(nr());
    return nrs;
  }

  TVDRTable table_;
};

TEST_F(DataSetRecords, NewRecordHasNoRecordNumberUntilPosted) {
  table_.SetIndexName("ByNr");
  table_.Locate("Nr", TVariant(3), 0);
  EXPECT_EQ(table_.RecNo(), 3);
  table_.Append();
  EXPECT_EQ(table_.RecNo(), -1);
  // Either form of "no bookmark" passes: an empty one, or six bytes of 0xFF.
  EXPECT_TRUE(table_.GetBookmark().empty() || table_.GetBookmark() == TBookmark(6, 0xFF));
  table_.Cancel();
  EXPECT_EQ(table_.RecordCount(), 6);
}

TEST_F(DataSetRecords, FailedPostKeepsTheEditAndCanBeRetried) {
  table_.Edit();
  table_.FieldByName("Nr").Clear();
  // Nr was declared required, and either the engine or the platform may refuse the post. The code
  // -8 is checked only when the engine answers.
  try {
    table_.Post();
    ADD_FAILURE() << "a required field left empty";
  } catch (const EVDREngineError& e) {
    EXPECT_EQ(e.ErrorCode(), -8);
  } catch (const EDatabaseError&) {
    // The platform's own required-field check may answer first.
  }
  // The refused post leaves the dataset in dsEdit, so the next lines can set Nr and post the same
  // edit without calling Edit again.
  EXPECT_EQ(table_.State(), dsEdit);
  table_.FieldByName("Nr").SetAsInteger(10);
  table_.Post();
  // Without an index the changed record keeps its place: 10 stands where 1 was.
  EXPECT_EQ(visible(), (std::vector<int>{10, 2, 3, 4, 5, 6}));
}

TEST_F(DataSetRecords, ClosingWhileEditingCancelsTheEdit) {
  table_.Edit();
  table_.FieldByName("Name").SetAsString("Neu");
  table_.Close();
  table_.Open();
  EXPECT_EQ(table_.FieldByName("Name").AsString(), "N1");
}

TEST_F(DataSetRecords, ReadOnlyRefusesChanges) {
  table_.Close();
  table_.SetReadOnly(true);
  table_.Open();
  EXPECT_FALSE(table_.CanModify());
  EXPECT_EQ(native_error_of([&] { table_.Delete(); }), 10069);
  EXPECT_EQ(table_.RecordCount(), 6);
}

TEST_F(DataSetRecords, FieldWritesNeedAnEditState) {
  EXPECT_EQ(native_error_of([&] { table_.FieldByName("Name").SetAsString("x"); }), 10007);
  table_.Close();
  // Locate needs an open dataset; on a closed one it is refused with its own code, unlike the
  // write in browse state above.
  EXPECT_EQ(native_error_of([&] { table_.Locate("Nr", TVariant(1), 0); }), 10271);
}

TEST_F(DataSetRecords, FilterTextAndFilterEvent) {
  table_.SetFilterText("Art=2");
  EXPECT_EQ(visible().size(), 6U) << "not filtered yet";
  table_.SetFiltered(true);
  // visible() left the cursor at the end, so the 2 here can only come from SetFiltered moving it.
  EXPECT_EQ(nr(), 2) << "switching the filter on moves to the first record that passes";
  EXPECT_EQ(visible(), (std::vector<int>{2, 5}));
  table_.SetFiltered(false);
  EXPECT_EQ(visible().size(), 6U);

  // FindFirst searches with the filter text but leaves the dataset unfiltered.
  table_.Last();
  EXPECT_TRUE(table_.FindFirst());
  EXPECT_EQ(nr(), 2);
  EXPECT_TRUE(table_.FindNext());
  EXPECT_EQ(nr(), 5);
  EXPECT_FALSE(table_.FindNext());
  EXPECT_FALSE(table_.Filtered());

  // With the filter text emptied, the event alone decides which records pass.
  table_.SetFilterText("");
  table_.SetFiltered(true);
  table_.SetOnFilterRecord([](TDataSet& ds, bool& accept) { accept = ds.FieldByName("Nr").AsInteger() > 4; });
  EXPECT_EQ(visible(), (std::vector<int>{5, 6})) << "the event applies at once";
  // The flag comes in as true, so a handler that does nothing hides no record.
  table_.SetOnFilterRecord([](TDataSet&, bool&) {});
  EXPECT_EQ(visible().size(), 6U) << "an event that leaves the flag accepts every record";
}

}  // namespace
