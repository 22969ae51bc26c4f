// Steps through a filtered view in index order go on from the record the
// cursor stands on, also when it was moved there by a bookmark or the table
// changed since the last step.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/access/VDRTable.h"
#include "engine/access/tests/engine_database.h"
#include "engine/storage/records/VDRRecordBitmap.h"
#include "engine/storage/tables/VDRCursor.h"
#include "engine/storage/tables/VDRTableData.h"

namespace {

constexpr int kRows = 60;
constexpr int kGroups = 6;
constexpr const char* kVisible = "Nr < 30";

class RestrictedViewSteps : public EngineDatabase {
 protected:
  void SetUp() override {
    EngineDatabase::SetUp();
    bind(table_, "Schritte");
    table_.AdvFieldDefs().Add("Nr", aftInteger, 0, false);
    table_.AdvFieldDefs().Add("Grp", aftInteger, 0, false);
    table_.AdvIndexDefs().Add("ByGrp", "Grp", 0);
    table_.AdvIndexDefs().Add("ByNr", "Nr", 0);
    table_.CreateTable();
    table_.Open();
    for (int nr = 0; nr < kRows; ++nr) append(table_, nr, nr % kGroups);
    table_.SetIndexName("ByGrp");
    // The visible records in index order, read without a filter.
    for (table_.First(); !table_.Eof(); table_.Next())
      if (nr() < 30) expected_.push_back(nr());
    table_.SetFilterText(kVisible);
    table_.SetFiltered(true);
    // Counting builds the view's bitmap, so every step goes through it.
    ASSERT_EQ(table_.RecordCount(), static_cast<int64_t>(expected_.size()));
  }
  void TearDown() override {
    table_.Close();
    EngineDatabase::TearDown();
  }
  static void append(TVDRTable& Table, int Nr, int Group) {
    Table.Append();
    Table.FieldByName("Nr").SetAsInteger(Nr);
    Table.FieldByName("Grp").SetAsInteger(Group);
    Table.Post();
  }
  int nr() const { return table_.FieldByName("Nr").AsInteger(); }
  // Onto the visible record at Index by steps from the first.
  void step_to(size_t Index) {
    table_.First();
    for (size_t k = 0; k < Index; ++k) table_.Next();
    ASSERT_EQ(nr(), expected_[Index]);
    ASSERT_TRUE(table_.Handle()->FRecordBitmap->Active());
  }
  // The records the steps from here give, to the end.
  std::vector<int> rest() {
    std::vector<int> numbers;
    for (table_.Next(); !table_.Eof(); table_.Next()) numbers.push_back(nr());
    return numbers;
  }
  std::vector<int> expected_after(size_t Index) const {
    return {expected_.begin() + static_cast<std::ptrdiff_t>(Index) + 1, expected_.end()};
  }

