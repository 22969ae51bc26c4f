/*
 * Locks and unlocks byte ranges in two layers: the table of this process first, then the kernel
 * through open-file-description locks. Both functions check the range and hold the table's mutex
 * across the table step and the kernel call, so that the two stay in step. A range enters the
 * table after the kernel has granted it, and goes back in when the kernel refuses the unlock.
 */
#include "platform/os/RangeLock.h"

#include <fcntl.h>

#include <cerrno>
#include <limits>
#include <mutex>

#include "platform/os/OsError.h"
#include "platform/os/RangeLockTable.h"

namespace os {

namespace {

struct flock range_request(short type, std::uint64_t offset, std::uint64_t length) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = static_cast<off_t>(offset);
  request.l_len = static_cast<off_t>(length);
  request.l_pid = 0;  // required for open-file-description locks
  return request;
}

void check_range(const FileHandle& handle, std::uint64_t offset, std::uint64_t length,
                 const char* operation) {
  if (!handle.is_open()) throw OsError(EBADF, operation, handle.path());
  // Comparing length with max - offset cannot wrap, as offset + length could: offset max - 1 with
  // length 2 is refused because 2 > 1.
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  // A length of 0 would mean "to the end of the file" to the kernel.
  if (length == 0 || offset > max || length > max - offset) {
    throw OsError(EINVAL, operation, handle.path());
  }
}

// Returns 0 or the errno of the failed request.
int set_lock(const FileHandle& handle, struct flock request) {
  // F_OFD_SETLK does not wait for a conflicting lock; it fails at once, so the loop repeats
  // interrupted calls alone.
  while (::fcntl(handle.fd(), F_OFD_SETLK, &request) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

bool lock_range(const FileHandle& handle, std::uint64_t offset, std::uint64_t length) {
  check_range(handle, offset, length, "lock");
  auto& table = RangeLockTable::instance();
  const std::lock_guard guard(table.mutex());
  if (table.overlaps_any(handle.device(), handle.inode(), offset, length)) return false;
  // The kernel grants a write lock only on a descriptor open for writing.
  const short type = handle.access() == Access::read_write ? F_WRLCK : F_RDLCK;
  const int code = set_lock(handle, range_request(type, offset, length));
  // POSIX allows either code for a conflicting lock, so both mean "taken" and not a failure.
  if (code == EAGAIN || code == EACCES) return false;
  if (code != 0) throw OsError(code, "lock", handle.path());
  table.add(handle.device(), handle.inode(), {offset, length, handle.id()});
  return true;
}

bool unlock_range(const FileHandle& handle, std::uint64_t offset, std::uint64_t length) {
  check_range(handle, offset, length, "unlock");
  auto& table = RangeLockTable::instance();
  const std::lock_guard guard(table.mutex());
  const RangeLockTable::Range range{offset, length, handle.id()};
  // The kernel accepts unlocking a range that is not held, so the table has to decide this first.
  if (!table.remove(handle.device(), handle.inode(), range)) return false;
  const int code = set_lock(handle, range_request(F_UNLCK, offset, length));
  if (code != 0) {
    table.add(handle.device(), handle.inode(), range);
    throw OsError(code, "unlock", handle.path());
  }
  return true;
}

}  // namespace os
