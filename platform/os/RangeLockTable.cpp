/*
 * Records held ranges per file, keyed by device and inode and ordered by offset. Callers ask
 * overlaps_any before add under one hold of the mutex; add relies on that, since emplace keeps an
 * existing entry at the same offset. A file's entry goes when its last range does.
 */
#include "platform/os/RangeLockTable.h"

#include <iterator>

namespace os {

RangeLockTable& RangeLockTable::instance() {
  static RangeLockTable table;
  return table;
}

bool RangeLockTable::overlaps_any(std::uint64_t device, std::uint64_t inode, std::uint64_t offset,
                                  std::uint64_t length) const {
  const auto file = ranges_.find({device, inode});
  if (file == ranges_.end()) return false;
  const FileRanges& held = file->second;
  const auto after = held.lower_bound(offset);
  // Ranges that touch do not conflict: held from 10, requested 5 to 10, gives 10 < 10, false.
  if (after != held.end() && after->first < offset + length) return true;
  if (after == held.begin()) return false;
  const auto before = std::prev(after);
  // The nearest earlier range reaches furthest, because held ranges do not overlap.
  return before->first + before->second.length > offset;
}

void RangeLockTable::add(std::uint64_t device, std::uint64_t inode, const Range& range) {
  ranges_[{device, inode}].emplace(range.offset, Held{range.length, range.owner});
}

bool RangeLockTable::remove(std::uint64_t device, std::uint64_t inode, const Range& range) {
  const auto file = ranges_.find({device, inode});
  if (file == ranges_.end()) return false;
  const auto match = file->second.find(range.offset);
  if (match == file->second.end() || match->second.length != range.length ||
      match->second.owner != range.owner) {
    return false;
  }
  file->second.erase(match);
  if (file->second.empty()) ranges_.erase(file);
  return true;
}

// The mutex is not recursive, so a caller already holding mutex() would deadlock here.
void RangeLockTable::forget_handle(std::uint64_t device, std::uint64_t inode, std::uint64_t owner) {
  const std::lock_guard guard(mutex_);
  const auto file = ranges_.find({device, inode});
  if (file == ranges_.end()) return;
  std::erase_if(file->second, [owner](const auto& entry) { return entry.second.owner == owner; });
  if (file->second.empty()) ranges_.erase(file);
}

}  // namespace os
