// The B-tree record index on a memory table: range scans, prefix searches,
// DISTINCT, estimates, the nearest record, updates, and BLOB values of
// memory records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/VDRMemoryManager.h"
#include "engine/storage/tests/memory_fixture.h"

namespace {

// Seven rows, inserted in ascending Nr, for tests small enough to check by hand. A row's slot,
// which its record id carries as PageNo, is Nr / 10 - 1, so Nr 40 sits in slot 3. Tests build
// bounds with condition(), run them through scan() and compare the Nr values delivered, or work on
// the index directly.
class record_index : public memory_test::memory_table {
 protected:
  record_index() {
    const std::vector<std::pair<int32_t, std::string>> rows = {
        {10, "bert"}, {20, "anna"}, {30, "bernd"}, {40, "carl"}, {50, "anton"}, {60, "berta"}, {70, "anna"}};
    for (const auto& [nr, name] : rows) cursor.Insert({std::to_string(nr), name});
  }

  // A key condition on the first KeyFields columns of an index.
  std::unique_ptr<TVDRScanSearchCondition> condition(TVDRSearchCondition Op, int32_t Nr, const std::string& Name,
                                                     bool Partial = false) {
    // The key lies in a full record buffer, laid out like a table record, so the index can compare
    // it with stored records field by field.
    auto c = std::make_unique<TVDRScanSearchCondition>();
    c->AllocateKeyRecordBuffer(cursor.FRecordBufferSize);
    cursor.InternalInitRecord(c->KeyRecordBuffer, false);
    // 0 and an empty name mean that the field is not given; it stays as the initialisation left
    // it. A key of 0 can't be expressed here, which is why the large fixture has its own
    // nr_condition().
    if (Nr != 0) {
      TVDRVariant v(bftVarchar);
      v.SetAsAnsiString(std::to_string(Nr));
      cursor.SetFieldValue(v, 0, true, c->KeyRecordBuffer);
    }
    if (!Name.empty()) {
      TVDRVariant v(bftVarchar);
      v.SetAsAnsiString(Name);
      cursor.SetFieldValue(v, 1, true, c->KeyRecordBuffer);
    }
    c->Condition = Op;
    // One key field means the first column of the index searched: Nr for idxNr, Name for idxName.
    // The argument filled in must match the index the condition is used on.
    c->KeyFieldCount = 1;
    c->PartialCompare = Partial;
    return c;
  }

