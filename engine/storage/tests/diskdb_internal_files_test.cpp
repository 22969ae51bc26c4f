// Internal files: transacted files written compressed and shrinking, and
// direct-access byte areas with their positions, ends and byte locks.

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/foundation/tests/bounded_child.h"
#include "engine/storage/file/VDRDatabaseFormat.h"
#include "engine/storage/database/VDRDiskDatabaseData.h"
#include "engine/storage/file/VDRInternalDBFile.h"
#include "engine/storage/pages/VDRDiskPageManager.h"
#include "engine/storage/pages/VDRPageHeader.h"
#include "engine/storage/testing/FaultEnv.h"
#include "platform/os/TempFolder.h"

using engine_test::native_error_of;

namespace {

namespace pt = vdr::page_type;
// Checks internal files on real database files in a temporary folder. The fixture creates a
// database through the disk database data, closes it and then works on it through a page manager
// alone. Transacted files are written under a session and committed with ApplyChanges before a
// test looks at page links and states or opens the database again; the direct-access test works
// with positions and byte locks instead. For damage, a test closes the page manager, patches the
// raw bytes, opens the file again and expects a certain engine error code, then puts the original
// bytes back.
constexpr int32_t kSession = 1;

// Holds one database file and the page manager the tests use. Tests that patch the file must reset
// pm first and call Open afterwards, as both steps work on the same path.
class InternalFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // The inner scope destroys the creating object before Open takes the file, so the two do not
      // meet on it.
      TVDRDiskDatabaseData db(env);
      db.FDatabaseName = path;
      db.CreateDatabase();
    }
    Open();
  }
  // Opens the file with a new page manager, so what is read afterwards does not come from the
  // memory of the one before. The assignment destroys the old manager first; OpenDatabase runs
  // after that.
  void Open() {
    pm = std::make_unique<TVDRDiskPageManager>(env);
    bool readOnly = false, repair = false, multiUser = false;
    pm->OpenDatabase(path, nullptr, readOnly, repair, false, multiUser);
  }
  std::vector<uint8_t> ReadFileBytes() const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Replaces the whole file: trunc drops the old content, and the temporary stream closes at the
  // end of the statement, so the bytes are written out before the caller opens the file again.
  void WriteFileBytes(const std::vector<uint8_t>& Bytes) const {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  }
  // Writes Data as a new committed file and gives its first page.
  int32_t StoreFile(const std::vector<uint8_t>& Data, TVDRCompressionAlgorithm Algorithm, int Level) {
    TVDRInternalDBTransactedAccessFile file(*pm, pt::ptTableMetaData);
    file.CreateFile(kSession);
    file.WriteFile(kSession, Data.data(), static_cast<int32_t>(Data.size()), Algorithm, Level);
    // The commit comes before the page number is handed out, so callers may open the database anew
    // and still find the file there.
    pm->ApplyChanges(kSession);
    return file.StartPageNo();
  }
  // Reads just the page's header, not its data, and decodes the link as a little-endian number.
  // The tests take -1 as the end of the chain.
  int32_t NextOf(int32_t pageNo) {
    uint8_t header[vdr::page_header::kSize];
    pm->ReadPageRegion(header, pageNo, 0, sizeof header);
    return vdr::get_le<int32_t>(header + vdr::page_header::kNextPageNo);
  }

  // The order of these members matters: path is built from folder, and pm refers to env. As
  // members are destroyed in reverse, pm goes first, while its environment and the folder still
  // exist.
  os::TempFolder folder;
  std::string path = folder.path() + "/files.vdr";
  storage_test::fault_env env;
  std::unique_ptr<TVDRDiskPageManager> pm;
};

