/*
 * Runs a table stored in the database file: creates, opens, changes and repairs it, and puts the
 * base class's work under the locks a shared file needs. A read takes the in-process lock, then
 * for a multi-user file the table's S lock, reloads the counters and calls the base class. An
 * insert, update or delete writes BLOBs, record, indexes and counters, then applies them unless a
 * batch is open, and undoes them on failure when it would have committed them itself. The
 * definitions loaded by the first cursor are shared by later ones and may outlive the last one; a
 * structure version tells whether they still hold.
 */
#include "engine/storage/tables/VDRDiskTableData.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRCompressedBLOBStream.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRStream.h"
#include "engine/storage/btree/VDRBTreeRecordIndex.h"
#include "engine/storage/database/VDRBaseSession.h"
#include "engine/storage/database/VDRDiskDatabaseData.h"
#include "engine/storage/file/VDRInternalDBFile.h"
#include "engine/storage/file/VDRSealedTempStream.h"
#include "engine/storage/pages/VDRDatabaseFreeSpaceManager.h"
#include "engine/storage/pages/VDRDiskPageManager.h"
#include "engine/storage/records/VDROwnedBLOBStream.h"

namespace {

// The same number TVDRCursor::GetSessionID answers for a cursor without a session. Work done under
// it is pending until CommitEngineWork and is given up with Pages().CancelChanges(kEngineSession).
constexpr int32_t kEngineSession = -2;
constexpr uint16_t ptTableMetaData = 8;
constexpr uint16_t ptTableMostUpdated = 9;
constexpr int32_t kMetadataRoom = 4096;

bool InTransaction(const TVDRCursor& Cursor) { return Cursor.FSession != nullptr && Cursor.FSession->FInTransaction; }

// The table-list lock for a scope, unless the caller holds it already. A
// single-user file whose sessions this process holds has no other process
// to keep out: a statement opens each of its tables without two system
// calls for the lock.
class tables_lock {
 public:
  tables_lock(TVDRDiskDatabaseData& Database, bool Take)
      : database_(Take && (Database.FMultiUser || !Database.SingleUserConnected()) ? &Database : nullptr) {
    // A null database_ means that no lock was taken, so the destructor releases only what this
    // object locked.
    if (database_ != nullptr) database_->LockTables();
  }
  ~tables_lock() {
    if (database_ != nullptr) database_->ReleaseTables();
  }
  tables_lock(const tables_lock&) = delete;
  tables_lock& operator=(const tables_lock&) = delete;

 private:
  TVDRDiskDatabaseData* database_;
};

// A cursor made exclusive for the time of one structural operation.
class exclusive_for_now {
 public:
  // OpenTable and CloseTable both pick the table lock's kind from FExclusive, so the two calls
  // must fall within the life of one such object; otherwise the close would release another kind
  // than the open took.
  explicit exclusive_for_now(TVDRCursor& Cursor) : cursor_(Cursor), was_(Cursor.FExclusive) { Cursor.FExclusive = true; }
  ~exclusive_for_now() { cursor_.FExclusive = was_; }
  exclusive_for_now(const exclusive_for_now&) = delete;
  exclusive_for_now& operator=(const exclusive_for_now&) = delete;

 private:
  TVDRCursor& cursor_;
  bool was_;
};

// Moves the table's structure version as a change of its definitions ends,
// however it ends: definitions loaded before are not used again.
class structure_change {
 public:
  explicit structure_change(TVDRTableData& Table) : table_(Table) {}
  // Runs on a normal return and on an exception alike. A method that takes the table's lock
  // declares this object after the lock, so it is destroyed first and the version moves while the
  // lock is still held.
  ~structure_change() { table_.StructureChanged(); }
  structure_change(const structure_change&) = delete;
  structure_change& operator=(const structure_change&) = delete;

 private:
  TVDRTableData& table_;
};

}  // namespace

TVDRDiskTableData::TVDRDiskTableData(TVDRDiskDatabaseData* DatabaseData, const std::string& TableName)
    : TVDRTableData(DatabaseData, TableName) {
  FPageManager = DatabaseData->PageManager();
}

TVDRDiskTableData::~TVDRDiskTableData() { FreeManagers(); }

// Asks the database each time, so a call made after the file was closed raises an error instead of
// using a manager that is gone.
TVDRDiskPageManager& TVDRDiskTableData::Pages() const {
  TVDRDiskPageManager* pages = Database().PageManager();
  if (pages == nullptr) throw EVDRException(30399, "Error - database file is not opened.");
  return *pages;
}

TVDRDiskRecordManager& TVDRDiskTableData::DiskRecords() const {
  if (!FRecordManager) throw EVDRException(20135, "Nil pointer occured");
  // The cast relies on CreateRecordManager and LoadDefinitions, which put nothing but a
  // TVDRDiskRecordManager into FRecordManager.
  return static_cast<TVDRDiskRecordManager&>(*FRecordManager);
}

TVDRDiskBlobManager& TVDRDiskTableData::Blobs() const {
  if (!FBlobManager) throw EVDRException(20176, "Pointer is nil");
  return *FBlobManager;
}

std::unique_ptr<TVDRIndex> TVDRDiskTableData::NewIndex(TVDRBaseIndexManager& IndexManager) {
  return std::make_unique<TVDRBTreeRecordIndex>(&IndexManager);
}

void TVDRDiskTableData::NewObjectIds(std::span<int32_t> Into) {
  // The numbers are handed out for the whole database, so its lock is needed, not just this
  // table's.
  vdr::lock_scope<TVDRDatabaseData> guard(Database());
  Pages().GetNextObjectIDs(Into);
}

// ---------------------------------------------------------------- managers

int32_t TVDRDiskTableData::GetDiskRecordBufferSize() const {
  if (!FFieldManager || FFieldManager->FFieldDefs.GetCount() == 0)
    throw EVDRException(20142, "Error creating table - no fields were specified");
  return FFieldManager->FFieldDefs.GetDiskRecordBufferSize();
}

void TVDRDiskTableData::CreateRecordManager() {
  // Asked first because it throws for a table without fields, before FRecordManager is replaced.
  const int32_t diskSize = GetDiskRecordBufferSize();
  auto records = std::make_unique<TVDRDiskRecordManager>(&Pages(), FFieldManager.get(), this);
  records->Init(FFieldManager->FFieldDefs.GetMemoryRecordBufferSize(), diskSize, FFieldManager->FFieldDefs.GetCount());
  // Has to be in place before ConfigureRecordPages, which reaches the manager through
  // DiskRecords().
  FRecordManager = std::move(records);
  ConfigureRecordPages();
}

void TVDRDiskTableData::ConfigureRecordPages() {
  TVDRDiskRecordManager& records = DiskRecords();
  records.FTableID = FTableID;
  TVDRDiskPageManager& pages = Pages();
  // The check is on only for files whose header version is 2.99 or later, and off when the
  // database is told to suppress header errors.
  records.FCheckRecordPages = !Database().GetSuppressDBHeaderErrors() && pages.GetDbHeader().Version >= 2.99;
  // The callback keeps a reference to the page manager, so the record manager must not be used
  // after the page manager is gone.
  records.FIsPageUsed = [&pages](int32_t PageNo) { return pages.FreeSpaceManager()->GetPageUsageFromPFS(PageNo); };
}

void TVDRDiskTableData::CreateIndexManager(const TVDRIndexDefs& IndexDefs) {
  // Reads FDisableTempFiles, which CreateTable and OpenTable therefore copy from the cursor before
  // they get here.
  FTemporaryPageManager = std::make_unique<TVDRTemporaryPageManager>(FDisableTempFiles);
  TVDRTableData::CreateIndexManager(IndexDefs);
  // Both page managers are set before CreateTable or LoadDefinitions lets the index manager create
  // or load an index. The pointer to the temporary one is borrowed, so FreeManagers drops the
  // index manager first.
  FIndexManager->FPageManager = &Pages();
  FIndexManager->FTemporaryPageManager = FTemporaryPageManager.get();
}