  // Nr of every record the scan delivers.
  std::vector<int32_t> scan(const std::string& Index, bool Forward, const TVDRScanSearchCondition* Start,
                            const TVDRScanSearchCondition* End) {
    TVDRBTreeRecordIndex& idx = index(Index);
    // The search info carries the state of the scan from call to call, so one object must serve
    // the whole loop. Restart is true for the first call alone; left true, the scan would begin
    // again at its first hit.
    std::unique_ptr<TVDRIndexSearchInfo> info = idx.CreateSearchInfo();
    std::vector<uint8_t> buffer(static_cast<size_t>(cursor.FRecordBufferSize));
    std::vector<int32_t> found;
    TVDRPageItemID id;
    for (bool restart = true; idx.FindRecord(0, restart, Forward, Start, End, buffer.data(), id, *info);
         restart = false) {
      int32_t nr = 0;
      // Field 0 is copied out of the raw record at its memory offset; memcpy needs no alignment of
      // that address.
      std::memcpy(&nr, buffer.data() + table().FFieldManager->FFieldDefs.GetFieldDef(0)->FMemoryOffset, 4);
      found.push_back(nr);
    }
    return found;
  }
};

TEST_F(record_index, range_scans_in_both_directions) {
  // Start is the bound where the scan begins, not the lower one: a backward scan takes its upper
  // bound as start. An equality needs no end condition, since it stops by itself after its last
  // equal key.
  const auto from30 = condition(scGreaterEqual, 30, "");
  const auto upTo50 = condition(scLowerEqual, 50, "");
  const auto above60 = condition(scGreater, 60, "");
  const auto exactly40 = condition(scEqual, 40, "");
  struct row {
    const char* what;
    bool forward;
    const TVDRScanSearchCondition* start;
    const TVDRScanSearchCondition* end;
    std::vector<int32_t> expected;
  };
  const std::vector<row> rows = {
      {">= 30, open end", true, from30.get(), nullptr, {30, 40, 50, 60, 70}},
      {">= 30 .. <= 50", true, from30.get(), upTo50.get(), {30, 40, 50}},
      {"<= 50 backwards", false, upTo50.get(), nullptr, {50, 40, 30, 20, 10}},
      {"> 60", true, above60.get(), nullptr, {70}},
      {"= 40", true, exactly40.get(), nullptr, {40}},
      {"whole index backwards", false, nullptr, nullptr, {70, 60, 50, 40, 30, 20, 10}},
  };
  for (const row& r : rows) EXPECT_EQ(scan("idxNr", r.forward, r.start, r.end), r.expected) << r.what;
}

TEST_F(record_index, prefix_search_matches_every_key_that_begins_with_the_text) {
  // With partial compare the text needs to match the beginning of the name only. The hits come in
  // name order, not in order of Nr.
  const auto be = condition(scEqual, 0, "be", true);
  EXPECT_EQ(scan("idxName", true, be.get(), nullptr), (std::vector<int32_t>{30, 10, 60}));  // bernd, bert, berta
  // The same text without partial compare must equal the whole name, and no row is called just
  // "be".
  const auto exact = condition(scEqual, 0, "be");
  EXPECT_TRUE(scan("idxName", true, exact.get(), nullptr).empty());
}

TEST_F(record_index, estimates_follow_positions_and_refuse_crossed_bounds) {
  TVDRBTreeRecordIndex& idx = index("idxNr");
  // The bounds stand at entries 0 and 6 of 7. Their distance, 6/7, times the table size of 7 gives
  // 6, although the range holds all seven rows: the result is an estimate, not a count.
  const auto low = condition(scGreaterEqual, 10, "");
  const auto high = condition(scLowerEqual, 70, "");
  EXPECT_EQ(idx.GetApproxRangeRecordCount(0, 7, low.get(), high.get()), 6);  // last entry sits at 6/7
  // The low bound stands behind the high one here, a negative distance, which must come out as 0.
  const auto crossedLow = condition(scGreaterEqual, 60, "");
  const auto crossedHigh = condition(scLowerEqual, 20, "");
  EXPECT_EQ(idx.GetApproxRangeRecordCount(0, 7, crossedLow.get(), crossedHigh.get()), 0);
  EXPECT_EQ(idx.CompareConditions(*low, *high), -1);
  EXPECT_EQ(idx.CompareConditions(*high, *low), 1);
}

// While a search keeps its descents, the scan starts and ends where the
// estimate's descents to the same bounds ended; a change of the table in
// between is never answered from them, nor is a search after the keeping
// was switched off.
TEST_F(record_index, kept_descents_give_the_bounds_of_the_table_as_it_is) {
  TVDRBTreeRecordIndex& idx = index("idxNr");
  const auto from30 = condition(scGreaterEqual, 30, "");
  const auto upTo50 = condition(scLowerEqual, 50, "");
  // Switched on before the estimate, so that its two descents are there for the scan that follows
  // with the same conditions.
  idx.KeepDescents(true);
  const int64_t estimate = idx.GetApproxRangeRecordCount(0, 7, from30.get(), upTo50.get());
  EXPECT_EQ(scan("idxNr", true, from30.get(), upTo50.get()), (std::vector<int32_t>{30, 40, 50}));
  // Asking again after the scan must give the same number: using the kept descents may not alter
  // them.
  EXPECT_EQ(idx.GetApproxRangeRecordCount(0, 7, from30.get(), upTo50.get()), estimate);
  // A record before the range moves each of its entries one place on.
  cursor.Insert({"5", "zora"});
  // Nr 30 was the third entry and is now the fourth. A scan that began at the old place would
  // deliver 20 first, and its old end would fall on 40 instead of 50.
  EXPECT_EQ(scan("idxNr", true, from30.get(), upTo50.get()), (std::vector<int32_t>{30, 40, 50}));
  // The same two conditions with their roles swapped: what was kept for a start must not be
  // mistaken for an end.
  EXPECT_EQ(scan("idxNr", false, upTo50.get(), from30.get()), (std::vector<int32_t>{50, 40, 30}));
  // This row lands inside the range, so the result itself has to grow, not just shift.
  cursor.Insert({"45", "xaver"});
  EXPECT_EQ(scan("idxNr", true, from30.get(), upTo50.get()), (std::vector<int32_t>{30, 40, 45, 50}));
  idx.KeepDescents(false);
  // Inserted while nothing is kept. Switching the keeping on again must not revive descents from
  // before this change.
  cursor.Insert({"1", "olga"});
  EXPECT_EQ(scan("idxNr", true, from30.get(), upTo50.get()), (std::vector<int32_t>{30, 40, 45, 50}));
  idx.KeepDescents(true);
  EXPECT_EQ(scan("idxNr", true, from30.get(), upTo50.get()), (std::vector<int32_t>{30, 40, 45, 50}));
  idx.KeepDescents(false);
}

TEST_F(record_index, distinct_keeps_the_first_record_of_each_leading_value) {
  TVDRIndexDef def;
  def.FName = "idxNameNr";
  // Nr descends within each name, so of the two rows named anna the one with Nr 70 comes first and
  // is the one to stay.
  def.FIndexColumns = {{"Name", false, false, 20}, {"Nr", true, false, 20}};
  table().AddIndex(def, &cursor);
  TVDRBTreeRecordIndex& idx = index("idxNameNr");
  TVDRRecordBitmap bitmap(&table());
  // Bits stand for positions in the index rather than for records, which is why visibility is
  // asked below with an index id and a key path.
  bitmap.SetIndexBased(true);
  bitmap.SetSize(1000);
  // Distinct takes bits away from those already set, so the bitmap has to start full. The last
  // argument is the number of leading columns compared: 1 means Name alone.
  bitmap.SetAllBits();
  idx.ApplyDistinctToRecordBitmap(0, bitmap, 1);
  // The index compares keys by this shared count. If it stayed at 1, later searches would take
  // entries that differ in Nr as equal.
  EXPECT_EQ(idx.FKeyRef->FCompareFieldCount, 2);  // restored
  std::vector<int32_t> visible;
  TVDRKeyPath path;
  // Walks the index from its first entry to its last; the second argument asks for a fresh start,
  // the fourth for the forward direction.
  for (bool more = idx.GetPosition(0, true, path, true); more; more = idx.GetPosition(0, false, path, true)) {
    if (!bitmap.IsRecordVisible(index_id("idxNameNr"), path)) continue;
    TVDRPageItemID id;
    idx.GetRecordIDByIndexPosition(0, path, id);
    // The unary plus passes a plain value instead of a reference to the member of the id.
    visible.push_back(+id.PageNo);
  }
  // anna (70 before 20: Nr descending), anton, bernd, bert, berta, carl
  EXPECT_EQ(visible, (std::vector<int32_t>{6, 4, 2, 0, 5, 3}));
}

TEST_F(record_index, nearest_record_after_or_before_a_vanished_key) {
  TVDRBTreeRecordIndex& idx = index("idxNr");
  std::vector<uint8_t> buffer(static_cast<size_t>(cursor.FRecordBufferSize));
  struct row {
    int32_t nr;
    TVDRGetRecordMode mode;
    TVDRGetRecordResult result;
    int32_t slot;
  };
  // 35 is not stored: next gives 40 in slot 3, prior gives 30 in slot 2. 75 and 5 lie outside the
  // keys and end in EOF and BOF. 40 is stored, and next skips it and gives 50 in slot 4.
  for (const row& r : std::vector<row>{{35, grmNext, grrOK, 3}, {35, grmPrior, grrOK, 2}, {75, grmNext, grrEOF, -1},
                                       {5, grmPrior, grrBOF, -1}, {40, grmNext, grrOK, 4}}) {
    // The buffer holds the key sought and is also handed over as the record buffer, so it is set
    // up afresh in each round.
    cursor.InternalInitRecord(buffer.data(), false);
    TVDRVariant v(bftVarchar);
    v.SetAsAnsiString(std::to_string(r.nr));
    cursor.SetFieldValue(v, 0, true, buffer.data());
    TVDRNavigationInfo nav;
    nav.GetRecordMode = r.mode;
    nav.RecordBuffer = buffer.data();
    idx.GetClosestRecordBuffer(0, nav, nullptr, 0);
    EXPECT_EQ(nav.GetRecordResult, r.result) << r.nr;
    // Without a record found there is no slot to compare; the result code is all that counts.
    if (r.slot >= 0) {
      EXPECT_EQ(nav.RecordID.PageNo, r.slot) << r.nr;
    }
  }
}

TEST_F(record_index, an_update_moves_the_entry_and_keeps_the_other_index) {
  go_to(0);  // Nr 10, bert
  TVDRRecordBuffer edit(cursor.AllocateRecordBuffer());
  // The edit buffer keeps the record as it was, while the new name goes into the current buffer.
  // The update needs both: the old name leads to the entry to remove, the new one to the place of
  // the new entry.
  std::memcpy(edit.get(), cursor.FCurrentRecordBuffer, static_cast<size_t>(cursor.FRecordBufferSize));
  cursor.FEditRecordBuffer = edit.get();
  TVDRVariant v(bftVarchar);
  v.SetAsAnsiString("zora");
  cursor.SetFieldValue(v, 1, true);
  ASSERT_TRUE(table().UpdateRecord(cursor));
  // The cursor holds a bare pointer to memory that edit owns. Clearing it also sets up the second
  // update, which runs without the old record.
  cursor.FEditRecordBuffer = nullptr;
  const auto names = walk(index_id("idxName"));
  // Still seven entries: an old entry left behind under bert would make eight.
  ASSERT_EQ(names.size(), 7u);
  EXPECT_EQ(names.back(), (std::pair<int32_t, std::string>{10, "zora"}));
  // Nr did not change, so the row keeps its place at the front of idxNr, and reading through that
  // index shows the new name.
  EXPECT_EQ(walk(index_id("idxNr")).front(), (std::pair<int32_t, std::string>{10, "zora"}));
  index("idxName").CheckIntegrity(0);

  // Without the record as it was, the stored record's entry is replaced.
  go_to(0);
  v.SetAsAnsiString("aaron");
  cursor.SetFieldValue(v, 1, true);
  ASSERT_TRUE(table().UpdateRecord(cursor));
  EXPECT_EQ(walk(index_id("idxName")).front(), (std::pair<int32_t, std::string>{10, "aaron"}));
  EXPECT_EQ(walk(index_id("idxName")).size(), 7u);
  index("idxName").CheckIntegrity(0);
}

// BLOB values of memory records: blocks named by handles, freed with the
// record or when an update replaces them, never while a stored record
// still names them.
class memory_blobs : public memory_test::memory_fixture {
 protected:
  // Field 0 is left alone in these tests; the BLOB column is field 1, the number passed in the
  // calls below.
  memory_blobs() : memory_fixture("Dokumente") { create_with_blob("Daten", aftBlob); }

