/*
 * Runs a cursor on the engine's tables: it creates, alters and opens them, reads, changes and
 * searches records, and hands out BLOB streams. Work on stored data goes to the table data the
 * cursor is attached to, while the cursor keeps its definitions, position, buffers and error code.
 * Structure calls lock the database and record changes lock the table data, plus the file's own
 * locks when it is shared. An edit keeps its file locks until a post or a cancel. Stamps tell when
 * the definitions held here no longer match the table.
 */
#include "engine/access/VDRLocalEngine.h"

#include <cstring>
#include <limits>
#include <optional>

#include "engine/access/VDRLocalBLOBStream.h"
#include "engine/access/VDRLocalSession.h"
#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/sql/expr/VDRExpression.h"
#include "engine/sql/plan/VDRIndexScanConditions.h"
#include "engine/storage/btree/VDRBTreeRecordIndex.h"
#include "engine/storage/btree/VDRIndex.h"
#include "engine/storage/database/VDRDatabaseData.h"
#include "engine/storage/database/VDRDiskDatabaseData.h"
#include "engine/storage/file/VDRTableLocks.h"
#include "engine/storage/pages/VDRDiskPageManager.h"
#include "engine/storage/tables/VDRDiskTableData.h"
#include "engine/storage/tables/VDRSearchExpression.h"
#include "engine/storage/tables/VDRTableData.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

// A parsed filter or search condition that owns its expression. Its
// comparisons of a field with a constant go to an index that serves them,
// so that a search need not read every record.
class cursor_condition final : public vdr::search_expression {
 public:
  // The expression is handed to search here, so it has to be declared first: members are built in
  // declaration order and destroyed in reverse, and search must not outlive the expression it
  // evaluates.
  explicit cursor_condition(TVDRCursor& Cursor) : search(expression, Cursor) {}

  void BindRecordBuffer(uint8_t* RecordBuffer) override { search.BindRecordBuffer(RecordBuffer); }
  bool Evaluate() override { return search.Evaluate(); }
  bool IsEmpty() const override { return search.IsEmpty(); }
  void CreateIndexScanConditions(const TVDRIndexDefs& IndexDefs, TVDRScanSearchConditionArray& Conditions,
                                 int32_t SessionID) override {
    search.CreateIndexScanConditions(IndexDefs, Conditions, SessionID);
  }
  bool ExtendMultiFieldIndexCondition(TVDRScanSearchCondition& Condition, const TVDRIndexDef& IndexDef) override {
    return search.ExtendMultiFieldIndexCondition(Condition, IndexDef);
  }
  void RemoveExtractedNodes(TVDRScanSearchConditionArray& Conditions, int32_t ScanConditionNo,
                            int32_t ScanEndConditionNo) override {
    search.RemoveExtractedNodes(Conditions, ScanConditionNo, ScanEndConditionNo);
  }
  void AddNode(TVDRExprNode* Node) override { search.AddNode(Node); }

  TVDRExpression expression;
  vdr::sql_search_expression search;
};

// A record buffer of the engine allocator, freed on every path.
struct scoped_buffer {
  // Takes Size bytes and gives them back when the scope ends, also when an exception leaves it.
  // Copying is deleted because two owners would free the same memory.
  explicit scoped_buffer(int32_t Size) : data(static_cast<uint8_t*>(MemoryManager.AllocMem(Size))) {}
  ~scoped_buffer() { MemoryManager.FreeAndNillMem(data); }
  scoped_buffer(const scoped_buffer&) = delete;
  scoped_buffer& operator=(const scoped_buffer&) = delete;
  uint8_t* data;
};

// Adds offsets and sizes of a record layout and throws instead of wrapping round. With A =
// 2147483640 and B = 8 the test is 2147483640 > 2147483639, so it throws; with B = 7 the sum
// 2147483647 still fits.
int32_t checked_add(int32_t A, int32_t B) {
  if (B > 0 && A > std::numeric_limits<int32_t>::max() - B) throw ERangeError("Integer overflow");
  return A + B;
}

// Holds the lock of a database or a table data for a scope. Methods here nest such locks on the
// same object, as CreateTable() does when it calls DeleteTable() and CloseTable(), so it must be a
// lock that its holder may take again.
template <class T>
struct data_lock {
  explicit data_lock(T& Owner) : owner(Owner) { owner.Lock(); }
  ~data_lock() { owner.Unlock(); }
  data_lock(const data_lock&) = delete;
  data_lock& operator=(const data_lock&) = delete;
  T& owner;
};

// Written by DoInternalPost() into the byte right behind a new record's bookmark, the last byte
// counted in FRecordSize.
constexpr uint8_t kInsertedBookmarkFlag = 3;

// How long record changes wait for file-level locks of other users.
constexpr int32_t kEditTableLockTries = 900;
// With 900 tries this comes to about 90 seconds for the table lock of an edit. A post (2250 times
// 40 ms), a delete (900 times 100 ms) and a BLOB stream (2250 times 40 ms) reach the same total,
// so these operations wait equally long for a busy table.
constexpr int32_t kEditLockDelayMS = 100;
// Fifteen tries 100 ms apart: a record held by someone else's edit is reported as RecordLocked
// after about 1.5 seconds, while the wait for a table lock runs to 90.
constexpr int32_t kRecordLockTries = 15;
constexpr int32_t kRecordLockDelayMS = 100;
constexpr int32_t kPostLockAttempts = 2250;
constexpr int32_t kPostLockSleepMS = 40;
constexpr int32_t kDeleteLockAttempts = 900;
constexpr int32_t kDeleteLockSleepMS = 100;
constexpr int32_t kBlobLockTries = 2250;
constexpr int32_t kBlobLockDelayMS = 40;
const char* const kInvalidFieldNo = "Invalid field number - FieldNo = %d, FieldCount = %d";

}  // namespace

TVDRLocalCursor::TVDRLocalCursor() = default;

TVDRLocalCursor::~TVDRLocalCursor() {
  try {
    CloseTable();
  } catch (...) {
    // A cursor that goes away is closed whatever the table answers.
  }
}

// Looks the database up through the session and stores it in FDatabaseData, which TableExists()
// reads; the structure methods therefore call this first. A session of another type, or one
// without database data, ends in error 20151.
TVDRDatabaseData& TVDRLocalCursor::SessionDatabaseData() {
  // The session class is final, so its exact type answers, without a search
  // of the class tree each time a parked cursor comes back.
  auto* session = FSession != nullptr && typeid(*FSession) == typeid(TVDRLocalSession)
                      ? static_cast<TVDRLocalSession*>(FSession)
                      : nullptr;
  if (session == nullptr || session->DatabaseData() == nullptr) throw EVDRException(20151, "Pointer is nil");
  FDatabaseData = session->DatabaseData();
  return *FDatabaseData;
}

// Turns a call on a cursor without a table into an exception instead of a null dereference. The
// code comes from the caller, so the error number helps to tell where the call was made.
TVDRTableData& TVDRLocalCursor::Table(int32_t ErrorCode) const {
  if (FTableData == nullptr) throw EVDRException(ErrorCode, "Nil pointer occured");
  return *FTableData;
}

bool TVDRLocalCursor::TableExists() const { return FDatabaseData->TableExists(FTableName); }

// ---------------------------------------------------------------- structure

void TVDRLocalCursor::CreateTable(const TVDRFieldDefs& FieldDefs, const TVDRIndexDefs& IndexDefs,
                                  const TVDRConstraintDefs& ConstraintDefs) {
  TVDRDatabaseData& database = SessionDatabaseData();
  data_lock guard(database);
  // The cursor lets go of the table it may have open before anything is made, and it is closed
  // again at the end: creating a table does not leave it open. An existing table of that name is
  // dropped with its records.
  CloseTable();
  TVDRTableData* made = nullptr;
  try {
    if (TableExists()) DeleteTable();
    FDatabaseData = &database;
    // Under the database's lock a longer list means the table data is new:
    // a search of its own would walk the list of tables once more.
    const size_t known = database.Tables().size();
    TVDRTableData* table = database.FindOrCreateTableData(*this);
    if (table == nullptr) throw EVDRException(20151, "Pointer is nil");
    // Set only when the list of tables grew, so that the error path frees what this call added and
    // leaves alone a table data that was there before.
    if (database.Tables().size() > known) made = table;
    table->CreateTable(*this, FieldDefs, IndexDefs, ConstraintDefs);
  } catch (...) {
    // Comes before FreeTableData(), because CloseTable() still goes through FTableData if the
    // cursor got as far as being attached.
    CloseTable();
    // A memory or temporary table exists as long as its table data does:
    // one left half made would be listed and opened.
    if (made != nullptr) database.FreeTableData(made);
    throw;
  }
  CloseTable();
}

