// Page cache: per-session page transactions, ownership, eviction, and the
// memory page store's number reuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/pages/VDRMemoryPageManager.h"
#include "engine/storage/pages/VDRPageHeader.h"
#include "engine/storage/pages/VDRPageManager.h"
#include "platform/rtl/Stream.h"

using engine_test::native_error_of;

namespace {

// A store that keeps its own copies, as a file does.
class copying_store : public TVDRPageManager {
 public:
  // The data size is what remains of the 256 bytes behind the header, so the first data byte of a
  // stored image sits at index kSize, where the tests look for it.
  copying_store() {
    FPageSize = 256;
    FPageHeaderSize = vdr::page_header::kSize;
    FPageDataSize = FPageSize - FPageHeaderSize;
  }
  // Hands out the lowest number not in the map: with 0 and 2 stored, the new page is 1. The zeroed
  // image is stored at once, before any apply, so a cancel has to give the number back through
  // InternalRemovePage.
  void InternalAddPage(TVDRPage& Page) override {
    int32_t n = 0;
    while (pages.count(n) != 0) ++n;
    pages[n] = std::vector<uint8_t>(FPageSize, 0);
    Page.FPageNo = n;
    Page.AllocPageBuffer();
    ++FPageCount;
  }
  // The count drops even when erase finds nothing, so the number passed must be one the store
  // holds.
  void InternalRemovePage(int32_t PageNo) override {
    pages.erase(PageNo);
    --FPageCount;
  }
  // An unknown number returns false before a buffer is allocated; GetPage reports that as 20299.
  // Only successful reads are counted, so an unchanged count shows that a page came from the
  // cache.
  bool InternalReadPage(TVDRPage& Page) override {
    const auto it = pages.find(Page.FPageNo);
    if (it == pages.end()) return false;
    Page.AllocPageBuffer();
    std::memcpy(Page.FPageBuffer, it->second.data(), FPageSize);
    ++reads;
    return true;
  }
  // Copies header and data together. The at() call throws for a number that was not added first,
  // so a write cannot create a page.
  void InternalWritePage(TVDRPage& Page) override {
    std::memcpy(pages.at(Page.FPageNo).data(), Page.FPageBuffer, FPageSize);
  }
  // The tests look in here directly to tell what is stored from what is merely cached.
  std::map<int32_t, std::vector<uint8_t>> pages;
  int reads = 0;
};

// The type every page here is added with; kType + 1 serves as the mismatch in the misuse test.
constexpr uint16_t kType = 10;
constexpr int32_t A = 0, B = 1;

// Writes Value at the start of the data area as session Session.
void write_byte(TVDRPageManager& M, int32_t Session, int32_t PageNo, uint8_t Value) {
  // GetPage takes a hold that PutPage gives back. The byte and the dirty flag are set between the
  // two, while the page is still in use by this session.
  TVDRPage* p = M.GetPage(Session, PageNo, kType, true);
  p->GetPageData()[0] = Value;
  p->FIsDirty = true;
  M.PutPage(p);
}

uint8_t read_byte(TVDRPageManager& M, int32_t Session, int32_t PageNo) {
  TVDRPage* p = M.GetPage(Session, PageNo, kType, true);
  // Copied out before PutPage, because the pointer is only covered by the hold up to there.
  const uint8_t v = p->GetPageData()[0];
  M.PutPage(p);
  return v;
}

// Adds and applies one page under session -2, so that A and B start without changes of their own.
// PutPage has to come before ApplyChanges: applying with an added page still held is refused with
// 20086.
int32_t committed_page(copying_store& M, uint8_t Value) {
  TVDRPage* p = M.AddPage(-2, kType);
  p->GetPageData()[0] = Value;
  const int32_t n = p->FPageNo;
  M.PutPage(p);
  M.ApplyChanges(-2);
  return n;
}

TEST(pagecache_sessions, changes_stay_private_until_applied) {
  copying_store m;
  const int32_t page = committed_page(m, 1);
  write_byte(m, A, page, 7);
  EXPECT_EQ(read_byte(m, A, page), 7);
  EXPECT_EQ(read_byte(m, B, page), 1);  // B reads the stored version
  m.ApplyChanges(A);
  EXPECT_EQ(read_byte(m, B, page), 7);
  // The stored image changes with the apply: the byte behind the header is now A's 7.
  EXPECT_EQ(m.pages[page][vdr::page_header::kSize], 7);
}

TEST(pagecache_sessions, cancel_restores_pages_and_returns_added_numbers) {
  copying_store m;
  const int32_t page = committed_page(m, 1);
  write_byte(m, A, page, 9);
  TVDRPage* added = m.AddPage(A, kType);
  const int32_t addedNo = added->FPageNo;
  m.PutPage(added);
  m.RemovePage(A, page);
  // The added page already occupies its number in the store although nothing was applied; the
  // cancel below has to release it.
  EXPECT_EQ(m.pages.count(addedNo), 1u);
  m.CancelChanges(A);
  EXPECT_EQ(m.pages.count(addedNo), 0u);  // number back to the store
  EXPECT_EQ(read_byte(m, A, page), 1);    // change lost, released page kept
  EXPECT_EQ(read_byte(m, B, page), 1);
}

TEST(pagecache_sessions, removed_page_is_released_at_apply) {
  copying_store m;
  const int32_t page = committed_page(m, 1);
  // Puts a copy in the shared list first, so the last check shows that the apply drops the cached
  // copy as well as the stored page.
  EXPECT_EQ(read_byte(m, A, page), 1);  // cached
  m.RemovePage(A, page);
  EXPECT_EQ(m.pages.count(page), 1u);
  m.ApplyChanges(A);
  EXPECT_EQ(m.pages.count(page), 0u);
  EXPECT_EQ(m.FSharedPages.Find(page), nullptr);
}

TEST(pagecache_sessions, a_copy_read_while_another_session_changed_the_page_is_replaced_at_apply) {
  copying_store m;
  const int32_t page = committed_page(m, 1);
  write_byte(m, A, page, 5);
  // Without the replacement at apply, B would go on reading 1 from this copy after A's 5 was
  // stored.
  EXPECT_EQ(read_byte(m, B, page), 1);  // B's clean copy sits in the shared list
  m.ApplyChanges(A);
  EXPECT_EQ(read_byte(m, B, page), 5);
}

TEST(pagecache_sessions, a_cached_page_is_the_copy_the_session_would_get_and_nothing_is_read_for_it) {
  copying_store m;
  const int32_t page = committed_page(m, 1);
  write_byte(m, A, page, 7);
  EXPECT_EQ(read_byte(m, B, page), 1);
  const int32_t stored_only = 40;
  // Placed in the map behind the manager's back, so the page exists in the store but in no cached
  // list. CachedPage must answer null for it instead of reading it.
  m.pages[stored_only] = std::vector<uint8_t>(256, 0);
  const int reads = m.reads;
  const TVDRPage* own = m.CachedPage(A, page);
  const TVDRPage* shared = m.CachedPage(B, page);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(own->GetPageData()[0], 7);
  EXPECT_EQ(shared->GetPageData()[0], 1);
  EXPECT_EQ(m.CachedPage(A, stored_only), nullptr);
  EXPECT_EQ(m.reads, reads);
  // CachedPage takes no hold, so no PutPage is owed for either pointer.
  EXPECT_EQ(own->FUseCount, 0);
  EXPECT_EQ(shared->FUseCount, 0);
}

TEST(pagecache_ownership, same_session_shares_a_page_another_session_is_refused) {
  copying_store m;
  const int32_t page = committed_page(m, 1);
  TVDRPage* first = m.GetPage(A, page, kType, true);
  TVDRPage* second = m.GetPage(A, page, kType, true);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->FUseCount, 2);
  // The page is clean, yet A's hold alone keeps B out.
  EXPECT_EQ(native_error_of([&] { m.GetPage(B, page, kType, true); }), 20090);
  // A held page blocks the apply even though A changed nothing; both holds must be returned before
  // it goes through.
  EXPECT_EQ(native_error_of([&] { m.ApplyChanges(A); }), 20152);
  m.PutPage(first);
  EXPECT_EQ(native_error_of([&] { m.ApplyChanges(A); }), 20152) << "one of two holds still stands";
  m.PutPage(second);
  EXPECT_EQ(read_byte(m, B, page), 1);
  EXPECT_NO_THROW(m.ApplyChanges(A));
  // A hold taken after a successful apply must block the next apply just as the first ones did.
  TVDRPage* again = m.GetPage(A, page, kType, true);
  EXPECT_EQ(native_error_of([&] { m.ApplyChanges(A); }), 20152) << "a page held again went unnoticed";
  m.PutPage(again);
}

