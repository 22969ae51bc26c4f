// Database file and header: the layout of a new file, the header found
// inside a host file, open checks (signature, repair flag, password), the
// read-only medium and files that must not be overwritten.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/database/VDRDiskDatabaseData.h"
#include "engine/foundation/VDRCompress.h"
#include "engine/storage/file/VDRDatabaseFile.h"
#include "engine/storage/file/VDRDatabaseFormat.h"
#include "engine/storage/file/VDRJournalFormat.h"
#include "engine/storage/pages/VDRDiskPageManager.h"
#include "engine/storage/pages/VDRPageHeader.h"
#include "engine/storage/testing/FaultEnv.h"
#include "engine/storage/testing/ForwardingEnv.h"
#include "engine/storage/testing/TestEngine.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/StringList.h"

using engine_test::native_error_of;

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TVDRDBHeader HeaderAt(const std::vector<uint8_t>& bytes, size_t offset = 0) {
  TVDRDBHeader h;
  std::memcpy(&h, bytes.data() + offset, sizeof h);
  return h;
}

class DatabaseFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder.path() + "/" + name; }

  void Create(const std::string& path, const std::string& password = {}) {
    TVDRDiskDatabaseData db(env);
    db.FDatabaseName = path;
    if (!password.empty()) db.FPassword = TVDRPassword(password, craRijndael_256);
    db.CreateDatabase();
  }

  // Connects a single-user session and lists the tables; throws what opening throws.
  std::vector<std::string> OpenAndList(const std::string& path, const std::string& password = {},
                                       bool* repairNeeded = nullptr) {
    TVDRDiskDatabaseData db(env);
    db.FDatabaseName = path;
    if (!password.empty()) db.FPassword = TVDRPassword(password, craRijndael_128);
    test_engine::Session session;
    db.ConnectSession(session);
    if (repairNeeded != nullptr) *repairNeeded = session.FRepairNeeded;
    TStringList names;
    db.GetTablesList(names);
    std::vector<std::string> result;
    for (int i = 0; i < names.Count(); ++i) result.push_back(names[i]);
    db.DisconnectSession(session);
    return result;
  }

  os::TempFolder folder;
  storage_test::fault_env env;
};

TEST_F(DatabaseFileTest, NewFileHasHeaderAreasAndNoPagesBeforeSystemFiles) {
  const std::string path = Path("bare.vdr");
  TVDRDiskPageManager pm(env);
  pm.CreateAndOpenDatabase(path, nullptr, 4096, 8);
  EXPECT_EQ(pm.GetNextObjectID(), 1);
  EXPECT_EQ(pm.GetNextObjectID(), 2);
  pm.CloseDatabase();

  const std::vector<uint8_t> bytes = ReadAll(path);
  ASSERT_EQ(bytes.size(), 380u);
  const TVDRDBHeader h = HeaderAt(bytes);
  EXPECT_EQ(std::string(h.Signature, 16), "VANDREL0DATABASE");
  EXPECT_EQ(h.HeaderSize, 76);
  EXPECT_DOUBLE_EQ(h.Version, 7.92);
  EXPECT_EQ(h.PageSize, 4096);
  EXPECT_EQ(h.PageCountInExtent, 8);
  EXPECT_EQ(+h.TotalPageCount, 0);
  EXPECT_EQ(+h.LastUsedPageNo, -1);
  EXPECT_EQ(+h.State, 0);
  EXPECT_EQ(h.WriteChangesState, 2);
  EXPECT_EQ(h.Encrypted, 0);
  EXPECT_EQ(vdr::get_le<int16_t>(bytes.data() + 76), 280);
  EXPECT_EQ(vdr::get_le<int16_t>(bytes.data() + 356), 20);
  EXPECT_EQ(vdr::get_le<int32_t>(bytes.data() + 376), 2);
  for (size_t i = 78; i < 356; ++i) ASSERT_EQ(bytes[i], 0) << "plain crypto header byte " << i;
}

// An unsynced file keeps its last object id in memory: it goes on from the
// id the file holds, follows a group that dropped its write back to the
// file's, and is read anew once the file is synced.
TEST_F(DatabaseFileTest, ObjectIdsOfAnUnsyncedFileFollowWhatTheFileHolds) {
  const std::string path = Path("unsynced.vdr");
  TVDRDiskPageManager pm(env);
  pm.CreateAndOpenDatabase(path, nullptr, 4096, 8, false);
  EXPECT_EQ(pm.GetNextObjectID(), 1);
  EXPECT_EQ(pm.GetNextObjectID(), 2);
  pm.DatabaseFile().BeginAtomicWrite();
  EXPECT_EQ(pm.GetNextObjectID(), 3);
  pm.DatabaseFile().AbortAtomicWrite();
  EXPECT_EQ(pm.GetNextObjectID(), 3);
  pm.SetSynced(true);
  const int32_t stored = 41;
  pm.DatabaseFile().WriteBuffer(&stored, sizeof stored, 376, 30404);
  pm.SetSynced(false);
  EXPECT_EQ(pm.GetNextObjectID(), 42);
  pm.CloseDatabase();
  EXPECT_EQ(vdr::get_le<int32_t>(ReadAll(path).data() + 376), 42);
}

