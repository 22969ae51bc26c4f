/*
 * Stores pages in 4096-byte memory blocks indexed by page number, with a bit map telling which
 * numbers are in use. Adding or reading a page points its buffer straight at the block, so changes
 * made there need no copying on write. Removing a page only clears its bit. The whole store can be
 * written to a stream and read back, which replaces the blocks and empties the shared page cache.
 */
#include "engine/storage/pages/VDRMemoryPageManager.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRStream.h"

namespace {
constexpr uint16_t kMemoryPageSize = 4096;
}

TVDRMemoryPageManager::TVDRMemoryPageManager() {
  FPageSize = kMemoryPageSize;
  // Without a header, the base class neither writes nor checks page types and states, and keeps no
  // run values for these pages.
  FPageHeaderSize = 0;
  FPageDataSize = kMemoryPageSize;
}

bool TVDRMemoryPageManager::InUse(int32_t PageNo) const {
  // The range is tested first, so GetBit is asked only about numbers the map covers.
  return PageNo >= 0 && PageNo < FAllocatedPageMap.Size() && FAllocatedPageMap.GetBit(PageNo);
}

void TVDRMemoryPageManager::EnsureBlock(int32_t PageNo) {
  if (PageNo < static_cast<int32_t>(FDataPtrs.size())) return;
  // Grows by at least FAllocateBy blocks: with 50, page 0 of an empty store makes 50 blocks and
  // page 50 makes 50 more. Blocks are held by pointer, so growth does not move those that cached
  // pages point at.
  const size_t grown = std::max(FDataPtrs.size() + FAllocateBy, static_cast<size_t>(PageNo) + 1);
  while (FDataPtrs.size() < grown) FDataPtrs.push_back(std::make_unique<vdr::engine_block>(FPageSize, true));
}

void TVDRMemoryPageManager::InternalAddPage(TVDRPage& Page) {
  int32_t pageNo = -1;
  // A clear bit up to LastAllocatedPageNo is a removed page's number and is reused; one above it
  // was never given out, so the next number in sequence is taken instead.
  if (!FAllocatedPageMap.FindBit(false, pageNo) || pageNo > LastAllocatedPageNo) {
    pageNo = LastAllocatedPageNo + 1;
    if (pageNo >= FAllocatedPageCount) {
      FAllocatedPageCount += FAllocateBy;
      FAllocatedPageMap.SetSize(FAllocatedPageCount);
    }
  }
  ++FPageCount;
  if (pageNo < FPageCount - 1 && FAllocatedPageMap.GetBit(pageNo))
    throw EVDRException(20037, "Page allocation not released");
  FAllocatedPageMap.SetBit(pageNo, true);
  EnsureBlock(pageNo);
  LastAllocatedPageNo = std::max(LastAllocatedPageNo, pageNo);
  Page.FPageNo = pageNo;
  Page.UseForeignBuffer(FDataPtrs[pageNo]->data());
}

void TVDRMemoryPageManager::InternalRemovePage(int32_t PageNo) {
  if (!InUse(PageNo)) return;
  --FPageCount;
  // The block stays in FDataPtrs for a later page of this number, and LastAllocatedPageNo does not
  // go down.
  FAllocatedPageMap.SetBit(PageNo, false);
}

bool TVDRMemoryPageManager::InternalReadPage(TVDRPage& Page) {
  // A number without a block gives false, which GetPage turns into an error; a number with a block
  // but a clear bit throws here.
  if (Page.FPageNo < 0 || Page.FPageNo >= static_cast<int32_t>(FDataPtrs.size())) return false;
  if (!InUse(Page.FPageNo)) throw EVDRException(10392, "Page allocation not released");
  Page.UseForeignBuffer(FDataPtrs[Page.FPageNo]->data());
  return true;
}

void TVDRMemoryPageManager::InternalWritePage(TVDRPage& Page) {
  if (!InUse(Page.FPageNo)) throw EVDRException(10393, "Page allocation not released");
  uint8_t* block = FDataPtrs[Page.FPageNo]->data();
  // A page has its own buffer after EnlargePageBuffer or a reload from the session's temporary
  // file. Only the first FPageSize bytes are stored, even from a larger buffer.
  if (Page.FOwnBuffer && Page.FPageBuffer != block) std::memcpy(block, Page.FPageBuffer, FPageSize);
}

void TVDRMemoryPageManager::SaveToStream(TStream& Stream) {
  const int32_t pageCount = FPageCount;
  // LoadFromStream reads these fields in the same order and widths, so both must change together.
  SaveDataToStream(&FAllocatedPageCount, 4, Stream, 10362);
  SaveDataToStream(&LastAllocatedPageNo, 4, Stream, 10363);
  SaveDataToStream(&FAllocateBy, 4, Stream, 10364);
  SaveDataToStream(&FPageSize, 2, Stream, 10365);
  SaveDataToStream(&FPageHeaderSize, 2, Stream, 10366);
  SaveDataToStream(&pageCount, 4, Stream, 10367);
  FAllocatedPageMap.SaveToStream(Stream);
  for (int32_t i = 0; i < FAllocatedPageCount; ++i) {
    // Unused numbers are written too, so each one needs a block.
    EnsureBlock(i);
    SaveDataToStream(FDataPtrs[i]->data(), FPageSize, Stream, 10368);
  }
}

void TVDRMemoryPageManager::LoadFromStream(TStream& Stream) {
  int32_t allocated = 0, last = 0, allocateBy = 0, pageCount = 0;
  uint16_t pageSize = 0, headerSize = 0;
  LoadDataFromStream(&allocated, 4, Stream, 10369);
  LoadDataFromStream(&last, 4, Stream, 10370);
  LoadDataFromStream(&allocateBy, 4, Stream, 10371);
  LoadDataFromStream(&pageSize, 2, Stream, 10372);
  LoadDataFromStream(&headerSize, 2, Stream, 10373);
  LoadDataFromStream(&pageCount, 4, Stream, 10374);
  // Counts that cannot describe this store would size blocks from noise.
  const int64_t remaining = Stream.Size() - Stream.Position();
  // The product is taken in 64 bits, as 600000 pages of 4096 bytes would overflow 32.
  if (pageSize != FPageSize || headerSize != FPageHeaderSize || allocated < 0 || allocateBy <= 0 ||
      last < -1 || last >= std::max(allocated, 1) || pageCount < 0 || pageCount > allocated ||
      static_cast<int64_t>(allocated) * FPageSize > remaining)
    throw EVDRException(10375, "Invalid memory page store");
  // Map and blocks are read into locals, so a read that throws leaves the current store unchanged.
  TVDRBitsArray map;
  map.LoadFromStream(Stream);
  std::vector<std::unique_ptr<vdr::engine_block>> blocks;
  for (int32_t i = 0; i < allocated; ++i) {
    blocks.push_back(std::make_unique<vdr::engine_block>(FPageSize, true));
    LoadDataFromStream(blocks.back()->data(), FPageSize, Stream, 10375);
  }
  // Shared pages point into the old blocks, which are freed when FDataPtrs is replaced below.
  FSharedPages.Clear();
  FHeldSharedPages = 0;
  FAllocatedPageCount = allocated;
  LastAllocatedPageNo = last;
  FAllocateBy = allocateBy;
  FPageCount = pageCount;
  FAllocatedPageMap.SetSize(map.Size());
  for (int32_t i = 0; i < map.Size(); ++i) FAllocatedPageMap.SetBit(i, map.GetBit(i));
  FDataPtrs = std::move(blocks);
}
