#pragma once
// Records of a temporary table: appended once, never changed. The first
// records stay in a memory cache up to the table's memory share; later ones
// go through a one-record waiting page to a sealed temporary file.

#include <cstdint>
#include <memory>

#include "engine/storage/file/VDRSealedTempStream.h"
#include "engine/storage/records/VDRRecordManager.h"
#include "engine/storage/tables/VDRCursor.h"

class TVDRTemporaryRecordManager : public TVDRBaseRecordManager {
 public:
  // MemoryShare: bytes the cache may hold; negative takes a tenth of the
  // allocator's free memory at this moment.
  TVDRTemporaryRecordManager(int32_t RecordBufferSize, int32_t RecordsPerPage, int32_t AllocRecordsBy,
                             bool DisableTempFiles, int64_t MemoryShare = -1);

  void Empty(int32_t SessionID) override;
  bool AddRecord(int32_t SessionID, const uint8_t* RecordBuffer, TVDRPageItemID& RecordID) override;
  bool UpdateRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TVDRPageItemID& RecordID) override;
  bool DeleteRecord(int32_t SessionID, const TVDRPageItemID& RecordID) override;
  void GetRecordBuffer(int32_t SessionID, TVDRNavigationInfo& NavigationInfo) override;
  int CompareRecordID(const TVDRPageItemID& RecordID1, const TVDRPageItemID& RecordID2) override;
  int64_t GetApproximateRecNo(int32_t SessionID, const TVDRPageItemID& RecordID) override;

  void ReadRecord(uint8_t* Buffer, int64_t RecNo);
  void SaveTempPage();

  // Record numbers (from 0) travel as 48-bit addresses.
  static TVDRPageItemID ToRecordID(int64_t RecNo);
  static int64_t ToRecNo(const TVDRPageItemID& RecordID);

  int64_t FMaxCachedRecordCount = 0;
  int64_t FCachedRecordCount = 0;
  int64_t FAllocatedRecordCount = 0;
  int32_t FAllocRecordsBy;
  int32_t FRecordsPerPage;
  int32_t FTempPageRecordCount = 0;
  bool FDisableTempFiles;
  std::unique_ptr<vdr::sealed_temp_stream> FTempPageFile;

 private:
  void GrowCache();
  void Spill(const uint8_t* RecordBuffer);

  TVDRRecordBuffer FCache;
  TVDRRecordBuffer FTempPage;
};
