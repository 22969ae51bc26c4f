// Record pages and the disk record manager over a page store with 40-byte
// page headers (4056 data bytes a page, as in a database file of 4 KiB pages).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/pages/VDRMemoryPageManager.h"
#include "engine/storage/pages/VDRPageHeader.h"
#include "engine/storage/records/VDRDiskRecordManager.h"
#include "engine/storage/records/VDRRecordPageFormat.h"
#include "engine/storage/testing/FieldDefs.h"

using engine_test::native_error_of;

namespace {

// The two sizes are set after the base constructor has run, so they replace its values before a
// test adds a page. They sum to 4096, and the slot counts expected below rest on the 4056.
struct headed_pages : TVDRMemoryPageManager {
  headed_pages() {
    FPageHeaderSize = 40;
    FPageDataSize = 4056;
  }
};

// One integer field plus a string that pads a record to RecordSize bytes.
struct records : ::testing::Test {
  // The default text size brings the disk record to 100 bytes, which gives 40 slots a page. Tests
  // count on that when they place record 40 at the start of a second page, so another text size
  // fails the check here before it can mislead them.
  explicit records(int32_t TextSize = 94) {
    storage_test::field_defs(fields.FFieldDefs).add("Nr", aftInteger).add("Text", aftString, TextSize);
    fields.RecalcFieldOffsets();
    // Set before any page is made, because record pages carry this number in their headers.
    manager.FTableID = 7;
    EXPECT_EQ(fields.FFieldDefs.GetDiskRecordBufferSize(), 100);
    manager.Init(fields.FFieldDefs.GetMemoryRecordBufferSize(), fields.FFieldDefs.GetDiskRecordBufferSize(), 2);
    manager.CreateRecordPageIndex();
    // Commits the changes held under -2. The tests themselves work under 0, the first argument of
    // their calls, and commit that separately.
    pages.ApplyChanges(-2);
    buffer.resize(static_cast<size_t>(fields.FFieldDefs.GetMemoryRecordBufferSize()));
  }

  // Zeroing the whole buffer wipes the previous record, and clearing the null flag of field 0
  // makes the copied value count. The buffer keeps this record afterwards, so a later UpdateRecord
  // can pass it again.
  TVDRPageItemID add(int32_t Value) {
    std::fill(buffer.begin(), buffer.end(), 0);
    SetNullFlag(false, 0, buffer.data());
    std::memcpy(buffer.data() + fields.FFieldDefs.GetFieldDef(0)->FMemoryOffset, &Value, 4);
    TVDRPageItemID id;
    EXPECT_TRUE(manager.AddRecord(0, buffer.data(), id));
    return id;
  }
  int32_t value_of(const std::vector<uint8_t>& Row) const {
    int32_t v = 0;
    // Copying the bytes works at whatever offset the field has, where a cast pointer would need an
    // aligned one.
    std::memcpy(&v, Row.data() + fields.FFieldDefs.GetFieldDef(0)->FMemoryOffset, 4);
    return v;
  }
  // Values in storage order, walked forward from before the first record or
  // backward from after the last.
  std::vector<int32_t> walk(bool Forward) {
    std::vector<int32_t> seen;
    std::vector<uint8_t> row(buffer.size());
    // One nav serves the whole walk because it carries the position: a successful read stores
    // where it stopped and clears the start flag. Creating it anew for each step would read the
    // same record for ever.
    TVDRNavigationInfo nav;
    nav.RecordBuffer = row.data();
    nav.FirstPosition = Forward;
    nav.LastPosition = !Forward;
    nav.GetRecordMode = Forward ? grmNext : grmPrior;
    for (manager.GetRecordBuffer(0, nav); nav.GetRecordResult == grrOK; manager.GetRecordBuffer(0, nav))
      seen.push_back(value_of(row));
    // The loop ends on any result other than grrOK, so this check tells a walk that reached the
    // end from one that broke off with an error.
    EXPECT_EQ(nav.GetRecordResult, Forward ? grrEOF : grrBOF);
    return seen;
  }