// Ids taken in one go are those calls one by one give, synced or not, and
// the file keeps the last of them.
TEST_F(DatabaseFileTest, ObjectIdsTakenInOneGoAreThoseTakenOneByOne) {
  for (const bool synced : {true, false}) {
    SCOPED_TRACE(synced);
    const std::string path = Path(synced ? "ids_synced.vdr" : "ids_unsynced.vdr");
    TVDRDiskPageManager pm(env);
    pm.CreateAndOpenDatabase(path, nullptr, 4096, 8, synced);
    EXPECT_EQ(pm.GetNextObjectID(), 1);
    std::vector<int32_t> ids(4);
    pm.GetNextObjectIDs(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(pm.GetNextObjectID(), 6);
    pm.GetNextObjectIDs(std::span(ids).first(2));
    EXPECT_EQ(ids, (std::vector<int32_t>{7, 8, 4, 5}));
    pm.CloseDatabase();
    EXPECT_EQ(vdr::get_le<int32_t>(ReadAll(path).data() + 376), 8);
  }
}

TEST_F(DatabaseFileTest, CreatedDatabaseHoldsSystemFilesOnTheFirstPages) {
  const std::string path = Path("new.vdr");
  Create(path);
  const std::vector<uint8_t> bytes = ReadAll(path);
  ASSERT_EQ(bytes.size(), 380u + 6 * 4096);
  const TVDRDBHeader h = HeaderAt(bytes);
  EXPECT_EQ(+h.TotalPageCount, 6);
  EXPECT_EQ(+h.LastUsedPageNo, 4);
  EXPECT_EQ(h.WriteChangesState, 2);
  const auto page = [&](int n) { return bytes.data() + 380 + n * 4096; };
  const uint16_t types[] = {3, 2, 4, 5, 6};
  for (int n = 0; n < 5; ++n)
    EXPECT_EQ(vdr::get_le<uint16_t>(page(n) + vdr::page_header::kPageType), types[n]) << "page " << n;
  // PFS: pages 0 to 4 in use, 5 free.
  EXPECT_EQ(page(0)[40], 0x1F);
  // Directory: (sessions list, page 3), (tables list, page 4).
  const uint8_t* dir = page(2) + 40;
  EXPECT_EQ(dir[0], 10);
  EXPECT_EQ(vdr::get_le<int32_t>(dir + 1), 10);
  EXPECT_EQ(dir[10], 2);
  EXPECT_EQ(vdr::get_le<int32_t>(dir + 11), 3);
  EXPECT_EQ(dir[15], 1);
  EXPECT_EQ(vdr::get_le<int32_t>(dir + 16), 4);
  // The sessions file holds 500 bytes.
  EXPECT_EQ(vdr::get_le<int32_t>(page(3) + 41), 500);
  EXPECT_TRUE(OpenAndList(path).empty());
}

TEST_F(DatabaseFileTest, HeaderIsFoundBehindJunkAndFalseCandidatesAreSkipped) {
  const std::string path = Path("plain.vdr");
  Create(path);
  std::vector<uint8_t> host(1024 * 1024);
  std::minstd_rand random(7);
  for (uint8_t& b : host) b = static_cast<uint8_t>(random());
  // A signature whose size field is not 76 is no header.
  std::memcpy(host.data() + 5000, "VANDREL0DATABASE", 16);
  host[5016] = 75;
  const std::vector<uint8_t> db = ReadAll(path);
  host.insert(host.end(), db.begin(), db.end());
  const std::string hosted = Path("host.exe");
  WriteAll(hosted, host);

  TVDRDiskPageManager pm(env);
  bool readOnly = false, repair = false, multiUser = false;
  pm.OpenDatabase(hosted, nullptr, readOnly, repair, false, multiUser);
  EXPECT_EQ(pm.OffsetToDBHeader(), 1024 * 1024);
  EXPECT_EQ(pm.OffsetToFirstPage(), 1024 * 1024 + 380);
  EXPECT_FALSE(repair);
  EXPECT_EQ(+pm.GetDbHeader().TotalPageCount, 6);
  pm.CloseDatabase();
  EXPECT_TRUE(OpenAndList(hosted).empty());
}

TEST_F(DatabaseFileTest, FileWithoutSignatureIsRefused) {
  const std::string path = Path("junk.bin");
  WriteAll(path, std::vector<uint8_t>(30000, 0x41));
  EXPECT_EQ(native_error_of([&] { OpenAndList(path); }), 10470);
}

TEST_F(DatabaseFileTest, UncleanOrOldFilesReportRepairNeeded) {
  struct Case {
    const char* name;
    uint8_t writeChangesState;
    double version;
    size_t cutBytes;
    int32_t totalPageCount;  // 0: as created
    bool repair;
  };
  const Case cases[] = {
      {"clean", 2, 7.92, 0, 0, false},
      {"left during a commit", 1, 7.92, 0, 0, true},
      {"old format", 2, 2.5, 0, 0, true},
      {"cut short", 2, 7.92, 100, 0, true},
      {"counting the most pages a header can", 2, 7.92, 0, INT32_MAX, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(std::string(c.name) + ".vdr");
    Create(path);
    std::vector<uint8_t> bytes = ReadAll(path);
    TVDRDBHeader h = HeaderAt(bytes);
    h.WriteChangesState = c.writeChangesState;
    h.Version = c.version;
    if (c.totalPageCount != 0) h.TotalPageCount = c.totalPageCount;
    std::memcpy(bytes.data(), &h, sizeof h);
    bytes.resize(bytes.size() - c.cutBytes);
    WriteAll(path, bytes);
    bool repair = !c.repair;
    OpenAndList(path, {}, &repair);
    EXPECT_EQ(repair, c.repair);
  }
}

// A journal is replayed at the next opening; one whose final size lies far
// beyond the file and its own writes is damage and must not grow the file.
TEST_F(DatabaseFileTest, JournalGrowingTheFileFarBeyondItsWritesIsIgnored) {
  namespace jf = vdr::journal_format;
  const struct {
    const char* name;
    uint64_t growth;
    bool replayed;
  } cases[] = {
      {"a few pages past its writes", 16 * 4096, true},
      {"a terabyte", uint64_t{1} << 40, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(std::string(c.name) + ".vdr");
    Create(path);
    const std::vector<uint8_t> file = ReadAll(path);
    // One entry writes the first page header over itself.
    const uint64_t offset = 380;
    const std::vector<uint8_t> entry(file.begin() + offset, file.begin() + offset + 40);
    std::vector<uint8_t> journal(jf::kHeaderSize);
    journal.resize(journal.size() + jf::kEntryHeaderSize);
    vdr::put_le<uint64_t>(journal.data() + jf::kHeaderSize, offset);
    vdr::put_le<uint32_t>(journal.data() + jf::kHeaderSize + 8, static_cast<uint32_t>(entry.size()));
    journal.insert(journal.end(), entry.begin(), entry.end());
    uint8_t* h = journal.data();
    std::memcpy(h + jf::kMagicOffset, jf::kMagic, sizeof jf::kMagic);
    vdr::put_le<uint64_t>(h + jf::kLowestSize, file.size());
    vdr::put_le<uint64_t>(h + jf::kFinalSize, file.size() + c.growth);
    vdr::put_le<uint32_t>(h + jf::kEntryCount, 1);
    const uint64_t body = journal.size() - jf::kHeaderSize;
    vdr::put_le<uint64_t>(h + jf::kBodyLength, body);
    vdr::put_le<uint32_t>(h + jf::kBodyCRC, CRC32(0, h + jf::kHeaderSize, static_cast<int64_t>(body)));
    vdr::put_le<uint32_t>(h + jf::kHeaderCRC, CRC32(0, h, jf::kHeaderCRC));
    WriteAll(path + jf::kSuffix, journal);

    EXPECT_TRUE(OpenAndList(path).empty());
    EXPECT_EQ(std::filesystem::file_size(path), c.replayed ? file.size() + c.growth : file.size());
    EXPECT_TRUE(!std::filesystem::exists(path + jf::kSuffix) || std::filesystem::file_size(path + jf::kSuffix) == 0);
  }
}

TEST_F(DatabaseFileTest, PasswordIsCheckedOnlyForEncryptedFiles) {
  const std::string secret = Path("secret.vdr");
  const std::string plain = Path("plain.vdr");
  Create(secret, "geheim");
  Create(plain);
  EXPECT_EQ(native_error_of([&] { OpenAndList(secret, "falsch"); }), 30445);
  EXPECT_EQ(native_error_of([&] { OpenAndList(secret); }), 30445);
  EXPECT_EQ(native_error_of([&] { OpenAndList(secret, "geheim"); }), 0);
  EXPECT_EQ(native_error_of([&] { OpenAndList(plain, "egal"); }), 0);
}

TEST_F(DatabaseFileTest, CreatingNeverReplacesAnExistingFile) {
  const std::string path = Path("keep.vdr");
  WriteAll(path, {1, 2, 3});
  EXPECT_EQ(native_error_of([&] { Create(path); }), 30361);
  EXPECT_EQ(ReadAll(path), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(native_error_of([&] { Create(""); }), 30374);
}

// Writes of deferred groups are read back from memory: a range that one
// pending write covers whole takes nothing from the file and nothing from
// the writes before it; any other range takes the file and every write on
// top of it, in order. After the commit the file holds the same bytes.
TEST_F(DatabaseFileTest, DeferredWritesAreReadBackOverTheFile) {
  const std::string path = Path("overlay.bin");
  TVDRDatabaseFile file(env);
  file.CreateAndOpenFile(path);
  std::vector<uint8_t> model(4096);
  for (size_t i = 0; i < model.size(); ++i) model[i] = static_cast<uint8_t>(i * 7);
  file.WriteBuffer(model.data(), static_cast<int32_t>(model.size()), 0, 1);
  auto deferred = [&](int64_t Offset, int32_t Count, uint8_t Fill) {
    const std::vector<uint8_t> bytes(static_cast<size_t>(Count), Fill);
    file.BeginAtomicWrite();
    file.WriteBuffer(bytes.data(), Count, Offset, 1);
    file.EndAtomicWrite(false);
    if (model.size() < static_cast<size_t>(Offset + Count)) model.resize(static_cast<size_t>(Offset + Count));
    std::fill_n(model.begin() + Offset, Count, Fill);
  };
  deferred(1024, 1024, 0xA1);  // a page rewritten whole
  deferred(1100, 16, 0xB2);    // and patched inside
  deferred(1024, 512, 0xC3);   // half of it again
  deferred(4000, 200, 0xD4);   // across the end of the file
  struct read_case {
    int64_t offset;
    int32_t count;
    bool from_file;
  };
  for (const read_case& c : {read_case{1024, 1024, false}, read_case{1100, 8, false}, read_case{1030, 100, false},
                             read_case{1500, 100, false}, read_case{4000, 200, false}, read_case{1000, 100, true},
                             read_case{2000, 100, true}, read_case{3990, 100, true}, read_case{0, 4200, true}}) {
    std::vector<uint8_t> got(static_cast<size_t>(c.count));
    const int64_t readsBefore = env.reads();
    ASSERT_TRUE(file.ReadWhole(got.data(), c.count, c.offset)) << c.offset;
    EXPECT_EQ(got, std::vector<uint8_t>(model.begin() + c.offset, model.begin() + c.offset + c.count)) << c.offset;
    EXPECT_EQ(env.reads() > readsBefore, c.from_file) << c.offset;
  }
  file.Settle();
  std::vector<uint8_t> all(model.size());
  ASSERT_TRUE(file.ReadWhole(all.data(), static_cast<int32_t>(all.size()), 0));
  EXPECT_EQ(all, model);
  file.CloseFile();
  EXPECT_EQ(ReadAll(path), model);
}

// A group begun on top of deferred groups and aborted leaves their writes
// as they were, whatever it did to them: rewrote one in place, patched one,
// cut the file shorter (cutting and dropping writes) or grew it. The
// deferred writes still reach the file after that.
TEST_F(DatabaseFileTest, AnAbortedGroupLeavesTheDeferredWritesUnderItAsTheyWere) {
  struct write {
    int64_t offset;
    int32_t count;
    int64_t cut_to;  // the file is cut to this size first, unless -1
  };
  struct abort_case {
    const char* what;
    std::vector<write> writes;
  };
  const abort_case cases[] = {
      {"rewritten in place", {{1024, 1024, -1}, {5000, 300, -1}}},
      {"patched inside", {{1100, 16, -1}}},
      {"cut and grown again", {{1024, 1024, -1}, {300, 100, 1500}, {1400, 2000, -1}}},
      {"grown far", {{9000, 4096, -1}}},
  };
  int n = 0;
  for (const abort_case& c : cases) {
    const std::string path = Path("aborted" + std::to_string(++n) + ".bin");
    TVDRDatabaseFile file(env);
    file.CreateAndOpenFile(path);
    std::vector<uint8_t> model(4096);
    for (size_t i = 0; i < model.size(); ++i) model[i] = static_cast<uint8_t>(i * 11);
    file.WriteBuffer(model.data(), static_cast<int32_t>(model.size()), 0, 1);
    auto put = [&](int64_t Offset, int32_t Count, uint8_t Fill) {
      const std::vector<uint8_t> bytes(static_cast<size_t>(Count), Fill);
      file.WriteBuffer(bytes.data(), Count, Offset, 1);
    };
    // Deferred: a page rewritten whole, a run beyond the file's end.
    for (const write& w : {write{1024, 1024, -1}, write{5000, 300, -1}}) {
      file.BeginAtomicWrite();
      put(w.offset, w.count, static_cast<uint8_t>(0x40 + w.offset % 200));
      file.EndAtomicWrite(false);
      if (model.size() < static_cast<size_t>(w.offset + w.count)) model.resize(static_cast<size_t>(w.offset + w.count));
      std::fill_n(model.begin() + w.offset, w.count, static_cast<uint8_t>(0x40 + w.offset % 200));
    }
    file.BeginAtomicWrite();
    for (const write& w : c.writes) {
      if (w.cut_to >= 0) file.SetSize(w.cut_to);
      put(w.offset, w.count, 0xEE);
    }
    file.AbortAtomicWrite();
    ASSERT_EQ(file.GetSize(), static_cast<int64_t>(model.size())) << c.what;
    std::vector<uint8_t> got(model.size());
    ASSERT_TRUE(file.ReadWhole(got.data(), static_cast<int32_t>(got.size()), 0)) << c.what;
    EXPECT_EQ(got, model) << c.what;
    file.Settle();
    file.CloseFile();
    EXPECT_EQ(ReadAll(path), model) << c.what;
  }
}

// Groups one after the other over the same deferred writes, each rewriting
// them whole (some twice): an aborted one leaves the bytes the group before
// it left, whichever groups came before and whatever they rewrote.
TEST_F(DatabaseFileTest, AnAbortedGroupAfterOthersThatRewroteTheSameBytesLeavesTheirs) {
  struct group {
    std::vector<uint8_t> fills;  // each rewrites both writes whole
    bool aborted;
  };
  const group groups[] = {{{0x21, 0x22}, false}, {{0x31}, true},       {{0x41, 0x42, 0x43}, true},
                          {{0x51}, false},       {{0x61, 0x62}, false}, {{0x71, 0x72}, true}};
  const std::string path = Path("regrouped.bin");
  TVDRDatabaseFile file(env);
  file.CreateAndOpenFile(path);
  std::vector<uint8_t> model(8192, 0x01);
  file.WriteBuffer(model.data(), static_cast<int32_t>(model.size()), 0, 1);
  // A page and a header-sized area, as every allocation rewrites them.
  const std::pair<int64_t, int32_t> places[] = {{4096, 4096}, {0, 76}};
  const auto rewrite = [&](uint8_t Fill) {
    for (const auto& [offset, count] : places) {
      const std::vector<uint8_t> bytes(static_cast<size_t>(count), static_cast<uint8_t>(Fill + offset % 3));
      file.WriteBuffer(bytes.data(), count, offset, 1);
    }
  };
  file.BeginAtomicWrite();
  rewrite(0x11);
  file.EndAtomicWrite(false);
  std::vector<uint8_t> expected;
  const auto keep = [&] {
    expected.resize(model.size());
    ASSERT_TRUE(file.ReadWhole(expected.data(), static_cast<int32_t>(expected.size()), 0));
  };
  keep();
  int n = 0;
  for (const group& g : groups) {
    ++n;
    file.BeginAtomicWrite();
    for (const uint8_t fill : g.fills) rewrite(fill);
    if (g.aborted) {
      file.AbortAtomicWrite();
    } else {
      file.EndAtomicWrite(false);
      keep();
      EXPECT_EQ(expected[4096], g.fills.back() + 4096 % 3) << n;
      continue;
    }
    std::vector<uint8_t> got(model.size());
    ASSERT_TRUE(file.ReadWhole(got.data(), static_cast<int32_t>(got.size()), 0)) << n;
    EXPECT_EQ(got, expected) << n;
  }
  file.Settle();
  file.CloseFile();
  EXPECT_EQ(ReadAll(path), expected);
}

// A file that is not synced writes its groups without a journal, and a
// group reaches the file whole all the same.
TEST_F(DatabaseFileTest, AnUnsyncedFileWritesItsGroupsWithoutAJournal) {
  const std::string path = Path("unsynced.bin");
  TVDRDatabaseFile file(env);
  file.CreateAndOpenFile(path);
  file.SetSynced(false);
  const std::vector<uint8_t> bytes(3000, 0x5A);
  const int64_t syncsBefore = env.syncs();
  file.BeginAtomicWrite();
  file.WriteBuffer(bytes.data(), 1500, 0, 1);
  file.WriteBuffer(bytes.data(), 1500, 1500, 1);
  file.EndAtomicWrite();
  EXPECT_FALSE(std::filesystem::exists(file.JournalFileName()));
  EXPECT_EQ(file.CommittedGroups(), 1);
  EXPECT_EQ(env.syncs(), syncsBefore);
  file.CloseFile();
  EXPECT_EQ(ReadAll(path), bytes);
}

// An unlocked range of an unsynced file counts as released to the file at
// once: it locks again, does not unlock twice, and a range over it locks.
// Another handle gets it once the file is synced again or renamed, and at
// once from a synced file.
TEST_F(DatabaseFileTest, AnUnsyncedFileReleasesAnUnlockedRangeBeforeAnyoneElseCanUseTheFile) {
  struct release_case {
    const char* what;
    bool synced;
    std::function<void(TVDRDatabaseFile&, const std::string&)> end;  // nothing: none
  };
  const release_case cases[] = {
      {"synced again", false, [](TVDRDatabaseFile& file, const std::string&) { file.SetSynced(true); }},
      {"renamed", false,
       [](TVDRDatabaseFile& file, const std::string& path) { file.RenameOpenFile(path + ".renamed", false); }},
      {"a synced file", true, nullptr},
  };
  constexpr int64_t kByte = 360;
  int n = 0;
  for (const release_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("locks" + std::to_string(++n) + ".bin");
    TVDRDatabaseFile file(env);
    file.CreateAndOpenFile(path);
    file.SetSynced(c.synced);
    TVDRDatabaseFile other(env);
    other.OpenFile(path, amReadWrite, smShareDenyNone);
    ASSERT_TRUE(file.LockByte(kByte, 1));
    EXPECT_FALSE(other.LockByte(kByte, 1));
    EXPECT_TRUE(file.UnlockByte(kByte, 1));
    EXPECT_FALSE(file.UnlockByte(kByte, 1)) << "released already";
    EXPECT_FALSE(file.IsByteLocked(kByte));
    EXPECT_TRUE(file.LockByte(kByte, 1));
    EXPECT_TRUE(file.UnlockByte(kByte, 1));
    EXPECT_TRUE(file.LockByte(kByte - 5, 10)) << "a range over the released one";
    EXPECT_TRUE(file.UnlockByte(kByte - 5, 10));
    ASSERT_TRUE(file.LockByte(kByte, 1));
    EXPECT_TRUE(file.UnlockByte(kByte, 1));
    if (c.end) {
      EXPECT_FALSE(other.LockByte(kByte, 1)) << "still held in the system";
      c.end(file, path);
    }
    EXPECT_TRUE(other.LockByte(kByte, 1));
    EXPECT_TRUE(other.UnlockByte(kByte, 1));
    other.CloseFile();
    file.CloseFile();
  }
}

// An unsynced file's deferred groups, and what is written beside them
// meanwhile, reach the file only as it is flushed: in one write per run of
// adjacent bytes, the later of two overlapping writes winning, the bytes
// between the runs left as zeros.
TEST_F(DatabaseFileTest, AnUnsyncedFileWritesItsDeferredGroupsInRunsAtItsFlush) {
  const std::string path = Path("runs.bin");
  TVDRDatabaseFile file(env);
  file.CreateAndOpenFile(path);
  file.SetSynced(false);
  std::vector<uint8_t> model(4096);
  for (size_t i = 0; i < model.size(); ++i) model[i] = static_cast<uint8_t>(i * 13);
  file.WriteBuffer(model.data(), static_cast<int32_t>(model.size()), 0, 1);
  const int64_t writesBefore = env.writes();
  auto put = [&](int64_t Offset, int32_t Count, uint8_t Fill, bool Grouped) {
    const std::vector<uint8_t> bytes(static_cast<size_t>(Count), Fill);
    if (Grouped) file.BeginAtomicWrite();
    file.WriteBuffer(bytes.data(), Count, Offset, 1);
    if (Grouped) file.EndAtomicWrite(false);
    if (model.size() < static_cast<size_t>(Offset + Count)) model.resize(static_cast<size_t>(Offset + Count));
    std::fill_n(model.begin() + Offset, Count, Fill);
  };
  put(1024, 1024, 0xA1, true);
  put(1100, 16, 0xB2, true);
  put(2048, 100, 0xC3, false);  // beside the groups, as an object id is
  put(1024, 512, 0xD4, true);
  put(6000, 100, 0xE5, true);  // beyond the end, past a gap
  std::vector<uint8_t> got(model.size());
  ASSERT_TRUE(file.ReadWhole(got.data(), static_cast<int32_t>(got.size()), 0));
  EXPECT_EQ(got, model);
  EXPECT_EQ(env.writes(), writesBefore) << "nothing reached the file before its flush";
  file.Settle();
  EXPECT_EQ(env.writes() - writesBefore, 2) << "one write for [1024, 2148), one for [6000, 6100)";
  file.CloseFile();
  EXPECT_EQ(ReadAll(path), model);
}

// An unsynced file whose deferred groups grow many bytes writes them into
// the file ahead of its flush, yet reads, aborts, cuts and the flush see the
// groups as if they had all waited: pages rewritten after they went ahead,
// the file cut below them and grown again, a group aborted over them, and a
// write ahead that fails (written again at the flush). On the system's
// files too, where a sync of what went ahead runs beside the caller.
TEST_F(DatabaseFileTest, AnUnsyncedFileWritesManyDeferredBytesAheadAndEndsAsItsGroupsLeftIt) {
  struct step {
    enum kind { deferred, cut, aborted, fail_next_write } what;
    int64_t offset = 0;
    int32_t count = 0;
  };
  struct ahead_case {
    const char* what;
    bool system_files;
    std::vector<step> steps;
  };
  constexpr int32_t kPage = 1024;
  constexpr size_t kAheadBytes = 3 * kPage;
  std::vector<step> pages;
  for (int i = 0; i < 8; ++i) pages.push_back({step::deferred, i * kPage, kPage});
  auto then = [&pages](std::vector<step> more) {
    std::vector<step> all = pages;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const ahead_case cases[] = {
      {"pages that go ahead", false, pages},
      {"rewritten after going ahead", false, then({{step::deferred, 100, 50}, {step::deferred, 2 * kPage, kPage}})},
      {"cut below them and grown again", false, then({{step::cut, 2500}, {step::deferred, 6000, 300}})},
      {"a group aborted over them", false, then({{step::aborted, 500, 2000}})},
      {"a write ahead that fails", false,
       {{step::deferred, 0, kPage}, {step::deferred, kPage, kPage}, {step::fail_next_write}, {step::deferred, 2 * kPage, kPage},
        {step::deferred, 5 * kPage, kPage}}},
      {"on the system's files", true, then({{step::deferred, 300, 10}, {step::deferred, 9 * kPage, 3 * kPage}})},
  };
  int n = 0;
  for (const ahead_case& c : cases) {
    const std::string path = Path("ahead" + std::to_string(++n) + ".bin");
    storage_test::fault_env faults;
    vdr::storage_env& files = c.system_files ? vdr::storage_env::system() : static_cast<vdr::storage_env&>(faults);
    TVDRDatabaseFile file(files);
    file.CreateAndOpenFile(path);
    file.SetSynced(false);
    file.SetWriteAheadBytes(kAheadBytes);
    std::vector<uint8_t> model;
    uint8_t fill = 0;
    auto put = [&](int64_t Offset, int32_t Count) {
      std::vector<uint8_t> bytes(static_cast<size_t>(Count));
      for (uint8_t& b : bytes) b = ++fill;
      file.WriteBuffer(bytes.data(), Count, Offset, 1);
      return bytes;
    };
    for (const step& s : c.steps) {
      switch (s.what) {
        case step::deferred: {
          file.BeginAtomicWrite();
          const std::vector<uint8_t> bytes = put(s.offset, s.count);
          file.EndAtomicWrite(false);
          if (model.size() < static_cast<size_t>(s.offset + s.count)) model.resize(static_cast<size_t>(s.offset + s.count));
          std::ranges::copy(bytes, model.begin() + s.offset);
          break;
        }
        case step::cut:
          file.BeginAtomicWrite();
          file.SetSize(s.offset);
          file.EndAtomicWrite(false);
          model.resize(static_cast<size_t>(s.offset));
          break;
        case step::aborted:
          file.BeginAtomicWrite();
          put(s.offset, s.count);
          file.SetSize(s.offset);
          put(s.offset + 4 * kPage, s.count);
          file.AbortAtomicWrite();
          break;
        case step::fail_next_write:
          faults.set_plan(storage_test::failing_write(faults.writes() + 1));
          break;
      }
      std::vector<uint8_t> got(model.size());
      ASSERT_EQ(file.GetSize(), static_cast<int64_t>(model.size())) << c.what;
      ASSERT_TRUE(file.ReadWhole(got.data(), static_cast<int32_t>(got.size()), 0)) << c.what;
      ASSERT_EQ(got, model) << c.what;
    }
    EXPECT_GE(std::filesystem::file_size(path), kAheadBytes) << c.what << ": bytes went ahead of the flush";
    EXPECT_EQ(file.CommittedGroups(), 0) << c.what;
    file.Settle();
    EXPECT_EQ(file.CommittedGroups(), 1) << c.what << ": the groups still end as one";
    file.FlushFileBuffers();
    file.CloseFile();
    EXPECT_EQ(ReadAll(path), model) << c.what;
  }
}

// A group of many large writes that rewrite each other and grow the file:
// a crash at any write leaves the file as it was or as the group left it, a
// group that returned is never lost, and a crash after the journal's sync
// finds the group replayed from the journal.
TEST_F(DatabaseFileTest, ALargeGroupIsReplayedWholeFromItsJournalOrNotAtAll) {
  const std::string path = Path("large_group.bin");
  const std::string journal = path + "-journal";
  std::vector<uint8_t> before(90000);
  for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint8_t>(i * 13 + i / 509);
  struct write {
    int64_t offset;
    size_t size;
    uint8_t fill;
  };
  std::vector<write> writes;
  for (int k = 0; k < 13; ++k)
    writes.push_back({int64_t{k} * 47000 + 11, 47000 + static_cast<size_t>(k) * 3, static_cast<uint8_t>(k + 1)});
  writes.push_back({20, 40, 0xEE});
  writes.push_back({20, 40, 0xEF});
  writes.push_back({300000, 5, 0xF0});
  size_t total = 0;
  std::vector<uint8_t> after = before;
  for (const write& w : writes) {
    total += w.size;
    const size_t end = static_cast<size_t>(w.offset) + w.size;
    if (after.size() < end) after.resize(end);
    std::fill_n(after.begin() + w.offset, w.size, w.fill);
  }
  ASSERT_GT(total, after.size());
  const auto group = [&](vdr::storage_env& e) {
    TVDRDatabaseFile file(e);
    file.OpenFile(path, amReadWrite, smShareDenyNone);
    file.BeginAtomicWrite();
    for (const write& w : writes) {
      const std::vector<uint8_t> bytes(w.size, w.fill);
      file.WriteBuffer(bytes.data(), static_cast<int32_t>(w.size), w.offset, 1);
    }
    file.EndAtomicWrite();
  };
  const auto restore = [&] {
    WriteAll(path, before);
    std::filesystem::remove(journal);
  };
  restore();
  storage_test::fault_env counter;
  group(counter);
  ASSERT_EQ(ReadAll(path), after);
  for (const storage_test::crash_mode mode : {storage_test::crash_mode::lose_unsynced, storage_test::crash_mode::torn_write,
                                              storage_test::crash_mode::reorder}) {
    int replayed = 0;
    for (int64_t n = 1; n <= counter.writes(); ++n) {
      SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + ", crash at write " + std::to_string(n));
      restore();
      storage_test::fault_env crashing(storage_test::crash_at_write(n, mode));
      bool returned = true;
      try {
        group(crashing);
      } catch (const std::exception&) {
        returned = false;
      }
      ASSERT_TRUE(crashing.crashed());
      const bool journalHeld = std::filesystem::exists(journal) && std::filesystem::file_size(journal) > 0;
      TVDRDatabaseFile file(vdr::storage_env::system());
      file.OpenFile(path, amReadWrite, smShareDenyNone);
      file.RecoverJournal();
      file.CloseFile();
      const std::vector<uint8_t> found = ReadAll(path);
      EXPECT_TRUE(found == before || found == after) << "neither state";
      if (returned) {
        EXPECT_EQ(found, after) << "a group that returned was lost";
      }
      if (journalHeld && found == after) ++replayed;
    }
    EXPECT_GT(replayed, 0);
  }
}

// A group's new pages past the committed end go to the file before its
// journal, side by side in one write per run (a large BLOB's pages): the
// file reads back byte for byte, with zeros in a gap, a page the group also
// wrote through the journal splits the run and keeps the later bytes, and a
// crash at any write leaves the committed bytes as they were or the whole
// group.
TEST_F(DatabaseFileTest, NewPagesPastTheEndGoBeforeTheJournalInRuns) {
  const std::string path = Path("runs_past_end.bin");
  const std::string journal = path + "-journal";
  constexpr int64_t kPage = 4096;
  constexpr int64_t kRunPages = 150;
  std::vector<uint8_t> before(3 * kPage);
  for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint8_t>(i * 7 + i / 251);
  const auto end = static_cast<int64_t>(before.size());
  struct write {
    int64_t offset;
    uint8_t fill;
    bool unused;
  };
  std::vector<write> writes;
  for (int64_t k = 0; k < kRunPages; ++k) writes.push_back({end + k * kPage, static_cast<uint8_t>(k + 1), true});
  for (int64_t k = 0; k < 10; ++k)
    writes.push_back({end + (kRunPages + 1 + k) * kPage, static_cast<uint8_t>(0xA0 + k), true});
  writes.push_back({end + 5 * kPage, 0xEF, false});
  writes.push_back({kPage, 0xEE, false});
  std::vector<uint8_t> after = before;
  after.resize(static_cast<size_t>(end + (kRunPages + 11) * kPage));
  for (const write& w : writes) std::fill_n(after.begin() + w.offset, kPage, w.fill);
  const auto group = [&](vdr::storage_env& e) {
    TVDRDatabaseFile file(e);
    file.OpenFile(path, amReadWrite, smShareDenyNone);
    file.BeginAtomicWrite();
    for (const write& w : writes) {
      const std::vector<uint8_t> bytes(kPage, w.fill);
      if (w.unused)
        file.WriteUnusedBuffer(bytes.data(), static_cast<int32_t>(kPage), w.offset, 1);
      else
        file.WriteBuffer(bytes.data(), static_cast<int32_t>(kPage), w.offset, 1);
    }
    file.EndAtomicWrite();
  };
  const auto restore = [&] {
    WriteAll(path, before);
    std::filesystem::remove(journal);
  };
  restore();
  storage_test::fault_env counter;
  group(counter);
  ASSERT_EQ(ReadAll(path), after);
  EXPECT_LT(counter.writes(), 10) << "the " << kRunPages + 10 << " new pages went one write each";
  for (const storage_test::crash_mode mode : {storage_test::crash_mode::lose_unsynced, storage_test::crash_mode::torn_write,
                                              storage_test::crash_mode::reorder}) {
    for (int64_t n = 1; n <= counter.writes(); ++n) {
      SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + ", crash at write " + std::to_string(n));
      restore();
      storage_test::fault_env crashing(storage_test::crash_at_write(n, mode));
      bool returned = true;
      try {
        group(crashing);
      } catch (const std::exception&) {
        returned = false;
      }
      ASSERT_TRUE(crashing.crashed());
      TVDRDatabaseFile file(vdr::storage_env::system());
      file.OpenFile(path, amReadWrite, smShareDenyNone);
      file.RecoverJournal();
      file.CloseFile();
      const std::vector<uint8_t> found = ReadAll(path);
      // Past the old end lies what no committed state counts.
      const bool asBefore = found.size() >= before.size() && std::equal(before.begin(), before.end(), found.begin());
      EXPECT_TRUE(found == after || asBefore) << "neither state";
      if (returned) {
        EXPECT_EQ(found, after) << "a group that returned was lost";
      }
    }
  }
}

// A committed group leaves its journal emptied but not synced: a crash may
// bring the journal back, and its replay must give the committed bytes
// again, also after the next group began over the same bytes, wrote new
// ones past the end and failed to finish; a group that returned is never
// undone by an older journal.
TEST_F(DatabaseFileTest, AnOlderJournalBackAfterACrashNeverUndoesALaterGroup) {
  const std::string path = Path("two_groups.bin");
  const std::string journal = path + "-journal";
  constexpr int64_t kPage = 4096;
  std::vector<uint8_t> before(4 * kPage);
  for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint8_t>(i * 5 + i / 131);
  struct write {
    int64_t offset;
    int64_t size;
    uint8_t fill;
    bool unused;
  };
  const auto end = static_cast<int64_t>(before.size());
  // The first group changes two pages and grows the file; the second
  // changes the same bytes again and writes many new pages past the end.
  const std::vector<write> first{{kPage, kPage, 0x11, false}, {3 * kPage + 100, 300, 0x12, false},
                                 {end, kPage, 0x13, false}};
  std::vector<write> second{{kPage + 500, 2000, 0x21, false}, {end, kPage, 0x22, false}};
  for (int64_t k = 1; k <= 80; ++k) second.push_back({end + k * kPage, kPage, static_cast<uint8_t>(k), true});
  const auto apply = [](std::vector<uint8_t> bytes, const std::vector<write>& writes) {
    for (const write& w : writes) {
      if (bytes.size() < static_cast<size_t>(w.offset + w.size)) bytes.resize(static_cast<size_t>(w.offset + w.size));
      std::fill_n(bytes.begin() + w.offset, w.size, w.fill);
    }
    return bytes;
  };
  const std::vector<uint8_t> afterFirst = apply(before, first);
  const std::vector<uint8_t> afterSecond = apply(afterFirst, second);
  int returned = 0;
  const auto groups = [&](vdr::storage_env& e) {
    TVDRDatabaseFile file(e);
    file.OpenFile(path, amReadWrite, smShareDenyNone);
    for (const std::vector<write>* group : {&first, static_cast<const std::vector<write>*>(&second)}) {
      file.BeginAtomicWrite();
      for (const write& w : *group) {
        const std::vector<uint8_t> bytes(static_cast<size_t>(w.size), w.fill);
        if (w.unused)
          file.WriteUnusedBuffer(bytes.data(), static_cast<int32_t>(w.size), w.offset, 1);
        else
          file.WriteBuffer(bytes.data(), static_cast<int32_t>(w.size), w.offset, 1);
      }
      file.EndAtomicWrite();
      ++returned;
    }
  };
  const auto restore = [&] {
    WriteAll(path, before);
    std::filesystem::remove(journal);
  };
  restore();
  storage_test::fault_env counter;
  groups(counter);
  ASSERT_EQ(ReadAll(path), afterSecond);
  for (const storage_test::crash_mode mode : {storage_test::crash_mode::lose_unsynced, storage_test::crash_mode::torn_write,
                                              storage_test::crash_mode::reorder}) {
    for (int64_t n = 1; n <= counter.writes() + 1; ++n) {
      SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + ", crash at write " + std::to_string(n));
      restore();
      storage_test::fault_env crashing(storage_test::crash_at_write(n, mode));
      returned = 0;
      try {
        groups(crashing);
        // The last write went through: the machine crashes after both.
        crashing.crash();
      } catch (const std::exception&) {
      }
      ASSERT_TRUE(crashing.crashed());
      TVDRDatabaseFile file(vdr::storage_env::system());
      file.OpenFile(path, amReadWrite, smShareDenyNone);
      file.RecoverJournal();
      file.CloseFile();
      const std::vector<uint8_t> found = ReadAll(path);
      const auto holds = [&found](const std::vector<uint8_t>& state) {
        return found.size() >= state.size() && std::equal(state.begin(), state.end(), found.begin());
      };
      if (returned == 2) {
        EXPECT_EQ(found, afterSecond) << "a group that returned was undone";
      } else if (returned == 1) {
        EXPECT_TRUE(holds(afterFirst) || found == afterSecond) << "the first group was undone";
      } else {
        EXPECT_TRUE(holds(before) || found == afterFirst) << "neither state";
      }
    }
  }
}

// A multi-user reader asks at every table lock whether a dead writer left a
// group in the journal: the system answers with one stat, and every
// environment answers alike.
TEST_F(DatabaseFileTest, AJournalHoldsAGroupOnlyWhenItHasBytes) {
  const std::string path = Path("journal.vdr");
  Create(path);
  const std::string journal = path + "-journal";
  storage_test::forwarding_env plain;
  const struct {
    const char* what;
    std::function<void()> make;
    std::optional<uint64_t> size;
    bool group;
  } cases[] = {
      {"no journal", [&] { std::filesystem::remove(journal); }, std::nullopt, false},
      {"an emptied journal", [&] { WriteAll(journal, {}); }, 0, false},
      {"a journal with a group", [&] { WriteAll(journal, {1, 2, 3}); }, 3, true},
      {"a folder where the journal belongs, which cannot be told",
       [&] {
         std::filesystem::remove(journal);
         std::filesystem::create_directory(journal);
       },
       std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    for (vdr::storage_env* e : {&vdr::storage_env::system(), static_cast<vdr::storage_env*>(&plain),
                                static_cast<vdr::storage_env*>(&env)}) {
      TVDRDatabaseFile file(*e);
      file.OpenFile(path, amReadOnly, smShareDenyNone);
      EXPECT_EQ(file.JournalHasGroup(), c.group);
      file.CloseFile();
    }
    if (!std::filesystem::is_directory(journal)) {
      EXPECT_EQ(vdr::storage_env::system().size_of(journal), c.size);
      EXPECT_EQ(plain.size_of(journal), c.size);
    } else {
      EXPECT_THROW(vdr::storage_env::system().size_of(journal), std::exception);
    }
  }
  std::filesystem::remove(journal);
}

TEST_F(DatabaseFileTest, OpeningAndClosingWritesNothing) {
  const std::string path = Path("quiet.vdr");
  Create(path);
  const std::vector<uint8_t> before = ReadAll(path);
  const int64_t writesBefore = env.writes();
  OpenAndList(path);
  EXPECT_EQ(env.writes(), writesBefore);
  EXPECT_EQ(ReadAll(path), before);
}

TEST_F(DatabaseFileTest, ReadOnlyMediumOpensReadOnlySingleUserAndObjectIdsAreNotWritten) {
  const std::string path = Path("cdrom.vdr");
  Create(path);
  env.make_read_only(path);
  const std::vector<uint8_t> before = ReadAll(path);

  TVDRDiskPageManager pm(env);
  bool readOnly = false, repair = false, multiUser = true;
  pm.OpenDatabase(path, nullptr, readOnly, repair, false, multiUser);
  EXPECT_TRUE(readOnly);
  EXPECT_FALSE(multiUser);
  const int32_t first = pm.GetNextObjectID();
  EXPECT_GE(first, 1);
  EXPECT_LT(first, 1 + 10000);
  pm.CloseDatabase();
  EXPECT_EQ(ReadAll(path), before);
}

TEST_F(DatabaseFileTest, ExclusiveOpenTurnsMultiUserOff) {
  const std::string path = Path("excl.vdr");
  Create(path);
  TVDRDiskPageManager pm(env);
  bool readOnly = false, repair = false, multiUser = true;
  pm.OpenDatabase(path, nullptr, readOnly, repair, true, multiUser);
  EXPECT_FALSE(multiUser);
  EXPECT_FALSE(readOnly);
}

}  // namespace