TEST(pagecache_ownership, misuse_codes) {
  copying_store m;
  const int32_t page = committed_page(m, 1);
  m.FSharedPages.Clear();  // the type is checked when a page is read
  struct row {
    const char* what;
    std::function<void()> action;
    int32_t code;
  };
  const std::vector<row> rows = {
      {"session -1", [&] { m.GetPage(-1, page, kType, true); }, 20186},
      {"wrong type", [&] { m.GetPage(A, page, kType + 1, true); }, 20153},
      {"missing page", [&] { m.GetPage(A, 999, kType, true); }, 20299},
      {"apply with a held dirty page",
       [&] {
         // The page is put back on failure and the error rethrown, so the code still reaches the
         // check. The added page stays pending, which the next row needs for Destroy to be
         // refused; the order of the rows matters.
         TVDRPage* p = m.AddPage(A, kType);
         try {
           m.ApplyChanges(A);
         } catch (...) {
           m.PutPage(p);
           throw;
         }
       },
       20086},
      {"destroy with pending changes", [&] { m.Destroy(); }, 20097},
  };
  for (const row& r : rows) EXPECT_EQ(native_error_of(r.action), r.code) << r.what;
  // A page that fails its checks does not stay cached.
  EXPECT_EQ(m.FSharedPages.Find(page), nullptr);
  // Drops the page the table left pending, after which Destroy has nothing to refuse.
  m.CancelChanges(A);
  EXPECT_NO_THROW(m.Destroy());
}

