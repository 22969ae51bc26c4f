// Commits are atomic: a crash at any write of a transaction (allocations,
// page writes, releases, header) leaves the old or the new committed state,
// and the file opens without repair and passes the integrity check. Also
// write errors, failed syncs and a full disk: before the commit's journal
// is synced the commit fails and nothing half-written remains; after it the
// commit is done and the file gets it. Both for a transaction that adds a
// few pages (journaled) and one that adds many (written to the file before
// the journal).

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/storage/database/VDRDiskDatabaseData.h"
#include "engine/storage/file/VDRDatabaseFormat.h"
#include "engine/storage/file/VDRInternalDBFile.h"
#include "engine/storage/pages/VDRDatabaseFreeSpaceManager.h"
#include "engine/storage/pages/VDRDiskPageManager.h"
#include "engine/storage/pages/VDRPageHeader.h"
#include "engine/storage/testing/FaultEnv.h"
#include "platform/os/TempFolder.h"

namespace {

namespace ph = vdr::page_header;
constexpr int32_t kSession = 1;
// What the transaction writes into X: a few new pages, and many; and the
// same split into two commits of one sync group, the first deleting Y, so
// that the second may take Y's pages while the file still holds Y in them.
// Bounded: the session keeps few changed pages in memory (the rest in its
// temporary file) and the commit few new pages (the rest straight into the
// file before its journal).
struct transition_case {
  size_t NewSize;
  bool SyncGroup;
  bool Bounded = false;
};
constexpr transition_case kTransitions[] = {
    {30000, false}, {600000, false}, {600000, true}, {600000, false, true}, {600000, true, true}};
constexpr int64_t kFewPageBytes = 64 * 1024;

void Bound(TVDRDiskPageManager& pm) {
  pm.SetSessionPageBytes(kFewPageBytes);
  pm.DatabaseFile().SetMostWaitingUnusedBytes(kFewPageBytes);
}

std::string Describe(const transition_case& c) {
  return std::to_string(c.NewSize) + " bytes" + (c.SyncGroup ? " in a sync group" : "") + (c.Bounded ? ", bounded" : "");
}
constexpr uint16_t kType = vdr::page_type::ptTableMetaData;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

void Open(TVDRDiskPageManager& pm, const std::string& path) {
  bool readOnly = false, repair = false, multiUser = false;
  pm.OpenDatabase(path, nullptr, readOnly, repair, false, multiUser);
  ASSERT_FALSE(repair) << "file needs repair";
}

std::vector<uint8_t> ReadInternal(TVDRDiskPageManager& pm, int32_t start) {
  TVDRInternalDBTransactedAccessFile file(pm, kType);
  file.OpenFile(start);
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetSize(kSession)));
  file.ReadFile(kSession, bytes.data(), static_cast<int32_t>(bytes.size()), true);
  return bytes;
}

std::vector<int32_t> Chain(TVDRDiskPageManager& pm, int32_t start) {
  std::vector<int32_t> pages;
  for (int32_t n = start; n != -1;) {
    if (static_cast<int32_t>(pages.size()) > pm.GetDbHeader().TotalPageCount) {
      ADD_FAILURE() << "chain from " << start << " does not end";
      break;
    }
    pages.push_back(n);
    uint8_t header[ph::kSize];
    pm.ReadPageRegion(header, n, 0, ph::kSize);
    n = vdr::get_le<int32_t>(header + ph::kNextPageNo);
  }
  return pages;
}

