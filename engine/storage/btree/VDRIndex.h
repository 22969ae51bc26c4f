#pragma once
// The index interface the table data works through; the B-tree record index
// implements it.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/records/VDRRecordManager.h"
#include "engine/storage/tables/VDRSchema.h"

class TVDRCursor;
class TVDRBaseIndexManager;
class TVDRRecordBitmap;
class TVDRScanSearchCondition;
class TVDRIndexPositionCache;

// Where an entry stands in an index; its content is the index's.
class TVDRIndexPosition {
 public:
  virtual ~TVDRIndexPosition() = default;
};

// A record found, with the bytes that place it in an index's order.
struct TVDROrderedRecord {
  TVDRPageItemID RecordID;
  std::vector<uint8_t> Key;
};

// State of one range scan; its content is the index's.
class TVDRIndexSearchInfo {
 public:
  virtual ~TVDRIndexSearchInfo() = default;
  // The cursor's recent index positions, valid for TableState: a search
  // resumed from a record takes that record's position from there when it
  // is kept, and keeps each hit's position there. Null: no cache.
  TVDRIndexPositionCache* PositionCache = nullptr;
  int32_t TableState = -1;
};

class TVDRIndex {
 public:
  explicit TVDRIndex(TVDRBaseIndexManager* IndexManager) : FIndexManager(IndexManager) {}
  TVDRIndex(const TVDRIndex&) = delete;
  TVDRIndex& operator=(const TVDRIndex&) = delete;
  virtual ~TVDRIndex() = default;

