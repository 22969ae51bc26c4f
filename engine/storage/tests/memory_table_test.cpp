// The in-memory database end to end: records, B-tree indexes, record
// numbers, uniqueness, and the record manager's slots and numbering.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/btree/VDRBTreeRecordIndex.h"
#include "engine/storage/database/VDRMemoryDatabaseData.h"
#include "engine/storage/records/VDRMemoryRecordManager.h"
#include "engine/storage/tables/VDRMemoryTableData.h"
#include "engine/storage/testing/TestEngine.h"
#include "engine/storage/tests/memory_fixture.h"

namespace {

using memory_test::memory_table;

std::string random_name(std::mt19937& Rng) {
  std::string s;
  const size_t length = 1 + Rng() % 25;  // some beyond the 20 indexed bytes
  while (s.size() < length) s.push_back(static_cast<char>('a' + Rng() % 3));
  return s;
}

TEST_F(memory_table, hundred_thousand_rows_in_two_index_orders_then_half_deleted) {
  std::mt19937 rng(7);
  const int32_t n = 100000;
  std::vector<int32_t> numbers(n);
  for (int32_t i = 0; i < n; ++i) numbers[i] = i * 3 + 1;
  std::shuffle(numbers.begin(), numbers.end(), rng);
  // slot -> (Nr, Name); slots follow insertion order
  std::vector<std::pair<int32_t, std::string>> rows;
  for (int32_t nr : numbers) {
    rows.emplace_back(nr, random_name(rng));
    cursor.Insert({std::to_string(nr), rows.back().second});
    ASSERT_EQ(cursor.FErrorCode, 0) << cursor.FErrorMessage;
  }
  ASSERT_EQ(cursor.GetRecordCount(), n);

  auto expected_order = [&](bool ByName) {
    std::vector<int32_t> slots;
    for (int32_t s = 0; s < static_cast<int32_t>(rows.size()); ++s)
      if (rows[s].first != 0) slots.push_back(s);
    std::stable_sort(slots.begin(), slots.end(), [&](int32_t a, int32_t b) {
      return ByName ? rows[a].second < rows[b].second : rows[a].first < rows[b].first;
    });
    std::vector<std::pair<int32_t, std::string>> out;
    for (int32_t s : slots) out.push_back(rows[s]);
    return out;
  };
  EXPECT_EQ(walk(index_id("idxNr")), expected_order(false));
  EXPECT_EQ(walk(index_id("idxName")), expected_order(true));

  // Delete every record with an even Nr.
  for (int32_t s = 0; s < n; ++s) {
    if (rows[s].first % 2 != 0) continue;
    go_to(s);
    ASSERT_TRUE(table().DeleteRecord(cursor));
    rows[s].first = 0;  // gone
  }
  const int64_t left = std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.first != 0; });
  ASSERT_EQ(cursor.GetRecordCount(), left);
  index("idxNr").CheckIntegrity(0);
  index("idxName").CheckIntegrity(0);
  EXPECT_EQ(walk(index_id("idxNr")), expected_order(false));
  EXPECT_EQ(walk(index_id("idxName")), expected_order(true));

  // Record numbers: physical ones count live slots; index ones rank in
  // index order; both turn back into the same record.
  std::vector<int32_t> live;
  for (int32_t s = 0; s < n; ++s)
    if (rows[s].first != 0) live.push_back(s);
  const auto byName = expected_order(true);
  for (size_t k = 0; k < live.size(); k += 499) {
    go_to(live[k]);
    EXPECT_EQ(cursor.GetRecNo(), static_cast<int64_t>(k) + 1);
    cursor.SetRecNo(static_cast<int64_t>(k) + 1);
    EXPECT_EQ(cursor.CurrentRecordID.PageNo, live[k]);
    cursor.FIndexID = index_id("idxName");
    const int64_t recNo = cursor.GetRecNo();
    ASSERT_GE(recNo, 1);
    EXPECT_EQ(byName[recNo - 1].first, rows[live[k]].first);
    cursor.SetRecNo(recNo);
    EXPECT_EQ(cursor.CurrentRecordID.PageNo, live[k]);
  }

  // The unique index refuses a duplicate; nothing is stored.
  const int32_t taken = rows[live.front()].first;
  cursor.Insert({std::to_string(taken), "doppelt"});
  EXPECT_EQ(cursor.FErrorCode, vdr::cursor_error::ConstraintFailed);
  EXPECT_NE(cursor.FErrorMessage.find("Constraint unique 'C_U$Nr' violated. Duplicate found."), std::string::npos)
      << cursor.FErrorMessage;
  EXPECT_EQ(cursor.GetRecordCount(), left);
  cursor.Insert({std::to_string(2), "frei"});  // a deleted number is free again
  EXPECT_EQ(cursor.FErrorCode, 0) << cursor.FErrorMessage;
}

