#pragma once
// Records of a disk table: fixed-size slots on record pages, found through
// the table's record page index. A record's address (page, slot) never
// changes while the record exists.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/foundation/VDRMemoryManager.h"
#include "engine/storage/btree/VDRBTreePageIndex.h"
#include "engine/storage/pages/VDRPageManager.h"
#include "engine/storage/records/VDRFieldManager.h"
#include "engine/storage/records/VDRRecordPageFormat.h"
#include "engine/storage/records/VDRRecordManager.h"

class TVDRPage;
class TVDRPageManager;
class TVDRTableData;

// The slots of one cached page, for one operation; the page stays the
// caller's. Slot numbers count from 0.
class TVDRSmallRecordPage {
 public:
  // Inline: every record read views its page.
  TVDRSmallRecordPage(TVDRPage* Page, int32_t RecordBufferSize, int32_t MaxRecordsOnPage)
      : LPage(Page),
        FRecordBufferSize(RecordBufferSize),
        FMaxRecordsOnPage(MaxRecordsOnPage),
        FRecordDataOffset(vdr::record_page::bitmap_size(MaxRecordsOnPage)) {
    if (MaxRecordsOnPage <= 0 ||
        FRecordDataOffset + static_cast<int64_t>(MaxRecordsOnPage) * RecordBufferSize > Page->GetPageDataSize())
      RaiseTooManyRecords();
  }

  bool FindUnusedRecordSlot(int32_t& SlotNo) const;
  int32_t GetRecordCount() const;
  void AddRecord(const uint8_t* RecordBuffer, TVDRPageItemID& RecordID);
  bool UpdateRecord(const uint8_t* RecordBuffer, const TVDRPageItemID& RecordID);
  bool DeleteRecord(const TVDRPageItemID& RecordID);
  bool GetRecordBuffer(const TVDRPageItemID& RecordID, uint8_t* RecordBuffer) const;
  // The record as the page stores it, or nullptr for a free slot.
  const uint8_t* StoredRecord(const TVDRPageItemID& RecordID) const {
    return SlotUsed(RecordID.ItemNo) ? Slot(RecordID.ItemNo) : nullptr;
  }
  bool GetFirstRecordID(TVDRPageItemID& RecordID) const;
  bool GetLastRecordID(TVDRPageItemID& RecordID) const;
  bool GetNextRecordID(TVDRPageItemID& RecordID) const;
  bool GetPriorRecordID(TVDRPageItemID& RecordID) const;
  void GetRecordID(int32_t RecNoOnPage, TVDRPageItemID& RecordID) const;
  void GetRecNoOnPage(const TVDRPageItemID& RecordID, int32_t& RecNoOnPage) const;

  // Inline, as Slot: every record read asks both.
  bool SlotUsed(int32_t SlotNo) const {
    if (SlotNo < 0 || SlotNo >= FMaxRecordsOnPage) return false;
    return (LPage->GetPageData()[SlotNo / 8] >> (SlotNo % 8)) & 1;
  }

 private:
  [[noreturn]] static void RaiseTooManyRecords();
  void SetSlotUsed(int32_t SlotNo, bool Used);
  uint8_t* Slot(int32_t SlotNo) const { return LPage->GetPageData() + FRecordDataOffset + SlotNo * FRecordBufferSize; }
  // Used slot from SlotNo on, stepping by Step; -1 when none.
  int32_t ScanUsed(int32_t SlotNo, int32_t Step) const;

  TVDRPage* LPage;
  int32_t FRecordBufferSize;
  int32_t FMaxRecordsOnPage;
  int32_t FRecordDataOffset;
};

class TVDRDiskRecordManager : public TVDRBaseRecordManager {
 public:
  TVDRDiskRecordManager(TVDRPageManager* PageManager, TVDRBaseFieldManager* FieldManager, TVDRTableData* TableData);

  void Init(int32_t RecordBufferSize, int32_t DiskRecordBufferSize, int32_t FieldCount);
  void CreateRecordPageIndex();
  void LoadMetadata(TStream& Stream);
  void SaveMetadata(TStream& Stream) const;
  void LoadMostUpdated(const std::vector<uint8_t>& Buffer, int32_t& Offset);
  void SaveMostUpdated(std::vector<uint8_t>& Buffer, int32_t& Offset) const;