  void set_blob(const std::string& Bytes) {
    // Both sizes are the plain byte count, since the value is handed over uncompressed.
    TVDRPartialTemporaryBLOBDescriptor d{1, static_cast<int64_t>(Bytes.size()), static_cast<int64_t>(Bytes.size())};
    void* data = const_cast<char*>(Bytes.data());
    table().SetDirectBlobData(cursor, 1, cursor.FCurrentRecordBuffer, d, data);
  }
  // Reads the value that the given record buffer names. The bytes are copied into the string
  // before the data is freed; for an empty value the pointer may be null, and the size is then 0.
  std::string get_blob(uint8_t* Buffer) {
    TVDRPartialTemporaryBLOBDescriptor d;
    void* data = nullptr;
    table().GetDirectBlobData(cursor, 1, Buffer, d, data);
    std::string bytes(static_cast<const char*>(data ? data : ""), static_cast<size_t>(d.CompressedSize));
    table().FreeDirectBlobData(cursor, 1, Buffer, d, data);
    return bytes;
  }
};

TEST_F(memory_blobs, values_survive_cancelled_edits_and_blocks_are_reused_safely) {
  cursor.InternalInitRecord(cursor.FCurrentRecordBuffer, true);
  set_blob("erster Inhalt");
  ASSERT_TRUE(table().InsertRecord(cursor));
  go_to(0);
  EXPECT_EQ(get_blob(cursor.FCurrentRecordBuffer), "erster Inhalt");

  // The new block is named by the current buffer alone. go_to() loads the stored record again,
  // whose handle must still lead to the first value.
  set_blob("verworfen");  // an edit that is never posted
  go_to(0);
  EXPECT_EQ(get_blob(cursor.FCurrentRecordBuffer), "erster Inhalt");

  TVDRRecordBuffer edit(cursor.AllocateRecordBuffer());
  // The copy has to be taken before set_blob(), so that it keeps the old handle. The update can
  // then tell the replaced value from the new one.
  std::memcpy(edit.get(), cursor.FCurrentRecordBuffer, static_cast<size_t>(cursor.FRecordBufferSize));
  cursor.FEditRecordBuffer = edit.get();
  set_blob("zweiter Inhalt");
  ASSERT_TRUE(table().UpdateRecord(cursor));
  cursor.FEditRecordBuffer = nullptr;
  go_to(0);
  EXPECT_EQ(get_blob(cursor.FCurrentRecordBuffer), "zweiter Inhalt");

  cursor.InternalInitRecord(cursor.FCurrentRecordBuffer, true);
  set_blob("anderer Datensatz");
  ASSERT_TRUE(table().InsertRecord(cursor));
  go_to(0);
  // Deleting the first record gives its block up, and the insert that follows may take it. The
  // second record's value must not be touched by either step.
  ASSERT_TRUE(table().DeleteRecord(cursor));
  cursor.InternalInitRecord(cursor.FCurrentRecordBuffer, true);
  set_blob("neu");
  ASSERT_TRUE(table().InsertRecord(cursor));
  go_to(1);
  EXPECT_EQ(get_blob(cursor.FCurrentRecordBuffer), "anderer Datensatz");
  // The new record is the third one, in slot 2; it does not take the slot of the deleted record.
  go_to(2);
  EXPECT_EQ(get_blob(cursor.FCurrentRecordBuffer), "neu");

  // Nothing is posted here: the null flag is checked in the buffer itself, and reading a null
  // field gives an empty text.
  set_blob("");  // an empty value leaves the field null
  EXPECT_TRUE(CheckNullFlag(1, cursor.FCurrentRecordBuffer));
  EXPECT_EQ(get_blob(cursor.FCurrentRecordBuffer), "");
}

}  // namespace

