#pragma once
// The engine-side cursor behind every open table: structure changes,
// opening and closing, the record layout, navigation, indexes, filters,
// DISTINCT, Locate and the record changes with their checks against other
// cursors. Record-level failures are left in FErrorCode, never raised.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/foundation/VDRError.h"
#include "engine/storage/tables/VDRCursor.h"

class TVDRDatabaseData;
class TVDRDiskTableData;
class TVDRIndexPositionCache;
class TVDRLocalBLOBStream;

class TVDRLocalCursor final : public TVDRCursor {
 public:
  TVDRLocalCursor();
  ~TVDRLocalCursor() override;

  void CreateTable(const TVDRFieldDefs& FieldDefs, const TVDRIndexDefs& IndexDefs,
                   const TVDRConstraintDefs& ConstraintDefs) override;
  void DeleteTable() override;
  void EmptyTable() override;
  void RenameTable(const std::string& NewTableName) override;
  void InternalInitFieldDefs() override;
  void OpenTableByFieldDefs(const TVDRFieldDefs& FieldDefs, const TVDRIndexDefs& IndexDefs,
                            const TVDRConstraintDefs& ConstraintDefs) override;
  void CloseTable() override;
  void LockTableData() override;
  void UnlockTableData() override;
  bool LockTable(TVDRLockType LockType, int32_t TryCount, int32_t Delay, bool AllowXIRWAfterSIRW) override;
  bool UnlockTable(TVDRLockType LockType, bool IgnoreIfNoLock) override;
  void RenameField(const std::string& FieldName, const std::string& NewFieldName) override;
  TVDRIndexDefs& GetIndexDefs() override;
  void AddIndex(const TVDRIndexDef& IndexDef) override;
  void DeleteIndex(const std::string& Name) override;
  void DeleteAllIndexes() override;
  std::string FindOrCreateIndex(const TStringList& FieldNamesList, const TStringList& AscDescList,
                                const TStringList& CaseSensitivityList, bool& IsCreated) override;
  bool IndexExists(const TStringList& FieldNamesList, const TStringList& AscDescList,
                   const TStringList& CaseSensitivityList) override;
  std::optional<std::string> ExistingIndex(const TStringList& FieldNamesList, const TStringList& AscDescList,
                                           const TStringList& CaseSensitivityList) override;
  // The table's definitions stamp while this cursor's copy of the index
  // definitions is the table's as it stands, which ExistingIndex then
  // answers from alone; 0 when there is no such copy.
  uint64_t CurrentIndexDefsStamp() const;
  void CopyFieldValue(int32_t SrcFieldNo, bool DirectAccess, TVDRCursor& DestCursor, int32_t DestFieldNo) override;
  void InternalInitRecord(uint8_t* RecordBuffer, bool InsertMode) override;
  void FreeRecordBuffer(uint8_t*& Buffer) override;
  int64_t GetRecordCount() override;
  TVDRGetRecordResult GetRecordBuffer(TVDRGetRecordMode GetRecordMode) override;
  TVDRIndexPositionCache* IndexPositionCache() override;
  void SetRecNo(int64_t Value) override;
  int64_t GetRecNo() override;
  int CompareRecordsOrder(const TVDRPageItemID& RecordID1, const TVDRPageItemID& RecordID2) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInsert() override {}
  void InternalEdit() override;
  void InternalCancel(bool ToInsert) override;
  void InternalPost(bool ToInsert) override;
  void InternalDelete() override;
  bool IsRecordLocked() override;
  void ApplyDistinct(const TStringList& FieldNamesList, const TStringList& AscDescList,
                     const TStringList& CaseSensitivityList) override;
  void ActivateFilters(const std::string& FilterText, bool CaseInsensitive, bool PartialKey) override;
  void DeactivateFilters() override;
  bool Locate(const std::string& KeyFields, const TVariant& KeyValues, bool CaseInsensitive,
              bool PartialKey) override;
  bool FindKey(TVDRSearchCondition SearchCondition) override;
  bool IsAnyRecordMatchCondition(const std::string& FieldName, TVDRDataOperator Operator,
                                 const TVDRVariant& Value) override;
  TVDRStream* InternalCreateBlobStream(bool ToInsert, bool ToEdit, int32_t FieldNo, TVDRBLOBOpenMode OpenMode,
                                       bool CanDoGetRecordBuffer) override;
  void InternalCloseBLOB(int32_t FieldNo) override;
  void ClearBLOBStreams(bool WriteOnly) override;
  int64_t LastAutoincValue(int32_t FieldNo) override;
  void BeginBatchUpdate() override;
  void EndBatchUpdate() override;
  void CancelBatchUpdate() override;
  bool CheckConstraints(bool ToInsert) override;