  void Empty(int32_t SessionID) override;
  bool AddRecord(int32_t SessionID, const uint8_t* RecordBuffer, TVDRPageItemID& RecordID) override;
  bool UpdateRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TVDRPageItemID& RecordID) override;
  bool DeleteRecord(int32_t SessionID, const TVDRPageItemID& RecordID) override;
  void GetRecordBuffer(int32_t SessionID, TVDRNavigationInfo& NavigationInfo) override;
  // Page by page: each page is fetched once for all its records, not once
  // for each step.
  bool VisitRecords(int32_t SessionID, uint8_t* RecordBuffer,
                    const std::function<void(const TVDRPageItemID&)>& Visit) override;
  int CompareRecordID(const TVDRPageItemID& RecordID1, const TVDRPageItemID& RecordID2) override;
  int64_t GetApproximateRecNo(int32_t SessionID, const TVDRPageItemID& RecordID) override;
  // A run of records on one page (the lines of one order, found by their
  // order's key) fetches the page once for all of them.
  bool VisitRecordsByID(int32_t SessionID, const std::vector<TVDRPageItemID>& Records, size_t From,
                        uint8_t* RecordBuffer, const std::function<void(size_t)>& Visit) override;
  // Only a page in memory already: its header, the slot's byte of the
  // bitmap and the record.
  void PrefetchRecord(int32_t SessionID, const TVDRPageItemID& RecordID) override;

  // Record numbers count from 1 in storage order.
  void SetRecNo(int32_t SessionID, int64_t RecNo, TVDRPageItemID& RecordID);
  void GetRecNo(int32_t SessionID, const TVDRPageItemID& RecordID, int64_t& RecNo);
  void Delete(int32_t SessionID);
  void RebuildRecordPageIndex(int32_t SessionID);
  void ValidateRecordPageIndex(int32_t SessionID);

  TVDRBTreeRecordPageIndex& RecordPageIndex() const { return *FRecordPageIndex; }
  int32_t MaxRecordsOnPage() const { return FMaxRecordsOnPage; }
  int32_t DiskRecordBufferSize() const { return FDiskRecordBufferSize; }

  int32_t FTableID = -1;
  // Owner and type of a page are checked only in files of the current format
  // whose header errors are not suppressed; the database data decides.
  bool FCheckRecordPages = true;
  // Whether the free-space map records a page as used (repair only).
  std::function<bool(int32_t PageNo)> FIsPageUsed = [](int32_t) { return true; };

 private:
  bool IsRecordPageValid(const TVDRPage& Page) const;
  TVDRSmallRecordPage View(TVDRPage* Page) const;
  // Reads the record at Nav.RecordID's page into the navigation buffer from
  // the first or last used slot (FromEnd), or the slot next to it.
  bool TakeEndRecord(int32_t SessionID, int32_t PageNo, bool Last, TVDRNavigationInfo& Nav, int32_t ErrorCode);
  void FetchFromEnd(int32_t SessionID, bool Last, TVDRNavigationInfo& Nav);
  void StepFrom(int32_t SessionID, bool Forward, TVDRNavigationInfo& Nav);
  void CopyOut(TVDRSmallRecordPage& Page, const TVDRPageItemID& RecordID, uint8_t* RecordBuffer, int32_t ErrorCode);
  // The record of a memory buffer as a page stores it: the buffer itself,
  // or its conversion in the manager's disk buffer.
  const uint8_t* AsStored(const uint8_t* RecordBuffer);
  void ReleaseAllPages(int32_t SessionID);

  TVDRPageManager* LPageManager;
  TVDRBaseFieldManager* LFieldManager;
  TVDRTableData* LTableData;
  std::unique_ptr<TVDRBTreeRecordPageIndex> FRecordPageIndex;
  int32_t FMaxRecordsOnPage = 0;
  int32_t FDiskRecordBufferSize = 0;
  // A table without BLOB fields stores a record byte for byte as it is in
  // memory: reading one is then a single copy, not one per field.
  bool FStoredAsInMemory = false;
  std::unique_ptr<vdr::engine_block> FTempDiskRecordBuffer;
  // Where the page of the last hint kept its data, for the next hint on the
  // same page: records found by key lie in runs on one page, and a look-up
  // per hint cost a third of a read. Never read through, only handed to the
  // processor's prefetch, which neither faults nor reads memory given back
  // since.
  int32_t FHintPageNo = -1;
  const uint8_t* FHintPageData = nullptr;
};
