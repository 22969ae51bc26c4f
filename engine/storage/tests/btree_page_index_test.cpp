// Page maps: record counts per record page, bytes per BLOB page.

#include <gtest/gtest.h>

#include <functional>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/btree/VDRBTreePageIndex.h"
#include "engine/storage/pages/VDRMemoryPageManager.h"

using engine_test::native_error_of;

namespace {

// A page manager in memory and a record map over it, built anew for each test. Record numbers
// start at 0 and run through the pages in ascending page number.
struct record_map : ::testing::Test {
  record_map() {
    // Ten is the count at which a page is full; the tests below fill pages with exactly this
    // number.
    map.FMaxRecordsOnPage = 10;
    map.CreateIndex(0);
  }
  // Declared before the map, which takes its address: members are built in this order and
  // destroyed in reverse.
  TVDRMemoryPageManager pages;
  TVDRBTreeRecordPageIndex map{&pages};
};

TEST_F(record_map, record_numbers_run_over_pages_in_page_order) {
  // Pages arrive out of order. Sorted, page 5 holds numbers 0 to 2, page 9 holds 3 and 4, page 12
  // holds 5 to 8.
  map.AddRecord(0, 12, 4);
  map.AddRecord(0, 5, 3);
  map.AddRecord(0, 9, 1);
  map.AddRecord(0, 9, 1);  // adds to the count
  map.Validate(0, 9);
  int32_t page = 0, onPage = 0;
  // Number 4 less the three records of page 5 leaves 1, the second record of page 9.
  map.GetRecordByRecNo(0, 4, page, onPage);
  EXPECT_EQ(page, 9);
  EXPECT_EQ(onPage, 1);
  int64_t recNo = 0;
  map.GetRecNoByRecord(0, 12, 0, recNo);
  EXPECT_EQ(recNo, 5);
  EXPECT_EQ(native_error_of([&] { map.GetRecordByRecNo(0, 9, page, onPage); }), 20113);
  EXPECT_EQ(native_error_of([&] { map.Validate(0, 8); }), 20292);
  int32_t next = 0;
  ASSERT_TRUE(map.GetNextRecordPage(0, 5, next));
  EXPECT_EQ(next, 9);
  EXPECT_FALSE(map.GetNextRecordPage(0, 12, next));
  EXPECT_FALSE(map.GetPriorRecordPage(0, 5, next));
  // Past either end the answer is false, but a start page the map lacks is an error, even between
  // two it has.
  EXPECT_EQ(native_error_of([&] { map.GetNextRecordPage(0, 6, next); }), 20104);
}

TEST_F(record_map, emptied_page_leaves_the_map_and_full_pages_are_not_offered) {
  map.AddRecord(0, 3, 10);
  int32_t page = -1;
  EXPECT_FALSE(map.FindPageForNewRecord(0, page));
  EXPECT_EQ(native_error_of([&] { map.AddRecord(0, 3, 1); }), 20106);
  map.AddRecord(0, 7, 2);
  ASSERT_TRUE(map.FindPageForNewRecord(0, page));
  EXPECT_EQ(page, 7);
  map.DeleteRecord(0, 7, -1);
  // A 0 drops the page whatever its count; the next test removes pages of up to seven records this
  // way.
  map.DeleteRecord(0, 7, 0);
  int64_t recNo = 0;
  EXPECT_EQ(native_error_of([&] { map.GetRecNoByRecord(0, 7, 0, recNo); }), 20114);
  EXPECT_EQ(native_error_of([&] { map.DeleteRecord(0, 7, -1); }), 20111);
}

// Many pages make a tree of several levels; numbers stay in page order.
TEST_F(record_map, thousands_of_pages_keep_their_order_and_sums) {
  int64_t total = 0;
  // Descending numbers put each new page in front of all earlier ones.
  for (int32_t p = 3000; p > 0; --p) {
    map.AddRecord(0, p * 3, p % 7 + 1);
    total += p % 7 + 1;
  }
  pages.ApplyChanges(0);
  map.Validate(0, total);
  int32_t page = 0, onPage = 0;
  map.GetRecordByRecNo(0, total - 1, page, onPage);
  EXPECT_EQ(page, 9000);
  // Even p go, so pages 3, 9, 15 up to 8997 stay.
  for (int32_t p = 2; p <= 3000; p += 2) map.DeleteRecord(0, p * 3, 0);
  pages.ApplyChanges(0);
  int32_t first = 0, last = 0;
  ASSERT_TRUE(map.GetFirstRecordPage(0, first));
  ASSERT_TRUE(map.GetLastRecordPage(0, last));
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 8997);
  int32_t prior = 0;
  ASSERT_TRUE(map.GetPriorRecordPage(0, 8997, prior));
  EXPECT_EQ(prior, 8991);
  map.EmptyIndex(0);
  EXPECT_FALSE(map.GetFirstRecordPage(0, first));
}

// A page handed out below the map's highest ones (a freed page) lies in
// neither the first nor the last leaf: it is still offered while it has
// room, and only as long as the map holds it.
TEST_F(record_map, page_opened_inside_the_map_is_offered_until_full) {
  for (int32_t p = 1; p <= 3000; ++p) map.AddRecord(0, p * 3, 10);
  pages.ApplyChanges(0);
  int32_t page = -1;
  ASSERT_FALSE(map.FindPageForNewRecord(0, page));
  // Pages are multiples of 3, so 4000 falls between 3999 and 4002.
  map.AddRecord(0, 4000, 1);
  TVDRKeyPath at;
  for (int32_t count = 2; count <= 10; ++count) {
    ASSERT_TRUE(map.FindPageForNewRecord(0, page, &at)) << count;
    ASSERT_EQ(page, 4000);
    // The path found with the page is used to add one record there; nine rounds raise the count
    // from 1 to 10.
    map.AddRecordAt(0, page, at);
  }
  EXPECT_FALSE(map.FindPageForNewRecord(0, page));
  map.DeleteRecord(0, 4000, 0);
  EXPECT_FALSE(map.FindPageForNewRecord(0, page));
  map.Validate(0, 30000);
}

TEST(blob_map, room_is_the_data_area_less_two_bytes) {
  TVDRMemoryPageManager pages;
  TVDRBTreeBlobPageIndex map(&pages);
  EXPECT_EQ(native_error_of([&] { map.AddBlob(0, 10, 1); }), 20118);
  map.CreateIndex(0);
  // Leaves 56 bytes free. Used plus new bytes must stay below the area less two, so 53 fits and 54
  // does not.
  const int32_t used = pages.GetPageDataSize() - 56;
  map.AddBlob(0, used, 1);
  EXPECT_TRUE(map.CanAddNewItem(used, 53));
  EXPECT_FALSE(map.CanAddNewItem(used, 54));
  int32_t page = -1;
  EXPECT_TRUE(map.FindPageForNewBlob(0, 53, page));
  EXPECT_FALSE(map.FindPageForNewBlob(0, 54, page));
  EXPECT_EQ(map.GetBlobPageAllocatedSpace(0, 1), used);
  // A page the map lacks gives -1, which keeps it apart from a page with 0 bytes.
  EXPECT_EQ(map.GetBlobPageAllocatedSpace(0, 2), -1);
  map.DeleteBlob(0, used, 1);
  EXPECT_EQ(map.GetBlobPageAllocatedSpace(0, 1), -1);
  map.AddBlob(0, 0, 4);
  EXPECT_EQ(native_error_of([&] { map.DeleteBlob(0, 1, 4); }), 20112);
}

}  // namespace