TEST_F(InternalFilesTest, TransactedFileRoundTripsCompressedAndPlain) {
  const struct {
    const char* name;
    TVDRCompressionAlgorithm algorithm;
  } cases[] = {{"plain", acaNone}, {"zlib", acaZLIB}, {"bzip", acaBZIP}};
  std::vector<uint8_t> data(20000);
  // The text is 13 characters with its blank, so i % 13 never reaches the terminating zero. Its
  // repetition is what lets both compressors get 20000 bytes below the 2000 checked further down.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>("Lieferschein "[i % 13]);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t start = StoreFile(data, c.algorithm, 6);
    // A new page manager has to find algorithm and sizes in the stored file, not in what the
    // writing one remembers.
    Open();
    TVDRInternalDBTransactedAccessFile file(*pm, pt::ptTableMetaData);
    file.OpenFile(start);
    int32_t stored = 0, decompressed = 0;
    TVDRCompressionAlgorithm algorithm = acaNone;
    bool changed = false;
    file.GetFileSize(kSession, stored, decompressed, algorithm, changed, true);
    EXPECT_EQ(decompressed, 20000);
    EXPECT_EQ(algorithm, c.algorithm);
    if (c.algorithm != acaNone) { EXPECT_LT(stored, 2000); }
    std::vector<uint8_t> back(data.size());
    file.ReadFile(kSession, back.data(), static_cast<int32_t>(back.size()), true);
    EXPECT_EQ(back, data);
    // One byte more than the decompressed 20000 is refused; it is not cut to what is there.
    EXPECT_EQ(native_error_of([&] { file.ReadFile(kSession, back.data(), 20001, true); }), 30387);
  }
}

TEST_F(InternalFilesTest, ShrinkingTransactedFileKeepsItsFirstPageAndCutsTheChain) {
  TVDRInternalDBTransactedAccessFile file(*pm, pt::ptTableMetaData);
  file.CreateFile(kSession);
  const std::vector<uint8_t> big(10000, 7), small(100, 9);
  file.WriteFile(kSession, big.data(), static_cast<int32_t>(big.size()), acaNone, 0);
  pm->ApplyChanges(kSession);
  const int32_t start = file.StartPageNo();
  // A page of 4096 bytes holds a little over 4000 of them as data, so 10000 bytes need a third
  // page, and the second page's link must lead to it.
  EXPECT_NE(NextOf(NextOf(start)), -1) << "three pages";
  file.WriteFile(kSession, small.data(), static_cast<int32_t>(small.size()), acaNone, 0);
  pm->ApplyChanges(kSession);
  // The first page number is the file's address, which OpenFile is given, so a rewrite must not
  // move it.
  EXPECT_EQ(file.StartPageNo(), start);
  EXPECT_EQ(NextOf(start), -1);
  std::vector<uint8_t> back(100);
  file.ReadFile(kSession, back.data(), 100, true);
  EXPECT_EQ(back, small);
  // The object already has its file, and creating a second one through it is refused.
  EXPECT_EQ(native_error_of([&] { file.CreateFile(kSession); }), 30383);
  TVDRInternalDBTransactedAccessFile unbound(*pm, pt::ptTableMetaData);
  // An object neither created nor opened has no first page to read a size from.
  EXPECT_EQ(native_error_of([&] { unbound.GetSize(kSession); }), 30389);
}

