// Table and record locks: the lock order, sessions of one process through
// the lock manager, and two processes sharing one file: a held lock blocks
// the other process until its holder is killed; a single-user holder makes
// the second opener read-only or refuses it.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/database/VDRDiskDatabaseData.h"
#include "engine/storage/file/VDRSystemFiles.h"
#include "engine/storage/file/VDRTableLocks.h"
#include "engine/storage/pages/VDRDiskPageManager.h"
#include "engine/storage/testing/FaultEnv.h"
#include "engine/storage/testing/PipedChild.h"
#include "engine/storage/testing/TestEngine.h"
#include "platform/os/TempFolder.h"

using engine_test::native_error_of;

namespace {

// Expected answers for chosen pairs, in both directions where the order matters: S is stronger
// than IS, and IS is not stronger than S. A type can count as stronger than itself, as {ltRW,
// ltRW} does, so the test reads as "at least as strong as".
TEST(LockOrder, StrengthFollowsCompatibility) {
  const struct {
    TVDRLockType a, b;
    bool stronger;
  } cases[] = {
      {ltX, ltIS, true},  {ltX, ltRW, true},   {ltS, ltIS, true},    {ltIS, ltS, false}, {ltS, ltRW, false},
      {ltRW, ltS, true},  {ltRW, ltRW, true},  {ltXIRW, ltSIRW, true}, {ltU, ltX, false}, {ltIS, ltX, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLockStronger(c.a, c.b), c.stronger) << int(c.a) << " vs " << int(c.b);
  EXPECT_FALSE(IsLockCompatible(ltS, ltRW));
  EXPECT_TRUE(IsLockCompatible(ltSIRW, ltRW));
  EXPECT_FALSE(IsLockCompatible(ltX, ltIS));
}

// Asks for a writable multi-user open without repair. The flags are not read back after the call.
void OpenMultiUser(TVDRDiskPageManager& manager, const std::string& path) {
  bool readOnly = false, repair = false, multiUser = true;
  manager.OpenDatabase(path, nullptr, readOnly, repair, false, multiUser);
}

// A database with one table locks file, opened multi-user.
class TableLocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // The inner block ends db's lifetime before pm opens the same path, so the fixture's own
      // opener starts from a finished file.
      TVDRDiskDatabaseData db;
      db.FDatabaseName = path;
      db.CreateDatabase();
    }
    OpenMultiUser(pm, path);
    TVDRTableLocksFile created(pm);
    // 500 is the number of sessions, ids 0 to 499. The manager below must be given the same
    // number, since both sides compute a session's byte position from it.
    locksPage = created.CreateFile(500);
    // The new pages are applied before the tests start, because a forked holder opens the file by
    // its path and looks for the locks at locksPage.
    pm.ApplyChanges(TVDRDiskPageManager::kEngineSessionID);
    manager = std::make_unique<TVDRDatabaseTableLockManager>(pm, 500);
  }

  TVDRTableLocksFile& File() { return manager->LocksFile(locksPage); }
  // A refusal comes back as false, after the waits between attempts. With allow set, XIRW is
  // granted beside another session's SIRW.
  bool Lock(int32_t session, TVDRLockType type, bool allow = false) {
    return manager->LockTable(session, type, File(), 3, 100, false, allow);
  }
  // Releasing a lock the session does not hold raises 20202 and does not return false.
  bool Unlock(int32_t session, TVDRLockType type) { return manager->UnlockTable(session, type, File(), false, false); }

  // The order of the members matters: path is built from folder, pm from env, and manager refers
  // to pm. Destruction runs the other way, so the manager goes before the page manager, and the
  // folder goes last.
  os::TempFolder folder;
  std::string path = folder.path() + "/locks.vdr";
  storage_test::fault_env env;
  TVDRDiskPageManager pm{env};
  int32_t locksPage = -1;
  std::unique_ptr<TVDRDatabaseTableLockManager> manager;
};

