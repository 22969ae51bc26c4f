/*
 * Keeps a table's records in one growing array of fixed-size slots, with a bitmap in which a set
 * bit marks a deleted or never used slot. A record's ID is its slot index, carried in PageNo with
 * ItemNo 0. Adding, deleting and navigating share the first and last live index, which bound every
 * scan, and each change of data advances FTableState.
 */
#include "engine/storage/records/VDRMemoryRecordManager.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/foundation/VDRError.h"
#include "platform/rtl/Rounding.h"

TVDRMemoryRecordManager::TVDRMemoryRecordManager(int32_t RecordBufferSize, int32_t AllocRecordsBy)
    : FAllocRecordsBy(AllocRecordsBy > 0 ? AllocRecordsBy : 1) {
  FRecordBufferSize = RecordBufferSize;
  // For each byte value, the number of clear bits, that is of live records among eight slots: 0xFF
  // gives 0 and 0x05 gives 6.
  for (int b = 0; b < 256; ++b) FBitsTable[b] = static_cast<uint8_t>(8 - std::popcount(static_cast<unsigned>(b)));
}

bool TVDRMemoryRecordManager::IsLive(int64_t Index) const {
  return FRecordCount > 0 && Index >= FFirstRecordID && Index <= FLastRecordID && !IsDeleted(Index);
}

void TVDRMemoryRecordManager::SetDeleted(int64_t Index, bool Value) {
  const auto bit = static_cast<uint8_t>(1u << (Index & 7));
  if (Value)
    FDeleteFlagBuffer[Index >> 3] |= bit;
  else
    FDeleteFlagBuffer[Index >> 3] &= static_cast<uint8_t>(~bit);
}

// Walks from Index by Step, 1 or -1, to the nearest live slot and returns -1 once it leaves the
// first-to-last range.
int64_t TVDRMemoryRecordManager::LiveFrom(int64_t Index, int Step) const {
  for (; Index >= FFirstRecordID && Index <= FLastRecordID; Index += Step)
    if (!IsDeleted(Index)) return Index;
  return -1;
}

void TVDRMemoryRecordManager::Empty(int32_t) {
  FRecordBuffer = {};
  FDeleteFlagBuffer = {};
  FAllocatedRecordCount = 0;
  FRecordCount = 0;
  FFirstRecordID = FLastRecordID = 0;
  ++FTableState;
}

