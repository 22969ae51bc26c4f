/*
 * Moves BLOB values between record buffers, a table of cached values (FBlobCacheList) and the
 * pages. A memory record buffer holds the stored address and a reference into that table. Reading
 * fills an entry from the pages on demand; setting a value puts in a new entry marked Modified,
 * which WriteBlobs later stores, putting the new address into the buffer. The stored size decides
 * between an item on a shared page, chosen through FBlobPageIndex, and pages of the BLOB's own
 * with a page list. Entries must be gone before Destroy is called.
 */
#include "engine/storage/records/VDRDiskBlobManager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRCompressedBLOBStream.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRStream.h"
#include "engine/storage/pages/VDRHeldPage.h"
#include "engine/storage/pages/VDRPageHeader.h"
#include "engine/storage/pages/VDRPageManager.h"
#include "engine/storage/records/VDRBlobPageFormat.h"

namespace bp = vdr::blob_page;
namespace ph = vdr::page_header;
using vdr::get_le;
using vdr::put_le;

namespace {

// Cache references are unique in the process, so that a record buffer
// copied from another table's cursor never names an entry here.
std::atomic<uint32_t> NextCacheRef{0};

// Zero in a record buffer means that it has no entry, so it is never handed out: when the counter
// wraps from 4294967295 to 0, the loop takes 1 instead.
uint32_t NewCacheRef() {
  uint32_t ref = 0;
  while (ref == 0) ref = ++NextCacheRef;
  return ref;
}

[[noreturn]] void Damaged(int32_t PageNo) {
  throw EVDRException(20171, "Cannot find blob field. PageNo=%d", PageNo);
}

}  // namespace

// -------------------------------------------------------- TVDRSmallBlobPage

TVDRSmallBlobPage::TVDRSmallBlobPage(TVDRPage* Page) : LPage(Page) {}

uint16_t TVDRSmallBlobPage::GetBlobCount() const { return get_le<uint16_t>(LPage->GetPageData()); }

// Marks the page dirty as well. AddBlob and DeleteBlob change the item bytes first and rely on
// this call to have the whole page written.
void TVDRSmallBlobPage::SetBlobCount(uint16_t Value) {
  put_le<uint16_t>(LPage->GetPageData(), Value);
  LPage->FIsDirty = true;
}

// Item sizes come from the file: an item that would reach past the page is
// damage, not a length to follow.
int64_t TVDRSmallBlobPage::ItemSize(int32_t Offset) const {
  const int32_t dataSize = LPage->GetPageDataSize();
  // The header must lie within the page before its size field can be read.
  if (Offset + bp::kHeaderSize > dataSize) Damaged(LPage->FPageNo);
  const int64_t compressed = get_le<int64_t>(LPage->GetPageData() + Offset + bp::kCompressedSize);
  if (compressed < 0 || Offset + bp::kHeaderSize + compressed > dataSize) Damaged(LPage->FPageNo);
  return bp::kHeaderSize + compressed;
}

// Walks the items from the start, since no offsets are stored. An Index equal to the item count
// gives the offset just past the last item: with two items of 10 and 50 stored bytes, indexes 0, 1
// and 2 give 2, 34 and 106.
int32_t TVDRSmallBlobPage::BlobHeader(int32_t Index) const {
  int64_t offset = bp::kCountSize;
  for (int32_t k = 0; k < Index; ++k) offset += ItemSize(static_cast<int32_t>(offset));
  return static_cast<int32_t>(offset);
}

// Returns the byte offset of the item, not its index, or -1 when the page has no such number.
int32_t TVDRSmallBlobPage::FindItem(uint16_t ItemNo) const {
  int32_t offset = bp::kCountSize;
  for (int32_t k = 0; k < GetBlobCount(); ++k) {
    // The size is checked before the number is compared, so an offset returned from here belongs
    // to an item that lies wholly within the page. ReadBlob copies the bytes on the strength of
    // that.
    const int64_t size = ItemSize(offset);
    if (get_le<uint16_t>(LPage->GetPageData() + offset + bp::kItemNo) == ItemNo) return offset;
    offset += static_cast<int32_t>(size);
  }
  return -1;
}

// Starts at the item count, which is free as long as nothing was deleted, and searches upward from
// there, wrapping from 65534 to 0. With items 0 and 2 left after a deletion, the count 2 is taken
// and 3 is returned. A count below 65535 leaves at least one number free, so the search ends;
// 65535 itself marks large BLOBs and must not be given to an item.
uint16_t TVDRSmallBlobPage::GetNewBlobID() const {
  uint32_t candidate = GetBlobCount();
  while (candidate != bp::kLargeItemNo && FindItem(static_cast<uint16_t>(candidate)) >= 0)
    candidate = candidate == 65534 ? 0 : candidate + 1;
  if (candidate == bp::kLargeItemNo) throw EVDRException(20172, "Invalid blob field ID");
  return static_cast<uint16_t>(candidate);
}

