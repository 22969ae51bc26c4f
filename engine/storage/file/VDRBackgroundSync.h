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
#include <vector>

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
  // Begins a sync of what was written so far and returns. One asked for
  // while another runs begins beside it at once: the system joins their
  // flushes, so that the writer's own sync, which waits for both, ends
  // soon after the later one's bytes are on the disk, not after both in a
  // row. Beyond two at a time, the next one to end begins the next.
  void start();
  // Makes every write durable: waits for a sync begun, reports its failure
  // (the system tells a failed flush only once, to whichever sync asks
  // first) and syncs again only for writes no sync began after.
  void sync();
  // Waits for the syncs begun; what they found goes to the next sync.
  void wait() noexcept;

 private:
  // Syncs until no sync is asked for that no other one began.
  void run(uint64_t covering);

  std::function<void()> sync_now_;
  // Counted on the writer's thread only; the thread is handed the count.
  uint64_t writes_ = 0;
  std::mutex mutex_;
  static constexpr int kMostAtOnce = 2;
  // Under mutex_: what the writer asked to have synced, the writes the
  // latest sync begun began after, how many syncs run, the writes the
  // latest begun of the syncs that ended well began after, and how one
  // failed.
  uint64_t requested_ = 0;
  uint64_t begun_ = 0;
  int running_ = 0;
  std::optional<uint64_t> covered_;
  std::exception_ptr failure_;
  // The syncs begun, until they are waited for.
  std::vector<std::future<void>> jobs_;
};

}  // namespace vdr