TEST(pagecache_eviction, the_least_recently_used_unused_page_leaves_first) {
  copying_store m;
  m.FCacheCapacity = 3;
  std::vector<int32_t> numbers;
  for (uint8_t i = 0; i < 4; ++i) numbers.push_back(committed_page(m, i));
  // The commits left their pages in the shared list; clearing it makes the order of use depend on
  // the reads below alone.
  m.FSharedPages.Clear();
  for (int i : {0, 1, 2}) read_byte(m, A, numbers[i]);
  read_byte(m, A, numbers[0]);              // 1 is now the oldest
  TVDRPage* held = m.GetPage(A, numbers[1], kType, true);
  read_byte(m, A, numbers[3]);              // over capacity: 1 is in use, 2 goes
  EXPECT_NE(m.FSharedPages.Find(numbers[1]), nullptr);
  EXPECT_EQ(m.FSharedPages.Find(numbers[2]), nullptr);
  EXPECT_EQ(m.FSharedPages.ItemCount(), 3);
  m.PutPage(held);
}

TEST(pagecache_eviction, a_smaller_capacity_lets_the_oldest_unused_pages_go_together) {
  copying_store m;
  std::vector<int32_t> numbers;
  for (uint8_t i = 0; i < 6; ++i) numbers.push_back(committed_page(m, i));
  m.FSharedPages.Clear();
  for (int i : {3, 0, 4, 1, 5, 2}) read_byte(m, A, numbers[i]);  // oldest first: 3 0 4 1 5 2
  TVDRPage* held = m.GetPage(A, numbers[0], kType, true);
  // Lowered only once all six pages are cached, so a single pass has to drop three of them rather
  // than one per read.
  m.FCacheCapacity = 3;
  read_byte(m, A, numbers[4]);  // now 3 0 1 5 2 4; 0 is held
  // Three must go: the oldest unused ones, 3, 1 and 5; the held page stays.
  for (int i : {0, 2, 4}) EXPECT_NE(m.FSharedPages.Find(numbers[i]), nullptr) << i;
  for (int i : {1, 3, 5}) EXPECT_EQ(m.FSharedPages.Find(numbers[i]), nullptr) << i;
  m.PutPage(held);
  EXPECT_EQ(m.FSharedPages.ItemCount(), 3);
}