void TVDRSmallBlobPage::AddBlob(const TVDRDiskBLOBCache& BlobCache, TVDRPageItemID& PageItemID,
                                int32_t SizeInBlobPageIndex) {
  const int32_t end = EndOffset();
  const int64_t size = bp::kHeaderSize + BlobCache.CompressedSize;
  // Checked before anything is written, so a full page is left unchanged. SizeInBlobPageIndex
  // serves the error message alone: it shows what the page index believed about this page.
  if (end + size > LPage->GetPageDataSize())
    throw EVDRException(20290,
                        "Cannot add blob. Page is full: BlobCount=%d, BlobOffset=%d, BlobSize=%d, PageDataSize=%d, "
                        "SizeInBlobPageIndex=%d",
                        static_cast<int32_t>(GetBlobCount()), end, size, LPage->GetPageDataSize(),
                        SizeInBlobPageIndex);
  // The number is chosen before the count goes up, because FindItem looks at as many items as the
  // count says and the new one has no header yet.
  const uint16_t itemNo = GetNewBlobID();
  uint8_t* item = LPage->GetPageData() + end;
  put_le<uint16_t>(item + bp::kItemNo, itemNo);
  put_le<int32_t>(item + bp::kNumBlocks, BlobCache.NumBlocks);
  put_le<int64_t>(item + bp::kCompressedSize, BlobCache.CompressedSize);
  put_le<int64_t>(item + bp::kUncompressedSize, BlobCache.UncompressedSize);
  if (BlobCache.CompressedSize > 0)
    std::memcpy(item + bp::kHeaderSize, BlobCache.BlobData.get(), static_cast<size_t>(BlobCache.CompressedSize));
  SetBlobCount(static_cast<uint16_t>(GetBlobCount() + 1));
  PageItemID = {LPage->FPageNo, itemNo};
}

// BlobSize returns the header and the stored bytes together, the same measure that WriteSmallBlob
// reports to the page index when an item is added.
void TVDRSmallBlobPage::DeleteBlob(const TVDRPageItemID& PageItemID, int32_t& BlobSize) {
  const int32_t offset = FindItem(PageItemID.ItemNo);
  if (offset < 0) throw EVDRException(20171, "Cannot find blob field");
  BlobSize = static_cast<int32_t>(ItemSize(offset));
  const int32_t end = EndOffset();
  uint8_t* data = LPage->GetPageData();
  // Closes the gap so that the items stay back to back, which the walk in FindItem needs. The
  // ranges can overlap, hence memmove. Later items change their offset but keep their number, so
  // the addresses held in other records remain valid.
  std::memmove(data + offset, data + offset + BlobSize, static_cast<size_t>(end - offset - BlobSize));
  SetBlobCount(static_cast<uint16_t>(GetBlobCount() - 1));
}

// Copies the bytes into a block of their own, so the value outlives the hold on the page. When the
// item is missing, BlobCache is left untouched.
bool TVDRSmallBlobPage::ReadBlob(TVDRDiskBLOBCache& BlobCache, const TVDRPageItemID& PageItemID) const {
  const int32_t offset = FindItem(PageItemID.ItemNo);
  if (offset < 0) return false;
  const uint8_t* item = LPage->GetPageData() + offset;
  BlobCache.NumBlocks = get_le<int32_t>(item + bp::kNumBlocks);
  BlobCache.UncompressedSize = get_le<int64_t>(item + bp::kUncompressedSize);
  BlobCache.CompressedSize = get_le<int64_t>(item + bp::kCompressedSize);
  auto [block, bytes] = TVDRPageValueCache::NewBlock(BlobCache.CompressedSize);
  std::memcpy(bytes, item + bp::kHeaderSize, static_cast<size_t>(BlobCache.CompressedSize));
  BlobCache.BlobData = std::move(block);
  BlobCache.Modified = false;
  return true;
}

// ------------------------------------------------------ TVDRDiskBlobManager

TVDRDiskBlobManager::TVDRDiskBlobManager(TVDRPageManager* PageManager, TVDRBaseRecordManager* RecordManager,
                                         TVDRBaseFieldManager* FieldManager)
    : LPageManager(PageManager),
      LRecordManager(RecordManager),
      LFieldManager(FieldManager),
      FBlobPageIndex(std::make_unique<TVDRBTreeBlobPageIndex>(PageManager)) {}

TVDRDiskBlobManager::~TVDRDiskBlobManager() = default;

// Throws while any record buffer's entry is still in the table, so the buffers have to be cleared
// or written first.
void TVDRDiskBlobManager::Destroy() {
  if (!FBlobCacheList.empty()) throw EVDRException(20150, "Blob cache not released");
}

// The stored metadata is just the root page number of the blob page index in 4 bytes; SaveMetadata
// must write the same form.
void TVDRDiskBlobManager::LoadMetadata(TStream& Stream) {
  int32_t root = -1;
  LoadDataFromStream(&root, 4, Stream, 20167);
  FBlobPageIndex->OpenIndex(root);
}

void TVDRDiskBlobManager::SaveMetadata(TStream& Stream) const {
  const int32_t root = FBlobPageIndex->FRootPageNo;
  SaveDataToStream(&root, 4, Stream, 20168);
}

void TVDRDiskBlobManager::CreateBlobPageIndex() { FBlobPageIndex->CreateIndex(-2); }

int32_t TVDRDiskBlobManager::PageDataSize() const { return LPageManager->GetPageDataSize(); }

// The test is strict, so a small BLOB fits an empty shared page with at least one byte left. With
// 4096 usable bytes, 4071 stored bytes are small (2 + 22 + 4071 = 4095) and 4072 are large.
bool TVDRDiskBlobManager::IsSmallBlob(int64_t Size) const { return bp::is_small(Size, PageDataSize()); }

bool TVDRDiskBlobManager::IsBlobField(int32_t FieldNo) const {
  return LFieldManager->FFieldDefs.GetFieldDef(FieldNo)->IsBLOB();
}

// ------------------------------------------------------ record buffer slots

TVDRPageItemID TVDRDiskBlobManager::GetBlobAddress(const uint8_t* RecordBuffer, int32_t FieldNo) const {
  const uint8_t* slot = RecordBuffer + LFieldManager->FFieldDefs.GetFieldDef(FieldNo)->FMemoryOffset;
  return {get_le<int32_t>(slot), get_le<uint16_t>(slot + 4)};
}