  // The manager holds pointers to pages and fields, so both are declared before it: they are built
  // first and destroyed last.
  headed_pages pages;
  TVDRBaseFieldManager fields{nullptr};
  TVDRDiskRecordManager manager{&pages, &fields, nullptr};
  std::vector<uint8_t> buffer;
};

TEST(record_page_geometry, slots_per_page_follow_record_size) {
  struct row {
    int32_t data, record, slots, bitmap;
  };
  // Bitmap and records together must stay below the data size. With 100-byte records, 40 slots
  // take 5 + 4000 = 4005 bytes, while 41 would need 6 + 4100 = 4106. A record of 4055 bytes plus
  // its bitmap byte would fill 4056 exactly and still gets no slot; 4054 gets one.
  for (const row& r : {row{4056, 100, 40, 5}, row{4056, 4054, 1, 1}, row{4056, 4055, 0, 0}, row{4056, 1, 3604, 451},
                       row{4096, 8, 504, 63}}) {
    SCOPED_TRACE(r.record);
    EXPECT_EQ(vdr::record_page::max_records_on_page(r.data, r.record), r.slots);
    EXPECT_EQ(vdr::record_page::bitmap_size(r.slots), r.bitmap);
    if (r.slots > 0) {
      EXPECT_LE(r.bitmap + r.slots * r.record, r.data);
    }
  }
}

TEST(record_page_geometry, a_record_that_fills_the_page_is_refused) {
  headed_pages pages;
  TVDRBaseFieldManager fields{nullptr};
  TVDRDiskRecordManager manager{&pages, &fields, nullptr};
  // The first argument, the memory size, is the same in both calls, so the disk size alone
  // decides: at 4055 bytes no slot fits and Init raises an error, one byte less leaves room for
  // one.
  EXPECT_EQ(native_error_of([&] { manager.Init(4100, 4055, 1); }), 20174);
  EXPECT_EQ(native_error_of([&] { manager.Init(4100, 4054, 1); }), 0);
  EXPECT_EQ(manager.MaxRecordsOnPage(), 1);
}

TEST(record_page_geometry, a_view_larger_than_the_page_is_refused) {
  headed_pages pages;
  TVDRPage* page = pages.AddPage(0, vdr::record_page::ptTableRecord);
  // 41 slots of 100 bytes need 6 + 4100 bytes, more than the 4056 there are; 40 need 4005. The
  // view is built just for its constructor's check.
  EXPECT_EQ(native_error_of([&] { TVDRSmallRecordPage(page, 100, 41); }), 20140);
  EXPECT_EQ(native_error_of([&] { TVDRSmallRecordPage(page, 100, 40); }), 0);
  pages.PutPage(page);
  pages.CancelChanges(0);
}

// Slot counts that end inside a bitmap byte, with the bits past the last
// slot set as a damaged or foreign page may have them: those bits are
// neither counted nor taken for free slots.
TEST(record_page_slots, the_lowest_free_slot_and_the_count_end_at_the_last_slot) {
  headed_pages pages;
  // 13 and 41 end inside a bitmap byte, 16 ends on a byte boundary and so has no bits to spare,
  // and 1 is the smallest page, where the three slots freed below are all slot 0.
  for (const int32_t slots : {1, 13, 16, 41}) {
    TVDRPage* page = pages.AddPage(0, vdr::record_page::ptTableRecord);
    // The view takes the bitmap as it finds it, so the page is cleared first to start with no slot
    // in use.
    std::memset(page->GetPageData(), 0, static_cast<size_t>(page->GetPageDataSize()));
    TVDRSmallRecordPage view(page, 8, slots);
    const std::vector<uint8_t> record(8, 0x5A);
    TVDRPageItemID id;
    for (int32_t k = 0; k < slots; ++k) view.AddRecord(record.data(), id);
    // For 13 slots this is byte 1 with 0xFF << 5, cut to 0xE0: bits 5 to 7 are set and the bits of
    // slots 8 to 12 stay as they were.
    if (slots % 8 != 0) page->GetPageData()[slots / 8] |= static_cast<uint8_t>(0xFF << (slots % 8));
    int32_t free = -1;
    EXPECT_FALSE(view.FindUnusedRecordSlot(free)) << slots;
    EXPECT_EQ(view.GetRecordCount(), slots);
    EXPECT_EQ(native_error_of([&] { view.AddRecord(record.data(), id); }), 20141) << slots;
    // The page is full at the start of each round, so the slot just deleted is the one free slot
    // and the search must return it. The last line of the round fills it again; without that the
    // next round would find two free slots.
    for (const int32_t gone : {slots - 1, slots / 2, 0}) {
      ASSERT_TRUE(view.DeleteRecord({page->FPageNo, static_cast<uint16_t>(gone)}));
      ASSERT_TRUE(view.FindUnusedRecordSlot(free));
      EXPECT_EQ(free, gone) << slots;
      view.AddRecord(record.data(), id);
      EXPECT_EQ(id.ItemNo, gone);
      ASSERT_TRUE(view.DeleteRecord(id));
      EXPECT_EQ(view.GetRecordCount(), slots - 1) << slots;
      view.AddRecord(record.data(), id);
    }
    pages.PutPage(page);
  }
  pages.CancelChanges(0);
}

// A record read back holds every byte it was stored with, and nothing
// beyond its end changes; a BLOB field keeps the reference the page holds
// and none of the bytes only a memory buffer has.
TEST(record_layouts, a_record_reads_back_as_it_was_stored) {
  struct layout {
    const char* name;
    std::vector<TVDRAdvancedFieldType> types;
  };
  for (const layout& l : {layout{"numbers and text", {aftInteger, aftString, aftDouble}},
                          layout{"BLOB between numbers", {aftInteger, aftBlob, aftInteger}},
                          layout{"BLOB last", {aftString, aftMemo}}}) {
    SCOPED_TRACE(l.name);
    headed_pages pages;
    TVDRBaseFieldManager fields{nullptr};
    TVDRDiskRecordManager manager{&pages, &fields, nullptr};
    storage_test::field_defs defs(fields.FFieldDefs);
    for (size_t k = 0; k < l.types.size(); ++k)
      defs.add("F" + std::to_string(k), l.types[k], l.types[k] == aftString ? 12 : 0);
    fields.RecalcFieldOffsets();
    const TVDRFieldDefs& f = fields.FFieldDefs;
    const auto size = static_cast<size_t>(f.GetMemoryRecordBufferSize());
    manager.Init(f.GetMemoryRecordBufferSize(), f.GetDiskRecordBufferSize(), f.GetCount());
    manager.CreateRecordPageIndex();
    pages.ApplyChanges(-2);

    std::vector<uint8_t> written(size);
    // Neighbouring bytes differ, so a field copied from a wrong offset shows up. The pattern also
    // covers the null flags, which must come back unchanged too.
    for (size_t i = 0; i < size; ++i) written[i] = static_cast<uint8_t>(7 * i + 1);
    TVDRPageItemID id;
    ASSERT_TRUE(manager.AddRecord(0, written.data(), id));
    // Eight guard bytes of 0xAA follow the record; a read that runs past its end would overwrite
    // them.
    std::vector<uint8_t> read(size + 8, 0xAA);
    TVDRNavigationInfo nav;
    nav.GetRecordMode = grmCurrent;
    nav.RecordID = id;
    nav.RecordBuffer = read.data();
    manager.GetRecordBuffer(0, nav);
    ASSERT_EQ(nav.GetRecordResult, grrOK);

    std::vector<uint8_t> expected = written;
    for (int32_t k = 0; k < f.GetCount(); ++k) {
      const TVDRFieldDef& def = *f.GetFieldDef(k);
      // A field's disk part comes first in its memory area, and what lies beyond it is not stored
      // and reads back as zero. Where both sizes agree the fill has length zero and the written
      // bytes stand.
      std::fill_n(expected.begin() + def.FMemoryOffset + def.FDiskDataSize, def.FMemoryDataSize - def.FDiskDataSize, 0);
    }
    expected.resize(size + 8, 0xAA);
    EXPECT_EQ(read, expected);
    pages.CancelChanges(0);
  }
}

TEST_F(records, slots_fill_lowest_first_and_freed_slots_are_reused) {
  ASSERT_EQ(manager.MaxRecordsOnPage(), 40);
  std::vector<TVDRPageItemID> ids;
  // 41 records are one more than a page holds, so the last must open a second page at slot 0.
  for (int32_t i = 0; i < 41; ++i) ids.push_back(add(i));
  for (int32_t i = 0; i < 40; ++i) {
    EXPECT_EQ(+ids[i].PageNo, +ids[0].PageNo);
    EXPECT_EQ(ids[i].ItemNo, i);
  }
  EXPECT_NE(+ids[40].PageNo, +ids[0].PageNo);
  EXPECT_EQ(ids[40].ItemNo, 0);
  // Removing the sole record of the second page leaves the first page as the place for the next
  // add. There slots 7 and 3 are then free, and the lower one is taken.
  EXPECT_TRUE(manager.DeleteRecord(0, ids[40]));
  EXPECT_TRUE(manager.DeleteRecord(0, ids[7]));
  EXPECT_TRUE(manager.DeleteRecord(0, ids[3]));
  // Slot 3 is free by now, so both calls report false and must leave the counters alone.
  EXPECT_FALSE(manager.DeleteRecord(0, ids[3]));
  EXPECT_FALSE(manager.UpdateRecord(0, buffer.data(), ids[3]));
  const TVDRPageItemID again = add(100);
  EXPECT_EQ(again.PageNo, +ids[0].PageNo);
  EXPECT_EQ(again.ItemNo, 3);
  EXPECT_EQ(manager.FRecordCount, 39);
  // The state counts successful changes and never goes down: 41 adds, 3 deletes and 1 add. The
  // record count nets them instead, 41 - 3 + 1 = 39.
  EXPECT_EQ(manager.FTableState, 41 + 3 + 1);
  manager.ValidateRecordPageIndex(0);
}

// A record added into a freed slot is counted on the page that holds it,
// whether the page map was searched for room from its last entry or from its
// first: record numbers lead to exactly the records in storage order.
TEST_F(records, records_added_into_freed_slots_count_on_their_own_page) {
  std::vector<TVDRPageItemID> ids;
  for (int32_t i = 0; i < 5 * 40; ++i) ids.push_back(add(i));
  // Freed from the highest index down, so that erasing one entry does not shift those still to go.
  // Records 170, 85 and 5 lie on the fifth, third and first of five full pages, which puts gaps at
  // both ends of the page map and in its middle.
  for (const size_t freed : {170u, 85u, 5u}) {
    ASSERT_TRUE(manager.DeleteRecord(0, ids[freed]));
    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(freed));
  }
  std::vector<int32_t> pagesBefore;
  for (const TVDRPageItemID& id : ids) pagesBefore.push_back(+id.PageNo);
  for (int32_t i = 0; i < 3; ++i) {
    ids.push_back(add(1000 + i));
    EXPECT_NE(std::find(pagesBefore.begin(), pagesBefore.end(), +ids.back().PageNo), pagesBefore.end());
  }
  // The three gaps are filled again, so this record must go to a page not seen before.
  ids.push_back(add(2000));
  EXPECT_EQ(std::find(pagesBefore.begin(), pagesBefore.end(), +ids.back().PageNo), pagesBefore.end());
  // Page number and then slot gives storage order here, because the pages were taken in rising
  // order.
  std::sort(ids.begin(), ids.end(), [](const TVDRPageItemID& a, const TVDRPageItemID& b) {
    return a.PageNo != b.PageNo ? a.PageNo < b.PageNo : a.ItemNo < b.ItemNo;
  });
  for (size_t k = 0; k < ids.size(); ++k) {
    TVDRPageItemID found;
    // A record counted on the wrong page would shift the numbers of records on the pages between,
    // so all 201 are looked up. Record numbers start at 1.
    manager.SetRecNo(0, static_cast<int64_t>(k) + 1, found);
    EXPECT_EQ(found, ids[k]) << "record number " << k + 1;
  }
  manager.ValidateRecordPageIndex(0);
}