// Starts from a closed cursor and leaves it closed. The order matters: the objects of the fields
// are deleted while the field definitions can still be read, and the table goes after that.
void TVDRLocalCursor::DeleteTable() {
  TVDRDatabaseData& database = SessionDatabaseData();
  data_lock guard(database);
  CloseTable();
  try {
    if (!TableExists()) throw EVDRException(20132, "Table '%s' not found", FTableName);
    ForgetFieldObjects(database);
    TVDRTableData* table = database.FindOrCreateTableData(*this);
    if (table == nullptr) throw EVDRException(10027, "Table not found, table name = %s", FTableName);
    // The table data frees itself with its table; a file table's has also
    // been opened on this cursor meanwhile, so nothing of it may be closed.
    table->DeleteTable(this, false);
    // The table data is gone by now. The pointer must be dropped before CloseTable() below, which
    // would otherwise close the table through freed memory; the rest of the cursor's state is
    // still cleared there.
    FTableData = nullptr;
  } catch (...) {
    CloseTable();
    throw;
  }
  CloseTable();
}

// A closed table of a database file may have no field definitions loaded,
// or ones kept from before another process changed them: it is opened for
// the moment it takes to read them. A MEMORY or TEMP table holds its
// definitions as long as it exists, and every result table of a query is
// dropped through here.
void TVDRLocalCursor::ForgetFieldObjects(TVDRDatabaseData& Database) {
  TVDRTableData* table = Database.FindOrCreateTableData(*this);
  if (table == nullptr) throw EVDRException(10027, "Table not found, table name = %s", FTableName);
  const bool closed = table->FCursorList.empty() && (table->IsDiskTable() || !table->FFieldManager);
  if (closed) OpenTable(*table);
  for (int32_t i = 0; i < table->FFieldManager->FFieldDefs.GetCount(); ++i)
    FSession->DeleteObject(table->FFieldManager->FFieldDefs.GetFieldDef(i)->FObjectID);
  if (closed) CloseTable();
}

// The cursor ends up closed on success and on failure alike, so the caller has to open it again to
// go on with the emptied table.
void TVDRLocalCursor::EmptyTable() {
  TVDRDatabaseData& database = SessionDatabaseData();
  data_lock guard(database);
  CloseTable();
  try {
    if (!TableExists()) throw EVDRException(20133, "Table '%s' not found", FTableName);
    TVDRTableData* table = database.FindOrCreateTableData(*this);
    if (table == nullptr) throw EVDRException(10073, "Table not found, table name = %s", FTableName);
    table->EmptyTable(this);
  } catch (...) {
    CloseTable();
    throw;
  }
  CloseTable();
}

void TVDRLocalCursor::RenameTable(const std::string& NewTableName) {
  TVDRDatabaseData& database = SessionDatabaseData();
  data_lock guard(database);
  CloseTable();
  try {
    if (!TableExists()) throw EVDRException(20134, "Table '%s' not found", FTableName);
    // Names that differ in case alone pass this test, since the table found would be this one.
    // Renaming "Items" to "ITEMS" is allowed, "Items" to "Items" fails with 30452 below, and
    // "Items" to "Orders" fails here if a table "Orders" exists.
    if (AnsiUpperCase(NewTableName) != AnsiUpperCase(FTableName) && database.TableExists(NewTableName))
      throw EVDRException(30451, "Table %s already exists", NewTableName);
    if (NewTableName == FTableName) throw EVDRException(30452, "Cannot rename table '%s' into itself", FTableName);
    TVDRTableData* table = database.FindOrCreateTableData(*this);
    if (table == nullptr) throw EVDRException(10151, "Table not found, table name = %s", FTableName);
    table->RenameTable(NewTableName, this);
  } catch (...) {
    CloseTable();
    throw;
  }
  CloseTable();
  // Changed last: after an exception FTableName still holds the name the cursor was working with
  // before.
  FTableName = NewTableName;
}

// Shares the table's definitions instead of copying them, and works out where the bookmark and its
// flag lie in a record buffer. The cursor must be attached to a table. While FSettingProjection is
// set the visible fields are left as they are, because they then need not match the stored ones.
void TVDRLocalCursor::InternalInitFieldDefs() {
  const std::shared_ptr<const TVDRCursorDefinitions> shared = Table(10005).CursorDefinitions();
  // Asked again (at each open of its dataset), a cursor mostly holds the
  // very definitions already: they are not taken again.
  const bool held = FMemoryRecordSize >= 0 && FFieldDefs.SharesAll(shared->Fields) &&
                    FConstraintDefs.SharesAll(shared->Constraints) &&
                    (FSettingProjection || FVisibleFieldDefs.SharesAll(FFieldDefs));
  if (!held) {
    FFieldDefs.Share(shared->Fields);
    FMemoryRecordSize = shared->MemoryRecordSize;
    // A default computed when a record is made keeps state while it is
    // evaluated: each cursor has its own.
    for (int32_t i = 0; i < FFieldDefs.GetCount(); ++i)
      if (FFieldDefs.GetFieldDef(i)->FDefaultValueExpr) FFieldDefs.Unshare(i);
    // Each shared field carries its own place as its visible number.
    if (!FSettingProjection) FVisibleFieldDefs.Share(FFieldDefs);
    FConstraintDefs.Share(shared->Constraints);
  }
  // The buffer holds the fields, then the bookmark, then one flag byte. If the last field starts
  // at 20 and takes 4 bytes, the bookmark starts at 24; with a bookmark of S bytes the flag is at
  // 24 + S and the record size is 25 + S. Offsets come from the first and last definition, so the
  // definitions must be in the order of their offsets.
  const int32_t count = FFieldDefs.GetCount();
  FFieldValuesOffset = count == 0 ? 0 : FFieldDefs.GetFieldDef(0)->FMemoryOffset;
  const TVDRFieldDef* last = count == 0 ? nullptr : FFieldDefs.GetFieldDef(count - 1);
  FBookmarkOffset = last == nullptr ? 0 : checked_add(last->FMemoryOffset, last->FMemoryDataSize);
  FKeyOffset = FBookmarkOffset;
  FKeyBufferSize = checked_add(FBookmarkOffset, static_cast<int32_t>(sizeof(TVDRPageItemID)));
  FRecordSize = checked_add(FKeyBufferSize, 1);
  FRecordBufferSize = FRecordSize;
  FCalculatedFieldsOffset = FRecordSize;
}

// Attaches the cursor to table data. FIsRepairing is passed on first, so that it is already set
// while the table opens, and FTableData is set after the opening, so that a closed cursor stays
// unattached if that throws. Field definitions are not taken here; InternalInitFieldDefs() does
// that.
void TVDRLocalCursor::OpenedOn(TVDRTableData& TableData) {
  TableData.FIsRepairing = FIsRepairing;
  TableData.OpenTable(*this);
  FTableData = &TableData;
  // The table's stamp as of this opening. DefinitionsCurrent() compares with it to learn whether
  // the definitions held by the cursor still match the table.
  FDefinitionsStamp = TableData.DefinitionsStamp();
  FirstPosition = true;
  LastPosition = false;
  FIndexDefs.Assign(TableData.FIndexManager->FIndexDefs);
  FIndexDefsStamp = TableData.DefinitionsStamp();
  FBLOBStreams.clear();
}