// Sizes agree with the file, every page of a chain lies in the file and is
// flagged in use, the last used page is the highest one flagged, and no
// journal is left to replay.
void CheckIntegrity(TVDRDiskPageManager& pm, const std::string& path, const std::vector<int32_t>& starts) {
  const TVDRDBHeader& h = pm.GetDbHeader();
  EXPECT_EQ(h.WriteChangesState, 2);
  EXPECT_EQ(static_cast<int64_t>(ReadAll(path).size()), pm.OffsetToFirstPage() + int64_t{h.TotalPageCount} * 4096);
  TVDRDatabaseFreeSpaceManager& fsm = *pm.FreeSpaceManager();
  for (int32_t start : starts) {
    for (int32_t n : Chain(pm, start)) {
      EXPECT_LT(n, +h.TotalPageCount);
      EXPECT_TRUE(fsm.GetPageUsageFromPFS(n)) << "page " << n << " of chain " << start << " is flagged free";
    }
  }
  ASSERT_GE(+h.LastUsedPageNo, 2);
  EXPECT_TRUE(fsm.GetPageUsageFromPFS(h.LastUsedPageNo));
  for (int32_t n = h.LastUsedPageNo + 1; n < h.TotalPageCount; ++n)
    if (!fsm.IsPagePfsOrEam(n)) { EXPECT_FALSE(fsm.GetPageUsageFromPFS(n)) << "page " << n << " above the last used"; }
  const std::string journal = path + "-journal";
  EXPECT_TRUE(!std::filesystem::exists(journal) || std::filesystem::file_size(journal) == 0);
}

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = folder.path() + "/crash.vdr";
    {
      TVDRDiskDatabaseData db;
      db.FDatabaseName = path;
      db.CreateDatabase();
    }
    TVDRDiskPageManager pm;
    Open(pm, path);
    TVDRInternalDBTransactedAccessFile x(pm, kType), y(pm, kType);
    x.CreateFile(kSession);
    x.WriteFile(kSession, oldX.data(), static_cast<int32_t>(oldX.size()), acaNone, 0);
    y.CreateFile(kSession);
    y.WriteFile(kSession, oldY.data(), static_cast<int32_t>(oldY.size()), acaNone, 0);
    pm.ApplyChanges(kSession);
    startX = x.StartPageNo();
    startY = y.StartPageNo();
    yPages = Chain(pm, startY);
    pm.CloseDatabase();
    pristine = ReadAll(path);
  }

  // One transaction: X grows (new pages, file growth), Y is deleted (its
  // pages released at commit).
  void Transition(vdr::storage_env& env) {
    TVDRDiskPageManager pm(env);
    Open(pm, path);
    if (bounded) Bound(pm);
    TVDRInternalDBTransactedAccessFile x(pm, kType), y(pm, kType);
    if (syncGroup) pm.BeginSyncGroup();
    y.DeleteFile(kSession, startY);
    if (syncGroup) pm.ApplyChanges(kSession);
    x.OpenFile(startX);
    x.WriteFile(kSession, newX.data(), static_cast<int32_t>(newX.size()), acaNone, 0);
    pm.ApplyChanges(kSession);
    if (syncGroup) pm.EndSyncGroup();
  }

  void Take(const transition_case& Case) {
    newX = Pattern(Case.NewSize, 90);
    syncGroup = Case.SyncGroup;
    bounded = Case.Bounded;
  }

  void Restore() {
    WriteAll(path, pristine);
    std::filesystem::remove(path + "-journal");
  }

  // Reopens with a sound disk and answers whether the new state was found;
  // fails the test for anything but the old or the new state.
  bool CheckOldOrNew() {
    TVDRDiskPageManager pm;
    Open(pm, path);
    const std::vector<uint8_t> x = ReadInternal(pm, startX);
    const bool isNew = x == newX;
    EXPECT_TRUE(isNew || x == oldX) << "X holds neither state";
    if (isNew) {
      // Y's pages are free again, or X took them.
      const std::vector<int32_t> xPages = Chain(pm, startX);
      for (int32_t n : yPages)
        if (n < pm.GetDbHeader().TotalPageCount && std::ranges::find(xPages, n) == xPages.end()) {
          EXPECT_FALSE(pm.FreeSpaceManager()->GetPageUsageFromPFS(n));
        }
      CheckIntegrity(pm, path, {2, 3, 4, startX});
    } else {
      EXPECT_EQ(ReadInternal(pm, startY), oldY);
      CheckIntegrity(pm, path, {2, 3, 4, startX, startY});
    }
    return isNew;
  }

  void CrashAtEveryWrite();
  void FailAtEveryChange();

  os::TempFolder folder;
  std::string path;
  std::vector<uint8_t> oldX = Pattern(6000, 1), newX = Pattern(30000, 90), oldY = Pattern(9000, 200);
  bool syncGroup = false;
  bool bounded = false;
  int32_t startX = -1, startY = -1;
  std::vector<int32_t> yPages;
  std::vector<uint8_t> pristine;
};

TEST_F(CrashTest, WithoutFaultsTheTransactionCommits) {
  storage_test::fault_env env;
  Transition(env);
  EXPECT_TRUE(CheckOldOrNew());
  EXPECT_GT(env.writes(), 10);
}

TEST_F(CrashTest, CrashAtEveryWriteLeavesOldOrNewState) {
  for (const transition_case& c : kTransitions) {
    SCOPED_TRACE(Describe(c));
    Take(c);
    CrashAtEveryWrite();
    if (HasFailure()) return;
  }
}

