/*
 * Wraps the real file environment so that a test can make a chosen operation fail, fill the disk
 * or stop the machine. Changes and syncs go through event, which counts them and fires the plan,
 * while queries go through alive, which refuses them after a crash. Writes and truncations reach
 * the real file at once, but their old and new contents stay in unsynced_ until a sync, and a
 * crash can use that log to take them back. Files keep a reference to the environment that opened
 * them, so it must outlive them.
 */
#include "engine/storage/testing/FaultEnv.h"

#include <algorithm>
#include <filesystem>

#include "platform/os/OsError.h"

namespace storage_test {

namespace {

class fault_file : public vdr::env_file {
 public:
  fault_file(fault_env& env, std::string path, std::unique_ptr<vdr::env_file> real)
      : env_(env), path_(std::move(path)), real_(std::move(real)) {}

  size_t read_at(void* buffer, size_t count, uint64_t offset) override {
    env_.alive("read", path_);
    env_.read();
    return real_->read_at(buffer, count, offset);
  }
  void write_at(const void* buffer, size_t count, uint64_t offset) override {
    // The torn half goes straight to the real file, past the log and after the crash handling in
    // event, so it is not undone. Of 5 bytes 2 land; a single byte cannot be torn.
    try {
      env_.event("write", path_, offset + count > real_->size(), true);
    } catch (...) {
      // A torn write lands its first half before the machine stops.
      if (env_.tears_write() && count > 1) real_->write_at(buffer, count / 2, offset);
      throw;
    }
    // Logged before the real write, while the old size and bytes can still be read.
    env_.written(path_, *real_, offset, buffer, count);
    real_->write_at(buffer, count, offset);
  }
  uint64_t size() override {
    env_.alive("size", path_);
    return real_->size();
  }
  void set_sole_writer(bool sole) override { real_->set_sole_writer(sole); }
  void truncate(uint64_t new_size) override {
    env_.event("truncate", path_, new_size > real_->size(), true);
    env_.truncated(path_, *real_, new_size);
    real_->truncate(new_size);
  }
  // Durability is what the record of unsynced changes says; the disk need
  // not be asked.
  void sync() override {
    // If this throws, synced is not reached and the changes can still be lost.
    env_.event("sync", path_, false);
    env_.synced(path_);
  }
  bool lock(uint64_t offset, uint64_t length) override {
    env_.alive("lock", path_);
    env_.lock_call();
    return real_->lock(offset, length);
  }
  bool unlock(uint64_t offset, uint64_t length) override {
    env_.alive("unlock", path_);
    env_.lock_call();
    return real_->unlock(offset, length);
  }
  void close() override {
    // There is no alive check, so a file can be closed even after a crash.
    if (env_.close_error() != 0) throw os::OsError(env_.close_error(), "close", path_);
    real_->close();
  }