void TVDRLocalCursor::OpenTableByFieldDefs(const TVDRFieldDefs& FieldDefs, const TVDRIndexDefs& IndexDefs,
                                           const TVDRConstraintDefs& ConstraintDefs) {
  // An open cursor is left as it is. For a closed one the definitions passed in matter in a single
  // case: in design mode, a table outside a database file that does not exist yet is created from
  // them. Without design mode that is error 10028, while for a database file the table data is
  // made on demand. Unlike OpenTable(), this does not call InternalInitFieldDefs().
  if (FIsOpen) return;
  TVDRDatabaseData& database = SessionDatabaseData();
  data_lock guard(database);
  TVDRTableData* table = database.FindTableData(*this);
  if (table == nullptr) {
    const bool in_file = dynamic_cast<TVDRDiskDatabaseData*>(&database) != nullptr;
    if (!in_file && !FIsDesignMode) throw EVDRException(10028, "Table not found, table name = %s", FTableName);
    table = database.FindOrCreateTableData(*this);
    if (!in_file) table->CreateTable(*this, FieldDefs, IndexDefs, ConstraintDefs);
  }
  OpenedOn(*table);
  FRecordBitmap = std::make_unique<TVDRRecordBitmap>(table);
  FIsOpen = true;
}

void TVDRLocalCursor::OpenTable(TVDRTableData& aTableData) {
  data_lock guard(*aTableData.FDatabaseData);
  FDatabaseData = aTableData.FDatabaseData;
  OpenedOn(aTableData);
  InternalInitFieldDefs();
  FRecordBitmap = std::make_unique<TVDRRecordBitmap>(&aTableData);
  FIsOpen = true;
}

// Can be called repeatedly: without database and table it returns at once, and with the table
// already gone the copies and streams are still cleared. Open write streams are dropped without
// being saved. FDatabaseData is kept, so that TableExists() works after the close that begins each
// structure method.
void TVDRLocalCursor::CloseTable() {
  if (FDatabaseData == nullptr && FTableData == nullptr) return;
  // Without a table the cursor shares nothing with the database, which may
  // be gone already when the program drops its cursors after closing it.
  std::optional<data_lock<TVDRDatabaseData>> guard;
  if (FTableData != nullptr) {
    TVDRDatabaseData& database = *FTableData->FDatabaseData;
    // Locks the database and not the table data, because the table data may be freed further down
    // while the lock is still held.
    guard.emplace(database);
    TVDRTableData* table = FTableData;
    table->CloseTable(*this);
    // A design-mode cursor takes a table outside a file with it when it closes, the counterpart of
    // OpenTableByFieldDefs() creating one. Table data of a file is freed once its last cursor has
    // left, unless it keeps its definitions; the cursor list is therefore looked at after this
    // cursor's own close.
    if (FIsDesignMode && !table->IsDiskTable()) {
      table->DeleteTable(this, true);
    } else if (table->IsDiskTable() && table->FCursorList.empty() && !table->KeepsDefinitionsWhenClosed()) {
      database.FreeTableData(table);
    }
    FTableData = nullptr;
  }
  FRecordBitmap.reset();
  FFilterExpression.reset();
  FFieldDefs.Clear();
  // Tells InternalInitFieldDefs() that no definitions are held.
  FMemoryRecordSize = -1;
  if (!FSettingProjection) FVisibleFieldDefs.Clear();
  FIndexDefs.Clear();
  FIndexDefsStamp = 0;
  ClearBLOBStreams(false);
  FBLOBStreams.clear();
  FConstraintDefs.Clear();
  FIsOpen = false;
}

// Parks the cursor. It leaves the table and forgets the database, but unlike CloseTable() it keeps
// the field, index and constraint definitions and their stamp, so that Reattach() can go on with
// them if the table has not changed. The filter and the index position are given up, and BLOB
// contents not yet handed to the record are lost.
void TVDRLocalCursor::Detach() {
  if (FTableData != nullptr) {
    TVDRDatabaseData& database = *FTableData->FDatabaseData;
    data_lock guard(database);
    TVDRTableData* table = FTableData;
    table->CloseTable(*this);
    if (table->IsDiskTable() && table->FCursorList.empty() && !table->KeepsDefinitionsWhenClosed())
      database.FreeTableData(table);
    FTableData = nullptr;
  }
  // The database data is looked up again through the session on return.
  FDatabaseData = nullptr;
  FDetachedBitmap = std::move(FRecordBitmap);
  FFilterExpression.reset();
  FCurrentRecordPositionInIndex.reset();
  // The positions were found in the table as the cursor left it; the room
  // for them stays with the cursor.
  if (FOwnIndexPositionCache) FOwnIndexPositionCache->Clear();
  ClearBLOBStreams(false);
  FBLOBStreams.clear();
  FIsOpen = false;
}

// Brings a parked cursor back to the start of its table. True means that the definitions it kept
// still hold; after false it is parked still and has to be opened afresh, and exceptions on the
// way also end in false. A cursor that is still attached just reports whether the stamps agree.
bool TVDRLocalCursor::Reattach() {
  if (FIsOpen || FTableData != nullptr) return DefinitionsCurrent();
  try {
    TVDRDatabaseData& database = SessionDatabaseData();
    data_lock guard(database);
    TVDRTableData* table =
        database.FindTableDataAgain(*this, FDetachedBitmap ? FDetachedBitmap->TableData() : nullptr);
    if (table == nullptr) {
      // A table outside a file lives in its table data, so one that is not found no longer exists.
      // For a database file the object may have been freed when its last cursor left, and it can
      // be made again.
      if (dynamic_cast<TVDRDiskDatabaseData*>(&database) == nullptr) {
        FDatabaseData = nullptr;
        return false;
      }
      table = database.FindOrCreateTableData(*this);
      if (table == nullptr) {
        FDatabaseData = nullptr;
        return false;
      }
    }
    table->FIsRepairing = FIsRepairing;
    table->OpenTable(*this);
    FTableData = table;
  } catch (...) {
    Detach();
    return false;
  }
  if (!DefinitionsCurrent()) {
    Detach();
    return false;
  }
  FirstPosition = true;
  LastPosition = false;
  // A bitmap is tied to one table data object. The parked one is used again, after a reset, if the
  // cursor came back to that same object; otherwise a new one is made.
  if (FDetachedBitmap && FDetachedBitmap->TableData() == FTableData) {
    FRecordBitmap = std::move(FDetachedBitmap);
    FRecordBitmap->Reset();
  } else {
    FRecordBitmap = std::make_unique<TVDRRecordBitmap>(FTableData);
  }
  FDetachedBitmap.reset();
  FIsOpen = true;
  return true;
}

// Made on first use and owned by the cursor, so callers must not free it. Detach() and Restart()
// clear the contents but keep the object.
TVDRIndexPositionCache* TVDRLocalCursor::IndexPositionCache() {
  if (!FOwnIndexPositionCache) FOwnIndexPositionCache = std::make_unique<TVDRIndexPositionCache>();
  return FOwnIndexPositionCache.get();
}

// True for an open cursor that carries nothing beyond its table. Restart() does not undo an index
// choice, a restricted view, open streams, edit buffers or a batch update, so a cursor with one of
// these would carry it on into its next use. The bitmap is demanded because Restart() dereferences
// it.
bool TVDRLocalCursor::Plain() const {
  return FIsOpen && FTableData != nullptr && FIndexName.empty() && FIndexID == -1 && !IsViewRestricted() &&
         FSQLFilterParentQueryAO == nullptr && FSQLFilterParentCursor == nullptr && !FExclusive && !FBatchUpdate &&
         !FTableLockedByCursor && !FIsRepairing && !FSettingProjection && !FInMemory && FBLOBStreams.empty() &&
         !FBLOBWriteFailure && FEditRecordBuffer == nullptr && FDistinctRecordBuffer == nullptr && !FKeyBuffer &&
         FKeyFieldCount == 0 && FRecordBitmap && !FDetachedBitmap && FVisibleFieldDefs.SharesAll(FFieldDefs);
}

