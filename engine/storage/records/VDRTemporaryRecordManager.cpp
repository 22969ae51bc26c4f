/*
 * Stores append-only records by number, the first ones in a memory cache and the rest in a
 * temporary file. AddRecord fills the cache, growing it in steps, and once the limit is reached
 * hands each record to Spill, which writes out the record waiting before it. Reads go through
 * ReadRecord, which picks cache or file by record number and flushes the waiting record before
 * touching the file. Since records are never removed singly, a record's number is fixed and gives
 * its offset directly.
 */
#include "engine/storage/records/VDRTemporaryRecordManager.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"

TVDRTemporaryRecordManager::TVDRTemporaryRecordManager(int32_t RecordBufferSize, int32_t RecordsPerPage,
                                                       int32_t AllocRecordsBy, bool DisableTempFiles,
                                                       int64_t MemoryShare)
    : FAllocRecordsBy(std::max(AllocRecordsBy, 1)),
      FRecordsPerPage(std::max(RecordsPerPage, 1)),
      FDisableTempFiles(DisableTempFiles) {
  if (RecordBufferSize <= 0) throw EVDRException(10124, "Invalid record size = 0");
  FRecordBufferSize = RecordBufferSize;
  if (MemoryShare < 0) MemoryShare = MemoryManager.GetFreeMemorySize() / 10;
  // Whole records only: a share of 1050 bytes with 100-byte records caches 10. A share smaller
  // than one record gives 0, and every record then goes to the file unless temporary files are
  // disabled.
  FMaxCachedRecordCount = MemoryShare / RecordBufferSize;
}

// The low 32 bits become PageNo and the next 16 ItemNo, so record 4294967298 (2^32 + 2) travels as
// page 2, item 1.
TVDRPageItemID TVDRTemporaryRecordManager::ToRecordID(int64_t RecNo) {
  const auto n = static_cast<uint64_t>(RecNo);
  return {static_cast<int32_t>(static_cast<uint32_t>(n)), static_cast<uint16_t>(n >> 32)};
}

// PageNo is negative for numbers whose bit 31 is set; going through uint32_t first keeps its sign
// from spreading into the upper half.
int64_t TVDRTemporaryRecordManager::ToRecNo(const TVDRPageItemID& RecordID) {
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(RecordID.PageNo)) |
                              (static_cast<uint64_t>(RecordID.ItemNo) << 32));
}

// Adds one step of records, cut to the cache limit unless temporary files are disabled. With a
// step of 100 and a limit of 250 the capacity goes 100, 200, 250. FAllocatedRecordCount changes
// only after the memory is there, so a failed allocation leaves the old capacity valid.
void TVDRTemporaryRecordManager::GrowCache() {
  int64_t grown = FAllocatedRecordCount + FAllocRecordsBy;
  if (!FDisableTempFiles) grown = std::min(grown, FMaxCachedRecordCount);
  const int64_t bytes = grown * FRecordBufferSize;
  const bool empty = FAllocatedRecordCount == 0;
  if (empty && FCache && MemoryManager.GetMemoryBufferSize(FCache.get()) >= bytes) {
    // The block kept when the table was emptied.
    FAllocatedRecordCount = grown;
    return;
  }
  if (empty) {
    FCache.reset(static_cast<uint8_t*>(MemoryManager.GetMem(bytes)));
  } else {
    // The resize may move the block, so FCache gives up the pointer first and does not free a
    // stale address later. On failure the pointer goes back, and the cached records stay owned.
    uint8_t* cache = FCache.release();
    try {
      MemoryManager.ReallocMem(cache, bytes);
    } catch (...) {
      FCache.reset(cache);
      throw;
    }
    FCache.reset(cache);
  }
  FAllocatedRecordCount = grown;
}

// Called before FRecordCount counts the new record, so SaveTempPage still computes the offset of
// the one waiting. The new record then waits in its place.
void TVDRTemporaryRecordManager::Spill(const uint8_t* RecordBuffer) {
  if (!FTempPageFile) FTempPageFile = std::make_unique<vdr::sealed_temp_stream>();
  if (!FTempPage) FTempPage.reset(static_cast<uint8_t*>(MemoryManager.AllocMem(
                      static_cast<int64_t>(FRecordsPerPage) * FRecordBufferSize)));
  SaveTempPage();
  std::memcpy(FTempPage.get(), RecordBuffer, static_cast<size_t>(FRecordBufferSize));
  FTempPageRecordCount = 1;
}