TEST_F(TableLocksTest, LockBytesLieWhereTheFileLayoutSays) {
  ASSERT_TRUE(Lock(3, ltS));
  // The same question from two sessions: session 0 sees the S lock of session 3, while session 3
  // must not take its own byte for another's.
  EXPECT_TRUE(File().IsTableLockedByAnyOtherSession(0, ltS));
  EXPECT_FALSE(File().IsTableLockedByAnyOtherSession(3, ltS));
  // Byte 503 of the file: data byte 513 of the first page, on the third page.
  EXPECT_TRUE(pm.IsPageByteLocked(locksPage, 40 + 10 + 503));
  ASSERT_TRUE(manager->LockRecord(3, File(), {77, 5}, 1, 10));
  // 2503 = 5 * 500 + 3: session 3's record byte lies past five runs of 500 bytes, as its S byte at
  // 503 = 500 + 3 lies past one.
  EXPECT_TRUE(pm.IsPageByteLocked(locksPage, 40 + 10 + 2503));
  EXPECT_TRUE(manager->IsRecordLocked(0, File(), {77, 5}));
  // The locked byte tells that session 3 holds some record, not which one. The answer also depends
  // on the id, so {77, 6} is free although the byte is locked.
  EXPECT_FALSE(manager->IsRecordLocked(0, File(), {77, 6}));
  EXPECT_FALSE(manager->IsRecordLocked(3, File(), {77, 5}));
  EXPECT_TRUE(manager->UnlockRecord(3, File(), {77, 5}));
  EXPECT_TRUE(Unlock(3, ltS));
  EXPECT_FALSE(File().IsTableLockedByAnyOtherSession(0, ltS));
}

TEST_F(TableLocksTest, ConflictingLocksOfTwoSessions) {
  const struct {
    const char* name;
    TVDRLockType held, requested;
    bool allow, granted;
  } cases[] = {
      {"S blocks RW", ltS, ltRW, false, false},
      {"RW blocks S", ltRW, ltS, false, false},
      {"S beside S", ltS, ltS, false, true},
      {"SIRW blocks XIRW", ltSIRW, ltXIRW, false, false},
      {"XIRW after SIRW when allowed", ltSIRW, ltXIRW, true, true},
      {"X blocks IS", ltX, ltIS, false, false},
      {"IS blocks X", ltIS, ltX, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Lock(1, c.held));
    // The clock is read before the request so that a refusal given at once, without waiting for
    // the holder, fails the test.
    const uint64_t before = env.clock_ms();
    EXPECT_EQ(Lock(2, c.requested, c.allow), c.granted);
    if (!c.granted) { EXPECT_GT(env.clock_ms(), before) << "no wait between attempts"; }
    // A granted request is released here because the same one is made again below. Otherwise S
    // would be counted twice and the single release at the end would leave it held for the next
    // case.
    if (c.granted) { EXPECT_TRUE(Unlock(2, c.requested)); }
    EXPECT_TRUE(Unlock(1, c.held));
    EXPECT_TRUE(Lock(2, c.requested, c.allow)) << "free again after release";
    EXPECT_TRUE(Unlock(2, c.requested));
  }
}

// Repeated S requests of one session are counted and need as many releases; the third release
// after two locks raises 20202. SIRW is not counted: asking for it again is refused, and one
// release frees it.
TEST_F(TableLocksTest, CountsLogicalLocksAndRepeatedRequests) {
  ASSERT_TRUE(Lock(1, ltS));
  ASSERT_TRUE(Lock(1, ltS));
  EXPECT_TRUE(Unlock(1, ltS));
  EXPECT_FALSE(Lock(2, ltRW)) << "one release of two left the lock";
  EXPECT_TRUE(Unlock(1, ltS));
  EXPECT_EQ(native_error_of([&] { Unlock(1, ltS); }), 20202);

  ASSERT_TRUE(Lock(1, ltSIRW));
  EXPECT_FALSE(Lock(1, ltSIRW));
  EXPECT_TRUE(Unlock(1, ltSIRW));

  // Under an exclusive lock a shared one is logical; it becomes a byte lock
  // when the exclusive one goes.
  ASSERT_TRUE(Lock(1, ltX));
  ASSERT_TRUE(Lock(1, ltS));
  // back() is the newest entry, here the S taken after X. Once X is released the same call still
  // finds S, now with a byte of its own.
  EXPECT_FALSE(manager->SessionLocks(1).back().HasPhysicalLock);
  EXPECT_TRUE(Unlock(1, ltX));
  EXPECT_TRUE(manager->SessionLocks(1).back().HasPhysicalLock);
  // X is gone by now, so it is the byte of the S lock that refuses session 2.
  EXPECT_FALSE(Lock(2, ltRW));
  EXPECT_TRUE(Unlock(1, ltS));
}