TEST_F(memory_table, unique_index_tells_long_values_apart_and_nulls_take_part) {
  TVDRIndexDef def;
  def.FName = "idxNameU";
  def.FUnique = true;
  def.FIndexColumns = {{"Name", false, false, 20}};
  table().AddIndex(def, &cursor);
  TVDRBTreeRecordIndex& unique = index("idxNameU");
  const std::string prefix(20, 'k');
  cursor.Insert({"1", prefix + "a"});
  ASSERT_EQ(cursor.FErrorCode, 0);
  std::vector<uint8_t> record(static_cast<size_t>(table().FRecordManager->FRecordBufferSize));
  auto candidate = [&](const std::string& Name) {
    cursor.InternalInitRecord(record.data(), true);
    if (!Name.empty()) {
      TVDRVariant v(bftVarchar);
      v.SetAsAnsiString(Name);
      cursor.SetFieldValue(v, 1, true, record.data());
    }
    return unique.CanInsertRecord(0, record.data());
  };
  EXPECT_TRUE(candidate(prefix + "b"));  // differs only after the indexed bytes
  EXPECT_FALSE(candidate(prefix + "a"));
  EXPECT_TRUE(candidate(prefix));
  EXPECT_TRUE(candidate(""));
  cursor.Insert({"2", ""});
  EXPECT_FALSE(candidate(""));  // a null key equals a null key
}

// Numbers counted up over several leaves: the last one and any earlier one
// are taken, the next is free; after the top numbers are deleted they are
// free again and the new last one is taken.
TEST_F(memory_table, unique_numbers_counted_up_are_refused_at_the_last_and_below) {
  const int32_t n = 3000;
  for (int32_t nr = 1; nr <= n; ++nr) cursor.Insert({std::to_string(nr), "k"});
  TVDRBTreeRecordIndex& unique = index("idxNr");
  std::vector<uint8_t> record(static_cast<size_t>(table().FRecordManager->FRecordBufferSize));
  auto free = [&](int32_t Nr) {
    cursor.InternalInitRecord(record.data(), true);
    TVDRVariant v(bftSignedInt32);
    v.SetAsInteger(Nr);
    cursor.SetFieldValue(v, 0, true, record.data());
    return unique.CanInsertRecord(0, record.data());
  };
  struct probe {
    int32_t nr;
    bool free;
  };
  for (const probe& p : {probe{n, false}, probe{n + 1, true}, probe{1, false}, probe{n / 2, false},
                         probe{0, true}, probe{-5, true}})
    EXPECT_EQ(free(p.nr), p.free) << p.nr;
  // Rows were stored in number order, one slot each.
  for (int32_t nr = n; nr > n - 400; --nr) {
    go_to(nr - 1);
    ASSERT_TRUE(table().DeleteRecord(cursor)) << nr;
  }
  for (const probe& p : {probe{n, true}, probe{n - 399, true}, probe{n - 400, false}, probe{n - 401, false}})
    EXPECT_EQ(free(p.nr), p.free) << p.nr;
  cursor.Insert({std::to_string(n - 400), "doppelt"});
  EXPECT_EQ(cursor.FErrorCode, vdr::cursor_error::ConstraintFailed);
  cursor.Insert({std::to_string(n), "wieder"});
  EXPECT_EQ(cursor.FErrorCode, 0) << cursor.FErrorMessage;
  EXPECT_FALSE(free(n));
}