// Reports every failure, from memory or file, as false; FRecordCount is raised last, so a failed
// record gets no number.
bool TVDRTemporaryRecordManager::AddRecord(int32_t, const uint8_t* RecordBuffer, TVDRPageItemID& RecordID) {
  try {
    if (FCachedRecordCount >= FAllocatedRecordCount &&
        (FDisableTempFiles || FAllocatedRecordCount < FMaxCachedRecordCount))
      GrowCache();
    if (FCachedRecordCount < FAllocatedRecordCount) {
      // While the cache still takes records, FRecordCount equals FCachedRecordCount, so it is also
      // the cache slot.
      std::memcpy(FCache.get() + FRecordCount * FRecordBufferSize, RecordBuffer,
                  static_cast<size_t>(FRecordBufferSize));
      ++FCachedRecordCount;
    } else {
      Spill(RecordBuffer);
    }
    RecordID = ToRecordID(FRecordCount);
    ++FRecordCount;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TVDRTemporaryRecordManager::SaveTempPage() {
  if (FTempPageRecordCount == 0) return;
  if (FTempPageRecordCount > FRecordsPerPage)
    throw EVDRException(10126, "Invalid record count = %d. Limit is %d", FTempPageRecordCount, FRecordsPerPage);
  // The waiting records are the last ones counted, and the file begins with the first record past
  // the cache. With 10 cached, 13 counted and 1 waiting, it goes to file slot 13 - 10 - 1 = 2.
  const int64_t position = (FRecordCount - FMaxCachedRecordCount - FTempPageRecordCount) * FRecordBufferSize;
  if (FTempPageFile->Seek(position, soBeginning) != position)
    throw EVDRException(10128, "Cannot set stream position to %d. Position = %d, Size = %d", position,
                        FTempPageFile->Position(), FTempPageFile->Size());
  const int64_t bytes = static_cast<int64_t>(FTempPageRecordCount) * FRecordBufferSize;
  if (FTempPageFile->Write(FTempPage.get(), bytes) != bytes) throw EVDRException(10125, "Error writing to stream");
  FTempPageRecordCount = 0;
}

void TVDRTemporaryRecordManager::ReadRecord(uint8_t* Buffer, int64_t RecNo) {
  if (RecNo < 0 || RecNo >= FRecordCount) throw EVDRException(10127, "Error retrieving record");
  if (RecNo < FCachedRecordCount) {
    std::memcpy(Buffer, FCache.get() + RecNo * FRecordBufferSize, static_cast<size_t>(FRecordBufferSize));
    return;
  }
  // The wanted record may still be waiting in memory, so it is written before the file is read.
  SaveTempPage();
  const int64_t position = (RecNo - FMaxCachedRecordCount) * FRecordBufferSize;
  if (FTempPageFile->Seek(position, soBeginning) != position)
    throw EVDRException(10129, "Cannot set stream position to %d. Position = %d, Size = %d", position,
                        FTempPageFile->Position(), FTempPageFile->Size());
  const int64_t read = FTempPageFile->Read(Buffer, FRecordBufferSize);
  if (read != FRecordBufferSize)
    throw EVDRException(10130,
                        "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        position, FTempPageFile->Size(), FRecordBufferSize, read);
}

// Works out the target number first and changes the position in Nav only after the read succeeded;
// on any other result the record id and flags stay as they were. FirstPosition means before the
// first record and LastPosition after the last, so only a step inward finds a record there. An
// empty table answers grrEOF in every mode.
void TVDRTemporaryRecordManager::GetRecordBuffer(int32_t, TVDRNavigationInfo& Nav) {
  if (FRecordCount == 0) {
    Nav.GetRecordResult = grrEOF;
    return;
  }
  int64_t target = -1;
  if (Nav.FirstPosition) {
    if (Nav.GetRecordMode != grmNext) {
      Nav.GetRecordResult = Nav.GetRecordMode == grmPrior ? grrBOF : grrError;
      return;
    }
    target = 0;
  } else if (Nav.LastPosition) {
    if (Nav.GetRecordMode != grmPrior) {
      Nav.GetRecordResult = Nav.GetRecordMode == grmNext ? grrEOF : grrError;
      return;
    }
    target = FRecordCount - 1;
  } else {
    const int64_t n = ToRecNo(Nav.RecordID);
    switch (Nav.GetRecordMode) {
      case grmNext:
        if (n >= FRecordCount - 1) {
          Nav.GetRecordResult = grrEOF;
          return;
        }
        target = n + 1;
        break;
      case grmPrior:
        if (n < 1) {
          Nav.GetRecordResult = grrBOF;
          return;
        }
        target = n - 1;
        break;
      case grmCurrent:
        // ToRecNo yields 48 bits at most and so is not negative; only the upper end needs a test.
        if (n >= FRecordCount) {
          Nav.GetRecordResult = grrError;
          return;
        }
        target = n;
        break;
    }
  }
  try {
    // Without a buffer the call only moves the position.
    if (Nav.RecordBuffer != nullptr) ReadRecord(Nav.RecordBuffer, target);
  } catch (const std::exception&) {
    Nav.GetRecordResult = grrError;
    return;
  }
  Nav.RecordID = ToRecordID(target);
  Nav.FirstPosition = false;
  Nav.LastPosition = false;
  Nav.GetRecordResult = grrOK;
}

bool TVDRTemporaryRecordManager::UpdateRecord(int32_t, const uint8_t*, const TVDRPageItemID&) { return false; }

bool TVDRTemporaryRecordManager::DeleteRecord(int32_t, const TVDRPageItemID&) { return false; }

void TVDRTemporaryRecordManager::Empty(int32_t) {
  FRecordCount = 0;
  FCachedRecordCount = 0;
  // The first step's block stays for the next fill (a kept result table is
  // emptied and filled again by every statement); a grown one goes.
  if (FAllocatedRecordCount > FAllocRecordsBy) FCache.reset();
  // Capacity returns to 0 even when the block is kept, so the next AddRecord enters GrowCache,
  // which reuses the block if it is large enough.
  FAllocatedRecordCount = 0;
  FTempPageRecordCount = 0;
  FTempPageFile.reset();
}

int TVDRTemporaryRecordManager::CompareRecordID(const TVDRPageItemID& RecordID1, const TVDRPageItemID& RecordID2) {
  const int64_t a = ToRecNo(RecordID1), b = ToRecNo(RecordID2);
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Exact here, as no record is ever deleted: record 0 is number 1.
int64_t TVDRTemporaryRecordManager::GetApproximateRecNo(int32_t, const TVDRPageItemID& RecordID) {
  const int64_t n = ToRecNo(RecordID);
  return n < FRecordCount ? n + 1 : -1;
}
