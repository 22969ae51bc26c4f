// The buffer ring against a plain model of the rows: after every step of a
// long fixed sequence of moves and edits, the active record, the record
// number and every record a data link shows must be where the model says.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/db/tests/Helpers.h"
#include "platform/db/tests/TestData.h"

namespace {

// The expected state, kept with plain vector operations so that it shares no logic with the ring.
// While rows is not empty, the steps keep index between 0 and rows.size() - 1.
struct model {
  std::vector<int> rows;  // Nr in stored order
  int index = 0;          // the active row
};

void check(TVectorDataSet& ds, dbtest::counting_link& link, const model& m, int buffers) {
  const int n = static_cast<int>(m.rows.size());
  ASSERT_EQ(ds.IsEmpty(), n == 0);
  if (n == 0) return;
  ASSERT_EQ(ds.FieldByName("Nr").AsInteger(), m.rows[static_cast<size_t>(m.index)]);
  ASSERT_EQ(ds.RecNo(), m.index + 1);
  ASSERT_EQ(link.RecordCount(), std::min(buffers, n));
  const int active = link.ActiveRecord();
  ASSERT_GE(active, 0);
  ASSERT_LT(active, link.RecordCount());
  // The window shows consecutive rows around the active one.
  for (int row = 0; row < link.RecordCount(); ++row) {
    link.SetActiveRecord(row);
    // The active row sits at position active of the window, so with index 6 and active 2 the
    // window's row 0 must show model row 4.
    const int want = m.index - active + row;
    ASSERT_GE(want, 0);
    ASSERT_LT(want, n);
    ASSERT_EQ(ds.FieldByName("Nr").AsInteger(), m.rows[static_cast<size_t>(want)]);
  }
  // Reading the other rows moved the link's active record; it goes back so that the check leaves
  // the window as it found it.
  link.SetActiveRecord(active);
}

TEST(BufferRing, FollowsTheModelThroughMovesAndEdits) {
  for (const int buffers : {1, 2, 3, 4, 9}) {
    SCOPED_TRACE(buffers);
    auto ds = dbtest::numbered(12);
    TDataSource source;
    source.SetDataSet(ds.get());
    dbtest::counting_link link;
    link.SetBufferCount(buffers);
    link.SetDataSource(&source);
    model m;
    for (int i = 1; i <= 12; ++i) m.rows.push_back(i);
    int next_nr = 13;
    std::vector<std::pair<int, TBookmark>> marks;
    // The generator restarts with the same seed for each ring size, and the draws depend on the
    // model alone, so all sizes replay the same steps.
    std::mt19937 rng(1234);
    for (int step = 0; step < 600; ++step) {
      const int n = static_cast<int>(m.rows.size());
      const int op = static_cast<int>(rng() % 10);
      SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
      switch (op) {
        case 0:
          ds->First();
          m.index = 0;
          break;
        case 1:
          ds->Last();
          m.index = std::max(n - 1, 0);
          break;
        case 2:
        case 3: {
          const int k = static_cast<int>(rng() % 11) - 5;
          const int moved = ds->MoveBy(k);
          // MoveBy stops at the ends and answers the distance really moved: from index 10 of 12
          // rows, k = 5 gives target 11 and a result of 1. An empty set is kept away from clamp,
          // whose upper bound would be -1.
          const int target = n == 0 ? 0 : std::clamp(m.index + k, 0, n - 1);
          EXPECT_EQ(moved, target - m.index);
          m.index = target;
          break;
        }
        case 4:
          if (rng() % 2 == 0) {
            ds->Append();
          } else {
            ds->Insert();
          }
          ds->FieldByName("Nr").SetAsInteger(next_nr);
          ds->Post();
          // The model puts the posted row at the end after Insert as well as after Append,
          // wherever the active row was.
          m.rows.push_back(next_nr++);
          m.index = static_cast<int>(m.rows.size()) - 1;
          break;
        case 5:
          // Deleting stops below four rows, so the set shrinks to three at the least and does not
          // run empty.
          if (n == 0 || n < 4) break;
          ds->Delete();
          m.rows.erase(m.rows.begin() + m.index);
          // The row after the deleted one moves up into its index; if the last row went, the new
          // last one becomes active.
          m.index = std::min(m.index, static_cast<int>(m.rows.size()) - 1);
          break;
        case 6:
          if (n == 0) break;
          ds->Edit();
          ds->FieldByName("Name").SetAsString("S" + std::to_string(step));
          ds->Post();
          break;
        case 7:
          ds->Insert();
          ds->Cancel();
          break;
        case 8:
          if (n == 0) break;
          marks.emplace_back(m.rows[static_cast<size_t>(m.index)], ds->GetBookmark());
          break;
        case 9: {
          if (marks.empty()) break;
          const auto& [nr, bookmark] = marks[rng() % marks.size()];
          // Numbers come from the rising next_nr and are not reused, so a missing one means that
          // the marked row was deleted and its bookmark must be invalid.
          const auto it = std::find(m.rows.begin(), m.rows.end(), nr);
          if (it == m.rows.end()) {
            EXPECT_FALSE(ds->BookmarkValid(bookmark));
            break;
          }
          ds->GotoBookmark(bookmark);
          m.index = static_cast<int>(it - m.rows.begin());
          break;
        }
      }
      check(*ds, link, m, buffers);
      // A failed ASSERT inside check leaves only that function; without this test the loop would
      // go on from a broken state.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace
