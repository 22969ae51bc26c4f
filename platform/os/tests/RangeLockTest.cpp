/*
 * Checks byte-range locks on files against three kinds of rival: another process, another handle
 * in this process, and the handle that already holds the range. The fixture's handles and the
 * helper processes open the same path_, and a helper either holds a range until killed or tries it
 * once and exits with 0 or 1. Since the kernel's view and the process's own bookkeeping can
 * differ, several tests ask both, through lock_range here and other_process_try outside.
 */
#include "platform/os/RangeLock.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/os/OsError.h"
#include "platform/os/tests/OsTestSupport.h"

namespace {

using os::Access;
using os::Disposition;
using os::FileHandle;
using os_test::helper;

class RangeLockTest : public os_test::ScratchTest {
 protected:
  FileHandle open(Access access = Access::read_write) const {
    return FileHandle(path_, access, Disposition::open_always);
  }

  // Exit code of a second process that tries to lock the range: 0 free, 1 busy.
  int other_process_try(std::uint64_t offset, std::uint64_t length) const {
    // The helper's lock ends with its process, so a successful try leaves the range free for the
    // next check.
    const auto status = os::run_and_wait(
        {helper, "try-lock", path_, std::to_string(offset), std::to_string(length)});
    EXPECT_EQ(status.signal, 0);
    return status.exit_code;
  }

  // Starts a second process that locks the range and holds it until killed.
  os::Process other_process_holds(std::uint64_t offset, std::uint64_t length) const {
    auto process = os::Process::start(
        {helper, "lock", path_, std::to_string(offset), std::to_string(length), file("status")});
    // Returning before the report would let the caller race the helper for the range. One status
    // file serves the fixture, so a second holder in the same test would be taken as ready from
    // the first one's report.
    EXPECT_EQ(os_test::wait_for_report(file("status"), process), "locked");
    return process;
  }

