// The writer's sync is spared only when a sync began after its last write
// and ended well: sparing it after a later write, or after a failed flush,
// would promise bytes the disk may not hold.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>

#include "engine/storage/file/VDRBackgroundSync.h"

namespace {

// Counts the flushes asked for; the ones marked fail throw.
struct flushes {
  std::atomic<int> calls{0};
  std::atomic<int> failing_call{0};
  void flush() {
    if (++calls == failing_call) throw std::runtime_error("the disk refused the flush");
  }
};

TEST(BackgroundSyncTest, TheWritersSyncFlushesWhatNoEndedSyncCovered) {
  struct sync_case {
    const char* what;
    // w: a write, s: a sync begun, a: its end waited for, S: the writer's sync.
    std::string steps;
    int flushes;
  };
  const sync_case cases[] = {
      {"nothing begun: the writer flushes", "wS", 1},
      {"a fresh file is flushed all the same", "S", 1},
      {"begun after the last write", "wwsS", 1},
      {"a write after the sync began", "wsawS", 2},
      {"begun again with nothing new", "wsasS", 1},
      {"each begun after writes", "wsawsS", 2},
      {"a second writer's sync with nothing new", "wsSS", 1},
  };
  for (const sync_case& c : cases) {
    flushes disk;
    vdr::background_sync syncs([&disk] { disk.flush(); });
    for (const char step : c.steps) {
      switch (step) {
        case 'w': syncs.wrote(); break;
        case 's': syncs.start(); break;
        case 'a': syncs.wait(); break;
        case 'S': syncs.sync(); break;
      }
    }
    EXPECT_EQ(disk.calls, c.flushes) << c.what;
  }
}

TEST(BackgroundSyncTest, AFailedFlushIsReportedByTheWritersNextSync) {
  flushes disk;
  disk.failing_call = 1;
  vdr::background_sync syncs([&disk] { disk.flush(); });
  syncs.wrote();
  syncs.start();
  EXPECT_THROW(syncs.sync(), std::runtime_error);
  EXPECT_EQ(disk.calls, 1);
  // Reported once; the next sync flushes itself instead of trusting it.
  syncs.sync();
  EXPECT_EQ(disk.calls, 2);
}

// A sync asked for while one runs, covering the writes between, leaves the
// writer's sync nothing.
TEST(BackgroundSyncTest, WritesWhileASyncRunsAreCoveredByTheOneAskedForThen) {
  std::mutex mutex;
  std::condition_variable changed;
  bool first_running = false;
  bool release = false;
  int calls = 0;
  vdr::background_sync syncs([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (++calls > 1) return;
    first_running = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  });
  syncs.wrote();
  syncs.start();
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return first_running; });
  }
  syncs.wrote();
  syncs.start();
  {
    const std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  syncs.sync();
  const std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(calls, 2);
}

// The second sync runs while the first still waits for the disk, and ends
// first: the writer's sync, covered by it, flushes nothing more, though
// the sync that ended last began before the last write.
TEST(BackgroundSyncTest, ASyncAskedForWhileOneRunsBeginsBesideIt) {
  std::mutex mutex;
  std::condition_variable changed;
  int calls = 0;
  bool second_ended = false;
  bool first_released = false;
  vdr::background_sync syncs([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (++calls != 1) {
      second_ended = true;
      changed.notify_all();
      return;
    }
    // Only a deadlock guard: the second sync runs beside this one at once.
    first_released = changed.wait_for(lock, std::chrono::seconds(20), [&] { return second_ended; });
  });
  syncs.wrote();
  syncs.start();
  syncs.wrote();
  syncs.start();
  syncs.sync();
  const std::lock_guard<std::mutex> lock(mutex);
  EXPECT_TRUE(first_released);
  EXPECT_EQ(calls, 2);
}

}  // namespace