void TVDRDiskTableData::CreateConstraintManager(const TVDRConstraintDefs& ConstraintDefs) {
  for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
    const TVDRConstraintType type = ConstraintDefs.GetConstraintDef(i)->FConstraintType;
    // Refused before any manager is made. The comparison relies on the order of the enumeration: a
    // type added behind ctCheck is refused too until it is allowed here. Constraints read from the
    // metadata file do not pass this check, as LoadDefinitions makes the manager itself.
    if (type == ctFK || type > ctCheck) throw EVDRException(30040, "Not implemented yet");
  }
  TVDRTableData::CreateConstraintManager(ConstraintDefs);
}

void TVDRDiskTableData::CreateBlobManager() {
  // Takes plain pointers to the record and field managers, so both must exist by now and this
  // manager has to be made again whenever they are.
  FBlobManager = std::make_unique<TVDRDiskBlobManager>(&Pages(), FRecordManager.get(), FFieldManager.get());
}

// The record manager was made with a pointer to the field manager, and the index manager with one
// to the temporary page manager, so each of them goes before what it points to.
void TVDRDiskTableData::FreeManagers() {
  ForgetCursorDefinitions();
  FRecordManager.reset();
  FConstraintManager.reset();
  FIndexManager.reset();
  FTemporaryPageManager.reset();
  FFieldManager.reset();
  FBlobManager.reset();
  // The counters lived in the managers just freed. Without this the next load could take the
  // remembered bytes for current and skip parsing them into the new managers.
  FCountersRead.Valid = false;
}

// ------------------------------------------------------------------- files

// The pages an empty table surely adds: the first page of each of its
// three files, the root of its record page index and of its BLOB page
// index, and one root per index. More (a locks file of many sessions, a
// large counters file) come one by one.
int32_t TVDRDiskTableData::PagesOfNewTable(const TVDRFieldDefs& FieldDefs, const TVDRIndexDefs& IndexDefs) {
  constexpr int32_t kFiles = 3;
  constexpr int32_t kRecordPageIndex = 1;
  bool blobs = false;
  for (int32_t i = 0; i < FieldDefs.GetCount() && !blobs; ++i) blobs = FieldDefs.GetFieldDef(i)->IsBLOB();
  // A table with a BLOB field and two indexes gives 3 + 1 + 1 + 2 = 7 pages; without the BLOB
  // field it gives 6. Several BLOB fields still count once, as the table has one BLOB page index.
  return kFiles + kRecordPageIndex + (blobs ? 1 : 0) + IndexDefs.GetCount();
}

void TVDRDiskTableData::CreateTableFiles() {
  TVDRTableLocksFile locks(Pages());
  // Only the page number of the locks file is kept: LockTable and DeleteTableFiles find the file
  // again by it. The other two files stay open as objects.
  FTableLocksFilePageNo = locks.CreateFile(Database().FMaxSessionCount);
  FTableMetadataFile = std::make_unique<TVDRInternalDBTransactedAccessFile>(Pages(), ptTableMetaData);
  FTableMetadataFile->CreateFile(kEngineSession);
  FTableMostUpdatedFile = std::make_unique<TVDRInternalDBTransactedAccessFile>(Pages(), ptTableMostUpdated);
  FTableMostUpdatedFile->CreateFile(kEngineSession);
}

void TVDRDiskTableData::OpenTableFiles(int32_t MetadataFilePageNo, int32_t MostUpdatedFilePageNo,
                                       int32_t LocksFilePageNo) {
  FTableMetadataFile = std::make_unique<TVDRInternalDBTransactedAccessFile>(Pages(), ptTableMetaData);
  FTableMetadataFile->OpenFile(MetadataFilePageNo);
  FTableMostUpdatedFile = std::make_unique<TVDRInternalDBTransactedAccessFile>(Pages(), ptTableMostUpdated);
  FTableMostUpdatedFile->OpenFile(MostUpdatedFilePageNo);
  // Nothing of the locks file is read here; the lock manager opens it by this number when a lock
  // is first asked for.
  FTableLocksFilePageNo = LocksFilePageNo;
}

void TVDRDiskTableData::DeleteTableFiles() {
  // Needs the metadata and counters files open, since their start pages are taken from the
  // objects. The locks file is opened just to be deleted.
  FTableMetadataFile->DeleteFile(kEngineSession, FTableMetadataFile->StartPageNo());
  FTableMostUpdatedFile->DeleteFile(kEngineSession, FTableMostUpdatedFile->StartPageNo());
  TVDRTableLocksFile locks(Pages());
  locks.OpenFile(FTableLocksFilePageNo);
  locks.DeleteFile();
}

void TVDRDiskTableData::FreeTableFiles() {
  // Drops only the objects; the pages in the database stay, unlike in DeleteTableFiles.
  FTableMetadataFile.reset();
  FTableMostUpdatedFile.reset();
  FCountersRead.Valid = false;
}

void TVDRDiskTableData::LoadMetadataFile(int32_t SessionID) {
  LoadMetadata(FTableMetadataFile->ReadAll(SessionID, true));
}

void TVDRDiskTableData::LoadMetadata(const std::vector<uint8_t>& Content) {
  TVDRMemoryStream stream;
  stream.Write(Content.data(), static_cast<int64_t>(Content.size()));
  // Back to the start, because writing left the position at the end.
  stream.Seek(0, soBeginning);
  ForgetCursorDefinitions();
  // The managers read one stream in turn, each starting where the one before stopped. The order
  // must therefore be that of SaveMetadataFile: fields, indexes, constraints, records, BLOBs.
  FFieldManager->LoadMetadata(stream);
  FIndexManager->LoadMetadata(stream);
  FConstraintManager->LoadMetadata(stream);
  DiskRecords().LoadMetadata(stream);
  Blobs().LoadMetadata(stream);
}

void TVDRDiskTableData::SaveMetadataFile(int32_t SessionID) {
  // Room for the definitions most tables have, taken at once rather than
  // grown step by step as they are written.
  TVDRMemoryStream stream(nullptr, kMetadataRoom);
  FFieldManager->SaveMetadata(stream);
  FIndexManager->SaveMetadata(stream);
  FConstraintManager->SaveMetadata(stream);
  DiskRecords().SaveMetadata(stream);
  Blobs().SaveMetadata(stream);
  const int32_t size = static_cast<int32_t>(stream.Size());
  // Definitions that fit the file's first page as they are take that page
  // whether compressed or not: compressing them would only cost every write
  // and every later load its time. Readers take either, as the file's
  // header says.
  const bool plain = FTableMetadataFile->FitsInFirstPage(size);
  FTableMetadataFile->WriteFile(SessionID, stream.Memory(), size, plain ? acaNone : acaZLIB, plain ? 0 : 1);
}

void TVDRDiskTableData::LoadMostUpdated(int32_t SessionID) {
  if (!FTableMostUpdatedFile) throw EVDRException(20176, "Pointer is nil");
  // An upper bound for the file's content, by field count: for 3 fields (8 * 3 + 8) * 4 = 128
  // bytes. Longer content is taken as damaged and raises an error before anything is parsed.
  const size_t capacity = (8 * static_cast<size_t>(FFieldManager->FFieldDefs.GetCount()) + 8) * 4;
  // Counters read under the locks the session still holds are current.
  // Only a multi-user file's table locks say so: a single-user file's
  // pages are this process's own and are never read again.
  const bool multiUser = MultiUser();
  TVDRDiskTablePagesCacheManager& cache = Pages().TablePagesCacheManager();
  const bool synchronize = !multiUser || !cache.GetIsMostUpdatedLoaded(SessionID, FTableID);
  // Every statement reads them as it opens the table; mostly the file still
  // holds what the last read or write left. Counters a change moved without
  // writing them (one that failed) are parsed again whatever the file holds.
  std::vector<uint8_t>& bytes = FCountersRead.Bytes;
  // Worked out before the flag is cleared on the next line. The flag stays false while reading and
  // parsing, so an exception on the way makes the next load parse again.
  const bool known = FCountersRead.Valid && CountersAsRead();
  FCountersRead.Valid = false;
  // A false answer skips the parsing, which is right only while the managers still hold what those
  // bytes gave. When that is not known, null is passed in place of the old bytes, so the content
  // is read again.
  if (FTableMostUpdatedFile->ReadAllUnlessHolds(SessionID, synchronize, known ? &bytes : nullptr, bytes)) {
    // Sized by the bytes the chain holds, never by what its header declares.
    if (bytes.size() > capacity) throw EVDRException(20164, "Invalid table header data");
    int32_t offset = 0;
    // Fields first, then records, with one running offset: the same order as in SaveMostUpdated.
    FFieldManager->LoadMostUpdated(bytes, offset);
    DiskRecords().LoadMostUpdated(bytes, offset);
    NoteCountersRead();
  }
  FCountersRead.Valid = true;
  FLastUsedTableState = DiskRecords().FTableState;
  // Tells the cache that this session has the counters of this state, so another load under the
  // same locks need not synchronize with the file.
  if (multiUser) cache.SetIsMostUpdatedLoaded(SessionID, FTableID, FLastUsedTableState);
}