// A session holds at most one record lock at a time, and two sessions conflict only over the same
// id: {10, 1} and {10, 2} can be held side by side.
TEST_F(TableLocksTest, RecordLocks) {
  ASSERT_TRUE(manager->LockRecord(1, File(), {10, 1}, 2, 50));
  EXPECT_FALSE(manager->LockRecord(1, File(), {10, 2}, 2, 50)) << "second record lock of one session";
  EXPECT_FALSE(manager->LockRecord(2, File(), {10, 1}, 2, 50)) << "record held by another session";
  EXPECT_TRUE(manager->LockRecord(2, File(), {10, 2}, 2, 50));
  EXPECT_TRUE(manager->UnlockRecord(1, File(), {10, 1}));
  EXPECT_TRUE(manager->LockRecord(3, File(), {10, 1}, 2, 50));
  // Session 3 holds this id now and session 1 holds nothing. A record release that finds no lock
  // of its own returns false, where a table release raises an error.
  EXPECT_FALSE(manager->UnlockRecord(1, File(), {10, 1}));
}

// Follows a commit: RW is added for the table held with XIRW, then clearing removes both, which
// leaves the session's list empty and lets another session read.
TEST_F(TableLocksTest, CommitStepsTakeAndClearReadWriteLocks) {
  ASSERT_TRUE(Lock(1, ltXIRW));
  ASSERT_TRUE(manager->AddRWLocksBeforeCommit(1));
  EXPECT_FALSE(Lock(2, ltS)) << "RW taken for the commit";
  ASSERT_TRUE(manager->ClearTransactionLocks(1));
  EXPECT_TRUE(manager->SessionLocks(1).empty());
  EXPECT_TRUE(Lock(2, ltS));
  // Session 2 still holds S from the line above. XIRW is granted beside it; the conflict appears
  // when the commit asks for RW.
  ASSERT_TRUE(Lock(1, ltXIRW));
  EXPECT_FALSE(manager->AddRWLocksBeforeCommit(1)) << "RW cannot be had beside another session's S";
  EXPECT_TRUE(Unlock(2, ltS));
}

// A process's own bytes answer "locked" to its own probes: a decision leaves
// the session's own byte of a type out while the session holds it, and
// still sees another session's byte on either side of it.
TEST_F(TableLocksTest, DecisionsSeeOtherSessionsOnBothSidesButNotTheirOwnByte) {
  const int32_t last = 499;
  // {0, 1} and {499, 498} put the own byte at an end, where one side of it is empty. {3, 2} and
  // {3, 4} have the other byte directly beside it, where a range off by one would miss it. 250
  // splits the bytes into 0 to 249 and 251 to 499, and the other byte is at the far end of each.
  const struct {
    int32_t session, other;
  } cases[] = {{0, 1}, {3, 2}, {3, 4}, {last, last - 1}, {250, 0}, {250, last}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.session) + " beside " + std::to_string(c.other));
    // Own S held: an RW request probes the S bytes without its own.
    ASSERT_TRUE(Lock(c.session, ltS));
    EXPECT_TRUE(Lock(c.session, ltRW)) << "the session's own S byte was taken for another's";
    // RW has to go before the other session can take S, because the two types conflict.
    EXPECT_TRUE(Unlock(c.session, ltRW));
    ASSERT_TRUE(Lock(c.other, ltS));
    EXPECT_FALSE(Lock(c.session, ltRW)) << "the other session's S byte was not seen";
    EXPECT_TRUE(Unlock(c.other, ltS));
    EXPECT_TRUE(Unlock(c.session, ltS));
    // Nothing of its own held: one probe over all sessions' RW bytes.
    ASSERT_TRUE(Lock(c.other, ltRW));
    EXPECT_FALSE(Lock(c.session, ltS)) << "the other session's RW byte was not seen";
    EXPECT_TRUE(Unlock(c.other, ltRW));
    EXPECT_TRUE(Lock(c.session, ltS));
    EXPECT_TRUE(Unlock(c.session, ltS));
    // Nothing may be left in the session's list, as later cases use the same session ids and
    // expect to start without locks.
    EXPECT_TRUE(manager->SessionLocks(c.session).empty());
  }
}

