#pragma once
// What table and database data need of a page manager: ending a session's
// page transaction and the usable bytes of a page. The page cache
// implements it.

#include <cstdint>

class TVDRPageManager;

namespace vdr {

class page_transactions {
 public:
  virtual ~page_transactions() = default;
  virtual void ApplyChanges(int32_t SessionID) = 0;
  virtual void CancelChanges(int32_t SessionID) = 0;
  virtual int32_t GetPageDataSize() const = 0;
  // The page cache behind the transactions, or nullptr: asked on every
  // index page a search reads, where a cast took longer than the look-up.
  virtual TVDRPageManager* PageCache() { return nullptr; }
};

}  // namespace vdr