void CrashTest::CrashAtEveryWrite() {
  Restore();
  storage_test::fault_env counter;
  Transition(counter);
  const int64_t total = counter.writes();
  struct Mode {
    const char* name;
    storage_test::crash_mode mode;
  };
  const Mode modes[] = {{"unsynced writes lost", storage_test::crash_mode::lose_unsynced},
                        {"unsynced writes kept", storage_test::crash_mode::keep_unsynced},
                        {"crashing write torn", storage_test::crash_mode::torn_write}};
  for (const Mode& m : modes) {
    int newStates = 0;
    for (int64_t n = 1; n <= total; ++n) {
      SCOPED_TRACE(std::string(m.name) + ", crash at write " + std::to_string(n) + " of " + std::to_string(total));
      Restore();
      storage_test::fault_env env;
      env.set_plan(storage_test::crash_at_write(n, m.mode));
      bool acknowledged = true;
      try {
        Transition(env);
      } catch (const EVDRException&) {
        acknowledged = false;
      }
      EXPECT_TRUE(env.crashed());
      const bool isNew = CheckOldOrNew();
      if (acknowledged) {
        EXPECT_TRUE(isNew) << "an acknowledged commit was lost";
      }
      newStates += isNew ? 1 : 0;
      if (HasFailure()) return;
    }
    // Crashes after the commit's journal was synced find the new state.
    EXPECT_GT(newStates, 0) << m.name;
  }
}

// The state found is the one reported: a failed commit leaves the old
// state, a commit that returned the new one. Every change of the file may
// fail: writes, syncs, the journal's making and removal.
TEST_F(CrashTest, FailedWriteSyncOrFullDiskLeavesTheReportedState) {
  for (const transition_case& c : kTransitions) {
    SCOPED_TRACE(Describe(c));
    Take(c);
    FailAtEveryChange();
    if (HasFailure()) return;
  }
}

void CrashTest::FailAtEveryChange() {
  Restore();
  storage_test::fault_env counter;
  Transition(counter);
  const int64_t total = counter.events();
  for (int code : {EIO, ENOSPC}) {
    int failed = 0, done = 0;
    for (int64_t n = 1; n <= total; ++n) {
      SCOPED_TRACE("error " + std::to_string(code) + " at change " + std::to_string(n));
      Restore();
      storage_test::fault_env env;
      storage_test::fault_plan plan;
      plan.kind = storage_test::fault_kind::io_error;
      plan.at = n;
      plan.error = code;
      env.set_plan(plan);
      bool refused = false;
      try {
        Transition(env);
      } catch (const EVDRException&) {
        refused = true;
      }
      const bool isNew = CheckOldOrNew();
      // The commits of a sync group that failed wait in memory, and the
      // close writes them.
      if (syncGroup) {
        EXPECT_TRUE(isNew) << "the close lost the sync group's commits";
      } else {
        EXPECT_EQ(isNew, !refused) << (refused ? "a refused commit landed" : "a commit was lost");
      }
      ++(refused ? failed : done);
      if (HasFailure()) return;
    }
    // Both sides of the journal's sync are reached.
    EXPECT_GT(failed, 0);
    EXPECT_GT(done, 0);
  }
}

// A write failing after the journal's sync leaves the commit in the journal
// and in memory: the same process reads the new state at once, and writes
// the rest into the file with its next group of writes.
TEST_F(CrashTest, CommitThatTheFileRefusedIsWrittenByTheNextGroup) {
  storage_test::fault_env counter;
  Transition(counter);
  // The first write after the journal's sync: the journal holds the whole
  // commit then.
  int64_t firstApply = -1;
  for (int64_t n = 1; n <= counter.writes() && firstApply < 0; ++n) {
    Restore();
    storage_test::fault_env probe;
    probe.set_plan(storage_test::crash_at_write(n));
    try {
      Transition(probe);
    } catch (const EVDRException&) {
    }
    if (std::filesystem::exists(path + "-journal") && std::filesystem::file_size(path + "-journal") > 0) firstApply = n;
  }
  ASSERT_GT(firstApply, 0);
  Restore();
  storage_test::fault_env env;
  env.set_plan(storage_test::failing_write(firstApply));
  TVDRDiskPageManager pm(env);
  Open(pm, path);
  TVDRInternalDBTransactedAccessFile x(pm, kType), y(pm, kType);
  x.OpenFile(startX);
  x.WriteFile(kSession, newX.data(), static_cast<int32_t>(newX.size()), acaNone, 0);
  y.DeleteFile(kSession, startY);
  pm.ApplyChanges(kSession);
  EXPECT_EQ(ReadInternal(pm, startX), newX);
  EXPECT_GT(std::filesystem::file_size(path + "-journal"), 0u) << "the journal keeps the commit";
  // The next group of writes (a page allocation) writes the commit first.
  TVDRInternalDBTransactedAccessFile z(pm, kType);
  z.CreateFile(kSession);
  EXPECT_EQ(std::filesystem::file_size(path + "-journal"), 0u);
  pm.CancelChanges(kSession);
  pm.CloseDatabase();
  EXPECT_TRUE(CheckOldOrNew());
}

