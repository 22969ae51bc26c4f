// What the table component offers the SQL engine: a parsed condition run
// by the cursor, projections, finding or making an index for an order, and
// DISTINCT restrictions; each refused without a cursor.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/access/VDRSQLTables.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/sql/expr/VDRExpression.h"
#include "engine/storage/tables/VDRCursor.h"
#include "platform/rtl/StringList.h"

namespace {

TStringList list(const std::vector<std::string>& items) {
  TStringList result;
  for (const std::string& item : items) result.Add(item);
  return result;
}

// Gives each test an open table in the MEMORY database with twenty records, Nr 0 to 19. Ort
// repeats Bonn, Köln, Trier, which makes seven records each for Bonn and Köln and six for Trier.
class SQLServices : public testing::Test {
 protected:
  void SetUp() override {
    table_.SetDatabaseName("MEMORY");
    table_.SetTableName("SQLServices");
    table_.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
    table_.AdvFieldDefs().Add("Name", aftString, 20, false);
    table_.AdvFieldDefs().Add("Ort", aftString, 20, false);
    table_.AdvIndexDefs().Add("ByNr", "Nr", ixPrimary);
    table_.CreateTable();
    table_.Open();
    for (int nr = 0; nr < 20; ++nr) {
      table_.Append();
      table_.FieldByName("Nr").SetAsInteger(nr);
      // The names run against the numbers, from "Name 19" for Nr 0 down to "Name 0" for Nr 19, so
      // an order by name cannot be confused with the order by Nr.
      table_.FieldByName("Name").SetAsString("Name " + std::to_string(19 - nr));
      table_.FieldByName("Ort").SetAsString(nr % 3 == 0 ? "Bonn" : nr % 3 == 1 ? "Köln" : "Trier");
      table_.Post();
    }
  }
  // Deleting the table lets the next test create one of the same name.
  void TearDown() override { table_.DeleteTable(); }
  // Walks the table in its current order and under its current restriction, and leaves it at the
  // end. A test that needs a certain record afterwards has to go there itself.
  std::vector<std::string> column(const std::string& field) {
    std::vector<std::string> values;
    for (table_.First(); !table_.Eof(); table_.Next()) values.push_back(table_.FieldByName(field).AsString());
    return values;
  }