  TVDRTable table_;
  std::vector<int> expected_;
};

TEST_P(RestrictedViewSteps, WalkGivesTheVisibleRecordsInIndexOrder) {
  ASSERT_EQ(expected_.size(), 30u);
  step_to(0);
  EXPECT_EQ(rest(), expected_after(0));
}

TEST_P(RestrictedViewSteps, StepAfterABookmarkGoesOnFromTheBookmarkedRecord) {
  step_to(20);
  const TBookmark mark = table_.GetBookmark();
  step_to(3);
  table_.GotoBookmark(mark);
  ASSERT_EQ(nr(), expected_[20]);
  EXPECT_EQ(rest(), expected_after(20));
  // And backwards from a record the steps did not land on last.
  step_to(7);
  table_.GotoBookmark(mark);
  table_.Prior();
  EXPECT_EQ(nr(), expected_[19]);
}

// A hidden record stored before the current one in the index moves the
// current one's place; the next step must not start from the old place.
TEST_P(RestrictedViewSteps, StepAfterAChangeByAnotherComponentGoesOnFromTheRecord) {
  const size_t at = 12;  // the third visible record of group 2
  step_to(at);
  ASSERT_EQ(nr() % kGroups, 2);
  TVDRTable other;
  bind(other, "Schritte");
  other.Open();
  for (int k = 0; k < 3; ++k) append(other, 100 + k, 0);
  other.Close();
  ASSERT_EQ(table_.RecordCount(), static_cast<int64_t>(expected_.size()));
  EXPECT_EQ(rest(), expected_after(at));
}

INSTANTIATE_TEST_SUITE_P(Engines, RestrictedViewSteps, testing::Values(true, false), engine_name);

// A filtered view of no, one, or a few hundred records (around the count
// where the view's list of hits becomes a map of the whole table), in
// record order and in index order: every way through it gives the
// matching records, also after another component added and removed some.
class FilteredViewSizes : public EngineDatabase {
 protected:
  static constexpr int kTableRows = 320;
  struct row {
    int Nr, Rank;
  };
  static void append(TVDRTable& Table, const row& Row) {
    Table.Append();
    Table.FieldByName("Nr").SetAsInteger(Row.Nr);
    Table.FieldByName("Rang").SetAsInteger(Row.Rank);
    Table.Post();
  }
  static int nr(const TVDRTable& Table) { return Table.FieldByName("Nr").AsInteger(); }
  static std::vector<int> forward(TVDRTable& Table) {
    std::vector<int> numbers;
    for (Table.First(); !Table.Eof(); Table.Next()) numbers.push_back(nr(Table));
    return numbers;
  }
  // By Prior from Last, given in forward order.
  static std::vector<int> backward(TVDRTable& Table) {
    std::vector<int> numbers;
    for (Table.Last(); !Table.Bof(); Table.Prior()) numbers.insert(numbers.begin(), nr(Table));
    return numbers;
  }
  static void expect_view(TVDRTable& Table, const std::vector<int>& Expected) {
    ASSERT_EQ(forward(Table), Expected);
    ASSERT_EQ(backward(Table), Expected);
    ASSERT_EQ(Table.RecordCount(), static_cast<int64_t>(Expected.size()));
    if (Expected.empty()) return;
    for (const size_t at : {size_t{0}, Expected.size() / 2, Expected.size() - 1}) {
      Table.SetRecNo(static_cast<int64_t>(at) + 1);
      ASSERT_EQ(nr(Table), Expected[at]) << "record number " << at + 1;
      ASSERT_EQ(Table.RecNo(), static_cast<int64_t>(at) + 1);
    }
    const size_t middle = Expected.size() / 2;
    Table.SetRecNo(static_cast<int64_t>(middle) + 1);
    const TBookmark mark = Table.GetBookmark();
    Table.First();
    Table.GotoBookmark(mark);
    ASSERT_EQ(nr(Table), Expected[middle]);
    Table.Next();
    if (middle + 1 < Expected.size()) ASSERT_EQ(nr(Table), Expected[middle + 1]);
    else ASSERT_TRUE(Table.Eof());
  }
};

TEST_P(FilteredViewSizes, EveryWayThroughTheViewGivesTheMatchingRecords) {
  TVDRTable table;
  bind(table, "Sicht");
  table.AdvFieldDefs().Add("Nr", aftInteger, 0, false);
  table.AdvFieldDefs().Add("Rang", aftInteger, 0, false);
  table.AdvIndexDefs().Add("ByNr", "Nr", 0);
  table.CreateTable();
  table.Open();
  // Numbers fall as records are added, so index order is the reverse of
  // record order; "Rang < n" picks n records spread over the whole table.
  if (database_) database_->StartTransaction();
  for (int k = 0; k < kTableRows; ++k) append(table, {10 * (kTableRows - k), k * 7 % kTableRows});
  if (database_) database_->Commit(true);
  TVDRTable other;
  other.SetDatabaseName(table.DatabaseName());
  other.SetTableName(table.TableName());
  int added = 0;
  for (const int hits : {0, 1, 256, 257, 300}) {
    for (const bool by_index : {false, true}) {
      SCOPED_TRACE(std::to_string(hits) + (by_index ? " hits, index order" : " hits, record order"));
      // The matching records of an unfiltered walk in the view's order.
      const auto view = [&] {
        TVDRTable plain;
        plain.SetDatabaseName(table.DatabaseName());
        plain.SetTableName(table.TableName());
        plain.SetIndexName(by_index ? "ByNr" : "");
        plain.Open();
        std::vector<int> numbers;
        for (plain.First(); !plain.Eof(); plain.Next())
          if (plain.FieldByName("Rang").AsInteger() < hits) numbers.push_back(nr(plain));
        plain.Close();
        return numbers;
      };
      table.SetFiltered(false);
      table.SetIndexName(by_index ? "ByNr" : "");
      table.SetFilterText("Rang < " + std::to_string(hits));
      table.SetFiltered(true);
      expect_view(table, view());

      // Another component adds a hit and removes the one the view shows
      // first; the open view follows.
      other.Open();
      append(other, {1 + added++, -1});
      const std::vector<int> before = view();
      ASSERT_TRUE(other.Locate("Nr", TVariant(static_cast<int64_t>(before.front())), {}));
      other.Delete();
      other.Close();
      const std::vector<int> after = view();
      ASSERT_EQ(after.size(), before.size() - 1);
      expect_view(table, after);
    }
  }
  table.Close();
}

INSTANTIATE_TEST_SUITE_P(Engines, FilteredViewSizes, testing::Values(true, false), engine_name);

// A whole table visited at once in an index's order, as a join reads its
// keys, gives the records in the order steps through that index give: over
// many index pages, with runs of equal keys, by a descending index and a
// text key, and after deletes thinned out the index.
class WholeTableVisit : public EngineDatabase {
 protected:
  static constexpr int kTableRows = 3000;

