/*
 * Keeps track of which records a view shows and turns their bits into record numbers and back. The
 * table data maps a record id or index position to a bit number and a bit number back to its
 * place, while the bit array does the counting and searching. Record numbers count set bits from
 * 1, so they shift when an earlier bit changes. Outdated compares the state stamped on the bitmap
 * with the table's present one, so whoever fills the bits has to stamp it too.
 */
#include "engine/storage/records/VDRRecordBitmap.h"

#include <algorithm>
#include <cstdint>

#include "engine/foundation/VDRError.h"
#include "engine/storage/btree/VDRIndex.h"
#include "engine/storage/tables/VDRTableData.h"

TVDRRecordBitmap::TVDRRecordBitmap(TVDRTableData* TableData) : FTableData(TableData) {
  if (TableData == nullptr) throw EVDRException(10425, "Nil pointer occured");
}

bool TVDRRecordBitmap::Outdated() const { return FTableState != FTableData->GetTableState(); }

// Drops the bits and the kept hit, which would otherwise point into a bitmap that is gone.
// FIndexBased and the state stamp stay as they are; Reset clears those too.
void TVDRRecordBitmap::Clear() {
  FActive = false;
  FBitmap.SetSize(0);
  FHit = {};
}

void TVDRRecordBitmap::Reset() {
  Clear();
  FIndexBased = false;
  FTableState = -1;
}

void TVDRRecordBitmap::KeepHit(int32_t IndexID, const TVDRPageItemID& RecordID, int32_t TableState, int64_t BitNo) {
  FHit = {IndexID, RecordID, TableState, BitNo};
}

// A forgotten hit holds BitNo -1, so it yields -1 even if the arguments happen to equal its
// default fields.
int64_t TVDRRecordBitmap::KeptHitBit(int32_t IndexID, const TVDRPageItemID& RecordID, int32_t TableState) const {
  const bool same = FHit.IndexID == IndexID && FHit.RecordID == RecordID && FHit.TableState == TableState;
  return same ? FHit.BitNo : -1;
}

void TVDRRecordBitmap::SetBit(int64_t BitNo, bool Value) {
  // A bit outside the bitmap is clear already.
  if (!Value && (BitNo < 0 || BitNo >= Size())) return;
  // The size is BitNo + 1 and must itself fit in 32 bits, hence the limit one below INT32_MAX.
  if (BitNo < 0 || BitNo > INT32_MAX - 1)
    throw EVDRException(10429, "Invalid bit no = %d, number of bits = %d", BitNo, Size());
  if (BitNo >= Size()) FBitmap.SetSize(static_cast<int32_t>(BitNo) + 1);
  FBitmap.SetBit(static_cast<int32_t>(BitNo), Value);
}

void TVDRRecordBitmap::SetBits(std::span<int32_t> Bits) {
  if (Bits.empty()) return;
  const auto [low, high] = std::minmax_element(Bits.begin(), Bits.end());
  // A bit out of range fails as SetBit fails, with nothing set.
  if (*low < 0 || *high > INT32_MAX - 1) SetBit(*low < 0 ? *low : *high, true);
  // One growth to the highest bit serves the whole batch: for bits 4, 90 and 7 the size becomes at
  // least 91.
  if (*high >= Size()) FBitmap.SetSize(*high + 1);
  FBitmap.SetBits(Bits);
}

// Also answers for a hidden record, with the number it would have if shown. With bits 1, 3 and 4
// set, bit 3 has two set bits up to itself and gives 1 + 2 - 1 = 2; clear bit 2 has one and gives
// 1 + 1 - 0 = 2.
int64_t TVDRRecordBitmap::RecNoOfBit(int64_t BitNo) const {
  if (BitNo < 0 || BitNo >= Size()) return -1;
  const auto bit = static_cast<int32_t>(BitNo);
  // Set bits in 0..bit, less the record's own one, are the ones before it.
  const int32_t through = FBitmap.GetBitPositionByBitNo(bit) + 1;
  return 1 + through - (FBitmap.GetBit(bit) ? 1 : 0);
}

// A record id does not say which index entry's bit to change, so an index-based bitmap is dropped
// whole and becomes inactive.
void TVDRRecordBitmap::ShowRecord(const TVDRPageItemID& RecordID) {
  if (FIndexBased) {
    Clear();
    return;
  }
  SetBit(FTableData->GetBitmapRecNoByRecordID(RecordID), true);
}