namespace {

// Several thousand rows: scans cross leaves and levels.
class record_index_large : public memory_test::memory_table {
 protected:
  // Fills the table in random order, but from a fixed seed, so every run builds the same rows.
  record_index_large() {
    std::mt19937 rng(11);
    std::vector<int32_t> numbers(kRows);
    // Even numbers from 0 to 9998. The odd ones stay free for keys that are not stored and for
    // rows that tests insert in between.
    for (int32_t i = 0; i < kRows; ++i) numbers[i] = i * 2;
    std::shuffle(numbers.begin(), numbers.end(), rng);
    for (int32_t nr : numbers) {
      // One to three letters out of four allow 4 + 16 + 64 = 84 names for 5000 rows. A one-letter
      // name comes up about 417 times, so runs of equal keys grow long.
      std::string name(1 + rng() % 3, 'a');
      for (char& c : name) c = static_cast<char>('a' + rng() % 4);
      cursor.Insert({std::to_string(nr), name});
      names.insert(name);
      ++name_counts[name];
    }
  }
  std::unique_ptr<TVDRScanSearchCondition> name_condition(const std::string& Name) {
    auto c = std::make_unique<TVDRScanSearchCondition>();
    c->AllocateKeyRecordBuffer(cursor.FRecordBufferSize);
    cursor.InternalInitRecord(c->KeyRecordBuffer, false);
    TVDRVariant v(bftVarchar);
    // The name is set even when it is empty, unlike in condition(), so an empty text can be
    // searched for as a key.
    v.SetAsAnsiString(Name);
    cursor.SetFieldValue(v, 1, true, c->KeyRecordBuffer);
    c->Condition = scEqual;
    c->KeyFieldCount = 1;
    return c;
  }
  std::string name_of(const uint8_t* Buffer) {
    // Reads the text up to its terminating zero, straight from the field's place in the record.
    return reinterpret_cast<const char*>(Buffer + table().FFieldManager->FFieldDefs.GetFieldDef(1)->FMemoryOffset);
  }
  std::unique_ptr<TVDRScanSearchCondition> nr_condition(TVDRSearchCondition Op, int32_t Nr) {
    auto c = std::make_unique<TVDRScanSearchCondition>();
    c->AllocateKeyRecordBuffer(cursor.FRecordBufferSize);
    cursor.InternalInitRecord(c->KeyRecordBuffer, false);
    const int32_t offset = table().FFieldManager->FFieldDefs.GetFieldDef(0)->FMemoryOffset;
    // Writes the number directly into the record, so 0 and negative keys work too. The null flag
    // must then be cleared by hand, or the key would count as null whatever its bytes are.
    std::memcpy(c->KeyRecordBuffer + offset, &Nr, 4);
    SetNullFlag(false, 0, c->KeyRecordBuffer);
    c->Condition = Op;
    c->KeyFieldCount = 1;
    return c;
  }
  int32_t nr_of(const uint8_t* Buffer) {
    int32_t nr = 0;
    std::memcpy(&nr, Buffer + table().FFieldManager->FFieldDefs.GetFieldDef(0)->FMemoryOffset, 4);
    return nr;
  }
  static constexpr int32_t kRows = 5000;
  // What was inserted, kept beside the table as the source of expected results. A test that adds
  // rows of its own has to allow for them here or in its own lists.
  std::set<std::string> names;
  std::map<std::string, int32_t> name_counts;
};

TEST_F(record_index_large, ranges_and_resumed_scans_match_the_numbers) {
  TVDRBTreeRecordIndex& idx = index("idxNr");
  std::mt19937 rng(5);
  std::vector<uint8_t> buffer(static_cast<size_t>(cursor.FRecordBufferSize));
  for (int round = 0; round < 40; ++round) {
    // Bounds from 0 to 9999, odd ones included, so a bound often falls between two keys.
    int32_t lo = static_cast<int32_t>(rng() % (2 * kRows)), hi = static_cast<int32_t>(rng() % (2 * kRows));
    if (lo > hi) std::swap(lo, hi);
    for (const bool forward : {true, false}) {
      const auto start = nr_condition(forward ? scGreaterEqual : scLowerEqual, forward ? lo : hi);
      const auto end = nr_condition(forward ? scLowerEqual : scGreaterEqual, forward ? hi : lo);
      std::vector<int32_t> expected;
      // Rounds the lower bound up to the next even number: 7 becomes 8, and 8 stays 8.
      for (int32_t v = (lo + 1) / 2 * 2; v <= hi; v += 2) expected.push_back(v);
      if (!forward) std::reverse(expected.begin(), expected.end());
      std::vector<int32_t> got;
      auto info = idx.CreateSearchInfo();
      TVDRPageItemID id;
      for (bool restart = true; idx.FindRecord(0, restart, forward, start.get(), end.get(), buffer.data(), id, *info);
           restart = false)
        got.push_back(nr_of(buffer.data()));
      ASSERT_EQ(got, expected) << lo << ".." << hi << (forward ? " forward" : " backward");
      // Very short ranges are left out: an empty one has no record to resume from, and a longer
      // one leaves something to deliver after the middle.
      if (expected.size() < 3) continue;
      // Resuming from a record inside the range delivers the ones after it.
      const size_t from = expected.size() / 2;
      auto resumed = idx.CreateSearchInfo();
      const auto at = nr_condition(scEqual, expected[from]);
      // A separate search, with a search info of its own, puts the middle record into buffer and
      // id. The resumed search therefore starts with no state except that record.
      ASSERT_TRUE(idx.FindRecord(0, true, true, at.get(), nullptr, buffer.data(), id, *idx.CreateSearchInfo()));
      std::vector<int32_t> rest;
      // Restart is false from the first call on, so the scan has to find its place from buffer and
      // id and go on behind that record.
      while (idx.FindRecord(0, false, forward, start.get(), end.get(), buffer.data(), id, *resumed))
        rest.push_back(nr_of(buffer.data()));
      EXPECT_EQ(rest, std::vector<int32_t>(expected.begin() + static_cast<int64_t>(from) + 1, expected.end()));
    }
  }
}

// A range's second bound is looked for on the leaf the first one ended on
// and taken there only when that leaf shows it is the tree's answer: at
// every edge between two leaves, ranges that end on the first leaf, start
// on the next, straddle the edge or hold nothing give the records and the
// estimate that bounds found each from the root give.
TEST_F(record_index_large, a_bound_found_on_the_other_bounds_leaf_is_the_trees_own) {
  TVDRBTreeRecordIndex& idx = index("idxNr");
  std::vector<uint8_t> buffer(static_cast<size_t>(cursor.FRecordBufferSize));
  // The last number of each leaf but the last one; numbers are 0, 2, 4, ...
  std::vector<int32_t> leaf_ends;
  TVDRKeyPath path;
  int32_t nr = 0;
  // The index holds 0, 2, 4 and so on, so nr can be counted along without reading records. Entry 0
  // on the lowest level opens a new leaf, and the number before it, nr - 2, closed the previous
  // one. The very first leaf has no predecessor, hence nr > 0.
  for (bool more = idx.GetPosition(0, true, path, true); more; more = idx.GetPosition(0, false, path, true), nr += 2)
    if (path.Items[path.Count - 1].EntryNo == 0 && nr > 0) leaf_ends.push_back(nr - 2);
  // The walk ends one step past 9998. Any other value would mean that nr and the entries had
  // drifted apart and that leaf_ends is wrong.
  ASSERT_EQ(nr, 2 * kRows);
  ASSERT_GT(leaf_ends.size(), 5u) << "the index should span several leaves";
  struct bounds {
    const char* what;
    TVDRSearchCondition low_op;
    int32_t low;
    TVDRSearchCondition high_op;
    int32_t high;
  };
  // States the meaning of each operator in plain arithmetic, so the expected numbers do not depend
  // on the index.
  const auto holds = [](TVDRSearchCondition Op, int32_t Value, int32_t Bound) {
    switch (Op) {
      case scGreater: return Value > Bound;
      case scGreaterEqual: return Value >= Bound;
      case scLower: return Value < Bound;
      case scLowerEqual: return Value <= Bound;
      default: return false;
    }
  };
  // A huge table size keeps the estimate's rounding out of the comparison.
  constexpr int64_t kScale = int64_t{1} << 50;
  for (const int32_t a : leaf_ends) {
    const int32_t b = a + 2;  // the next leaf's first number
    // With a leaf ending at 200, a is 200 and b is 202. The last case then has both bounds at 201,
    // a number that is not stored.
    const std::vector<bounds> cases = {
        {"last entry alone", scGreaterEqual, a, scLowerEqual, a},
        {"the two entries at the edge", scGreaterEqual, a, scLowerEqual, b},
        {"next leaf's first entry alone", scGreaterEqual, b, scLowerEqual, b},
        {"ends at the edge", scGreaterEqual, a - 4, scLower, b},
        {"starts at the edge", scGreater, a, scLowerEqual, b + 4},
        {"nothing between them", scGreater, a, scLower, b},
        {"nothing, bounds between keys", scGreaterEqual, a + 1, scLowerEqual, b - 1},
    };
    for (const bounds& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(a));
      std::vector<int32_t> expected;
      // The widest cases reach from a - 4 to b + 4, so ten numbers to either side are enough to
      // see a hit too many.
      for (int32_t v = std::max(0, a - 10); v <= b + 10; v += 2)
        if (holds(c.low_op, v, c.low) && holds(c.high_op, v, c.high)) expected.push_back(v);
      const auto low = nr_condition(c.low_op, c.low);
      const auto high = nr_condition(c.high_op, c.high);
      for (const bool forward : {true, false}) {
        std::vector<int32_t> got;
        auto info = idx.CreateSearchInfo();
        TVDRPageItemID id;
        // The upper condition starts a backward scan, so both orders of finding the two bounds are
        // covered.
        const auto* start = forward ? low.get() : high.get();
        const auto* end = forward ? high.get() : low.get();
        for (bool restart = true; idx.FindRecord(0, restart, forward, start, end, buffer.data(), id, *info);
             restart = false)
          got.push_back(nr_of(buffer.data()));
        std::vector<int32_t> want = expected;
        if (!forward) std::reverse(want.begin(), want.end());
        EXPECT_EQ(got, want) << (forward ? "forward" : "backward");
      }
      // Each bound alone is found from the root.
      const int64_t from_low = idx.GetApproxRangeRecordCount(0, kScale, low.get(), nullptr);
      const int64_t to_high = idx.GetApproxRangeRecordCount(0, kScale, nullptr, high.get());
      const int64_t both = idx.GetApproxRangeRecordCount(0, kScale, low.get(), high.get());
      if (expected.empty()) {
        // An empty range must give exactly 0, with no allowance for rounding.
        EXPECT_EQ(both, 0);
      } else {
        // From the low bound on, plus up to the high bound, counts the range twice and the rest
        // once; taking away the whole table leaves the range. The tolerance of 2 covers the
        // rounding of the separate estimates.
        EXPECT_NEAR(static_cast<double>(both), static_cast<double>(from_low + to_high - kScale), 2.0);
      }
    }
  }
}

