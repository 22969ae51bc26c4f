#pragma once
// A lock its holder may take again, cheaper than std::recursive_mutex where
// it is taken again mostly: a table's search runs inside the visit that
// asked for it, each taking the database's lock. Taking it again only
// counts; the first taking and the last giving up go to a plain mutex.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vdr {

class recursive_lock {
 public:
  recursive_lock() = default;
  recursive_lock(const recursive_lock&) = delete;
  recursive_lock& operator=(const recursive_lock&) = delete;

  void lock() {
    const std::thread::id me = std::this_thread::get_id();
    // Only this thread ever stores its own id, so a relaxed read that sees
    // it is this thread's own store: no other thread can make it appear.
    if (owner_.load(std::memory_order_relaxed) == me) {
      ++depth_;
      return;
    }
    mutex_.lock();
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
  }

  void unlock() {
    if (--depth_ != 0) return;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
  }

 private:
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  // Read and written by the holder only, under mutex_.
  uint32_t depth_ = 0;
};

}  // namespace vdr
