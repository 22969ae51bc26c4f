#include "engine/storage/file/VDRStorageEnv.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "engine/storage/file/VDRBackgroundSync.h"
#include "platform/os/FileHandle.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"
#include "platform/os/RangeLock.h"

namespace vdr {

void env_file::write_pieces_at(std::span<const os::WritePiece> pieces, uint64_t offset) {
  size_t count = 0;
  for (const os::WritePiece& piece : pieces) count += piece.size;
  std::vector<uint8_t> joined;
  joined.reserve(count);
  for (const os::WritePiece& piece : pieces) {
    const auto* bytes = static_cast<const uint8_t*>(piece.data);
    joined.insert(joined.end(), bytes, bytes + piece.size);
  }
  write_at(joined.data(), joined.size(), offset);
}

namespace {

// The first bytes of a file as its sole writer last wrote or read them: a
// database file's header, which is read back after each of its groups.
// Only bytes from the file's start on without a gap count as known.
class head_bytes {
 public:
  // Fills buffer when all count bytes at offset are known.
  bool read(void* buffer, size_t count, uint64_t offset) const {
    if (offset > known_ || count > known_ - offset) return false;
    std::memcpy(buffer, bytes_.data() + offset, count);
    return true;
  }
  // The file holds data at offset now (written, or read from it).
  void took(const void* data, size_t count, uint64_t offset) {
    if (offset >= kBytes) return;
    const size_t n = std::min<size_t>(count, kBytes - offset);
    std::memcpy(bytes_.data() + offset, data, n);
    if (offset <= known_) known_ = std::max<size_t>(known_, offset + n);
  }
  void cut(uint64_t size) { known_ = std::min<uint64_t>(known_, size); }
  void forget() { known_ = 0; }

 private:
  static constexpr size_t kBytes = 512;
  std::array<uint8_t, kBytes> bytes_;
  size_t known_ = 0;
};

class system_file : public env_file {
 public:
  explicit system_file(os::FileHandle handle) : handle_(std::move(handle)) {}
  system_file(const system_file&) = delete;
  system_file& operator=(const system_file&) = delete;
  size_t read_at(void* buffer, size_t count, uint64_t offset) override {
    if (sole_writer_ && head_.read(buffer, count, offset)) return count;
    const size_t read = handle_.read_at(buffer, count, offset);
    if (sole_writer_) head_.took(buffer, read, offset);
    return read;
  }
  void write_at(const void* buffer, size_t count, uint64_t offset) override {
    syncs_.wrote();
    resizing([&] { handle_.write_at(buffer, count, offset); });
    if (count > 0) grew_to(offset + count);
    if (sole_writer_) head_.took(buffer, count, offset);
  }
  void write_pieces_at(std::span<const os::WritePiece> pieces, uint64_t offset) override {
    syncs_.wrote();
    resizing([&] { handle_.write_pieces_at(pieces, offset); });
    uint64_t at = offset;
    for (const os::WritePiece& piece : pieces) {
      if (sole_writer_) head_.took(piece.data, piece.size, at);
      at += piece.size;
    }
    if (at > offset) grew_to(at);
  }
  uint64_t size() override {
    if (known_size_) return *known_size_;
    const uint64_t size = handle_.size();
    if (sole_writer_) known_size_ = size;
    return size;
  }
  void set_sole_writer(bool sole) override {
    sole_writer_ = sole;
    known_size_.reset();
    head_.forget();
  }
  void truncate(uint64_t new_size) override {
    syncs_.wrote();
    resizing([&] { handle_.truncate(new_size); });
    if (known_size_) known_size_ = new_size;
    head_.cut(new_size);
  }
  void sync() override { syncs_.sync(); }
  // The disk's cache is emptied by each sync: one begun while the caller
  // works on leaves the next sync only what was written after it. Writes
  // and syncs of one descriptor may run at the same time.
  void start_sync() override { syncs_.start(); }
  bool lock(uint64_t offset, uint64_t length) override { return os::lock_range(handle_, offset, length); }
  bool unlock(uint64_t offset, uint64_t length) override { return os::unlock_range(handle_, offset, length); }
  void close() override {
    syncs_.wait();
    handle_.close();
  }

 private:
  // Every sync of the engine makes written bytes and the file's size
  // durable, which is what a data sync gives; the times of the file's last
  // change it never needs, and writing them cost a second write per sync.
  void data_sync() const {
    if (::fdatasync(handle_.fd()) != 0) throw os::OsError(errno, "fdatasync", handle_.path());
  }

  // A change that failed may have changed the size and bytes in part: they
  // are asked anew.
  template <class Change>
  void resizing(const Change& change) {
    try {
      change();
    } catch (...) {
      known_size_.reset();
      head_.forget();
      throw;
    }
  }
  void grew_to(uint64_t end) {
    if (known_size_) known_size_ = std::max(*known_size_, end);
  }

  os::FileHandle handle_;
  bool sole_writer_ = false;
  // Only while the sole writer, once asked.
  std::optional<uint64_t> known_size_;
  // Only while the sole writer.
  head_bytes head_;
  // After the handle: a sync still running ends before the file closes.
  background_sync syncs_{[this] { data_sync(); }};
};

class system_env : public storage_env {
 public:
  std::unique_ptr<env_file> open(const std::string& path, env_open mode) override {
    const os::Access access = mode == env_open::read_only ? os::Access::read_only : os::Access::read_write;
    const os::Disposition disposition =
        mode == env_open::create_new ? os::Disposition::create_new : os::Disposition::open_existing;
    return std::make_unique<system_file>(os::FileHandle(path, access, disposition));
  }
  bool exists(const std::string& path) override { return os::exists(path); }
  // One stat instead of a stat, an open and a close.
  std::optional<uint64_t> size_of(const std::string& path) override {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return std::nullopt;
      throw os::OsError(errno, "stat", path);
    }
    if (S_ISDIR(info.st_mode)) throw os::OsError(EISDIR, "size", path);
    return static_cast<uint64_t>(info.st_size);
  }
  bool is_writable(const std::string& path) override { return ::access(path.c_str(), W_OK) == 0; }
  void remove(const std::string& path) override { os::remove_file(path); }
  void rename(const std::string& from, const std::string& to) override {
    os::rename_file(from, to, os::Replace::no);
  }
  void rename_unsynced(const std::string& from, const std::string& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
      throw os::OsError(errno, "rename '" + from + "' to", to);
  }
  void sync_folder_of(const std::string& path) override {
    const std::filesystem::path parent = std::filesystem::absolute(path).parent_path();
    os::sync_folder(parent.string());
  }
  uint64_t free_space(const std::string& path) override {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) throw os::OsError(errno, "statvfs", path);
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  }
  void sleep_ms(int32_t milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  uint64_t now_ms() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  uint32_t random(uint32_t below) override {
    if (below == 0) return 0;
    const std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<uint32_t>(generator_() % below);
  }

 private:
  std::mutex mutex_;
  std::minstd_rand generator_{std::random_device{}()};
};

}  // namespace

std::optional<uint64_t> storage_env::size_of(const std::string& path) {
  if (!exists(path)) return std::nullopt;
  return open(path, env_open::read_only)->size();
}

storage_env& storage_env::system() {
  static system_env env;
  return env;
}

}  // namespace vdr
