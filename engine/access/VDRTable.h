#pragma once
// The dataset of one named table: its structure operations that need no
// copying, its order (an index), key searches, ranges and the link to a
// master dataset.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/access/VDRDataSet.h"
#include "engine/access/VDRExportToSqlOptions.h"
#include "platform/db/DataSource.h"

class TVDRLocalCursor;

enum TVDRBatchMoveType { bmtAppend, bmtAppendUpdate, bmtCopy, bmtDelete, bmtUpdate, bmtSynchronize };

class TVDRTable : public TVDRDataSet {
 public:
  TVDRTable();
  ~TVDRTable() override;

  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& Value);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value) { FExclusive = Value; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool Value);
  // Keeps the table's temporary data in memory whatever its size; used when
  // the table's database component is one the session made for it.
  bool DisableTempFiles() const { return FDisableTempFiles; }
  void SetDisableTempFiles(bool Value) { FDisableTempFiles = Value; }
  bool Exists();

  void CreateTable();
  void DeleteTable();
  void EmptyTable();
  void RenameTable(const std::string& NewTableName);
  // Opens the table exclusively for the change and closes it again.
  void RenameField(const std::string& FieldName, const std::string& NewFieldName);
  bool IsRecordLocked();
  int64_t LastAutoincValue(int32_t FieldIndex);
  int64_t LastAutoincValue(const std::string& FieldName);
  // Opens the table once in repair mode: the storage engine checks and
  // rebuilds its autoincrement counters and record-page index.
  void ValidateAndRepairMostUpdatedAndRecordPageIndex();

  // Rebuilds the closed table with its restructure definitions, keeping its
  // records; false (with a log line) when records or the old table could
  // not be handled.
  bool RestructureTable(std::string& Log);
  bool RestructureTable();
  // Copies structure and records under NewTableName into this database (no
  // file name), "MEMORY" or another database file.
  bool CopyTable(const std::string& NewTableName, std::string& Log, bool& Continue,
                 const std::string& DestDatabaseFileName, const std::string& DestDatabasePassword, bool IgnoreErrors,
                 bool OverwriteExistingTable, bool CopyIndexes, int32_t MinProgress, int32_t MaxProgress);
  void CopyTable(const std::string& NewTableName, const std::string& DestDatabaseFileName = "",
                 const std::string& DestDatabasePassword = "");
  // Recreates the closed table with SourceTable's structure and records;
  // true when the log stays unchanged.
  bool ImportTable(TDataSet& SourceTable, std::string& Log, const TIndexDefs* aIndexDefs = nullptr);
  bool ImportTable(TDataSet& SourceTable);
  // CreateTablePointer creates DestinationTable after its definitions were set.
  bool ExportTable(TDataSet& DestinationTable, const std::function<void()>& CreateTablePointer, std::string& Log);
  bool ExportTable(TDataSet& DestinationTable, const std::function<void()>& CreateTablePointer);

  // Moves the records of SourceTableOrQuery into this table; records are
  // matched through the given index, else the current, the primary or one
  // over the fields both have. The table's order, master link, controls and
  // positions come back also when the move fails.
  void BatchMove(TVDRDataSet& SourceTableOrQuery, TVDRBatchMoveType MoveType,
                 const std::string& DstTableIndexNameToIdentifyEqualRecords = "");

  // The table as an SQL script after ExportToSqlOptions; the table must be
  // closed. A stream or file receives Windows-1252 text.
  std::string ExportToSQL();
  void ExportToSQL(TStream& Stream);
  void ExportToSQL(const std::string& FileName);
  TVDRExportToSqlOptions& ExportToSqlOptions() { return FExportToSqlOptions; }

  TVDRNotifyEvent BeforeCopy, AfterCopy, BeforeImport, AfterImport, BeforeExport, AfterExport, BeforeRestructure,
      AfterRestructure, BeforeBatchMove, AfterBatchMove;
  TVDRProgressEvent OnCopyProgress, OnImportProgress, OnExportProgress, OnRestructureProgress, OnBatchMoveProgress;

  // Order.
  std::string IndexName() const { return FFieldsIndex ? std::string() : FIndexName; }
  void SetIndexName(const std::string& Value) { SetIndex(Value, false); }
  // The order as ";"-separated field names; empty when given by IndexName.
  std::string IndexFieldNames() const { return FFieldsIndex ? FIndexName : std::string(); }
  void SetIndexFieldNames(const std::string& Value) { SetIndex(Value, !Value.empty()); }
  // From the table's indexes, also into the restructure definitions.
  void UpdateIndexDefs() override;
  // The dataset fields of the active index, in key order.
  int32_t GetIndexFieldCount() const;
  TField& GetIndexField(int32_t Index);
  void SetIndexField(int32_t Index, const TVariant& Value);
  void AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                const std::string& DescFields = "", const std::string& CaseInsFields = "");
  void DeleteIndex(const std::string& Name);
  void DeleteAllIndexes();

  // Key search; fewer values than index fields search on the leading ones.
  bool FindKey(const std::vector<TVariant>& KeyValues);
  void FindNearest(const std::vector<TVariant>& KeyValues);
  bool GotoKey();
  void GotoNearest();
  // Key-setting state: the fields write into a key buffer until Post or
  // Cancel. Set* start from an empty key, Edit* from the one there.
  void SetKey() { SetKeyMode(kiLookup, true); }
  void EditKey() { SetKeyMode(kiLookup, false); }
  void SetRangeStart() { SetKeyMode(kiRangeStart, true); }
  void SetRangeEnd() { SetKeyMode(kiRangeEnd, true); }
  void EditRangeStart() { SetKeyMode(kiRangeStart, false); }
  void EditRangeEnd() { SetKeyMode(kiRangeEnd, false); }
  void Post() override;
  void Cancel() override;
  // The key being edited: only in key-setting state.
  bool KeyExclusive() const;
  void SetKeyExclusive(bool Value);
  // Leading index fields the key holds; 0 means all of them.
  int32_t KeyFieldCount() const;
  void SetKeyFieldCount(int32_t Value);

  // Ranges: both ends inclusive unless marked exclusive.
  void SetRange(const std::vector<TVariant>& StartValues, const std::vector<TVariant>& EndValues);
  void ApplyRange();
  void CancelRange();

  // SQL engine services on the open table. The lists hold per field "ASC"
  // or "DESC" and "CASE" or "NO_CASE".
  void FindOrCreateIndex(const TStringList& FieldNamesList, const TStringList& AscDescList, std::string& IndexName,
                         bool& IsCreated, const TStringList& CaseSensitivityList);
  bool IndexExists(const TStringList& FieldNamesList, const TStringList& AscDescList,
                   const TStringList& CaseSensitivityList);
  // The name FindOrCreateIndex gives when the index exists; none, and no
  // index made, when it does not.
  std::optional<std::string> ExistingIndex(const TStringList& FieldNamesList, const TStringList& AscDescList,
                                           const TStringList& CaseSensitivityList);
  // Only the first record of each distinct value of the fields, in the
  // order of an index over them (made when needed), which becomes current.
  void ApplyDistinct(const TStringList& FieldNamesList, const TStringList& AscDescList,
                     const TStringList& CaseSensitivityList);
  // The index and distinct restriction of another open dataset on the same
  // table.
  void ApplyDistinct(const TVDRDataSet& Dataset);

  // SQL engine services: an open table kept between two statements holds
  // no lock, no place in the table's cursor list and no use of its
  // database, and stands in natural order without filter or range, before
  // its first record but not on it, when it is resumed (see
  // TVDRDataSet::ParkCursor and ResumeCursor).
  bool Park();
  bool MayPark() const;
  bool Resume(TVDRDatabase& Database) { return ResumeCursor(Database); }
  using TVDRDataSet::PositionPending;

  // Master-detail.
  TDataSource* MasterSource() const { return FMasterLink.DataSource(); }
  void SetMasterSource(TDataSource* Value);
  const std::string& MasterFields() const { return FMasterLink.FieldNames(); }
  void SetMasterFields(const std::string& Value) { FMasterLink.SetFieldNames(Value); }
  TDataSource* GetDataSource() const override { return FMasterLink.DataSource(); }

 protected:
  std::unique_ptr<TVDRCursor> CreateHandle() override;
  void PrepareCursor() override;
  void DoOnNewRecord() override;

 private:
  void CheckBlankTableName() const;
  // A cursor of this table's session that is not opened on the table.
  std::unique_ptr<TVDRLocalCursor> NewCursor(bool Exclusive) const;
  // Runs Operation on a private cursor with usage flag 3 set.
  void WithTableCursor(bool Exclusive, const std::function<void(TVDRLocalCursor&)>& Operation);
  void CheckNotInTransaction(int32_t NativeError, const char* Operation) const;
  // Definition corrections and checks before a table is created.
  void AddFieldDefsOfPersistentFields();
  void AutoCorrectAdvFieldDefs();
  void CheckAdvFieldDefs() const;
  void AutoCorrectAdvIndexDefs(TVDRIndexDefs& made);
  // Runs Drop on the open cursor or on one opened for it, with usage flag 5.
  void DropIndexes(int32_t NativeError, const char* Operation, const std::function<void(TVDRCursor&)>& Drop);
  // The key buffer being edited; NativeError without a cursor.
  uint8_t* EditedKey(int32_t NativeError) const;
  void SetIndex(const std::string& Value, bool FieldsIndex);
  // Fills the index lists from a cursor's copy of its table's indexes.
  void FillIndexDefs(const TVDRCursor& From, const TVDRIndexDefs& Indexes);
  // Whether the lists were filled from this open cursor while its table's
  // definitions were as they are now (the definitions stamp, which every
  // change of indexes or fields and every fresh load moves).
  bool IndexDefsCurrent(const TVDRCursor& Cursor) const;
  // The index name an order stands for, empty for the natural order, after
  // the index lists were filled from the table's indexes as they are now.
  std::string ResolveIndex(TVDRCursor& Cursor, const std::string& Value, bool FieldsIndex);
  // The same from the lists as they were last filled.
  std::string IndexNamed(const TVDRCursor& Cursor, const std::string& Value, bool FieldsIndex);
  void SetKeyMode(TVDRKeyIndex Index, bool Clear);
  void EndKeyMode(bool Commit);
  void SetKeyFields(TVDRKeyIndex Index, const std::vector<TVariant>& Values);
  void SetKeyFieldsFrom(uint8_t* Buffer, const std::vector<TField*>& Fields, const std::vector<TVariant>& Values);
  // The fields of the active index in key order.
  std::vector<TField*> IndexFields();
  int32_t KeyFieldCountFor(uint8_t* Buffer) const;
  // Resyncs under a shared table lock when one can be had.
  void ResyncShared(TResyncModes Mode);
  bool SetCursorRange();
  void SetLinkRanges();
  // Stored defaults of BLOB and memo fields written into a new record.
  void SetDefaultBlobFieldsValues();
  void MasterChanged();
  void MasterDisabled();
  // The events of one long operation; the wait window stands in for an
  // unset handler unless the database is silent or the table temporary.
  void InternalBefore(const TVDRNotifyEvent& Event, const void* Sender, const char* Text);
  void InternalProgress(const TVDRProgressEvent& Event, const void* Sender, int32_t PercentDone, bool& Continue);
  void InternalAfter(const TVDRNotifyEvent& Event, const void* Sender);
  bool DefaultProgressAllowed() const;
  // A table component bound like this one (session, database, memory and
  // temporary flags).
  std::unique_ptr<TVDRTable> NewSiblingTable(const std::string& Name) const;
  // The table's name as its database lists it.
  std::string StoredTableName();
  // A restructure that did not complete: the new version goes, the table
  // takes its stored name again and the component the name it had.
  void UndoRestructure(TVDRTable& Fresh, const std::string& Name, const std::string& StoredName);
  // The index that identifies equal records of a batch move; Created names
  // an index made for the move.
  void ChooseBatchMoveIndex(TDataSet& Source, const std::string& Given, const std::string& Current,
                            std::string& Created);
  void CopyFieldsFrom(TDataSet& Source);
  void SynchronizeDeletes(TDataSet& Source, int64_t& Counter, bool& Continue);

  std::string FTableName;
  bool FExclusive = false;
  bool FTemporary = false;
  bool FDisableTempFiles = false;
  std::string FIndexName;
  bool FFieldsIndex = false;
  // The definitions stamp of the open cursor's table when the index lists
  // were last filled from that cursor; 0 when they were filled otherwise.
  uint64_t FIndexDefsStamp = 0;
  TMasterDataLink FMasterLink;
  bool FIsRepairing = false;
  vdr::default_progress FProgress;
  TVDRExportToSqlOptions FExportToSqlOptions;
};