  // Opens the cursor on a table the caller already holds.
  void OpenTable(TVDRTableData& aTableData);
  // Between two statements of the SQL engine the cursor may leave its table
  // as CloseTable does (locks, the table's cursor list, BLOB streams, the
  // record bitmap) and keep only its copies of the definitions. Reattach
  // opens the table again; it answers false, detached, when the table is
  // gone or cannot be opened, or when its definitions are no longer the
  // ones the copies were taken from (they are then taken anew by a full
  // open, which also reports why a table cannot be opened).
  void Detach();
  bool Reattach();
  // Attached, with copies taken from the table's definitions as they stand.
  bool DefinitionsCurrent() const;
  // A statement's result table keeps its cursor open on it while it waits
  // for the next result: making the cursor again was a tenth of a one-row
  // SELECT. Plain: the cursor carries nothing that a new one opened on its
  // table would not (an index, filter, range, distinct or projection, a
  // lock, batch, edit, key or BLOB stream), so Restart can stand in for
  // making it. Restart, once the table was emptied and maybe had fields
  // renamed, puts the cursor where a new one opened on the table starts.
  bool Plain() const;
  void Restart();
  // Lets go of the table's field definitions until Restart takes them
  // anew: a parked result table's columns are then renamed in place, not
  // in copies made because the cursor still shared them.
  void ReleaseFieldDefs();

  TVDRDatabaseData* FDatabaseData = nullptr;

 private:
  TVDRDatabaseData& SessionDatabaseData();
  TVDRTableData& Table(int32_t ErrorCode) const;
  bool TableExists() const;
  void ForgetFieldObjects(TVDRDatabaseData& Database);
  void RefreshDefinitions();
  // The cursor's copy of the index definitions, copied again only when the
  // table's definitions stamp moved since it was taken.
  void TakeIndexDefs();
  // The index of the cursor's copy that FindOrCreateIndex would find, or
  // nullopt when that copy is not current and the table must answer.
  std::optional<int32_t> FindIndexInCopy(const TStringList& StoredNames, const TStringList& AscDescList,
                                         const TStringList& CaseSensitivityList);
  // FindOrCreateIndex on field names mapped to the stored ones.
  std::string FindOrCreateStoredIndex(const TStringList& StoredNames, const TStringList& AscDescList,
                                      const TStringList& CaseSensitivityList, bool& IsCreated);
  void OpenedOn(TVDRTableData& TableData);
  void MapToStoredNames(TStringList& FieldNames) const;
  // The open table when it lies in a database file, else nullptr.
  TVDRDiskTableData* DiskTable() const;
  // The table of a database file when this session shares the file with
  // other users, so that changes take file-level locks; else nullptr.
  TVDRDiskTableData* SharedDiskTable() const;
  bool InTransaction() const;
  // Edit check against the stored record under a pending-edit table lock
  // and the record lock, which stay held on success.
  void CheckOtherUsersModifications(TVDRDiskTableData& Disk);
  // One try of the table lock per attempt; between attempts the table-data
  // lock is left so that other cursors of the process can go on.
  bool AcquireTableLock(TVDRDiskTableData& Disk, TVDRLockType LockType, int32_t Attempts, int32_t SleepMS);
  void DoInternalPost(bool ToInsert);
  void DoInternalDelete();
  TVDRStream* DoInternalCreateBlobStream(bool ToInsert, int32_t FieldNo, TVDRBLOBOpenMode OpenMode);
  // Closes the listed streams that Which picks: written contents go into
  // the current record buffer, and each leaves the list.
  void CloseBLOBStreamsWhere(const std::function<bool(const TVDRLocalBLOBStream&)>& Which);
  // Re-reads the stored record at CurrentRecordID into the current buffer;
  // the buffer keeps the caller's record when the answer is not grrOK.
  TVDRGetRecordResult ReReadCurrent(uint8_t* SavedCopy);

  // Made at the first step through an index: most cursors (a statement's
  // result table, one made for every statement) never take one.
  std::unique_ptr<TVDRIndexPositionCache> FOwnIndexPositionCache;
  // The record bitmap while the cursor is detached from its table: taken
  // again, reset, when it returns to the same table.
  std::unique_ptr<TVDRRecordBitmap> FDetachedBitmap;
  // The table's definitions stamp when this cursor took its copies.
  uint64_t FDefinitionsStamp = 0;
  // The memory size of a record of FFieldDefs, taken with them; -1 while
  // the cursor holds none.
  int32_t FMemoryRecordSize = -1;
  // The table's definitions stamp when FIndexDefs was copied, 0 for none.
  uint64_t FIndexDefsStamp = 0;
  // A written BLOB the record could not take over (its stream's closing has
  // no caller to tell): posting is refused with it until the field is
  // written again or the change is cancelled.
  struct blob_write_failure {
    int32_t FieldNo;
    EVDRException Error;
  };
  std::optional<blob_write_failure> FBLOBWriteFailure;
};