// Pages earlier commits wrote keep to their share of the cache beside the
// last commit's, the least recently used leaving first; pages read from
// the store and pages in use stay, and a read page a commit changes counts
// as written.
TEST(pagecache_eviction, written_pages_keep_to_their_share_and_read_pages_stay) {
  copying_store m;
  // At most 11 pages arise here, far below 100, so whatever leaves does so because of the written
  // share of 4.
  m.FCacheCapacity = 100;
  m.FWrittenCapacity = 4;
  std::vector<int32_t> read;
  for (uint8_t i = 0; i < 3; ++i) read.push_back(committed_page(m, i));
  // Cached by their commits, these pages would count as written; clearing and reading them again
  // makes them read pages.
  m.FSharedPages.Clear();
  for (const int32_t n : read) read_byte(m, A, n);
  std::vector<int32_t> written;
  for (uint8_t i = 0; i < 3; ++i) written.push_back(committed_page(m, i));
  // The oldest written page would be the first to go; the hold is what keeps it.
  TVDRPage* held = m.GetPage(B, written[0], kType, true);
  read_byte(m, A, written[1]);  // now used after 2: 2 is the oldest
  for (uint8_t i = 3; i < 8; ++i) {
    written.push_back(committed_page(m, i));
    // Four from earlier commits plus the one page of the commit just made.
    EXPECT_LE(m.FSharedPages.WrittenCount(), 4 + 1) << int{i};
  }
  // Turns a read page into a written one. Nine pages have now been written, numbers 0 to 7 and
  // this one, and at most five may stay. Of 1, 5 and 6 at least one must go too, but the test does
  // not say which.
  write_byte(m, A, read[2], 50);
  m.ApplyChanges(A);
  const auto cached = [&](int32_t n) { return m.FSharedPages.Find(n) != nullptr; };
  for (const int32_t n : {read[0], read[1], written[0], read[2], written[7]}) EXPECT_TRUE(cached(n)) << n;
  for (const int32_t n : {written[2], written[3], written[4]}) EXPECT_FALSE(cached(n)) << n;
  int32_t marked = 0;
  // Counts the flags afresh, so a kept total that drifted from the pages would show.
  for (const TVDRPageElement& e : m.FSharedPages.ValueItems) marked += e.Page->FWritten ? 1 : 0;
  EXPECT_EQ(m.FSharedPages.WrittenCount(), marked);
  EXPECT_LE(marked, 4 + 1);
  EXPECT_FALSE(m.FSharedPages.Find(read[0])->FWritten);
  EXPECT_TRUE(m.FSharedPages.Find(read[2])->FWritten);
  const int reads = m.reads;
  EXPECT_EQ(read_byte(m, B, read[2]), 50);
  EXPECT_EQ(m.reads, reads);
  m.PutPage(held);
}

TEST(pagecache_sorted_list, deleting_several_pages_keeps_the_others_with_their_stamps) {
  struct row {
    std::vector<int32_t> deleted;
    std::vector<int32_t> left;
  };
  // The numbers to delete may come unsorted and repeated: {10, 2, 2} removes two pages, not three.
  // Deleting none and deleting all are covered as well.
  for (const row& r : {row{{4, 8}, {2, 6, 10}}, row{{10, 2, 2}, {4, 6, 8}}, row{{}, {2, 4, 6, 8, 10}},
                       row{{2, 4, 6, 8, 10}, {}}, row{{6}, {2, 4, 8, 10}}}) {
    TVDRSortedPageList list;
    std::map<int32_t, uint64_t> stamps;
    for (int32_t n : {6, 2, 10, 4, 8}) list.Insert(std::make_unique<TVDRPage>(nullptr, n));
    // Taken before the delete, since moving the remaining entries together must not give them new
    // stamps.
    for (const TVDRPageElement& e : list.ValueItems) stamps[e.Page->FPageNo] = e.Page->FLastUse;
    list.DeleteAll(r.deleted);
    EXPECT_EQ(list.KeyItems, r.left);
    ASSERT_EQ(list.ValueItems.size(), r.left.size());
    for (size_t k = 0; k < r.left.size(); ++k) {
      EXPECT_EQ(list.ValueItems[k].Page->FPageNo, r.left[k]);
      EXPECT_EQ(list.ValueItems[k].Page->FLastUse, stamps[r.left[k]]);
    }
  }
  // A number not in the list: refused before anything leaves.
  TVDRSortedPageList list;
  for (int32_t n : {2, 4}) list.Insert(std::make_unique<TVDRPage>(nullptr, n));
  // 4 is in the list and 5 is not. Deleting while checking would already have lost 4 by the time 5
  // is refused.
  EXPECT_EQ(native_error_of([&] { list.DeleteAll({4, 5}); }), 20166);
  EXPECT_EQ(list.KeyItems, (std::vector<int32_t>{2, 4}));
  EXPECT_NE(list.Find(4), nullptr);
}