// A file its first page holds is read and written through that page alone;
// one byte more takes a chain. Every change between sizes around that
// bound reads back whole, in the session and committed, and a file that
// comes to fit its first page again ends its chain there.
TEST_F(InternalFilesTest, SizesAroundTheFirstPageReadBackAfterEveryChange) {
  // The first page also carries the internal file's own header, so it has room for that much less
  // than a page's data.
  const int32_t room = pm->GetPageDataSize() - vdr::internal_file_format::kHeaderSize;
  // Running this list against itself gives 64 changes, among them equal sizes, growth from empty,
  // and room to room + 1, where the second page first appears. The list ends with 0, which the
  // check after the reopening relies on.
  const std::vector<int32_t> sizes = {0, 1, room - 1, room, room + 1, 2 * room + 5, room, 0};
  TVDRInternalDBTransactedAccessFile file(*pm, pt::ptTableMostUpdated);
  file.CreateFile(kSession);
  pm->ApplyChanges(kSession);
  const int32_t start = file.StartPageNo();
  // The counter runs on through all writes and wraps from 255 to 0. The new content thus differs
  // from the old at the same positions unless the old length is a multiple of 256, and stale bytes
  // show up.
  uint8_t fill = 1;
  for (int32_t from : sizes) {
    for (int32_t to : sizes) {
      SCOPED_TRACE(testing::Message() << from << " -> " << to);
      std::vector<uint8_t> before(static_cast<size_t>(from)), after(static_cast<size_t>(to));
      for (uint8_t& b : before) b = fill++;
      for (uint8_t& b : after) b = fill++;
      file.WriteFile(kSession, before.data(), from, acaNone, 0);
      pm->ApplyChanges(kSession);
      file.WriteFile(kSession, after.data(), to, acaNone, 0);
      // The second write is read before its commit, so the session must see its own pages, not the
      // committed ones of the first write.
      ASSERT_EQ(file.ReadAll(kSession, true), after) << "in the session";
      pm->ApplyChanges(kSession);
      ASSERT_EQ(file.ReadAll(kSession, true), after);
      ASSERT_EQ(file.GetSize(kSession), to);
      std::vector<uint8_t> part(static_cast<size_t>(to));
      file.ReadFile(kSession, part.data(), to, true);
      ASSERT_EQ(part, after);
      // Looking at the link catches what reading back cannot: pages still chained behind a file
      // that fits its first page.
      if (to <= room) { ASSERT_EQ(NextOf(start), -1); }
      if (to > room) { ASSERT_NE(NextOf(start), -1); }
    }
  }
  Open();
  TVDRInternalDBTransactedAccessFile again(*pm, pt::ptTableMostUpdated);
  again.OpenFile(start);
  // The last pair of the loop was 0 to 0, so the committed file is empty here.
  EXPECT_TRUE(again.ReadAll(kSession, true).empty());
  const std::vector<uint8_t> last(static_cast<size_t>(room), 0x5A);
  // The write fills the first page exactly, so cancelling has to bring back that page itself, not
  // just drop added ones.
  again.WriteFile(kSession, last.data(), room, acaNone, 0);
  pm->CancelChanges(kSession);
  EXPECT_TRUE(again.ReadAll(kSession, true).empty()) << "a cancelled write leaves the committed file";
}

// A file written again whole with one byte changed near its end (the table
// list after each new table) reads back as written, here and after a new
// open, while its pages between the first and the change keep the state
// their last write gave them: they went to the file only once. The first
// page's state moves with every write, as other processes look there for
// a change of the file.
TEST_F(InternalFilesTest, RewritingAFileWholeWritesOnlyItsChangedPagesAgain) {
  const int32_t room = pm->GetPageDataSize() - vdr::internal_file_format::kHeaderSize;
  // Two and a half times the first page's room makes three pages, with the last byte on the third.
  std::vector<uint8_t> data(static_cast<size_t>(2 * room + room / 2));
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  const int32_t start = StoreFile(data, acaNone, 0);
  const int32_t second = NextOf(start);
  const int32_t third = NextOf(second);
  ASSERT_NE(third, -1);
  const auto state_of = [&](int32_t pageNo) {
    uint8_t header[vdr::page_header::kSize];
    pm->ReadPageRegion(header, pageNo, 0, sizeof header);
    return vdr::get_le<int32_t>(header + vdr::page_header::kState);
  };
  // The first page's state is taken again after each commit, as it moves each time; the other two
  // are compared with their values from the first write.
  int32_t firstState = state_of(start);
  const int32_t secondState = state_of(second), thirdState = state_of(third);
  TVDRInternalDBTransactedAccessFile file(*pm, pt::ptTableMetaData);
  file.OpenFile(start);
  file.WriteFile(kSession, data.data(), static_cast<int32_t>(data.size()), acaNone, 0);
  pm->ApplyChanges(kSession);
  EXPECT_NE(state_of(start), firstState) << "the same bytes again";
  EXPECT_EQ(state_of(second), secondState) << "the same bytes again";
  EXPECT_EQ(state_of(third), thirdState) << "the same bytes again";
  firstState = state_of(start);
  // Flipping all bits of the last byte is sure to change it, and it lies on the third page, so the
  // second must keep its state.
  data.back() ^= 0xFF;
  file.WriteFile(kSession, data.data(), static_cast<int32_t>(data.size()), acaNone, 0);
  pm->ApplyChanges(kSession);
  EXPECT_NE(state_of(start), firstState) << "a page before the change";
  EXPECT_EQ(state_of(second), secondState) << "a page before the change";
  EXPECT_NE(state_of(third), thirdState) << "the page with the change";
  EXPECT_EQ(file.ReadAll(kSession, true), data);
  Open();
  TVDRInternalDBTransactedAccessFile again(*pm, pt::ptTableMetaData);
  again.OpenFile(start);
  EXPECT_EQ(again.ReadAll(kSession, true), data);
}

