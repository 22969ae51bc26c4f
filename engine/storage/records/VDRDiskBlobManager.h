#pragma once
// BLOB values of a disk table, stored in their compressed form outside the
// records: small ones several to a shared page, large ones on pages of their
// own listed in a page list. Values a cursor's record buffer reads or sets
// are held in cache entries until they are stored or dropped.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/foundation/VDRCompressedBLOBFormat.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/storage/btree/VDRBTreePageIndex.h"
#include "engine/storage/pages/VDRPageValueCache.h"
#include "engine/storage/records/VDRFieldManager.h"
#include "engine/storage/records/VDRRecordManager.h"
#include "engine/storage/tables/VDRTableData.h"

class TVDRCompressedBLOBStream;
class TVDRPage;
class TVDRPageManager;

// The stored form of one value. Its bytes are filled before the entry takes
// them and never changed afterwards, so readers may share them.
struct TVDRDiskBLOBCache {
  int32_t NumBlocks = 0;
  int64_t UncompressedSize = 0;
  bool Modified = false;
  TVDRPageValueCache::value BlobData;
  int64_t CompressedSize = 0;
};

// The items of one shared BLOB page, for one operation.
class TVDRSmallBlobPage {
 public:
  explicit TVDRSmallBlobPage(TVDRPage* Page);

  uint16_t GetBlobCount() const;
  void SetBlobCount(uint16_t Value);
  // Offset of the Index-th item's header in the data area.
  int32_t BlobHeader(int32_t Index) const;
  int32_t BlobData(int32_t Index) const { return BlobHeader(Index) + 22; }
  uint16_t GetNewBlobID() const;
  void AddBlob(const TVDRDiskBLOBCache& BlobCache, TVDRPageItemID& PageItemID, int32_t SizeInBlobPageIndex);
  void DeleteBlob(const TVDRPageItemID& PageItemID, int32_t& BlobSize);
  // False when the page has no item of that number.
  bool ReadBlob(TVDRDiskBLOBCache& BlobCache, const TVDRPageItemID& PageItemID) const;
  // End of the last item.
  int32_t EndOffset() const { return BlobHeader(GetBlobCount()); }

 private:
  int32_t FindItem(uint16_t ItemNo) const;
  int64_t ItemSize(int32_t Offset) const;

  TVDRPage* LPage;
};

class TVDRDiskBlobManager {
 public:
  TVDRDiskBlobManager(TVDRPageManager* PageManager, TVDRBaseRecordManager* RecordManager,
                      TVDRBaseFieldManager* FieldManager);
  TVDRDiskBlobManager(const TVDRDiskBlobManager&) = delete;
  TVDRDiskBlobManager& operator=(const TVDRDiskBlobManager&) = delete;
  ~TVDRDiskBlobManager();

  // Raises 20150 while cache entries remain; the destructor drops them.
  void Destroy();
  void LoadMetadata(TStream& Stream);
  void SaveMetadata(TStream& Stream) const;
  void CreateBlobPageIndex();

  void ReadBlob(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo);
  void WriteBlob(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo);
  void DeleteBlob(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo);
  void WriteBlobs(int32_t SessionID, uint8_t* RecordBuffer);
  void DeleteBlobs(int32_t SessionID, uint8_t* RecordBuffer);