// Nothing of a transaction needs to be durable before its commit: the pages
// it adds (and the file growing for them) cost no syncs of their own, and
// the commit syncs a fixed handful of times however much it writes; one
// more when it adds so many pages that they go to the file before the
// journal.
TEST_F(CrashTest, CommitSyncsDoNotGrowWithThePagesItAdds) {
  std::vector<int64_t> commitSyncs;
  for (size_t size : {size_t{5000}, size_t{400000}, size_t{4000000}}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    Restore();
    const std::vector<uint8_t> bytes = Pattern(size, 3);
    {
      storage_test::fault_env env;
      TVDRDiskPageManager pm(env);
      Open(pm, path);
      TVDRInternalDBTransactedAccessFile x(pm, kType);
      x.OpenFile(startX);
      const int64_t before = env.syncs();
      x.WriteFile(kSession, bytes.data(), static_cast<int32_t>(bytes.size()), acaNone, 0);
      EXPECT_EQ(env.syncs(), before) << "synced before the commit";
      pm.ApplyChanges(kSession);
      commitSyncs.push_back(env.syncs() - before);
    }
    TVDRDiskPageManager pm;
    Open(pm, path);
    EXPECT_EQ(ReadInternal(pm, startX), bytes);
    CheckIntegrity(pm, path, {2, 3, 4, startX, startY});
  }
  EXPECT_LE(commitSyncs[0], 3);
  EXPECT_EQ(commitSyncs[1], commitSyncs[0] + 1);
  EXPECT_EQ(commitSyncs[2], commitSyncs[1]);
}

// A commit of many new pages writes them to the file before its journal,
// which then holds little more than the maps and the header: a crash just
// after the journal's sync finds the commit done.
TEST_F(CrashTest, ManyNewPagesStayOutOfTheJournal) {
  newX = Pattern(600000, 90);
  const std::string journal = path + "-journal";
  storage_test::fault_env counter;
  Transition(counter);
  bool found = false;
  for (int64_t n = 1; n <= counter.writes() && !found; ++n) {
    Restore();
    storage_test::fault_env env;
    env.set_plan(storage_test::crash_at_write(n));
    try {
      Transition(env);
    } catch (const EVDRException&) {
    }
    found = std::filesystem::exists(journal) && std::filesystem::file_size(journal) > 0;
  }
  ASSERT_TRUE(found) << "no crash left the commit's journal";
  EXPECT_LT(std::filesystem::file_size(journal), newX.size() / 10);
  EXPECT_TRUE(CheckOldOrNew());
}

// A transaction beyond what the session keeps in memory reads its own
// changes back from its temporary file, commits exactly them, and a cancel
// leaves the file as it was.
TEST_F(CrashTest, TransactionBeyondTheSessionsMemoryReadsCommitsAndCancels) {
  const std::vector<uint8_t> bytes = Pattern(2000000, 17);
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "cancel");
    Restore();
    {
      TVDRDiskPageManager pm;
      Open(pm, path);
      Bound(pm);
      TVDRInternalDBTransactedAccessFile x(pm, kType);
      x.OpenFile(startX);
      x.WriteFile(kSession, bytes.data(), static_cast<int32_t>(bytes.size()), acaNone, 0);
      const TVDRSessionPageInfo* session = pm.FindSession(kSession);
      ASSERT_NE(session, nullptr);
      EXPECT_GT(session->SpilledCount, 0) << "every changed page stayed in memory";
      EXPECT_LE(int64_t{session->DirtyPages.ItemCount()} * 4096, kFewPageBytes);
      EXPECT_EQ(ReadInternal(pm, startX), bytes) << "the session does not see its own changes";
      if (commit)
        pm.ApplyChanges(kSession);
      else
        pm.CancelChanges(kSession);
      EXPECT_FALSE(session->HasChangedPages());
      EXPECT_EQ(ReadInternal(pm, startX), commit ? bytes : oldX);
    }
    TVDRDiskPageManager pm;
    Open(pm, path);
    EXPECT_EQ(ReadInternal(pm, startX), commit ? bytes : oldX);
    CheckIntegrity(pm, path, {2, 3, 4, startX, startY});
  }
}