void TVDRRecordBitmap::HideRecord(const TVDRPageItemID& RecordID) {
  if (FIndexBased) {
    Clear();
    return;
  }
  SetBit(FTableData->GetBitmapRecNoByRecordID(RecordID), false);
}

void TVDRRecordBitmap::ShowRecord(int32_t IndexID, const TVDRIndexPosition& IndexPos) {
  SetBit(FTableData->GetBitmapRecNoByIndexPosition(IndexID, IndexPos), true);
}

void TVDRRecordBitmap::HideRecord(int32_t IndexID, const TVDRIndexPosition& IndexPos) {
  SetBit(FTableData->GetBitmapRecNoByIndexPosition(IndexID, IndexPos), false);
}

bool TVDRRecordBitmap::IsRecordVisible(const TVDRPageItemID& RecordID) const {
  return GetBit(FTableData->GetBitmapRecNoByRecordID(RecordID));
}

bool TVDRRecordBitmap::IsRecordVisible(int32_t IndexID, const TVDRIndexPosition& IndexPos) const {
  return GetBit(FTableData->GetBitmapRecNoByIndexPosition(IndexID, IndexPos));
}

int64_t TVDRRecordBitmap::GetRecNoByRecordID(const TVDRPageItemID& RecordID) const {
  return RecNoOfBit(FTableData->GetBitmapRecNoByRecordID(RecordID));
}

int64_t TVDRRecordBitmap::GetRecNoByIndexPos(int32_t IndexID, const TVDRIndexPosition& IndexPos) const {
  return RecNoOfBit(FTableData->GetBitmapRecNoByIndexPosition(IndexID, IndexPos));
}

// Record numbers start at 1 and bit positions at 0, so record 1 is the set bit at position 0.
TVDRPageItemID TVDRRecordBitmap::GetRecordIDByRecNo(int64_t RecNo) const {
  return FTableData->GetRecordIDByBitmapRecNo(FBitmap.GetBitNoByBitPosition(static_cast<int32_t>(RecNo - 1)));
}

void TVDRRecordBitmap::GetIndexPosByRecNo(int32_t IndexID, int64_t RecNo, TVDRIndexPosition& IndexPos) const {
  FTableData->GetIndexPositionByBitmapRecNo(IndexID, FBitmap.GetBitNoByBitPosition(static_cast<int32_t>(RecNo - 1)),
                                            IndexPos);
}

bool TVDRRecordBitmap::FindRecord(bool Restart, bool GoForward, const TVDRPageItemID& CurRecordID,
                                  TVDRPageItemID& FoundRecordID) const {
  const int64_t current = Restart ? 0 : FTableData->GetBitmapRecNoByRecordID(CurRecordID);
  int32_t found = 0;
  // Capping at Size() keeps a large record number from being cut off by the 32-bit cast. On
  // Restart the current bit is only a placeholder.
  if (!FBitmap.Find(Restart, GoForward, static_cast<int32_t>(std::min<int64_t>(current, Size())), found))
    return false;
  FoundRecordID = FTableData->GetRecordIDByBitmapRecNo(found);
  return true;
}

// Passing each found bit back in walks the set bits upward: with bits 2 and 5 set, -1 finds 2, 2
// finds 5, and 5 returns false with Found untouched.
bool TVDRRecordBitmap::NextBit(int64_t Bit, int64_t& Found) const {
  int32_t found = 0;
  if (!FBitmap.Find(Bit < 0, true, static_cast<int32_t>(std::min<int64_t>(Bit, Size())), found)) return false;
  Found = found;
  return true;
}

bool TVDRRecordBitmap::FindRecord(bool Restart, bool GoForward, const TVDRIndexPosition* CurIndexPos,
                                  TVDRIndexPosition& FoundRecordIndexPos, int32_t IndexID) const {
  // A null position counts as a restart, so it is tested before it is dereferenced.
  const int64_t current =
      Restart || CurIndexPos == nullptr ? 0 : FTableData->GetBitmapRecNoByIndexPosition(IndexID, *CurIndexPos);
  int32_t found = 0;
  if (!FBitmap.Find(Restart || CurIndexPos == nullptr, GoForward,
                    static_cast<int32_t>(std::min<int64_t>(current, Size())), found))
    return false;
  FTableData->GetIndexPositionByBitmapRecNo(IndexID, found, FoundRecordIndexPos);
  return true;
}
