#pragma once
// A storage environment for the disk engine's tests: real files in a temp
// folder, with writes and syncs counted, a write that fails with an error
// code, and a "crash" at a chosen write after which every call fails and
// (depending on the mode) the writes not yet synced are lost. Sleeps only
// advance a clock.

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/file/VDRStorageEnv.h"
#include "platform/os/OsError.h"

namespace storage_test {

enum class crash_mode {
  lose_unsynced,  // the disk keeps only what was synced
  keep_unsynced,  // every completed write reached the disk
  torn_write      // as keep_unsynced, and the crashing write lands half
};

class fault_env : public vdr::storage_env {
 public:
  int64_t writes = 0;
  int64_t reads = 0;
  int64_t syncs = 0;
  // The n-th write (counting from 1) fails once with fail_code.
  int64_t fail_at = -1;
  int fail_code = EIO;
  // The n-th write crashes the machine.
  int64_t crash_at = -1;
  crash_mode mode = crash_mode::lose_unsynced;
  bool crashed = false;
  uint64_t clock_ms = 0;
  // Files that behave as if on a read-only medium.
  std::set<std::string> read_only;
  // Closing a file fails with this error code (0: it succeeds).
  int close_error = 0;
  // Free bytes the file system reports; free_space_error makes asking fail.
  uint64_t free_bytes = UINT64_MAX;
  int free_space_error = 0;

  std::unique_ptr<vdr::env_file> open(const std::string& path, vdr::env_open how) override;
  bool exists(const std::string& path) override {
    alive("exists", path);
    return system().exists(path);
  }
  bool is_writable(const std::string& path) override {
    alive("access", path);
    return read_only.count(path) == 0 && system().is_writable(path);
  }
  void remove(const std::string& path) override {
    alive("remove", path);
    system().remove(path);
    undo_.erase(path);
  }
  void rename(const std::string& from, const std::string& to) override {
    alive("rename", from);
    system().rename(from, to);
  }
  void sync_folder_of(const std::string& path) override { alive("sync", path); }
  uint64_t free_space(const std::string& path) override {
    alive("statvfs", path);
    if (free_space_error != 0) throw os::OsError(free_space_error, "statvfs", path);
    return free_bytes;
  }
  void sleep_ms(int32_t ms) override { clock_ms += static_cast<uint64_t>(ms); }
  uint64_t now_ms() override { return clock_ms; }
  uint32_t random(uint32_t below) override { return below == 0 ? 0 : static_cast<uint32_t>(random_() % below); }

  void alive(const char* operation, const std::string& path) const {
    if (crashed) throw os::OsError(EIO, operation, path);
  }
  // Counts a write; false when it is to crash (the caller lands what the mode says).
  void before_write(const std::string& path, vdr::env_file& real, uint64_t offset, size_t count, uint64_t new_size);
  void synced(const std::string& path) { undo_[path].clear(); }
  void crash();

 private:
  struct undo_entry {
    uint64_t old_size;
    uint64_t offset;
    std::vector<uint8_t> old_bytes;
  };
  void remember(const std::string& path, vdr::env_file& real, uint64_t offset, uint64_t end);

  std::map<std::string, std::vector<undo_entry>> undo_;
  std::minstd_rand random_{42};
};

class fault_file : public vdr::env_file {
 public:
  fault_file(fault_env& env, std::string path, std::unique_ptr<vdr::env_file> real)
      : env_(env), path_(std::move(path)), real_(std::move(real)) {}
  size_t read_at(void* buffer, size_t count, uint64_t offset) override {
    env_.alive("read", path_);
    ++env_.reads;
    return real_->read_at(buffer, count, offset);
  }
  void write_at(const void* buffer, size_t count, uint64_t offset) override {
    env_.before_write(path_, *real_, offset, count, UINT64_MAX);
    if (env_.crashed) {
      if (env_.mode == crash_mode::torn_write && count > 1) real_->write_at(buffer, count / 2, offset);
      env_.crash();
      env_.alive("write", path_);
    }
    real_->write_at(buffer, count, offset);
  }
  uint64_t size() override {
    env_.alive("size", path_);
    return real_->size();
  }
  void truncate(uint64_t new_size) override {
    env_.before_write(path_, *real_, new_size, 0, new_size);
    if (env_.crashed) {
      env_.crash();
      env_.alive("truncate", path_);
    }
    real_->truncate(new_size);
  }
  void sync() override {
    env_.alive("sync", path_);
    ++env_.syncs;
    // Durability is what the undo log says; the disk need not be asked.
    env_.synced(path_);
  }
  bool lock(uint64_t offset, uint64_t length) override {
    env_.alive("lock", path_);
    return real_->lock(offset, length);
  }
  bool unlock(uint64_t offset, uint64_t length) override {
    env_.alive("unlock", path_);
    return real_->unlock(offset, length);
  }
  void close() override {
    if (env_.close_error != 0) throw os::OsError(env_.close_error, "close", path_);
    real_->close();
  }

 private:
  fault_env& env_;
  std::string path_;
  std::unique_ptr<vdr::env_file> real_;
};

inline std::unique_ptr<vdr::env_file> fault_env::open(const std::string& path, vdr::env_open how) {
  alive("open", path);
  if (how != vdr::env_open::read_only && read_only.count(path) != 0) throw os::OsError(EACCES, "open", path);
  return std::make_unique<fault_file>(*this, path, system().open(path, how));
}

inline void fault_env::remember(const std::string& path, vdr::env_file& real, uint64_t offset, uint64_t end) {
  const uint64_t size = real.size();
  undo_entry entry{size, offset, {}};
  if (offset < size) {
    entry.old_bytes.resize(static_cast<size_t>(std::min(end, size) - offset));
    real.read_at(entry.old_bytes.data(), entry.old_bytes.size(), offset);
  }
  undo_[path].push_back(std::move(entry));
}

inline void fault_env::before_write(const std::string& path, vdr::env_file& real, uint64_t offset, size_t count,
                                    uint64_t new_size) {
  alive("write", path);
  const int64_t n = ++writes;
  if (n == fail_at) throw os::OsError(fail_code, "write", path);
  const bool truncating = new_size != UINT64_MAX;
  remember(path, real, truncating ? std::min(new_size, real.size()) : offset,
           truncating ? real.size() : offset + count);
  if (n == crash_at) crashed = true;
}

inline void fault_env::crash() {
  crashed = true;
  if (mode != crash_mode::lose_unsynced) {
    undo_.clear();
    return;
  }
  for (auto& [path, entries] : undo_) {
    if (entries.empty()) continue;
    const auto file = system().open(path, vdr::env_open::read_write);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      file->truncate(it->old_size);
      if (!it->old_bytes.empty()) file->write_at(it->old_bytes.data(), it->old_bytes.size(), it->offset);
    }
  }
  undo_.clear();
}

}  // namespace storage_test
