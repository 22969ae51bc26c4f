#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace os {

// The byte ranges locked through every handle of this process, per file.
// The kernel keeps locks of different processes apart; this table keeps the
// handles of one process apart, and lets an unlock fail for a range that the
// handle does not hold.
class RangeLockTable {
 public:
  struct Range {
    std::uint64_t offset;
    std::uint64_t length;
    std::uint64_t owner;  // FileHandle::id()
  };

  static RangeLockTable& instance();

  // Serialises the check, the kernel call and the bookkeeping.
  std::mutex& mutex() { return mutex_; }

  // The caller holds mutex().
  bool overlaps_any(std::uint64_t device, std::uint64_t inode, std::uint64_t offset,
                    std::uint64_t length) const;
  void add(std::uint64_t device, std::uint64_t inode, const Range& range);
  bool remove(std::uint64_t device, std::uint64_t inode, const Range& range);

  // Takes its own lock: a closed handle holds nothing any more.
  void forget_handle(std::uint64_t device, std::uint64_t inode, std::uint64_t owner);

 private:
  using FileKey = std::pair<std::uint64_t, std::uint64_t>;

  struct Held {
    std::uint64_t length;
    std::uint64_t owner;
  };
  // Held ranges never overlap, so ordering them by offset is enough to find
  // a conflict next to the requested offset.
  using FileRanges = std::map<std::uint64_t, Held>;

  std::mutex mutex_;
  std::map<FileKey, FileRanges> ranges_;
};

}  // namespace os