  static std::vector<int> stepped(TVDRTable& Table) {
    std::vector<int> numbers;
    for (Table.First(); !Table.Eof(); Table.Next()) numbers.push_back(Table.FieldByName("Nr").AsInteger());
    return numbers;
  }
  static std::vector<int> visited(TVDRTable& Table) {
    TVDRCursor& cursor = *Table.Handle();
    std::vector<int> numbers;
    TVDRVariant value(bftUnknown);
    cursor.InternalFirst();
    const bool whole = cursor.FTableData->VisitVisibleRecords(cursor, [&] {
      cursor.GetFieldValue(value, 0, true);
      numbers.push_back(value.AsInteger());
    });
    EXPECT_TRUE(whole);
    return numbers;
  }
};

TEST_P(WholeTableVisit, GivesTheRecordsInTheOrderOfStepsThroughTheIndex) {
  TVDRTable table;
  bind(table, "Ganz");
  table.AdvFieldDefs().Add("Nr", aftInteger, 0, false);
  table.AdvFieldDefs().Add("Grp", aftInteger, 0, false);
  table.AdvFieldDefs().Add("Name", aftString, 20, false);
  table.AdvIndexDefs().Add("ByGrp", "Grp", 0);
  table.AdvIndexDefs().Add("ByNrDown", "Nr", TIndexOptions{ixDescending});
  table.AdvIndexDefs().Add("ByName", "Name", 0);
  table.CreateTable();
  table.Open();
  if (database_) database_->StartTransaction();
  for (int k = 0; k < kTableRows; ++k) {
    table.Append();
    table.FieldByName("Nr").SetAsInteger(k);
    table.FieldByName("Grp").SetAsInteger(k * 7 % 13);
    table.FieldByName("Name").SetAsString("N" + std::to_string(k * 37 % kTableRows));
    table.Post();
  }
  if (database_) database_->Commit(true);
  for (const bool thinned : {false, true}) {
    if (thinned) {
      // Most records of the first thousand go, so whole index pages empty.
      table.SetIndexName("");
      for (table.First(); !table.Eof();) {
        const int nr = table.FieldByName("Nr").AsInteger();
        if (nr < 1000 && nr % 10 != 0) table.Delete();
        else table.Next();
      }
    }
    for (const char* index : {"ByGrp", "ByNrDown", "ByName"}) {
      SCOPED_TRACE(std::string(index) + (thinned ? ", thinned" : ""));
      table.SetIndexName(index);
      const std::vector<int> expected = stepped(table);
      ASSERT_EQ(expected.size(), thinned ? size_t{kTableRows - 900} : size_t{kTableRows});
      EXPECT_EQ(visited(table), expected);
    }
  }
  table.Close();
}

// A filtered view visited at once in its index's order, its records found
// through the filter's own index or by reading every one: each record comes
// in the order steps give, with its own values, ties of the order's key too.
TEST_P(WholeTableVisit, AFilteredViewGivesItsRecordsInTheIndexOrderWithTheirOwnValues) {
  TVDRTable table;
  bind(table, "Gefiltert");
  table.AdvFieldDefs().Add("Nr", aftInteger, 0, false);
  table.AdvFieldDefs().Add("Grp", aftInteger, 0, false);
  table.AdvFieldDefs().Add("Name", aftString, 30, false);
  table.AdvIndexDefs().Add("ByNr", "Nr", 0);
  table.AdvIndexDefs().Add("ByGrp", "Grp", 0);
  table.AdvIndexDefs().Add("ByName", "Name", 0);
  table.CreateTable();
  table.Open();
  if (database_) database_->StartTransaction();
  for (int k = 0; k < kTableRows; ++k) {
    table.Append();
    table.FieldByName("Nr").SetAsInteger(k);
    table.FieldByName("Grp").SetAsInteger(k * 7 % 13);
    // Names of every length up to the column's, so records differ in size.
    table.FieldByName("Name").SetAsString("N" + std::to_string(k * 37 % kTableRows) + std::string(k % 29, 'x'));
    table.Post();
  }
  if (database_) database_->Commit(true);
  const auto stepped_rows = [](TVDRTable& Table) {
    std::vector<std::string> rows;
    for (Table.First(); !Table.Eof(); Table.Next())
      rows.push_back(Table.FieldByName("Nr").AsString() + "|" + Table.FieldByName("Grp").AsString() + "|" +
                     Table.FieldByName("Name").AsString());
    return rows;
  };
  const auto visited_rows = [](TVDRTable& Table) {
    TVDRCursor& cursor = *Table.Handle();
    std::vector<std::string> rows;
    TVDRVariant nr(bftUnknown), grp(bftUnknown), name(bftUnknown);
    cursor.InternalFirst();
    const bool whole = cursor.FTableData->VisitVisibleRecords(cursor, [&] {
      cursor.GetFieldValue(nr, 0, true);
      cursor.GetFieldValue(grp, 1, true);
      cursor.GetFieldValue(name, 2, true);
      rows.push_back(std::to_string(nr.AsInteger()) + "|" + std::to_string(grp.AsInteger()) + "|" + name.AsAnsiString());
    });
    EXPECT_TRUE(whole);
    return rows;
  };
  for (const char* filter : {"Nr >= 500 AND Nr < 1700", "Grp = 4", "Name >= 'N2' AND Name < 'N3'", "Nr + 0 < 40"}) {
    for (const char* index : {"ByGrp", "ByName", "ByNr"}) {
      SCOPED_TRACE(std::string(filter) + " by " + index);
      table.SetFiltered(false);
      table.SetIndexName(index);
      table.SetFilterText(filter);
      table.SetFiltered(true);
      const std::vector<std::string> expected = stepped_rows(table);
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(visited_rows(table), expected);
    }
  }
  table.Close();
}

INSTANTIATE_TEST_SUITE_P(Engines, WholeTableVisit, testing::Values(true, false), engine_name);

}  // namespace