// Tells whether the managers still hold the values noted at the last read or write. If a failed
// insert left the record count at 11 while 10 was noted, the answer is false and LoadMostUpdated
// parses the file's bytes again, which brings back 10.
bool TVDRDiskTableData::CountersAsRead() const {
  const TVDRDiskRecordManager& records = DiskRecords();
  return records.FTableState == FCountersRead.TableState && records.FRecordCount == FCountersRead.RecordCount &&
         FFieldManager->FLastAutoIncValues == FCountersRead.AutoIncValues;
}

// To be called directly after the counters were parsed or written, while the managers and the
// bytes still agree.
void TVDRDiskTableData::NoteCountersRead() {
  const TVDRDiskRecordManager& records = DiskRecords();
  FCountersRead.TableState = records.FTableState;
  FCountersRead.RecordCount = records.FRecordCount;
  FCountersRead.AutoIncValues = FFieldManager->FLastAutoIncValues;
}

void TVDRDiskTableData::SaveMostUpdated(int32_t SessionID) {
  // Stays false until the file is written: if the write throws, the bytes in the buffer are not
  // what the file holds and must not be compared with it.
  FCountersRead.Valid = false;
  std::vector<uint8_t>& bytes = FCountersRead.Bytes;
  bytes.clear();
  int32_t offset = 0;
  FFieldManager->SaveMostUpdated(bytes, offset);
  DiskRecords().SaveMostUpdated(bytes, offset);
  // After both managers have written, offset is the length of the content.
  FTableMostUpdatedFile->WriteFile(SessionID, bytes.data(), offset, acaNone, 0);
  FLastUsedTableState = DiskRecords().FTableState;
  NoteCountersRead();
  FCountersRead.Valid = true;
}

void TVDRDiskTableData::CleanMostUpdated(int32_t SessionID) { FTableMostUpdatedFile->InitFileHeader(SessionID); }

// ------------------------------------------------------- apply and cancel

void TVDRDiskTableData::ApplyChanges(int32_t SessionID, bool InTransaction) {
  TVDRTableData::ApplyChanges(SessionID, InTransaction);
  // Temporary pages have a page manager of their own, so the session's changes there must be
  // applied beside those in the database file.
  if (FTemporaryPageManager) FTemporaryPageManager->ApplyChanges(SessionID);
}

void TVDRDiskTableData::CancelChanges(int32_t SessionID, bool InTransaction) {
  TVDRTableData::CancelChanges(SessionID, InTransaction);
  if (FTemporaryPageManager) FTemporaryPageManager->CancelChanges(SessionID);
}

void TVDRDiskTableData::ApplyCursorChanges(TVDRCursor& Cursor) {
  // In a batch the changes stay pending, so the batch can still be applied or cancelled as a
  // whole.
  if (!Cursor.FBatchUpdate) ApplyChanges(Cursor.GetSessionID(), InTransaction(Cursor));
}

void TVDRDiskTableData::Rollback(int32_t SessionID) {
  // Kept definitions of a closed table are read again as it opens.
  if (!FRecordManager || !FTableMostUpdatedFile || FCursorList.empty()) return;
  // The counters are brought back to the stored ones first. Then the pending temporary pages are
  // dropped, the temporary indexes are built again from the records now in force, and their pages
  // are applied so that a later cancel does not take them away.
  LoadMostUpdated(SessionID);
  if (FTemporaryPageManager) FTemporaryPageManager->CancelChanges(SessionID);
  RebuildTemporaryIndexes(SessionID);
  if (FTemporaryPageManager) FTemporaryPageManager->ApplyChanges(SessionID);
}

// ------------------------------------------------------------- structure

void TVDRDiskTableData::CreateTable(TVDRCursor& Cursor, const TVDRFieldDefs& FieldDefs,
                                    const TVDRIndexDefs& IndexDefs, const TVDRConstraintDefs& ConstraintDefs) {
  // Held over the whole creation, including KeepCreatedDefinitions, so no other thread finds the
  // managers half made.
  vdr::lock_scope<TVDRTableData> guard(*this);
  // Filled inside the block below and used after it: KeepCreatedDefinitions needs the page
  // numbers, but only once the block's end has moved the structure version.
  TVDRDiskDatabaseData::table_list_entry made;
  {
    structure_change change(*this);
    // Definitions kept from an earlier use of this object describe another state of the table and
    // must not mix with the new managers.
    if (FCursorList.empty()) ForgetDefinitions();
    if (FieldDefs.GetCount() == 0) throw EVDRException(20128, "Error creating table - no fields were specified");
    FTableName = Cursor.FTableName;
    FDisableTempFiles = Cursor.FDisableTempFiles;
    FTableID = Database().GetNewObjectId();
    // Declared outside the try, so the table list is still locked while the handler takes the
    // creation back.
    tables_lock lock(Database(), true);
    try {
      vdr::page_numbers_ahead ahead(Pages(), PagesOfNewTable(FieldDefs, IndexDefs));
      CreateTableFiles();
      // The order follows the dependencies: the record manager takes its sizes from the field
      // definitions, and the BLOB manager takes pointers to both.
      CreateFieldManager(FieldDefs);
      CreateIndexManager(IndexDefs);
      CreateRecordManager();
      CreateBlobManager();
      SaveMostUpdated(kEngineSession);
      DiskRecords().CreateRecordPageIndex();
      if (FFieldManager->BlobFieldsPresent()) Blobs().CreateBlobPageIndex();
      // The index creation below works through this cursor, so the cursor must first know the
      // table's fields and buffers.
      InitCursor(Cursor);
      FIndexManager->CreateIndexesByIndexDefs(&Cursor);
      // After the indexes: creating them gives them the ids the constraints link to.
      CreateConstraintManager(ConstraintDefs);
      ahead.release();
      // Applies what is pending under the cursor's session. The pages written as the engine
      // session, the table files among them, wait for CommitEngineWork.
      Pages().ApplyChanges(Cursor.GetSessionID());
      // Written this late because the definitions must hold the ids that the index creation and
      // the linking of the constraints gave them. The table enters the list only after its files
      // are complete.
      SaveMetadataFile(kEngineSession);
      Database().AddTable(FTableID, FTableName, FTableMetadataFile->StartPageNo(),
                          FTableMostUpdatedFile->StartPageNo(), FTableLocksFilePageNo);
      made.TableID = FTableID;
      made.MetadataFilePageNo = FTableMetadataFile->StartPageNo();
      made.MostUpdatedFilePageNo = FTableMostUpdatedFile->StartPageNo();
      made.LocksFilePageNo = FTableLocksFilePageNo;
      Database().CommitEngineWork();
    } catch (...) {
      // The objects go before the pages they wrote are cancelled, so none is left that refers to
      // pages no longer there.
      FreeTableFiles();
      FreeManagers();
      Pages().CancelChanges(kEngineSession);
      throw;
    }
  }
  // Called after the inner block, when the structure version has moved. A source noted earlier
  // would carry the former version, and the next open would load the definitions again.
  KeepCreatedDefinitions(made);
}

// The managers that made the table hold what its metadata file now holds:
// parsing those bytes back would only rebuild them. What an open would not
// find is let go: the index objects opened for the creation (an open opens
// them as it needs them) and the table files' objects written through. Only
// once the creation is committed and its structure version moved, so that
// they are the source the next open finds.
void TVDRDiskTableData::KeepCreatedDefinitions(const TVDRDiskDatabaseData::table_list_entry& Made) {
  if (!FCursorList.empty()) {
    ForgetDefinitions();
    return;
  }
  FIndexManager->FOpenIndexList.clear();
  FreeTableFiles();
  try {
    OpenTableFiles(Made.MetadataFilePageNo, Made.MostUpdatedFilePageNo, Made.LocksFilePageNo);
  } catch (...) {
    // The table is made: its first open loads the definitions from the file
    // and reports there what fails.
    ForgetDefinitions();
    return;
  }
  ForgetCursorDefinitions();
  FDefinitionsSource =
      SourceNow(Made.TableID, Made.MetadataFilePageNo, Made.MostUpdatedFilePageNo, Made.LocksFilePageNo);
  // Asked after the source is set, because the answer compares the source's structure version with
  // the current one. A table created with a temporary index is not kept.
  FDefinitionsKept = MayKeepDefinitions();
  if (!FDefinitionsKept) ForgetDefinitions();
}