// Writes the 6 address bytes and leaves the cache reference behind them alone; WriteBlob still
// needs that reference afterwards to drop the entry.
void TVDRDiskBlobManager::SetBlobAddress(uint8_t* RecordBuffer, int32_t FieldNo, const TVDRPageItemID& Address) const {
  uint8_t* slot = RecordBuffer + LFieldManager->FFieldDefs.GetFieldDef(FieldNo)->FMemoryOffset;
  put_le<int32_t>(slot, Address.PageNo);
  put_le<uint16_t>(slot + 4, Address.ItemNo);
}

uint32_t TVDRDiskBlobManager::CacheRef(const uint8_t* RecordBuffer, int32_t FieldNo) const {
  return get_le<uint32_t>(RecordBuffer + LFieldManager->FFieldDefs.GetFieldDef(FieldNo)->FMemoryOffset +
                          bp::kCacheRefOffset);
}

void TVDRDiskBlobManager::SetCacheRef(uint8_t* RecordBuffer, int32_t FieldNo, uint32_t Ref) const {
  put_le<uint32_t>(RecordBuffer + LFieldManager->FFieldDefs.GetFieldDef(FieldNo)->FMemoryOffset + bp::kCacheRefOffset,
                   Ref);
}

// Returns null for reference 0 and also for one whose entry is gone, as happens when two buffers
// carry the same reference and one of them dropped it.
TVDRDiskBLOBCache* TVDRDiskBlobManager::FindBlobCache(const uint8_t* RecordBuffer, int32_t FieldNo) const {
  const auto it = FBlobCacheList.find(CacheRef(RecordBuffer, FieldNo));
  return it == FBlobCacheList.end() ? nullptr : it->second.get();
}

// Overwrites the buffer's reference without looking at the old one, so the caller must first know
// that the buffer has no entry; otherwise that entry would stay in the table with nothing naming
// it. ReadBlob checks this.
TVDRDiskBLOBCache& TVDRDiskBlobManager::CreateBlobCache(uint8_t* RecordBuffer, int32_t FieldNo) {
  const uint32_t ref = NewCacheRef();
  TVDRDiskBLOBCache& entry = *(FBlobCacheList[ref] = std::make_unique<TVDRDiskBLOBCache>());
  SetCacheRef(RecordBuffer, FieldNo, ref);
  return entry;
}

// The caller fills the entry before it replaces the record's one, so that a
// failed allocation leaves the record as it was.
void TVDRDiskBlobManager::ReplaceBlobCache(uint8_t* RecordBuffer, int32_t FieldNo,
                                           std::unique_ptr<TVDRDiskBLOBCache> Entry) {
  const uint32_t ref = NewCacheRef();
  FBlobCacheList[ref] = std::move(Entry);
  // The old entry has to go before the new reference is stored: DropBlobCache erases whatever the
  // buffer names at that moment and sets the reference to 0.
  if (FindBlobCache(RecordBuffer, FieldNo) != nullptr) DropBlobCache(RecordBuffer, FieldNo);
  SetCacheRef(RecordBuffer, FieldNo, ref);
}

// Ends the table's share of the value. Streams from ShareBlobFromRecordBuffer hold the bytes
// themselves and stay readable.
void TVDRDiskBlobManager::DropBlobCache(uint8_t* RecordBuffer, int32_t FieldNo) {
  FBlobCacheList.erase(CacheRef(RecordBuffer, FieldNo));
  SetCacheRef(RecordBuffer, FieldNo, 0);
}

// A modified entry survives unless ForceClear is set, because its bytes are not on the pages yet
// and would be lost.
void TVDRDiskBlobManager::ClearBlobInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo, bool ForceClear) {
  const TVDRDiskBLOBCache* entry = FindBlobCache(RecordBuffer, FieldNo);
  if (entry == nullptr) {
    // The buffer may carry a reference whose entry was already dropped through a copy of the
    // buffer; it is reset all the same.
    SetCacheRef(RecordBuffer, FieldNo, 0);
    return;
  }
  if (entry->Modified && !ForceClear) return;
  DropBlobCache(RecordBuffer, FieldNo);
}

// ----------------------------------------------------------- per field

void TVDRDiskBlobManager::ReadBlob(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo) {
  // An existing entry wins over the pages, since it may hold a new value that is not written yet.
  if (FindBlobCache(RecordBuffer, FieldNo) != nullptr) return;
  const TVDRPageItemID address = GetBlobAddress(RecordBuffer, FieldNo);
  // With nothing stored, no entry is made and no error raised here. Callers that need a value look
  // the entry up again and throw when it is missing.
  if (!IsStored(address)) return;
  TVDRDiskBLOBCache& entry = CreateBlobCache(RecordBuffer, FieldNo);
  try {
    InternalReadBlob(SessionID, entry, address);
  } catch (...) {
    // A half-filled entry must not stay, or the next ReadBlob would find it and take it for the
    // value.
    DropBlobCache(RecordBuffer, FieldNo);
    throw;
  }
}

// Stores a changed value and removes the one it replaces; an unmodified entry costs no page
// access. Afterwards the buffer holds the new address and no entry, so a later read goes back to
// the pages.
void TVDRDiskBlobManager::WriteBlob(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo) {
  TVDRDiskBLOBCache* entry = FindBlobCache(RecordBuffer, FieldNo);
  if (entry == nullptr || !entry->Modified) return;
  TVDRPageItemID address = GetBlobAddress(RecordBuffer, FieldNo);
  if (IsStored(address)) InternalDeleteBlob(SessionID, address);
  // An empty value takes no page: its address is page -1 with the large item number, the same mark
  // that InternalDeleteBlob leaves.
  address = entry->UncompressedSize > 0 ? InternalWriteBlob(SessionID, *entry) : TVDRPageItemID{-1, bp::kLargeItemNo};
  SetBlobAddress(RecordBuffer, FieldNo, address);
  entry->Modified = false;
  DropBlobCache(RecordBuffer, FieldNo);
}

