#pragma once
// Page store of the memory and temporary engines: every page number owns a
// zero-filled block of process memory that cached pages use in place.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/storage/pages/VDRPageManager.h"

class TVDRMemoryPageManager : public TVDRPageManager {
 public:
  TVDRMemoryPageManager();

  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
  void InternalAddPage(TVDRPage& Page) override;
  void InternalRemovePage(int32_t PageNo) override;
  bool InternalReadPage(TVDRPage& Page) override;
  void InternalWritePage(TVDRPage& Page) override;

  int32_t FAllocateBy = 50;
  TVDRBitsArray FAllocatedPageMap;
  std::vector<std::unique_ptr<vdr::engine_block>> FDataPtrs;
  int32_t FAllocatedPageCount = 0;
  int32_t LastAllocatedPageNo = -1;

 private:
  bool InUse(int32_t PageNo) const;
  void EnsureBlock(int32_t PageNo);
};
