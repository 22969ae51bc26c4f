// Steps through a filtered view in index order go on from the record the
// cursor stands on, also when it was moved there by a bookmark or the table
// changed since the last step.

#include <gtest/gtest.h>

#include <vector>

#include "engine/access/VDRTable.h"
#include "engine/access/tests/engine_database.h"
#include "engine/storage/records/VDRRecordBitmap.h"
#include "engine/storage/tables/VDRCursor.h"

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

}  // namespace
