// Spilling of temporary tables: the sealed temporary stream, the record
// store of temporary tables and the temporary page store.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/file/VDRSealedTempStream.h"
#include "engine/storage/pages/VDRTemporaryPageManager.h"
#include "engine/storage/records/VDRTemporaryRecordManager.h"

using engine_test::native_error_of;

namespace {

// What the process's open descriptor for a temporary file points at, and the
// bytes stored there.
struct open_file {
  // Link text of the descriptor. For an unlinked file Linux adds "(deleted)" after the path.
  std::string target;
  std::vector<uint8_t> bytes;
};

// An unlinked file cannot be opened by name any more, so this goes through the process's
// descriptors in /proc/self/fd. Opening the entry there gives a separate read position and leaves
// the stream's own alone. If nothing matches, both members come back empty.
open_file find_open_file(const std::string& Name) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    // Compares only the start of the target, because of the suffix an unlinked file carries.
    // Descriptors whose link cannot be read are passed over.
    if (ec || target.rfind(Name, 0) != 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    return {target, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})};
  }
  return {};
}

// Repeats the alphabet every 26 bytes. As 26 does not divide powers of two, blocks put in the
// wrong place show up: byte 0 is 'A', but byte 4096 is 'O', since 4096 % 26 is 14.
std::vector<uint8_t> pattern(size_t Size) {
  std::vector<uint8_t> bytes(Size);
  for (size_t i = 0; i < Size; ++i) bytes[i] = static_cast<uint8_t>('A' + i % 26);
  return bytes;
}

bool contains(const std::vector<uint8_t>& Haystack, const std::vector<uint8_t>& Needle) {
  return std::search(Haystack.begin(), Haystack.end(), Needle.begin(), Needle.end()) != Haystack.end();
}

TEST(sealed_temp_stream, keeps_small_content_in_memory_and_seals_what_spills) {
  struct row {
    int64_t limit;
    bool disabled;
    size_t first, second;
    bool inFile;
  };
  // 500 + 500 bytes stay under the limit of 1024; 1000 + 4000 pass it with the second write; a
  // limit of 0 spills at once; and with files disabled 100000 bytes stay in memory despite a limit
  // of 16.
  for (const row& r : {row{1024, false, 500, 500, false}, row{1024, false, 1000, 4000, true},
                       row{0, false, 100, 0, true}, row{16, true, 50000, 50000, false}}) {
    SCOPED_TRACE(r.first + r.second);
    vdr::sealed_temp_stream stream(r.limit, r.disabled);
    const std::vector<uint8_t> data = pattern(r.first + r.second);
    ASSERT_EQ(stream.Write(data.data(), static_cast<int64_t>(r.first)), static_cast<int64_t>(r.first));
    ASSERT_EQ(stream.Write(data.data() + r.first, static_cast<int64_t>(r.second)), static_cast<int64_t>(r.second));
    EXPECT_EQ(stream.InFile(), r.inFile);
    std::vector<uint8_t> back(data.size());
    stream.Seek(0, soBeginning);
    EXPECT_EQ(stream.Read(back.data(), static_cast<int64_t>(back.size())), static_cast<int64_t>(back.size()));
    EXPECT_EQ(back, data);
    if (!r.inFile) continue;
    const open_file file = find_open_file(stream.FileName());
    // The file has lost its name while still open, so it vanishes with its descriptor.
    EXPECT_NE(file.target.find("(deleted)"), std::string::npos) << file.target;
    // Sealing adds no bytes: the file is exactly as long as the content.
    EXPECT_EQ(file.bytes.size(), data.size());
    // The first 32 bytes of the content must not be found as written. A row that spills therefore
    // needs at least 32 bytes of data.
    EXPECT_FALSE(contains(file.bytes, std::vector<uint8_t>(data.begin(), data.begin() + 32)));
  }
}