// The list finds pages through an index of their numbers beside the sorted
// arrays: after every insert and delete it must answer as the arrays do,
// for a run of numbers and for numbers with many low zero bits, and for
// the entries that probed past a freed slot. A list in no order finds them
// as well, and hands them over in page order all the same.
TEST(pagecache_sorted_list, finds_every_page_it_holds_and_none_it_gave_up) {
  // The fixed seed repeats the same sequence of steps in each run.
  std::mt19937 random(7);
  for (const auto order : {TVDRSortedPageList::by_number, TVDRSortedPageList::unordered})
  for (const int32_t spread : {40, 40 << 12, 40 << 20}) {
    SCOPED_TRACE(order == TVDRSortedPageList::by_number ? "by number" : "unordered");
    TVDRSortedPageList list(order);
    std::map<int32_t, TVDRPage*> held;
    const auto check = [&](const char* after) {
      // The numbers are n times 1, 4096 or 1048576, depending on the spread. -2 and -1 are never
      // inserted, so they must always come back as null.
      for (int32_t n = -2; n < 40; ++n) {
        const auto it = held.find(n * (spread / 40));
        ASSERT_EQ(list.Find(n * (spread / 40)), it == held.end() ? nullptr : it->second) << after << " " << n;
      }
      ASSERT_EQ(list.ItemCount(), static_cast<int32_t>(held.size())) << after;
      for (int32_t k = 0; k < list.ItemCount(); ++k) ASSERT_EQ(list.PageAt(k)->FPageNo, list.KeyItems[k]) << after;
      if (order == TVDRSortedPageList::by_number) ASSERT_TRUE(std::is_sorted(list.KeyItems.begin(), list.KeyItems.end()));
    };
    for (int step = 0; step < 3000; ++step) {
      // A draw of 0 to 4 inserts an absent number; for a number already held it falls through to
      // the delete, so no duplicate is ever inserted. 5 to 8 only delete, and 9 deletes a random
      // half in one call on every seventh step.
      const int32_t number = static_cast<int32_t>(random() % 40) * (spread / 40);
      const int action = static_cast<int>(random() % 10);
      if (action < 5 && held.count(number) == 0) {
        held[number] = list.Insert(std::make_unique<TVDRPage>(nullptr, number));
      } else if (action < 9 && held.count(number) != 0) {
        // The returned owner dies at the end of this statement, so the raw pointer in the map is
        // dropped right after it.
        EXPECT_EQ(list.Delete(number).get(), held[number]);
        held.erase(number);
      } else if (action == 9 && step % 7 == 0) {
        std::vector<int32_t> some;
        for (const auto& [n, page] : held)
          if (random() % 2 == 0) some.push_back(n);
        list.DeleteAll(some);
        for (const int32_t n : some) held.erase(n);
      }
      check("step");
    }
    const std::vector<std::unique_ptr<TVDRPage>> taken = list.TakeAll();
    ASSERT_EQ(taken.size(), held.size());
    // The map runs in ascending page number, so this also demands page order from the unordered
    // list.
    auto expected = held.begin();
    for (const std::unique_ptr<TVDRPage>& page : taken) EXPECT_EQ(page.get(), (expected++)->second);
    held.clear();
    check("take all");
    // Shows that a list emptied by TakeAll accepts pages again, and gives Clear something to drop.
    list.Insert(std::make_unique<TVDRPage>(nullptr, spread));
    list.Clear();
    check("clear");
  }
}