// Gathers everything that must be unchanged for kept definitions to serve again: table id, file
// pages, page state of the metadata file, structure version and the temporary file setting.
// OpenTable compares the whole with the source noted at the load, so a difference in one part is
// enough to load anew.
TVDRDiskTableData::definitions_source TVDRDiskTableData::SourceNow(int32_t TableID, int32_t MetadataFilePageNo,
                                                                  int32_t MostUpdatedFilePageNo,
                                                                  int32_t LocksFilePageNo) const {
  // Without other processes on the file only this process changes it, and
  // every change here moves the structure version.
  const int32_t state = MultiUser() ? Pages().InternalReadPageState(MetadataFilePageNo) : -1;
  return {TableID, MetadataFilePageNo, MostUpdatedFilePageNo, LocksFilePageNo, state, FStructureVersion,
          FDisableTempFiles};
}

// Makes empty managers, fills them from the metadata file and only then computes offsets and
// sizes, which depend on the loaded fields. The files and managers must have been let go before,
// as OpenTable does through ForgetDefinitions.
void TVDRDiskTableData::LoadDefinitions(TVDRCursor& Cursor, const definitions_source& Source) {
  try {
    OpenTableFiles(Source.MetadataFilePageNo, Source.MostUpdatedFilePageNo, Source.LocksFilePageNo);
    FFieldManager = std::make_unique<TVDRBaseFieldManager>(this);
    // The list is empty on purpose: the index definitions come with LoadMetadataFile.
    CreateIndexManager(TVDRIndexDefs());
    FConstraintManager = std::make_unique<TVDRBaseConstraintManager>(this);
    FRecordManager = std::make_unique<TVDRDiskRecordManager>(&Pages(), FFieldManager.get(), this);
    CreateBlobManager();
    LoadMetadataFile(Cursor.GetSessionID());
    // The record sizes passed to Init below come from the field definitions, so the offsets are
    // settled first.
    FFieldManager->RecalcFieldOffsets();
    DiskRecords().Init(FFieldManager->FFieldDefs.GetMemoryRecordBufferSize(), GetDiskRecordBufferSize(),
                       FFieldManager->FFieldDefs.GetCount());
    ConfigureRecordPages();
  } catch (...) {
    // Managers filled in part must not be found by a later open.
    ForgetDefinitions();
    throw;
  }
  // Noted only after a complete load, so the source describes definitions that are really there.
  FDefinitionsSource = Source;
}

// Refuses during a repair or a change of the table list, when a temporary index exists, and when
// the structure changed since the load. For definitions loaded at version 5, an AddIndex that
// moves the version to 6 makes the last close drop them.
bool TVDRDiskTableData::MayKeepDefinitions() const {
  if (FIsRepairing || FIsChangingTableList || !FIndexManager || FDefinitionsSource.StructureVersion != FStructureVersion)
    return false;
  const TVDRIndexDefs& indexes = FIndexManager->FIndexDefs;
  for (int32_t i = 0; i < indexes.GetCount(); ++i)
    if (indexes.GetIndexDef(i)->FTemporary) return false;
  return true;
}

void TVDRDiskTableData::ForgetDefinitions() {
  FreeManagers();
  FreeTableFiles();
  FDefinitionsKept = false;
}

// The first cursor loads the definitions, or takes the kept ones, and reads the counters; further
// cursors join what is there. The table lock comes last and stays until CloseTable. Called again
// from DeleteTable, EmptyTable and RenameTable, which already hold the in-process lock.
void TVDRDiskTableData::OpenTable(TVDRCursor& Cursor) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  // The flag is up when DeleteTable or RenameTable calls, and they hold the table-list lock
  // already.
  tables_lock lock(Database(), !FIsChangingTableList);
  // Covers the cursors of this process that share this object. Sessions elsewhere are found by the
  // X lock at the end, which gives the other error.
  if (!FCursorList.empty() && Cursor.FExclusive && !FExclusive)
    throw EVDRException(20242, "Cannot access table '%s' in exclusive mode. Table is open by other cursors",
                        FTableName);
  if (FCursorList.empty()) {
    FDisableTempFiles = Cursor.FDisableTempFiles;
    try {
      Database().OpenTable(FTableName, FListed);
    } catch (...) {
      ForgetDefinitions();
      throw;
    }
    FTableID = FListed.TableID;
    const definitions_source source =
        SourceNow(FTableID, FListed.MetadataFilePageNo, FListed.MostUpdatedFilePageNo, FListed.LocksFilePageNo);
    // Taken before the kept flag is cleared on the next line. A repair loads from the file in any
    // case.
    const bool reuse = FDefinitionsKept && !FIsRepairing && source == FDefinitionsSource;
    // From here the definitions belong to the open table; the last close decides anew whether they
    // are kept.
    FDefinitionsKept = false;
    if (!reuse) {
      ForgetDefinitions();
      LoadDefinitions(Cursor, source);
    }
    try {
      // Loading the counters replaces every autoincrement value; a repair
      // may have to store them from their initial values.
      if (FIsRepairing) {
        FFieldManager->InitLastAutoIncValues();
        ValidateAndRepairMostUpdatedAndRecordPageIndex(Cursor);
      } else {
        LoadMostUpdated(Cursor.GetSessionID());
      }
      // Set by the first cursor only, and cleared again when the last one closes.
      FExclusive = Cursor.FExclusive;
    } catch (...) {
      ForgetDefinitions();
      throw;
    }
  }
  TVDRTableData::OpenTable(Cursor);
  // An exclusive cursor takes X, which shuts out the other users; a shared one takes IS, which
  // only marks the table as in use.
  const TVDRLockType type = Cursor.FExclusive ? ltX : ltIS;
  if (!LockTable(Cursor.GetSessionID(), type, 50, 100, true)) {
    // FTableLockedByCursor is set only after success, so this close takes the cursor off the table
    // without releasing a lock it never got.
    CloseTable(Cursor);
    if (Cursor.FExclusive)
      throw EVDRException(20208, "Cannot access table '%s' in exclusive mode. Table is open by another user",
                          FTableName);
    throw EVDRException(20209, "Cannot open table '%s'. Table is locked", FTableName);
  }
  Cursor.FTableLockedByCursor = true;
}

// Releases the cursor's lock, takes it off the list and, after the last cursor, keeps or drops the
// definitions. A cursor that is not listed has no lock to give back here.
void TVDRDiskTableData::CloseTable(TVDRCursor& Cursor) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  const bool listed = std::find(FCursorList.begin(), FCursorList.end(), &Cursor) != FCursorList.end();
  if (listed && Cursor.FTableLockedByCursor) {
    // FExclusive must still have the value it had at the open, as it picks the kind of lock to
    // release.
    UnlockTable(Cursor.GetSessionID(), Cursor.FExclusive ? ltX : ltIS, true);
    Cursor.FTableLockedByCursor = false;
  }
  TVDRTableData::CloseTable(Cursor);
  if (!FCursorList.empty()) return;
  FExclusive = false;
  // EmptyTable closes before its structure version moves, so the definitions can be kept here and
  // still be refused by the next OpenTable, which compares the versions again.
  if (MayKeepDefinitions())
    FDefinitionsKept = true;
  else
    ForgetDefinitions();
}

bool TVDRDiskTableData::FreeIfNoCursorsConnected() {
  if (!FCursorList.empty()) return false;
  FDatabaseData->FreeTableData(this);  // frees this object: nothing may follow
  return true;
}