TEST_F(records, page_header_names_type_and_table) {
  const TVDRPageItemID id = add(1);
  // ptAny accepts a page of whatever type, which leaves the type to be checked by the test itself.
  // The page must be handed back with PutPage.
  TVDRPage* page = pages.GetPage(0, id.PageNo, vdr::page_header::ptAny, true);
  EXPECT_EQ(page->GetPageType(), 10);
  EXPECT_EQ(vdr::get_le<int32_t>(page->GetPageHeader() + vdr::page_header::kObjectID), 7);
  EXPECT_EQ(page->GetPageData()[0], 1);  // slot 0 in use
  pages.PutPage(page);
}

TEST_F(records, walks_both_ways_across_pages_and_after_commit) {
  std::vector<int32_t> expected;
  // 130 records fill three pages and put ten on a fourth, so the walks cross three page borders.
  for (int32_t i = 0; i < 130; ++i) {
    add(i);
    expected.push_back(i);
  }
  EXPECT_EQ(walk(true), expected);
  pages.ApplyChanges(0);
  EXPECT_EQ(walk(true), expected);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(walk(false), expected);
}

// Records read by id in the order given: runs on one page, pages taken
// turn about, a record twice in a row; reading stops, with no visit, at a
// free slot, after visiting those before it.
TEST_F(records, records_by_id_come_in_the_given_order) {
  std::vector<TVDRPageItemID> ids;
  for (int32_t i = 0; i < 130; ++i) ids.push_back(add(i));
  ASSERT_NE(+ids.front().PageNo, +ids.back().PageNo);  // packed fields: compare copies
  // Records 0 to 39 share the first page, 64 is on the second, 100 and 101 on the third and 129 on
  // the fourth. So 5, 0, 1, 2 is a run on one page, and 129, 3, 129 switches pages back and forth.
  const std::vector<int32_t> order = {5, 0, 1, 2, 129, 3, 129, 129, 64, 6, 100, 101, 7};
  std::vector<TVDRPageItemID> wanted = {ids[9], ids[9]};  // before From: not read
  for (const int32_t i : order) wanted.push_back(ids[static_cast<size_t>(i)]);
  std::vector<uint8_t> row(buffer.size());
  for (const bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "committed" : "uncommitted");
    if (committed) pages.ApplyChanges(0);
    std::vector<int32_t> seen;
    std::vector<size_t> at;
    // The visitor gets an index into the whole wanted list, which starts at 2 here because two
    // entries are skipped. The record itself is read from row, which is overwritten for the next
    // visit.
    const auto visit = [&](size_t k) {
      at.push_back(k);
      seen.push_back(value_of(row));
    };
    EXPECT_TRUE(manager.VisitRecordsByID(0, wanted, 2, row.data(), visit));
    EXPECT_EQ(seen, order);
    ASSERT_EQ(at.size(), order.size());
    for (size_t k = 0; k < at.size(); ++k) EXPECT_EQ(at[k], k + 2);
    // Starting at the end of the list is allowed: it succeeds and visits nothing.
    EXPECT_TRUE(manager.VisitRecordsByID(0, wanted, wanted.size(), row.data(), visit));
    EXPECT_EQ(seen.size(), order.size());
  }
  ASSERT_TRUE(manager.DeleteRecord(0, ids[3]));
  std::vector<int32_t> seen;
  const auto visit = [&](size_t) { seen.push_back(value_of(row)); };
  EXPECT_FALSE(manager.VisitRecordsByID(0, {ids[1], ids[2], ids[3], ids[4]}, 0, row.data(), visit));
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2}));
}