  // Builds the index over the table's records; the base keeps a copy of the
  // definition.
  virtual void CreateIndex(TVDRCursor* Cursor, const TVDRIndexDef& aIndexDef);
  virtual void DropIndex(int32_t SessionID) = 0;
  virtual void EmptyIndex(int32_t SessionID) = 0;
  virtual void OpenIndex(const TVDRIndexDef& aIndexDef);
  virtual void RebuildTemporaryIndex(TVDRCursor* Cursor) = 0;
  virtual void GetRecordBuffer(int32_t SessionID, TVDRNavigationInfo& NavigationInfo,
                               TVDRIndexPositionCache* IndexPositionCache, int32_t TableState) = 0;
  // As GetRecordBuffer when the record to step from no longer exists.
  virtual void GetClosestRecordBuffer(int32_t SessionID, TVDRNavigationInfo& NavigationInfo,
                                      TVDRIndexPositionCache* IndexPositionCache, int32_t TableState) = 0;
  virtual std::unique_ptr<TVDRIndexPosition> CreateIndexPosition() = 0;
  virtual bool GetIndexPosition(int32_t SessionID, const TVDRPageItemID& RecordID, const uint8_t* RecordBuffer,
                                TVDRIndexPosition& IndexPosition) = 0;
  virtual int CompareRecordPositionsInIndex(const TVDRIndexPosition& RecordPosition1,
                                            const TVDRIndexPosition& RecordPosition2) = 0;
  virtual int64_t GetRecNoByRecordID(int32_t SessionID, const TVDRPageItemID& RecordID,
                                     const uint8_t* RecordBuffer) = 0;
  virtual TVDRPageItemID GetRecordIDByRecNo(int32_t SessionID, int64_t RecNo) = 0;
  virtual void ApplyDistinctToRecordBitmap(int32_t SessionID, TVDRRecordBitmap& Bitmap,
                                           int32_t DistinctFieldCount) = 0;
  virtual std::unique_ptr<TVDRIndexSearchInfo> CreateSearchInfo() = 0;
  // Next entry of the range [Start, End] in the direction, from the range's
  // beginning when Restart, else from the entry of RecordID and the record
  // in RecordBuffer; a null condition leaves that end open. A hit leaves its
  // record id and at least its key fields in RecordBuffer. With Restart, or
  // once the search has started, RecordBuffer may be null: the hit's record
  // is not read.
  virtual bool FindRecord(int32_t SessionID, bool Restart, bool GoForward, const TVDRScanSearchCondition* StartCondition,
                          const TVDRScanSearchCondition* EndCondition, uint8_t* RecordBuffer,
                          TVDRPageItemID& RecordID, TVDRIndexSearchInfo& SearchInfo) = 0;
  // Appends the record ids of the entries whose key equals Key's (its
  // KeyFieldCount leading fields, as an equality search compares), in index
  // order; Single: the first one only. No record is read. Near: where the
  // previous key of the same caller's batch was found (empty at first, and
  // valid only while the index does not change); a key on the same leaf is
  // found there without a descent.
  virtual void AppendEqualKeys(int32_t SessionID, const TVDRScanSearchCondition& Key, bool Single,
                               std::vector<TVDRPageItemID>& Found, TVDRIndexPosition& Near);
  // The Near of a batch of AppendEqualKeys: it may hold what the index read
  // for one key for the next one, so it goes before the index changes.
  virtual std::unique_ptr<TVDRIndexPosition> CreateLookUpPosition() { return CreateIndexPosition(); }
  // AppendEqualKeys of one key alone, from an empty Near.
  virtual void AppendKeyRun(int32_t SessionID, const TVDRScanSearchCondition& Key, bool Single,
                            std::vector<TVDRPageItemID>& Found) {
    AppendEqualKeys(SessionID, Key, Single, Found, *CreateLookUpPosition());
  }
  // Where the last hit FindRecord gave with this search stands in the index,
  // when the search keeps it; nullptr when the caller must ask
  // GetIndexPosition.
  virtual const TVDRIndexPosition* FoundPosition(const TVDRIndexSearchInfo&) const { return nullptr; }
  // Whether the key of the last hit FindRecord gave with this search holds
  // the field not null and its stored bytes start with Bytes; false also
  // when the key does not hold that many bytes of the field.
  virtual bool FoundKeyStartsWith(const TVDRIndexSearchInfo&, int32_t /*FieldNo*/, const uint8_t* /*Bytes*/,
                                  size_t /*Size*/) const {
    return false;
  }
  virtual int CompareRecordBuffersByIndex(const uint8_t* Buffer1, const uint8_t* Buffer2,
                                          int32_t IndexFieldCount) = 0;
  // Whether the records alone tell where the index keeps their entries (by
  // the keys OrderKey makes, then the record ids); else only positions in
  // the index do.
  virtual bool OrdersByKey() const { return false; }
  // With OrdersByKey: the key of the record as OrderRecords compares it.
  virtual void OrderKey(const uint8_t* /*RecordBuffer*/, std::vector<uint8_t>& /*Key*/) {}
  // With OrdersByKey: Records, each with its OrderKey, into the order of
  // their entries in the index.
  virtual void OrderRecords(std::vector<TVDROrderedRecord>& /*Records*/) {}
  virtual int CompareConditions(const TVDRScanSearchCondition& Condition1,
                                const TVDRScanSearchCondition& Condition2) = 0;
  virtual int64_t GetApproxRangeRecordCount(int32_t SessionID, int64_t TableRecordCount,
                                            const TVDRScanSearchCondition* RangeCondition1,
                                            const TVDRScanSearchCondition* RangeCondition2) = 0;
  virtual bool CanInsertRecord(int32_t SessionID, const uint8_t* RecordBuffer) = 0;
  virtual bool CanUpdateRecord(int32_t SessionID, const uint8_t* OldRecordBuffer,
                               const uint8_t* NewRecordBuffer) = 0;
  virtual void InsertRecord(TVDRCursor* Cursor) = 0;
  virtual void DeleteRecord(TVDRCursor* Cursor) = 0;
  virtual void UpdateRecord(TVDRCursor* Cursor, bool BeforeNewRecordIsStored) = 0;
  virtual int32_t GetMaxEntriesPerPage() = 0;
  virtual void GetRecordIDByIndexPosition(int32_t SessionID, const TVDRIndexPosition& IndexPos,
                                          TVDRPageItemID& RecordID) = 0;
  // Bit numbers of index positions in an index-based record bitmap.
  virtual int64_t GetBitNoByIndexPosition(const TVDRIndexPosition& IndexPos) = 0;
  virtual void GetIndexPositionByBitNo(int64_t BitNo, TVDRIndexPosition& IndexPos) = 0;
  // Bytes of one entry: short key plus record reference (for the scan cost).
  virtual int32_t GetEntrySize() = 0;
  // From KeepDescents(true) to KeepDescents(false) one record search runs
  // under the table's lock: the index may give a descent to a condition's
  // key again from one it made to the same key in between (a range's
  // estimate and then its scan). Switched off, nothing is kept.
  virtual void KeepDescents(bool /*Keep*/) {}
  // Root page as the index left it (kept in the definition).
  virtual int32_t GetRootPageNo() { return FIndexDef ? FIndexDef->FRootPageNo : -1; }

  std::unique_ptr<TVDRIndexDef> FIndexDef;
  TVDRBaseIndexManager* FIndexManager;

 protected:
  void KeepDefinition(const TVDRIndexDef& aIndexDef);
};