void TVDRDiskTableData::DeleteTable(TVDRCursor* Cursor, bool DesignMode) {
  if (Cursor == nullptr) throw EVDRException(20137, "Nil pointer occured");
  {
    // This inner block ends before FreeIfNoCursorsConnected is called, because that frees this
    // object and the lock inside it has to be released by then.
    vdr::lock_scope<TVDRTableData> guard(*this);
    structure_change change(*this);
    TVDRTableData::DeleteTable(Cursor, DesignMode);
    tables_lock lock(Database(), true);
    // Keeps the nested OpenTable from taking the table-list lock a second time, and CloseTable
    // from keeping the definitions of a table about to vanish.
    FIsChangingTableList = true;
    exclusive_for_now exclusive(*Cursor);
    OpenTable(*Cursor);
    try {
      // All of this runs as the engine session, so it is committed together with the removal from
      // the list, or cancelled together in the handler.
      FIndexManager->DropAllIndexes(kEngineSession);
      if (FFieldManager->BlobFieldsPresent()) Blobs().Delete(kEngineSession);
      DiskRecords().Delete(kEngineSession);
      // The lock lies in the locks file, which DeleteTableFiles removes, so it is released before
      // that. With the cursor's flag cleared, CloseTable does not try to release it again.
      UnlockTable(Cursor->GetSessionID(), ltX, true);
      Cursor->FTableLockedByCursor = false;
      DeleteTableFiles();
    } catch (...) {
      CloseTable(*Cursor);
      Pages().CancelChanges(kEngineSession);
      FIsChangingTableList = false;
      throw;
    }
    CloseTable(*Cursor);
    // The name leaves the list after the pages are given up, and one commit covers both.
    Database().RemoveTable(FTableName);
    Database().CommitEngineWork();
    FIsChangingTableList = false;
  }
  FreeIfNoCursorsConnected();
}

void TVDRDiskTableData::EmptyTable(TVDRCursor* Cursor) {
  if (Cursor == nullptr) throw EVDRException(20137, "Nil pointer occured");
  vdr::lock_scope<TVDRTableData> guard(*this);
  structure_change change(*this);
  exclusive_for_now exclusive(*Cursor);
  OpenTable(*Cursor);
  try {
    // Unlike DeleteTable this works under the cursor's own session, so inside a transaction the
    // emptying is part of that transaction.
    const int32_t session = Cursor->GetSessionID();
    TVDRTableData::EmptyTable(Cursor);
    if (FFieldManager->BlobFieldsPresent()) Blobs().Empty(session);
    DiskRecords().Empty(session);
    // Written after the records are gone, so the stored counters are those of the empty table, and
    // applied with them.
    SaveMostUpdated(session);
    ApplyChanges(session, InTransaction(*Cursor));
  } catch (...) {
    CloseTable(*Cursor);
    throw;
  }
  CloseTable(*Cursor);
}

void TVDRDiskTableData::RenameTable(const std::string& NewTableName, TVDRCursor* Cursor) {
  if (Cursor == nullptr) throw EVDRException(20137, "Nil pointer occured");
  vdr::lock_scope<TVDRTableData> guard(*this);
  structure_change change(*this);
  tables_lock lock(Database(), true);
  {
    exclusive_for_now exclusive(*Cursor);
    FIsChangingTableList = true;
    try {
      // Opened exclusively just to prove that nobody else uses the table; a table in use throws
      // here, before the list is changed.
      OpenTable(*Cursor);
      CloseTable(*Cursor);
    } catch (...) {
      FIsChangingTableList = false;
      throw;
    }
    FIsChangingTableList = false;
  }
  // The name is changed in the database's table list. FTableName follows only after the commit, so
  // a failure leaves this object with the old name.
  Database().RenameTable(FTableName, NewTableName);
  Database().CommitEngineWork();
  FTableName = NewTableName;
}

void TVDRDiskTableData::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  structure_change change(*this);
  TVDRTableData::RenameField(FieldName, NewFieldName);
  // The whole metadata file is written again and committed at once as the engine's work, not as
  // part of a user's transaction.
  SaveMetadataFile(kEngineSession);
  Database().CommitEngineWork();
}

void TVDRDiskTableData::AddIndex(const TVDRIndexDef& IndexDef, TVDRCursor* Cursor) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  structure_change change(*this);
  AddIndexWholeOrNothing(IndexDef, Cursor);
  // Without a cursor the index is added as the engine's work and applied as outside a transaction.
  const int32_t session = Cursor != nullptr ? Cursor->GetSessionID() : kEngineSession;
  SaveMetadataFile(session);
  ApplyChanges(session, Cursor != nullptr && InTransaction(*Cursor));
}

void TVDRDiskTableData::DeleteIndex(int32_t IndexID, TVDRCursor* Cursor) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  structure_change change(*this);
  const TVDRIndexDef* def = FIndexManager->FIndexDefs.GetIndexDefByObjectId(IndexID);
  // Read before the deletion, which removes the definition that def points to.
  const bool temporary = def != nullptr && def->FTemporary;
  InternalDeleteIndex(IndexID, Cursor);
  // Without a cursor the index is deleted, but nothing is saved or applied here; that is left to
  // the caller.
  if (Cursor == nullptr) return;
  // The metadata file is not rewritten for a temporary index.
  if (!temporary) SaveMetadataFile(Cursor->GetSessionID());
  ApplyChanges(Cursor->GetSessionID(), InTransaction(*Cursor));
}

// ----------------------------------------------------------- record bitmaps

int64_t TVDRDiskTableData::GetBitmapRecordCount(int32_t SessionID) {
  int32_t last = -1;
  if (!DiskRecords().RecordPageIndex().GetLastRecordPage(SessionID, last)) return 1;
  // One bit per possible place of a record, used or not. With 20 records to a page and last page 3
  // this gives (3 + 1) * 20 = 80 bits, numbered 0 to 79. A table without record pages answers 1.
  return (static_cast<int64_t>(last) + 1) * DiskRecords().MaxRecordsOnPage();
}

int64_t TVDRDiskTableData::GetBitmapRecNoByRecordID(const TVDRPageItemID& RecordID) {
  // Page 3, item 5 at 20 records to a page gives 3 * 20 + 5 = 65. The page number is widened
  // before the multiplication, so large tables do not overflow 32 bits.
  return static_cast<int64_t>(RecordID.PageNo) * DiskRecords().MaxRecordsOnPage() + RecordID.ItemNo;
}

TVDRPageItemID TVDRDiskTableData::GetRecordIDByBitmapRecNo(int64_t BitNo) {
  const int64_t m = DiskRecords().MaxRecordsOnPage();
  // Undoes the numbering above: 65 / 20 = 3 is the page and 65 % 20 = 5 the item. It works only
  // because the item number is always below the number of records on a page.
  return {static_cast<int32_t>(BitNo / m), static_cast<uint16_t>(BitNo % m)};
}

// ------------------------------------------------------------------- reads

template <class Read>
bool TVDRDiskTableData::SharedRead(TVDRCursor& Cursor, Read&& Work) {
  // For reads that may go through an index. In a multi-user file other sessions may have changed
  // records since the temporary indexes were built, so these are brought up to date first, with
  // the counters SharedLocked has just loaded. A single-user file has no such outside changes.
  return SharedLocked(Cursor, [&] {
    if (MultiUser()) {
      bool rebuilt = false;
      FIndexManager->SynchronizeTemporaryIndexes(Cursor, rebuilt);
      // Applied at once, so that a later cancel of the session's changes does not take back the
      // rebuilt pages.
      if (rebuilt && FTemporaryPageManager) FTemporaryPageManager->ApplyChanges(Cursor.GetSessionID());
    }
    Work();
  });
}

template <class Read>
bool TVDRDiskTableData::SharedLocked(TVDRCursor& Cursor, Read&& Work) {
  // The in-process lock alone is enough for a single-user file. The answer is false only when the
  // S lock could not be had; Work has not run then, and the caller chooses how to report it.
  vdr::lock_scope<TVDRTableData> guard(*this);
  if (!MultiUser()) {
    Work();
    return true;
  }
  const int32_t session = Cursor.GetSessionID();
  if (!LockTable(session, ltS, 2250, 40, true)) return false;
  try {
    // Read after the lock is held, since before it another session could still move the counters.
    // The record and index code in Work relies on them.
    LoadMostUpdated(session);
    WorkWithTable(session, Work);
  } catch (...) {
    // Released on an exception too; the lock lies in the file and would go on blocking writers of
    // other sessions.
    UnlockTable(session, ltS, true);
    throw;
  }
  UnlockTable(session, ltS, true);
  return true;
}

