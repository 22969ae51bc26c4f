#pragma once
// Syncs of one file begun on a thread beside its writer while it goes on,
// and the writer's own sync, which a sync begun after its last write
// spares: the disk then holds every byte that sync would flush.

#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>

namespace vdr {

class background_sync {
 public:
  // sync_now makes what was written to the file durable or throws.
  explicit background_sync(std::function<void()> sync_now);
  background_sync(const background_sync&) = delete;
  background_sync& operator=(const background_sync&) = delete;
  ~background_sync();

  // Every write and change of size of the file, before it is made: one
  // that fails halfway has changed bytes all the same.
  void wrote() noexcept { ++writes_; }
  // Begins a sync of what was written so far and returns. While one runs,
  // another follows it for what was written since: the disk is kept busy
  // with what the writer hands over, so that its own sync finds little left.
  void start();
  // Makes every write durable: waits for a sync begun, reports its failure
  // (the system tells a failed flush only once, to whichever sync asks
  // first) and syncs again only for writes no sync began after.
  void sync();
  // Waits for a sync begun; what it found goes to the next sync.
  void wait() noexcept;

 private:
  // Syncs until no write came since the sync that just ended began.
  void run(uint64_t covering);

  std::function<void()> sync_now_;
  // Counted on the writer's thread only; the thread is handed the count.
  uint64_t writes_ = 0;
  std::mutex mutex_;
  // Under mutex_: what the writer asked to have synced, whether a thread
  // syncs, the writes the last sync that ended well began after, and how
  // one failed.
  uint64_t requested_ = 0;
  bool running_ = false;
  std::optional<uint64_t> covered_;
  std::exception_ptr failure_;
  // The sync begun last, until it is waited for.
  std::future<void> job_;
};

}  // namespace vdr
