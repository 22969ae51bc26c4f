#pragma once
// A table kept in a database file: its metadata, most-updated counters and
// locks files, its record and BLOB managers and the order in which every
// change reaches BLOBs, records and indexes. In multi-user mode each read is
// wrapped in a shared table lock after reloading the committed counters.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/database/VDRDiskDatabaseData.h"
#include "engine/storage/file/VDRTableLocks.h"
#include "engine/storage/pages/VDRTemporaryPageManager.h"
#include "engine/storage/records/VDRDiskBlobManager.h"
#include "engine/storage/records/VDRDiskRecordManager.h"
#include "engine/storage/tables/VDRTableData.h"

class TVDRDiskDatabaseData;
class TVDRDiskPageManager;
class TVDRInternalDBTransactedAccessFile;

class TVDRDiskTableData : public TVDRTableData {
 public:
  TVDRDiskTableData(TVDRDiskDatabaseData* DatabaseData, const std::string& TableName);
  ~TVDRDiskTableData() override;

  void CreateRecordManager() override;
  void CreateIndexManager(const TVDRIndexDefs& IndexDefs) override;
  void CreateConstraintManager(const TVDRConstraintDefs& ConstraintDefs) override;
  void ApplyChanges(int32_t SessionID, bool InTransaction) override;
  void CancelChanges(int32_t SessionID, bool InTransaction) override;
  void CreateTable(TVDRCursor& Cursor, const TVDRFieldDefs& FieldDefs, const TVDRIndexDefs& IndexDefs,
                   const TVDRConstraintDefs& ConstraintDefs) override;
  void DeleteTable(TVDRCursor* Cursor, bool DesignMode) override;
  void EmptyTable(TVDRCursor* Cursor) override;
  void RenameTable(const std::string& NewTableName, TVDRCursor* Cursor) override;
  void OpenTable(TVDRCursor& Cursor) override;
  void CloseTable(TVDRCursor& Cursor) override;
  void RenameField(const std::string& FieldName, const std::string& NewFieldName) override;
  void AddIndex(const TVDRIndexDef& IndexDef, TVDRCursor* Cursor) override;
  void DeleteIndex(int32_t IndexID, TVDRCursor* Cursor) override;
  int64_t GetBitmapRecordCount(int32_t SessionID) override;
  int64_t GetBitmapRecNoByRecordID(const TVDRPageItemID& RecordID) override;
  TVDRPageItemID GetRecordIDByBitmapRecNo(int64_t BitNo) override;
  void ClearBlobsCacheInRecordBuffer(uint8_t* Buffer) override;
  TVDRGetRecordResult GetRecordBuffer(TVDRCursor& Cursor, TVDRGetRecordMode GetRecordMode) override;
  bool Locate(TVDRCursor& Cursor, vdr::search_expression* SearchExpression) override;
  bool FindKey(TVDRCursor& Cursor, TVDRSearchCondition SearchCondition) override;
  // Other users' changes are taken in and held off once for the whole scan,
  // as for a single read.
  bool VisitVisibleRecords(TVDRCursor& Cursor, const std::function<void()>& Visit,
                           vdr::visit_order Order = vdr::visit_order::shown) override;
  void WriteBLOBFieldToRecordBuffer(TVDRCursor& Cursor, int32_t FieldNo, TVDRStream& BLOBStream) override;
  // An uncompressed field takes the bytes as its stored form as they are.
  bool ShareBlobValue(TVDRCursor& Cursor, int32_t FieldNo, std::shared_ptr<const void> Owner, const void* Data,
                      int64_t Size) override;
  void ClearBLOBFieldInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo) override;
  std::unique_ptr<TVDRStream> InternalCreateBlobStream(TVDRCursor& Cursor, bool ToInsert, int32_t FieldNo,
                                                       TVDRBLOBOpenMode OpenMode) override;
  void GetDirectBlobData(TVDRCursor& Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                         TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& BlobData) override;
  void SetDirectBlobData(TVDRCursor& Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                         TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& BlobData) override;
  void FreeDirectBlobData(TVDRCursor& Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                          TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& BlobData) override;
  bool InsertRecord(TVDRCursor& Cursor) override;
  bool DeleteRecord(TVDRCursor& Cursor) override;
  bool UpdateRecord(TVDRCursor& Cursor) override;
  void SetRecNo(TVDRCursor& Cursor, int64_t RecNo) override;
  int64_t GetRecNo(TVDRCursor& Cursor) override;
  void InternalSetRecNo(TVDRCursor& Cursor, int64_t RecNo) override;
  int64_t InternalGetRecNo(TVDRCursor& Cursor) override;
  int64_t InternalGetRecordCount(TVDRCursor& Cursor) override;
  int64_t LastAutoincValue(int32_t FieldNo, TVDRBaseSession* Session) override;
  void Rollback(int32_t SessionID) override;
  std::unique_ptr<TVDRIndex> NewIndex(TVDRBaseIndexManager& IndexManager) override;
  // The file gives a definition list its ids in one go.
  void NewObjectIds(std::span<int32_t> Into) override;
  bool IsDiskTable() const override { return true; }
  bool KeepsDefinitionsWhenClosed() const override { return FDefinitionsKept; }

  // Frees the table data when no cursor holds it; true when it did.
  bool FreeIfNoCursorsConnected();
  void LoadMetadataFile(int32_t SessionID);
  void SaveMetadataFile(int32_t SessionID);
  void LoadMostUpdated(int32_t SessionID);
  void SaveMostUpdated(int32_t SessionID);
  void CleanMostUpdated(int32_t SessionID);
  int32_t GetDiskRecordBufferSize() const;
  void RebuildRecordPageIndex(int32_t SessionID);
  void ValidateRecordPageIndex(TVDRCursor& Cursor);
  void ValidateAndRepairMostUpdatedAndRecordPageIndex(TVDRCursor& Cursor);
  void ClearModifiedBLOBFieldsInRecordBuffer(uint8_t* RecordBuffer);
  bool LockTable(int32_t SessionID, TVDRLockType LockType, int32_t TryCount, int32_t Delay, bool AllowXIRWAfterSIRW);
  bool UnlockTable(int32_t SessionID, TVDRLockType LockType, bool IgnoreIfNoLock);
  bool LockRecord(int32_t SessionID, const TVDRPageItemID& RecordID, int32_t TryCount, int32_t Delay);
  bool UnlockRecord(int32_t SessionID, const TVDRPageItemID& RecordID);
  bool IsRecordLocked(int32_t SessionID, const TVDRPageItemID& RecordID);

  TVDRDiskRecordManager& DiskRecords() const;
  TVDRDiskBlobManager& Blobs() const;

  int32_t FTableID = -1;
  std::unique_ptr<TVDRInternalDBTransactedAccessFile> FTableMetadataFile;
  std::unique_ptr<TVDRInternalDBTransactedAccessFile> FTableMostUpdatedFile;
  int32_t FTableLocksFilePageNo = -1;
  std::unique_ptr<TVDRDiskBlobManager> FBlobManager;
  std::unique_ptr<TVDRTemporaryPageManager> FTemporaryPageManager;
  bool FExclusive = false;
  bool FIsChangingTableList = false;
  int32_t FLastUsedTableState = -1;

 private:
  // Where the loaded definitions came from: the table's entry in the table
  // list, the state of its metadata file's first page (which every rewrite
  // of the metadata changes, in any process) and the structure version.
  struct definitions_source {
    int32_t TableID = -1;
    int32_t MetadataFilePageNo = -1;
    int32_t MostUpdatedFilePageNo = -1;
    int32_t LocksFilePageNo = -1;
    int32_t MetadataPageState = -1;
    uint64_t StructureVersion = 0;
    bool DisableTempFiles = false;
    bool operator==(const definitions_source&) const = default;
  };
  definitions_source SourceNow(int32_t TableID, int32_t MetadataFilePageNo, int32_t MostUpdatedFilePageNo,
                               int32_t LocksFilePageNo) const;
  void LoadDefinitions(TVDRCursor& Cursor, const definitions_source& Source);
  void LoadMetadata(const std::vector<uint8_t>& Content);
  // Keeps the definitions of the table just made, as its creation built
  // them, for the open that usually follows.
  void KeepCreatedDefinitions(const TVDRDiskDatabaseData::table_list_entry& Made);
  // The definitions may outlive the last cursor: they were loaded without a
  // repair, hold no temporary index and no change of them happened since.
  bool MayKeepDefinitions() const;
  void ForgetDefinitions();

  // The counters' stored bytes as the last read or write of them left them,
  // and the counters they stand for: an open that finds those bytes in the
  // file, with the counters in memory untouched since, keeps them as they
  // are instead of parsing them again.
  struct counters_read {
    std::vector<uint8_t> Bytes;
    bool Valid = false;
    int32_t TableState = 0;
    int64_t RecordCount = 0;
    std::vector<int64_t> AutoIncValues;
  };
  bool CountersAsRead() const;
  void NoteCountersRead();
  counters_read FCountersRead;

  // Inline: opening, reading and closing ask them again and again.
  TVDRDiskDatabaseData& Database() const { return static_cast<TVDRDiskDatabaseData&>(*FDatabaseData); }
  TVDRDiskPageManager& Pages() const;
  bool MultiUser() const { return Database().FMultiUser; }
  void CreateBlobManager();
  void CreateTableFiles();
  static int32_t PagesOfNewTable(const TVDRFieldDefs& FieldDefs, const TVDRIndexDefs& IndexDefs);
  void OpenTableFiles(int32_t MetadataFilePageNo, int32_t MostUpdatedFilePageNo, int32_t LocksFilePageNo);
  void DeleteTableFiles();
  void FreeTableFiles();
  void FreeManagers();
  void ConfigureRecordPages();
  void ApplyCursorChanges(TVDRCursor& Cursor);
  // Runs a record change. Outside a transaction and a batch it is committed
  // as it ends; when it fails (throws or gives false) before that, what it
  // had written so far is taken back, or the session's next commit would
  // store half a change.
  template <class Change>
  bool WholeOrNothing(TVDRCursor& Cursor, Change&& Work);
  bool DoInsertRecord(TVDRCursor& Cursor);
  bool DoUpdateRecord(TVDRCursor& Cursor);
  bool DoDeleteRecord(TVDRCursor& Cursor);
  // Shows or hides the cursor's current record in its active bitmap.
  void ShowOrHide(TVDRCursor& Cursor);
  // Runs Read under a shared table lock with fresh counters and current
  // temporary indexes in multi-user mode; false when the lock could not be
  // had.
  template <class Read>
  bool SharedRead(TVDRCursor& Cursor, Read&& Work);
  // As SharedRead, without the temporary indexes.
  template <class Read>
  bool SharedLocked(TVDRCursor& Cursor, Read&& Work);
  // Runs Action inside BeginWorkWithTable / EndWorkWithTable of the pages cache.
  template <class Work>
  void WorkWithTable(int32_t SessionID, Work&& Action);
  void FindNeighbour(TVDRCursor& Cursor, TVDRPageItemID& RecordID, std::vector<uint8_t>& Buffer, bool& Found);

  // Set while no cursor is open and the managers still hold the definitions
  // loaded from FDefinitionsSource.
  bool FDefinitionsKept = false;
  definitions_source FDefinitionsSource;
  // The table's entry in the table list as the last open found it.
  TVDRDiskDatabaseData::table_list_entry FListed;
};