// An equality ends with its run of equal keys, which crosses leaves here;
// a key stored once ends at once, a key not stored gives nothing.
TEST_F(record_index_large, an_equality_gives_exactly_the_run_of_its_key) {
  TVDRBTreeRecordIndex& idx = index("idxName");
  std::vector<uint8_t> buffer(static_cast<size_t>(cursor.FRecordBufferSize));
  // Sorts behind all generated names, which use the letters a to d, and makes a run of one at the
  // very end of the index.
  cursor.Insert({"1", "zz"});
  name_counts["zz"] = 1;
  // No generated name contains a digit, so this key is absent, yet it falls between stored names
  // rather than outside them.
  name_counts["b0"] = 0;
  // The map is sorted, so its first name is the shortest and lowest one, with one of the longest
  // runs.
  ASSERT_GT(name_counts.begin()->second, 100) << "a run should cross leaves";
  for (const bool forward : {true, false}) {
    for (const auto& [name, count] : name_counts) {
      const auto equal = name_condition(name);
      auto info = idx.CreateSearchInfo();
      TVDRPageItemID id;
      int32_t hits = 0;
      // No end condition is given, so the search itself has to notice where the run ends. A hit
      // with another name means it went too far; the count below shows whether it stopped too
      // early.
      for (bool restart = true; idx.FindRecord(0, restart, forward, equal.get(), nullptr, buffer.data(), id, *info);
           restart = false, ++hits)
        ASSERT_EQ(name_of(buffer.data()), name) << (forward ? "forward" : "backward") << " hit " << hits;
      EXPECT_EQ(hits, count) << name << (forward ? " forward" : " backward");
    }
  }
}

