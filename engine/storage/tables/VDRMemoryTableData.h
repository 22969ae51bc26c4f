/*
 * Implements the table interface for data that lives in process memory, so a caller such as the
 * record search reaches it through TVDRTableData like another table. A row buffer carries only a
 * handle for a BLOB value, while the bytes sit in blocks owned by FBlobs; copying a row buffer
 * therefore copies a name, not a block. The page store is a member by value and shares the table
 * object's lifetime. In a record bitmap a row is known by its page number alone.
 */
#pragma once
// A table of the in-memory database: records in a memory record manager,
// indexes in B-tree pages of a memory page store of its own, BLOB values as
// blocks named by handles in the record buffers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VDRMemoryManager.h"
#include "engine/storage/pages/VDRMemoryPageManager.h"
#include "engine/storage/records/VDRMemoryRecordManager.h"
#include "engine/storage/tables/VDRTableData.h"

class TVDRMemoryTableData : public TVDRTableData {
 public:
  TVDRMemoryTableData(TVDRDatabaseData* DatabaseData, const std::string& TableName, int32_t AllocRecordsBy);
  ~TVDRMemoryTableData() override;

  void CreateRecordManager() override;
  void CreateIndexManager(const TVDRIndexDefs& IndexDefs) override;
  void CreateTable(TVDRCursor& Cursor, const TVDRFieldDefs& FieldDefs, const TVDRIndexDefs& IndexDefs,
                   const TVDRConstraintDefs& ConstraintDefs) override;
  void DeleteTable(TVDRCursor* Cursor, bool DesignMode) override;
  void EmptyTable(TVDRCursor* Cursor) override;
  int64_t GetBitmapRecordCount(int32_t SessionID) override;
  // Works as a pair with GetRecordIDByBitmapRecNo: record {7, 0} has bit 7, and bit 7 gives {7, 0}
  // back. The item number is dropped here, so the round trip holds only for record IDs whose
  // ItemNo is 0.
  int64_t GetBitmapRecNoByRecordID(const TVDRPageItemID& RecordID) override { return RecordID.PageNo; }
  TVDRPageItemID GetRecordIDByBitmapRecNo(int64_t BitNo) override { return {static_cast<int32_t>(BitNo), 0}; }
  void WriteBLOBFieldToRecordBuffer(TVDRCursor& Cursor, int32_t FieldNo, TVDRStream& BLOBStream) override;
  void ClearBLOBFieldInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo) override;
  std::unique_ptr<TVDRStream> InternalCreateBlobStream(TVDRCursor& Cursor, bool ToInsert, int32_t FieldNo,
                                                       TVDRBLOBOpenMode OpenMode) override;
  void GetDirectBlobData(TVDRCursor& Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                         TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& BlobData) override;
  void SetDirectBlobData(TVDRCursor& Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                         TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& BlobData) override;
  void FreeDirectBlobData(TVDRCursor& Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                          TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& BlobData) override;
  bool InsertRecord(TVDRCursor& Cursor) override;
  bool DeleteRecord(TVDRCursor& Cursor) override;
  bool UpdateRecord(TVDRCursor& Cursor) override;
  void InternalSetRecNo(TVDRCursor& Cursor, int64_t RecNo) override;
  int64_t InternalGetRecNo(TVDRCursor& Cursor) override;
  int64_t InternalGetRecordCount(TVDRCursor& Cursor) override;
  int64_t LastAutoincValue(int32_t FieldNo, TVDRBaseSession* Session) override;
  std::unique_ptr<TVDRIndex> NewIndex(TVDRBaseIndexManager& IndexManager) override;

  // As a member of the derived class, this store is destroyed before the base class destructor
  // runs, so whatever the base still holds at that point must not use it.
  TVDRMemoryPageManager FMemoryPageManager;
  int32_t FAllocRecordsBy;

 private:
  TVDRMemoryRecordManager& Records(int32_t Code) const;
  // BLOB blocks: NumBlocks (32), UncompressedSize (64), compressed bytes.
  // A record buffer names its block by a 32-bit handle, 0 for none.
  uint32_t BlobHandle(const uint8_t* RecordBuffer, int32_t FieldNo) const;
  void SetBlobHandle(uint8_t* RecordBuffer, int32_t FieldNo, uint32_t Handle) const;
  // The pointer is borrowed: the block still belongs to its entry in FBlobs.
  vdr::engine_block* Block(uint32_t Handle) const;
  uint32_t StoreBlock(std::unique_ptr<vdr::engine_block> Block, int64_t Size);
  void FreeBlock(uint32_t Handle);
  bool StoredRecordHolds(const TVDRCursor& Cursor, int32_t FieldNo, uint32_t Handle) const;
  void DropFieldBlock(const TVDRCursor& Cursor, uint8_t* RecordBuffer, int32_t FieldNo);
  // Static, so it registers nothing in a table: the caller owns the new block until it moves it
  // into StoreBlock or AttachBlock.
  static std::unique_ptr<vdr::engine_block> NewBlock(int32_t NumBlocks, int64_t UncompressedSize,
                                                     int64_t CompressedSize);
  void AttachBlock(uint8_t* RecordBuffer, int32_t FieldNo, std::unique_ptr<vdr::engine_block> Data,
                   int64_t CompressedSize);
  bool FindNeighbour(TVDRCursor& Cursor, TVDRPageItemID& Neighbour, std::vector<uint8_t>& NeighbourRecord);
  void ShowOrHideInBitmap(TVDRCursor& Cursor);

  struct blob_block {
    std::unique_ptr<vdr::engine_block> Data;
    int64_t Size = 0;
  };
  // Entries own their blocks through unique_ptr. When the vector grows, the entries move but the
  // blocks keep their addresses, so a reference to an entry does not survive growth while a
  // pointer to a block does.
  std::vector<blob_block> FBlobs;
  std::vector<uint32_t> FFreeBlobHandles;
};