// Returns the cursor to its state after opening without leaving the table, which spares it the
// close, the search for the table and the new opening.
void TVDRLocalCursor::Restart() {
  TVDRTableData& table = Table(10005);
  data_lock guard(*table.FDatabaseData);
  // Emptying moved the table's stamp; the copies stand while the table's
  // definitions are still the very ones they share (a rename makes others).
  InternalInitFieldDefs();
  // Taken over once the field definitions are up to date, so that DefinitionsCurrent() answers
  // true again.
  FDefinitionsStamp = table.DefinitionsStamp();
  // A kept result table has no indexes: nothing to copy over none.
  const TVDRIndexDefs& indexes = table.FIndexManager->FIndexDefs;
  if (indexes.GetCount() != 0 || FIndexDefs.GetCount() != 0) FIndexDefs.Assign(indexes);
  FIndexDefsStamp = FDefinitionsStamp;
  FRecordBitmap->Reset();
  // What the last statement and the dataset that showed it left behind.
  FirstPosition = true;
  LastPosition = false;
  CurrentRecordID = {};
  FCurrentRecordPositionInIndex.reset();
  if (FOwnIndexPositionCache) FOwnIndexPositionCache->Clear();
  FCurrentRecordBuffer = nullptr;
  FReadOnly = false;
  FErrorCode = 0;
  FErrorMessage.clear();
  Dataset = nullptr;
}

// Gives up the field definitions while the cursor may stay attached. The -1 makes the next
// InternalInitFieldDefs() share them again.
void TVDRLocalCursor::ReleaseFieldDefs() {
  FFieldDefs.Clear();
  FMemoryRecordSize = -1;
  if (!FSettingProjection) FVisibleFieldDefs.Clear();
}

bool TVDRLocalCursor::DefinitionsCurrent() const {
  return FTableData != nullptr && FTableData->DefinitionsStamp() == FDefinitionsStamp;
}

void TVDRLocalCursor::LockTableData() { Table(10260).Lock(); }

void TVDRLocalCursor::UnlockTableData() { Table(10261).Unlock(); }

// Null for a table outside a file as well as for a cursor without a table. LockTable() and
// UnlockTable() call Table() first to tell the two apart; otherwise a closed cursor would report a
// lock as granted.
TVDRDiskTableData* TVDRLocalCursor::DiskTable() const {
  return FTableData != nullptr && FTableData->IsDiskTable() ? static_cast<TVDRDiskTableData*>(FTableData) : nullptr;
}

// Null also when the session is not multi-user. Edit, post, delete and cancel take null as the
// sign to leave the file's locks alone.
TVDRDiskTableData* TVDRLocalCursor::SharedDiskTable() const {
  return FSession != nullptr && FSession->FMultiUser ? DiskTable() : nullptr;
}

bool TVDRLocalCursor::InTransaction() const { return FSession != nullptr && FSession->FInTransaction; }

// Tables of the in-memory and temporary databases need no file-level locks.
bool TVDRLocalCursor::LockTable(TVDRLockType LockType, int32_t TryCount, int32_t Delay, bool AllowXIRWAfterSIRW) {
  Table(20221);
  TVDRDiskTableData* disk = DiskTable();
  return disk == nullptr || disk->LockTable(GetSessionID(), LockType, TryCount, Delay, AllowXIRWAfterSIRW);
}

bool TVDRLocalCursor::UnlockTable(TVDRLockType LockType, bool IgnoreIfNoLock) {
  Table(20222);
  TVDRDiskTableData* disk = DiskTable();
  return disk == nullptr || disk->UnlockTable(GetSessionID(), LockType, IgnoreIfNoLock);
}

// Tries for the file lock once per round and gives up the table data's own lock while it sleeps,
// so that other threads of this program can work with the table. The caller must hold that lock
// exactly once, since a single Unlock() would not release a nested one, and holds it again on
// return, whether true or false. The table may have changed in between.
bool TVDRLocalCursor::AcquireTableLock(TVDRDiskTableData& Disk, TVDRLockType LockType, int32_t Attempts,
                                       int32_t SleepMS) {
  vdr::storage_env& env = static_cast<TVDRDiskDatabaseData&>(*Disk.FDatabaseData).PageManager()->Env();
  for (int32_t attempt = 0; attempt < Attempts; ++attempt) {
    if (Disk.LockTable(GetSessionID(), LockType, 1, 0, true)) return true;
    Disk.Unlock();
    env.sleep_ms(SleepMS);
    Disk.Lock();
  }
  return false;
}

void TVDRLocalCursor::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  Table(10005).RenameField(FieldName, NewFieldName);
}

void TVDRLocalCursor::RefreshDefinitions() {
  // Zero stands for no valid copy, so TakeIndexDefs() copies the indexes whatever stamp the table
  // has. The callers have just gone through Table(), hence FTableData is not null here.
  FIndexDefsStamp = 0;
  TakeIndexDefs();
  FConstraintDefs.Share(FTableData->CursorDefinitions()->Constraints);
}

// Every change of the table's indexes moves its definitions stamp; what
// else moves in a definition (the table state and root page each index
// keeps) is read from the index manager's own definitions, never from
// this copy.
void TVDRLocalCursor::TakeIndexDefs() {
  if (FTableData == nullptr || !FTableData->FIndexManager) return;
  TVDRTableData& table = *FTableData;
  data_lock guard(table);
  if (FIndexDefsStamp != 0 && FIndexDefsStamp == table.DefinitionsStamp()) return;
  FIndexDefs.Assign(table.FIndexManager->FIndexDefs);
  FIndexDefsStamp = table.DefinitionsStamp();
}

// Refreshes the copy before handing it out. A later call may assign new definitions to the same
// object, so pointers to single definitions should not be kept across calls.
TVDRIndexDefs& TVDRLocalCursor::GetIndexDefs() {
  TakeIndexDefs();
  return FIndexDefs;
}

std::optional<int32_t> TVDRLocalCursor::FindIndexInCopy(const TStringList& StoredNames,
                                                        const TStringList& AscDescList,
                                                        const TStringList& CaseSensitivityList) {
  // There are three answers. No value means that the copy is missing or outdated and the table
  // itself must be asked; -1 means that the copy is current and holds no such index; another
  // number is the index's object ID.
  if (FTableData == nullptr || !FTableData->FIndexManager) return std::nullopt;
  TVDRTableData& table = *FTableData;
  data_lock guard(table);
  if (FIndexDefsStamp == 0 || FIndexDefsStamp != table.DefinitionsStamp()) return std::nullopt;
  return FIndexDefs.FindIndex(&StoredNames, &AscDescList, FFieldDefs, GetSessionID(), &CaseSensitivityList);
}

// Zero tells the caller that the copy cannot be relied on, the same mark FIndexDefsStamp carries
// when there is none.
uint64_t TVDRLocalCursor::CurrentIndexDefsStamp() const {
  if (FTableData == nullptr || !FTableData->FIndexManager) return 0;
  TVDRTableData& table = *FTableData;
  data_lock guard(table);
  return FIndexDefsStamp != 0 && FIndexDefsStamp == table.DefinitionsStamp() ? FIndexDefsStamp : 0;
}

void TVDRLocalCursor::AddIndex(const TVDRIndexDef& IndexDef) {
  if (FIndexDefs.GetIndexDefByName(IndexDef.FName) != nullptr)
    throw EVDRException(20022, "Cannot create index '%s'. Index already exists", IndexDef.FName);
  Table(10005).AddIndex(IndexDef, this);
  RefreshDefinitions();
}

void TVDRLocalCursor::DeleteIndex(const std::string& Name) {
  const TVDRIndexDef* def = FIndexDefs.GetIndexDefByName(Name);
  if (def == nullptr) throw EVDRException(20021, "Cannot delete index '%s'. Index not found", Name);
  // Here def points into FIndexDefs, which RefreshDefinitions() fills anew, so it must not be used
  // after that call.
  Table(10005).DeleteIndex(def->FObjectID, this);
  RefreshDefinitions();
}

void TVDRLocalCursor::DeleteAllIndexes() {
  Table(10005).DeleteAllIndexes(this);
  RefreshDefinitions();
}

// Replaces visible names by those of the stored fields, in place. If visible "Total" refers to
// stored field 2 named "Amount", the list gets "Amount". A name that is already a stored field's
// stays, even if a visible field is called the same, and so does one found in neither list.
void TVDRLocalCursor::MapToStoredNames(TStringList& FieldNames) const {
  for (int i = 0; i < FieldNames.Count(); ++i) {
    if (FFieldDefs.GetDefByName(FieldNames[i]) != nullptr) continue;
    const TVDRFieldDef* visible = FVisibleFieldDefs.GetFieldDefByName(FieldNames[i]);
    if (visible != nullptr) FieldNames.Put(i, FFieldDefs.GetFieldDef(visible->FFieldNoReference)->FName);
  }
}