// Pages read while the session works on the table may be trusted when they
// were validated under the table state the session loaded.
template <class Work>
void TVDRDiskTableData::WorkWithTable(int32_t SessionID, Work&& Action) {
  TVDRDiskTablePagesCacheManager& cache = Pages().TablePagesCacheManager();
  cache.BeginWorkWithTable(SessionID, FTableID);
  try {
    Action();
  } catch (...) {
    // The end must be told to the cache on both ways out, or it would go on trusting pages for a
    // session that no longer works on the table.
    cache.EndWorkWithTable(SessionID, FTableID);
    throw;
  }
  cache.EndWorkWithTable(SessionID, FTableID);
}

TVDRGetRecordResult TVDRDiskTableData::GetRecordBuffer(TVDRCursor& Cursor, TVDRGetRecordMode GetRecordMode) {
  TVDRGetRecordResult result = grrError;
  // A table that cannot be locked is answered as grrError, where the searches below throw.
  if (!SharedRead(Cursor, [&] { result = TVDRTableData::GetRecordBuffer(Cursor, GetRecordMode); })) return grrError;
  return result;
}

bool TVDRDiskTableData::VisitVisibleRecords(TVDRCursor& Cursor, const std::function<void()>& Visit,
                                            vdr::visit_order Order) {
  bool visited = false;
  // A false answer means either that the lock was not had or that the base class's walk answered
  // false. Visit runs while the table's locks are held, so it should not take long.
  return SharedRead(Cursor, [&] { visited = TVDRTableData::VisitVisibleRecords(Cursor, Visit, Order); }) && visited;
}

bool TVDRDiskTableData::Locate(TVDRCursor& Cursor, vdr::search_expression* SearchExpression) {
  bool found = false;
  // Thrown and not answered as false, because false already means that no record matched.
  if (!SharedRead(Cursor, [&] { found = TVDRTableData::Locate(Cursor, SearchExpression); }))
    throw EVDRException(20214, "Table is locked");
  return found;
}

bool TVDRDiskTableData::FindKey(TVDRCursor& Cursor, TVDRSearchCondition SearchCondition) {
  bool found = false;
  if (!SharedRead(Cursor, [&] { found = TVDRTableData::FindKey(Cursor, SearchCondition); }))
    throw EVDRException(20215, "Table is locked");
  return found;
}

void TVDRDiskTableData::SetRecNo(TVDRCursor& Cursor, int64_t RecNo) {
  if (!SharedRead(Cursor, [&] { TVDRTableData::SetRecNo(Cursor, RecNo); }))
    throw EVDRException(20216, "Table is locked");
}

int64_t TVDRDiskTableData::GetRecNo(TVDRCursor& Cursor) {
  int64_t recNo = 0;
  if (!SharedRead(Cursor, [&] { recNo = TVDRTableData::GetRecNo(Cursor); }))
    throw EVDRException(20217, "Table is locked");
  return recNo;
}

int64_t TVDRDiskTableData::InternalGetRecordCount(TVDRCursor& Cursor) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  if (MultiUser()) {
    // The lock is held just for reading the counters: the count is one of them and no record pages
    // are visited. It is the count as of that moment, and other sessions may change it right
    // after.
    if (!LockTable(Cursor.GetSessionID(), ltS, 2250, 40, true)) throw EVDRException(20218, "Table is locked");
    try {
      LoadMostUpdated(Cursor.GetSessionID());
    } catch (...) {
      UnlockTable(Cursor.GetSessionID(), ltS, true);
      throw;
    }
    UnlockTable(Cursor.GetSessionID(), ltS, true);
  }
  return DiskRecords().FRecordCount;
}

void TVDRDiskTableData::InternalSetRecNo(TVDRCursor& Cursor, int64_t RecNo) {
  const int32_t session = Cursor.GetSessionID();
  // Goes by the order in which the records are stored and uses no index, so SharedLocked does
  // without the update of the temporary indexes that SharedRead makes.
  if (!SharedLocked(Cursor, [&] { DiskRecords().SetRecNo(session, RecNo, Cursor.CurrentRecordID); }))
    throw EVDRException(20219, "Table is locked");
}

int64_t TVDRDiskTableData::InternalGetRecNo(TVDRCursor& Cursor) {
  const int32_t session = Cursor.GetSessionID();
  int64_t recNo = 0;
  if (!SharedLocked(Cursor, [&] { DiskRecords().GetRecNo(session, Cursor.CurrentRecordID, recNo); }))
    throw EVDRException(20220, "Table is locked");
  return recNo;
}


int64_t TVDRDiskTableData::LastAutoincValue(int32_t FieldNo, TVDRBaseSession* Session) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  // Answers from the counters in memory; the file is not read again for it.
  return FFieldManager->GetLastAutoinc(Session, FieldNo);
}

// ----------------------------------------------------------------- changes

template <class Change>
bool TVDRDiskTableData::WholeOrNothing(TVDRCursor& Cursor, Change&& Work) {
  // Only a change that would be committed on its own may be undone here. In a transaction or batch
  // the pending changes include earlier ones that succeeded, and undoing would throw those away as
  // well.
  const bool commits_at_end = !InTransaction(Cursor) && !Cursor.FBatchUpdate;
  bool done = false;
  try {
    done = Work();
  } catch (...) {
    if (commits_at_end) UndoPendingChanges(Cursor.GetSessionID());
    throw;
  }
  // A refused change may have written BLOBs or index entries before it answered false, so it is
  // undone just as after an exception.
  if (!done && commits_at_end) UndoPendingChanges(Cursor.GetSessionID());
  return done;
}

bool TVDRDiskTableData::InsertRecord(TVDRCursor& Cursor) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  return WholeOrNothing(Cursor, [&] { return DoInsertRecord(Cursor); });
}

bool TVDRDiskTableData::DoInsertRecord(TVDRCursor& Cursor) {
  if (!FRecordManager) throw EVDRException(20135, "Nil pointer occured");
  if (Cursor.FCurrentRecordBuffer == nullptr) throw EVDRException(20136, "Nil pointer occured");
  if (MultiUser()) {
    bool rebuilt = false;
    FIndexManager->SynchronizeTemporaryIndexes(Cursor, rebuilt);
  }
  const int32_t session = Cursor.GetSessionID();
  // Comes before the record is added because it works on the same buffer, and the stored record
  // must carry what it leaves there.
  if (FBlobManager) FBlobManager->WriteBlobs(session, Cursor.FCurrentRecordBuffer);
  TVDRPageItemID id;
  if (!FRecordManager->AddRecord(session, Cursor.FCurrentRecordBuffer, id)) return false;
  // Must be set before the next two calls: ShowOrHide marks the bitmap under this id, and the
  // index manager gets only the cursor to learn the record from.
  Cursor.CurrentRecordID = id;
  ShowOrHide(Cursor);
  FIndexManager->InsertRecord(Cursor);
  Cursor.FirstPosition = Cursor.LastPosition = false;
  // After the record and its index entries, so the counters written are those of the finished
  // insert and are applied together with it.
  SaveMostUpdated(session);
  ApplyCursorChanges(Cursor);
  return true;
}

bool TVDRDiskTableData::UpdateRecord(TVDRCursor& Cursor) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  return WholeOrNothing(Cursor, [&] { return DoUpdateRecord(Cursor); });
}

bool TVDRDiskTableData::DoUpdateRecord(TVDRCursor& Cursor) {
  if (!FRecordManager) throw EVDRException(20138, "Nil pointer occured");
  if (Cursor.FCurrentRecordBuffer == nullptr) throw EVDRException(20139, "Nil pointer occured");
  const int32_t session = Cursor.GetSessionID();
  if (MultiUser()) {
    // The counters are saved again at the end, so they must first be brought to what other
    // sessions have left.
    LoadMostUpdated(session);
    bool rebuilt = false;
    FIndexManager->SynchronizeTemporaryIndexes(Cursor, rebuilt);
  }
  // The index manager is called on both sides of the store: with true while the stored record is
  // still the old one, and with false once the new one should be in place.
  FIndexManager->UpdateRecord(Cursor, true);
  if (FBlobManager) FBlobManager->WriteBlobs(session, Cursor.FCurrentRecordBuffer);
  const bool stored = FRecordManager->UpdateRecord(session, Cursor.FCurrentRecordBuffer, Cursor.CurrentRecordID);
  FIndexManager->UpdateRecord(Cursor, false);
  // Checked after the second call, so the index manager has its pair of calls in either case. The
  // false answer then makes WholeOrNothing undo the changes if they would have been committed
  // here.
  if (!stored) return false;
  ShowOrHide(Cursor);
  SaveMostUpdated(session);
  ApplyCursorChanges(Cursor);
  return true;
}