// Frees the stored value of a field that is not null. The address in the buffer stays as it was,
// because only the local copy is reset, so the record must not be used to delete the same BLOB
// again.
void TVDRDiskBlobManager::DeleteBlob(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo) {
  if (CheckNullFlag(FieldNo, RecordBuffer)) return;
  TVDRPageItemID address = GetBlobAddress(RecordBuffer, FieldNo);
  if (IsStored(address)) InternalDeleteBlob(SessionID, address);
  // Without the flag, a later WriteBlob on this buffer does not store the value after all.
  if (TVDRDiskBLOBCache* entry = FindBlobCache(RecordBuffer, FieldNo)) entry->Modified = false;
}

void TVDRDiskBlobManager::WriteBlobs(int32_t SessionID, uint8_t* RecordBuffer) {
  for (int32_t i = 0; i < LFieldManager->FFieldDefs.GetCount(); ++i)
    if (IsBlobField(i)) WriteBlob(SessionID, RecordBuffer, i);
}

void TVDRDiskBlobManager::DeleteBlobs(int32_t SessionID, uint8_t* RecordBuffer) {
  for (int32_t i = 0; i < LFieldManager->FFieldDefs.GetCount(); ++i)
    if (IsBlobField(i)) DeleteBlob(SessionID, RecordBuffer, i);
}

// Takes over the stream's stored bytes as they are, without unpacking them. A stream that was not
// modified leaves the buffer, its entry and its null flag as they were.
void TVDRDiskBlobManager::CopyBlobFromStreamToRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo,
                                                           TVDRCompressedBLOBStream& Stream) {
  if (!Stream.FModified) return;
  auto entry = std::make_unique<TVDRDiskBLOBCache>();
  entry->NumBlocks = static_cast<int32_t>(Stream.BLOBDescriptor().NumBlocks);
  entry->UncompressedSize = Stream.BLOBDescriptor().UncompressedSize;
  entry->Modified = true;
  TStream& stored = Stream.CompressedStream();
  entry->CompressedSize = stored.Size();
  if (entry->CompressedSize > 0) {
    auto [block, bytes] = TVDRPageValueCache::NewBlock(entry->CompressedSize);
    // The stream may stand anywhere after its last use, and the whole of it is wanted.
    stored.Seek(0, soBeginning);
    LoadDataFromStream(bytes, entry->CompressedSize, stored, 20161);
    entry->BlobData = std::move(block);
  }
  ReplaceBlobCache(RecordBuffer, FieldNo, std::move(entry));
  SetNullFlag(Stream.Size() == 0, FieldNo, RecordBuffer);
}

// Takes the bytes without copying them: Owner keeps them alive for as long as the entry or any
// other holder of the value needs them. They must not change afterwards, since a large value is
// also handed to the page manager for later reads. The bytes count as not compressed, so both
// sizes are equal. A Size of zero or less makes the field null.
void TVDRDiskBlobManager::ShareBlobInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo,
                                                  std::shared_ptr<const void> Owner, const uint8_t* Data,
                                                  int64_t Size) {
  auto entry = std::make_unique<TVDRDiskBLOBCache>();
  entry->UncompressedSize = entry->CompressedSize = std::max<int64_t>(Size, 0);
  entry->Modified = true;
  if (entry->CompressedSize > 0) entry->BlobData = TVDRPageValueCache::value(std::move(Owner), Data);
  // Read before the entry is moved into the table, after which the pointer is null.
  const bool empty = entry->CompressedSize == 0;
  ReplaceBlobCache(RecordBuffer, FieldNo, std::move(entry));
  SetNullFlag(empty, FieldNo, RecordBuffer);
}

// Writes the stored bytes, still in their compressed form if they have one, at the stream's
// current position; the descriptor tells the caller how to unpack them. For a null field the
// descriptor is zeroed and the stream is not touched.
void TVDRDiskBlobManager::CopyBlobFromRecordBufferToStream(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo,
                                                           TVDRBLOBDescriptor& BLOBDescriptor, TStream& Stream) {
  if (CheckNullFlag(FieldNo, RecordBuffer)) {
    BLOBDescriptor.NumBlocks = 0;
    BLOBDescriptor.UncompressedSize = 0;
    return;
  }
  ReadBlob(SessionID, RecordBuffer, FieldNo);
  const TVDRDiskBLOBCache* entry = FindBlobCache(RecordBuffer, FieldNo);
  if (entry == nullptr) throw EVDRException(20162, "Cannot read BLOB field value");
  // An entry with a size but no bytes is refused before anything reaches the stream.
  if (entry->CompressedSize > 0 && !entry->BlobData) throw EVDRException(20161, "Pointer is nil");
  if (entry->CompressedSize > 0) SaveDataToStream(entry->BlobData.get(), entry->CompressedSize, Stream, 20161);
  BLOBDescriptor.NumBlocks = entry->NumBlocks;
  BLOBDescriptor.UncompressedSize = entry->UncompressedSize;
}

