#pragma once
// The visible records of a filtered, ranged or distinct view: one bit per
// record (by record id) or per entry of the cursor's index (by index
// position), stamped with the table state it was built at.

#include <cstdint>
#include <span>

#include "engine/foundation/VDRArrays.h"
#include "engine/storage/tables/VDRSchema.h"

class TVDRTableData;
class TVDRIndexPosition;

class TVDRRecordBitmap {
 public:
  explicit TVDRRecordBitmap(TVDRTableData* TableData);

  int32_t Size() const { return FBitmap.Size(); }
  bool Outdated() const;
  bool IndexBased() const { return FIndexBased; }
  int32_t TableState() const { return FTableState; }
  bool Active() const { return FActive; }
  void SetActive(bool Value) { FActive = Value; }
  void SetIndexBased(bool Value) { FIndexBased = Value; }
  void SetTableState(int32_t Value) { FTableState = Value; }
  void SetSize(int32_t Bits) { FBitmap.SetSize(Bits); }

  void Clear();
  // Back to the state it was made in, for the table it was made for,
  // keeping its room: a cursor that takes its table again after a pause.
  void Reset();
  const TVDRTableData* TableData() const { return FTableData; }
  void SetAllBits() { FBitmap.SetAllBits(); }
  int64_t GetRecordCount() const { return FBitmap.NonZeroBitCount(); }

  void ShowRecord(const TVDRPageItemID& RecordID);
  void HideRecord(const TVDRPageItemID& RecordID);
  void ShowRecord(int32_t IndexID, const TVDRIndexPosition& IndexPos);
  void HideRecord(int32_t IndexID, const TVDRIndexPosition& IndexPos);
  bool IsRecordVisible(const TVDRPageItemID& RecordID) const;
  bool IsRecordVisible(int32_t IndexID, const TVDRIndexPosition& IndexPos) const;

  // 1 + the set bits before the record's bit; -1 beyond the bitmap.
  int64_t GetRecNoByRecordID(const TVDRPageItemID& RecordID) const;
  int64_t GetRecNoByIndexPos(int32_t IndexID, const TVDRIndexPosition& IndexPos) const;
  TVDRPageItemID GetRecordIDByRecNo(int64_t RecNo) const;
  void GetIndexPosByRecNo(int32_t IndexID, int64_t RecNo, TVDRIndexPosition& IndexPos) const;

  bool FindRecord(bool Restart, bool GoForward, const TVDRPageItemID& CurRecordID,
                  TVDRPageItemID& FoundRecordID) const;
  bool FindRecord(bool Restart, bool GoForward, const TVDRIndexPosition* CurIndexPos,
                  TVDRIndexPosition& FoundRecordIndexPos, int32_t IndexID) const;

  // The last record a step through an index-based bitmap landed on, with its
  // bit: the next step from that record starts there instead of looking the
  // record up in the index. Only for the same index, record and table state;
  // Clear forgets it.
  void KeepHit(int32_t IndexID, const TVDRPageItemID& RecordID, int32_t TableState, int64_t BitNo);
  // The kept bit of the record, or -1.
  int64_t KeptHitBit(int32_t IndexID, const TVDRPageItemID& RecordID, int32_t TableState) const;

  // The first set bit after Bit (from the first bit when Bit is negative).
  bool NextBit(int64_t Bit, int64_t& Found) const;
  // Bit-level access for the engines and the scan.
  void SetBit(int64_t BitNo, bool Value);
  // Sets every bit of Bits (put in order here) as SetBit does one by one.
  void SetBits(std::span<int32_t> Bits);
  bool GetBit(int64_t BitNo) const { return BitNo >= 0 && BitNo < Size() && FBitmap.GetBit(static_cast<int32_t>(BitNo)); }
  int64_t RecNoOfBit(int64_t BitNo) const;

 private:
  TVDRBitsArray FBitmap;
  TVDRTableData* FTableData;
  bool FActive = false;
  bool FIndexBased = false;
  int32_t FTableState = -1;
  struct kept_hit {
    int32_t IndexID = -1;
    TVDRPageItemID RecordID;
    int32_t TableState = -1;
    int64_t BitNo = -1;
  };
  kept_hit FHit;
};
