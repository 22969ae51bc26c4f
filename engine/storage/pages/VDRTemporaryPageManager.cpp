/*
 * Hands out 4096-byte pages and keeps each in memory or in a temporary file, by its page number
 * alone. FAllocatedPageMap records which numbers are in use and is checked before a read, write or
 * removal. InternalAddPage chooses the place, and the other operations find it again through
 * InMemory, so FMaxMemoryPageCount must not change once pages exist.
 */
#include "engine/storage/pages/VDRTemporaryPageManager.h"

#include <algorithm>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"

namespace {
constexpr uint16_t kTemporaryPageSize = 4096;
}

TVDRTemporaryPageManager::TVDRTemporaryPageManager(bool DisableTempFiles, int64_t MemoryShare)
    : FDisableTempFiles(DisableTempFiles) {
  FPageSize = kTemporaryPageSize;
  FPageHeaderSize = 0;
  FPageDataSize = kTemporaryPageSize;
  if (MemoryShare < 0) MemoryShare = MemoryManager.GetFreeMemorySize() / 10;
  // A share of 1 MiB gives 256, so pages 0 to 255 count as memory pages and page 256 is the first
  // in the file.
  FMaxMemoryPageCount = static_cast<int32_t>(std::min<int64_t>(MemoryShare / kTemporaryPageSize, INT32_MAX));
}

bool TVDRTemporaryPageManager::Allocated(int32_t PageNo) const {
  return PageNo >= 0 && PageNo < FAllocatedPageMap.Size() && FAllocatedPageMap.GetBit(PageNo);
}

void TVDRTemporaryPageManager::MarkAllocated(int32_t PageNo) {
  FAllocatedPageCount = std::max(FAllocatedPageCount, PageNo + 1);
  // The map must cover PageNo before its bit is set.
  if (FAllocatedPageMap.Size() < FAllocatedPageCount) FAllocatedPageMap.SetSize(FAllocatedPageCount);
  FAllocatedPageMap.SetBit(PageNo, true);
  ++FPageCount;
}

vdr::sealed_temp_stream& TVDRTemporaryPageManager::File() {
  if (!FTempPageFile) FTempPageFile = std::make_unique<vdr::sealed_temp_stream>();
  return *FTempPageFile;
}

void TVDRTemporaryPageManager::InternalAddPage(TVDRPage& Page) {
  // FAllocatedPageCount is the highest number used plus one and does not fall on removal, so after
  // the limit is reached new pages go to the file even if memory pages were freed.
  if (!FDisableTempFiles && FAllocatedPageCount >= FMaxMemoryPageCount) {
    vdr::sealed_temp_stream& file = File();
    const int32_t pageNo = FAllocatedPageCount;
    MarkAllocated(pageNo);
    const int64_t needed = static_cast<int64_t>(FAllocatedPageCount) * kTemporaryPageSize;
    // Growing by half again spares a resize on most additions: page 100 needs 413696 bytes and the
    // file becomes 620544.
    if (file.Size() < needed) file.SetSize(needed * 3 / 2);
    Page.FPageNo = pageNo;
    Page.AllocPageBuffer();
    return;
  }
  FMemoryPageManager.InternalAddPage(Page);
  MarkAllocated(Page.FPageNo);
}

void TVDRTemporaryPageManager::InternalRemovePage(int32_t PageNo) {
  if (!Allocated(PageNo)) return;
  --FPageCount;
  FAllocatedPageMap.SetBit(PageNo, false);
  if (InMemory(PageNo)) FMemoryPageManager.InternalRemovePage(PageNo);
}

bool TVDRTemporaryPageManager::InternalReadPage(TVDRPage& Page) {
  if (!Allocated(Page.FPageNo)) throw EVDRException(10396, "Page allocation not released");
  if (InMemory(Page.FPageNo)) return FMemoryPageManager.InternalReadPage(Page);
  if (!FTempPageFile) throw EVDRException(30482, "Invalid pointer");
  Page.AllocPageBuffer();
  FTempPageFile->Seek(static_cast<int64_t>(Page.FPageNo) * kTemporaryPageSize, soBeginning);
  // A short read is reported as false, not thrown.
  return FTempPageFile->Read(Page.FPageBuffer, kTemporaryPageSize) == kTemporaryPageSize;
}

void TVDRTemporaryPageManager::InternalWritePage(TVDRPage& Page) {
  if (!Allocated(Page.FPageNo)) throw EVDRException(10397, "Page allocation not released");
  if (InMemory(Page.FPageNo)) {
    FMemoryPageManager.InternalWritePage(Page);
    return;
  }
  vdr::sealed_temp_stream& file = File();
  file.Seek(static_cast<int64_t>(Page.FPageNo) * kTemporaryPageSize, soBeginning);
  SaveDataToStream(Page.FPageBuffer, kTemporaryPageSize, file, 10397);
}