TEST_F(InternalFilesTest, DirectAccessFilePositionsEndsAndLocks) {
  // 5000 bytes over two pages: bytes 0 to 4045 on the first.
  TVDRInternalDBDirectAccessFile created(*pm, pt::ptTableLocks);
  created.CreateFile(5000);
  // The pages of a direct-access file are committed under the engine's session, not under kSession
  // as the transacted files are.
  pm->ApplyChanges(TVDRDiskPageManager::kEngineSessionID);
  TVDRInternalDBDirectAccessFile file(*pm, pt::ptTableLocks);
  file.OpenFile(created.StartPageNo());
  EXPECT_EQ(file.GetSize(), 5000);

  std::vector<uint8_t> text(300);
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>(i);
  // Positions 3900 to 4199 are written: 146 bytes up to 4045 on the first page and 154 on the
  // second.
  file.WriteBuffer(text.data(), 300, 3900);  // crosses the page end
  std::vector<uint8_t> back(300);
  file.ReadBuffer(back.data(), 300, 3900);
  EXPECT_EQ(back, text);
  // Reading nothing at the very end is allowed. Position 5001 lies beyond it, and two bytes from
  // 4999 would end one past it; reading and writing have different error codes.
  file.ReadBuffer(back.data(), 0, 5000);
  EXPECT_EQ(native_error_of([&] { file.ReadBuffer(back.data(), 1, 5001); }), 20159);
  EXPECT_EQ(native_error_of([&] { file.WriteBuffer(text.data(), 2, 4999); }), 20158);

  // A second page manager on the same file takes the part of another user, since a lock has to be
  // seen from outside its holder.
  TVDRDiskPageManager other(env);
  bool readOnly = false, repair = false, multiUser = true;
  other.OpenDatabase(path, nullptr, readOnly, repair, false, multiUser);
  TVDRInternalDBDirectAccessFile seen(other, pt::ptTableLocks);
  seen.OpenFile(created.StartPageNo());
  ASSERT_TRUE(file.LockByte(4100));
  EXPECT_TRUE(seen.IsByteLocked(4100));
  // The region covers 4000 to 4199, so it passes the page end at 4046 and holds the locked byte
  // 4100. With a length of 100 it ends at 4099, just before the lock, and with length 0 it holds
  // no byte at all.
  EXPECT_TRUE(seen.IsRegionLocked(4000, 200)) << "region across the page end";
  EXPECT_FALSE(seen.IsRegionLocked(4000, 100));
  EXPECT_FALSE(seen.IsRegionLocked(4100, 0));
  EXPECT_FALSE(seen.LockByte(4100));
  EXPECT_TRUE(file.UnlockByte(4100));
  // Taking the byte from the other side shows that the unlock really reached the file and not just
  // the first holder's own record.
  EXPECT_TRUE(seen.LockByte(4100));
  EXPECT_TRUE(seen.UnlockByte(4100));

  TVDRInternalDBDirectAccessFile wrongType(*pm, pt::ptActiveSessionList);
  // The pages carry the type they were created with, and opening them as another type is refused.
  EXPECT_EQ(native_error_of([&] { wrongType.OpenFile(created.StartPageNo()); }), 20155);
}