std::string TVDRLocalCursor::FindOrCreateStoredIndex(const TStringList& StoredNames, const TStringList& AscDescList,
                                                     const TStringList& CaseSensitivityList, bool& IsCreated) {
  // An index the table already has is named by the current copy, without
  // the table's lock and change bookkeeping a new index needs.
  if (const std::optional<int32_t> id = FindIndexInCopy(StoredNames, AscDescList, CaseSensitivityList);
      id && *id != -1) {
    IsCreated = false;
    return FIndexDefs.GetIndexDefByObjectId(*id)->FName;
  }
  const std::string name =
      Table(10005).FindOrCreateIndex(*this, StoredNames, AscDescList, CaseSensitivityList, IsCreated);
  // A new index moves the table's stamp, so the copy is brought up to date and the returned name
  // can be looked up in it at once.
  TakeIndexDefs();
  return name;
}

std::string TVDRLocalCursor::FindOrCreateIndex(const TStringList& FieldNamesList, const TStringList& AscDescList,
                                               const TStringList& CaseSensitivityList, bool& IsCreated) {
  TStringList names;
  // Mapping rewrites the list in place, so it works on a copy and leaves the caller's names alone.
  names.Assign(FieldNamesList);
  MapToStoredNames(names);
  return FindOrCreateStoredIndex(names, AscDescList, CaseSensitivityList, IsCreated);
}

std::optional<std::string> TVDRLocalCursor::ExistingIndex(const TStringList& FieldNamesList,
                                                          const TStringList& AscDescList,
                                                          const TStringList& CaseSensitivityList) {
  TStringList names;
  names.Assign(FieldNamesList);
  MapToStoredNames(names);
  // A current copy settles the question both ways, -1 included; with an outdated one the table is
  // asked below.
  if (const std::optional<int32_t> id = FindIndexInCopy(names, AscDescList, CaseSensitivityList)) {
    if (*id == -1) return std::nullopt;
    return FIndexDefs.GetIndexDefByObjectId(*id)->FName;
  }
  if (!Table(10005).IndexExists(*this, names, AscDescList, CaseSensitivityList)) return std::nullopt;
  bool created = false;
  // The table has just said that it has this index, so the call serves to learn its name and to
  // refresh the copy; what it says about creation is not needed.
  return FindOrCreateStoredIndex(names, AscDescList, CaseSensitivityList, created);
}

bool TVDRLocalCursor::IndexExists(const TStringList& FieldNamesList, const TStringList& AscDescList,
                                  const TStringList& CaseSensitivityList) {
  TStringList names;
  names.Assign(FieldNamesList);
  MapToStoredNames(names);
  if (const std::optional<int32_t> id = FindIndexInCopy(names, AscDescList, CaseSensitivityList)) return *id != -1;
  return Table(10005).IndexExists(*this, names, AscDescList, CaseSensitivityList);
}

// ---------------------------------------------------------------- records

void TVDRLocalCursor::CopyFieldValue(int32_t SrcFieldNo, bool DirectAccess, TVDRCursor& DestCursor,
                                     int32_t DestFieldNo) {
  // With DirectAccess the source number counts stored fields, otherwise visible ones; the
  // destination number counts visible fields in both cases. FFieldNoReference leads from a visible
  // field to the stored one.
  const TVDRFieldDefs& source_defs = DirectAccess ? FFieldDefs : FVisibleFieldDefs;
  if (SrcFieldNo < 0 || SrcFieldNo >= source_defs.GetCount())
    throw EVDRException(10501, kInvalidFieldNo, SrcFieldNo, source_defs.GetCount());
  if (DestFieldNo < 0 || DestFieldNo >= DestCursor.FVisibleFieldDefs.GetCount())
    throw EVDRException(10502, kInvalidFieldNo, DestFieldNo, DestCursor.FVisibleFieldDefs.GetCount());
  const int32_t source_no = DirectAccess ? SrcFieldNo : FVisibleFieldDefs.GetFieldDef(SrcFieldNo)->FFieldNoReference;
  const int32_t dest_no = DestCursor.FVisibleFieldDefs.GetFieldDef(DestFieldNo)->FFieldNoReference;
  const TVDRFieldDef& source = *FFieldDefs.GetFieldDef(source_no);
  const TVDRFieldDef& dest = *DestCursor.FFieldDefs.GetFieldDef(dest_no);
  if (CheckNullFlag(source_no, FCurrentRecordBuffer)) {
    SetNullFlag(true, dest_no, DestCursor.FCurrentRecordBuffer);
    return;
  }
  // Bytes are copied as they stand only if type and size agree. Two string fields taking 20 and 30
  // bytes fail the size test and go through a TVDRVariant at the end instead.
  if (source.FBaseFieldType == dest.FBaseFieldType && !source.IsBLOB() &&
      source.FMemoryDataSize == dest.FMemoryDataSize) {
    SetNullFlag(false, dest_no, DestCursor.FCurrentRecordBuffer);
    std::memcpy(DestCursor.FCurrentRecordBuffer + dest.FMemoryOffset, FCurrentRecordBuffer + source.FMemoryOffset,
                static_cast<size_t>(source.FMemoryDataSize));
    return;
  }
  if (source.IsBLOB()) {
    TVDRPartialTemporaryBLOBDescriptor descriptor;
    void* data = nullptr;
    // What is fetched here has to be given back through the source's table data, on the error path
    // as well as after the copy.
    Table(10005).GetDirectBlobData(*this, source_no, FCurrentRecordBuffer, descriptor, data);
    try {
      DestCursor.FTableData->SetDirectBlobData(DestCursor, DestFieldNo, DestCursor.FCurrentRecordBuffer, descriptor,
                                               data);
    } catch (...) {
      FTableData->FreeDirectBlobData(*this, source_no, FCurrentRecordBuffer, descriptor, data);
      throw;
    }
    FTableData->FreeDirectBlobData(*this, source_no, FCurrentRecordBuffer, descriptor, data);
    return;
  }
  TVDRVariant value(source.FBaseFieldType);
  GetFieldValue(value, source_no, true);
  DestCursor.SetFieldValue(value, dest_no, true);
}

void TVDRLocalCursor::InternalInitRecord(uint8_t* RecordBuffer, bool InsertMode) {
  const int32_t null_bytes = FFieldDefs.NullBitmapSize();
  // FMemoryRecordSize is -1 while no definitions are held; the size is then computed from the
  // list.
  const int32_t size = FMemoryRecordSize >= 0 ? FMemoryRecordSize : FFieldDefs.GetMemoryRecordBufferSize();
  // Set bits in the leading bitmap mark the fields as null, and the bytes behind it are zeroed.
  // Defaults must come after this, since clearing would wipe them out, and are applied just for an
  // insert on a cursor not marked temporary.
  std::memset(RecordBuffer, 0xFF, static_cast<size_t>(null_bytes));
  std::memset(RecordBuffer + null_bytes, 0, static_cast<size_t>(size - null_bytes));
  if (!FTemporary && InsertMode)
    Table(10005).FFieldManager->ApplyDefaultValuesToRecordBuffer(FSession, RecordBuffer);
}

void TVDRLocalCursor::FreeRecordBuffer(uint8_t*& Buffer) {
  // BLOB data cached for the record is reached through the buffer, so it is cleared while the
  // buffer still exists.
  if (FTableData != nullptr && Buffer != nullptr) FTableData->ClearBlobsCacheInRecordBuffer(Buffer);
  MemoryManager.FreeAndNillMem(Buffer);
}

int64_t TVDRLocalCursor::GetRecordCount() { return Table(10005).GetRecordCount(*this); }

// Every table data reads under its own lock from its first step on: the
// lock is not taken twice for each record a dataset reads.
TVDRGetRecordResult TVDRLocalCursor::GetRecordBuffer(TVDRGetRecordMode GetRecordMode) {
  return Table(10016).GetRecordBuffer(*this, GetRecordMode);
}

void TVDRLocalCursor::SetRecNo(int64_t Value) { Table(10005).SetRecNo(*this, Value); }

int64_t TVDRLocalCursor::GetRecNo() { return Table(10005).GetRecNo(*this); }