// Each decision on a table is one hold of its file lock with one probe per
// conflicting type; a release is one hold with the byte's unlock. Counted are
// byte-range calls, each a system call.
TEST_F(TableLocksTest, EachDecisionIsOneHoldOfTheFileLock) {
  const struct {
    const char* what;
    std::function<bool()> step;
    int64_t calls;
  } steps[] = {
      {"IS: file lock, own byte, file unlock", [&] { return Lock(1, ltIS); }, 3},
      {"S: file lock, one probe of all RW bytes (lock, unlock), own byte, file unlock", [&] { return Lock(3, ltS); },
       5},
      {"S again: counted in the process", [&] { return Lock(3, ltS); }, 0},
      {"first S release: counted down", [&] { return Unlock(3, ltS); }, 0},
      {"last S release: file lock, own byte, file unlock", [&] { return Unlock(3, ltS); }, 3},
      {"IS release", [&] { return Unlock(1, ltIS); }, 3},
      {"record: file lock, probe of all record bytes, own byte, file unlock",
       [&] { return manager->LockRecord(2, File(), {10, 1}, 1, 10); }, 5},
      {"record beside another's: the probe fails at once, no other session wrote this id",
       [&] { return manager->LockRecord(4, File(), {10, 2}, 1, 10); }, 4},
      {"a third session on the first one's record: its byte is asked once",
       [&] { return !manager->LockRecord(5, File(), {10, 1}, 1, 10); }, 4},
  };
  // The steps are one sequence and cannot be reordered: each count depends on the locks left by
  // earlier steps. S takes 1 + 2 + 1 + 1 = 5 calls. A failed probe has nothing to unlock, so the
  // record beside another's takes 1 + 1 + 1 + 1 = 4.
  for (const auto& s : steps) {
    const int64_t before = env.lock_calls();
    // The last step negates its refusal, so true is the expected result throughout.
    EXPECT_TRUE(s.step()) << s.what;
    EXPECT_EQ(env.lock_calls() - before, s.calls) << s.what;
  }
  EXPECT_TRUE(manager->UnlockRecord(2, File(), {10, 1}));
  EXPECT_TRUE(manager->UnlockRecord(4, File(), {10, 2}));
}

// ------------------------------------------------------------ two processes