// A search that has started may be asked for ids only: it gives the same
// hits in the same order and leaves the caller's buffer alone.
TEST_F(record_index_large, a_started_search_gives_ids_without_reading_records) {
  TVDRBTreeRecordIndex& idx = index("idxNr");
  std::vector<uint8_t> buffer(static_cast<size_t>(cursor.FRecordBufferSize));
  for (const bool forward : {true, false}) {
    // Neither 1001 nor 8999 is stored. The hits run from 1002 to 8998, which makes (8998 - 1002) /
    // 2 + 1 = 3999.
    const auto start = nr_condition(forward ? scGreaterEqual : scLowerEqual, forward ? 1001 : 8999);
    const auto end = nr_condition(forward ? scLowerEqual : scGreaterEqual, forward ? 8999 : 1001);
    std::vector<TVDRPageItemID> read, unread;
    TVDRPageItemID id;
    auto info = idx.CreateSearchInfo();
    for (bool restart = true; idx.FindRecord(0, restart, forward, start.get(), end.get(), buffer.data(), id, *info);
         restart = false)
      read.push_back(id);
    info = idx.CreateSearchInfo();
    // The first hit still gets a buffer, because the start is searched with the record at hand;
    // the calls after it pass none.
    ASSERT_TRUE(idx.FindRecord(0, true, forward, start.get(), end.get(), buffer.data(), id, *info));
    unread.push_back(id);
    // A copy of the first hit's record, to show later that the buffer did not change.
    const std::vector<uint8_t> first = buffer;
    while (idx.FindRecord(0, false, forward, start.get(), end.get(), nullptr, id, *info)) unread.push_back(id);
    EXPECT_EQ(nr_of(first.data()), forward ? 1002 : 8998);
    EXPECT_EQ(buffer, first) << "the buffer was written after the first hit";
    // Checked before the loop, which uses one index for both lists.
    ASSERT_EQ(read.size(), unread.size());
    EXPECT_EQ(read.size(), 3999u);
    for (size_t k = 0; k < read.size(); ++k)
      ASSERT_TRUE(read[k].PageNo == unread[k].PageNo && read[k].ItemNo == unread[k].ItemNo) << "hit " << k;
  }
}

// A record bitmap in index order takes a hit's position from the search
// instead of descending to it again: that position must be the one a
// descent gives, over duplicate keys, across leaves, in both directions, from
// the start and resumed from a record.
TEST_F(record_index_large, a_hit_stands_where_a_fresh_descent_finds_it) {
  TVDRBTreeRecordIndex& idx = index("idxName");
  std::vector<uint8_t> buffer(static_cast<size_t>(cursor.FRecordBufferSize));
  for (const bool forward : {true, false}) {
    for (const bool resumed : {false, true}) {
      SCOPED_TRACE(std::string(forward ? "forward" : "backward") + (resumed ? ", resumed" : ""));
      auto info = idx.CreateSearchInfo();
      // Before the first hit there is no position to give.
      EXPECT_EQ(idx.FoundPosition(*info), nullptr);
      TVDRPageItemID id;
      bool restart = true;
      if (resumed) {
        // From the middle record of the table in this index's order.
        TVDRKeyPath middle;
        ASSERT_TRUE(idx.GetPosition(0, true, middle, true));
        // After the first entry come 2500 steps, which lead to the entry with index 2500, counted
        // from 0.
        for (int32_t i = 0; i < kRows / 2; ++i) ASSERT_TRUE(idx.GetPosition(0, false, middle, true));
        idx.GetRecordIDByIndexPosition(0, middle, id);
        TVDRNavigationInfo nav;
        nav.RecordID = id;
        nav.RecordBuffer = buffer.data();
        nav.GetRecordMode = grmCurrent;
        // A resumed search needs the record's contents as well as its id: the key leads to the run
        // of equal names, the id to the one entry within it.
        table().FRecordManager->GetRecordBuffer(0, nav);
        ASSERT_EQ(nav.GetRecordResult, grrOK);
        restart = false;
      }
      int32_t hits = 0;
      for (; idx.FindRecord(0, restart, forward, nullptr, nullptr, buffer.data(), id, *info); restart = false) {
        const TVDRIndexPosition* found = idx.FoundPosition(*info);
        ASSERT_NE(found, nullptr);
        TVDRKeyPath descent;
        ASSERT_TRUE(idx.GetIndexPosition(0, id, buffer.data(), descent));
        // The bit number turns a position into a single value that can be compared. Equal names
        // make this a real test, since a descent by name alone could stop at another record of the
        // run.
        ASSERT_EQ(idx.GetBitNoByIndexPosition(*found), idx.GetBitNoByIndexPosition(descent)) << "hit " << hits;
        ++hits;
      }
      // Behind index 2500 lie 5000 - 2500 - 1 = 2499 entries, and before it 2500. The record
      // resumed from is not delivered again.
      EXPECT_EQ(hits, resumed ? (forward ? kRows - kRows / 2 - 1 : kRows / 2) : kRows);
    }
  }
}