// Gives -1, 0 or 1 by the current index first and by the place in storage second. The two records
// are read through the cursor itself, so its position and buffer pointer are saved and put back,
// also after an exception. A first record that cannot be read yields -1, a second one 1.
int TVDRLocalCursor::CompareRecordsOrder(const TVDRPageItemID& RecordID1, const TVDRPageItemID& RecordID2) {
  if (FIndexID != -1) {
    const auto position = SavePosition();
    uint8_t* const current = FCurrentRecordBuffer;
    scoped_buffer first(FRecordBufferSize), second(FRecordBufferSize);
    int result = 0;
    // Both position flags must be off for grmCurrent to go by CurrentRecordID.
    auto read = [&](uint8_t* buffer, const TVDRPageItemID& id) {
      FCurrentRecordBuffer = buffer;
      FirstPosition = LastPosition = false;
      CurrentRecordID = id;
      return GetRecordBuffer(grmCurrent) == grrOK;
    };
    try {
      if (!read(first.data, RecordID1))
        result = -1;
      else if (!read(second.data, RecordID2))
        result = 1;
      else
        result = Table(10005).IndexByID(FIndexID).CompareRecordBuffersByIndex(
            first.data, second.data, FTableData->IndexByID(FIndexID).FIndexDef->GetColumnCount());
    } catch (...) {
      RestorePosition(position);
      FCurrentRecordBuffer = current;
      throw;
    }
    RestorePosition(position);
    FCurrentRecordBuffer = current;
    if (result != 0) return result;
  }
  // Reached without an index or with equal keys. Page 5 item 2 and page 5 item 7 share the page,
  // and 2 is less than 7, so the result is -1.
  if (RecordID1.PageNo != RecordID2.PageNo) return RecordID1.PageNo < RecordID2.PageNo ? -1 : 1;
  if (RecordID1.ItemNo != RecordID2.ItemNo) return RecordID1.ItemNo < RecordID2.ItemNo ? -1 : 1;
  return 0;
}

// Nothing is read yet: the flags tell the next GetRecordBuffer() where to begin.
void TVDRLocalCursor::InternalFirst() {
  FirstPosition = true;
  LastPosition = false;
}

void TVDRLocalCursor::InternalLast() {
  LastPosition = true;
  FirstPosition = false;
}

// Swaps the roles of the buffers: the caller's version goes to SavedCopy, and the stored record is
// read over it into FCurrentRecordBuffer. CurrentRecordID must be set before, SavedCopy needs
// FRecordBufferSize bytes, and the caller has to copy its version back afterwards.
TVDRGetRecordResult TVDRLocalCursor::ReReadCurrent(uint8_t* SavedCopy) {
  std::memcpy(SavedCopy, FCurrentRecordBuffer, static_cast<size_t>(FRecordBufferSize));
  FirstPosition = LastPosition = false;
  return FTableData->GetRecordBuffer(*this, grmCurrent);
}

// Without other users of the file a change is checked against other
// cursors only when it is written (post, delete).
void TVDRLocalCursor::InternalEdit() {
  data_lock guard(Table(10005));
  // The outcome is told through FErrorCode and not by an exception for a refused edit, so the
  // caller must look at it before the record is changed.
  FErrorCode = vdr::cursor_error::Success;
  if (FTemporary) {
    FErrorCode = vdr::cursor_error::UpdateInTemporary;
    return;
  }
  if (TVDRDiskTableData* disk = SharedDiskTable()) CheckOtherUsersModifications(*disk);
}

// Locks the table and then the record, and checks that the record is still stored as the cursor
// shows it. On success both locks stay until InternalPost() or InternalCancel(); on failure they
// are released here and FErrorCode says why. In a transaction the table lock is ltXIRW instead of
// ltSIRW.
void TVDRLocalCursor::CheckOtherUsersModifications(TVDRDiskTableData& Disk) {
  const int32_t session = GetSessionID();
  const TVDRLockType table_lock = InTransaction() ? ltXIRW : ltSIRW;
  if (!Disk.LockTable(session, table_lock, kEditTableLockTries, kEditLockDelayMS, true)) {
    FErrorCode = vdr::cursor_error::TableLocked;
    return;
  }
  CurrentRecordID = GetBookmark(FCurrentRecordBuffer);
  const TVDRPageItemID record = CurrentRecordID;
  if (!Disk.LockRecord(session, record, kRecordLockTries, kRecordLockDelayMS)) {
    Disk.UnlockTable(session, table_lock, false);
    FErrorCode = vdr::cursor_error::RecordLocked;
    return;
  }
  auto release = [&] {
    Disk.UnlockRecord(session, record);
    Disk.UnlockTable(session, table_lock, false);
  };
  try {
    scoped_buffer copy(FRecordBufferSize);
    if (ReReadCurrent(copy.data) != grrOK)
      FErrorCode = vdr::cursor_error::UpdateDeleted;
    else if (!Disk.FFieldManager->CompareRecordBuffers(FCurrentRecordBuffer, copy.data))
      FErrorCode = vdr::cursor_error::UpdateModified;
    // The re-read overwrote the cursor's version, which is put back whatever the comparison gave.
    std::memcpy(FCurrentRecordBuffer, copy.data, static_cast<size_t>(FRecordBufferSize));
  } catch (...) {
    release();
    throw;
  }
  // InternalPost() and InternalCancel() unlock by CurrentRecordID, so it must name the record
  // locked above.
  CurrentRecordID = record;
  if (FErrorCode != vdr::cursor_error::Success) release();
}

// Wraps DoInternalPost() in file locks when the file is shared. Outside a transaction ltRW is held
// for the write alone; in a transaction ltXIRW is taken and still held on return. If the table
// stays busy the result is TableLocked, with nothing written and the edit's locks untouched.
void TVDRLocalCursor::InternalPost(bool ToInsert) {
  data_lock guard(Table(10005));
  TVDRDiskTableData* disk = SharedDiskTable();
  if (disk == nullptr) {
    DoInternalPost(ToInsert);
    return;
  }
  const int32_t session = GetSessionID();
  const bool in_transaction = InTransaction();
  if (!AcquireTableLock(*disk, in_transaction ? ltXIRW : ltRW, kPostLockAttempts, kPostLockSleepMS)) {
    FErrorCode = vdr::cursor_error::TableLocked;
    return;
  }
  // A record that failed its constraints keeps the edit's locks for the next
  // try. A retry after another failure finds them released already.
  auto release = [&] {
    if (!ToInsert && FErrorCode != vdr::cursor_error::ConstraintFailed) {
      disk->UnlockRecord(session, CurrentRecordID);
      // The last argument allows for a missing lock: in a transaction the edit took ltXIRW, and an
      // earlier failed post may have released ltSIRW already.
      disk->UnlockTable(session, ltSIRW, true);
    }
    if (!in_transaction) disk->UnlockTable(session, ltRW, true);
  };
  try {
    DoInternalPost(ToInsert);
  } catch (...) {
    release();
    throw;
  }
  release();
}