// Does the same as CopyBlobFromRecordBufferToStream without a copy: the stream returned shares the
// entry's block and remains usable after the entry is dropped. A null field gives an empty stream,
// not a null pointer.
std::unique_ptr<TVDRStream> TVDRDiskBlobManager::ShareBlobFromRecordBuffer(int32_t SessionID, uint8_t* RecordBuffer,
                                                                            int32_t FieldNo,
                                                                            TVDRBLOBDescriptor& BLOBDescriptor) {
  BLOBDescriptor.NumBlocks = 0;
  BLOBDescriptor.UncompressedSize = 0;
  if (CheckNullFlag(FieldNo, RecordBuffer)) return std::make_unique<TVDRSharedBlockStream>(nullptr, nullptr, 0);
  ReadBlob(SessionID, RecordBuffer, FieldNo);
  const TVDRDiskBLOBCache* entry = FindBlobCache(RecordBuffer, FieldNo);
  if (entry == nullptr) throw EVDRException(20162, "Cannot read BLOB field value");
  if (entry->CompressedSize > 0 && !entry->BlobData) throw EVDRException(20161, "Pointer is nil");
  BLOBDescriptor.NumBlocks = entry->NumBlocks;
  BLOBDescriptor.UncompressedSize = entry->UncompressedSize;
  const uint8_t* bytes = entry->CompressedSize > 0 ? entry->BlobData.get() : nullptr;
  return std::make_unique<TVDRSharedBlockStream>(entry->BlobData, bytes, entry->CompressedSize);
}

void TVDRDiskBlobManager::GetDirectBlobInfoFromRecordBuffer(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo,
                                                            TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor,
                                                            void*& BlobData) {
  BLOBDescriptor = {};
  BlobData = nullptr;
  if (CheckNullFlag(FieldNo, RecordBuffer)) return;
  ReadBlob(SessionID, RecordBuffer, FieldNo);
  const TVDRDiskBLOBCache* entry = FindBlobCache(RecordBuffer, FieldNo);
  if (entry == nullptr) throw EVDRException(20291, "Cannot read BLOB field value");
  BLOBDescriptor.BlockCount = entry->NumBlocks;
  BLOBDescriptor.UncompressedSize = entry->UncompressedSize;
  BLOBDescriptor.CompressedSize = entry->CompressedSize;
  // The pointer is lent, not given: it carries no share in the block, so the caller must be done
  // with it before the entry is dropped or replaced. The bytes must not be written to either,
  // because the same block may serve other readers of this BLOB through the page manager.
  BlobData = const_cast<uint8_t*>(entry->BlobData.get());
}

// Counterpart of GetDirectBlobInfoFromRecordBuffer, but the bytes are copied, so the caller keeps
// its own buffer. A compressed size of zero or less makes the field null, and BlobData is then not
// read.
void TVDRDiskBlobManager::SetDirectBlobInfoFromRecordBuffer(int32_t, uint8_t* RecordBuffer, int32_t FieldNo,
                                                            const TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor,
                                                            const void* BlobData) {
  auto entry = std::make_unique<TVDRDiskBLOBCache>();
  entry->NumBlocks = BLOBDescriptor.BlockCount;
  entry->UncompressedSize = BLOBDescriptor.UncompressedSize;
  entry->Modified = true;
  entry->CompressedSize = std::max<int64_t>(BLOBDescriptor.CompressedSize, 0);
  if (entry->CompressedSize > 0) {
    auto [block, bytes] = TVDRPageValueCache::NewBlock(entry->CompressedSize);
    std::memcpy(bytes, BlobData, static_cast<size_t>(entry->CompressedSize));
    entry->BlobData = std::move(block);
  }
  const bool empty = entry->CompressedSize == 0;
  ReplaceBlobCache(RecordBuffer, FieldNo, std::move(entry));
  SetNullFlag(empty, FieldNo, RecordBuffer);
}

// ------------------------------------------------------------- table-wide

void TVDRDiskBlobManager::Empty(int32_t SessionID) {
  // The addresses of the BLOBs are in the records, so this walk must run while the records still
  // exist. Each one is read into a buffer of its own, apart from those that cursors use.
  std::vector<uint8_t> scratch(static_cast<size_t>(LRecordManager->FRecordBufferSize));
  TVDRNavigationInfo nav;
  nav.RecordBuffer = scratch.data();
  nav.FirstPosition = true;
  nav.GetRecordMode = grmNext;
  for (LRecordManager->GetRecordBuffer(SessionID, nav); nav.GetRecordResult == grrOK;
       LRecordManager->GetRecordBuffer(SessionID, nav))
    DeleteBlobs(SessionID, scratch.data());
  // Comes after the walk, because deleting a small BLOB still reports the freed size to the index.
  FBlobPageIndex->EmptyIndex(SessionID);
}

void TVDRDiskBlobManager::Delete(int32_t SessionID) {
  Empty(SessionID);
  FBlobPageIndex->DropIndex(SessionID);
}

// ------------------------------------------------------------ stored form

void TVDRDiskBlobManager::InternalReadBlob(int32_t SessionID, TVDRDiskBLOBCache& BlobCache,
                                           const TVDRPageItemID& PageItemID) {
  if (PageItemID.ItemNo == bp::kLargeItemNo) return ReadLargeBlob(SessionID, BlobCache, PageItemID.PageNo);
  if (PageItemID.ItemNo != bp::kAmbiguousItemNo) return ReadSmallBlob(SessionID, BlobCache, PageItemID);
  // Number 255 says nothing about the kind: it can also be the number of an ordinary small item,
  // which GetNewBlobID does not skip. The guess sets which reading is tried first, and an
  // exception from it leads to the other one.
  const bool large = IsProbablyLargeBlob(SessionID, PageItemID.PageNo);
  try {
    if (large)
      ReadLargeBlob(SessionID, BlobCache, PageItemID.PageNo);
    else
      ReadSmallBlob(SessionID, BlobCache, PageItemID);
    return;
  } catch (const std::exception&) {
    // The other reading is tried; its failure is the one reported.
  }
  if (large)
    ReadSmallBlob(SessionID, BlobCache, PageItemID);
  else
    ReadLargeBlob(SessionID, BlobCache, PageItemID.PageNo);
}

