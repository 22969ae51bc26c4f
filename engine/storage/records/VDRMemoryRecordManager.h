#pragma once
// Records of a memory table: whole record buffers in one growable array,
// with a delete flag per slot. A record's address is (slot, 0).

#include <array>
#include <cstdint>
#include <vector>

#include "engine/storage/records/VDRRecordManager.h"

class TVDRMemoryRecordManager : public TVDRBaseRecordManager {
 public:
  TVDRMemoryRecordManager(int32_t RecordBufferSize, int32_t AllocRecordsBy);

  void Empty(int32_t SessionID) override;
  bool AddRecord(int32_t SessionID, const uint8_t* RecordBuffer, TVDRPageItemID& RecordID) override;
  bool UpdateRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TVDRPageItemID& RecordID) override;
  bool DeleteRecord(int32_t SessionID, const TVDRPageItemID& RecordID) override;
  void GetRecordBuffer(int32_t SessionID, TVDRNavigationInfo& NavigationInfo) override;
  int CompareRecordID(const TVDRPageItemID& RecordID1, const TVDRPageItemID& RecordID2) override;
  int64_t GetApproximateRecNo(int32_t SessionID, const TVDRPageItemID& RecordID) override;
  void PrefetchRecord(int32_t SessionID, const TVDRPageItemID& RecordID) override;

  // Slot of the live record with RecNo (from 0) live records below it; -1
  // when there is none.
  int64_t FindRecord(int64_t RecNo) const;
  // 1-based record number of a slot; -1 beyond the array.
  int64_t GetTablePositionByRecordID(int64_t Index) const;
  bool IsLive(int64_t Index) const;
  uint8_t* Slot(int64_t Index) { return FRecordBuffer.data() + Index * FRecordBufferSize; }

  std::vector<uint8_t> FRecordBuffer;
  int64_t FAllocatedRecordCount = 0;
  int32_t FAllocRecordsBy;
  std::vector<uint8_t> FDeleteFlagBuffer;
  int64_t FFirstRecordID = 0;
  int64_t FLastRecordID = 0;
  bool FNoRecordsDeleted = true;
  std::array<uint8_t, 256> FBitsTable{};

 private:
  bool IsDeleted(int64_t Index) const { return (FDeleteFlagBuffer[Index >> 3] >> (Index & 7)) & 1; }
  void SetDeleted(int64_t Index, bool Value);
  // Next live slot from Index in the direction, or -1.
  int64_t LiveFrom(int64_t Index, int Step) const;
};