TEST_F(records, navigation_edges) {
  TVDRNavigationInfo nav;
  // No record buffer is set yet; the empty table reports its end without a record to copy.
  nav.FirstPosition = true;
  nav.GetRecordMode = grmNext;
  manager.GetRecordBuffer(0, nav);
  EXPECT_EQ(nav.GetRecordResult, grrEOF);  // empty table

  const TVDRPageItemID first = add(1);
  add(2);
  std::vector<uint8_t> row(buffer.size());
  nav.RecordBuffer = row.data();
  struct step {
    bool firstPos, lastPos;
    TVDRGetRecordMode mode;
    TVDRGetRecordResult result;
  };
  // Before the first record there is nothing prior, after the last nothing next, and neither place
  // has a current record. Both flags and the mode are set anew at every step, since nav keeps what
  // the last call left in it.
  for (const step& s : {step{true, false, grmPrior, grrBOF}, step{true, false, grmCurrent, grrError},
                        step{false, true, grmNext, grrEOF}, step{false, true, grmCurrent, grrError},
                        step{true, false, grmNext, grrOK}, step{false, true, grmPrior, grrOK}}) {
    nav.FirstPosition = s.firstPos;
    nav.LastPosition = s.lastPos;
    nav.GetRecordMode = s.mode;
    manager.GetRecordBuffer(0, nav);
    EXPECT_EQ(nav.GetRecordResult, s.result);
  }
  EXPECT_EQ(value_of(row), 2);
  // The successful read dropped the end flag, so the calls below go by RecordID.
  EXPECT_FALSE(nav.LastPosition);

  nav.RecordID = first;
  nav.GetRecordMode = grmCurrent;
  manager.GetRecordBuffer(0, nav);
  EXPECT_EQ(nav.GetRecordResult, grrOK);
  EXPECT_EQ(value_of(row), 1);
  nav.GetRecordMode = grmPrior;
  manager.GetRecordBuffer(0, nav);
  EXPECT_EQ(nav.GetRecordResult, grrBOF);
  nav.RecordID = {first.PageNo, 5};
  nav.GetRecordMode = grmCurrent;
  manager.GetRecordBuffer(0, nav);
  EXPECT_EQ(nav.GetRecordResult, grrError);  // free slot
}