// A step through a range resumes from the position the last step kept in
// the cursor's cache, as the cursor's own steps do; after the table changed
// the kept positions no longer count.
TEST_F(record_index_large, steps_resumed_from_kept_positions_match_a_fresh_search) {
  TVDRBTreeRecordIndex& idx = index("idxNr");
  std::vector<uint8_t> buffer(static_cast<size_t>(cursor.FRecordBufferSize));
  const int32_t lo = 2000, hi = 6000;
  std::set<int32_t> stored;
  for (int32_t v = lo; v <= hi; v += 2) stored.insert(v);
  // Declared outside the loop: the forward round inserts 2001 to 2399, the backward round goes on
  // with 2401 to 2799, so no number is inserted twice.
  int32_t next_odd = lo + 1;
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    const auto start = nr_condition(forward ? scGreaterEqual : scLowerEqual, forward ? lo : hi);
    const auto end = nr_condition(forward ? scLowerEqual : scGreaterEqual, forward ? hi : lo);
    // One cache for each direction. It outlives the search info that each step makes and is the
    // one thing besides buffer and id that links the steps.
    TVDRIndexPositionCache cache;
    TVDRPageItemID id;
    bool first = true;
    // One step, each with a search of its own as the cursor makes them.
    const auto step = [&] {
      auto info = idx.CreateSearchInfo();
      info->PositionCache = &cache;
      // The state at the time of the step. The kept positions belong to the state they were taken
      // in, so after an insert they have to be found out of date.
      info->TableState = table().GetTableState();
      const bool hit = idx.FindRecord(0, first, forward, start.get(), end.get(), buffer.data(), id, *info);
      first = false;
      // -1 can mark the end because no negative number is stored.
      return hit ? nr_of(buffer.data()) : -1;
    };
    std::vector<int32_t> got;
    for (int32_t i = 0; i < 500; ++i) got.push_back(step());
    // The last number before the table changes: 2998 forward, 5002 backward.
    const int32_t turn = got.back();
    std::vector<int32_t> expected;
    const auto walk = [&](const std::set<int32_t>& Numbers, bool AfterTurn) {
      std::vector<int32_t> all(Numbers.begin(), Numbers.end());
      if (!forward) std::reverse(all.begin(), all.end());
      for (const int32_t v : all) {
        const bool after = forward ? v > turn : v < turn;
        if (after == AfterTurn) expected.push_back(v);
      }
    };
    // Collected before the inserts, since the steps up to the turn saw the old table. The second
    // call, after them, adds what lies ahead of the turn.
    walk(stored, false);
    // Numbers in between move the entries after them in the index.
    for (int32_t k = 0; k < 200; ++k, next_odd += 2) {
      // Forward, these numbers lie behind the turn and must not appear, but they shift the entries
      // still to come. Backward, they lie ahead and must be delivered.
      cursor.Insert({std::to_string(next_odd), "x"});
      stored.insert(next_odd);
    }
    walk(stored, true);
    for (int32_t nr = step(); nr != -1; nr = step()) got.push_back(nr);
    EXPECT_EQ(got, expected);
  }
}

// A batch of equality look-ups, each starting from where the one before
// found its key, gives every key exactly the run a search of its own gives:
// keys in order and out of it, a key repeated at once (its run began on a
// leaf before the one the first look-up ended on), keys not stored, before
// the first and after the last key, and unique keys stopping at one hit.
TEST_F(record_index_large, batched_key_runs_match_a_search_of_their_own) {
  cursor.Insert({"1", "zz"});
  // The reference: a new search for each key, which shares nothing with the key before. A unique
  // key stops after its first hit, as Single asks of the batch.
  const auto own_run = [&](TVDRBTreeRecordIndex& Idx, const TVDRScanSearchCondition& Key, bool Single) {
    std::vector<TVDRPageItemID> ids;
    auto info = Idx.CreateSearchInfo();
    TVDRPageItemID id;
    for (bool restart = true; Idx.FindRecord(0, restart, true, &Key, nullptr, nullptr, id, *info); restart = false) {
      ids.push_back(id);
      if (Single) break;
    }
    return ids;
  };
  const auto check = [&](const std::string& Index, const std::string& What,
                         const std::vector<std::unique_ptr<TVDRScanSearchCondition>>& Keys, bool Single) {
    SCOPED_TRACE(Index + ", " + What);
    TVDRBTreeRecordIndex& idx = index(Index);
    // A plain position, and a batch's, which holds the leaf of the key before.
    for (const bool batch : {false, true}) {
      SCOPED_TRACE(batch ? "batch position" : "plain position");
      // Created once for all keys of a pass. Each look-up starts from what the one before left in
      // it, and this carried state is what the comparison checks.
      const std::unique_ptr<TVDRIndexPosition> near = batch ? idx.CreateLookUpPosition() : idx.CreateIndexPosition();
      size_t runs_over_one = 0;
      for (size_t k = 0; k < Keys.size(); ++k) {
        std::vector<TVDRPageItemID> got;
        idx.AppendEqualKeys(0, *Keys[k], Single, got, *near);
        const std::vector<TVDRPageItemID> expected = own_run(idx, *Keys[k], Single);
        ASSERT_EQ(got.size(), expected.size()) << "key " << k;
        for (size_t h = 0; h < got.size(); ++h) {
          ASSERT_EQ(got[h], expected[h]) << "key " << k << ", hit " << h;
        }
        // Counts the keys with more than one hit, so that a pass in which no run was long enough
        // to matter does not go unnoticed.
        runs_over_one += got.size() > 1;
      }
      if (!Single) {
        EXPECT_GT(runs_over_one, 0u);
      }
    }
  };

  // Both sort before the first stored name. Further down, b0 is an absent key in the middle, zz a
  // name stored once and zzz a key behind the last entry.
  std::vector<std::string> sorted_names{"", "0"};
  for (const auto& [name, count] : name_counts) sorted_names.push_back(name);
  sorted_names.insert(sorted_names.end(), {"b0", "zz", "zzz"});
  std::sort(sorted_names.begin(), sorted_names.end());
  std::vector<std::string> twice, shuffled = sorted_names;
  // With each name twice in a row, the second look-up has to go back to the start of a run whose
  // end the first one may have left on a later leaf.
  for (const std::string& name : sorted_names) twice.insert(twice.end(), {name, name});
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  const auto name_keys = [&](const std::vector<std::string>& Names) {
    std::vector<std::unique_ptr<TVDRScanSearchCondition>> keys;
    for (const std::string& name : Names) keys.push_back(name_condition(name));
    return keys;
  };
  ASSERT_GT(name_counts.begin()->second, 100) << "a run should cross leaves";
  check("idxName", "in order", name_keys(sorted_names), false);
  check("idxName", "each twice", name_keys(twice), false);
  check("idxName", "shuffled", name_keys(shuffled), false);

  std::vector<int32_t> numbers;
  // Steps of three from -3 to 10002 alternate between odd and even numbers, so absent and stored
  // keys take turns, with keys outside the stored range at both ends.
  for (int32_t nr = -3; nr <= 2 * kRows + 3; nr += 3) numbers.push_back(nr);
  std::vector<int32_t> backwards(numbers.rbegin(), numbers.rend());
  const auto nr_keys = [&](const std::vector<int32_t>& Numbers) {
    std::vector<std::unique_ptr<TVDRScanSearchCondition>> keys;
    for (const int32_t nr : Numbers) keys.push_back(nr_condition(scEqual, nr));
    return keys;
  };
  check("idxNr", "unique, in order", nr_keys(numbers), true);
  check("idxNr", "unique, backwards", nr_keys(backwards), true);
  std::vector<int32_t> sparse;
  // Pairs such as 601 and 602, then 1202 and 1203: the two keys of a pair are neighbours, while
  // the next pair is 601 further on, away from the position just reached.
  for (int32_t nr = 1; nr <= 2 * kRows; nr += 601) sparse.insert(sparse.end(), {nr - 1, nr});
  check("idxNr", "unique, leaves apart", nr_keys(sparse), true);
}

