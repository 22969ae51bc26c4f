#pragma once
// Page store of temporary tables and temporary indexes: the lower page
// numbers live in memory up to the store's memory share, the higher ones in
// a sealed temporary file (page n at n * 4096). File pages are not reused.

#include <cstdint>
#include <memory>

#include "engine/foundation/VDRArrays.h"
#include "engine/storage/file/VDRSealedTempStream.h"
#include "engine/storage/pages/VDRMemoryPageManager.h"

class TVDRTemporaryPageManager : public TVDRPageManager {
 public:
  // MemoryShare: bytes of pages kept in memory; negative takes a tenth of
  // the allocator's free memory at this moment.
  explicit TVDRTemporaryPageManager(bool DisableTempFiles, int64_t MemoryShare = -1);

  void InternalAddPage(TVDRPage& Page) override;
  void InternalRemovePage(int32_t PageNo) override;
  bool InternalReadPage(TVDRPage& Page) override;
  void InternalWritePage(TVDRPage& Page) override;

  int32_t FMaxMemoryPageCount = 0;
  TVDRMemoryPageManager FMemoryPageManager;
  std::unique_ptr<vdr::sealed_temp_stream> FTempPageFile;
  TVDRBitsArray FAllocatedPageMap;
  int32_t FAllocatedPageCount = 0;
  bool FDisableTempFiles;

 private:
  bool InMemory(int32_t PageNo) const { return FDisableTempFiles || PageNo < FMaxMemoryPageCount; }
  bool Allocated(int32_t PageNo) const;
  void MarkAllocated(int32_t PageNo);
  vdr::sealed_temp_stream& File();
};
