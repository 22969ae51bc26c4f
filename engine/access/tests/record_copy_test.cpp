// The dataset's record copy engine between in-memory datasets of the
// platform: progress steps, missing fields, failing posts, a stop by the
// progress handler and unreadable source records.

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRError.h"
#include "platform/db/FieldTypes.h"
#include "platform/db/testing/VectorDataSet.h"

namespace {

// The tests copy small in-memory datasets through a table component that lends the copy only its
// engine and its table name for log texts. The fixture's copy method collects every reported
// percentage and can ask for a stop at a chosen call, while the log and the continue flag stay in
// the fixture for the test to check. Faults are injected from outside: a hook of the destination
// makes one post fail, and a derived source refuses to deliver its second record. What arrived is
// then read back as the list of Nr values.
void define(TVectorDataSet& ds, bool with_betrag) {
  ds.FieldDefs().Add("Nr", ftInteger);
  ds.FieldDefs().Add("Name", ftString, 20);
  if (with_betrag) ds.FieldDefs().Add("Betrag", ftFloat);
}

// Leaves the dataset open with records numbered from 1; record 2, for instance, holds 2, "K2" and
// 5.0. A count of 0 gives an open, empty dataset.
void fill(TVectorDataSet& ds, int count) {
  define(ds, true);
  ds.Open();
  for (int i = 1; i <= count; ++i) {
    ds.Append();
    ds.FieldByName("Nr").SetAsInteger(i);
    ds.FieldByName("Name").SetAsString("K" + std::to_string(i));
    ds.FieldByName("Betrag").SetAsFloat(i * 2.5);
    ds.Post();
  }
}

std::vector<int> numbers(TDataSet& ds) {
  std::vector<int> result;
  for (ds.First(); !ds.Eof(); ds.Next()) result.push_back(ds.FieldByName("Nr").AsInteger());
  return result;
}

class RecordCopy : public testing::Test {
 protected:
  RecordCopy() { owner_.SetTableName("Kunden"); }
  bool copy(TDataSet& source, TDataSet& dest, bool ignore_errors, int32_t min = 0, int32_t max = 100) {
    return owner_.InternalCopyRecords(
        source, dest, log_, continue_, ignore_errors, false,
        [this](const void*, int32_t percent, bool& proceed) {
          progress_.push_back(percent);
          // The stop is asked for at exactly one call, counted by the percentages collected so
          // far. The default of -1 matches no count, so such a copy runs to its end.
          if (static_cast<int>(progress_.size()) == stop_after_) proceed = false;
        },
        min, max);
  }