  const std::string path_ = file("db.vdr");
};

TEST_F(RangeLockTest, SecondProcessCannotLockHeldRangeUntilHolderIsKilled) {
  auto holder = other_process_holds(360, 1);
  const FileHandle mine = open();
  EXPECT_FALSE(os::lock_range(mine, 360, 1));
  // Bytes 300 to 399 include the held byte 360.
  EXPECT_FALSE(os::lock_range(mine, 300, 100)) << "an overlapping range is busy too";
  EXPECT_TRUE(os::lock_range(mine, 361, 1)) << "the next byte is free";

  // The killed holder has no chance to unlock, so the range can only come free because the system
  // drops a dead process's locks.
  holder.kill();
  EXPECT_EQ(holder.wait().signal, SIGKILL);
  EXPECT_TRUE(os::lock_range(mine, 360, 1));
}

TEST_F(RangeLockTest, OtherProcessSeesOurLockUntilWeUnlock) {
  const FileHandle mine = open();
  ASSERT_TRUE(os::lock_range(mine, 4, 1));
  EXPECT_EQ(other_process_try(4, 1), 1);
  EXPECT_EQ(other_process_try(3, 1), 0);
  ASSERT_TRUE(os::unlock_range(mine, 4, 1));
  EXPECT_EQ(other_process_try(4, 1), 0);
}

TEST_F(RangeLockTest, SecondHandleInSameProcessConflicts) {
  const FileHandle first = open();
  const FileHandle second = open();
  ASSERT_TRUE(os::lock_range(first, 100, 10));
  EXPECT_FALSE(os::lock_range(second, 105, 1));
  EXPECT_FALSE(os::unlock_range(second, 100, 10)) << "a lock belongs to the handle that took it";
  EXPECT_TRUE(os::unlock_range(first, 100, 10));
  EXPECT_TRUE(os::lock_range(second, 105, 1));
}

TEST_F(RangeLockTest, ProbeNeverReleasesOwnLock) {
  const FileHandle mine = open();
  ASSERT_TRUE(os::lock_range(mine, 358, 1));
  // The probe of the engine: lock, and only when that worked unlock again.
  const bool probe_locked = os::lock_range(mine, 358, 1);
  // With locks that let their owner lock again, this unlock would drop the real lock that the
  // probe was only meant to test.
  if (probe_locked) os::unlock_range(mine, 358, 1);
  EXPECT_FALSE(probe_locked) << "our own lock reads as locked";
  EXPECT_EQ(other_process_try(358, 1), 1) << "and it is still held against others";
  EXPECT_TRUE(os::unlock_range(mine, 358, 1));
}

TEST_F(RangeLockTest, OverlapIsDecidedByteExactly) {
  // Asked through the holding handle itself: the kernel would grant all of
  // these, so only our own bookkeeping can refuse them.
  const FileHandle holder = open();
  ASSERT_TRUE(os::lock_range(holder, 10, 10));  // bytes 10 to 19
  ASSERT_TRUE(os::lock_range(holder, 30, 5));   // bytes 30 to 34
  struct Case {
    std::uint64_t offset, length;
    bool free;
  };
  // The pairs straddle the edges: 5+5 ends at byte 9 and is free, 9+2 reaches byte 10 and is not;
  // 20+10 fills the gap up to byte 29, while 20+11 touches byte 30.
  const Case cases[] = {{5, 5, true},   {20, 10, true},  {35, 1, true},   {9, 2, false},
                        {19, 1, false}, {12, 1, false},  {20, 11, false}, {34, 1, false},
                        {0, 100, false}, {29, 100, false}};
  for (const auto& c : cases) {
    const bool locked = os::lock_range(holder, c.offset, c.length);
    EXPECT_EQ(locked, c.free) << c.offset << "+" << c.length;
    // Given back at once, so every case meets the same two held ranges.
    if (locked) {
      EXPECT_TRUE(os::unlock_range(holder, c.offset, c.length));
    }
  }
  EXPECT_EQ(other_process_try(10, 10), 1);
  EXPECT_EQ(other_process_try(30, 5), 1);
}

TEST_F(RangeLockTest, ThreadsSharingAHandleNeverHoldTheSameByteTogether) {
  // The sessions of one process share the database file's handle.
  const FileHandle shared = open();
  std::atomic<int> holders{0};
  std::atomic<int> most{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        // A busy try is skipped, not repeated, so a thread may lock fewer than 2000 times.
        if (!os::lock_range(shared, 7, 1)) continue;
        const int now = ++holders;
        int seen = most.load();
        // Raises most to now unless it is already as high. A failed exchange reloads seen, so the
        // loop ends once another thread has stored an equal or larger value.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Counted down while the lock is still held; after the unlock another thread could already
        // be counted and most would wrongly reach 2.
        --holders;
        EXPECT_TRUE(os::unlock_range(shared, 7, 1));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(most.load(), 1);
}

TEST_F(RangeLockTest, UnlockNeedsExactlyTheHeldRange) {
  const FileHandle mine = open();
  ASSERT_TRUE(os::lock_range(mine, 10, 4));
  EXPECT_FALSE(os::unlock_range(mine, 10, 1)) << "part of a range";
  EXPECT_FALSE(os::unlock_range(mine, 10, 5)) << "more than the range";
  EXPECT_FALSE(os::unlock_range(mine, 50, 1)) << "a range never locked";
  EXPECT_EQ(other_process_try(10, 4), 1) << "failed unlocks changed nothing";
  EXPECT_TRUE(os::unlock_range(mine, 10, 4));
  EXPECT_FALSE(os::unlock_range(mine, 10, 4)) << "second unlock";
}

TEST_F(RangeLockTest, AdjacentRangesOfOneHandleUnlockSeparately) {
  const FileHandle mine = open();
  ASSERT_TRUE(os::lock_range(mine, 356, 1));
  ASSERT_TRUE(os::lock_range(mine, 357, 1));
  // If the two neighbours had been merged into one range of bytes 356 to 357, this unlock would
  // find no exact match.
  ASSERT_TRUE(os::unlock_range(mine, 356, 1));
  EXPECT_EQ(other_process_try(356, 1), 0);
  EXPECT_EQ(other_process_try(357, 1), 1);
}

TEST_F(RangeLockTest, LocksEndWithTheirHandle) {
  const FileHandle other = open();
  {
    const FileHandle mine = open();
    ASSERT_TRUE(os::lock_range(mine, 0, 8));
  }
  EXPECT_TRUE(os::lock_range(other, 0, 8));
  EXPECT_TRUE(os::unlock_range(other, 0, 8));
  FileHandle closed = open();
  ASSERT_TRUE(os::lock_range(closed, 0, 8));
  closed.close();
  EXPECT_EQ(other_process_try(0, 8), 0);
}

TEST_F(RangeLockTest, MovedHandleKeepsItsLocks) {
  FileHandle first = open();
  ASSERT_TRUE(os::lock_range(first, 1, 1));
  // The lock must follow the open file into moved; neither the move nor the emptied first may
  // release it.
  const FileHandle moved = std::move(first);
  EXPECT_EQ(other_process_try(1, 1), 1);
  EXPECT_TRUE(os::unlock_range(moved, 1, 1));
}

TEST_F(RangeLockTest, StartedProgramsDoNotInheritLocks) {
  FileHandle mine = open();
  ASSERT_TRUE(os::lock_range(mine, 20, 1));
  auto bystander = os::Process::start({helper, "sleep"});
  // The bystander still runs here, so a descriptor or lock it had inherited would show in the next
  // check.
  mine.close();
  EXPECT_EQ(other_process_try(20, 1), 0) << "a started program kept our lock alive";
  bystander.kill();
  bystander.wait();
}

TEST_F(RangeLockTest, ReadOnlyHandleLocksAgainstWritersAndOwnProcess) {
  const FileHandle reader = open(Access::read_only);
  const FileHandle writer = open();
  ASSERT_TRUE(os::lock_range(reader, 376, 1));
  EXPECT_FALSE(os::lock_range(writer, 376, 1));
  EXPECT_EQ(other_process_try(376, 1), 1);
  EXPECT_TRUE(os::unlock_range(reader, 376, 1));

  auto holder = other_process_holds(376, 1);
  EXPECT_FALSE(os::lock_range(reader, 376, 1));
  holder.kill();
  holder.wait();
}

TEST_F(RangeLockTest, RangesBeyondTheEndOfTheFileLock) {
  const FileHandle mine = open();
  ASSERT_EQ(mine.size(), 0u);
  EXPECT_TRUE(os::lock_range(mine, 1'000'000'000'000ull, 12));
  EXPECT_EQ(other_process_try(1'000'000'000'000ull, 1), 1);
}

TEST_F(RangeLockTest, BadRequestsThrow) {
  const FileHandle mine = open();
  const FileHandle closed;
  const auto expect_code = [](auto call, int code) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const os::OsError& error) {
      EXPECT_EQ(error.code(), code) << error.what();
    }
  };
  expect_code([&] { os::lock_range(mine, 0, 0); }, EINVAL);
  // Offset ~0 plus 1 wraps to 0, and the next request ends at 2^63, one beyond the largest signed
  // 64-bit file offset.
  expect_code([&] { os::lock_range(mine, ~0ull, 1); }, EINVAL);
  expect_code([&] { os::lock_range(mine, 1ull << 62, 1ull << 62); }, EINVAL);
  expect_code([&] { os::lock_range(closed, 0, 1); }, EBADF);
  expect_code([&] { os::unlock_range(closed, 0, 1); }, EBADF);
}

}  // namespace