void TVDRLocalCursor::DoInternalPost(bool ToInsert) {
  // An earlier failure to store a BLOB is raised again at each post, so that the record is not
  // saved without that value. It ends when the same field is stored successfully or
  // InternalCancel() drops it.
  if (FBLOBWriteFailure) throw FBLOBWriteFailure->Error;
  FErrorCode = vdr::cursor_error::Success;
  FErrorMessage.clear();
  try {
    if (TVDRDiskTableData* disk = DiskTable(); disk != nullptr && ToInsert) disk->LoadMostUpdated(GetSessionID());
    // Comes before the constraints, so that a check on such a field sees the value about to be
    // stored.
    if (ToInsert) FTableData->FFieldManager->ApplyAutoincsToRecordBuffer(FSession, FCurrentRecordBuffer);
    if (!FTemporary)
      FTableData->FConstraintManager->CheckConstraints(GetSessionID(), FCurrentRecordBuffer, FEditRecordBuffer,
                                                       ToInsert, CurrentRecordID, true, true);
  } catch (const Exception& e) {
    // Errors of the steps above are all reported as a failed constraint, with their text. The
    // record has not been written and its write streams are still open, so it can be corrected and
    // posted again.
    FErrorCode = vdr::cursor_error::ConstraintFailed;
    FErrorMessage = e.Message();
    return;
  }
  // A write stream still open hands its contents to the record, as closing it would.
  CloseBLOBStreamsWhere([](const TVDRLocalBLOBStream& blob) { return blob.IsWriteMode(); });
  if (ToInsert) {
    if (!FTableData->InsertRecord(*this)) FErrorCode = vdr::cursor_error::CannotAdd;
    // The buffer takes its bookmark from CurrentRecordID as it stands after the insert, with the
    // flag right behind it.
    SetBookmark(FCurrentRecordBuffer, CurrentRecordID);
    FCurrentRecordBuffer[FBookmarkOffset + sizeof(TVDRPageItemID)] = kInsertedBookmarkFlag;
    return;
  }
  CurrentRecordID = GetBookmark(FCurrentRecordBuffer);
  scoped_buffer copy(FRecordBufferSize);
  // Now FCurrentRecordBuffer holds the stored record and copy the new values. The stored one must
  // equal FEditRecordBuffer, otherwise the record changed after the edit began and must not be
  // overwritten. Without an edit buffer there is nothing to compare with, and the update is
  // refused the same way.
  if (ReReadCurrent(copy.data) != grrOK) {
    FErrorCode = vdr::cursor_error::UpdateDeleted;
  } else if (FEditRecordBuffer == nullptr ||
             !FTableData->FFieldManager->CompareRecordBuffers(FCurrentRecordBuffer, FEditRecordBuffer)) {
    FErrorCode = vdr::cursor_error::UpdateModified;
  }
  // The new values must be back in the cursor's buffer before UpdateRecord(), which is given
  // nothing but the cursor.
  std::memcpy(FCurrentRecordBuffer, copy.data, static_cast<size_t>(FRecordBufferSize));
  if (FErrorCode == vdr::cursor_error::Success && !FTableData->UpdateRecord(*this))
    FErrorCode = vdr::cursor_error::CannotUpdate;
}

// No edit comes before a delete, so table and record are locked here. The record lock is released
// at the end in either case, the table lock only outside a transaction. If the record cannot be
// locked, the table lock just taken is given back, in a transaction too.
void TVDRLocalCursor::InternalDelete() {
  data_lock guard(Table(10005));
  TVDRDiskTableData* disk = SharedDiskTable();
  if (disk == nullptr) {
    DoInternalDelete();
    return;
  }
  const int32_t session = GetSessionID();
  const bool in_transaction = InTransaction();
  const TVDRLockType table_lock = in_transaction ? ltXIRW : ltRW;
  if (!AcquireTableLock(*disk, table_lock, kDeleteLockAttempts, kDeleteLockSleepMS)) {
    FErrorCode = vdr::cursor_error::TableLocked;
    return;
  }
  // Deleting moves the cursor to a neighbour: the lock belongs to this record.
  const TVDRPageItemID record = GetBookmark(FCurrentRecordBuffer);
  if (!disk->LockRecord(session, record, kRecordLockTries, kRecordLockDelayMS)) {
    disk->UnlockTable(session, table_lock, false);
    FErrorCode = vdr::cursor_error::RecordLocked;
    return;
  }
  auto release = [&] {
    disk->UnlockRecord(session, record);
    if (!in_transaction) disk->UnlockTable(session, ltRW, true);
  };
  try {
    DoInternalDelete();
  } catch (...) {
    release();
    throw;
  }
  release();
}

void TVDRLocalCursor::DoInternalDelete() {
  FErrorCode = vdr::cursor_error::Success;
  if (FTemporary) {
    FErrorCode = vdr::cursor_error::DeleteInTemporary;
    return;
  }
  CurrentRecordID = GetBookmark(FCurrentRecordBuffer);
  scoped_buffer copy(FRecordBufferSize);
  // Deletes only what the cursor shows: the stored record is compared with the cursor's over
  // FRecordSize bytes, and one that others have changed since it was read gives DeleteModified and
  // stays.
  if (ReReadCurrent(copy.data) != grrOK)
    FErrorCode = vdr::cursor_error::DeleteDeleted;
  else if (!::CompareRecordBuffers(FCurrentRecordBuffer, copy.data, FRecordSize))
    FErrorCode = vdr::cursor_error::DeleteModified;
  std::memcpy(FCurrentRecordBuffer, copy.data, static_cast<size_t>(FRecordBufferSize));
  if (FErrorCode == vdr::cursor_error::Success && !FTableData->DeleteRecord(*this))
    FErrorCode = vdr::cursor_error::CannotDelete;
}

// Drops the noted BLOB failure and the write streams, while readers stay open. BLOB fields in the
// buffer are cleared before the record is unlocked.
void TVDRLocalCursor::InternalCancel(bool ToInsert) {
  data_lock guard(Table(10005));
  FErrorCode = vdr::cursor_error::Success;
  FBLOBWriteFailure.reset();
  ClearBLOBStreams(true);
  TVDRDiskTableData* disk = DiskTable();
  if (disk != nullptr) disk->ClearModifiedBLOBFieldsInRecordBuffer(FCurrentRecordBuffer);
  if (ToInsert) FTableData->ClearBLOBFieldsInRecordBuffer(FCurrentRecordBuffer);
  // An insert locked no record, and without a shared file there are no locks to give back. Past
  // this line disk is not null, since SharedDiskTable() returns that same table or null.
  if (ToInsert || SharedDiskTable() == nullptr) return;
  disk->UnlockRecord(GetSessionID(), CurrentRecordID);
  if (!InTransaction()) disk->UnlockTable(GetSessionID(), ltSIRW, true);
}

bool TVDRLocalCursor::IsRecordLocked() {
  data_lock guard(Table(10005));
  // A side effect to know of: CurrentRecordID moves to the record in the buffer. Tables outside a
  // file have no record locks and answer false.
  CurrentRecordID = GetBookmark(FCurrentRecordBuffer);
  TVDRDiskTableData* disk = DiskTable();
  return disk != nullptr && disk->IsRecordLocked(GetSessionID(), CurrentRecordID);
}

// ---------------------------------------------------------------- views

void TVDRLocalCursor::ApplyDistinct(const TStringList& FieldNamesList, const TStringList& AscDescList,
                                    const TStringList& CaseSensitivityList) {
  // Orders the cursor by an index on the given fields, creating it if needed, so that records with
  // equal values stand next to each other. FDistinctFieldCount tells how many of the index's
  // fields count for the comparison.
  data_lock guard(Table(10005));
  bool created = false;
  FIndexName = FindOrCreateIndex(FieldNamesList, AscDescList, CaseSensitivityList, created);
  SetIndexName(FIndexName);
  FDistinctFieldCount = FieldNamesList.Count();
  DisableRecordBitmap();
}

void TVDRLocalCursor::ActivateFilters(const std::string& FilterText, bool CaseInsensitive, bool PartialKey) {
  // Parsed into a new object first: if the text is wrong and parsing throws, the filter in force
  // stays as it was.
  auto filter = std::make_unique<cursor_condition>(*this);
  filter->expression.ParseForFilter(*this, FilterText, CaseInsensitive, PartialKey);
  FFilterExpression = std::move(filter);
  DisableRecordBitmap();
}

void TVDRLocalCursor::DeactivateFilters() {
  FFilterExpression.reset();
  DisableRecordBitmap();
}

bool TVDRLocalCursor::Locate(const std::string& KeyFields, const TVariant& KeyValues, bool CaseInsensitive,
                             bool PartialKey) {
  // Lives on the stack, so the table data may use it during this call only. The filter set by
  // ActivateFilters() is a separate object and is not replaced.
  cursor_condition condition(*this);
  condition.expression.ParseForLocate(*this, KeyFields, KeyValues, CaseInsensitive, PartialKey);
  return Table(10005).Locate(*this, &condition);
}

bool TVDRLocalCursor::FindKey(TVDRSearchCondition SearchCondition) {
  return Table(10005).FindKey(*this, SearchCondition);
}

bool TVDRLocalCursor::IsAnyRecordMatchCondition(const std::string& FieldName, TVDRDataOperator Operator,
                                                const TVDRVariant& Value) {
  cursor_condition condition(*this);
  condition.expression.ParseForIsAnyRecordMatchCondition(*this, FieldName, Operator, Value);
  return Table(10005).Locate(*this, &condition);
}

