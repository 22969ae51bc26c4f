#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace os {

enum class Access { read_only, read_write };

// Bytes to write, one of several that follow each other in the file.
struct WritePiece {
  const void* data;
  std::size_t size;
};

enum class Disposition {
  open_existing,  // fail when missing
  open_always,    // create when missing
  create_always,  // create, or truncate an existing file
  create_new      // fail when it exists
};

// An open file descriptor that is closed with its owner. Descriptors are
// never inherited by started programs, so byte-range locks stay with the
// process that took them.
class FileHandle {
 public:
  FileHandle() = default;
  // Throws OsError when the file cannot be opened.
  FileHandle(const std::string& path, Access access, Disposition disposition);
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  Access access() const { return access_; }
  // Identity of this handle within the process, kept across moves.
  std::uint64_t id() const { return id_; }
  std::uint64_t device() const { return device_; }
  std::uint64_t inode() const { return inode_; }

  // Reads up to `count` bytes at `offset`; fewer only at the end of the file.
  std::size_t read_at(void* buffer, std::size_t count, std::uint64_t offset) const;
  // Writes all `count` bytes at `offset` or throws.
  void write_at(const void* buffer, std::size_t count, std::uint64_t offset) const;
  // Writes the pieces one after the other from `offset`, all of them or
  // throws, gathered by the system instead of joined in a buffer first.
  void write_pieces_at(std::span<const WritePiece> pieces, std::uint64_t offset) const;
  std::uint64_t size() const;
  void truncate(std::uint64_t new_size) const;
  // Flushes the file's data and metadata to the disk.
  void sync() const;
  // Closes the descriptor; a failing close throws, the handle is closed anyway.
  void close();

  // Wraps a descriptor the caller opened (ownership passes to the handle).
  static FileHandle adopt(int fd, const std::string& path, Access access);

 private:
  void take_identity();
  void require_open(const char* operation) const;
  void release() noexcept;

  int fd_ = -1;
  std::string path_;
  Access access_ = Access::read_only;
  std::uint64_t id_ = 0;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

}  // namespace os