  TVDRTable owner_;
  std::string log_;
  bool continue_ = true;
  std::vector<int32_t> progress_;
  int stop_after_ = -1;
};

TEST_F(RecordCopy, ProgressIsReportedInStepsOfTheRange) {
  struct progress_case {
    int records;
    int32_t min, max;
    std::vector<int32_t> first;
    size_t calls;
    int32_t last;
  };
  // With 100 records and a range of 0 to 100 there are 50 calls, one for every second record: 1,
  // 3, 5 and so on up to 99. A range of no width still gets its calls, ten times 7 here, and an
  // empty source gets none.
  const progress_case cases[] = {
      {100, 0, 100, {1, 3, 5}, 50, 99},
      {10, 7, 7, {7, 7, 7}, 10, 7},
      {1000, 0, 10, {0, 0, 1}, 34, 10},
      {0, 0, 100, {}, 0, 0},
  };
  for (const progress_case& c : cases) {
    SCOPED_TRACE(c.records);
    progress_.clear();
    TVectorDataSet source, dest;
    fill(source, c.records);
    define(dest, true);
    dest.Open();
    EXPECT_TRUE(copy(source, dest, false, c.min, c.max));
    // Must stop the test on a mismatch, because the next loop indexes progress_ without a check of
    // its own.
    ASSERT_EQ(progress_.size(), c.calls);
    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(progress_[i], c.first[i]);
    if (c.calls > 0) {
      EXPECT_EQ(progress_.back(), c.last);
    }
    EXPECT_EQ(dest.RecordCount(), c.records);
    EXPECT_EQ(log_, "");
  }
}

TEST_F(RecordCopy, FieldMissingInTheDestinationStaysEmptyWithoutLog) {
  TVectorDataSet source, dest;
  fill(source, 3);
  // The source is put on record 2 first. The copy must still start at record 1, and come back to
  // record 2 afterwards.
  source.First();
  source.Next();
  // The two sides differ both ways: the destination lacks Betrag, and the source lacks Ort.
  // Neither is an error.
  define(dest, false);
  dest.FieldDefs().Add("Ort", ftString, 10);
  dest.Open();
  EXPECT_TRUE(copy(source, dest, false));
  EXPECT_EQ(numbers(dest), (std::vector<int>{1, 2, 3}));
  // numbers() left the cursor at the end, so the first record has to be fetched again.
  dest.First();
  EXPECT_EQ(dest.FieldByName("Name").AsString(), "K1");
  EXPECT_TRUE(dest.FieldByName("Ort").IsNull());
  EXPECT_EQ(log_, "");
  EXPECT_EQ(source.FieldByName("Nr").AsInteger(), 2) << "the source returns to its record";
}

TEST_F(RecordCopy, FailingPostIsLoggedOrPassedOn) {
  for (const bool ignore : {true, false}) {
    SCOPED_TRACE(ignore);
    log_.clear();
    TVectorDataSet source, dest;
    fill(source, 3);
    define(dest, true);
    dest.Open();
    int posts = 0;
    // Only the second post fails. The counter runs on, so a copy that ignores errors still gets
    // record 3 in.
    dest.FailWhen = [&posts](const std::string& operation) {
      if (operation == "post" && ++posts == 2) throw std::runtime_error("Platte voll");
    };
    if (ignore) {
      EXPECT_FALSE(copy(source, dest, true));
      EXPECT_EQ(numbers(dest), (std::vector<int>{1, 3}));
    } else {
      EXPECT_THROW(copy(source, dest, false), std::runtime_error);
      EXPECT_EQ(numbers(dest), (std::vector<int>{1}));
    }
    EXPECT_EQ(dest.State(), dsBrowse) << "the failed record is cancelled";
    // The same text is expected in both rounds: the log entry is written even when the exception
    // goes on to the caller.
    EXPECT_EQ(log_, "Error copying table \"Kunden\". Record #2 was not imported due to error: Platte voll\r\n\r\n");
  }
}

TEST_F(RecordCopy, ProgressHandlerStopsTheCopy) {
  TVectorDataSet source, dest;
  fill(source, 100);
  define(dest, true);
  dest.Open();
  // Calls come at records 1, 3 and 5, so the third one finds five records already stored, and
  // these stay in the destination.
  stop_after_ = 3;
  EXPECT_FALSE(copy(source, dest, true));
  EXPECT_FALSE(continue_);
  EXPECT_EQ(dest.RecordCount(), 5);
  EXPECT_EQ(log_, "Terminated by User.\r\n");
}

// A source whose second record cannot be read by moving on; SetRecNo either
// reaches records by number or, like a store without numbers, does nothing.
class damaged_source : public TVectorDataSet {
 public:
  bool numbers_reach = true;

  // Record 2 is out of reach by number as well, so a copy gets past the damage only by asking for
  // record 3. With numbers_reach off that request returns without an error and without a move.
  void SetRecNo(int64_t value) override {
    if (value == 2) throw std::runtime_error("defekt");
    if (numbers_reach) TVectorDataSet::SetRecNo(value);
  }

 protected:
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool do_check) override {
    // Only the step forward from record 1 fails; later steps, such as the one from 3 to 4, work as
    // usual.
    if (mode == gmNext && State() == dsBrowse && RecNo() == 1) throw std::runtime_error("defekt");
    return TVectorDataSet::GetRecord(buffer, mode, do_check);
  }
};

TEST_F(RecordCopy, UnreadableRecordIsSkippedAndAStuckSourceStops) {
  for (const bool reach : {true, false}) {
    SCOPED_TRACE(reach);
    log_.clear();
    damaged_source source;
    source.numbers_reach = reach;
    fill(source, 4);
    TVectorDataSet dest;
    define(dest, true);
    dest.Open();
    const bool result = copy(source, dest, true);
    if (reach) {
      EXPECT_TRUE(result) << "a skipped record leaves the result as it was";
      EXPECT_EQ(numbers(dest), (std::vector<int>{1, 3, 4}));
      EXPECT_EQ(log_, "Record #2 corrupted and skipped.\r\n");
    } else {
      EXPECT_FALSE(result) << "records were left behind";
      EXPECT_EQ(numbers(dest), (std::vector<int>{1}));
    }
  }
}

}  // namespace
