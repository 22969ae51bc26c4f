// Disk pages: encryption with CRC on data pages while map pages stay plain,
// damaged pages, the page state counter, the commit bracket and the refusal
// of map pages and of page numbers outside the file; pages changed by
// another opener are reread in multi-user mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/VDRCompress.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/database/VDRDiskDatabaseData.h"
#include "engine/storage/file/VDRDatabaseFormat.h"
#include "engine/storage/pages/VDRDatabaseFreeSpaceManager.h"
#include "engine/storage/pages/VDRDiskPageManager.h"
#include "engine/storage/pages/VDRDiskTablePagesCacheManager.h"
#include "engine/storage/pages/VDRPageHeader.h"
#include "engine/storage/testing/FaultEnv.h"
#include "platform/os/TempFolder.h"

using engine_test::native_error_of;

namespace {

namespace ph = vdr::page_header;
namespace pt = vdr::page_type;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class DiskPagesTest : public ::testing::Test {
 protected:
  void CreateDatabase(const std::string& password) {
    TVDRDiskDatabaseData db(env);
    db.FDatabaseName = path;
    if (!password.empty()) db.FPassword = TVDRPassword(password, craTwofish_128);
    db.CreateDatabase();
    this->password = TVDRPassword(password, craRijndael_128);
  }

  void Open(TVDRDiskPageManager& pm, bool multiUser = false) {
    bool readOnly = false, repair = false;
    pm.OpenDatabase(path, &password, readOnly, repair, false, multiUser);
  }

  // Adds a record page filled with a pattern and commits it.
  int32_t AddRecordPage(TVDRDiskPageManager& pm, uint8_t seed) {
    TVDRPage* page = pm.AddPage(1, pt::ptTableRecord);
    for (int32_t i = 0; i < page->GetPageDataSize(); ++i) page->GetPageData()[i] = static_cast<uint8_t>(seed + i);
    const int32_t n = page->FPageNo;
    pm.PutPage(page);
    pm.ApplyChanges(1);
    return n;
  }

  uint8_t DataByte(int32_t pageNo, int32_t i) {
    TVDRDiskPageManager pm(env);
    Open(pm);
    TVDRPage* page = pm.GetPage(1, pageNo, pt::ptTableRecord, true);
    const uint8_t b = page->GetPageData()[i];
    pm.PutPage(page);
    return b;
  }