 private:
  fault_env& env_;
  std::string path_;
  std::unique_ptr<vdr::env_file> real_;
};

// Normalised so that two spellings of a folder compare equal: /a/b/../c/x and /a/c/y both give
// /a/c.
std::string folder_of(const std::string& path) {
  return std::filesystem::absolute(path).parent_path().lexically_normal().string();
}

}  // namespace

fault_plan failing_write(int64_t n, int error) {
  fault_plan plan;
  plan.kind = fault_kind::io_error;
  plan.at = n;
  plan.counting = fault_counting::writes;
  plan.error = error;
  return plan;
}

fault_plan crash_at_write(int64_t n, crash_mode mode) {
  fault_plan plan;
  plan.kind = fault_kind::crash;
  plan.at = n;
  plan.mode = mode;
  plan.counting = fault_counting::writes;
  return plan;
}

// Seeding from the plan makes a reordering crash repeatable for the same run of calls.
fault_env::fault_env(fault_plan plan) : plan_(plan), random_(plan.seed) {}

fault_env::~fault_env() = default;

void fault_env::alive(const char* operation, const std::string& path) const {
  if (crashed_) throw os::OsError(EIO, operation, path);
}

bool fault_env::due(bool is_write) const {
  // The is_write test matters: a sync that follows the planned write still finds writes_ equal to
  // plan_.at and must not fire again.
  if (plan_.counting == fault_counting::writes) return is_write && writes_ == plan_.at;
  return events_ == plan_.at;
}

void fault_env::event(const char* operation, const std::string& path, bool grows, bool is_write) {
  alive(operation, path);
  // Counted before the test, so the current operation is included: with two behind it, the third
  // matches a plan set at 3.
  ++events_;
  if (is_write) ++writes_;
  if (due(is_write)) fire(operation, path);
  // The operation that fills the disk is itself tested here, since fire returns in that case.
  // Operations that do not grow anything still succeed.
  if (disk_full_ && grows) {
    fired_ = true;
    throw os::OsError(ENOSPC, operation, path);
  }
}

void fault_env::fire(const char* operation, const std::string& path) {
  switch (plan_.kind) {
    case fault_kind::io_error:
      fired_ = true;
      throw os::OsError(plan_.error, operation, path);
    case fault_kind::disk_full:
      disk_full_ = true;
      break;
    case fault_kind::crash:
      fired_ = true;
      crash();
      throw os::OsError(EIO, operation, path);
    case fault_kind::none:
      break;
  }
}

void fault_env::remember(const std::string& path, vdr::env_file& real, uint64_t offset, uint64_t end, change entry) {
  const uint64_t size = real.size();
  entry.old_size = size;
  entry.offset = offset;
  // Only bytes about to be lost are saved: a write of 10 at offset 95 in a file of 100 saves 5,
  // and one past the end saves none.
  if (offset < size) {
    entry.before.resize(static_cast<size_t>(std::min(end, size) - offset));
    real.read_at(entry.before.data(), entry.before.size(), offset);
  }
  unsynced_[path].push_back(std::move(entry));
}

void fault_env::written(const std::string& path, vdr::env_file& real, uint64_t offset, const void* data,
                        size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  change entry{};
  entry.new_size = std::max(real.size(), offset + count);
  entry.after.assign(bytes, bytes + count);
  remember(path, real, offset, offset + count, std::move(entry));
}

void fault_env::truncated(const std::string& path, vdr::env_file& real, uint64_t new_size) {
  change entry{};
  entry.new_size = new_size;
  const uint64_t size = real.size();
  // Cutting 100 bytes to 60 saves bytes 60 to 99, and growing saves none. The empty after marks
  // the entry as a truncation for undo_unsynced.
  remember(path, real, std::min(new_size, size), size, std::move(entry));
}

void fault_env::synced(const std::string& path) {
  ++syncs_;
  unsynced_.erase(path);
}

std::unique_ptr<vdr::env_file> fault_env::open(const std::string& path, vdr::env_open how) {
  const bool creating = how == vdr::env_open::create_new;
  if (creating)
    event("create", path, true);
  else
    alive("open", path);
  if (how != vdr::env_open::read_only && read_only_.count(path) != 0) throw os::OsError(EACCES, "open", path);
  auto real = system().open(path, how);
  // Syncing the file does not make its name durable; that takes sync_folder_of.
  if (creating) created_.insert(path);
  return std::make_unique<fault_file>(*this, path, std::move(real));
}

bool fault_env::exists(const std::string& path) {
  alive("exists", path);
  return system().exists(path);
}

std::optional<uint64_t> fault_env::size_of(const std::string& path) {
  alive("stat", path);
  return system().size_of(path);
}

bool fault_env::is_writable(const std::string& path) {
  alive("access", path);
  return read_only_.count(path) == 0 && system().is_writable(path);
}

void fault_env::remove(const std::string& path) {
  event("remove", path, false);
  system().remove(path);
  // Dropped so that a crash cannot apply old changes to a later file of the same name.
  unsynced_.erase(path);
  created_.erase(path);
}

void fault_env::rename(const std::string& from, const std::string& to) {
  event("rename", from, false);
  system().rename(from, to);
  // Pending changes follow the file, or a crash would look for them under the old path.
  if (auto it = unsynced_.find(from); it != unsynced_.end()) {
    unsynced_[to] = std::move(it->second);
    unsynced_.erase(from);
  }
  if (created_.erase(from) != 0) created_.insert(to);
}

void fault_env::sync_folder_of(const std::string& path) {
  event("sync folder", path, false);
  const std::string folder = folder_of(path);
  std::erase_if(created_, [&](const std::string& p) { return folder_of(p) == folder; });
}

uint64_t fault_env::free_space(const std::string& path) {
  alive("statvfs", path);
  if (free_space_error_ != 0) throw os::OsError(free_space_error_, "statvfs", path);
  return free_bytes_ ? *free_bytes_ : system().free_space(path);
}

void fault_env::crash() {
  crashed_ = true;
  // The undo goes through system(), beneath the checks that now refuse calls.
  if (plan_.mode == crash_mode::lose_unsynced || plan_.mode == crash_mode::reorder) undo_unsynced();
  if (plan_.mode == crash_mode::lose_unsynced)
    for (const std::string& p : created_) std::filesystem::remove(p);
  unsynced_.clear();
  created_.clear();
}

void fault_env::undo_unsynced() {
  for (auto& [file_path, changes] : unsynced_) {
    if (!system().exists(file_path)) continue;
    const auto file = system().open(file_path, vdr::env_open::read_write);
    // Newest first, because each entry holds the state just before its own change. The length is
    // restored before the old bytes are put back.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
      file->truncate(it->old_size);
      if (!it->before.empty()) file->write_at(it->before.data(), it->before.size(), it->offset);
    }
    if (plan_.mode != crash_mode::reorder) continue;
    // The disk wrote some of the cached changes, in no particular order.
    for (const change& c : changes) {
      // One draw per change decides whether it survives, so a later write can land without an
      // earlier one.
      if (random_() % 2 == 0) continue;
      if (c.after.empty()) {
        file->truncate(c.new_size);
      } else {
        file->write_at(c.after.data(), c.after.size(), c.offset);
      }
    }
  }
}

}  // namespace storage_test