void TVDRDiskTableData::ShowOrHide(TVDRCursor& Cursor) {
  // A bitmap that is missing or not in use needs no upkeep. Otherwise the changed record is tested
  // again, since its new values may pass or fail the filter.
  if (!Cursor.FRecordBitmap || !Cursor.FRecordBitmap->Active()) return;
  if (IsRecordVisible(Cursor))
    Cursor.FRecordBitmap->ShowRecord(Cursor.CurrentRecordID);
  else
    Cursor.FRecordBitmap->HideRecord(Cursor.CurrentRecordID);
}

// The record the cursor goes to after a deletion: the next one in its
// order, else the prior one.
void TVDRDiskTableData::FindNeighbour(TVDRCursor& Cursor, TVDRPageItemID& RecordID, std::vector<uint8_t>& Buffer,
                                      bool& Found) {
  // Must run before the deletion, as both ways of stepping start from the current record. Deleting
  // the last record finds nothing with grmNext and the one before it with grmPrior; for the only
  // record both fail and Found stays false.
  Found = false;
  Buffer.assign(static_cast<size_t>(FRecordManager->FRecordBufferSize), 0);
  for (const TVDRGetRecordMode mode : {grmNext, grmPrior}) {
    TVDRNavigationInfo nav;
    nav.GetRecordMode = mode;
    nav.IndexID = Cursor.FIndexID;
    nav.RecordID = Cursor.CurrentRecordID;
    nav.RecordBuffer = Buffer.data();
    // Filled again for each direction, because the first attempt may have written to the buffer
    // and the step starts from the current record.
    std::memcpy(Buffer.data(), Cursor.FCurrentRecordBuffer, Buffer.size());
    // With an index the neighbour is the next record in index order, without one the next in
    // stored order, so the cursor moves as the user sees the records.
    if (Cursor.IsIndexApplied())
      FIndexManager->OpenIndex(Cursor.FIndexID).GetRecordBuffer(Cursor.GetSessionID(), nav, nullptr, GetTableState());
    else
      FRecordManager->GetRecordBuffer(Cursor.GetSessionID(), nav);
    if (nav.GetRecordResult == grrOK) {
      RecordID = nav.RecordID;
      Found = true;
      return;
    }
  }
}

bool TVDRDiskTableData::DeleteRecord(TVDRCursor& Cursor) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  return WholeOrNothing(Cursor, [&] { return DoDeleteRecord(Cursor); });
}

bool TVDRDiskTableData::DoDeleteRecord(TVDRCursor& Cursor) {
  if (!FRecordManager) throw EVDRException(20137, "Nil pointer occured");
  const int32_t session = Cursor.GetSessionID();
  if (MultiUser()) {
    LoadMostUpdated(session);
    bool rebuilt = false;
    FIndexManager->SynchronizeTemporaryIndexes(Cursor, rebuilt);
  }
  TVDRPageItemID neighbour;
  std::vector<uint8_t> neighbourBuffer;
  bool hasNeighbour = false;
  FindNeighbour(Cursor, neighbour, neighbourBuffer, hasNeighbour);

  // A copy, because the cursor's own id is replaced by the neighbour's further down.
  const TVDRPageItemID deleted = Cursor.CurrentRecordID;
  ClearBLOBFieldsInRecordBuffer(Cursor.FCurrentRecordBuffer);
  if (FBlobManager) FBlobManager->DeleteBlobs(session, Cursor.FCurrentRecordBuffer);
  // The index entries go while the cursor still holds the record they were made from, and before
  // the record itself is deleted.
  FIndexManager->DeleteRecord(Cursor);
  // Taken before the deletion moves the table state, to tell later whether the bitmap was up to
  // date until this change.
  const int32_t stateBefore = FRecordManager->FTableState;
  if (!FRecordManager->DeleteRecord(session, deleted)) return false;
  SaveMostUpdated(session);
  ApplyCursorChanges(Cursor);
  if (Cursor.FRecordBitmap && Cursor.FRecordBitmap->Active()) {
    const bool current = Cursor.FRecordBitmap->TableState() == stateBefore;
    Cursor.FRecordBitmap->HideRecord(deleted);
    // A bitmap at state 7 of a table at 7 lacks only this deletion, so after hiding the record it
    // may take the new state. One that stood at 6 missed an earlier change and stays outdated.
    // Under DISTINCT a hidden duplicate of the deleted record may now have to show, so the bitmap
    // is not marked current.
    if (current && !Cursor.IsDistinctApplied()) Cursor.FRecordBitmap->SetTableState(FRecordManager->FTableState);
  }
  if (hasNeighbour) {
    Cursor.CurrentRecordID = neighbour;
    std::memcpy(Cursor.FCurrentRecordBuffer, neighbourBuffer.data(), neighbourBuffer.size());
    Cursor.FirstPosition = Cursor.LastPosition = false;
  } else {
    // No record is left in the cursor's view, so it stands before the first position.
    Cursor.FirstPosition = true;
    Cursor.LastPosition = false;
  }
  return true;
}

// ------------------------------------------------------------------ repair

void TVDRDiskTableData::RebuildRecordPageIndex(int32_t SessionID) {
  // A record must be smaller than the data part of a page: with 4000 bytes there, a record of 3999
  // passes and one of 4000 is refused.
  if (GetDiskRecordBufferSize() >= Pages().GetPageDataSize())
    throw EVDRException(10512, "Cannot repair page index for large table. Table name: \"%s\"", FTableName);
  DiskRecords().RebuildRecordPageIndex(SessionID);
}

void TVDRDiskTableData::ValidateRecordPageIndex(TVDRCursor& Cursor) {
  DiskRecords().ValidateRecordPageIndex(Cursor.GetSessionID());
}

void TVDRDiskTableData::ValidateAndRepairMostUpdatedAndRecordPageIndex(TVDRCursor& Cursor) {
  const int32_t session = Cursor.GetSessionID();
  try {
    // Both steps serve as the test: if the counters load and the page index validates, nothing is
    // written. Any standard exception from either starts the repair.
    LoadMostUpdated(session);
    ValidateRecordPageIndex(Cursor);
  } catch (const std::exception&) {
    structure_change change(*this);
    // The index is rebuilt first, since the metadata and the counters saved after it have to
    // describe the rebuilt one.
    RebuildRecordPageIndex(session);
    SaveMetadataFile(session);
    // The counters file may be the very thing that failed to load, so its header is set up afresh
    // before the counters are written.
    CleanMostUpdated(session);
    SaveMostUpdated(session);
    ApplyChanges(session, false);
  }
}

// ------------------------------------------------------------------- BLOBs

void TVDRDiskTableData::ClearBlobsCacheInRecordBuffer(uint8_t* Buffer) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  ClearBLOBFieldsInRecordBuffer(Buffer);
}

void TVDRDiskTableData::ClearBLOBFieldInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  if (FBlobManager) FBlobManager->ClearBlobInRecordBuffer(RecordBuffer, FieldNo, false);
}

void TVDRDiskTableData::ClearModifiedBLOBFieldsInRecordBuffer(uint8_t* RecordBuffer) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  const TVDRFieldDefs& fields = FFieldManager->FFieldDefs;
  for (int32_t i = 0; i < fields.GetCount(); ++i)
    if (fields.GetFieldDef(i)->IsBLOB()) Blobs().ClearBlobInRecordBuffer(RecordBuffer, i, true);
}

// The access components hand in the compressed BLOB stream that
// InternalCreateBlobStream made.
void TVDRDiskTableData::WriteBLOBFieldToRecordBuffer(TVDRCursor& Cursor, int32_t FieldNo, TVDRStream& BLOBStream) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  auto* stream = dynamic_cast<TVDRCompressedBLOBStream*>(&BLOBStream);
  // A stream of another class cannot be stored this way and raises an error; it is not converted.
  if (stream == nullptr) throw EVDRException(20161, "Pointer is nil");
  Blobs().CopyBlobFromStreamToRecordBuffer(Cursor.FCurrentRecordBuffer, FieldNo, *stream);
}

