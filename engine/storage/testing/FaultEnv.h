#pragma once
// A storage environment over real files for the tests that put I/O errors,
// a full disk and crashes under the engine. It counts every change (write,
// truncate, create, sync, remove, rename) and, apart, writes, reads and
// syncs; at a planned call it fails once, fills the disk for good or
// crashes the machine: from then on every call fails, and the files keep
// what the crash mode says reached the disk. Sleeps only advance a clock.

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/file/VDRStorageEnv.h"

namespace storage_test {

enum class crash_mode {
  lose_unsynced,  // only what was synced survives, and no file made since its folder was last synced
  keep_unsynced,  // every completed write reached the disk
  torn_write,     // as keep_unsynced, and the crashing write lands half
  reorder         // a random subset of the unsynced writes reached the disk
};

enum class fault_kind { none, io_error, disk_full, crash };

// The calls that count towards the planned fault.
enum class fault_counting {
  changes,  // every write, truncate, create, sync, remove and rename
  writes    // writes and truncates only
};

struct fault_plan {
  fault_kind kind = fault_kind::none;
  int64_t at = -1;  // the counted call, from 1
  crash_mode mode = crash_mode::lose_unsynced;
  uint32_t seed = 1;  // of the random numbers, and of which writes a reorder keeps
  fault_counting counting = fault_counting::changes;
  int error = EIO;  // what an io_error fails with
};

// The n-th write or truncate fails once with error.
fault_plan failing_write(int64_t n, int error = EIO);
// The n-th write or truncate crashes the machine.
fault_plan crash_at_write(int64_t n, crash_mode mode = crash_mode::lose_unsynced);

class fault_env : public vdr::storage_env {
 public:
  explicit fault_env(fault_plan plan = {});
  ~fault_env() override;

  // A plan given later counts the calls made before it too.
  void set_plan(const fault_plan& plan) { plan_ = plan; }
  // The file behaves as if on a read-only medium.
  void make_read_only(const std::string& path) { read_only_.insert(path); }
  // Closing a file fails with this errno (0: it succeeds).
  void fail_closes(int error) { close_error_ = error; }
  // The free bytes reported instead of the file system's; error (not 0)
  // makes asking fail.
  void report_free_space(uint64_t bytes, int error = 0) {
    free_bytes_ = bytes;
    free_space_error_ = error;
  }
  int close_error() const { return close_error_; }
  // The machine stops now: the files keep what the plan's crash mode says
  // reached the disk, and every later call fails.
  void crash();

  int64_t events() const { return events_; }
  int64_t writes() const { return writes_; }
  int64_t reads() const { return reads_; }
  int64_t syncs() const { return syncs_; }
  // Byte-range lock and unlock calls, granted or not.
  int64_t lock_calls() const { return lock_calls_; }
  bool crashed() const { return crashed_; }
  // Whether the planned fault happened.
  bool fired() const { return fired_; }
  uint64_t clock_ms() const { return clock_ms_; }

  std::unique_ptr<vdr::env_file> open(const std::string& path, vdr::env_open how) override;
  bool exists(const std::string& path) override;
  std::optional<uint64_t> size_of(const std::string& path) override;
  bool is_writable(const std::string& path) override;
  void remove(const std::string& path) override;
  void rename(const std::string& from, const std::string& to) override;
  void sync_folder_of(const std::string& path) override;
  uint64_t free_space(const std::string& path) override;
  void sleep_ms(int32_t ms) override { clock_ms_ += static_cast<uint64_t>(ms); }
  uint64_t now_ms() override { return clock_ms_; }
  uint32_t random(uint32_t below) override { return below == 0 ? 0 : static_cast<uint32_t>(random_() % below); }

  // Used by the files of this environment.
  void alive(const char* operation, const std::string& path) const;
  // Counts a change; throws for a planned failure or crash. A change that
  // grows a file is refused while the disk is full.
  void event(const char* operation, const std::string& path, bool grows, bool is_write = false);
  void read() { ++reads_; }
  void lock_call() { ++lock_calls_; }
  void written(const std::string& path, vdr::env_file& real, uint64_t offset, const void* data, size_t count);
  void truncated(const std::string& path, vdr::env_file& real, uint64_t new_size);
  void synced(const std::string& path);
  // The half of a write that lands when the crash tears it.
  bool tears_write() const { return crashed_ && plan_.mode == crash_mode::torn_write; }

 private:
  // One change not yet synced: the bytes before it and after it.
  struct change {
    uint64_t old_size;
    uint64_t new_size;
    uint64_t offset;
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
  };
  bool due(bool is_write) const;
  void fire(const char* operation, const std::string& path);
  void remember(const std::string& path, vdr::env_file& real, uint64_t offset, uint64_t end, change entry);
  void undo_unsynced();

  fault_plan plan_;
  int64_t events_ = 0;
  int64_t writes_ = 0;
  int64_t reads_ = 0;
  int64_t lock_calls_ = 0;
  int64_t syncs_ = 0;
  bool crashed_ = false;
  bool fired_ = false;
  bool disk_full_ = false;
  uint64_t clock_ms_ = 0;
  int close_error_ = 0;
  std::optional<uint64_t> free_bytes_;
  int free_space_error_ = 0;
  std::minstd_rand random_;
  std::set<std::string> read_only_;
  std::map<std::string, std::vector<change>> unsynced_;
  // Files created since their folder was last synced.
  std::set<std::string> created_;
};

}  // namespace storage_test