// Pages read back from the temporary file and changed again go out to it
// again: what the session reads and commits is always their last change,
// never a copy of the file read ahead before it.
TEST_F(CrashTest, PagesChangedAgainAfterLeavingMemoryReadBackAsLastChanged) {
  const std::vector<uint8_t> first = Pattern(2000000, 17), second = Pattern(2000000, 18);
  Restore();
  {
    TVDRDiskPageManager pm;
    Open(pm, path);
    Bound(pm);
    TVDRInternalDBTransactedAccessFile x(pm, kType);
    x.OpenFile(startX);
    x.WriteFile(kSession, first.data(), static_cast<int32_t>(first.size()), acaNone, 0);
    ASSERT_EQ(ReadInternal(pm, startX), first);
    x.WriteFile(kSession, second.data(), static_cast<int32_t>(second.size()), acaNone, 0);
    ASSERT_GT(pm.FindSession(kSession)->SpilledCount, 0) << "every changed page stayed in memory";
    EXPECT_EQ(ReadInternal(pm, startX), second);
    pm.ApplyChanges(kSession);
  }
  TVDRDiskPageManager pm;
  Open(pm, path);
  EXPECT_EQ(ReadInternal(pm, startX), second);
  CheckIntegrity(pm, path, {2, 3, 4, startX, startY});
}

// Pages a transaction took and gave back by cancelling are free again in
// the file once it is closed, although no commit followed.
TEST_F(CrashTest, CancelledAllocationsReachTheFileAtClose) {
  int32_t added = -1;
  {
    TVDRDiskPageManager pm;
    Open(pm, path);
    TVDRInternalDBTransactedAccessFile z(pm, kType);
    z.CreateFile(kSession);
    const std::vector<uint8_t> bytes = Pattern(50000, 4);
    z.WriteFile(kSession, bytes.data(), static_cast<int32_t>(bytes.size()), acaNone, 0);
    added = z.StartPageNo();
    pm.CancelChanges(kSession);
  }
  TVDRDiskPageManager pm;
  Open(pm, path);
  EXPECT_FALSE(pm.FreeSpaceManager()->GetPageUsageFromPFS(added));
  CheckIntegrity(pm, path, {2, 3, 4, startX, startY});
}

TEST_F(CrashTest, JournalLeftByACrashIsReplayedAndReadOnlyOpenersSeeItWithoutWriting) {
  storage_test::fault_env counter;
  Transition(counter);
  const std::string journal = path + "-journal";
  EXPECT_FALSE(std::filesystem::exists(journal)) << "an emptied journal is removed on close";
  // The last crash that leaves a journal to replay: the commit's own group,
  // synced to the journal, none of it in the file.
  std::vector<uint8_t> crashed;
  for (int64_t n = counter.writes(); n >= 1 && crashed.empty(); --n) {
    Restore();
    storage_test::fault_env env;
    env.set_plan(storage_test::crash_at_write(n));
    try {
      Transition(env);
    } catch (const EVDRException&) {
    }
    EXPECT_TRUE(env.crashed());
    if (std::filesystem::exists(journal) && std::filesystem::file_size(journal) > 0) crashed = ReadAll(path);
  }
  ASSERT_FALSE(crashed.empty());
  const std::vector<uint8_t> journalBytes = ReadAll(journal);
  {
    storage_test::fault_env env;
    env.make_read_only(path);
    env.make_read_only(journal);
    TVDRDiskPageManager pm(env);
    bool readOnly = false, repair = false, multiUser = false;
    pm.OpenDatabase(path, nullptr, readOnly, repair, false, multiUser);
    EXPECT_TRUE(readOnly);
    EXPECT_FALSE(repair);
    EXPECT_EQ(ReadInternal(pm, startX), newX);
    EXPECT_EQ(env.writes(), 0);
  }
  EXPECT_EQ(ReadAll(path), crashed);
  EXPECT_EQ(ReadAll(journal), journalBytes);
  EXPECT_TRUE(CheckOldOrNew());
  EXPECT_FALSE(std::filesystem::exists(journal));
}

TEST_F(CrashTest, DamagedJournalIsDiscarded) {
  storage_test::fault_env env;
  const std::string journal = path + "-journal";
  std::vector<uint8_t> junk(300, 0x5A);
  std::memcpy(junk.data(), "VDRJRNL1", 8);
  WriteAll(journal, junk);
  Transition(env);
  EXPECT_TRUE(CheckOldOrNew());
}

}  // namespace
