#pragma once
// Values assembled from a run of pages (the stored bytes of a large BLOB),
// kept whole by the number of their first page and the state that page had
// when they were assembled. Every write of a page gives it a new state, in
// this process or another, so a value whose first page now shows another
// state is not the stored one any more; the page manager also drops the
// value of a page that a session of this process adds, removes or changes.
// The least recently used values leave first, within a capacity in bytes.

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>

#include "engine/foundation/VDRMemoryManager.h"

class TVDRPageValueCache {
 public:
  // The value's first byte, kept alive by whoever owns its bytes: a block
  // read from the pages, or the bytes a statement wrote.
  using value = std::shared_ptr<const uint8_t>;

  // A new block of Size bytes (at least one) as a value, and where to fill it.
  static std::pair<value, uint8_t*> NewBlock(int64_t Size);

  explicit TVDRPageValueCache(int64_t CapacityBytes) : FCapacity(CapacityBytes) {}

  // The value kept for the page in that state, of Size bytes; null when
  // none is (a value of another state or size leaves).
  value Find(int32_t PageNo, int32_t PageState, int64_t Size);
  // A value larger than a quarter of the capacity is not kept; false then.
  bool Keep(int32_t PageNo, int32_t PageState, value Value, int64_t Size);
  void Drop(int32_t PageNo);
  void Clear();

  int64_t Bytes() const { return FBytes; }
  size_t Count() const { return FByPage.size(); }
  int64_t Capacity() const { return FCapacity; }

 private:
  struct entry {
    int32_t PageNo;
    int32_t State;
    int64_t Size;
    value Value;
  };
  using entries = std::list<entry>;

  void Erase(entries::iterator Entry);

  int64_t FCapacity;
  int64_t FBytes = 0;
  entries FEntries;  // most recently used first
  std::unordered_map<int32_t, entries::iterator> FByPage;
};