  TVDRTable table_;
};

TEST_F(SQLServices, ConditionRunByTheCursor) {
  TVDRExpression condition;
  // Of the numbers 3 to 8 the last part removes 3 and 6, which are multiples of 3 and so have
  // Bonn, and leaves 4, 5, 7 and 8.
  condition.ParseForFilter(*table_.Handle(), "Nr >= 3 AND Nr < 9 AND Ort <> 'Bonn'", false, false);
  table_.SetSQLFilter(&condition, nullptr, nullptr);
  EXPECT_EQ(column("Nr"), (std::vector<std::string>{"4", "5", "7", "8"}));
  EXPECT_EQ(table_.RecordCount(), 4);
  // The table was given the address of a local expression, so the filter is taken off before that
  // expression goes out of scope.
  table_.SetSQLFilter(nullptr, nullptr, nullptr);
  EXPECT_EQ(table_.RecordCount(), 20);
}

// The SQL engine's rows of a table that took a condition: no record is read
// as the condition is set, and whatever the statement asks first (a value,
// the end, a count, a bookmark, a step) sees the first visible record.
TEST_F(SQLServices, ConditionTakenReadsNothingUntilTheFirstStep) {
  struct condition_case {
    std::string text;
    std::vector<int> visible;
  };
  // Nr 7 leaves remainder 1 and so has Köln, which makes the third condition empty. Nr 25 lies
  // beyond the last record. Trier has remainder 2, which below 9 gives 2, 5 and 8.
  const std::vector<condition_case> cases = {
      {"Nr = 7", {7}},
      {"Nr = 7 AND Ort = 'Köln'", {7}},
      {"Nr = 7 AND Ort = 'Bonn'", {}},
      {"Nr = 25", {}},
      {"Nr >= 16", {16, 17, 18, 19}},
      {"Ort = 'Trier' AND Nr < 9", {2, 5, 8}},
  };
  // Reads Nr as field 0 of the current row. In some of the cases below this is the first read
  // after the condition was set.
  const auto nr = [](const vdr::table_rows& Rows) {
    TVDRVariant value;
    Rows.GetFieldValue(0, value);
    return value.AsInteger();
  };
  for (const condition_case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each number stands for a different first question to the rows: 0 for the end, 1 for the
    // count, 2 for a bookmark and 3 for a step.
    for (const int ask : {0, 1, 2, 3}) {
      TVDRExpression condition;
      condition.ParseForFilter(*table_.Handle(), c.text, false, false);
      vdr::table_rows rows(table_);
      // The table stands on a record that the condition hides.
      table_.SetSQLFilter(nullptr, nullptr, nullptr);
      table_.First();
      // This puts the table on Nr 1, which none of the conditions shows. A row taken from the old
      // position would therefore be noticed.
      table_.Next();
      ASSERT_TRUE(rows.TakeFilter(condition, nullptr));
      // Taking the condition only notes that a position is due. The record is looked for when the
      // first question comes.
      EXPECT_TRUE(table_.PositionPending());
      std::vector<int> seen;
      switch (ask) {
        case 0:
          // The test for the end comes before any read and must itself find the first visible
          // record.
          for (; !rows.Eof(); rows.Next()) seen.push_back(static_cast<int>(nr(rows)));
          break;
        case 1:
          EXPECT_EQ(rows.RecordCount(), static_cast<int64_t>(c.visible.size()));
          // The count must not disturb the walk that follows, which starts afresh with First.
          EXPECT_EQ(rows.IsEmpty(), c.visible.empty());
          for (rows.First(); !rows.Eof(); rows.Next()) seen.push_back(static_cast<int>(nr(rows)));
          break;
        case 2: {
          // An empty result has no record to mark, so here only the end is checked.
          if (c.visible.empty()) {
            EXPECT_TRUE(rows.Eof());
            break;
          }
          const vdr::bookmark first = rows.GetBookmark();
          // Runs to the end first, so that the return by bookmark has to undo a real change of
          // position.
          for (rows.Next(); !rows.Eof(); rows.Next()) {}
          rows.GotoBookmark(first);
          seen.push_back(static_cast<int>(nr(rows)));
          for (rows.Next(); !rows.Eof(); rows.Next()) seen.push_back(static_cast<int>(nr(rows)));
          break;
        }
        default:
          // A step from the record not read yet leaves the first behind.
          for (rows.Next(); !rows.Eof(); rows.Next()) seen.push_back(static_cast<int>(nr(rows)));
          // The step passes over the first visible record, so its number is put back for the
          // comparison. With "Nr >= 16" the loop sees 17, 18 and 19, and 16 is added in front. Had
          // the step stopped at 16, it would appear twice.
          if (!c.visible.empty()) seen.insert(seen.begin(), c.visible.front());
          break;
      }
      EXPECT_EQ(seen, c.visible) << "ask " << ask;
      // The condition belongs to this pass of the loop, so the table must let go of it before the
      // pass ends.
      table_.SetSQLFilter(nullptr, nullptr, nullptr);
    }
  }
}

TEST_F(SQLServices, FindOrCreateIndexAndIndexExists) {
  std::string index;
  // Starts as true so that the false expected below must come from the call.
  bool created = true;
  table_.FindOrCreateIndex(list({"Nr"}), list({"ASC"}), index, created, list({"CASE"}));
  EXPECT_EQ(index, "ByNr");
  EXPECT_FALSE(created);

  EXPECT_FALSE(table_.IndexExists(list({"Name"}), list({"DESC"}), list({"CASE"})));
  table_.FindOrCreateIndex(list({"Name"}), list({"DESC"}), index, created, list({"CASE"}));
  EXPECT_TRUE(created);
  EXPECT_TRUE(table_.IndexExists(list({"Name"}), list({"DESC"}), list({"CASE"})));
  // An index counts for its own direction only, so the descending one does not answer a request
  // for ascending order.
  EXPECT_FALSE(table_.IndexExists(list({"Name"}), list({"ASC"}), list({"CASE"})));
  table_.SetIndexName(index);
  // Names compare as text, character by character. "Name 9" is greater than "Name 19" because 9
  // comes after 1, so it leads in descending order.
  EXPECT_EQ(column("Name").front(), "Name 9");
}

// ExistingIndex names what FindOrCreateIndex would find, and makes nothing
// where that would make an index.
TEST_F(SQLServices, ExistingIndexNamesWithoutMaking) {
  std::string made;
  bool created = false;
  table_.FindOrCreateIndex(list({"Name"}), list({"DESC"}), made, created, list({"CASE"}));
  ASSERT_TRUE(created);
  struct row {
    std::vector<std::string> fields, order;
    // The name of the index that serves the order, or nothing if there is none.
    std::optional<std::string> expected;
  };
  const std::vector<row> rows = {
      {{"Nr"}, {"ASC"}, "ByNr"},
      {{"Name"}, {"DESC"}, made},
      {{"Name"}, {"ASC"}, std::nullopt},
      {{"Ort"}, {"ASC"}, std::nullopt},
  };
  // Counted before the questions, because an index made by mistake would show only in this number
  // and not in the answers.
  const int32_t indexes = table_.Handle()->GetIndexDefs().GetCount();
  for (const row& r : rows) {
    const std::string what = r.fields.front() + " " + r.order.front();
    EXPECT_EQ(table_.ExistingIndex(list(r.fields), list(r.order), list({"CASE"})), r.expected) << what;
    // Both questions must agree, the one with a name and the other with yes or no.
    EXPECT_EQ(table_.IndexExists(list(r.fields), list(r.order), list({"CASE"})), r.expected.has_value()) << what;
  }
  EXPECT_EQ(table_.Handle()->GetIndexDefs().GetCount(), indexes) << "an index was made";
}

// The component answers from its copy of the index definitions; an index
// another component adds or drops in between is seen at the next question.
TEST_F(SQLServices, FindingAnIndexSeesIndexesOthersAddedOrDropped) {
  TVDRTable other;
  other.SetDatabaseName("MEMORY");
  other.SetTableName("SQLServices");
  other.Open();
  std::string index;
  bool created = true;
  // This first question is asked while ByNr is the only index, so table_ holds definitions that
  // the next step makes out of date.
  EXPECT_FALSE(table_.IndexExists(list({"Ort"}), list({"ASC"}), list({"CASE"})));
  EXPECT_EQ(table_.Handle()->GetIndexDefs().GetCount(), 1);

  other.AddIndex("ByOrt", "Ort", TIndexOptions{});
  EXPECT_EQ(table_.ExistingIndex(list({"Ort"}), list({"ASC"}), list({"CASE"})), "ByOrt");
  EXPECT_TRUE(table_.IndexExists(list({"Ort"}), list({"ASC"}), list({"CASE"})));
  table_.FindOrCreateIndex(list({"Ort"}), list({"ASC"}), index, created, list({"CASE"}));
  EXPECT_EQ(index, "ByOrt");
  EXPECT_FALSE(created);
  // The question also brought the cursor's own definitions up to date, which the choice of the
  // index by name below builds on.
  EXPECT_NE(table_.Handle()->GetIndexDefs().GetIndexDefByName("ByOrt"), nullptr);
  table_.SetIndexName(index);
  EXPECT_EQ(column("Ort").front(), "Bonn");
  // Goes back to no named index, so that table_ does not use ByOrt when the other component
  // deletes it.
  table_.SetIndexName("");

  other.DeleteIndex("ByOrt");
  EXPECT_EQ(table_.ExistingIndex(list({"Ort"}), list({"ASC"}), list({"CASE"})), std::nullopt);
  EXPECT_FALSE(table_.IndexExists(list({"Ort"}), list({"ASC"}), list({"CASE"})));
  EXPECT_EQ(table_.Handle()->GetIndexDefs().GetIndexDefByName("ByOrt"), nullptr);
  table_.FindOrCreateIndex(list({"Ort"}), list({"ASC"}), index, created, list({"CASE"}));
  // The new index gets a name of its own and does not take over that of the dropped one.
  EXPECT_NE(index, "ByOrt");
  EXPECT_TRUE(created);
  // The index just made is found, not made again.
  std::string again;
  table_.FindOrCreateIndex(list({"Ort"}), list({"ASC"}), again, created, list({"CASE"}));
  EXPECT_EQ(again, index);
  EXPECT_FALSE(created);
  other.Close();
}

TEST_F(SQLServices, DistinctOfOneTableAndTakenOverByAnother) {
  // Keeps one record for each value of Ort, so the twenty records shrink to three, in ascending
  // order of Ort.
  table_.ApplyDistinct(list({"Ort"}), list({"ASC"}), list({"CASE"}));
  EXPECT_TRUE(table_.IsDistinctApplied());
  EXPECT_EQ(column("Ort"), (std::vector<std::string>{"Bonn", "Köln", "Trier"}));

  TVDRTable second;
  second.SetDatabaseName("MEMORY");
  second.SetTableName("SQLServices");
  second.Open();
  EXPECT_FALSE(second.IsDistinctApplied());
  // The second component has its own cursor and begins without a restriction. It takes over the
  // one already applied to table_ and does not have to name the fields again.
  second.ApplyDistinct(table_);
  EXPECT_TRUE(second.IsDistinctApplied());
  EXPECT_EQ(second.RecordCount(), 3);
}

TEST_F(SQLServices, ProjectionShowsListedFieldsUnderTheirAliases) {
  // The two lists are matched by position. Ort is shown as Stadt, and the empty alias leaves Nr
  // under its own name. The order of the list, not that of the table, decides the order of the
  // fields.
  table_.ApplyProjection(list({"Ort", "Nr"}), list({"Stadt", ""}));
  ASSERT_TRUE(table_.Active());
  ASSERT_EQ(table_.FieldCount(), 2);
  EXPECT_EQ(table_.Fields()[0].FieldName(), "Stadt");
  EXPECT_EQ(table_.Fields()[1].FieldName(), "Nr");
  table_.First();
  EXPECT_EQ(table_.FieldByName("Stadt").AsString(), "Bonn");
  // A projection narrows the fields and not the records, so repeated values of Ort still count one
  // by one.
  EXPECT_EQ(table_.RecordCount(), 20);
  // A field the table does not have leaves the dataset open as it was.
  EXPECT_THROW(table_.ApplyProjection(list({"Fehlt"}), list({""})), EVDRException);
  EXPECT_TRUE(table_.Active());
}

TEST_F(SQLServices, RefusedWithoutCursor) {
  // Closing the table takes its cursor away, which each of the calls below needs.
  table_.Close();
  std::string index;
  bool created = false;
  // Each entry pairs a call with the native error it must raise. IndexExists and ExistingIndex
  // share one number, while the other calls have their own.
  const std::vector<std::pair<int, std::function<void()>>> cases = {
      {10300, [&] { table_.SetSQLFilter(nullptr, nullptr, nullptr); }},
      {10320, [&] { table_.ApplyProjection(list({"Nr"}), list({""})); }},
      {10311, [&] { table_.FindOrCreateIndex(list({"Nr"}), list({"ASC"}), index, created, list({"CASE"})); }},
      {10514, [&] { table_.IndexExists(list({"Nr"}), list({"ASC"}), list({"CASE"})); }},
      {10514, [&] { table_.ExistingIndex(list({"Nr"}), list({"ASC"}), list({"CASE"})); }},
      {10319, [&] { table_.ApplyDistinct(list({"Nr"}), list({"ASC"}), list({"CASE"})); }},
      {10326, [&] { table_.IsDistinctApplied(); }},
  };
  for (const auto& [code, action] : cases) {
    try {
      action();
      // Records the failure and goes on, so one call that does not refuse does not hide the
      // results of the rest.
      ADD_FAILURE() << code << " not raised";
    } catch (const EVDRException& e) {
      EXPECT_EQ(e.NativeError(), code);
    }
  }
}

// The buffer a pooled component's scans read into is lent to one scan at a
// time, zeroed as a fresh one is and sized for the cursor that borrows it;
// a cursor whose records may hold BLOB values gets none and frees its own.
TEST_F(SQLServices, ScanRoomLendsOneZeroedBufferAtATime) {
  vdr::scan_room room;
  const TVDRCursor& cursor = *table_.Handle();
  // Taken from the cursor, since that is the size the room must lend, and used below as the limit
  // for filling and checking.
  const auto size = static_cast<size_t>(cursor.FRecordBufferSize);
  uint8_t* first = room.Lend(cursor);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(room.Lend(cursor), nullptr) << "a lent buffer is not lent again";
  // Fills the buffer with a value other than zero. Without that, the check for zeros below would
  // pass even if Lend cleared nothing.
  std::memset(first, 0xA5, size);
  room.Return();
  uint8_t* again = room.Lend(cursor);
  EXPECT_EQ(again, first) << "the room keeps its buffer";
  EXPECT_TRUE(std::all_of(again, again + size, [](uint8_t b) { return b == 0; })) << "what a scan left is cleared";
  room.Return();

  // The field lent tells whether a cursor on this table may borrow the buffer at all.
  struct other_table {
    const char* name;
    TVDRAdvancedFieldType type;
    int32_t size;
    bool lent;
  };
  // The wide table has one text of 200 characters where the fixture has two of 20, so the buffer
  // kept from before does not fit its records. The second table has a BLOB field and must get
  // nothing.
  for (const other_table& other : {other_table{"SQLServicesWide", aftString, 200, true},
                                   other_table{"SQLServicesBlob", aftBlob, 0, false}}) {
    SCOPED_TRACE(other.name);
    TVDRTable table;
    table.SetDatabaseName("MEMORY");
    table.SetTableName(other.name);
    table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
    table.AdvFieldDefs().Add("Inhalt", other.type, other.size, false);
    table.CreateTable();
    table.Open();
    const TVDRCursor& its = *table.Handle();
    uint8_t* lent = room.Lend(its);
    EXPECT_EQ(lent != nullptr, other.lent);
    if (lent != nullptr) {
      EXPECT_EQ(MemoryManager.GetMemoryBufferSize(lent), its.FRecordBufferSize) << "sized for the borrowing cursor";
      // Given back only if it was lent, and before the table it was sized for closes. If it stayed
      // lent, the next Lend would return null for that reason alone and the BLOB case would prove
      // nothing.
      room.Return();
    }
    table.Close();
    table.DeleteTable();
  }
}

}  // namespace