// Keys looked up together, in whatever order they come, each get the run a
// search of their own gives, in the order the keys were given: shuffled,
// repeated, absent, before the first and after the last number.
TEST_F(record_index_large, keys_looked_up_together_keep_the_order_they_came_in) {
  TVDRBTreeRecordIndex& idx = index("idxNr");
  // The look-up below is given the cursor and no index, so the index to use has to be chosen here.
  cursor.FIndexID = index_id("idxNr");
  std::vector<int32_t> numbers;
  for (int32_t nr = -4; nr <= 2 * kRows + 4; nr += 7) numbers.push_back(nr);
  // 10 is already in the series (-4, 3, 10), so it now comes three times; 9998 and 0 are the last
  // and the first stored number.
  numbers.insert(numbers.end(), {10, 10, 2 * kRows - 2, 0});
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(17));
  // The shuffled pass has to come first, because the ascending one sorts the same list in place.
  for (const bool ascending : {false, true}) {
    SCOPED_TRACE(ascending ? "ascending" : "shuffled");
    if (ascending) std::sort(numbers.begin(), numbers.end());
    // Given its full size at once: keys holds pointers to these elements, which would dangle if
    // the vector grew.
    std::vector<std::vector<TVDRVariant>> values(numbers.size());
    std::vector<const std::vector<TVDRVariant>*> keys;
    for (size_t k = 0; k < numbers.size(); ++k) {
      values[k].emplace_back(bftSignedInt32).SetAsInteger(numbers[k]);
      keys.push_back(&values[k]);
    }
    std::vector<TVDRPageItemID> found;
    // Hits of all keys lie in one list, and ends[k] is where those of key k stop. With one hit,
    // none and one, ends is 1, 1, 2; an absent key repeats the end before it.
    std::vector<size_t> ends;
    ASSERT_TRUE(table().FindKeyRecords(cursor, keys, found, ends, nullptr));
    ASSERT_EQ(ends.size(), numbers.size());
    ASSERT_EQ(ends.back(), found.size());
    // The step takes over ends[k] as the next start before k moves on; the other way round it
    // would skip a key.
    for (size_t k = 0, from = 0; k < numbers.size(); from = ends[k], ++k) {
      const auto equal = nr_condition(scEqual, numbers[k]);
      std::vector<TVDRPageItemID> own;
      auto info = idx.CreateSearchInfo();
      TVDRPageItemID id;
      if (idx.FindRecord(0, true, true, equal.get(), nullptr, nullptr, id, *info)) own.push_back(id);
      // Checks the reference as well: one hit for an even number from 0 to 9998, none for the
      // others.
      ASSERT_EQ(own.size(), numbers[k] >= 0 && numbers[k] < 2 * kRows && numbers[k] % 2 == 0 ? 1u : 0u)
          << numbers[k];
      ASSERT_EQ(std::vector<TVDRPageItemID>(found.begin() + static_cast<std::ptrdiff_t>(from),
                                            found.begin() + static_cast<std::ptrdiff_t>(ends[k])),
                own)
          << "key " << k << " = " << numbers[k];
    }
  }
}

TEST_F(record_index_large, distinct_and_record_numbers_across_leaves) {
  TVDRIndexDef def;
  def.FName = "idxNameNr";
  def.FIndexColumns = {{"Name", false, false, 20}, {"Nr", false, false, 20}};
  table().AddIndex(def, &cursor);
  TVDRBTreeRecordIndex& idx = index("idxNameNr");
  idx.CheckIntegrity(0);
  TVDRKeyPath path;
  int64_t maxBit = 0, entries = 0;
  for (bool more = idx.GetPosition(0, true, path, true); more; more = idx.GetPosition(0, false, path, true)) {
    maxBit = std::max(maxBit, idx.GetBitNoByIndexPosition(path));
    ++entries;
    TVDRKeyPath back;
    // Turns the position into its bit number and back. Both positions must name the same record,
    // or a bit in an index-ordered bitmap would stand for the wrong row.
    idx.GetIndexPositionByBitNo(idx.GetBitNoByIndexPosition(path), back);
    TVDRPageItemID a, b;
    idx.GetRecordIDByIndexPosition(0, path, a);
    idx.GetRecordIDByIndexPosition(0, back, b);
    ASSERT_EQ(a, b);
    // A sample of 20 entries. Record numbers count from 1 here: entries has already been raised
    // for the current one.
    if (entries % 250 == 0) {
      EXPECT_EQ(idx.GetRecordIDByRecNo(0, entries), a);
    }
  }
  ASSERT_EQ(entries, kRows);
  // With a single leaf the test would not cross any leaf edge.
  ASSERT_GT(path.Count, 1);
  TVDRRecordBitmap bitmap(&table());
  bitmap.SetIndexBased(true);
  // Bits count from 0, so the highest one found in the walk needs a size of one more.
  bitmap.SetSize(static_cast<int32_t>(maxBit + 1));
  bitmap.SetAllBits();
  idx.ApplyDistinctToRecordBitmap(0, bitmap, 1);
  int64_t visible = 0;
  for (bool more = idx.GetPosition(0, true, path, true); more; more = idx.GetPosition(0, false, path, true)) {
    if (!bitmap.IsRecordVisible(index_id("idxNameNr"), path)) continue;
    ++visible;
  }
  // One entry is left for each different name, even where the run of a name goes on over several
  // leaves.
  EXPECT_EQ(visible, static_cast<int64_t>(names.size()));
}

}  // namespace
