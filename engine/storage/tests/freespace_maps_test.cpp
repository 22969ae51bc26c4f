// Free space: the first allocations of a new file, growth by steps,
// releases in the middle and at the end, refused numbers, and many pages
// allocated and released on small pages where map pages recur often.

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/pages/VDRDatabaseFreeSpaceManager.h"
#include "engine/storage/pages/VDRDiskPageManager.h"
#include "engine/storage/testing/FaultEnv.h"
#include "platform/os/TempFolder.h"

using engine_test::native_error_of;

namespace {

class FreeSpaceTest : public ::testing::Test {
 protected:
  TVDRDatabaseFreeSpaceManager& Create(int32_t pageSize, int32_t extent) {
    pm.CreateAndOpenDatabase(folder.path() + "/fsm.vdr", nullptr, pageSize, extent);
    return *pm.FreeSpaceManager();
  }
  int32_t Total() {
    pm.LoadDBHeader();
    return pm.GetDbHeader().TotalPageCount;
  }
  int64_t FileSize() { return pm.DatabaseFile().GetSize(); }

  os::TempFolder folder;
  storage_test::fault_env env;
  TVDRDiskPageManager pm{env};
};

TEST_F(FreeSpaceTest, NewFileGrowsBySixThenByAnExtent) {
  TVDRDatabaseFreeSpaceManager& fsm = Create(4096, 8);
  EXPECT_EQ(fsm.GetPage(-1), 2);
  EXPECT_EQ(Total(), 6);
  EXPECT_EQ(FileSize(), 380 + 6 * 4096);
  for (int32_t expected : {3, 4, 5}) EXPECT_EQ(fsm.GetPage(-1), expected);
  EXPECT_EQ(Total(), 6);
  EXPECT_EQ(fsm.GetPage(-1), 6);
  EXPECT_EQ(Total(), 14);
  EXPECT_EQ(+pm.GetDbHeader().LastUsedPageNo, 6);
}

TEST_F(FreeSpaceTest, ReleaseInTheMiddleKeepsSizeAndAtTheEndShrinks) {
  TVDRDatabaseFreeSpaceManager& fsm = Create(4096, 8);
  std::vector<int32_t> pages;
  for (int i = 0; i < 30; ++i) pages.push_back(fsm.GetPage(-1));
  const int32_t total = Total();
  fsm.FreePage(10);
  EXPECT_EQ(Total(), total);
  EXPECT_EQ(fsm.GetPage(-1), 10) << "a freed page is reused first";
  for (auto it = pages.rbegin(); it != pages.rend() && *it > 12; ++it) fsm.FreePage(*it);
  EXPECT_EQ(+pm.GetDbHeader().LastUsedPageNo, 12);
  const int32_t step = std::max(8, total / 10);
  EXPECT_LT(Total(), total);
  EXPECT_EQ((total - Total()) % step, 0);
  EXPECT_GE(Total(), 13);
  EXPECT_EQ(FileSize(), 380 + int64_t{Total()} * 4096);
}

TEST_F(FreeSpaceTest, RefusedNumbers) {
  TVDRDatabaseFreeSpaceManager& fsm = Create(4096, 8);
  fsm.GetPage(-1);
  fsm.GetPage(-1);
  fsm.FreePage(3);
  EXPECT_EQ(native_error_of([&] { fsm.FreePage(3); }), 30427);
  EXPECT_EQ(native_error_of([&] { fsm.SetPageUsage(2, true); }), 30425);
  EXPECT_EQ(native_error_of([&] { fsm.SetPageUsage(Total(), true); }), 30430);
  EXPECT_EQ(native_error_of([&] { fsm.CheckPageNoForSystemPages(1); }), 30434);
}

// The largest pages with the largest extents: one EAM page addresses more
// pages than a page number reaches, so page 1 is the only EAM page.
TEST_F(FreeSpaceTest, LargestPagesAndExtentsHaveOneEamPage) {
  TVDRDatabaseFreeSpaceManager& fsm = Create(65535, 65535);
  EXPECT_EQ(fsm.EAMPagesAddressed(), int64_t{4 * 65495} * 65535);
  EXPECT_EQ(fsm.EAMPageNo(0), 1);
  const int32_t pfs = fsm.PFSPagesAddressed();
  for (int32_t page : {2, 11009884, 22019768, pfs + 1, 2 * pfs - 1})
    EXPECT_EQ(native_error_of([&] { fsm.CheckPageNoForSystemPages(page); }), 0) << page;
  for (int32_t page : {0, 1, pfs, 2 * pfs})
    EXPECT_EQ(native_error_of([&] { fsm.CheckPageNoForSystemPages(page); }), 30434) << page;
  for (int32_t expected : {2, 3, 4}) EXPECT_EQ(fsm.GetPage(-1), expected);
}

TEST_F(FreeSpaceTest, ManyPagesOnSmallPagesSkipMapPagesAndComeBack) {
  // 24 data bytes: a PFS page every 192 pages, an EAM page every 384.
  TVDRDatabaseFreeSpaceManager& fsm = Create(64, 4);
  std::set<int32_t> used;
  for (int i = 0; i < 700; ++i) {
    const int32_t n = fsm.GetPage(-1);
    ASSERT_FALSE(fsm.IsPagePfsOrEam(n)) << n;
    ASSERT_TRUE(used.insert(n).second) << "page " << n << " handed out twice";
    ASSERT_FALSE(fsm.IsPagePfsOrEam(Total() - 1)) << "file ends with a map page";
  }
  for (int32_t n : {0, 1, 192, 384, 385, 576}) EXPECT_TRUE(fsm.IsPagePfsOrEam(n)) << n;
  for (int32_t n : {2, 193, 386}) EXPECT_FALSE(fsm.IsPagePfsOrEam(n)) << n;
  std::vector<int32_t> order(used.begin(), used.end());
  std::shuffle(order.begin(), order.end(), std::minstd_rand(3));
  for (size_t i = 0; i < order.size() / 2; ++i) {
    fsm.FreePage(order[i]);
    used.erase(order[i]);
  }
  for (int32_t n = 0; n < Total(); ++n)
    if (!fsm.IsPagePfsOrEam(n)) { ASSERT_EQ(fsm.GetPageUsageFromPFS(n), used.count(n) == 1) << n; }
  for (size_t i = 0; i < order.size() / 2; ++i) {
    const int32_t n = fsm.GetPage(-1);
    ASSERT_TRUE(used.insert(n).second) << "page " << n << " handed out twice";
  }
  EXPECT_EQ(used.size(), 700u);
  EXPECT_EQ(FileSize(), 380 + int64_t{Total()} * 64);
}

// A file no other process writes (unsynced, or synced but opened
// single-user) keeps its map pages from one allocation to the next; a group
// dropped under them takes back what it allocated or released, and the next
// allocations see the maps as the file holds them again. Small pages, so
// that the maps span several pages.
TEST_F(FreeSpaceTest, AFileNoOtherProcessWritesKeepsItsMapsRightAcrossDroppedGroups) {
  for (const bool synced : {false, true}) {
    SCOPED_TRACE(synced ? "synced, single-user" : "unsynced");
    const std::string path = folder.path() + (synced ? "/synced.vdr" : "/fsm.vdr");
    TVDRDiskPageManager m{env};
    m.CreateAndOpenDatabase(path, nullptr, 64, 4, synced);
    TVDRDatabaseFreeSpaceManager& fsm = *m.FreeSpaceManager();
    TVDRDatabaseFile& file = m.DatabaseFile();
    m.BeginSyncGroup();
    std::set<int32_t> used;
    for (int i = 0; i < 400; ++i) {
      SCOPED_TRACE(i);
      const bool dropped = i % 3 == 2;
      file.BeginAtomicWrite();
      const int32_t n = fsm.GetPage(-1);
      ASSERT_EQ(used.count(n), 0u) << "page " << n << " handed out twice";
      const int32_t released = i % 4 == 3 ? *used.begin() : -1;
      if (released >= 0) fsm.FreePage(released);
      if (dropped) {
        file.AbortAtomicWrite();
        continue;
      }
      file.EndAtomicWrite(false);
      used.insert(n);
      if (released >= 0) used.erase(released);
    }
    m.EndSyncGroup();
    m.CloseDatabase();
    bool readOnly = false, repair = false, multiUser = false;
    m.OpenDatabase(path, nullptr, readOnly, repair, false, multiUser);
    TVDRDatabaseFreeSpaceManager& reopened = *m.FreeSpaceManager();
    m.LoadDBHeader();
    for (int32_t n = 0; n < m.GetDbHeader().TotalPageCount; ++n)
      if (!reopened.IsPagePfsOrEam(n)) { ASSERT_EQ(reopened.GetPageUsageFromPFS(n), used.count(n) == 1) << n; }
    m.CloseDatabase();
  }
}

// Map pages by their placement: a PFS page at every multiple of the pages
// one addresses, an EAM page at every multiple of the pages one addresses,
// one page later where that place is a PFS page's. The answer for page
// numbers below the first map page after pages 0 and 1 is taken without
// the divisions, so small pages of each order of the two counts are asked
// about every number up to several of both.
TEST_F(FreeSpaceTest, MapPagesAreTheirPlacesForEveryNumberAndCountOrder) {
  const struct {
    int32_t page_size, extent;
  } cases[] = {{64, 4}, {64, 1}, {64, 2}, {100, 3}, {4096, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page_size << "/" << c.extent);
    pm.CloseDatabase();
    std::filesystem::remove(folder.path() + "/fsm.vdr");
    TVDRDatabaseFreeSpaceManager& fsm = Create(c.page_size, c.extent);
    const int64_t pfs = 8 * (c.page_size - 40);
    const int64_t eam = int64_t{4} * (c.page_size - 40) * c.extent;
    ASSERT_EQ(fsm.PFSPagesAddressed(), pfs);
    ASSERT_EQ(fsm.EAMPagesAddressed(), eam);
    const int64_t last = 4 * std::max(pfs, eam) + 3;
    std::set<int64_t> maps;
    for (int64_t n = 0; n <= last; n += pfs) maps.insert(n);
    for (int64_t n = 0; n <= last; n += eam) maps.insert(n % pfs == 0 ? n + 1 : n);
    for (int64_t n = -3; n <= last; ++n) {
      const auto page = static_cast<int32_t>(n);
      const bool map = maps.count(n) == 1;
      ASSERT_EQ(fsm.IsPagePfsOrEam(page), map) << n;
      ASSERT_EQ(native_error_of([&] { fsm.CheckPageNoForSystemPages(page); }), map ? 30434 : 0) << n;
    }
  }
}

// Two openers of one multi-user file take turns: what one allocated or
// released, the other's next allocation finds in the maps, on small pages
// where an allocation reads and writes several map pages.
TEST_F(FreeSpaceTest, TwoMultiUserOpenersNeverHandOutTheSamePage) {
  const std::string path = folder.path() + "/shared.vdr";
  pm.CreateAndOpenDatabase(path, nullptr, 64, 4);
  pm.CloseDatabase();
  TVDRDiskPageManager other{env};
  for (TVDRDiskPageManager* m : {&pm, &other}) {
    bool readOnly = false, repair = false, multiUser = true;
    m->OpenDatabase(path, nullptr, readOnly, repair, false, multiUser);
  }
  TVDRDatabaseFreeSpaceManager& first = *pm.FreeSpaceManager();
  TVDRDatabaseFreeSpaceManager& second = *other.FreeSpaceManager();
  std::set<int32_t> used;
  for (int i = 0; i < 400; ++i) {
    const int32_t n = (i % 2 == 0 ? first : second).GetPage(-1);
    ASSERT_TRUE(used.insert(n).second) << "page " << n << " handed out twice, turn " << i;
  }
  std::vector<int32_t> released;
  for (int32_t n : used)
    if (n % 3 == 0) released.push_back(n);
  for (size_t k = 0; k < released.size(); ++k) (k % 2 == 0 ? first : second).FreePage(released[k]);
  for (int32_t n : released) {
    EXPECT_FALSE(first.GetPageUsageFromPFS(n)) << n;
    EXPECT_FALSE(second.GetPageUsageFromPFS(n)) << n;
    used.erase(n);
  }
  for (size_t k = 0; k < released.size(); ++k) {
    const int32_t n = (k % 2 == 0 ? second : first).GetPage(-1);
    ASSERT_TRUE(used.insert(n).second) << "page " << n << " handed out twice";
  }
  for (int32_t n : used) {
    EXPECT_TRUE(first.GetPageUsageFromPFS(n)) << n;
    EXPECT_TRUE(second.GetPageUsageFromPFS(n)) << n;
  }
  other.CloseDatabase();
}

// Several pages in one allocation are the numbers single allocations give
// one after the other: freed pages first, then new ones past map pages and
// through the file's growth steps. Small pages, so that the run spans map
// pages.
TEST_F(FreeSpaceTest, PagesAllocatedAtOnceAreThoseAllocatedOneByOne) {
  TVDRDiskPageManager atOnce{env};
  const auto history = [this](TVDRDiskPageManager& m, const std::string& name) {
    m.CreateAndOpenDatabase(folder.path() + "/" + name, nullptr, 64, 4);
    TVDRDatabaseFreeSpaceManager& fsm = *m.FreeSpaceManager();
    for (int i = 0; i < 40; ++i) fsm.GetPage(-1);
    for (int32_t n : {5, 17, 30}) fsm.FreePage(n);
    return &fsm;
  };
  std::vector<int32_t> oneByOne;
  TVDRDatabaseFreeSpaceManager* single = history(pm, "single.vdr");
  for (int i = 0; i < 500; ++i) oneByOne.push_back(single->GetPage(-1));
  EXPECT_EQ(history(atOnce, "once.vdr")->GetPages(500), oneByOne);
  atOnce.LoadDBHeader();
  EXPECT_EQ(+atOnce.GetDbHeader().TotalPageCount, Total());
  EXPECT_EQ(atOnce.DatabaseFile().GetSize(), FileSize());
  atOnce.CloseDatabase();
}

// A run of pages taken at once writes each map page once, as the last page
// left it: read back from the file, the maps hold every page of the run as
// used and the next pages are new ones. Small pages, so that the run spans
// map pages and growth steps that make new ones.
TEST_F(FreeSpaceTest, PagesTakenAtOnceAreUsedInTheMapsReadBackFromTheFile) {
  const std::string path = folder.path() + "/once.vdr";
  std::set<int32_t> taken;
  {
    TVDRDiskPageManager m{env};
    m.CreateAndOpenDatabase(path, nullptr, 64, 4);
    TVDRDatabaseFreeSpaceManager& fsm = *m.FreeSpaceManager();
    for (int i = 0; i < 40; ++i) taken.insert(fsm.GetPage(-1));
    for (int32_t n : {5, 17, 30}) {
      fsm.FreePage(n);
      taken.erase(n);
    }
    for (int32_t n : fsm.GetPages(500)) taken.insert(n);
    m.CloseDatabase();
  }
  TVDRDiskPageManager m{env};
  bool readOnly = false, repair = false, multiUser = false;
  m.OpenDatabase(path, nullptr, readOnly, repair, false, multiUser);
  TVDRDatabaseFreeSpaceManager& fsm = *m.FreeSpaceManager();
  const int32_t total = m.GetDbHeader().TotalPageCount;
  ASSERT_GT(total, 2 * fsm.PFSPagesAddressed());
  for (int32_t n = 0; n < total; ++n) {
    if (!fsm.IsPagePfsOrEam(n)) EXPECT_EQ(fsm.GetPageUsageFromPFS(n), taken.count(n) == 1) << n;
  }
  for (int32_t n : fsm.GetPages(50)) EXPECT_EQ(taken.count(n), 0u) << n;
  m.CloseDatabase();
}

// An allocation of many pages is one atomic group: an I/O error at any
// change it makes (a multi-user file writes and syncs it at once) leaves
// the maps and the file's size as before, and the next allocation works.
TEST_F(FreeSpaceTest, AFailureInsideAManyPageAllocationLeavesTheFileAsBefore) {
  const auto usage = [](TVDRDiskPageManager& m) {
    m.LoadDBHeader();
    std::vector<bool> used;
    TVDRDatabaseFreeSpaceManager& fsm = *m.FreeSpaceManager();
    for (int32_t n = 0; n < m.GetDbHeader().TotalPageCount; ++n)
      used.push_back(!fsm.IsPagePfsOrEam(n) && fsm.GetPageUsageFromPFS(n));
    return used;
  };
  bool completed = false;
  for (int64_t k = 1; k < 400 && !completed; ++k) {
    SCOPED_TRACE(k);
    const std::string path = folder.path() + "/fsm" + std::to_string(k) + ".vdr";
    storage_test::fault_env faults;
    const auto open = [&](bool multiUser) {
      auto m = std::make_unique<TVDRDiskPageManager>(faults);
      bool readOnly = false, repair = false;
      m->OpenDatabase(path, nullptr, readOnly, repair, false, multiUser);
      return m;
    };
    std::vector<bool> before;
    {
      TVDRDiskPageManager created{faults};
      created.CreateAndOpenDatabase(path, nullptr, 64, 4);
      for (int i = 0; i < 20; ++i) created.FreeSpaceManager()->GetPage(-1);
      created.FreeSpaceManager()->FreePage(7);
      before = usage(created);
      created.CloseDatabase();
    }
    const int64_t sizeBefore = static_cast<int64_t>(std::filesystem::file_size(path));
    std::unique_ptr<TVDRDiskPageManager> shared = open(true);
    storage_test::fault_plan plan;
    plan.kind = storage_test::fault_kind::io_error;
    plan.at = faults.events() + k;
    faults.set_plan(plan);
    bool raised = false;
    try {
      shared->FreeSpaceManager()->GetPages(300);
    } catch (const std::exception&) {
      raised = true;
    }
    completed = !faults.fired();
    if (completed) {
      EXPECT_FALSE(raised);
      break;
    }
    faults.set_plan({});
    shared->CloseDatabase();
    std::unique_ptr<TVDRDiskPageManager> reopened = open(false);
    const std::vector<bool> after = usage(*reopened);
    if (raised) {
      EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(path)), sizeBefore);
      ASSERT_EQ(after, before);
      EXPECT_EQ(reopened->FreeSpaceManager()->GetPage(-1), 7);
    } else {
      // Past the point where the group is durable a failure is not the
      // allocation's: all of it stands.
      ASSERT_EQ(std::count(after.begin(), after.end(), true), std::count(before.begin(), before.end(), true) + 300);
    }
    reopened->CloseDatabase();
  }
  EXPECT_TRUE(completed) << "the allocation never ran without a failure";
}

}  // namespace
