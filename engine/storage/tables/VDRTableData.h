#pragma once
// One open table, shared by every cursor that has it open in one database:
// its managers, navigation in physical or index order, record numbers,
// filtered views through record bitmaps, Locate and FindKey. The disk,
// memory and temporary engines derive from it and supply the storage.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/foundation/VDRCompress.h"
#include "engine/storage/btree/VDRIndexManager.h"
#include "engine/storage/records/VDRFieldManager.h"
#include "engine/storage/records/VDRRecordManager.h"
#include "engine/storage/tables/VDRConstraintManager.h"
#include "engine/storage/tables/VDRCursor.h"
#include "engine/storage/tables/VDRScanCondition.h"

class TVDRDatabaseData;
class TVDRStream;
namespace vdr {
class page_transactions;
class record_search;
// A field's new name, by the field's number.
struct field_rename {
  int32_t FieldNo;
  std::string Name;
};
// The order records are visited in: the view's own, or any.
enum class visit_order { shown, any };
}

// A BLOB value as one memory block, for copies between cursors.
struct TVDRPartialTemporaryBLOBDescriptor {
  int32_t BlockCount = 0;
  int64_t UncompressedSize = 0;
  int64_t CompressedSize = 0;
};

// One record search: what to look for and where the answer goes.
struct TVDRRecordSearch {
  TVDRCursor* Cursor = nullptr;
  vdr::search_expression* SearchExpression = nullptr;
  const TVDRScanSearchCondition* KeyCondition = nullptr;
  bool FindAll = false;
  TVDRRecordBitmap* Bitmap = nullptr;
  // With FindAll and no Bitmap, on a cursor with an index that OrdersByKey:
  // every hit, with its key in that index, in the order found.
  std::vector<TVDROrderedRecord>* Ordered = nullptr;
  // With FindAll and no Bitmap, on a cursor without an index: every hit's
  // record id, in the order found.
  std::vector<TVDRPageItemID>* Hits = nullptr;
  bool GoForward = true;
  bool Restart = true;
  TVDRPageItemID FoundRecordID;
};

// The field and constraint definitions of a table as its cursors take them:
// field offsets laid out and each field numbered by its place. Made once for
// a state of the table's definitions; cursors refer to its definitions
// instead of copying them, and nobody changes them.
struct TVDRCursorDefinitions {
  TVDRFieldDefs Fields;
  TVDRConstraintDefs Constraints;
  uint64_t StructureVersion = 0;
  // Fields.GetMemoryRecordBufferSize(), which every new record is cleared
  // to: reckoned once here instead of field by field for each record.
  int32_t MemoryRecordSize = 0;
};

class TVDRTableData {
 public:
  TVDRTableData(TVDRDatabaseData* DatabaseData, const std::string& TableName);
  TVDRTableData(const TVDRTableData&) = delete;
  TVDRTableData& operator=(const TVDRTableData&) = delete;
  virtual ~TVDRTableData();