TEST(sealed_temp_stream, rewrites_and_reads_any_range_of_the_file) {
  // A limit of 0 puts the content in the file from the first write, so the patches below change
  // stored bytes.
  vdr::sealed_temp_stream stream(0);
  std::vector<uint8_t> model = pattern(10000);
  stream.Write(model.data(), static_cast<int64_t>(model.size()));
  // The ranges lie inside the first bytes, across offset 16, across offset 4096 (4090 to 4126),
  // and across the end: 9990 + 30 makes the stream grow from 10000 to 10020 bytes.
  for (const auto& [at, len] : std::vector<std::pair<int64_t, int64_t>>{{3, 5}, {15, 2}, {4090, 37}, {9990, 30}}) {
    std::vector<uint8_t> patch(static_cast<size_t>(len), static_cast<uint8_t>(at));
    stream.Seek(at, soBeginning);
    ASSERT_EQ(stream.Write(patch.data(), len), len);
    // The model has to grow before the copy, which would otherwise write past its end.
    if (static_cast<size_t>(at + len) > model.size()) model.resize(static_cast<size_t>(at + len));
    std::copy(patch.begin(), patch.end(), model.begin() + at);
  }
  ASSERT_EQ(stream.Size(), static_cast<int64_t>(model.size()));
  std::vector<uint8_t> back(model.size());
  stream.Seek(0, soBeginning);
  ASSERT_EQ(stream.Read(back.data(), static_cast<int64_t>(back.size())), stream.Size());
  EXPECT_EQ(back, model);
  std::vector<uint8_t> middle(21);
  // Reads 4085 to 4105 without starting at the beginning: five bytes of the first pattern, then
  // sixteen of the patch at 4090.
  stream.Seek(4085, soBeginning);
  stream.Read(middle.data(), 21);
  EXPECT_TRUE(std::equal(middle.begin(), middle.end(), model.begin() + 4085));
}

constexpr int32_t kRecordSize = 24;

// The number fills the first 8 bytes and the low byte of No * 7 the other 16, so record 5 is the
// number 5 followed by sixteen bytes of 35. Comparing whole rows catches a torn row as well as a
// wrong one.
std::vector<uint8_t> record(int64_t No) {
  std::vector<uint8_t> r(kRecordSize, static_cast<uint8_t>(No * 7));
  std::memcpy(r.data(), &No, sizeof No);
  return r;
}

int64_t record_no(const std::vector<uint8_t>& Row) {
  int64_t n = 0;
  std::memcpy(&n, Row.data(), sizeof n);
  return n;
}

TEST(temporary_records, the_cache_holds_the_share_and_later_records_wait_then_spill) {
  // The share of 72 bytes holds three records of 24, and the cache limit checked next follows from
  // that.
  TVDRTemporaryRecordManager records(kRecordSize, 10, 1000, false, 3 * kRecordSize);
  EXPECT_EQ(records.FMaxCachedRecordCount, 3);
  TVDRPageItemID id;
  for (int64_t i = 0; i < 3; ++i) ASSERT_TRUE(records.AddRecord(0, record(i).data(), id));
  EXPECT_EQ(records.FAllocatedRecordCount, 3);
  EXPECT_EQ(records.FTempPageFile, nullptr);
  // The fourth record finds the cache full and waits in memory: the file object exists now, but
  // nothing has been written to it.
  ASSERT_TRUE(records.AddRecord(0, record(3).data(), id));
  EXPECT_EQ(records.FTempPageRecordCount, 1);
  ASSERT_NE(records.FTempPageFile, nullptr);
  EXPECT_EQ(records.FTempPageFile->Size(), 0);
  ASSERT_TRUE(records.AddRecord(0, record(4).data(), id));
  EXPECT_EQ(records.FTempPageFile->Size(), kRecordSize);  // record 3 at offset 0
  EXPECT_EQ(TVDRTemporaryRecordManager::ToRecNo(id), 4);

  std::vector<uint8_t> row(kRecordSize);
  // Record 4 is still waiting, so reading it writes it out first: the file grows to 48 bytes and
  // the waiting count falls to 0.
  records.ReadRecord(row.data(), 4);
  EXPECT_EQ(row, record(4));
  EXPECT_EQ(records.FTempPageFile->Size(), 2 * kRecordSize);
  EXPECT_EQ(records.FTempPageRecordCount, 0);
  // Records 0 to 2 come from the cache, 3 and 4 from the file, and the caller sees no difference.
  for (int64_t i = 0; i < 5; ++i) {
    records.ReadRecord(row.data(), i);
    EXPECT_EQ(row, record(i));
  }
  // Numbers start at 0, so 5 is the first one past the end.
  EXPECT_EQ(native_error_of([&] { records.ReadRecord(row.data(), 5); }), 10127);
}

