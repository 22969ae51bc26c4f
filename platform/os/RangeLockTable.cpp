#include "os/RangeLockTable.h"

#include <algorithm>

namespace os {

RangeLockTable& RangeLockTable::instance() {
  static RangeLockTable table;
  return table;
}

bool RangeLockTable::overlaps_any(std::uint64_t device, std::uint64_t inode, std::uint64_t offset,
                                  std::uint64_t length) const {
  const auto file = ranges_.find({device, inode});
  if (file == ranges_.end()) return false;
  return std::any_of(file->second.begin(), file->second.end(), [&](const Range& held) {
    return offset < held.offset + held.length && held.offset < offset + length;
  });
}

void RangeLockTable::add(std::uint64_t device, std::uint64_t inode, const Range& range) {
  ranges_[{device, inode}].push_back(range);
}

bool RangeLockTable::remove(std::uint64_t device, std::uint64_t inode, const Range& range) {
  const auto file = ranges_.find({device, inode});
  if (file == ranges_.end()) return false;
  auto& held = file->second;
  const auto match = std::find_if(held.begin(), held.end(), [&](const Range& r) {
    return r.offset == range.offset && r.length == range.length && r.owner == range.owner;
  });
  if (match == held.end()) return false;
  held.erase(match);
  if (held.empty()) ranges_.erase(file);
  return true;
}

void RangeLockTable::forget_handle(std::uint64_t device, std::uint64_t inode, std::uint64_t owner) {
  const std::lock_guard guard(mutex_);
  const auto file = ranges_.find({device, inode});
  if (file == ranges_.end()) return;
  std::erase_if(file->second, [owner](const Range& r) { return r.owner == owner; });
  if (file->second.empty()) ranges_.erase(file);
}

}  // namespace os