// A damaged file header declares sizes the pages cannot hold or the stored
// bytes cannot decode to; reading gives an engine error without taking
// memory for them.
TEST_F(InternalFilesTest, DeclaredSizesBeyondTheFileAreRefusedWithoutTakingMemory) {
  namespace ff = vdr::internal_file_format;
  const std::vector<uint8_t> data(3000, 'x');
  const int32_t start = StoreFile(data, acaZLIB, 6);
  // These file positions are worked out while pm is open, since the loop closes it before
  // patching. The 64-bit start keeps the product of page number and page size from overflowing.
  const int64_t fileHeader = pm->OffsetToFirstPage() + int64_t{start} * pm->GetDbHeader().PageSize + vdr::page_header::kSize;
  const int64_t storedSize = fileHeader + ff::kStoredSize, decodedSize = fileHeader + ff::kDecompressedSize;
  const int64_t pageCount = pm->OffsetToDBHeader() + offsetof(TVDRDBHeader, TotalPageCount);
  const struct {
    const char* what;
    // The values stay below 2147483647 and so are positive as 32-bit numbers: they test sizes that
    // are too large, not negative ones.
    std::vector<std::pair<int64_t, int32_t>> patches;  // file offset, 32-bit value
    int32_t code;                                       // 0: the data reads back
  } cases[] = {
      {"decoded size beyond what the stored bytes give", {{decodedSize, 2000000000}}, 20189},
      {"stored size within the pages the header counts, not the file holds",
       {{pageCount, 500000000}, {storedSize, 1000000000}},
       20300},
      {"the header counts pages the file lacks", {{pageCount, 500000000}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pm.reset();
    const std::vector<uint8_t> original = ReadFileBytes();
    std::vector<uint8_t> damaged = original;
    // Patches go into a copy, so original stays whole for putting the file back after the case.
    for (const auto& [offset, value] : c.patches) vdr::put_le<int32_t>(damaged.data() + offset, value);
    WriteFileBytes(damaged);
    const auto outcome = test_bounds::run_bounded(
        [&] {
          // The database is opened inside the bounded run, so opening the damaged file falls under
          // the limit as well. That limit is 64 MiB, far below the declared 1000000000 and
          // 2000000000 bytes, so taking memory by the declared size would go beyond it.
          Open();
          TVDRInternalDBTransactedAccessFile file(*pm, pt::ptTableMetaData);
          file.OpenFile(start);
          if (c.code != 0) return engine_test::native_error_of([&] { file.ReadAll(kSession, true); }) == c.code;
          return file.ReadAll(kSession, true) == data;
        },
        int64_t{64} << 20, 60);
    EXPECT_TRUE(outcome.finished) << "status " << outcome.status;
    WriteFileBytes(original);
  }
  Open();
}

// A chain that leads back to a page it already passed before its bytes end
// is damage: reading it is refused, whichever page the link returns to.
TEST_F(InternalFilesTest, AChainLeadingBackToItsOwnPageIsRefused) {
  std::vector<uint8_t> data(14000);
  // The part i / 97 breaks the 256-byte period that i * 31 alone would have, so pages read in the
  // wrong order would not look right by chance.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + i / 97);
  const int32_t start = StoreFile(data, acaNone, 0);
  // The walk stops at five pages, so a chain without an end fails the check for four instead of
  // running on.
  std::vector<int32_t> chain{start};
  while (chain.size() < 5 && NextOf(chain.back()) != -1) chain.push_back(NextOf(chain.back()));
  ASSERT_EQ(chain.size(), 4u);
  const int64_t firstPage = pm->OffsetToFirstPage();
  const int32_t pageSize = pm->GetDbHeader().PageSize;
  // Gives the file position of a page's link to the next. It uses the copied numbers and not pm,
  // which is closed when the cases call it.
  const auto nextField = [&](int32_t pageNo) {
    return static_cast<size_t>(firstPage + int64_t{pageNo} * pageSize + vdr::page_header::kNextPageNo);
  };
  const struct {
    const char* what;
    size_t from, to;  // positions in the chain
  } cases[] = {
      {"the second page leads back to the first", 1, 0},
      {"the second page leads back to itself", 1, 1},
      {"the third page leads back to the second", 2, 1},
  };
  pm.reset();
  const std::vector<uint8_t> original = ReadFileBytes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> damaged = original;
    // One link is changed and the sizes stay true: the reader still wants 14000 bytes and has to
    // notice the return by itself.
    vdr::put_le<int32_t>(damaged.data() + nextField(chain[c.from]), chain[c.to]);
    WriteFileBytes(damaged);
    Open();
    TVDRInternalDBTransactedAccessFile file(*pm, pt::ptTableMetaData);
    file.OpenFile(start);
    EXPECT_EQ(native_error_of([&] { file.ReadAll(kSession, true); }), 20300);
    pm.reset();
  }
  WriteFileBytes(original);
  Open();
  TVDRInternalDBTransactedAccessFile file(*pm, pt::ptTableMetaData);
  file.OpenFile(start);
  // With the links restored the same file reads whole, so the refusals came from the patched link
  // alone.
  EXPECT_EQ(file.ReadAll(kSession, true), data);
}

// A chain longer than a page is checked against the file's length as it is
// now: pages another process added after this one last looked count.
TEST_F(InternalFilesTest, AChainAnotherProcessGrewTheFileForReadsBack) {
  bool readOnly = false, repair = false, multiUser = true;
  // The assignment closes the manager that SetUp opened before the file is opened again for
  // several users.
  pm = std::make_unique<TVDRDiskPageManager>(env);
  pm->OpenDatabase(path, nullptr, readOnly, repair, false, multiUser);
  const std::vector<uint8_t> small(100, 's');
  int32_t start = -1;
  {
    TVDRInternalDBTransactedAccessFile file(*pm, pt::ptTableMetaData);
    file.CreateFile(kSession);
    file.WriteFile(kSession, small.data(), static_cast<int32_t>(small.size()), acaNone, 0);
    start = file.StartPageNo();
    pm->ApplyChanges(kSession);
    // Reading here lets this manager meet the file while it is still short, the state the later
    // read must not rely on.
    EXPECT_EQ(file.ReadAll(kSession, true), small);
  }
  const int64_t before = static_cast<int64_t>(ReadFileBytes().size());

  // Twelve pages' worth of data plus the file header needs at least 13 pages, so the file on disk
  // has to grow.
  std::vector<uint8_t> large(static_cast<size_t>(pm->GetPageDataSize()) * 12);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7 + i / 251);
  {
    // The second manager plays the other process. It commits and is destroyed at the end of the
    // scope, before the first one reads again.
    TVDRDiskPageManager other(env);
    other.OpenDatabase(path, nullptr, readOnly, repair, false, multiUser);
    TVDRInternalDBTransactedAccessFile file(other, pt::ptTableMetaData);
    file.OpenFile(start);
    file.WriteFile(kSession, large.data(), static_cast<int32_t>(large.size()), acaNone, 0);
    other.ApplyChanges(kSession);
  }
  ASSERT_GT(static_cast<int64_t>(ReadFileBytes().size()), before) << "the other writer grew the file";
  // The header's page count bounds the file's length; it is read again here
  // as this process's next commit or allocation would.
  ASSERT_GT(int64_t{pm->GetPageCount()} * pm->GetDbHeader().PageSize + pm->OffsetToFirstPage(), before);

  // A new file object is used, but on the manager that saw the short file, so the length check is
  // the part under test.
  TVDRInternalDBTransactedAccessFile mine(*pm, pt::ptTableMetaData);
  mine.OpenFile(start);
  EXPECT_EQ(mine.GetSize(kSession), static_cast<int32_t>(large.size()));
  EXPECT_EQ(mine.ReadAll(kSession, true), large);
}

}  // namespace
