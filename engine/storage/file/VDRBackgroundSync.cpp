#include "engine/storage/file/VDRBackgroundSync.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>
#include <utility>

namespace vdr {
namespace {

// The threads the syncs of every file run on, kept waiting between them:
// making a thread for each sync cost about as much as a small sync. A sync
// finds a waiting thread or makes one, so that syncs of several files still
// run side by side.
class sync_threads {
 public:
  std::future<void> post(std::function<void()> job) {
    std::packaged_task<void()> task(std::move(job));
    std::future<void> done = task.get_future();
    {
      const std::lock_guard<std::mutex> guard(mutex_);
      jobs_.push_back(std::move(task));
      if (jobs_.size() > waiting_) {
        try {
          std::thread([this] { serve(); }).detach();
        } catch (...) {
          jobs_.pop_back();
          throw;
        }
        return done;
      }
    }
    // Woken after the lock is let go, the thread need not wait for it
    // again: one system call a sync instead of two.
    wake_.notify_one();
    return done;
  }

 private:
  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++waiting_;
      wake_.wait(lock, [this] { return !jobs_.empty(); });
      --waiting_;
      std::packaged_task<void()> task = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<void()>> jobs_;
  size_t waiting_ = 0;
};

// Never destroyed: a file closed while the process ends still has its
// threads to wait for.
sync_threads& shared_sync_threads() {
  static sync_threads* const threads = new sync_threads;
  return *threads;
}

}  // namespace

background_sync::background_sync(std::function<void()> sync_now) : sync_now_(std::move(sync_now)) {}

background_sync::~background_sync() { wait(); }

void background_sync::start() {
  uint64_t covering = 0;
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    // A failure waits for the writer's sync, which reports it.
    if (failure_) return;
    requested_ = writes_;
    if (covered_ == writes_ || begun_ == writes_) return;
    // Beyond that many at once, the next one to end begins the next.
    if (running_ == kMostAtOnce) return;
    ++running_;
    begun_ = covering = requested_;
  }
  std::erase_if(jobs_, [](const std::future<void>& job) {
    return job.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  try {
    jobs_.push_back(shared_sync_threads().post([this, covering] { run(covering); }));
  } catch (...) {
    // Without a thread the writer's own sync does all the work.
    const std::lock_guard<std::mutex> guard(mutex_);
    --running_;
  }
}

void background_sync::run(uint64_t covering) {
  for (;;) {
    std::exception_ptr failed;
    try {
      sync_now_();
    } catch (...) {
      failed = std::current_exception();
    }
    const std::lock_guard<std::mutex> guard(mutex_);
    if (failed) {
      failure_ = failed;
      --running_;
      return;
    }
    // Syncs that ran side by side may end in any order: the latest begun
    // of those that ended covers what all of them did.
    covered_ = std::max(covered_.value_or(0), covering);
    if (requested_ == begun_) {
      --running_;
      return;
    }
    begun_ = covering = requested_;
  }
}

void background_sync::wait() noexcept {
  for (std::future<void>& job : jobs_) job.wait();
  jobs_.clear();
}

void background_sync::sync() {
  wait();
  std::exception_ptr failed;
  bool covered = false;
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    failed = std::exchange(failure_, nullptr);
    covered = covered_ == writes_;
  }
  if (failed) std::rethrow_exception(failed);
  if (covered) return;
  sync_now_();
}

}  // namespace vdr