TEST_F(records, an_address_on_a_foreign_page_leads_to_the_end) {
  for (int32_t i = 0; i < 3; ++i) add(i);
  // This page belongs to the same store but is no record page of the table, so no position among
  // the records can be derived from it. The address then counts as lying after the last record:
  // prior yields value 2, next yields the end.
  TVDRPage* foreign = pages.AddPage(0, 11);
  const int32_t foreignNo = foreign->FPageNo;
  pages.PutPage(foreign);
  std::vector<uint8_t> row(buffer.size());
  TVDRNavigationInfo nav;
  nav.RecordBuffer = row.data();
  nav.RecordID = {foreignNo, 0};
  nav.GetRecordMode = grmPrior;
  manager.GetRecordBuffer(0, nav);
  EXPECT_EQ(nav.GetRecordResult, grrOK);
  EXPECT_EQ(value_of(row), 2);
  // The first call moved RecordID to the record it found, so the foreign address is set again.
  nav.RecordID = {foreignNo, 0};
  nav.GetRecordMode = grmNext;
  manager.GetRecordBuffer(0, nav);
  EXPECT_EQ(nav.GetRecordResult, grrEOF);
}

TEST_F(records, record_numbers_round_trip_in_storage_order) {
  std::vector<TVDRPageItemID> ids;
  for (int32_t i = 0; i < 100; ++i) ids.push_back(add(i));
  for (int32_t i = 0; i < 100; i += 3) manager.DeleteRecord(0, ids[i]);
  int64_t recNo = 0;
  for (int32_t i = 0; i < 100; ++i) {
    if (i % 3 == 0) continue;
    manager.GetRecNo(0, ids[i], recNo);
    // Of the i + 1 records up to i, i / 3 + 1 were deleted, which leaves i - i / 3. Record 4
    // becomes number 3, and record 98 number 66, the last.
    EXPECT_EQ(recNo, i - i / 3);
    TVDRPageItemID back;
    manager.SetRecNo(0, recNo, back);
    EXPECT_EQ(back, ids[i]);
  }
  TVDRPageItemID first;
  manager.SetRecNo(0, 1, first);
  EXPECT_EQ(first, ids[1]);
  EXPECT_EQ(native_error_of([&] { manager.SetRecNo(0, manager.FRecordCount + 1, first); }), 20113);
}

