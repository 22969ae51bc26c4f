/*
 * Tests navigation, bookmarks, control notification and editing of the dataset framework over
 * in-memory rows whose Nr field counts up from 1. The helper walk collects the Nr values in order,
 * and a counting_link attached through a TDataSource tallies the events a control would receive
 * and sets how many records are buffered. The last test runs one scenario on two kinds of dataset
 * and compares what First finds and how many records it reads.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/db/tests/Helpers.h"
#include "platform/db/tests/TestData.h"

using dbtest::numbered;
using dbtest::walk;

TEST(DataSetNavigation, WalkVisitsEveryRecordOnceInBothDirections) {
  auto ds = numbered(1000);
  std::vector<int> expected(1000);
  for (int i = 0; i < 1000; ++i) expected[static_cast<size_t>(i)] = i + 1;
  EXPECT_EQ(walk(*ds), expected);

  std::vector<int> backwards;
  ds->Last();
  // Bof turns true only when Prior finds nothing before the first record, so record 1 is still
  // collected.
  while (!ds->Bof()) {
    backwards.push_back(ds->FieldByName("Nr").AsInteger());
    ds->Prior();
  }
  EXPECT_EQ(backwards, std::vector<int>(expected.rbegin(), expected.rend()));
  EXPECT_EQ(ds->RecordCount(), 1000);
}

TEST(DataSetNavigation, RingOfBuffersKeepsOrderForEveryBufferCount) {
  // The counts run from a single buffer to more buffers than the 25 records, so the window has to
  // shift in some rounds and holds everything in the last.
  for (const int buffers : {1, 2, 3, 7, 40}) {
    SCOPED_TRACE(buffers);
    auto ds = numbered(25);
    TDataSource source;
    source.SetDataSet(ds.get());
    dbtest::counting_link link;
    link.SetBufferCount(buffers);
    link.SetDataSource(&source);
    std::vector<int> expected;
    for (int i = 1; i <= 25; ++i) expected.push_back(i);
    EXPECT_EQ(walk(*ds), expected);
    // Jumps in both directions land on the record they count to.
    ds->First();
    // MoveBy returns the steps really taken, with their sign. From 1 ten steps reach 11 and four
    // back reach 7; of the 100 asked for only 18 are left to 25, and on the way back 24 to 1.
    EXPECT_EQ(ds->MoveBy(10), 10);
    EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 11);
    EXPECT_EQ(ds->MoveBy(-4), -4);
    EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 7);
    EXPECT_EQ(ds->MoveBy(100), 18);
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 25);
    EXPECT_EQ(ds->MoveBy(-100), -24);
    EXPECT_TRUE(ds->Bof());
    EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 1);
    // The link's window holds the active record.
    ds->MoveBy(12);
    EXPECT_GE(link.ActiveRecord(), 0);
    EXPECT_LT(link.ActiveRecord(), link.RecordCount());
    // Setting the link to the record it already stands on must not change what the fields read.
    link.SetActiveRecord(link.ActiveRecord());
    EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 13);
    // Editing in the middle of a full ring.
    ds->Edit();
    ds->FieldByName("Name").SetAsString("Mitte");
    ds->Post();
    EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 13);
    ds->Last();
    // Inserts in front of the last record, but the store puts new rows at its end, so 26 is
    // expected last in the walk.
    ds->Insert();
    ds->FieldByName("Nr").SetAsInteger(26);
    ds->Post();
    expected.push_back(26);
    EXPECT_EQ(walk(*ds), expected);
  }
}

TEST(DataSetNavigation, EmptyDatasetAndRecordNumbers) {
  auto ds = numbered(0);
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Bof());
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->RecordCount(), 0);
  // A field of an empty dataset reads as null instead of throwing.
  EXPECT_TRUE(ds->FieldByName("Nr").IsNull());
  ds->Insert();
  EXPECT_FALSE(ds->IsEmpty());
  // A record being inserted has no place in the store yet and therefore no number.
  EXPECT_EQ(ds->RecNo(), -1);
  ds->Cancel();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_THROW(ds->Delete(), EDatabaseError);

  auto full = numbered(30);
  full->SetRecNo(17);
  EXPECT_EQ(full->FieldByName("Nr").AsInteger(), 17);
  EXPECT_EQ(full->RecNo(), 17);
  full->Last();
  EXPECT_EQ(full->RecNo(), 30);
}

TEST(DataSetNavigation, DeleteLeavesTheFollowingRecordOrTheNewLast) {
  auto ds = numbered(4);
  ds->MoveBy(1);
  ds->Delete();
  // Record 2 is deleted and 3 takes its place. Deleting 4 afterwards leaves nothing behind it, so
  // the dataset steps back to 3.
  EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 3);
  ds->Last();
  ds->Delete();
  EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 3);
  EXPECT_EQ(walk(*ds), (std::vector<int>{1, 3}));
}

TEST(DataSetBookmarks, RoundTripAfterDeletesElsewhere) {
  auto ds = numbered(1000);
  std::vector<std::pair<int, TBookmark>> marks;
  for (const int nr : {10, 500, 990}) {
    // Record number and Nr still agree here because nothing has been deleted.
    ds->SetRecNo(nr);
    marks.emplace_back(nr, ds->GetBookmark());
  }
  ds->SetRecNo(250);
  const TBookmark doomed = ds->GetBookmark();
  // Delete records 1..5, 250 and 600..610.
  ds->First();
  // After each delete the next record becomes the active one, so five calls on the first record
  // remove 1 to 5.
  for (int i = 0; i < 5; ++i) ds->Delete();
  // Searches by value: with five records gone, Nr 250 is now record number 245.
  ASSERT_TRUE(ds->Locate("Nr", 250, 0));
  ds->Delete();
  ASSERT_TRUE(ds->Locate("Nr", 600, 0));
  for (int i = 0; i < 11; ++i) ds->Delete();
  // 5 from the start, 1 in the middle and 11 from 600 to 610.
  EXPECT_EQ(ds->RecordCount(), 1000 - 17);

  for (const auto& [nr, bookmark] : marks) {
    EXPECT_TRUE(ds->BookmarkValid(bookmark));
    ds->GotoBookmark(bookmark);
    EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), nr);
    EXPECT_EQ(ds->GetBookmark(), bookmark);
  }
  EXPECT_LT(ds->CompareBookmarks(marks[0].second, marks[1].second), 0);
  EXPECT_GT(ds->CompareBookmarks(marks[2].second, marks[1].second), 0);
  EXPECT_EQ(ds->CompareBookmarks(marks[1].second, marks[1].second), 0);
  // An empty bookmark sorts before one that points to a record.
  EXPECT_GT(ds->CompareBookmarks(marks[1].second, TBookmark()), 0);
  EXPECT_LT(ds->CompareBookmarks(TBookmark(), marks[1].second), 0);

  EXPECT_FALSE(ds->BookmarkValid(doomed));
  // Starts from a known record, so that the last check can show that neither the failed jump nor
  // the cancelled insert has moved the dataset off 500.
  ds->GotoBookmark(marks[1].second);
  EXPECT_THROW(ds->GotoBookmark(doomed), EDatabaseError);
  ds->Insert();
  // The new record has no stored row a bookmark could name.
  EXPECT_TRUE(ds->GetBookmark().empty());
  ds->Cancel();
  EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 500);
}

TEST(DataSetControls, DisabledControlsHearNothingThenOneChange) {
  auto ds = numbered(1000);
  TDataSource source;
  source.SetDataSet(ds.get());
  dbtest::counting_link link;
  link.SetDataSource(&source);
  // Drops what the link heard while it was being connected.
  link.reset();

  ds->DisableControls();
  // Disabled twice on purpose: the calls are counted, and only the second EnableControls lets
  // events through again.
  ds->DisableControls();
  int visited = 0;
  ds->First();
  while (!ds->Eof()) {
    ++visited;
    ds->Next();
  }
  ds->First();
  ds->Edit();
  ds->FieldByName("Name").SetAsString("still");
  ds->Post();
  EXPECT_EQ(visited, 1000);
  ds->EnableControls();
  EXPECT_EQ(link.total(), 0) << "still disabled once";
  ds->EnableControls();
  // The whole walk, the edit and the post shrink to a single dataset change.
  EXPECT_EQ(link.dataset_changes, 1);
  EXPECT_EQ(link.total(), 1);

  // Enabled again: moves and edits are heard.
  link.reset();
  ds->Next();
  ds->Edit();
  ds->FieldByName("Name").SetAsString("laut");
  // Whether a move arrives as a scroll or as a dataset change is left open; it only has to be
  // heard.
  EXPECT_GT(link.scrolls + link.dataset_changes, 0);
  EXPECT_EQ(link.editing_changes, 1);
  EXPECT_GE(link.record_changes, 2);  // the edit starts, the field changes
  ds->Cancel();
}

TEST(DataSetEditing, AppendRecordTakesValuesInFieldOrder) {
  auto ds = numbered(2);
  int posts = 0;
  ds->BeforePost = [&](TDataSet&) { ++posts; };
  // Supplies Betrag for each new record before the values of AppendRecord go in, so 9.5 remains
  // where the call gives only two values and 1.25 replaces it where it gives three.
  ds->OnNewRecord = [](TDataSet& d) { d.FieldByName("Betrag").SetAsFloat(9.5); };
  ds->AppendRecord({3, "Drei"});
  EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 3);
  EXPECT_EQ(ds->FieldByName("Name").AsString(), "Drei");
  EXPECT_DOUBLE_EQ(ds->FieldByName("Betrag").AsFloat(), 9.5);
  ds->AppendRecord({4, TVariant(), 1.25});
  EXPECT_TRUE(ds->FieldByName("Name").IsNull());
  EXPECT_DOUBLE_EQ(ds->FieldByName("Betrag").AsFloat(), 1.25);
  EXPECT_EQ(posts, 2);
  EXPECT_EQ(walk(*ds), (std::vector<int>{1, 2, 3, 4}));
  // One value more than there are fields. The insert has already begun when the call fails, which
  // is why the state is checked and Cancel is needed.
  EXPECT_THROW(ds->AppendRecord({5, "x", 1.0, 45000.0, "zu viel"}), EDatabaseError);
  EXPECT_EQ(ds->State(), dsInsert) << "the refused record stays for correction";
  ds->Cancel();
  EXPECT_EQ(ds->StoredRows(), 4u);
}

namespace {

// Rows only the dataset itself changes, as a query's private copy of a
// result: First right after the open may take the records read ahead.
class rows_of_its_own : public TVectorDataSet {
 protected:
  bool RowsStayAsRead() const override { return true; }
};

struct first_seen {
  int nr;  // 0 when empty
  bool bof;
  bool eof;
  bool operator==(const first_seen&) const = default;
  // googletest finds this by name and uses it to print the value when a comparison fails.
  friend void PrintTo(const first_seen& s, std::ostream* os) {
    *os << "Nr " << s.nr << (s.bof ? " Bof" : "") << (s.eof ? " Eof" : "");
  }
};

}  // namespace

TEST(DataSetNavigation, FirstAfterTheOpenFindsWhatAReadFromTheFirstRecordFinds) {
  const struct {
    const char* what;
    int rows;
    int window;
    // What happens between Open and First. Changes made there must show in First even if the
    // records read at the open could have been reused.
    std::function<void(TDataSet&)> between;
  } cases[] = {
      {"nothing", 4, 1, [](TDataSet&) {}},
      {"nothing, no rows", 0, 1, [](TDataSet&) {}},
      {"nothing, a window of three", 4, 3, [](TDataSet&) {}},
      {"steps to the end", 4, 1, [](TDataSet& ds) { ds.MoveBy(10); }},
      {"a step within a window of three", 4, 3, [](TDataSet& ds) { ds.MoveBy(2); }},
      {"a filter set afterwards", 4, 1,
       [](TDataSet& ds) {
         // Lets only even numbers through, so the first of the four records becomes 2 and the one
         // read at the open is no longer right.
         ds.SetOnFilterRecord([](TDataSet& d, bool& accept) { accept = d.FieldByName("Nr").AsInteger() % 2 == 0; });
         ds.SetFiltered(true);
       }},
      {"the first record edited", 4, 1,
       [](TDataSet& ds) {
         ds.Edit();
         // First has to show 40, not the 1 that was read when the dataset opened.
         ds.FieldByName("Nr").SetAsInteger(40);
         ds.Post();
       }},
      {"a record inserted and cancelled", 4, 1,
       [](TDataSet& ds) {
         ds.Insert();
         ds.FieldByName("Nr").SetAsInteger(50);
         ds.Cancel();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<first_seen> seen;
    std::vector<int> reads;
    rows_of_its_own own;
    TVectorDataSet plain;
    // Both datasets go through the same steps, own at index 0 of seen and reads, plain at index 1.
    for (TVectorDataSet* ds : {static_cast<TVectorDataSet*>(&own), &plain}) {
      dbtest::define_customers(*ds);
      ds->Open();
      for (int i = 1; i <= c.rows; ++i) ds->AppendRecord({i, "K" + std::to_string(i)});
      // The rows survive the close; the second Open reads them with the link and its window
      // already attached.
      ds->Close();
      TDataSource source;
      source.SetDataSet(ds);
      dbtest::counting_link link;
      link.SetBufferCount(c.window);
      link.SetDataSource(&source);
      ds->Open();
      c.between(*ds);
      // Set to zero here so that only the reads made by First are counted.
      ds->reads = 0;
      ds->First();
      reads.push_back(ds->reads);
      seen.push_back({ds->IsEmpty() ? 0 : ds->FieldByName("Nr").AsInteger(), ds->Bof(), ds->Eof()});
      link.SetDataSource(nullptr);
      ds->Close();
    }
    // Taking records read ahead may save reads but must not change the record found, nor Bof and
    // Eof.
    EXPECT_EQ(seen[0], seen[1]);
    // With no rows the count stays 0 for either dataset, since only records really delivered are
    // counted.
    if (c.rows > 0) {
      EXPECT_GT(reads[1], 0) << "a dataset whose rows others may change reads them again";
    }
    // The wording of a case decides this check: only cases whose text begins with "nothing" must
    // do without reads.
    if (std::string(c.what).starts_with("nothing")) {
      EXPECT_EQ(reads[0], 0) << "the records read ahead at the open stand";
    }
  }
}