TVDRPageItemID TVDRDiskBlobManager::InternalWriteBlob(int32_t SessionID, const TVDRDiskBLOBCache& BlobCache) {
  // The stored size counts here, not the uncompressed one, so a long text that packs well can
  // still go to a shared page.
  return IsSmallBlob(BlobCache.CompressedSize) ? WriteSmallBlob(SessionID, BlobCache)
                                               : WriteLargeBlob(SessionID, BlobCache);
}

void TVDRDiskBlobManager::InternalDeleteBlob(int32_t SessionID, TVDRPageItemID& PageItemID) {
  bool large = PageItemID.ItemNo == bp::kLargeItemNo;
  // Here the guess alone decides; there is no second attempt as in InternalReadBlob, since a
  // deletion changes pages.
  if (PageItemID.ItemNo == bp::kAmbiguousItemNo) large = IsProbablyLargeBlob(SessionID, PageItemID.PageNo);
  if (large)
    DeleteLargeBlob(SessionID, PageItemID.PageNo);
  else
    DeleteSmallBlob(SessionID, PageItemID);
  PageItemID = {-1, bp::kLargeItemNo};
}

void TVDRDiskBlobManager::ReadSmallBlob(int32_t SessionID, TVDRDiskBLOBCache& BlobCache,
                                        const TVDRPageItemID& PageItemID) {
  vdr::held_page page(*LPageManager, LPageManager->GetPage(SessionID, PageItemID.PageNo, bp::ptTableBlob, true));
  TVDRSmallBlobPage(page.get()).ReadBlob(BlobCache, PageItemID);
}

TVDRPageItemID TVDRDiskBlobManager::WriteSmallBlob(int32_t SessionID, const TVDRDiskBLOBCache& BlobCache) {
  // Header and bytes together: the index is asked for this much room and later told that this much
  // was taken.
  const int32_t size = static_cast<int32_t>(bp::kHeaderSize + BlobCache.CompressedSize);
  int32_t pageNo = -1;
  TVDRPage* raw = nullptr;
  if (FBlobPageIndex->FindPageForNewBlob(SessionID, size, pageNo)) {
    raw = LPageManager->GetPage(SessionID, pageNo, bp::ptTableBlob, true);
  } else {
    // A page number handed out again still carries what it held before.
    raw = LPageManager->AddPage(SessionID, bp::ptTableBlob);
    // Zeroing also sets the item count to 0, without which AddBlob would walk over leftover bytes
    // as if they were items.
    std::memset(raw->GetPageData(), 0, static_cast<size_t>(raw->GetPageDataSize()));
  }
  vdr::held_page page(*LPageManager, raw);
  const int32_t recorded = FBlobPageIndex->GetBlobPageAllocatedSpace(SessionID, page->FPageNo);
  TVDRPageItemID address;
  TVDRSmallBlobPage(page.get()).AddBlob(BlobCache, address, recorded);
  // The index is told after the item is on the page, so an exception from AddBlob leaves its
  // figure for the page unchanged.
  FBlobPageIndex->AddBlob(SessionID, size, page->FPageNo);
  return address;
}

void TVDRDiskBlobManager::DeleteSmallBlob(int32_t SessionID, const TVDRPageItemID& PageItemID) {
  vdr::held_page page(*LPageManager, LPageManager->GetPage(SessionID, PageItemID.PageNo, bp::ptTableBlob, true));
  TVDRSmallBlobPage view(page.get());
  int32_t size = 0;
  view.DeleteBlob(PageItemID, size);
  // Read while the page is still held, as the view works directly on the page's bytes. The hold
  // then ends before the page is removed.
  const bool emptied = view.GetBlobCount() == 0;
  page.reset();
  if (emptied) LPageManager->RemovePage(SessionID, PageItemID.PageNo);
  FBlobPageIndex->DeleteBlob(SessionID, size, PageItemID.PageNo);
}