TEST_F(records, an_emptied_page_is_released_and_a_new_one_taken) {
  std::vector<TVDRPageItemID> ids;
  // 40 records fill the first page and five go to a second, which the deletes below empty
  // completely. The first page stays full, so the next add has to take a new page.
  for (int32_t i = 0; i < 45; ++i) ids.push_back(add(i));
  pages.ApplyChanges(0);
  const int32_t before = pages.GetPageCount();
  for (int32_t i = 40; i < 45; ++i) ASSERT_TRUE(manager.DeleteRecord(0, ids[i]));
  pages.ApplyChanges(0);
  EXPECT_EQ(pages.GetPageCount(), before - 1);
  int32_t page = 0;
  ASSERT_TRUE(manager.RecordPageIndex().GetLastRecordPage(0, page));
  EXPECT_EQ(page, +ids[0].PageNo);
  EXPECT_EQ(add(99).PageNo, +ids[40].PageNo);  // store hands the freed number out again
  EXPECT_EQ(walk(true).size(), 41u);
}

TEST_F(records, a_page_number_used_before_starts_with_no_slot_in_use) {
  TVDRPage* old = pages.AddPage(0, 11);
  // If these bytes survived the reuse of the page number, every slot would look taken and the walk
  // would return garbage records. A new record page must therefore start from a cleared bitmap.
  std::memset(old->GetPageData(), 0xFF, 4056);
  const int32_t oldNo = old->FPageNo;
  pages.PutPage(old);
  pages.ApplyChanges(0);
  pages.RemovePage(0, oldNo);
  pages.ApplyChanges(0);
  EXPECT_EQ(add(5).PageNo, oldNo);
  EXPECT_EQ(walk(true), std::vector<int32_t>{5});
}