// Runs Holder in a child process that reports on a pipe once it holds its
// locks, then waits to be killed.
class HolderProcess {
 public:
  // Returns when the child has reported or died, so the caller can rely on ready() at once. If
  // fork fails, no one writes to the pipe, the read below ends without a byte and ready() is
  // false.
  explicit HolderProcess(const std::function<void()>& Holder) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      // Stays 'n' when Holder throws. The child reports that too, so the parent is not left
      // waiting.
      char ok = 'n';
      try {
        Holder();
        ok = 'y';
      } catch (...) {
      }
      // _exit skips the exit handlers and stream buffers copied from the test process. The child
      // must not return from here either, or it would go on running the tests as a second copy.
      if (write(fds[1], &ok, 1) != 1) _exit(2);
      for (;;) pause();
    }
    // The parent's copy of the write end has to be closed before the read. With it open, a child
    // that died without writing would never give end of file, and the read would block.
    close(fds[1]);
    char answer = 0;
    if (read(fds[0], &answer, 1) != 1) answer = 0;
    close(fds[0]);
    ready_ = answer == 'y';
  }
  ~HolderProcess() { Kill(); }
  bool ready() const { return ready_; }
  void Kill() {
    // Makes a second call harmless, as the destructor follows an explicit Kill. It also covers a
    // failed fork: kill with -1 would signal every process this one may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    // Waits until the child is gone, so that its locks are released by the time the caller asks
    // for them, and no zombie remains.
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

TEST_F(TableLocksTest, LockOfAnotherProcessBlocksUntilItsHolderIsKilled) {
  const int32_t page = locksPage;
  const std::string file = path;
  HolderProcess holder([page, file] {
    // Static, because Holder returns before the child starts to wait. Local objects would be
    // destroyed at that point and the lock would go with them.
    static TVDRDiskPageManager other;
    OpenMultiUser(other, file);
    static TVDRDatabaseTableLockManager locks(other, 500);
    if (!locks.LockTable(7, ltS, locks.LocksFile(page), 1, 10, false, false))
      throw std::runtime_error("no lock");
  });
  ASSERT_TRUE(holder.ready());
  EXPECT_FALSE(Lock(2, ltRW));
  // IS goes beside the other process's S, so the refusal above comes from the conflict of types
  // and not from the other process having the file open.
  EXPECT_TRUE(Lock(2, ltIS));
  EXPECT_TRUE(Unlock(2, ltIS));
  holder.Kill();
  // The holder was killed without any chance to unlock; its byte is free because the system drops
  // the locks of a dead process.
  EXPECT_TRUE(Lock(2, ltRW));
  EXPECT_TRUE(Unlock(2, ltRW));
}

// A child process, started before the test holds anything, that counts on
// request the bytes of the active-sessions file locked by anyone but
// itself ('c'), or connects a multi-user session of its own and keeps it
// ('h'). Answers are 32-bit numbers on a pipe; -1 is a failure.
class SessionsProbe {
 public:
  explicit SessionsProbe(const std::string& Path)
      : child_([Path](int Orders, int Answers) { Serve(Path, Orders, Answers); }) {}
  // Sends one order and blocks until its answer arrives. A broken pipe and an order that failed in
  // the child both give -1, which no count or session id can be.
  int32_t Ask(char Order) {
    int32_t answer = -1;
    if (!child_.Send(&Order, 1) || !child_.Receive(&answer, sizeof answer)) return -1;
    return answer;
  }

 private:
  [[noreturn]] static void Serve(const std::string& Path, int Orders, int Answers) {
    storage_test::fault_env env;
    // Declared outside the loop so that a session connected by 'h' stays connected through later
    // orders, until the child ends.
    TVDRDiskDatabaseData held(env);
    test_engine::Session session;
    char order = 0;
    while (read(Orders, &order, 1) == 1) {
      // Reset for each order, so an exception or an unknown letter answers -1 and not the previous
      // result.
      int32_t answer = -1;
      try {
        if (order == 'c') {
          // A page manager of its own for each count, closed again afterwards. The sessions file
          // is found through the system directory, which must be loaded before it is asked for the
          // first page.
          TVDRDiskPageManager pm(env);
          OpenMultiUser(pm, Path);
          TVDRSystemDirectory directory(pm);
          directory.LoadDirectory();
          TVDRActiveSessionsFile sessions(pm);
          sessions.OpenFile(directory.GetFileFirstPageNo(dbftActiveSessionsList));
          answer = sessions.GetDBFileConnectionsCount();
          pm.CloseDatabase();
        } else if (order == 'h') {
          held.FDatabaseName = Path;
          session.FMultiUser = true;
          held.ConnectSession(session);
          // The first session of a file gets id 0, so 0 is a success here.
          answer = session.FSessionID;
        }
      } catch (...) {
      }
      if (write(Answers, &answer, sizeof answer) != sizeof answer) _exit(2);
    }
    _exit(0);
  }

  storage_test::piped_child child_;
};

class SessionsTest : public ::testing::Test {
 protected:
  // Creates the file and leaves it closed: db ends with this method, and each test decides who
  // opens the file first and in which mode.
  void SetUp() override {
    TVDRDiskDatabaseData db;
    db.FDatabaseName = path;
    db.CreateDatabase();
  }
  os::TempFolder folder;
  std::string path = folder.path() + "/sessions.vdr";
  storage_test::fault_env env;
};

TEST_F(SessionsTest, SecondSingleUserOpenerIsReadOnlyAndMultiUserIsRefused) {
  const std::string file = path;
  HolderProcess holder([file] {
    static TVDRDiskDatabaseData db;
    db.FDatabaseName = file;
    static test_engine::Session session;
    db.ConnectSession(session);
    // Without this check a holder that was itself made read-only would report success, and the
    // test would go on without a real single-user connection.
    if (!db.SingleUserConnected()) throw std::runtime_error("not single-user");
  });
  ASSERT_TRUE(holder.ready());

  TVDRDiskDatabaseData single(env);
  single.FDatabaseName = path;
  test_engine::Session s1;
  single.ConnectSession(s1);
  EXPECT_TRUE(s1.FReadOnly);
  EXPECT_FALSE(single.SingleUserConnected());
  // The single-user holder has all 500 session bytes locked, so the count is 500 although one
  // process is connected.
  EXPECT_EQ(single.GetDBFileConnectionsCount(), 500);
  single.DisconnectSession(s1);

  TVDRDiskDatabaseData multi(env);
  multi.FDatabaseName = path;
  test_engine::Session m1;
  m1.FMultiUser = true;
  EXPECT_EQ(native_error_of([&] { multi.ConnectSession(m1); }), 20094);
  EXPECT_EQ(multi.PageManager(), nullptr) << "a refused first session leaves the file closed";

  holder.Kill();
  test_engine::Session s2;
  // The same object that was read-only before connects again: the mode is decided anew at each
  // first connection.
  single.ConnectSession(s2);
  EXPECT_FALSE(s2.FReadOnly) << "read-only lasted beyond the other process";
  EXPECT_TRUE(single.SingleUserConnected());
  single.DisconnectSession(s2);
}

TEST_F(SessionsTest, ConnectingFailsWhileAnotherProcessKeepsTheSessionsFileLocked) {
  const std::string file = path;
  HolderProcess holder([file] {
    static TVDRDiskPageManager other;
    OpenMultiUser(other, file);
    // The sessions file starts on page 3; its lock is the first byte.
    if (!other.LockPageByte(3, 0)) throw std::runtime_error("no lock");
  });
  ASSERT_TRUE(holder.ready());
  TVDRDiskDatabaseData db(env);
  db.FDatabaseName = path;
  test_engine::Session s;
  s.FMultiUser = true;
  EXPECT_EQ(native_error_of([&] { db.ConnectSession(s); }), 20094);
  // 4500 * 20 = 90000 ms must have passed on env's clock before the connection is given up.
  EXPECT_GE(env.clock_ms(), 4500u * 20u) << "gave up before the time-out";
  holder.Kill();
  // The object that failed can be used again, and id 0 shows that the failed attempt left no
  // session byte taken.
  db.ConnectSession(s);
  EXPECT_EQ(s.FSessionID, 0);
  db.DisconnectSession(s);
}

TEST_F(SessionsTest, MultiUserSessionsTakeTheFirstFreeByte) {
  TVDRDiskDatabaseData db(env);
  db.FDatabaseName = path;
  test_engine::Session a, b, c, single;
  for (auto* s : {&a, &b, &c}) s->FMultiUser = true;
  db.ConnectSession(a);
  db.ConnectSession(b);
  EXPECT_EQ(a.FSessionID, 0);
  EXPECT_EQ(b.FSessionID, 1);
  EXPECT_EQ(db.GetDBFileConnectionsCount(), 2);
  // One database object does not mix modes: a single-user session is refused while multi-user ones
  // are connected, with 20235 and not the 20094 given when another process is in the way.
  EXPECT_EQ(native_error_of([&] { db.ConnectSession(single); }), 20235);
  db.DisconnectSession(a);
  db.ConnectSession(c);
  // Session c takes the gap left by a, id 0, and not the next number after b, which would be 2.
  EXPECT_EQ(c.FSessionID, 0);
  db.DisconnectSession(b);
  db.DisconnectSession(c);
  EXPECT_EQ(db.PageManager(), nullptr) << "the last session closes the file";
}

// A single-user connection holds every byte of the active-sessions file for
// other processes and gives every one back; refused, it leaves none behind.
TEST_F(SessionsTest, SingleUserHoldsEverySessionByteAndLeavesNoneBehind) {
  SessionsProbe other(path);
  // Shows that the probe works, since a failure would be -1, and that creating the database left
  // no byte locked.
  ASSERT_EQ(other.Ask('c'), 0);
  TVDRDiskDatabaseData db(env);
  db.FDatabaseName = path;
  test_engine::Session s1;
  db.ConnectSession(s1);
  ASSERT_TRUE(db.SingleUserConnected());
  EXPECT_EQ(other.Ask('c'), 500) << "a byte of the single-user connection is free for others";
  db.DisconnectSession(s1);
  EXPECT_EQ(other.Ask('c'), 0) << "a byte stayed locked after the disconnect";

  ASSERT_EQ(other.Ask('h'), 0) << "the other process could not connect";
  test_engine::Session s2;
  db.ConnectSession(s2);
  EXPECT_FALSE(db.SingleUserConnected());
  EXPECT_TRUE(s2.FReadOnly);
  // The one byte counted is that of the session connected by 'h'. The single-user attempt met it,
  // fell back to read-only and has to give back whatever it had locked on the way.
  EXPECT_EQ(other.Ask('c'), 1) << "the refused connection kept bytes";
  db.DisconnectSession(s2);
  // Disconnecting the read-only session must not touch the other process's byte either.
  EXPECT_EQ(other.Ask('c'), 1);
}

}  // namespace