  virtual void CreateRecordManager() = 0;
  virtual void CreateFieldManager(const TVDRFieldDefs& FieldDefs);
  virtual void CreateIndexManager(const TVDRIndexDefs& IndexDefs);
  virtual void CreateConstraintManager(const TVDRConstraintDefs& ConstraintDefs);
  virtual void InitCursor(TVDRCursor& Cursor);
  virtual void ApplyChanges(int32_t SessionID, bool InTransaction);
  virtual void CancelChanges(int32_t SessionID, bool InTransaction);
  virtual void CreateTable(TVDRCursor& Cursor, const TVDRFieldDefs& FieldDefs, const TVDRIndexDefs& IndexDefs,
                           const TVDRConstraintDefs& ConstraintDefs) = 0;
  virtual void DeleteTable(TVDRCursor* Cursor, bool DesignMode);
  virtual void EmptyTable(TVDRCursor* Cursor);
  virtual void RenameTable(const std::string& NewTableName, TVDRCursor* Cursor);
  virtual void OpenTable(TVDRCursor& Cursor);
  virtual void CloseTable(TVDRCursor& Cursor);
  virtual void RenameField(const std::string& FieldName, const std::string& NewFieldName);
  // Renames fields by number to names the caller made sure no other field
  // has. Nothing but the names changes, so the definitions cursors start
  // from are not made anew from every field and constraint: the ones
  // before are renamed, in place while nobody else holds them, else in a
  // copy that shares the fields not renamed.
  void RenameFields(const std::vector<vdr::field_rename>& Names);
  // Adds or drops an index (and the constraint that stands on it) under
  // the table's lock; outside a transaction the change is applied at once.
  virtual void AddIndex(const TVDRIndexDef& IndexDef, TVDRCursor* Cursor);
  virtual void DeleteIndex(int32_t IndexID, TVDRCursor* Cursor);
  virtual int64_t GetBitmapRecordCount(int32_t SessionID) = 0;
  virtual int64_t GetBitmapRecNoByRecordID(const TVDRPageItemID& RecordID) = 0;
  virtual TVDRPageItemID GetRecordIDByBitmapRecNo(int64_t BitNo) = 0;
  virtual void ClearBlobsCacheInRecordBuffer(uint8_t* Buffer);
  virtual TVDRGetRecordResult GetRecordBuffer(TVDRCursor& Cursor, TVDRGetRecordMode GetRecordMode);
  virtual bool Locate(TVDRCursor& Cursor, vdr::search_expression* SearchExpression);
  virtual bool FindKey(TVDRCursor& Cursor, TVDRSearchCondition SearchCondition);
  // For each key in turn, the ids of every record whose leading fields of
  // the cursor's index equal it value for value, in index order: one search
  // of the run instead of a search per record. Ends[k] is where the run of
  // Keys[k] ends in Found. A null or a value its field cannot hold exactly
  // (a fraction for an integer field, a number beyond its range) matches no
  // record. A filter of the cursor is not applied: the caller tests the
  // records found. False when the cursor's view is restricted otherwise
  // (range, distinct), which this does not check, and nothing was searched.
  // With Visit, each record found is then made current, read into the
  // cursor's record buffer, and handed to Visit under the same lock: its
  // columns need no read of their own later.
  bool FindKeyRecords(TVDRCursor& Cursor, const std::vector<const std::vector<TVDRVariant>*>& Keys,
                      std::vector<TVDRPageItemID>& Found, std::vector<size_t>& Ends,
                      const std::function<void()>* Visit = nullptr);
  // Makes current each record the cursor's view shows, in the cursor's
  // order, read into the cursor's record buffer, and calls Visit on it; the
  // cursor stays on the last one. A restricted view's records come from one
  // search of the view, not from a search for each next one as a step
  // makes: put in the index's order by their keys where the index can tell
  // it from them and no bitmap is built yet, else from one complete bitmap
  // of the view. An unrestricted view's are read page by page in physical
  // order, or stepped to under one lock in an index's order. False
  // when the bitmap alone does not hold the view (distinct rows, a record
  // filter), and nothing was visited. A visitor that sorts the records by
  // a key no two of them share may take them in any order: the hits of an
  // index range then come in the index's order, not put into the records'.
  virtual bool VisitVisibleRecords(TVDRCursor& Cursor, const std::function<void()>& Visit,
                                   vdr::visit_order Order = vdr::visit_order::shown);
  // Whether a conjunct of the cursor's filters is a condition an index of
  // the table answers, so that finding the records they let through need
  // not read every record.
  bool FilterUsesIndex(TVDRCursor& Cursor);
  // Records stored, whatever the cursor's view shows.
  int64_t StoredRecordCount(TVDRCursor& Cursor);
  virtual void WriteBLOBFieldToRecordBuffer(TVDRCursor& Cursor, int32_t FieldNo, TVDRStream& BLOBStream) = 0;
  virtual void ClearBLOBFieldInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo);
  virtual void ClearBLOBFieldsInRecordBuffer(uint8_t* RecordBuffer);
  virtual std::unique_ptr<TVDRStream> InternalCreateBlobStream(TVDRCursor& Cursor, bool ToInsert, int32_t FieldNo,
                                                               TVDRBLOBOpenMode OpenMode) = 0;
  virtual void GetDirectBlobData(TVDRCursor& Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                 TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& pBlobData) = 0;
  virtual void SetDirectBlobData(TVDRCursor& Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                 TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& pBlobData) = 0;
  virtual void FreeDirectBlobData(TVDRCursor& Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                  TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& pBlobData) = 0;
  // Sets the field to Size bytes at Data that Owner keeps alive and nobody
  // changes, by reference instead of a copy, when the table can hold its
  // value so; false (nothing changed) when it cannot.
  virtual bool ShareBlobValue(TVDRCursor& Cursor, int32_t FieldNo, std::shared_ptr<const void> Owner,
                              const void* Data, int64_t Size);
  virtual bool InsertRecord(TVDRCursor& Cursor) = 0;
  virtual bool DeleteRecord(TVDRCursor& Cursor) = 0;
  virtual bool UpdateRecord(TVDRCursor& Cursor) = 0;
  virtual void SetRecNo(TVDRCursor& Cursor, int64_t RecNo);
  virtual int64_t GetRecNo(TVDRCursor& Cursor);
  virtual void InternalSetRecNo(TVDRCursor& Cursor, int64_t RecNo) = 0;
  virtual int64_t InternalGetRecNo(TVDRCursor& Cursor) = 0;
  virtual int64_t InternalGetRecordCount(TVDRCursor& Cursor) = 0;
  virtual int64_t LastAutoincValue(int32_t FieldNo, TVDRBaseSession* Session);
  virtual void Rollback(int32_t SessionID);

  // The engine's index (the B-tree record index) for the index manager.
  virtual std::unique_ptr<TVDRIndex> NewIndex(TVDRBaseIndexManager& IndexManager) = 0;
  // Stored on disk: the scan then never takes the all-records shortcut.
  virtual bool IsDiskTable() const { return false; }
  // Whether the table data stays in its database's list, with its
  // definitions, after its last cursor closed.
  virtual bool KeepsDefinitionsWhenClosed() const { return false; }

  // Rises with every change of the table's definitions (indexes, field
  // names, restructure, drop, rename, empty), also one that failed half
  // way: anything taken from the definitions at an older version is stale.
  uint64_t StructureVersion() const { return FStructureVersion; }
  void StructureChanged() {
    ++FStructureVersion;
    DefinitionsChanged();
  }
  // Names the definitions as they stand, unique across all table data of
  // the process: another table data, any change of its fields or indexes
  // (temporary ones too) and every fresh load of them give a new stamp. A
  // cursor that kept copies of the definitions uses them again only while
  // the stamp it took them at is still the table's.
  uint64_t DefinitionsStamp() const { return FDefinitionsStamp; }
  // Names the table data as it stands, unique across all table data of the
  // process like DefinitionsStamp, and new with every change of the
  // definitions, the name or (memory tables) the rows and BLOBs, also one
  // that failed or was rolled back: an equal stamp later means the same
  // table data with nothing changed in between.
  uint64_t ChangeStamp() const { return FChangeStamp; }
  void ContentChanged();
  // The definitions a cursor opened now starts from; made again when the
  // structure version moved since they were made or the managers that
  // hold the definitions were replaced.
  std::shared_ptr<const TVDRCursorDefinitions> CursorDefinitions();

  void Lock();
  void Unlock();
  void EmptyIndex(int32_t IndexID, int32_t SessionID);
  void EmptyAllIndexes(int32_t SessionID);
  void DeleteAllIndexes(TVDRCursor* Cursor);
  std::string FindOrCreateIndex(TVDRCursor& Cursor, const TStringList& FieldNamesList,
                                const TStringList& AscDescList, const TStringList& CaseSensitivityList,
                                bool& IsCreated);
  bool IndexExists(TVDRCursor& Cursor, const TStringList& FieldNamesList, const TStringList& AscDescList,
                   const TStringList& CaseSensitivityList);
  bool IsUniqueConstraintFailed(int32_t SessionID, int32_t IndexID, const uint8_t* NewRecordBuffer,
                                const uint8_t* OldRecordBuffer, bool ToInsert, const TVDRPageItemID& CurrentRecordID);
  void InitRecordBitmap(TVDRRecordBitmap& Bitmap, int32_t IndexID);
  void RefreshCursorRecordBitmap(TVDRCursor& Cursor);
  void BuildCursorRecordBitmap(TVDRCursor& Cursor);
  bool GetIndexPositionByRecordID(int32_t SessionID, int32_t IndexID, const TVDRPageItemID& RecordID,
                                  TVDRIndexPosition& IndexPosition);
  TVDRPageItemID GetRecordIDByIndexPosition(int32_t SessionID, int32_t IndexID, const TVDRIndexPosition& IndexPosition);
  int64_t GetBitmapRecNoByIndexPosition(int32_t IndexID, const TVDRIndexPosition& IndexPosition);
  void GetIndexPositionByBitmapRecNo(int32_t IndexID, int64_t BitNo, TVDRIndexPosition& IndexPosition);
  bool IsRecordInRange(TVDRCursor& Cursor);
  bool IsRecordVisible(TVDRCursor& Cursor);
  void RebuildTemporaryIndexes(int32_t SessionID);
  int64_t GetRecordCount(TVDRCursor& Cursor);
  bool HasRecords() const { return FRecordManager && FRecordManager->FRecordCount > 0; }
  int32_t GetTableState() const { return FRecordManager ? FRecordManager->FTableState : 0; }
  TVDRIndex& IndexByID(int32_t IndexID);

  // The record search behind navigation in restricted views, bitmaps,
  // Locate and FindKey; true when a record was found.
  bool FindRecord(TVDRRecordSearch& Search);

  bool FIsRepairing = false;
  vdr::page_transactions* FPageManager = nullptr;
  TVDRDatabaseData* FDatabaseData;
  std::string FTableName;
  TVDRCompression FBLOBCompression{};
  std::unique_ptr<TVDRBaseFieldManager> FFieldManager;
  std::unique_ptr<TVDRBaseConstraintManager> FConstraintManager;
  std::unique_ptr<TVDRBaseIndexManager> FIndexManager;
  std::unique_ptr<TVDRBaseRecordManager> FRecordManager;
  std::vector<TVDRCursor*> FCursorList;
  bool FDisableTempFiles = false;

 protected:
  uint64_t FStructureVersion = 0;
  void DefinitionsChanged();
  uint64_t FDefinitionsStamp = 0;
  uint64_t FChangeStamp = 0;

  // Managers were made or freed: definitions taken from the ones before
  // are no longer the table's.
  void ForgetCursorDefinitions() { FCursorDefinitions.reset(); }

  // Object ids for definitions that are about to be created.
  template <class Defs>
  void GiveNewObjectIds(Defs& Definitions);
  // A new object id for each place of Into.
  virtual void NewObjectIds(std::span<int32_t> Into);
  TVDRBaseRecordManager& RecordManager() const;
  TVDRBaseIndexManager& IndexManager() const;
  // The index and its constraint alone, for tables that store more with
  // them; the caller holds the lock.
  void InternalAddIndex(const TVDRIndexDef& IndexDef, TVDRCursor* Cursor);
  // InternalAddIndex, whose pages are taken back when it fails outside a
  // transaction: a refused or broken build leaves nothing behind to commit.
  void AddIndexWholeOrNothing(const TVDRIndexDef& IndexDef, TVDRCursor* Cursor);
  void InternalDeleteIndex(int32_t IndexID, TVDRCursor* Cursor);
  // Applies the changes of the cursor's session (the engine's without a
  // cursor) unless that session is in a transaction.
  void ApplyUnlessInTransaction(TVDRCursor* Cursor);
  // Takes back every page the session changed since its last commit, as a
  // rollback would; for a change that failed outside a transaction.
  void UndoPendingChanges(int32_t SessionID);

 private:
  friend class vdr::record_search;
  // Handed out as const: only RenameFields changes them, and only while
  // nobody else holds them or the fields it renames.
  std::shared_ptr<TVDRCursorDefinitions> FCursorDefinitions;

  // The current cursor definitions to give the fields new names in: these
  // very ones when they and those fields are held nowhere else, else a copy
  // that shares all other fields with them.
  std::shared_ptr<TVDRCursorDefinitions> CursorDefinitionsToRename(const std::vector<vdr::field_rename>& Names);

  bool ReadRecordByID(int32_t SessionID, const TVDRPageItemID& RecordID, uint8_t* RecordBuffer);
  // The records of a restricted view whose bitmap is not built, by one
  // search, in the order of the cursor's index (which OrdersByKey), visited
  // as VisitVisibleRecords does.
  void VisitInIndexOrder(TVDRCursor& Cursor, const std::function<void()>& Visit);
  // The hits of a view without an index in the order of their records, as a
  // record bitmap gives them, without one made for them; in the order the
  // search found them where any order serves.
  void VisitInRecordOrder(TVDRCursor& Cursor, const std::function<void()>& Visit, vdr::visit_order Order);
  // Records[From..] in turn made current and read into the cursor's record
  // buffer, each handed to Visit; the caller holds the lock.
  void VisitRecordsByID(TVDRCursor& Cursor, const std::vector<TVDRPageItemID>& Records, size_t From,
                        const std::function<void()>& Visit);
  TVDRGetRecordResult StepInRestrictedView(TVDRCursor& Cursor, TVDRGetRecordMode GetRecordMode);
  // The step (or the current record) the index or the records' own order
  // gives, outside a restricted view's bitmap; the cursor moves there.
  TVDRGetRecordResult StepAsStored(TVDRCursor& Cursor, TVDRGetRecordMode GetRecordMode);
  int64_t GetRecNoInBitmap(TVDRCursor& Cursor);
  void GoToBitmapRecNo(TVDRCursor& Cursor, int64_t RecNo);
  bool SearchFromStart(TVDRCursor& Cursor, vdr::search_expression* Expression,
                       const TVDRScanSearchCondition* KeyCondition, TVDRPageItemID& Found);
};