TEST_F(records, empty_then_rebuild_and_counters) {
  std::vector<TVDRPageItemID> ids;
  for (int32_t i = 0; i < 90; ++i) ids.push_back(add(i));
  pages.ApplyChanges(0);

  // The rebuilt map counts what the pages hold.
  const int64_t count = manager.FRecordCount;
  // Rebuilding is not a change to the records: the count stays, and the state saved below is still
  // the 90 of the adds.
  manager.RebuildRecordPageIndex(0);
  pages.ApplyChanges(0);
  EXPECT_EQ(manager.FRecordCount, count);
  manager.ValidateRecordPageIndex(0);
  EXPECT_EQ(walk(true).size(), 90u);

  std::vector<uint8_t> stored(4);
  int32_t offset = 4;
  // Saving starts at the offset and moves it on by the 8 bytes the two counters take; the 4 bytes
  // before belong to the caller.
  manager.SaveMostUpdated(stored, offset);
  EXPECT_EQ(offset, 12);
  manager.FRecordCount = 0;
  manager.FTableState = 0;
  offset = 4;
  manager.LoadMostUpdated(stored, offset);
  EXPECT_EQ(manager.FRecordCount, 90);
  EXPECT_EQ(manager.FTableState, 90);
  // From offset 8 half of the saved counters is left, so loading must raise an error.
  offset = 8;
  EXPECT_EQ(native_error_of([&] { manager.LoadMostUpdated(stored, offset); }), 20164);
  manager.FRecordCount = 0;
  EXPECT_EQ(native_error_of([&] { manager.ValidateRecordPageIndex(0); }), 20292);
  // The count was falsified to make validation fail and is put right before the table is emptied.
  manager.FRecordCount = 90;

  const int32_t used = pages.GetPageCount();
  manager.Empty(0);
  pages.ApplyChanges(0);
  EXPECT_EQ(manager.FRecordCount, 0);
  EXPECT_EQ(manager.FTableState, 0);
  EXPECT_TRUE(walk(true).empty());
  // 90 records occupied three pages, of 40, 40 and 10, and all three go back to the store.
  EXPECT_EQ(pages.GetPageCount(), used - 3);
}

}  // namespace