TEST(temporary_records, a_tiny_share_spills_and_every_row_comes_back_in_order) {
  TVDRTemporaryRecordManager records(kRecordSize, 10, 1000, false, 100 * kRecordSize);
  constexpr int64_t kRows = 10000;
  TVDRPageItemID id;
  for (int64_t i = 0; i < kRows; ++i) ASSERT_TRUE(records.AddRecord(0, record(i).data(), id));
  EXPECT_EQ(records.FRecordCount, kRows);
  // The cache stops at its share of 100 records; the other 9900 go past it.
  EXPECT_EQ(records.FCachedRecordCount, 100);

  std::vector<uint8_t> row(kRecordSize);
  for (const bool forward : {true, false}) {
    // Starts before the first or after the last record. The store updates this structure with each
    // call, so the loop passes it back unchanged to move on.
    TVDRNavigationInfo nav;
    nav.RecordBuffer = row.data();
    nav.FirstPosition = forward;
    nav.LastPosition = !forward;
    nav.GetRecordMode = forward ? grmNext : grmPrior;
    int64_t expected = forward ? 0 : kRows - 1;
    for (records.GetRecordBuffer(0, nav); nav.GetRecordResult == grrOK; records.GetRecordBuffer(0, nav)) {
      ASSERT_EQ(row, record(expected));
      expected += forward ? 1 : -1;
    }
    EXPECT_EQ(nav.GetRecordResult, forward ? grrEOF : grrBOF);
    // The counter must end just outside the table, at 10000 or -1, which proves that no row was
    // left out at either end.
    EXPECT_EQ(expected, forward ? kRows : -1);
  }
  // Record 5000 lies well past the cached share, so it was spilled, yet its plain bytes must not
  // appear in the file.
  EXPECT_FALSE(contains(find_open_file(records.FTempPageFile->FileName()).bytes, record(5000)));
}

TEST(temporary_records, navigation_edges_and_refused_changes) {
  TVDRTemporaryRecordManager records(kRecordSize, 10, 2, false, 1 << 20);
  std::vector<uint8_t> row(kRecordSize);
  TVDRNavigationInfo nav;
  nav.RecordBuffer = row.data();
  nav.FirstPosition = true;
  nav.GetRecordMode = grmNext;
  records.GetRecordBuffer(0, nav);
  EXPECT_EQ(nav.GetRecordResult, grrEOF);

  TVDRPageItemID id;
  for (int64_t i = 0; i < 3; ++i) records.AddRecord(0, record(i).data(), id);
  struct step {
    int64_t from;  // -1 before the first, -2 after the last
    TVDRGetRecordMode mode;
    TVDRGetRecordResult result;
    int64_t found;
  };
  // Records 0 to 2 exist. Stepping outward gives grrBOF or grrEOF, while asking for the current
  // record where there is none, before, after or at number 3, is an error.
  for (const step& s : {step{-1, grmNext, grrOK, 0}, step{-1, grmPrior, grrBOF, -1}, step{-1, grmCurrent, grrError, -1},
                        step{-2, grmPrior, grrOK, 2}, step{-2, grmNext, grrEOF, -1}, step{-2, grmCurrent, grrError, -1},
                        step{2, grmNext, grrEOF, -1}, step{0, grmPrior, grrBOF, -1}, step{1, grmCurrent, grrOK, 1},
                        step{3, grmCurrent, grrError, -1}, step{0, grmNext, grrOK, 1}}) {
    SCOPED_TRACE(s.from);
    nav.FirstPosition = s.from == -1;
    nav.LastPosition = s.from == -2;
    // The markers -1 and -2 are not record numbers, so they become 0 here; the two flags above
    // carry their meaning.
    nav.RecordID = TVDRTemporaryRecordManager::ToRecordID(std::max<int64_t>(s.from, 0));
    nav.GetRecordMode = s.mode;
    records.GetRecordBuffer(0, nav);
    EXPECT_EQ(nav.GetRecordResult, s.result);
    if (s.found >= 0) {
      EXPECT_EQ(record_no(row), s.found);
    }
  }
  // Records of this store can be added but not changed or deleted singly: both calls return false
  // and the count stays at 3.
  EXPECT_FALSE(records.UpdateRecord(0, record(9).data(), id));
  EXPECT_FALSE(records.DeleteRecord(0, id));
  EXPECT_EQ(records.FRecordCount, 3);
  // Positions count from 1, so the record with number 1 is the second. Number 3 does not exist and
  // gives -1.
  EXPECT_EQ(records.GetApproximateRecNo(0, TVDRTemporaryRecordManager::ToRecordID(1)), 2);
  EXPECT_EQ(records.GetApproximateRecNo(0, TVDRTemporaryRecordManager::ToRecordID(3)), -1);

  records.Empty(0);
  EXPECT_EQ(records.FRecordCount, 0);
  EXPECT_EQ(records.FAllocatedRecordCount, 0);
  // Emptying starts the numbering again, so the new record is read back as number 0.
  records.AddRecord(0, record(7).data(), id);
  records.ReadRecord(row.data(), 0);
  EXPECT_EQ(row, record(7));
}

