/*
 * Maps a first page number to a value through FByPage, whose iterators point into FEntries, a list
 * ordered by last use. Find moves a hit to the front, and Keep evicts from the back until the new
 * value fits. Keep, Drop and Find remove through Erase, so the list, the map and FBytes stay in
 * step.
 */
#include "engine/storage/pages/VDRPageValueCache.h"

#include <algorithm>
#include <utility>

std::pair<TVDRPageValueCache::value, uint8_t*> TVDRPageValueCache::NewBlock(int64_t Size) {
  auto block = std::make_shared<vdr::engine_block>(std::max<int64_t>(Size, 1));
  uint8_t* data = block->data();
  return {value(std::move(block), data), data};
}

TVDRPageValueCache::value TVDRPageValueCache::Find(int32_t PageNo, int32_t PageState, int64_t Size) {
  const auto found = FByPage.find(PageNo);
  if (found == FByPage.end()) return nullptr;
  const entries::iterator it = found->second;
  if (it->State != PageState || it->Size != Size) {
    Erase(it);
    return nullptr;
  }
  // Splicing relinks the node without copying it, so the iterator stored in FByPage stays valid.
  FEntries.splice(FEntries.begin(), FEntries, it);
  return it->Value;
}

bool TVDRPageValueCache::Keep(int32_t PageNo, int32_t PageState, value Value, int64_t Size) {
  // The old value leaves even when the new one is then refused.
  Drop(PageNo);
  if (!Value || Size <= 0 || Size > FCapacity / 4) return false;
  while (!FEntries.empty() && FBytes + Size > FCapacity) Erase(std::prev(FEntries.end()));
  FEntries.push_front({PageNo, PageState, Size, std::move(Value)});
  FByPage.emplace(PageNo, FEntries.begin());
  FBytes += Size;
  return true;
}

void TVDRPageValueCache::Drop(int32_t PageNo) {
  const auto found = FByPage.find(PageNo);
  if (found != FByPage.end()) Erase(found->second);
}

void TVDRPageValueCache::Clear() {
  FByPage.clear();
  FEntries.clear();
  FBytes = 0;
}

void TVDRPageValueCache::Erase(entries::iterator Entry) {
  FBytes -= Entry->Size;
  FByPage.erase(Entry->PageNo);
  FEntries.erase(Entry);
}