// Fills the data pages first, then writes the page list, and last the link in the first page,
// because the place of the list is known only when the data is laid out. The first page therefore
// stays held to the end.
TVDRPageItemID TVDRDiskBlobManager::WriteLargeBlob(int32_t SessionID, const TVDRDiskBLOBCache& BlobCache) {
  const int32_t dataSize = PageDataSize();
  const uint8_t* bytes = BlobCache.BlobData.get();
  // Data: after the link on the first page, then whole pages. They are
  // allocated in one go: a large BLOB takes hundreds of them.
  int64_t done = std::min<int64_t>(BlobCache.CompressedSize, dataSize - bp::kFirstDataOffset);
  const int64_t wholePagesBytes = BlobCache.CompressedSize - done;
  // Rounds up. With 4096 usable bytes and 10000 stored ones, the first page takes 4064, leaving
  // 5936 for 2 more pages, so the count is 3. The last page then ends at offset 1840, where the
  // list begins. CheckLink computes the same count, so the two must change together.
  const auto dataPageCount = static_cast<int32_t>(1 + (wholePagesBytes + dataSize - 1) / dataSize);
  std::vector<vdr::held_page> held;
  held.reserve(static_cast<size_t>(dataPageCount));
  for (TVDRPage* page : LPageManager->AddPages(SessionID, bp::ptTableBlob, dataPageCount))
    held.emplace_back(*LPageManager, page);
  std::vector<int32_t> dataPages;
  dataPages.reserve(held.size());
  for (const vdr::held_page& page : held) dataPages.push_back(page->FPageNo);

  // Moving it out leaves held[0] empty, which is why the loop below starts at 1.
  vdr::held_page first = std::move(held.front());
  uint8_t* header = first->GetPageData();
  put_le<uint16_t>(header + bp::kItemNo, bp::kLargeItemNo);
  put_le<int32_t>(header + bp::kNumBlocks, BlobCache.NumBlocks);
  put_le<int64_t>(header + bp::kCompressedSize, BlobCache.CompressedSize);
  put_le<int64_t>(header + bp::kUncompressedSize, BlobCache.UncompressedSize);
  if (done > 0) std::memcpy(header + bp::kFirstDataOffset, bytes, static_cast<size_t>(done));
  int32_t endOffset = bp::kFirstDataOffset + static_cast<int32_t>(done);
  for (size_t k = 1; k < held.size(); ++k) {
    const int64_t n = std::min<int64_t>(dataSize, BlobCache.CompressedSize - done);
    std::memcpy(held[k]->GetPageData(), bytes + done, static_cast<size_t>(n));
    // Each page is let go as soon as it is filled, so a large BLOB does not keep them all held
    // while the rest is copied.
    held[k].reset();
    done += n;
    endOffset = static_cast<int32_t>(n);
  }

  // Page list: in the tail of the last data page when there is room.
  if (endOffset == dataSize) endOffset = 0;
  int32_t listPageNo = dataPages.back();
  // Offset 0 means that the last data page is full: 8160 stored bytes fill 4064 and 4096 exactly,
  // and the list gets a page of its own.
  if (endOffset == 0) {
    vdr::held_page fresh(*LPageManager, LPageManager->AddPage(SessionID, bp::ptTableBlob));
    listPageNo = fresh->FPageNo;
  }
  // Kept apart because listPageNo moves along the chain while the link must name its start.
  const int32_t startPageNo = listPageNo;
  std::vector<int32_t> otherPages(dataPages.begin() + 1, dataPages.end());
  int32_t offset = endOffset;
  size_t written = 0;
  while (true) {
    // The last data page is already among the others when the list starts in its tail, so it is
    // not added twice.
    if (listPageNo != dataPages.back()) otherPages.push_back(listPageNo);
    vdr::held_page page(*LPageManager, LPageManager->GetPage(SessionID, listPageNo, bp::ptTableBlob, true));
    // A tail of fewer than 4 bytes takes no number at all, and the list goes on at offset 0 of the
    // next page. ReadBlobDataPageList applies the same test and so skips such a tail too.
    for (; written < dataPages.size() && offset + 4 <= dataSize; ++written, offset += 4)
      put_le<int32_t>(page->GetPageData() + offset, dataPages[written]);
    page->FIsDirty = true;
    if (written == dataPages.size()) break;
    vdr::held_page next(*LPageManager, LPageManager->AddPage(SessionID, bp::ptTableBlob));
    put_le<int32_t>(page->GetPageHeader() + ph::kNextPageNo, next->FPageNo);
    listPageNo = next->FPageNo;
    offset = 0;
  }

  uint8_t* link = first->GetPageData() + bp::kLinkOffset;
  put_le<int32_t>(link + bp::kLinkStartPageNo, startPageNo);
  put_le<uint16_t>(link + bp::kLinkStartOffset, static_cast<uint16_t>(endOffset));
  put_le<int32_t>(link + bp::kLinkPageCount, static_cast<int32_t>(dataPages.size()));
  first->FIsDirty = true;
  // Nobody changes the block: once the pages are committed, it is what
  // they hold, and the next read takes it instead of reading them.
  LPageManager->KeepWrittenRunValue(SessionID, first->FPageNo, BlobCache.BlobData, BlobCache.CompressedSize,
                                    std::move(otherPages));
  return {first->FPageNo, bp::kLargeItemNo};
}

TVDRDiskBlobManager::large_link TVDRDiskBlobManager::ReadBlobHeaderAndLink(int32_t SessionID, int32_t PageNo) {
  vdr::held_page page(*LPageManager, LPageManager->GetPage(SessionID, PageNo, bp::ptTableBlob, true));
  return ReadLink(*page);
}

// Takes the fields as they stand, without a check. IsProbablyLargeBlob uses it on pages that may
// be shared ones, where these offsets hold something else, so CheckLink has to pass before the
// numbers are followed.
TVDRDiskBlobManager::large_link TVDRDiskBlobManager::ReadLink(const TVDRPage& FirstPage) {
  const uint8_t* data = FirstPage.GetPageData();
  large_link link;
  link.NumBlocks = get_le<int32_t>(data + bp::kNumBlocks);
  link.CompressedSize = get_le<int64_t>(data + bp::kCompressedSize);
  link.UncompressedSize = get_le<int64_t>(data + bp::kUncompressedSize);
  link.StartPageNo = get_le<int32_t>(data + bp::kLinkOffset + bp::kLinkStartPageNo);
  link.StartOffset = get_le<uint16_t>(data + bp::kLinkOffset + bp::kLinkStartOffset);
  link.PageCount = get_le<int32_t>(data + bp::kLinkOffset + bp::kLinkPageCount);
  return link;
}

// The page count must be what the stored size needs, so that a damaged link
// or a looping chain cannot run on.
void TVDRDiskBlobManager::CheckLink(const large_link& Link) const {
  const int32_t dataSize = PageDataSize();
  // The first page loses 32 bytes to the header and the link. With 4096 usable bytes, 4064 stored
  // bytes need 1 page and 4065 need 2.
  const int64_t firstRoom = dataSize - bp::kFirstDataOffset;
  const int64_t needed =
      Link.CompressedSize < 0 ? -1 : 1 + (std::max<int64_t>(Link.CompressedSize - firstRoom, 0) + dataSize - 1) / dataSize;
  if (Link.PageCount != needed || Link.StartOffset >= dataSize || Link.StartPageNo <= 0)
    throw EVDRException(20171, "Cannot find blob field. PageNo=%d", Link.StartPageNo);
}