bool TVDRDiskTableData::ShareBlobValue(TVDRCursor& Cursor, int32_t FieldNo, std::shared_ptr<const void> Owner,
                                       const void* Data, int64_t Size) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  const TVDRFieldDef& field = *FFieldManager->FFieldDefs.GetFieldDef(FieldNo);
  // The bytes are handed over as they are, so a field whose BLOBs are compressed cannot take them,
  // nor one without a block size. False tells the caller that nothing was stored and that it must
  // write the value another way.
  if (field.FBLOBCompressionAlgorithm != acaNone || field.FBLOBBlockSize == 0) return false;
  // Owner travels with Data because it keeps those bytes alive after the caller has let go of
  // them.
  Blobs().ShareBlobInRecordBuffer(Cursor.FCurrentRecordBuffer, FieldNo, std::move(Owner),
                                  static_cast<const uint8_t*>(Data), Size);
  return true;
}

std::unique_ptr<TVDRStream> TVDRDiskTableData::InternalCreateBlobStream(TVDRCursor& Cursor, bool, int32_t FieldNo,
                                                                         TVDRBLOBOpenMode OpenMode) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  const TVDRFieldDef& field = *FFieldManager->FFieldDefs.GetFieldDef(FieldNo);
  if (field.FBLOBBlockSize == 0) throw EVDRException(20149, "Stream block size = 0 is not allowed");
  TVDRBLOBDescriptor descriptor{};
  descriptor.BlockSize = field.FBLOBBlockSize;
  descriptor.CompressionAlgorithm = field.FBLOBCompressionAlgorithm;
  descriptor.CompressionMode = field.FBLOBCompressionMode;
  uint8_t* record = Cursor.FCurrentRecordBuffer;
  // Nothing is there to read when the caller only writes, has no record, or the field is null, so
  // the stream starts out empty with the field's block size and compression.
  if (OpenMode == bomWrite || record == nullptr || CheckNullFlag(FieldNo, record))
    return std::make_unique<vdr::owned_blob_stream>(
        std::make_unique<vdr::sealed_temp_stream>(TVDRTemporaryStream::MemoryLimit, FDisableTempFiles), descriptor,
        true);
  try {
    // A reader shares the stored form the cache entry holds; a writer
    // changes a copy of its own.
    std::unique_ptr<TVDRStream> bytes;
    if (OpenMode == bomRead) {
      bytes = Blobs().ShareBlobFromRecordBuffer(Cursor.GetSessionID(), record, FieldNo, descriptor);
    } else {
      bytes = std::make_unique<vdr::sealed_temp_stream>(TVDRTemporaryStream::MemoryLimit, FDisableTempFiles);
      Blobs().CopyBlobFromRecordBufferToStream(Cursor.GetSessionID(), record, FieldNo, descriptor, *bytes);
      // Back to the start, because copying left the position at the end.
      bytes->Seek(0, soBeginning);
    }
    // The size comes from the stored BLOB and may be damaged; a negative one is refused before a
    // stream is built on it.
    if (descriptor.UncompressedSize < 0) throw EVDRException(20248, "Invalid blob field size");
    return std::make_unique<vdr::owned_blob_stream>(std::move(bytes), descriptor, false);
  } catch (...) {
    // Clears what the failed attempt may have left for this field in the record buffer before the
    // error goes on.
    Blobs().ClearBlobInRecordBuffer(record, FieldNo, true);
    throw;
  }
}

void TVDRDiskTableData::GetDirectBlobData(TVDRCursor& Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                          TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& BlobData) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  Blobs().GetDirectBlobInfoFromRecordBuffer(Cursor.GetSessionID(), RecordBuffer, FieldNo, BLOBDescriptor, BlobData);
}

void TVDRDiskTableData::SetDirectBlobData(TVDRCursor& Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                          TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& BlobData) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  Blobs().SetDirectBlobInfoFromRecordBuffer(Cursor.GetSessionID(), RecordBuffer, FieldNo, BLOBDescriptor, BlobData);
}

void TVDRDiskTableData::FreeDirectBlobData(TVDRCursor&, int32_t FieldNo, uint8_t* RecordBuffer,
                                           TVDRPartialTemporaryBLOBDescriptor&, void*& BlobData) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  Blobs().ClearBlobInRecordBuffer(RecordBuffer, FieldNo, false);
  // The caller's pointer referred to the data just released, so it is set to null to keep it from
  // being used again.
  BlobData = nullptr;
}

// ------------------------------------------------------------------- locks

bool TVDRDiskTableData::LockTable(int32_t SessionID, TVDRLockType LockType, int32_t TryCount, int32_t Delay,
                                  bool AllowXIRWAfterSIRW) {
  // The file then belongs to this process alone, and its threads are kept apart by the in-process
  // lock, so there is nothing to write into a locks file.
  if (!MultiUser()) return true;
  TVDRDatabaseTableLockManager& manager = *Database().TableLockManager();
  TVDRTableLocksFile& locks = manager.LocksFile(FTableLocksFilePageNo);
  if (!manager.LockTable(SessionID, LockType, locks, TryCount, Delay, false, AllowXIRWAfterSIRW)) return false;
  // A writer that died while writing its committed group into the file
  // released its locks with the group half there: what the lock now
  // guards is read only after the group is replayed whole.
  try {
    Pages().ReplayDeadWritersGroup(20214);
  } catch (...) {
    // The caller sees an exception and not a held lock, so it would never release this one.
    manager.UnlockTable(SessionID, LockType, locks, true, false);
    throw;
  }
  TVDRDiskTablePagesCacheManager& cache = Pages().TablePagesCacheManager();
  // Told only after the lock is held and the replay is done. LoadMostUpdated asks this cache
  // whether counters read earlier may still be used, so a missing notice here or in UnlockTable
  // would lead to stale values or needless reads.
  if (LockType == ltS) cache.TableIsSLocked(SessionID, FTableID);
  if (LockType == ltRW) cache.TableIsRWLocked(SessionID, FTableID);
  return true;
}

bool TVDRDiskTableData::UnlockTable(int32_t SessionID, TVDRLockType LockType, bool IgnoreIfNoLock) {
  if (!MultiUser()) return true;
  TVDRDatabaseTableLockManager& manager = *Database().TableLockManager();
  // The cache hears of the release only if it took place; on a false answer its record of the
  // session's locks stays as it was.
  if (!manager.UnlockTable(SessionID, LockType, manager.LocksFile(FTableLocksFilePageNo), IgnoreIfNoLock, false))
    return false;
  TVDRDiskTablePagesCacheManager& cache = Pages().TablePagesCacheManager();
  if (LockType == ltS) cache.TableIsSUnlocked(SessionID, FTableID);
  if (LockType == ltRW) cache.TableIsRWUnlocked(SessionID, FTableID);
  return true;
}

bool TVDRDiskTableData::LockRecord(int32_t SessionID, const TVDRPageItemID& RecordID, int32_t TryCount,
                                   int32_t Delay) {
  // Succeeds without a lock for a single-user file, and IsRecordLocked answers false there to
  // match.
  if (!MultiUser()) return true;
  TVDRDatabaseTableLockManager& manager = *Database().TableLockManager();
  return manager.LockRecord(SessionID, manager.LocksFile(FTableLocksFilePageNo), RecordID, TryCount, Delay);
}

bool TVDRDiskTableData::UnlockRecord(int32_t SessionID, const TVDRPageItemID& RecordID) {
  if (!MultiUser()) return true;
  TVDRDatabaseTableLockManager& manager = *Database().TableLockManager();
  return manager.UnlockRecord(SessionID, manager.LocksFile(FTableLocksFilePageNo), RecordID);
}

bool TVDRDiskTableData::IsRecordLocked(int32_t SessionID, const TVDRPageItemID& RecordID) {
  // Record locks are kept only for multi-user files, so in a single-user one no record can be
  // found locked.
  if (!MultiUser()) return false;
  TVDRDatabaseTableLockManager& manager = *Database().TableLockManager();
  return manager.IsRecordLocked(SessionID, manager.LocksFile(FTableLocksFilePageNo), RecordID);
}