// A result table is emptied and filled again by every statement, and keeps
// its cache's first block for the next fill. Filled again, with fewer or
// more rows than before, in memory or spilled past its share, it gives
// back its new rows only, each once and in order.
TEST(temporary_records, filled_again_after_emptying_it_gives_back_only_the_new_rows) {
  // A case gives the rows its memory share can hold, the growth step of the cache, whether files
  // are disabled, and the sizes of the successive fills.
  struct refill {
    const char* what;
    int64_t share_rows;
    int32_t step;
    bool without_files;
    std::vector<int64_t> fills;
  };
  // The sizes shrink and grow in turn. With a share of 6, for example, 20 rows spill, 4 fit, 9
  // spill, 6 fit exactly and 7 go one over.
  const std::vector<refill> cases = {
      {"within the first step", 1000, 8, false, {5, 3, 8, 1}},
      {"past the first step", 1000, 4, false, {3, 11, 2, 9}},
      {"spilled past the share", 6, 1000, false, {20, 4, 9, 6, 7}},
      {"grown without files", 1, 4, true, {9, 2, 13}},
  };
  for (const refill& c : cases) {
    SCOPED_TRACE(c.what);
    TVDRTemporaryRecordManager records(kRecordSize, 3, c.step, c.without_files, c.share_rows * kRecordSize);
    // Goes on counting across the fills, so no number is used twice: after a fill of 5 the next
    // one writes 5, 6 and 7. A row left from an earlier fill would show by its lower number.
    int64_t first = 0;
    for (const int64_t rows : c.fills) {
      records.Empty(0);
      TVDRPageItemID id;
      for (int64_t i = 0; i < rows; ++i) ASSERT_TRUE(records.AddRecord(0, record(first + i).data(), id));
      ASSERT_EQ(records.FRecordCount, rows);
      std::vector<uint8_t> row(kRecordSize);
      TVDRNavigationInfo nav;
      nav.RecordBuffer = row.data();
      nav.FirstPosition = true;
      nav.GetRecordMode = grmNext;
      int64_t expected = first;
      for (records.GetRecordBuffer(0, nav); nav.GetRecordResult == grrOK; records.GetRecordBuffer(0, nav))
        ASSERT_EQ(row, record(expected++));
      EXPECT_EQ(nav.GetRecordResult, grrEOF);
      EXPECT_EQ(expected, first + rows);
      first += rows;
    }
  }
}

TEST(temporary_records, addresses_carry_48_bits_and_order_by_number) {
  // The values include both sides of the 32-bit border and the highest number that fits in 48
  // bits.
  for (const int64_t n : {int64_t{0}, int64_t{1}, int64_t{0xFFFFFFFF}, int64_t{0x100000000}, int64_t{0xFFFFFFFFFFFF}}) {
    EXPECT_EQ(TVDRTemporaryRecordManager::ToRecNo(TVDRTemporaryRecordManager::ToRecordID(n)), n);
  }
  TVDRTemporaryRecordManager records(kRecordSize, 10, 2, false, 0);
  // The high part must weigh more than the low one: 0x100000000 has zeros in its lower 32 bits and
  // is still the greater.
  EXPECT_EQ(records.CompareRecordID(TVDRTemporaryRecordManager::ToRecordID(0x100000000),
                                    TVDRTemporaryRecordManager::ToRecordID(0xFFFFFFFF)),
            1);
  // A record size of 0 is refused by the constructor itself.
  EXPECT_EQ(native_error_of([] { TVDRTemporaryRecordManager(0, 10, 2, false, 0); }), 10124);
}