  os::TempFolder folder;
  std::string path = folder.path() + "/pages.vdr";
  storage_test::fault_env env;
  TVDRPassword password;
};

TEST_F(DiskPagesTest, EncryptedDataPagesCarryCRCWhileMapPagesStayPlain) {
  CreateDatabase("kennwort");
  int32_t n = -1;
  {
    TVDRDiskPageManager pm(env);
    Open(pm);
    n = AddRecordPage(pm, 17);
  }
  const std::vector<uint8_t> bytes = ReadAll(path);
  const uint8_t* page = bytes.data() + 380 + static_cast<size_t>(n) * 4096;
  std::vector<uint8_t> plain(4056);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(17 + i);
  EXPECT_NE(std::memcmp(page + 40, plain.data(), plain.size()), 0) << "data area stored in plain";
  EXPECT_EQ(vdr::get_le<uint32_t>(page + ph::kCRC32), CRC32(0, plain.data(), 4056));
  EXPECT_EQ(page[ph::kCipherType], craTwofish_128);
  EXPECT_EQ(vdr::get_le<uint16_t>(page + ph::kPageType), pt::ptTableRecord);
  // PFS page 0: pages 0 to n in use, readable as it is.
  EXPECT_EQ(bytes[380 + 40], (1u << (n + 1)) - 1);
  EXPECT_EQ(bytes[380 + ph::kCRC32], 0);
  EXPECT_EQ(bytes[380 + 4096 + 40], 1);  // EAM page 1, first extent with free pages
  EXPECT_EQ(DataByte(n, 100), static_cast<uint8_t>(17 + 100));
}

TEST_F(DiskPagesTest, DamagedEncryptedPageFailsItsCRC) {
  CreateDatabase("kennwort");
  int32_t n = -1;
  {
    TVDRDiskPageManager pm(env);
    Open(pm);
    n = AddRecordPage(pm, 3);
  }
  std::vector<uint8_t> bytes = ReadAll(path);
  bytes[380 + static_cast<size_t>(n) * 4096 + 40 + 999] ^= 0x10;
  WriteAll(path, bytes);
  EXPECT_EQ(native_error_of([&] { DataByte(n, 0); }), 30446);
}

TEST_F(DiskPagesTest, PageStateRunsUpAndWrapsToZero) {
  CreateDatabase("");
  TVDRDiskPageManager pm(env);
  Open(pm);
  const int32_t n = AddRecordPage(pm, 0);
  const struct {
    int32_t before, after;
  } cases[] = {{0, 1}, {2147483643, 2147483644}, {2147483644, 0}, {2147483646, 0}, {2147483647, 0}, {-3, 0}};
  for (const auto& c : cases) {
    TVDRPage page(&pm, n);
    ASSERT_TRUE(pm.InternalReadPage(page));
    page.SetState(c.before);
    pm.InternalWritePage(page);
    EXPECT_EQ(page.GetState(), c.after) << c.before;
    pm.FMultiUser = true;
    EXPECT_EQ(pm.InternalReadPageState(n), c.after) << c.before;
    pm.FMultiUser = false;
  }
}

TEST_F(DiskPagesTest, CommitRaisesHeaderStateOnlyWhenSomethingChanged) {
  CreateDatabase("");
  TVDRDiskPageManager pm(env);
  Open(pm);
  const int32_t state = pm.GetDbHeader().State;
  const int64_t writesBefore = env.writes();
  pm.ApplyChanges(7);
  EXPECT_EQ(env.writes(), writesBefore);
  AddRecordPage(pm, 1);
  pm.LoadDBHeader();
  EXPECT_EQ(+pm.GetDbHeader().State, state + 1);
  EXPECT_EQ(pm.GetDbHeader().WriteChangesState, 2);
}

// Pages added take the numbers taken ahead in order, one page or a run at
// a time, and new numbers past them; the numbers no page took are free
// again once given back, also when a failure ends the scope that took them.
TEST_F(DiskPagesTest, PagesTakeTheNumbersTakenAheadAndTheRestAreFreedAgain) {
  CreateDatabase("");
  TVDRDiskPageManager pm(env);
  Open(pm);
  const auto added = [&pm](int32_t count) {
    std::vector<int32_t> numbers;
    for (TVDRPage* page : pm.AddPages(1, pt::ptTableRecord, count)) {
      numbers.push_back(page->FPageNo);
      pm.PutPage(page);
    }
    return numbers;
  };
  const int32_t first = pm.FreeSpaceManager()->GetPage(-1);
  pm.FreeSpaceManager()->FreePage(first);
  std::vector<int32_t> numbers;
  {
    vdr::page_numbers_ahead ahead(pm, 4);
    TVDRPage* page = pm.AddPage(1, pt::ptTableRecord);
    numbers.push_back(page->FPageNo);
    pm.PutPage(page);
    for (int32_t n : added(2)) numbers.push_back(n);
    ahead.release();
  }
  EXPECT_EQ(numbers, (std::vector<int32_t>{first, first + 1, first + 2}));
  EXPECT_FALSE(pm.FreeSpaceManager()->GetPageUsageFromPFS(first + 3));
  {
    vdr::page_numbers_ahead ahead(pm, 2);
    EXPECT_EQ(added(3), (std::vector<int32_t>{first + 3, first + 4, first + 5}));
  }
  try {
    vdr::page_numbers_ahead ahead(pm, 3);
    added(1);
    throw std::runtime_error("creation failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(pm.FreeSpaceManager()->GetPageUsageFromPFS(first + 6));
  for (int32_t n : {first + 7, first + 8}) EXPECT_FALSE(pm.FreeSpaceManager()->GetPageUsageFromPFS(n)) << n;
  pm.ApplyChanges(1);
  EXPECT_EQ(added(1), std::vector<int32_t>{first + 7});
}

TEST_F(DiskPagesTest, MapPagesAndPagesOutsideTheFileAreRefused) {
  CreateDatabase("");
  TVDRDiskPageManager pm(env);
  Open(pm);
  EXPECT_EQ(native_error_of([&] { pm.GetPage(1, 0, pt::ptPFS, true); }), 30434);
  EXPECT_EQ(native_error_of([&] { pm.GetPage(1, 1, pt::ptEAM, true); }), 30434);
  EXPECT_EQ(native_error_of([&] { pm.RemovePage(1, 1); }), 30434);
  EXPECT_EQ(native_error_of([&] { pm.GetPage(1, 6, pt::ptTableRecord, true); }), 20299);
  EXPECT_EQ(native_error_of([&] { pm.GetPage(1, 2000000000, pt::ptTableRecord, true); }), 20299);
  EXPECT_EQ(native_error_of([&] { pm.GetPage(1, 3, pt::ptTableRecord, true); }), 20153);
  uint8_t buffer[8];
  EXPECT_EQ(native_error_of([&] { pm.ReadPageRegion(buffer, 2, 4090, 8); }), 10476);
  EXPECT_EQ(native_error_of([&] { pm.WritePageRegion(buffer, 2, 4090, 8); }), 10477);
  EXPECT_EQ(TVDRDiskPageManager::PageTypeToStr(7), "TableLocks Page");
  EXPECT_EQ(native_error_of([] { TVDRDiskPageManager::PageTypeToStr(13); }), 30382);
}

TEST_F(DiskPagesTest, APageCutShortByTheFileEndIsRefused) {
  CreateDatabase("");
  int32_t first = 0, last = 0;
  int64_t lastEnd = 0;
  {
    TVDRDiskPageManager pm(env);
    Open(pm);
    first = AddRecordPage(pm, 1);
    last = AddRecordPage(pm, 2);
    lastEnd = pm.PageOffset(last) + pm.FPageSize;
  }
  ASSERT_GT(last, first);
  std::vector<uint8_t> bytes = ReadAll(path);
  ASSERT_GE(static_cast<int64_t>(bytes.size()), lastEnd);
  bytes.resize(static_cast<size_t>(lastEnd - 1));
  WriteAll(path, bytes);
  EXPECT_EQ(DataByte(first, 0), 1);
  EXPECT_EQ(native_error_of([&] { DataByte(last, 0); }), 20299);
}

// A run of pages comes from one read of the file, deciphered and checked
// once, except the pages this process holds: a page the session changed
// comes as changed, a cached one from the cache. Pages read in the run are
// not cached; a wrong type, a damaged page and the end of the file are
// refused as a single page read refuses them.
TEST_F(DiskPagesTest, ARunOfPagesIsOneReadAndPrefersThePagesThisProcessHolds) {
  for (const std::string secret : {"", "kennwort"}) {
    SCOPED_TRACE(secret.empty() ? "plain" : "encrypted");
    path = folder.path() + "/run" + secret + ".vdr";
    CreateDatabase(secret);
    int32_t first = -1;
    {
      TVDRDiskPageManager pm(env);
      Open(pm);
      for (uint8_t k = 0; k < 6; ++k) {
        const int32_t n = AddRecordPage(pm, static_cast<uint8_t>(10 * k));
        if (k == 0) first = n;
        ASSERT_EQ(n, first + k);
      }
    }
    TVDRDiskPageManager pm(env);
    Open(pm);
    TVDRPage* changed = pm.GetPage(1, first + 2, pt::ptTableRecord, true);
    changed->GetPageData()[100] = 1;
    changed->FIsDirty = true;
    pm.PutPage(changed);
    pm.PutPage(pm.GetPage(1, first + 4, pt::ptTableRecord, true));
    const int32_t cached = pm.FSharedPages.ItemCount();

    std::vector<std::pair<int32_t, uint8_t>> seen;
    const int64_t reads = env.reads();
    pm.ReadPageRun(1, first, 6, pt::ptTableRecord,
                   [&](int32_t PageNo, const uint8_t* Data) { seen.emplace_back(PageNo, Data[100]); });
    EXPECT_EQ(env.reads() - reads, 3) << "pages 0-1, 3 and 5 of the run";
    const std::vector<std::pair<int32_t, uint8_t>> expected = {
        {first, 100}, {first + 1, 110}, {first + 2, 1}, {first + 3, 130}, {first + 4, 140}, {first + 5, 150}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(pm.FSharedPages.ItemCount(), cached);

    const auto visit = [](int32_t, const uint8_t*) {};
    EXPECT_EQ(native_error_of([&] { pm.ReadPageRun(1, first, 2, pt::ptTableBlob, visit); }), 20153);
    const int32_t end = pm.PagesInFile();
    EXPECT_EQ(native_error_of([&] { pm.ReadPageRun(1, end, 3, ph::ptAny, visit); }), 20299);
    EXPECT_EQ(native_error_of([&] { pm.ReadPageRun(1, 0, 2, pt::ptTableRecord, visit); }), 30434);
    pm.CancelChanges(1);
    if (secret.empty()) continue;
    std::vector<uint8_t> bytes = ReadAll(path);
    bytes[380 + static_cast<size_t>(first + 1) * 4096 + 40 + 7] ^= 0x10;
    WriteAll(path, bytes);
    TVDRDiskPageManager damaged(env);
    Open(damaged);
    EXPECT_EQ(native_error_of([&] { damaged.ReadPageRun(1, first, 3, pt::ptTableRecord, visit); }), 30446);
  }
}

TEST_F(DiskPagesTest, MultiUserOpenerRereadsAPageAnotherOpenerRewrote) {
  CreateDatabase("");
  TVDRDiskPageManager writer(env), reader(env);
  Open(writer, true);
  const int32_t n = AddRecordPage(writer, 5);
  Open(reader, true);
  TVDRPage* seen = reader.GetPage(2, n, pt::ptTableRecord, true);
  EXPECT_EQ(seen->GetPageData()[0], 5);
  reader.PutPage(seen);

  TVDRPage* page = writer.GetPage(1, n, pt::ptTableRecord, true);
  page->GetPageData()[0] = 99;
  page->FIsDirty = true;
  writer.PutPage(page);
  writer.ApplyChanges(1);

  seen = reader.GetPage(2, n, pt::ptTableRecord, true);
  EXPECT_EQ(seen->GetPageData()[0], 99);
  reader.PutPage(seen);
}

// Processes sharing a file see each other's page allocations at once: two
// open transactions never get the same page.
TEST_F(DiskPagesTest, MultiUserOpenersNeverAllocateTheSamePage) {
  CreateDatabase("");
  TVDRDiskPageManager a(env), b(env);
  Open(a, true);
  Open(b, true);
  std::set<int32_t> numbers;
  for (int i = 0; i < 20; ++i) {
    for (TVDRDiskPageManager* pm : {&a, &b}) {
      TVDRPage* page = pm->AddPage(1, pt::ptTableRecord);
      EXPECT_TRUE(numbers.insert(page->FPageNo).second) << "page " << page->FPageNo << " handed out twice";
      pm->PutPage(page);
    }
  }
  a.CancelChanges(1);
  b.CancelChanges(1);
}

// A commit whose journal is synced is done even when the file then refuses
// it: the committer reads it at once, and until a later group of its own
// has written it to the file no other opener may commit.
TEST_F(DiskPagesTest, CommitTheFileRefusedKeepsOtherOpenersOutUntilWritten) {
  CreateDatabase("");
  TVDRDiskPageManager writer(env), other(env);
  Open(writer, true);
  const int32_t n = AddRecordPage(writer, 5);
  Open(other, true);
  TVDRPage* page = writer.GetPage(1, n, pt::ptTableRecord, true);
  page->GetPageData()[0] = 99;
  page->FIsDirty = true;
  writer.PutPage(page);
  // Write 1 of the commit is the journal; write 2 the first one to the file.
  env.set_plan(storage_test::failing_write(env.writes() + 2));
  writer.ApplyChanges(1);
  page = writer.GetPage(1, n, pt::ptTableRecord, true);
  EXPECT_EQ(page->GetPageData()[0], 99);
  writer.PutPage(page);
  EXPECT_FALSE(other.LockDBHeader());
  EXPECT_EQ(native_error_of([&] { DataByte(n, 0); }), 20230) << "a new opener would replay the journal under us";

  AddRecordPage(writer, 6);
  ASSERT_TRUE(other.LockDBHeader());
  other.UnlockDBHeader();
  EXPECT_EQ(DataByte(n, 0), 99);
}

TEST(TablePagesCache, WorkTableStateNeedsLocksAndAStateReadUnderThem) {
  TVDRDiskTablePagesCacheManager cache;
  int32_t state = 0;
  EXPECT_FALSE(cache.GetWorkTableState(1, state)) << "no work table";
  cache.BeginWorkWithTable(1, 40);
  EXPECT_FALSE(cache.GetWorkTableState(1, state)) << "no lock";
  cache.SetIsMostUpdatedLoaded(1, 40, 4);
  EXPECT_FALSE(cache.GetIsMostUpdatedLoaded(1, 40)) << "counters read without a lock may be outdated";
  cache.TableIsSLocked(1, 40);
  EXPECT_FALSE(cache.GetWorkTableState(1, state)) << "state not read";
  cache.SetIsMostUpdatedLoaded(1, 40, 5);
  cache.SetIsMostUpdatedLoaded(1, 40, 6);
  ASSERT_TRUE(cache.GetWorkTableState(1, state));
  EXPECT_EQ(state, 5) << "only the first state read under the locks counts";
  cache.TableIsRWLocked(1, 40);
  cache.TableIsSUnlocked(1, 40);
  EXPECT_TRUE(cache.GetWorkTableState(1, state)) << "RW still held";
  cache.TableIsRWUnlocked(1, 40);
  EXPECT_FALSE(cache.GetWorkTableState(1, state));
  EXPECT_FALSE(cache.GetIsMostUpdatedLoaded(1, 40));
  cache.EndWorkWithTable(1, 40);
  EXPECT_FALSE(cache.GetWorkTableState(-2, state));
}

TEST_F(DiskPagesTest, PageValidatedUnderTheSameTableStateIsNotReread) {
  CreateDatabase("");
  TVDRDiskPageManager writer(env), reader(env);
  Open(writer, true);
  const int32_t n = AddRecordPage(writer, 5);
  Open(reader, true);
  TVDRDiskTablePagesCacheManager& cache = reader.TablePagesCacheManager();
  cache.TableIsSLocked(2, 40);
  cache.SetIsMostUpdatedLoaded(2, 40, 8);
  cache.BeginWorkWithTable(2, 40);
  TVDRPage* seen = reader.GetPage(2, n, pt::ptTableRecord, true);
  reader.PutPage(seen);

  TVDRPage* page = writer.GetPage(1, n, pt::ptTableRecord, true);
  page->GetPageData()[0] = 99;
  page->FIsDirty = true;
  writer.PutPage(page);
  writer.ApplyChanges(1);

  seen = reader.GetPage(2, n, pt::ptTableRecord, true);
  EXPECT_EQ(seen->GetPageData()[0], 5) << "trusted while the table state holds";
  reader.PutPage(seen);
  cache.EndWorkWithTable(2, 40);
  seen = reader.GetPage(2, n, pt::ptTableRecord, true);
  EXPECT_EQ(seen->GetPageData()[0], 99) << "checked against the file without a work table";
  reader.PutPage(seen);
}

// A window that scrolls a table and looks rows up in others goes over the
// same pages again and again: as long as they fit the cache's bytes, they
// are read from the file once, whatever the page size; the cache never
// holds more than its bytes.
TEST_F(DiskPagesTest, PagesThatFitTheCacheBytesAreReadFromTheFileOnceAtAnyPageSize) {
  constexpr int64_t kTouchedBytes = int64_t{8} << 20;
  static_assert(kTouchedBytes < TVDRDiskPageManager::kCacheBytes);
  for (const int32_t pageSize : {1024, 4096, 16384}) {
    SCOPED_TRACE(pageSize);
    path = folder.path() + "/cache" + std::to_string(pageSize) + ".vdr";
    {
      TVDRDiskDatabaseData db(env);
      db.FDatabaseName = path;
      db.FPageSize = pageSize;
      db.CreateDatabase();
    }
    const auto count = static_cast<int32_t>(kTouchedBytes / pageSize);
    std::vector<int32_t> numbers;
    {
      TVDRDiskPageManager pm(env);
      Open(pm);
      for (int32_t k = 0; k < count; ++k) {
        TVDRPage* page = pm.AddPage(1, pt::ptTableRecord);
        page->GetPageData()[0] = static_cast<uint8_t>(k);
        numbers.push_back(page->FPageNo);
        pm.PutPage(page);
      }
      pm.ApplyChanges(1);
    }
    TVDRDiskPageManager pm(env);
    Open(pm);
    ASSERT_EQ(pm.GetPageDataSize(), pageSize - pm.FPageHeaderSize);
    EXPECT_LE(static_cast<int64_t>(pm.FCacheCapacity) * pageSize, TVDRDiskPageManager::kCacheBytes);
    const auto pass = [&] {
      const int64_t before = env.reads();
      for (int32_t k = 0; k < count; ++k) {
        TVDRPage* page = pm.GetPage(1, numbers[static_cast<size_t>(k)], pt::ptTableRecord, true);
        EXPECT_EQ(page->GetPageData()[0], static_cast<uint8_t>(k));
        pm.PutPage(page);
      }
      return env.reads() - before;
    };
    EXPECT_EQ(pass(), count);
    EXPECT_EQ(pass(), 0) << "the second pass finds every page in the cache";
  }
}

// A bulk writer commits many pages that nobody reads again: the pages of
// its earlier commits take the cache's share for written pages at most,
// and the pages a window reads again stay cached meanwhile. The last
// commit's pages stay whole, larger than the share as well.
TEST_F(DiskPagesTest, ABulkWriterKeepsToTheWrittenShareAndLeavesReadPagesCached) {
  constexpr int32_t kPageSize = 16384;
  path = folder.path() + "/bulk.vdr";
  {
    TVDRDiskDatabaseData db(env);
    db.FDatabaseName = path;
    db.FPageSize = kPageSize;
    db.CreateDatabase();
  }
  TVDRDiskPageManager pm(env);
  Open(pm);
  // The cache is sized by the memory free when the file opens: on a busy
  // machine it is smaller than its most, so the figures follow what it got.
  const int64_t cache_bytes = int64_t{pm.FCacheCapacity} * kPageSize;
  const int64_t written_share = int64_t{pm.FWrittenCapacity} * kPageSize;
  const int64_t commit_bytes = written_share / 4;
  const int64_t last_commit_bytes = 2 * written_share;
  const int64_t read_bytes =
      std::min(int64_t{4} << 20, cache_bytes - written_share - last_commit_bytes - int64_t{4} * kPageSize);
  if (read_bytes < int64_t{16} * kPageSize) GTEST_SKIP() << "too little free memory for a cache to show the shares";
  // Pages a session moved to its temporary file are not cached when their
  // commit writes them: here the session holds the whole last commit.
  pm.SetSessionPageBytes(2 * last_commit_bytes);
  const auto add_pages = [&](int64_t bytes) {
    std::vector<int32_t> numbers;
    for (int64_t k = 0; k < bytes / kPageSize; ++k) {
      TVDRPage* page = pm.AddPage(1, pt::ptTableRecord);
      page->GetPageData()[0] = static_cast<uint8_t>(k);
      numbers.push_back(page->FPageNo);
      pm.PutPage(page);
    }
    pm.ApplyChanges(1);
    return numbers;
  };
  const auto file_reads = [&](const std::vector<int32_t>& numbers) {
    const int64_t before = env.reads();
    for (const int32_t n : numbers) pm.PutPage(pm.GetPage(1, n, pt::ptTableRecord, true));
    return env.reads() - before;
  };
  const std::vector<int32_t> read = add_pages(read_bytes);
  pm.FSharedPages.Clear();
  EXPECT_EQ(file_reads(read), static_cast<int64_t>(read.size()));
  // Together more than the whole cache holds.
  for (int64_t written = 0; written < cache_bytes; written += commit_bytes) {
    add_pages(commit_bytes);
    EXPECT_LE(int64_t{pm.FSharedPages.WrittenCount()} * kPageSize, written_share + commit_bytes);
  }
  const std::vector<int32_t> last = add_pages(last_commit_bytes);
  EXPECT_EQ(file_reads(last), 0) << "the last commit's pages are cached";
  EXPECT_EQ(file_reads(read), 0) << "the pages read stay cached";
}

// A session beyond its memory reads ahead in its temporary file: a page
// read back, changed and moved out again reads back as changed while the
// bytes read ahead with it are still at hand, and the commit writes every
// last change.
TEST_F(DiskPagesTest, APageChangedAfterComingBackFromTheTemporaryFileReadsBackAsChanged) {
  CreateDatabase("");
  constexpr int kPages = 40;
  const auto fill = [](TVDRPage& page, uint8_t seed) {
    for (int32_t i = 0; i < page.GetPageDataSize(); ++i) page.GetPageData()[i] = static_cast<uint8_t>(seed + i);
  };
  std::vector<int32_t> pages;
  {
    TVDRDiskPageManager pm(env);
    Open(pm);
    pm.SetSessionPageBytes(2 * 4096);
    for (int k = 0; k < kPages; ++k) {
      TVDRPage* page = pm.AddPage(1, pt::ptTableRecord);
      fill(*page, static_cast<uint8_t>(k));
      pages.push_back(page->FPageNo);
      pm.PutPage(page);
    }
    ASSERT_GT(pm.FindSession(1)->SpilledCount, 0) << "every changed page stayed in memory";
    const auto byte_of = [&](int32_t pageNo) {
      TVDRPage* page = pm.GetPage(1, pageNo, pt::ptTableRecord, true);
      const uint8_t b = page->GetPageData()[5];
      pm.PutPage(page);
      return b;
    };
    for (int k = 0; k < kPages; ++k) {
      SCOPED_TRACE(k);
      TVDRPage* page = pm.GetPage(1, pages[k], pt::ptTableRecord, true);
      fill(*page, static_cast<uint8_t>(100 + k));
      pm.PutPage(page);
      for (int back = std::max(0, k - 3); back <= k; ++back)
        ASSERT_EQ(byte_of(pages[back]), static_cast<uint8_t>(100 + back + 5)) << "page " << back;
    }
    pm.ApplyChanges(1);
  }
  for (int k = 0; k < kPages; ++k) EXPECT_EQ(DataByte(pages[k], 5), static_cast<uint8_t>(100 + k + 5)) << k;
}

}  // namespace