// Outside a transaction a new index is applied at once: a cancel of the
// session afterwards must not take its pages away.
TEST_F(memory_table, an_index_added_outside_a_transaction_survives_a_cancel) {
  cursor.Insert({"1", "Anna"});
  cursor.Insert({"2", "Bert"});
  TVDRIndexDef def;
  def.FName = "idxNameAb";
  def.FIndexColumns = {{"Name", true, false, 20}};
  table().AddIndex(def, &cursor);
  table().CancelChanges(cursor.GetSessionID(), false);
  EXPECT_EQ(walk(index_id("idxNameAb")), (std::vector<std::pair<int32_t, std::string>>{{2, "Bert"}, {1, "Anna"}}));
}

TEST_F(memory_table, index_navigation_and_record_numbers_at_the_edges) {
  TVDRNavigationInfo nav;
  std::vector<uint8_t> buffer(static_cast<size_t>(table().FRecordManager->FRecordBufferSize));
  nav.RecordBuffer = buffer.data();
  nav.GetRecordMode = grmNext;
  nav.FirstPosition = true;
  index("idxNr").GetRecordBuffer(0, nav, nullptr, 0);
  EXPECT_EQ(nav.GetRecordResult, grrError);  // empty index
  EXPECT_THROW(index("idxNr").GetRecordIDByRecNo(0, 1), EVDRException);
  for (int i = 1; i <= 5; ++i) cursor.Insert({std::to_string(i * 10), "n" + std::to_string(i)});
  nav = {};
  nav.RecordBuffer = buffer.data();
  nav.GetRecordMode = grmNext;
  nav.FirstPosition = true;
  TVDRIndexPositionCache cache;
  index("idxNr").GetRecordBuffer(0, nav, &cache, table().GetTableState());
  EXPECT_EQ(nav.GetRecordResult, grrOK);
  EXPECT_EQ(nav.RecordID.PageNo, 0);
  EXPECT_EQ(cache.NewestRecordID().PageNo, 0);
  for (int step = 0; step < 4; ++step) index("idxNr").GetRecordBuffer(0, nav, &cache, table().GetTableState());
  EXPECT_EQ(nav.RecordID.PageNo, 4);
  index("idxNr").GetRecordBuffer(0, nav, &cache, table().GetTableState());
  EXPECT_EQ(nav.GetRecordResult, grrEOF);
  EXPECT_TRUE(nav.LastPosition);
  EXPECT_EQ(index("idxNr").GetRecNoByRecordID(0, {0, 0}, table().FRecordManager ? buffer.data() : nullptr), -1);
  try {
    index("idxNr").GetRecordIDByRecNo(0, 6);
    FAIL();
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.NativeError(), 20075);
  }
}

namespace {

// Steps `count` records from the start of `index` through `cache`, `nav`
// left on the last of them; the records' ids in the order read (fewer when a
// step failed).
std::vector<TVDRPageItemID> step_from_start(TVDRBTreeRecordIndex& index, TVDRNavigationInfo& nav,
                                            TVDRIndexPositionCache& cache, int32_t state, int count) {
  nav.GetRecordMode = grmNext;
  nav.FirstPosition = true;
  std::vector<TVDRPageItemID> read;
  for (int k = 0; k < count; ++k) {
    index.GetRecordBuffer(0, nav, &cache, state);
    if (nav.GetRecordResult != grrOK) break;
    read.push_back(nav.RecordID);
  }
  return read;
}

}  // namespace

