#pragma once
// A storage environment over real files that counts every write, truncate,
// sync, remove and rename as one event, and at a chosen event either fails
// (an I/O error once, or a disk that stays full) or crashes the machine:
// from then on every call fails, and the files keep what the crash mode
// says reached the disk.

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/file/VDRStorageEnv.h"

namespace crash {

enum class crash_mode {
  lose_unsynced,  // only what was synced survives
  keep_unsynced,  // every completed write reached the disk
  torn_write,     // as keep_unsynced, and the crashing write lands half
  reorder         // a random subset of the unsynced writes reached the disk
};

enum class fault_kind { none, io_error, disk_full, crash };

struct fault_plan {
  fault_kind kind = fault_kind::none;
  int64_t at = -1;  // the event, counting from 1
  crash_mode mode = crash_mode::lose_unsynced;
  uint32_t seed = 1;  // for reorder
};

class fault_env : public vdr::storage_env {
 public:
  explicit fault_env(fault_plan plan = {});
  ~fault_env() override;

  int64_t events() const { return events_; }
  bool crashed() const { return crashed_; }
  // Whether the planned fault happened.
  bool fired() const { return fired_; }

  std::unique_ptr<vdr::env_file> open(const std::string& path, vdr::env_open how) override;
  bool exists(const std::string& path) override;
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
  // Counts a mutating event; throws for a planned failure or crash. A write
  // that grows a file is refused while the disk is full.
  void event(const char* operation, const std::string& path, bool grows);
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
  void remember(const std::string& path, vdr::env_file& real, uint64_t offset, uint64_t end, change entry);
  [[noreturn]] void crash_now(const char* operation, const std::string& path);

  fault_plan plan_;
  int64_t events_ = 0;
  bool crashed_ = false;
  bool fired_ = false;
  bool disk_full_ = false;
  uint64_t clock_ms_ = 0;
  std::minstd_rand random_{7};
  std::map<std::string, std::vector<change>> unsynced_;
  // Files created since their folder was last synced.
  std::set<std::string> created_;
};

}  // namespace crash