TEST(temporary_records, without_temp_files_the_cache_grows_by_steps_without_limit) {
  TVDRTemporaryRecordManager records(kRecordSize, 10, 4, true, kRecordSize);
  TVDRPageItemID id;
  for (int64_t i = 0; i < 9; ++i) ASSERT_TRUE(records.AddRecord(0, record(i).data(), id));
  // Nine records need three steps of 4, hence 12 places. The share of a single record sets no
  // limit once files are disabled.
  EXPECT_EQ(records.FAllocatedRecordCount, 12);
  EXPECT_EQ(records.FCachedRecordCount, 9);
  EXPECT_EQ(records.FTempPageFile, nullptr);
  std::vector<uint8_t> row(kRecordSize);
  records.ReadRecord(row.data(), 8);
  EXPECT_EQ(row, record(8));
}

TEST(temporary_pages, pages_past_the_share_go_to_the_file_and_read_back) {
  TVDRTemporaryPageManager pages(false, 2 * 4096);
  ASSERT_EQ(pages.FMaxMemoryPageCount, 2);
  std::vector<int32_t> numbers;
  for (int32_t i = 0; i < 5; ++i) {
    TVDRPage* page = pages.AddPage(0, 0);
    // Each page is filled with its own letter, from 'a' for page 0 to 'e' for page 4, before it is
    // handed back.
    std::memset(page->GetPageData(), 'a' + i, 4096);
    numbers.push_back(page->FPageNo);
    pages.PutPage(page);
  }
  EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  ASSERT_NE(pages.FTempPageFile, nullptr);
  EXPECT_GE(pages.FTempPageFile->Size(), 5 * 4096);
  // The changes are applied first, then the shared pages are cleared, so the reads below have to
  // fetch from the store and not from pages still cached.
  pages.ApplyChanges(0);
  pages.FSharedPages.Clear();
  for (int32_t i = 0; i < 5; ++i) {
    TVDRPage* page = pages.GetPage(1, i, 0, true);
    // First and last byte are checked, so a page read back only in part would be noticed.
    EXPECT_EQ(page->GetPageData()[0], 'a' + i);
    EXPECT_EQ(page->GetPageData()[4095], 'a' + i);
    pages.PutPage(page);
  }
  // Page 3 was filled with 'd' and lies past the share of two pages, so a run of 64 in the file
  // would mean it was stored as plain bytes.
  EXPECT_FALSE(contains(find_open_file(pages.FTempPageFile->FileName()).bytes, std::vector<uint8_t>(64, 'd')));

  // A freed file page is not handed out again; a freed memory page is not
  // either once the store has spilled.
  pages.RemovePage(0, 3);
  pages.RemovePage(0, 1);
  pages.ApplyChanges(0);
  // Five pages less the two removed. The next page still gets number 5, neither 3 nor 1.
  EXPECT_EQ(pages.GetPageCount(), 3);
  TVDRPage* next = pages.AddPage(0, 0);
  EXPECT_EQ(next->FPageNo, 5);
  pages.PutPage(next);
  // Takes back the page just added. Clearing the shared pages as well keeps the two freed pages
  // from being answered out of the cache, so both requests must fail.
  pages.CancelChanges(0);
  pages.FSharedPages.Clear();
  EXPECT_EQ(native_error_of([&] { pages.GetPage(1, 3, 0, true); }), 10396);
  EXPECT_EQ(native_error_of([&] { pages.GetPage(1, 1, 0, true); }), 10396);
}

TEST(temporary_pages, without_temp_files_every_page_stays_in_memory) {
  // Even with a share of 0 no file may be created once files are disabled, so the pages have to
  // remain in the store's own memory.
  TVDRTemporaryPageManager pages(true, 0);
  for (int32_t i = 0; i < 4; ++i) {
    TVDRPage* page = pages.AddPage(0, 0);
    page->GetPageData()[0] = static_cast<uint8_t>(i + 1);
    pages.PutPage(page);
  }
  pages.ApplyChanges(0);
  pages.FSharedPages.Clear();
  EXPECT_EQ(pages.FTempPageFile, nullptr);
  // The shared pages were cleared above, so the content must come from the store: page 3 was given
  // the value 3 + 1.
  TVDRPage* page = pages.GetPage(0, 3, 0, true);
  EXPECT_EQ(page->GetPageData()[0], 4);
  pages.PutPage(page);
}

}  // namespace
