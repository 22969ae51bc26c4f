#pragma once
// A table of the temporary database: records are appended and never changed,
// kept in memory up to the table's share and spilled beyond it; indexes live
// in a temporary page store; BLOB values are appended to one stream per
// table, each as a 20-byte descriptor and its stored bytes, or kept by
// reference when another table shares an uncompressed value it read.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/file/VDRSealedTempStream.h"
#include "engine/storage/pages/VDRTemporaryPageManager.h"
#include "engine/storage/records/VDRTemporaryRecordManager.h"
#include "engine/storage/tables/VDRTableData.h"

class TVDRTemporaryTableData : public TVDRTableData {
 public:
  TVDRTemporaryTableData(TVDRDatabaseData* DatabaseData, const std::string& TableName, int32_t AllocRecordsBy,
                         int32_t RecordsPerPage, int64_t MemoryShare = -1);
  ~TVDRTemporaryTableData() override;

  void CreateRecordManager() override;
  void CreateIndexManager(const TVDRIndexDefs& IndexDefs) override;
  void CreateTable(TVDRCursor& Cursor, const TVDRFieldDefs& FieldDefs, const TVDRIndexDefs& IndexDefs,
                   const TVDRConstraintDefs& ConstraintDefs) override;
  void DeleteTable(TVDRCursor* Cursor, bool DesignMode) override;
  void EmptyTable(TVDRCursor* Cursor) override;
  int64_t GetBitmapRecordCount(int32_t SessionID) override;
  int64_t GetBitmapRecNoByRecordID(const TVDRPageItemID& RecordID) override;
  TVDRPageItemID GetRecordIDByBitmapRecNo(int64_t BitNo) override;
  void WriteBLOBFieldToRecordBuffer(TVDRCursor& Cursor, int32_t FieldNo, TVDRStream& BLOBStream) override;
  std::unique_ptr<TVDRStream> InternalCreateBlobStream(TVDRCursor& Cursor, bool ToInsert, int32_t FieldNo,
                                                       TVDRBLOBOpenMode OpenMode) override;
  void GetDirectBlobData(TVDRCursor& Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                         TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& BlobData) override;
  void SetDirectBlobData(TVDRCursor& Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                         TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& BlobData) override;
  void FreeDirectBlobData(TVDRCursor& Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                          TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& BlobData) override;
  // Takes the value for a field stored uncompressed.
  bool ShareBlobValue(TVDRCursor& Cursor, int32_t FieldNo, std::shared_ptr<const void> Owner, const void* Data,
                      int64_t Size) override;
  bool InsertRecord(TVDRCursor& Cursor) override;
  bool DeleteRecord(TVDRCursor& Cursor) override;
  bool UpdateRecord(TVDRCursor& Cursor) override;
  void InternalSetRecNo(TVDRCursor& Cursor, int64_t RecNo) override;
  int64_t InternalGetRecNo(TVDRCursor& Cursor) override;
  int64_t InternalGetRecordCount(TVDRCursor& Cursor) override;
  std::unique_ptr<TVDRIndex> NewIndex(TVDRBaseIndexManager& IndexManager) override;

  void CreateBLOBFile();
  void DeleteBLOBFile() {
    FBLOBFile.reset();
    FSharedBlobs.clear();
  }
  TVDRTemporaryRecordManager& Records(int32_t ErrorCode) const;

  int32_t FRecordsPerPage;
  int32_t FAllocRecordsBy;
  int64_t FMemoryShare;
  std::unique_ptr<TVDRTemporaryPageManager> FTemporaryPageManager;
  std::unique_ptr<vdr::sealed_temp_stream> FBLOBFile;

 private:
  // A value held by reference; its record slot holds -(index + 1).
  struct shared_blob {
    std::shared_ptr<const void> Owner;
    const uint8_t* Data = nullptr;
    int64_t Size = 0;
  };

  int64_t BlobOffset(const uint8_t* RecordBuffer, int32_t FieldNo) const;
  // The shared value the slot names, or nullptr for an offset in the stream.
  const shared_blob* SharedBlob(int64_t Slot, int32_t ErrorCode) const;
  // Appends a descriptor and its bytes to the BLOB stream; the offset of the
  // descriptor goes into the record buffer.
  void AppendBlob(uint8_t* RecordBuffer, int32_t FieldNo, const TVDRPartialTemporaryBLOBDescriptor& Descriptor,
                  TStream* Bytes, const void* Data, int32_t PositionCode, int32_t WriteCode);
  TVDRPartialTemporaryBLOBDescriptor ReadDescriptor(int64_t Offset, int32_t PositionCode, int32_t ReadCode);

  std::vector<shared_blob> FSharedBlobs;
};