bool TVDRMemoryRecordManager::AddRecord(int32_t, const uint8_t* RecordBuffer, TVDRPageItemID& RecordID) {
  // Appends after the last live record; holes further down aren't refilled. Once the last record
  // is deleted, though, its index can be handed out again.
  const int64_t index = FRecordCount > 0 ? FLastRecordID + 1 : 0;
  // The index has to fit the 32-bit PageNo of a record ID.
  if (index > INT32_MAX) return false;
  try {
    if (index >= FAllocatedRecordCount) {
      const int64_t count = FAllocatedRecordCount + FAllocRecordsBy;
      // Growing may move every slot, so a pointer into the buffer doesn't outlive an add.
      FRecordBuffer.resize(static_cast<size_t>(count * FRecordBufferSize));
      // New slots start as deleted, so the spare ones aren't counted as live. Ten slots need (10 +
      // 7) / 8 = 2 bytes.
      FDeleteFlagBuffer.resize(static_cast<size_t>((count + 7) / 8), 0xff);
      // Raised only after both buffers have grown; if either allocation fails, the next add tries
      // again.
      FAllocatedRecordCount = count;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::memcpy(Slot(index), RecordBuffer, static_cast<size_t>(FRecordBufferSize));
  SetDeleted(index, false);
  FFirstRecordID = FRecordCount > 0 ? std::min(FFirstRecordID, index) : index;
  FLastRecordID = FRecordCount > 0 ? std::max(FLastRecordID, index) : index;
  ++FRecordCount;
  ++FTableState;
  RecordID = {static_cast<int32_t>(index), 0};
  return true;
}

bool TVDRMemoryRecordManager::UpdateRecord(int32_t, const uint8_t* RecordBuffer, const TVDRPageItemID& RecordID) {
  if (!IsLive(RecordID.PageNo)) return false;
  std::memcpy(Slot(RecordID.PageNo), RecordBuffer, static_cast<size_t>(FRecordBufferSize));
  ++FTableState;
  return true;
}

bool TVDRMemoryRecordManager::DeleteRecord(int32_t, const TVDRPageItemID& RecordID) {
  const int64_t index = RecordID.PageNo;
  if (!IsLive(index)) return false;
  SetDeleted(index, true);
  --FRecordCount;
  if (FRecordCount == 0) {
    FFirstRecordID = FLastRecordID = 0;
  } else {
    // The bounds must rest on live records, as navigation starts from them. Removing slot 0 when 1
    // is already deleted moves the first to 2, if that one is live.
    if (index == FFirstRecordID) FFirstRecordID = LiveFrom(index + 1, 1);
    if (index == FLastRecordID) FLastRecordID = LiveFrom(index - 1, -1);
  }
  FNoRecordsDeleted = false;
  ++FTableState;
  return true;
}

void TVDRMemoryRecordManager::PrefetchRecord(int32_t, const TVDRPageItemID& RecordID) {
  // The bound is the allocated range, not liveness: a hint for a deleted slot is harmless, but the
  // address must lie within the buffer.
  if (RecordID.PageNo < 0 || RecordID.PageNo >= FAllocatedRecordCount) return;
  const uint8_t* record = Slot(RecordID.PageNo);
  __builtin_prefetch(record);
  // The last byte too, since a record may span more than one cache line.
  __builtin_prefetch(record + FRecordBufferSize - 1);
}

void TVDRMemoryRecordManager::GetRecordBuffer(int32_t, TVDRNavigationInfo& NavigationInfo) {
  TVDRNavigationInfo& nav = NavigationInfo;
  const TVDRGetRecordMode mode = nav.GetRecordMode;
  if (FRecordCount == 0) {
    nav.GetRecordResult = grrEOF;
    return;
  }
  int64_t index = -1;
  // Before the first record only a step forward leads anywhere: going back reports grrBOF again,
  // and asking for the current record is an error. LastPosition below mirrors this.
  if (nav.FirstPosition) {
    if (mode != grmNext) {
      nav.GetRecordResult = mode == grmPrior ? grrBOF : grrError;
      return;
    }
    index = FFirstRecordID;
  } else if (nav.LastPosition) {
    if (mode != grmPrior) {
      nav.GetRecordResult = mode == grmNext ? grrEOF : grrError;
      return;
    }
    index = FLastRecordID;
  } else {
    const int64_t from = nav.RecordID.PageNo;
    if (mode == grmCurrent) {
      if (!IsLive(from)) {
        nav.GetRecordResult = grrError;
        return;
      }
      index = from;
    } else if (mode == grmNext) {
      // The starting record may have been deleted meanwhile; the scan simply goes on from its
      // index, raised to the first live one if it lies below.
      index = from >= FAllocatedRecordCount - 1 ? -1 : LiveFrom(std::max(from + 1, FFirstRecordID), 1);
      if (index < 0) {
        nav.GetRecordResult = grrEOF;
        // Remembers that the cursor ran off the end, so a following grmPrior returns the last
        // record instead of skipping it.
        nav.LastPosition = true;
        return;
      }
    } else {
      index = from < 1 ? -1 : LiveFrom(std::min(from - 1, FLastRecordID), -1);
      if (index < 0) {
        nav.GetRecordResult = grrBOF;
        nav.FirstPosition = true;
        return;
      }
    }
  }
  if (nav.RecordBuffer == nullptr) throw EVDRException(10019, "Error retrieving record");
  std::memcpy(nav.RecordBuffer, Slot(index), static_cast<size_t>(FRecordBufferSize));
  nav.RecordID = {static_cast<int32_t>(index), 0};
  nav.FirstPosition = nav.LastPosition = false;
  nav.GetRecordResult = grrOK;
}

int TVDRMemoryRecordManager::CompareRecordID(const TVDRPageItemID& RecordID1, const TVDRPageItemID& RecordID2) {
  return RecordID1.PageNo == RecordID2.PageNo ? 0 : (RecordID1.PageNo > RecordID2.PageNo ? 1 : -1);
}

int64_t TVDRMemoryRecordManager::GetApproximateRecNo(int32_t, const TVDRPageItemID& RecordID) {
  const int64_t index = RecordID.PageNo;
  if (FRecordCount == 0 || index < FFirstRecordID || index > FLastRecordID) return -1;
  if (FRecordCount == 1) return 1;
  const double offset = static_cast<double>(index - FFirstRecordID) / static_cast<double>(FRecordCount);
  return Round(offset * static_cast<double>(FLastRecordID - FFirstRecordID)) + 1;
}

// RecNo counts live records from 0, and the result is a slot index. Without deletions the two are
// equal, so no scan is needed.
int64_t TVDRMemoryRecordManager::FindRecord(int64_t RecNo) const {
  if (RecNo < 0 || RecNo > FRecordCount) return -1;
  if (FNoRecordsDeleted) return RecNo;
  int64_t sum = 0;
  for (size_t byte = 0; byte < FDeleteFlagBuffer.size(); ++byte) {
    const uint8_t flags = FDeleteFlagBuffer[byte];
    // Skips whole bytes while the wanted record lies beyond them. With a first byte of 0x05, slots
    // 0 and 2 are deleted: RecNo 6 passes over its 6 live slots, while RecNo 1 stays in it and
    // finds slot 3.
    if (sum + FBitsTable[flags] <= RecNo) {
      sum += FBitsTable[flags];
      continue;
    }
    for (int bit = 0; bit < 8; ++bit) {
      if ((flags >> bit) & 1) continue;
      if (sum == RecNo) return static_cast<int64_t>(byte) * 8 + bit;
      ++sum;
    }
  }
  return -1;
}

// Counts live slots up to and including Index, so positions start at 1, unlike FindRecord's
// numbers. With flags 0x05, slot 3 is at position 2.
int64_t TVDRMemoryRecordManager::GetTablePositionByRecordID(int64_t Index) const {
  if (Index < 0 || Index >= FAllocatedRecordCount) return -1;
  if (FNoRecordsDeleted) return Index + 1;
  int64_t count = 0;
  const int64_t lastByte = Index >> 3;
  for (int64_t byte = 0; byte < lastByte; ++byte) count += FBitsTable[FDeleteFlagBuffer[byte]];
  for (int64_t bit = 0; bit <= (Index & 7); ++bit)
    if (!((FDeleteFlagBuffer[lastByte] >> bit) & 1)) ++count;
  return count;
}