// ---------------------------------------------------------------- BLOBs

TVDRStream* TVDRLocalCursor::InternalCreateBlobStream(bool ToInsert, bool ToEdit, int32_t FieldNo,
                                                      TVDRBLOBOpenMode OpenMode, bool CanDoGetRecordBuffer) {
  // Null is a possible answer: the shared lock was not granted in time, the record could no longer
  // be read, or the table data had no stream to give.
  data_lock guard(Table(10005));
  TVDRDiskTableData* disk = DiskTable();
  if (disk == nullptr || !disk->FDatabaseData->FMultiUser) return DoInternalCreateBlobStream(ToInsert, FieldNo, OpenMode);
  const int32_t session = GetSessionID();
  // Under a shared lock, so that the BLOB references read are current.
  if (!disk->LockTable(session, ltS, kBlobLockTries, kBlobLockDelayMS, true)) return nullptr;
  TVDRStream* stream = nullptr;
  try {
    bool readable = true;
    // The re-read brings in BLOB references that other users may have changed. It is skipped
    // during an insert or edit, where it would overwrite unsaved values, and while streams are
    // already open on the record. The position is put back because reading may move it.
    if (!ToInsert && !ToEdit && CanDoGetRecordBuffer && FBLOBStreams.empty()) {
      const auto position = SavePosition();
      FirstPosition = LastPosition = false;
      readable = disk->GetRecordBuffer(*this, grmCurrent) == grrOK;
      RestorePosition(position);
    }
    if (readable) stream = DoInternalCreateBlobStream(ToInsert, FieldNo, OpenMode);
  } catch (...) {
    disk->UnlockTable(session, ltS, false);
    throw;
  }
  disk->UnlockTable(session, ltS, false);
  return stream;
}

// Allows one writer per stored field and does not limit readers. Streams are kept under the stored
// number: if visible fields 1 and 4 both refer to stored field 2, a writer opened through 1 makes
// a second one through 4 fail with 10115.
TVDRStream* TVDRLocalCursor::DoInternalCreateBlobStream(bool ToInsert, int32_t FieldNo, TVDRBLOBOpenMode OpenMode) {
  if (FieldNo < 0 || FieldNo >= FVisibleFieldDefs.GetCount())
    throw EVDRException(10110, kInvalidFieldNo, FieldNo, FVisibleFieldDefs.GetCount());
  const int32_t stored = FVisibleFieldDefs.GetFieldDef(FieldNo)->FFieldNoReference;
  if (OpenMode != bomRead)
    for (const auto& open : FBLOBStreams) {
      const auto& blob = static_cast<const TVDRLocalBLOBStream&>(*open);
      if (blob.FFieldNo == stored && blob.IsWriteMode())
        throw EVDRException(10115, "BLOB field already opened. FieldNo = %d, FieldName = %s", stored,
                            FFieldDefs.GetFieldDef(stored)->FName);
    }
  std::unique_ptr<TVDRStream> bytes = FTableData->InternalCreateBlobStream(*this, ToInsert, stored, OpenMode);
  if (!bytes) return nullptr;
  // The cursor owns the stream. The returned pointer is good until the stream leaves this list,
  // through InternalCloseBLOB(), a post or cancel for a write stream, or the closing or parking of
  // the cursor.
  FBLOBStreams.push_back(std::make_unique<TVDRLocalBLOBStream>(std::move(bytes), *this, OpenMode, stored));
  return FBLOBStreams.back().get();
}

// Closes the field's readers as well as its writer. Changed contents go to the record buffer; the
// record itself is written by InternalPost().
void TVDRLocalCursor::InternalCloseBLOB(int32_t FieldNo) {
  data_lock guard(Table(10005));
  if (FieldNo < 0 || FieldNo >= FVisibleFieldDefs.GetCount())
    throw EVDRException(10118, kInvalidFieldNo, FieldNo, FVisibleFieldDefs.GetCount());
  const int32_t stored = FVisibleFieldDefs.GetFieldDef(FieldNo)->FFieldNoReference;
  CloseBLOBStreamsWhere([stored](const TVDRLocalBLOBStream& blob) { return blob.FFieldNo == stored; });
}

void TVDRLocalCursor::CloseBLOBStreamsWhere(const std::function<bool(const TVDRLocalBLOBStream&)>& Which) {
  // There is no step after an erase, since the next stream moves into the freed place: with
  // streams 0, 1 and 2, closing 1 leaves i at 1, where the former 2 now stands.
  for (size_t i = 0; i < FBLOBStreams.size();) {
    auto& blob = static_cast<TVDRLocalBLOBStream&>(*FBLOBStreams[i]);
    if (!Which(blob)) {
      ++i;
      continue;
    }
    const int32_t stored = blob.FFieldNo;
    // The table data sees only the inner stream, so it gets the writer's modified flag.
    blob.TemporaryStream().FModified = blob.Changed();
    if (blob.IsWriteMode() && blob.Changed()) {
      try {
        FTableData->WriteBLOBFieldToRecordBuffer(*this, stored, blob.TemporaryStream());
      } catch (const EVDRException& e) {
        // Noted so that DoInternalPost() refuses the record later, and thrown on so that the
        // caller hears of it now. The stream stays in the list, because the erase below is not
        // reached.
        FBLOBWriteFailure.emplace(blob_write_failure{stored, e});
        throw;
      }
      // A value stored for the same field makes up for its earlier failure; one noted for another
      // field stands.
      if (FBLOBWriteFailure && FBLOBWriteFailure->FieldNo == stored) FBLOBWriteFailure.reset();
    }
    // A stream that was only read, or whose write failed, has nothing to hand over, so for a table
    // in a file the field's BLOB data in the buffer is cleared.
    if (!blob.Changed() && FTableData->IsDiskTable()) FTableData->ClearBLOBFieldInRecordBuffer(FCurrentRecordBuffer, stored);
    FBLOBStreams.erase(FBLOBStreams.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// Streams given up without a record to take their contents (a cancelled
// change, a closed cursor) leave the list unwritten.
void TVDRLocalCursor::ClearBLOBStreams(bool WriteOnly) {
  for (size_t i = 0; i < FBLOBStreams.size();) {
    auto* blob = static_cast<TVDRLocalBLOBStream*>(FBLOBStreams[i].get());
    if (blob == nullptr) throw EVDRException(10121, "Nil pointer occured");
    if (WriteOnly && !blob->IsWriteMode())
      ++i;
    else
      FBLOBStreams.erase(FBLOBStreams.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// ---------------------------------------------------------------- the rest

int64_t TVDRLocalCursor::LastAutoincValue(int32_t FieldNo) { return Table(10005).LastAutoincValue(FieldNo, FSession); }

// Does nothing in a transaction. The flag then stays as it was, and EndBatchUpdate() and
// CancelBatchUpdate() return early there as well, leaving the changes to the transaction.
void TVDRLocalCursor::BeginBatchUpdate() {
  if (!FSession->FInTransaction) FBatchUpdate = true;
}

void TVDRLocalCursor::EndBatchUpdate() {
  if (FSession->FInTransaction || !FBatchUpdate) return;
  if (FTableData != nullptr && FTableData->IsDiskTable()) FTableData->ApplyChanges(GetSessionID(), false);
  // Cleared after the changes were applied: if that throws, the batch is still on and can be
  // cancelled.
  FBatchUpdate = false;
}

void TVDRLocalCursor::CancelBatchUpdate() {
  if (FSession->FInTransaction || !FBatchUpdate) return;
  if (FTableData != nullptr && FTableData->IsDiskTable()) FTableData->CancelChanges(GetSessionID(), false);
  FBatchUpdate = false;
}

// Runs the same check as a post but lets its exception through to the caller, where
// DoInternalPost() turns it into ConstraintFailed.
bool TVDRLocalCursor::CheckConstraints(bool ToInsert) {
  return Table(10005).FConstraintManager->CheckConstraints(GetSessionID(), FCurrentRecordBuffer, FEditRecordBuffer,
                                                           ToInsert, CurrentRecordID, false, true);
}