// A reader that looks back at the record before the last one it read (a
// group's last row) steps on from there through the cached position; the
// buffer handed in holds no key, so a search could not find the record.
TEST_F(memory_table, a_step_from_the_record_before_the_last_one_read_uses_the_cached_position) {
  for (int i = 1; i <= 5; ++i) cursor.Insert({std::to_string(i * 10), "n" + std::to_string(i)});
  std::vector<uint8_t> buffer(static_cast<size_t>(table().FRecordManager->FRecordBufferSize));
  TVDRIndexPositionCache cache;
  TVDRNavigationInfo nav;
  nav.RecordBuffer = buffer.data();
  const std::vector<TVDRPageItemID> read = step_from_start(index("idxNr"), nav, cache, table().GetTableState(), 3);
  ASSERT_EQ(read.size(), 3u);
  const auto step_from = [&](const TVDRPageItemID& From) {
    std::vector<uint8_t> keyless(buffer.size(), 0);
    TVDRNavigationInfo from;
    from.RecordBuffer = keyless.data();
    from.GetRecordMode = grmNext;
    from.RecordID = From;
    index("idxNr").GetRecordBuffer(0, from, &cache, table().GetTableState());
    return from;
  };
  TVDRNavigationInfo from = step_from(read[1]);
  EXPECT_EQ(from.GetRecordResult, grrOK);
  EXPECT_EQ(from.RecordID, read[2]);
  from = step_from(read[1]);  // reading the same record again kept the one before
  EXPECT_EQ(from.GetRecordResult, grrOK);
  EXPECT_EQ(from.RecordID, read[2]);
  EXPECT_EQ(step_from(read[0]).GetRecordResult, grrError);  // two back: not cached
  cursor.Insert({"15", "neu"});
  EXPECT_EQ(step_from(read[1]).GetRecordResult, grrError);  // the table changed since
}

// A cursor that leaves its table clears its cache and keeps it: a cleared
// cache answers for no record it held, as a new one, and keeps positions
// again afterwards.
TEST_F(memory_table, a_cleared_position_cache_holds_no_position) {
  for (int i = 1; i <= 5; ++i) cursor.Insert({std::to_string(i * 10), "n" + std::to_string(i)});
  std::vector<uint8_t> buffer(static_cast<size_t>(table().FRecordManager->FRecordBufferSize));
  TVDRIndexPositionCache cache;
  const int32_t id = index_id("idxNr");
  const int32_t state = table().GetTableState();
  TVDRNavigationInfo nav;
  nav.RecordBuffer = buffer.data();
  const std::vector<TVDRPageItemID> read = step_from_start(index("idxNr"), nav, cache, state, 2);
  ASSERT_EQ(read.size(), 2u);
  ASSERT_NE(cache.Find(id, read[0], state), nullptr);
  ASSERT_NE(cache.Find(id, read[1], state), nullptr);
  cache.Clear();
  EXPECT_EQ(cache.Find(id, read[0], state), nullptr);
  EXPECT_EQ(cache.Find(id, read[1], state), nullptr);
  EXPECT_EQ(cache.NewestRecordID(), TVDRPageItemID{});
  index("idxNr").GetRecordBuffer(0, nav, &cache, state);
  ASSERT_EQ(nav.GetRecordResult, grrOK);
  EXPECT_EQ(cache.NewestRecordID(), nav.RecordID);
  EXPECT_NE(cache.Find(id, nav.RecordID, state), nullptr);
}