TEST(pagecache_sorted_list, a_use_stamp_is_refused_for_a_page_of_another_list) {
  // Both lists hold a page numbered 5, so a check by number alone would accept the wrong one; the
  // page itself has to match.
  TVDRSortedPageList shared, dirty;
  TVDRPage* cached = shared.Insert(std::make_unique<TVDRPage>(nullptr, 5));
  TVDRPage* changed = dirty.Insert(std::make_unique<TVDRPage>(nullptr, 5));
  const uint64_t before = cached->FLastUse;
  EXPECT_EQ(native_error_of([&] { shared.UpdateLRU(*changed); }), 20167);
  EXPECT_EQ(native_error_of([&] { shared.UpdateLRU(*shared.Insert(std::make_unique<TVDRPage>(nullptr, 6))); }), 0);
  shared.UpdateLRU(*cached);
  EXPECT_GT(cached->FLastUse, before);
  // Keeping the owner leaves the page alive, so the refusal is about its having left the list.
  std::unique_ptr<TVDRPage> gone = shared.Delete(5);
  EXPECT_EQ(native_error_of([&] { shared.UpdateLRU(*gone); }), 20167);
}

TEST(pagecache_memory_store, freed_numbers_are_reused_lowest_first) {
  TVDRMemoryPageManager m;
  std::vector<int32_t> numbers;
  for (int i = 0; i < 5; ++i) {
    TVDRPage* p = m.AddPage(0, kType);
    numbers.push_back(p->FPageNo);
    p->GetPageData()[0] = static_cast<uint8_t>(i + 1);
    m.PutPage(p);
  }
  m.ApplyChanges(0);
  EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  // 3 is removed before 1, so a store that reused numbers in the order of removal would hand out 3
  // next.
  m.RemovePage(0, 3);
  m.RemovePage(0, 1);
  m.ApplyChanges(0);
  EXPECT_EQ(m.GetPageCount(), 3);
  TVDRPage* p = m.AddPage(0, kType);
  EXPECT_EQ(p->FPageNo, 1);
  m.PutPage(p);
  m.ApplyChanges(0);
  EXPECT_EQ(read_byte(m, 0, 4), 5);
  // A freed number that was not reused gives 10392, while one the store never had gives 20299.
  EXPECT_EQ(native_error_of([&] { read_byte(m, 0, 3); }), 10392);
  EXPECT_EQ(native_error_of([&] { read_byte(m, 0, 500); }), 20299);
}

TEST(pagecache_memory_store, stream_form_round_trip_and_damaged_counts) {
  TVDRMemoryPageManager m;
  for (int i = 0; i < 3; ++i) {
    TVDRPage* p = m.AddPage(0, kType);
    p->GetPageData()[0] = static_cast<uint8_t>(10 + i);
    m.PutPage(p);
  }
  m.ApplyChanges(0);
  // Leaves a gap in the middle: the loaded copy must keep page 2 under its number and still know 1
  // as freed.
  m.RemovePage(0, 1);
  m.ApplyChanges(0);
  TMemoryStream stream;
  m.SaveToStream(stream);

  TVDRMemoryPageManager copy;
  stream.SetPosition(0);
  copy.LoadFromStream(stream);
  EXPECT_EQ(copy.GetPageCount(), 2);
  EXPECT_EQ(read_byte(copy, 0, 0), 10);
  EXPECT_EQ(read_byte(copy, 0, 2), 12);
  EXPECT_EQ(native_error_of([&] { read_byte(copy, 0, 1); }), 10392);

  // A page count larger than the stream holds is refused before anything
  // is sized from it; the store keeps what it had.
  stream.SetPosition(0);
  const int32_t huge = 1 << 30;
  // Overwrites the first four bytes, the page count, with 1073741824 and leaves the rest of the
  // stream as saved.
  stream.WriteBuffer(&huge, 4);
  stream.SetPosition(0);
  EXPECT_NE(native_error_of([&] { copy.LoadFromStream(stream); }), 0);
  EXPECT_EQ(read_byte(copy, 0, 2), 12);
  TMemoryStream cut;
  // Only two of the count's four bytes are there, so reading the count itself already fails.
  cut.WriteBuffer(&huge, 2);
  cut.SetPosition(0);
  EXPECT_EQ(native_error_of([&] { copy.LoadFromStream(cut); }), 10369);
}

}  // namespace
