/*
 * Owns a POSIX descriptor and does positioned input and output on it, turning failures into
 * OsError. Opening and adopting both end in take_identity, which records the device, inode and a
 * process-wide id. Those three values are what release and close hand to RangeLockTable, so that
 * it forgets the handle once the descriptor is gone. Reads and writes first pass require_open and
 * checked_offset, then loop until the request is met, and they leave the descriptor's own file
 * position alone.
 */
#include "platform/os/FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <limits>
#include <utility>
#include <vector>

#include "platform/os/OsError.h"
#include "platform/os/RangeLockTable.h"

namespace os {

namespace {

// Counting starts at 1, which leaves 0 to mean no open file; the atomic keeps ids distinct when
// threads open files at once.
std::uint64_t next_handle_id() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

int open_flags(Access access, Disposition disposition) {
  // Close-on-exec is set by the open itself, so a program started by another thread in between
  // cannot inherit the descriptor.
  int flags = O_CLOEXEC | (access == Access::read_write ? O_RDWR : O_RDONLY);
  switch (disposition) {
    case Disposition::open_existing: break;
    case Disposition::open_always: flags |= O_CREAT; break;
    case Disposition::create_always: flags |= O_CREAT | O_TRUNC; break;
    case Disposition::create_new: flags |= O_CREAT | O_EXCL; break;
  }
  return flags;
}

off_t checked_offset(std::uint64_t offset, std::size_t count, const std::string& path) {
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  // Subtracting avoids a sum that could wrap. With offset max - 10, a count of 10 passes and 11
  // throws.
  if (offset > max || count > max - offset) throw OsError(EOVERFLOW, "position in file", path);
  return static_cast<off_t>(offset);
}

}  // namespace

FileHandle::FileHandle(const std::string& path, Access access, Disposition disposition)
    : path_(path), access_(access) {
  do {
    fd_ = ::open(path.c_str(), open_flags(access, disposition), 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) throw_errno("open", path);
  // If this throws, the destructor does not run for the half-built object, so take_identity closes
  // the descriptor itself.
  take_identity();
}

// The descriptor belongs to the handle even when this throws: a failing take_identity closes it,
// and the caller must not close it again.
FileHandle FileHandle::adopt(int fd, const std::string& path, Access access) {
  FileHandle handle;
  handle.fd_ = fd;
  handle.path_ = path;
  handle.access_ = access;
  handle.take_identity();
  return handle;
}

void FileHandle::take_identity() {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    // Saved first, because the calls inside release may overwrite errno.
    const int code = errno;
    release();
    throw OsError(code, "stat", path_);
  }
  device_ = info.st_dev;
  inode_ = info.st_ino;
  id_ = next_handle_id();
}

// The source is left with descriptor -1 and id 0, so its destructor does nothing. The id moves
// along, so whatever is registered under it still belongs to the open file.
FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      access_(other.access_),
      id_(std::exchange(other.id_, 0)),
      device_(other.device_),
      inode_(other.inode_) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this test a self-move would close the very descriptor it is meant to keep.
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    access_ = other.access_;
    id_ = std::exchange(other.id_, 0);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

FileHandle::~FileHandle() { release(); }

void FileHandle::release() noexcept {
  if (fd_ < 0) return;
  ::close(fd_);  // closing ends the descriptor even when it reports an error
  fd_ = -1;
  // The table needs the id, so it is cleared only afterwards.
  RangeLockTable::instance().forget_handle(device_, inode_, id_);
  id_ = 0;
}

// Does the work of release but reports the failure, which matters after writes whose errors may
// surface only here. A second call does nothing.
void FileHandle::close() {
  if (fd_ < 0) return;
  const int result = ::close(fd_);
  const int code = errno;
  fd_ = -1;
  RangeLockTable::instance().forget_handle(device_, inode_, id_);
  id_ = 0;
  // On Linux the descriptor is gone even after EINTR. Closing again could hit a number another
  // thread has just been given, so EINTR counts as closed.
  if (result != 0 && code != EINTR) throw OsError(code, "close", path_);
}

void FileHandle::require_open(const char* operation) const {
  if (fd_ < 0) throw OsError(EBADF, operation, path_);
}

std::size_t FileHandle::read_at(void* buffer, std::size_t count, std::uint64_t offset) const {
  require_open("read");
  const off_t start = checked_offset(offset, count, path_);
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, bytes + done, count - done, start + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_errno("read", path_);
    }
    // Zero means the end of the file. Asking for 100 bytes where 60 remain gets 60, then 0, and
    // returns 60.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void FileHandle::write_at(const void* buffer, std::size_t count, std::uint64_t offset) const {
  require_open("write");
  const off_t start = checked_offset(offset, count, path_);
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, bytes + done, count - done, start + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_errno("write", path_);
    }
    // No progress on a non-empty request would loop forever, so it is reported as a full disk.
    if (n == 0) throw OsError(ENOSPC, "write", path_);
    done += static_cast<std::size_t>(n);
  }
}

void FileHandle::write_pieces_at(std::span<const WritePiece> pieces, std::uint64_t offset) const {
  require_open("write");
  std::size_t count = 0;
  for (const WritePiece& piece : pieces) count += piece.size;
  off_t at = checked_offset(offset, count, path_);
  std::vector<iovec> left;
  left.reserve(pieces.size());
  for (const WritePiece& piece : pieces)
    if (piece.size > 0) left.push_back({const_cast<void*>(piece.data), piece.size});
  // A short write leaves the rest, from inside a piece, for the next call.
  std::size_t first = 0;
  while (first < left.size()) {
    // One call accepts at most IOV_MAX pieces; longer lists go out in several batches.
    const int batch = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
    const ssize_t n = ::pwritev(fd_, left.data() + first, batch, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_errno("write", path_);
    }
    if (n == 0) throw OsError(ENOSPC, "write", path_);
    at += static_cast<off_t>(n);
    // Uses up the written bytes piece by piece. With pieces of 10 and 20 bytes and 15 written, the
    // first is passed and the second starts 5 bytes further with 15 left.
    for (auto done = static_cast<std::size_t>(n); done > 0;) {
      iovec& piece = left[first];
      const std::size_t taken = std::min(done, piece.iov_len);
      piece.iov_base = static_cast<char*>(piece.iov_base) + taken;
      piece.iov_len -= taken;
      done -= taken;
      if (piece.iov_len == 0) ++first;
    }
  }
}

std::uint64_t FileHandle::size() const {
  require_open("size");
  struct stat info {};
  if (::fstat(fd_, &info) != 0) throw_errno("size", path_);
  return static_cast<std::uint64_t>(info.st_size);
}

void FileHandle::truncate(std::uint64_t new_size) const {
  require_open("truncate");
  // The new size is itself the end position, so there is no count to add to it.
  const off_t length = checked_offset(new_size, 0, path_);
  int result;
  do {
    result = ::ftruncate(fd_, length);
  } while (result != 0 && errno == EINTR);
  if (result != 0) throw_errno("truncate", path_);
}

void FileHandle::sync() const {
  require_open("sync");
  if (::fsync(fd_) != 0) throw_errno("sync", path_);
}

}  // namespace os