TEST_F(memory_table, emptying_keeps_the_table_and_deleting_removes_it) {
  for (int i = 1; i <= 300; ++i) cursor.Insert({std::to_string(i), "n" + std::to_string(i % 7)});
  table().EmptyTable(&cursor);
  EXPECT_EQ(cursor.GetRecordCount(), 0);
  EXPECT_TRUE(walk(index_id("idxName")).empty());
  EXPECT_EQ(table().FMemoryPageManager.GetPageCount(), 2);  // two empty roots
  cursor.Insert({"5", "wieder"});
  EXPECT_EQ(cursor.FErrorCode, 0) << cursor.FErrorMessage;
  EXPECT_EQ(cursor.CurrentRecordID.PageNo, 0);
  EXPECT_EQ(walk(index_id("idxNr")), (std::vector<std::pair<int32_t, std::string>>{{5, "wieder"}}));

  try {
    table().DeleteTable(nullptr, false);
    FAIL() << "deleted while open";
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.NativeError(), 20017);
  }
  TVDRTableData* const open = cursor.FTableData;
  cursor.CloseTable();
  open->DeleteTable(nullptr, false);
  EXPECT_FALSE(memory.TableExists("Kunden"));
}

// The cursor moves to the next record of its order, else the prior one,
// else before the first record.
TEST_F(memory_table, deleting_moves_the_cursor_to_a_neighbour_in_its_order) {
  for (const auto& [nr, name] : std::vector<std::pair<const char*, const char*>>{{"1", "c"}, {"2", "a"}, {"3", "b"}})
    cursor.Insert({nr, name});
  struct row {
    const char* index;
    int32_t slot;     // record deleted
    int32_t landing;  // -1: before the first record
  };
  // By name: a (slot 1), b (slot 2), c (slot 0).
  for (const row& r : std::vector<row>{{"idxName", 2, 0}, {"idxName", 0, 1}, {"idxName", 1, -1}}) {
    go_to(r.slot);
    cursor.FIndexID = index_id(r.index);
    ASSERT_TRUE(table().DeleteRecord(cursor));
    if (r.landing < 0) {
      EXPECT_TRUE(cursor.FirstPosition);
    } else {
      EXPECT_FALSE(cursor.FirstPosition);
      EXPECT_EQ(cursor.CurrentRecordID.PageNo, r.landing);
    }
  }
  EXPECT_EQ(cursor.GetRecordCount(), 0);
}

TEST(memory_records, slots_numbers_and_deletion_edges) {
  const int32_t size = 8;
  TVDRMemoryRecordManager records(size, 4);
  std::vector<uint8_t> record(size, 0);
  for (int i = 0; i < 10; ++i) {
    TVDRPageItemID id;
    record[0] = static_cast<uint8_t>(i);
    ASSERT_TRUE(records.AddRecord(0, record.data(), id));
    EXPECT_EQ(id.PageNo, i);
  }
  EXPECT_EQ(records.GetApproximateRecNo(0, {0, 0}), 1);
  ASSERT_TRUE(records.DeleteRecord(0, {8, 0}));
  EXPECT_FALSE(records.DeleteRecord(0, {8, 0}));
  EXPECT_EQ(records.FindRecord(8), 9);  // record number 9 is slot 9
  EXPECT_EQ(records.GetTablePositionByRecordID(9), 9);
  ASSERT_TRUE(records.DeleteRecord(0, {0, 0}));
  EXPECT_EQ(records.FFirstRecordID, 1);
  TVDRNavigationInfo nav;
  nav.RecordBuffer = record.data();
  nav.GetRecordMode = grmNext;
  nav.RecordID = {11, 0};  // the last allocated slot
  records.GetRecordBuffer(0, nav);
  EXPECT_EQ(nav.GetRecordResult, grrEOF);
  nav.RecordID = {7, 0};
  nav.LastPosition = false;
  records.GetRecordBuffer(0, nav);
  EXPECT_EQ(nav.GetRecordResult, grrOK);
  EXPECT_EQ(nav.RecordID.PageNo, 9);  // past the deleted slot
  for (int i = 1; i < 10; ++i) records.DeleteRecord(0, {i, 0});
  EXPECT_EQ(records.FRecordCount, 0);
  EXPECT_EQ(records.FFirstRecordID, 0);
  EXPECT_EQ(records.FLastRecordID, 0);
  TVDRPageItemID id;
  records.AddRecord(0, record.data(), id);
  EXPECT_EQ(id.PageNo, 0);
}

}  // namespace