TVDRDiskBlobManager::list_pages TVDRDiskBlobManager::ReadBlobDataPageList(int32_t SessionID, const large_link& Link) {
  CheckLink(Link);
  const int32_t dataSize = PageDataSize();
  list_pages pages;
  int32_t pageNo = Link.StartPageNo;
  int32_t offset = Link.StartOffset;
  // The count ends the loop, not the chain: the next page number of the last list page is read but
  // not followed.
  while (static_cast<int64_t>(pages.data.size()) < Link.PageCount) {
    // A list page can add no numbers when its tail is too short, so the pages visited are limited
    // as well as the numbers collected.
    if (pageNo <= 0 || static_cast<int64_t>(pages.list.size()) > Link.PageCount + 1) Damaged(Link.StartPageNo);
    vdr::held_page page(*LPageManager, LPageManager->GetPage(SessionID, pageNo, bp::ptTableBlob, true));
    pages.list.push_back(pageNo);
    for (; static_cast<int64_t>(pages.data.size()) < Link.PageCount && offset + 4 <= dataSize; offset += 4)
      pages.data.push_back(get_le<int32_t>(page->GetPageData() + offset));
    pageNo = get_le<int32_t>(page->GetPageHeader() + ph::kNextPageNo);
    offset = 0;
  }
  return pages;
}

// The first page stays held while the value is read, so that the value kept
// for it is the one the page's state stands for.
void TVDRDiskBlobManager::ReadLargeBlob(int32_t SessionID, TVDRDiskBLOBCache& BlobCache, int32_t PageNo) {
  vdr::held_page first(*LPageManager, LPageManager->GetPage(SessionID, PageNo, bp::ptTableBlob, true));
  const large_link link = ReadLink(*first);
  CheckLink(link);
  // A hit saves reading the list and the other data pages; the first page is read in either case.
  TVDRPageValueCache::value block = LPageManager->FindRunValue(*first, link.CompressedSize);
  if (!block) {
    block = ReadLargeBlobData(SessionID, link, PageNo);
    LPageManager->KeepRunValue(*first, block, link.CompressedSize);
  }
  // The entry is filled only now, after the last step that can throw for a damaged BLOB, so the
  // second attempt in InternalReadBlob starts with an untouched entry.
  BlobCache.NumBlocks = link.NumBlocks;
  BlobCache.UncompressedSize = link.UncompressedSize;
  BlobCache.CompressedSize = link.CompressedSize;
  BlobCache.BlobData = std::move(block);
  BlobCache.Modified = false;
}

TVDRPageValueCache::value TVDRDiskBlobManager::ReadLargeBlobData(int32_t SessionID, const large_link& Link,
                                                                 int32_t PageNo) {
  const list_pages pages = ReadBlobDataPageList(SessionID, Link);
  // The list names the first page as well, so a link that leads to another BLOB's list is noticed
  // here, before any data is copied.
  if (pages.data.front() != PageNo) Damaged(PageNo);
  const int32_t dataSize = PageDataSize();
  auto [block, bytes] = TVDRPageValueCache::NewBlock(Link.CompressedSize);
  int64_t done = 0;
  // Appends one page's share to the block, so it depends on being called in data order. The first
  // page starts at offset 32, the others at 0, and the last is cut to the bytes still wanted.
  const auto take = [&](int32_t DataPageNo, const uint8_t* Data) {
    const int32_t from = DataPageNo == PageNo && done == 0 ? bp::kFirstDataOffset : 0;
    const int64_t n = std::min<int64_t>(dataSize - from, Link.CompressedSize - done);
    if (n > 0) std::memcpy(bytes + done, Data + from, static_cast<size_t>(n));
    done += std::max<int64_t>(n, 0);
  };
  // Data pages written together lie one after the other: each such run is
  // one read.
  for (size_t i = 0; i < pages.data.size();) {
    // Counts how far the numbers rise by one: pages 10, 11, 12, 40, 41 become a read of 3 from
    // page 10 and one of 2 from page 40.
    size_t n = 1;
    while (i + n < pages.data.size() && pages.data[i + n] == pages.data[i] + static_cast<int32_t>(n)) ++n;
    LPageManager->ReadPageRun(SessionID, pages.data[i], static_cast<int32_t>(n), bp::ptTableBlob, take);
    i += n;
  }
  return block;
}

void TVDRDiskBlobManager::DeleteLargeBlob(int32_t SessionID, int32_t PageNo) {
  // The whole list is collected before the first removal, because it lies on pages that are about
  // to go.
  const list_pages pages = ReadBlobDataPageList(SessionID, ReadBlobHeaderAndLink(SessionID, PageNo));
  for (const int32_t dataPage : pages.data) LPageManager->RemovePage(SessionID, dataPage);
  for (const int32_t listPage : pages.list)
    if (listPage != pages.data.back()) LPageManager->RemovePage(SessionID, listPage);
}

bool TVDRDiskBlobManager::IsProbablyLargeBlob(int32_t SessionID, int32_t PageNo) {
  try {
    const large_link link = ReadBlobHeaderAndLink(SessionID, PageNo);
    const int64_t dataSize = PageDataSize();
    // Tests whether page count and size suit each other, more loosely than CheckLink. With 4096
    // usable bytes, 3 pages suit sizes from 4097 to 12287, so 10000 bytes pass. On a shared page
    // these fields hold other data, which will seldom match.
    return (link.PageCount - 2) * dataSize < link.CompressedSize && link.CompressedSize < link.PageCount * dataSize;
  } catch (const std::exception&) {
    // A page that cannot be read counts as not large, so InternalReadBlob tries the small form
    // first.
    return false;
  }
}