  // Stream is the compressed BLOB stream a cursor wrote; its modified flag
  // says whether there is anything to take.
  void CopyBlobFromStreamToRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo, TVDRCompressedBLOBStream& Stream);
  // Size bytes at Data, which Owner keeps alive and nobody changes, as the
  // field's new stored form, without a copy (an uncompressed field's).
  void ShareBlobInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo, std::shared_ptr<const void> Owner,
                               const uint8_t* Data, int64_t Size);
  void CopyBlobFromRecordBufferToStream(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo,
                                        TVDRBLOBDescriptor& BLOBDescriptor, TStream& Stream);
  // The stored form of the field's value as a stream that shares the cache
  // entry's block (empty for null); fills the descriptor's sizes.
  std::unique_ptr<TVDRStream> ShareBlobFromRecordBuffer(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo,
                                                        TVDRBLOBDescriptor& BLOBDescriptor);
  void ClearBlobInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo, bool ForceClear);
  void FreeBlobCache(uint8_t* RecordBuffer, int32_t FieldNo, bool ForceClear) {
    ClearBlobInRecordBuffer(RecordBuffer, FieldNo, ForceClear);
  }
  // The data stays owned by the cache entry.
  void GetDirectBlobInfoFromRecordBuffer(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo,
                                         TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& BlobData);
  void SetDirectBlobInfoFromRecordBuffer(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo,
                                         const TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor,
                                         const void* BlobData);

  void Empty(int32_t SessionID);
  void Delete(int32_t SessionID);

  TVDRPageItemID GetBlobAddress(const uint8_t* RecordBuffer, int32_t FieldNo) const;
  TVDRDiskBLOBCache* FindBlobCache(const uint8_t* RecordBuffer, int32_t FieldNo) const;
  bool IsSmallBlob(int64_t Size) const;
  size_t CacheEntryCount() const { return FBlobCacheList.size(); }
  TVDRBTreeBlobPageIndex& BlobPageIndex() const { return *FBlobPageIndex; }

  // Stored form by address, for the table data and repair.
  void InternalReadBlob(int32_t SessionID, TVDRDiskBLOBCache& BlobCache, const TVDRPageItemID& PageItemID);
  TVDRPageItemID InternalWriteBlob(int32_t SessionID, const TVDRDiskBLOBCache& BlobCache);
  void InternalDeleteBlob(int32_t SessionID, TVDRPageItemID& PageItemID);

 private:
  struct list_pages {
    std::vector<int32_t> data;  // data pages in data order
    std::vector<int32_t> list;  // pages holding the list
  };
  struct large_link {
    int32_t NumBlocks = 0;
    int64_t CompressedSize = 0;
    int64_t UncompressedSize = 0;
    int32_t StartPageNo = -1;
    uint16_t StartOffset = 0;
    int32_t PageCount = 0;
  };

  void SetBlobAddress(uint8_t* RecordBuffer, int32_t FieldNo, const TVDRPageItemID& Address) const;
  uint32_t CacheRef(const uint8_t* RecordBuffer, int32_t FieldNo) const;
  void SetCacheRef(uint8_t* RecordBuffer, int32_t FieldNo, uint32_t Ref) const;
  TVDRDiskBLOBCache& CreateBlobCache(uint8_t* RecordBuffer, int32_t FieldNo);
  void ReplaceBlobCache(uint8_t* RecordBuffer, int32_t FieldNo, std::unique_ptr<TVDRDiskBLOBCache> Entry);
  void DropBlobCache(uint8_t* RecordBuffer, int32_t FieldNo);
  int32_t PageDataSize() const;
  bool IsBlobField(int32_t FieldNo) const;
  static bool IsStored(const TVDRPageItemID& Address) { return Address.PageNo != 0 && Address.PageNo != -1; }

  void ReadSmallBlob(int32_t SessionID, TVDRDiskBLOBCache& BlobCache, const TVDRPageItemID& PageItemID);
  void ReadLargeBlob(int32_t SessionID, TVDRDiskBLOBCache& BlobCache, int32_t PageNo);
  TVDRPageItemID WriteSmallBlob(int32_t SessionID, const TVDRDiskBLOBCache& BlobCache);
  TVDRPageItemID WriteLargeBlob(int32_t SessionID, const TVDRDiskBLOBCache& BlobCache);
  void DeleteSmallBlob(int32_t SessionID, const TVDRPageItemID& PageItemID);
  void DeleteLargeBlob(int32_t SessionID, int32_t PageNo);
  large_link ReadBlobHeaderAndLink(int32_t SessionID, int32_t PageNo);
  static large_link ReadLink(const TVDRPage& FirstPage);
  TVDRPageValueCache::value ReadLargeBlobData(int32_t SessionID, const large_link& Link, int32_t PageNo);
  void CheckLink(const large_link& Link) const;
  list_pages ReadBlobDataPageList(int32_t SessionID, const large_link& Link);
  bool IsProbablyLargeBlob(int32_t SessionID, int32_t PageNo);

  TVDRPageManager* LPageManager;
  TVDRBaseRecordManager* LRecordManager;
  TVDRBaseFieldManager* LFieldManager;
  std::map<uint32_t, std::unique_ptr<TVDRDiskBLOBCache>> FBlobCacheList;
  std::unique_ptr<TVDRBTreeBlobPageIndex> FBlobPageIndex;
};
