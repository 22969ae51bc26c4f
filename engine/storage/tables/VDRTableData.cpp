/*
 * Implements the storage-independent part of a table: its definitions and change stamps, cursor
 * stepping, record numbers, searches, bulk visits and index upkeep. Records are read through the
 * record manager and ordered through the index manager, while searches over a cursor's filtered or
 * ranged view go through FindRecord. The cursor carries the position (CurrentRecordID,
 * FirstPosition, LastPosition) that these methods move, and a position_keeper puts it back where a
 * search only borrows the cursor. Many entry points take the database's lock through table_lock
 * and call one another while holding it, so that lock has to be re-entrant. The field, index and
 * constraint managers must be created before the calls that use them.
 */
#include "engine/storage/tables/VDRTableData.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/VDRScopeExit.h"
#include "engine/foundation/VDRStream.h"
#include "engine/storage/btree/VDRBTreeRecordIndex.h"
#include "engine/storage/database/VDRBaseSession.h"
#include "engine/storage/database/VDRDatabaseData.h"
#include "engine/storage/pages/VDRPageTransactions.h"
#include "engine/storage/tables/VDRSearchExpression.h"
#include "platform/rtl/StringList.h"

namespace {

// A search for every record the cursor shows, from its start; the caller
// says where the hits go.
TVDRRecordSearch every_record(TVDRCursor& Cursor) {
  TVDRRecordSearch search;
  search.Cursor = &Cursor;
  // Each caller adds one destination before FindRecord runs: Ordered to sort the hits by key, Hits
  // for a plain list of ids, Bitmap for the cursor's record bitmap.
  search.FindAll = true;
  return search;
}

using table_lock = vdr::lock_scope<TVDRTableData>;

// Restores a cursor's position when a search leaves the scope without
// placing it.
class position_keeper {
 public:
  // The position is taken here, so a keeper has to be constructed before anything moves the
  // cursor.
  explicit position_keeper(TVDRCursor& Cursor) : cursor_(Cursor), saved_(Cursor.SavePosition()) {}
  // Runs on exceptions too: a search that throws leaves the cursor where it stood. Once keep() was
  // called, the position the caller set stays.
  ~position_keeper() {
    if (!kept_) cursor_.RestorePosition(saved_);
  }
  void keep() { kept_ = true; }

 private:
  // Held by reference, so the cursor must outlive the keeper.
  TVDRCursor& cursor_;
  std::array<uint8_t, 8> saved_;
  bool kept_ = false;
};

}  // namespace

TVDRTableData::TVDRTableData(TVDRDatabaseData* DatabaseData, const std::string& TableName)
    : FDatabaseData(DatabaseData), FTableName(TableName) {
  // A new object draws its first stamp at once, so it never shares a stamp with another table
  // data, not even one created earlier under the same name.
  DefinitionsChanged();
}

namespace {
// One counter for both stamps of every table data: a stamp names one event
// of one table data, never two.
uint64_t next_stamp() {
  // Atomic because the lock belongs to a database: tables of two databases can draw stamps at the
  // same time. The first stamp handed out is 1.
  static std::atomic<uint64_t> stamps{0};
  return ++stamps;
}
}  // namespace

// Both stamps take the same value, so whoever watches only FChangeStamp notices a change of
// definitions as well. With both at 7, a following ContentChanged makes the change stamp 8, say,
// and leaves the definitions stamp at 7.
void TVDRTableData::DefinitionsChanged() {
  FDefinitionsStamp = next_stamp();
  FChangeStamp = FDefinitionsStamp;
}

void TVDRTableData::ContentChanged() { FChangeStamp = next_stamp(); }

TVDRTableData::~TVDRTableData() = default;

// The lock is the database's, not the table's: holding it for one table shuts out work on the
// others of the same database too.
void TVDRTableData::Lock() { FDatabaseData->Lock(); }
void TVDRTableData::Unlock() { FDatabaseData->Unlock(); }

// A manager that was not created yet is reported as an EVDRException at the point of use instead
// of being dereferenced. The number tells which accessor failed, since the texts are the same.
TVDRBaseRecordManager& TVDRTableData::RecordManager() const {
  if (!FRecordManager) throw EVDRException(10015, "Nil pointer occured");
  return *FRecordManager;
}

TVDRBaseIndexManager& TVDRTableData::IndexManager() const {
  if (!FIndexManager) throw EVDRException(10380, "Nil pointer occured");
  return *FIndexManager;
}

TVDRIndex& TVDRTableData::IndexByID(int32_t IndexID) { return IndexManager().OpenIndex(IndexID); }

template <class Defs>
void TVDRTableData::GiveNewObjectIds(Defs& Definitions) {
  // Taken a batch at a time into room on the stack: most tables have fewer
  // definitions of a kind, and a list allocated for them cost more than
  // the ids.
  std::array<int32_t, 64> ids;
  // With 150 definitions the rounds start at 0, 64 and 128 and take 64, 64 and 22 ids. With none
  // the loop does not run and no id is drawn.
  for (int32_t first = 0; first < Definitions.GetCount(); first += static_cast<int32_t>(ids.size())) {
    const auto count = static_cast<size_t>(std::min<int32_t>(Definitions.GetCount() - first, ids.size()));
    NewObjectIds(std::span(ids).first(count));
    for (size_t k = 0; k < count; ++k) Definitions.GetDef(first + static_cast<int32_t>(k))->FObjectID = ids[k];
  }
}

// Fills the span front to back, one request to the database for each id, so definition k of a
// batch receives the k-th id drawn.
void TVDRTableData::NewObjectIds(std::span<int32_t> Into) {
  for (int32_t& id : Into) id = FDatabaseData->GetNewObjectId();
}

void TVDRTableData::CreateFieldManager(const TVDRFieldDefs& FieldDefs) {
  DefinitionsChanged();
  FFieldManager = std::make_unique<TVDRBaseFieldManager>(this);
  // The definitions are copied, so the caller's list stays its own. The ids are given after the
  // copy, which otherwise could leave the ids of the source in place.
  FFieldManager->FFieldDefs.Assign(FieldDefs);
  GiveNewObjectIds(FFieldManager->FFieldDefs);
  FFieldManager->RecalcFieldOffsets();
  FFieldManager->InitLastAutoIncValues();
  // Cursor definitions cached so far describe the replaced fields, and the next cursor must not
  // get them.
  ForgetCursorDefinitions();
}

void TVDRTableData::CreateIndexManager(const TVDRIndexDefs& IndexDefs) {
  DefinitionsChanged();
  // The cached cursor definitions stay, unlike after a change of fields or constraints, because
  // they hold no indexes.
  FIndexManager = std::make_unique<TVDRBaseIndexManager>(this);
  FIndexManager->CreateIndexDefs(IndexDefs);
  GiveNewObjectIds(FIndexManager->FIndexDefs);
}

void TVDRTableData::CreateConstraintManager(const TVDRConstraintDefs& ConstraintDefs) {
  // All types are checked before anything is replaced: an unsupported constraint throws while the
  // present constraint manager is still in place.
  for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
    const TVDRConstraintType type = ConstraintDefs.GetConstraintDef(i)->FConstraintType;
    if (type != ctPK && type != ctUnique && type != ctNotNull && type != ctCheck)
      throw EVDRException(30058, "Not implemented yet");
  }
  FConstraintManager = std::make_unique<TVDRBaseConstraintManager>(this);
  TVDRConstraintDefs& defs = FConstraintManager->FConstraintDefs;
  defs.Assign(ConstraintDefs);
  // Comes after Assign for the same reason as with fields: the copies need ids of their own,
  // whatever the source held.
  GiveNewObjectIds(defs);
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    TVDRConstraintDef* def = defs.GetConstraintDef(i);
    if (auto* column = dynamic_cast<TVDRConstraintDefNotNull*>(def))
      column->FTableName = vdr::short_string(FTableName);
    else
      static_cast<TVDRConstraintDefUnique*>(def)->FTableName = vdr::short_string(FTableName);
  }
  FConstraintManager->LinkObjectIds();
  FConstraintManager->FillConstraintAutoNames();
  ForgetCursorDefinitions();
}

// Hands all cursors one shared copy of the fields and constraints instead of a copy each. The copy
// is made on first use and again once the structure version has moved on.
std::shared_ptr<const TVDRCursorDefinitions> TVDRTableData::CursorDefinitions() {
  table_lock guard(*this);
  if (FCursorDefinitions && FCursorDefinitions->StructureVersion == FStructureVersion) return FCursorDefinitions;
  if (!FFieldManager || !FConstraintManager) throw EVDRException(10005, "Nil pointer occured");
  // A new object is filled rather than the cached one changed, because cursors may still hold the
  // old definitions and rely on them staying as they are.
  auto made = std::make_shared<TVDRCursorDefinitions>();
  made->Fields.Assign(FFieldManager->FFieldDefs);
  made->Fields.RecalcFieldOffsets();
  // Each field of the copy refers to the table field at the same place: field 3 gets reference 3.
  for (int32_t i = 0; i < made->Fields.GetCount(); ++i) made->Fields.GetFieldDef(i)->FFieldNoReference = i;
  made->Constraints.Assign(FConstraintManager->FConstraintDefs);
  // Read under the lock, so the version belongs to the very definitions copied above. The
  // comparison at the top of this method depends on that.
  made->StructureVersion = FStructureVersion;
  made->MemoryRecordSize = made->Fields.GetMemoryRecordBufferSize();
  FCursorDefinitions = std::move(made);
  return FCursorDefinitions;
}

void TVDRTableData::InitCursor(TVDRCursor& Cursor) {
  const TVDRFieldDefs& fields = FFieldManager->FFieldDefs;
  // A table without fields is accepted only in design mode. The offset below then becomes 0, as
  // there is no field 0 to ask for one.
  if (fields.GetCount() == 0 && !Cursor.FIsDesignMode)
    throw EVDRException(10131, "Error creating table - no fields were specified");
  Cursor.FFieldValuesOffset = fields.GetCount() == 0 ? 0 : fields.GetFieldDef(0)->FMemoryOffset;
  Cursor.FRecordSize = fields.GetMemoryRecordBufferSize();
}

void TVDRTableData::ApplyChanges(int32_t SessionID, bool InTransaction) {
  // Inside a transaction the changes wait for its end, and without a page manager there is nothing
  // to write.
  if (InTransaction || FPageManager == nullptr) return;
  try {
    FPageManager->ApplyChanges(SessionID);
  } catch (...) {
    // A change the store refused must not ride along with the session's
    // next commit.
    UndoPendingChanges(SessionID);
    // The caller sees the store's own error: UndoPendingChanges swallows whatever goes wrong while
    // undoing.
    throw;
  }
}

void TVDRTableData::UndoPendingChanges(int32_t SessionID) {
  try {
    // Passes false so that the cancel really reaches the page manager. Callers must therefore make
    // sure no transaction is open, or its earlier changes would be cancelled along with the failed
    // one. Rollback then brings the session's temporary indexes back in line with the records.
    CancelChanges(SessionID, false);
    Rollback(SessionID);
  } catch (...) {
    // The failure that brought us here is the error to report.
  }
}

void TVDRTableData::CancelChanges(int32_t SessionID, bool InTransaction) {
  if (!InTransaction && FPageManager != nullptr) FPageManager->CancelChanges(SessionID);
}

// Only checks and moves the stamps; the cursor argument plays no part. In design mode the table
// may go although cursors are open on it.
void TVDRTableData::DeleteTable(TVDRCursor*, bool DesignMode) {
  if (!FCursorList.empty() && !DesignMode)
    throw EVDRException(20017, "Cannot delete table '%s'. Table is open by another dataset", FTableName);
  DefinitionsChanged();
}

// Covers the definitions stamp, the auto-increment values and the indexes, not the records
// themselves. Without a cursor -2 is passed as the session, as elsewhere in this class.
void TVDRTableData::EmptyTable(TVDRCursor* Cursor) {
  DefinitionsChanged();
  FFieldManager->InitLastAutoIncValues();
  EmptyAllIndexes(Cursor != nullptr ? Cursor->GetSessionID() : -2);
}

void TVDRTableData::RenameTable(const std::string& NewTableName, TVDRCursor*) {
  // Any listed cursor refuses the rename, the caller's own included, since the cursor argument is
  // not looked at.
  if (!FCursorList.empty())
    throw EVDRException(10150, "Cannot rename table '%s'. Table is open by another dataset", FTableName);
  DefinitionsChanged();
  FTableName = NewTableName;
}

void TVDRTableData::OpenTable(TVDRCursor& Cursor) {
  // A cursor opened twice is listed once. The list holds plain pointers and owns nothing, so a
  // cursor has to be taken out through CloseTable before it is destroyed.
  if (std::find(FCursorList.begin(), FCursorList.end(), &Cursor) == FCursorList.end()) FCursorList.push_back(&Cursor);
  Cursor.FTableData = this;
}

// Closing a cursor that is not listed does nothing.
void TVDRTableData::CloseTable(TVDRCursor& Cursor) { std::erase(FCursorList, &Cursor); }

void TVDRTableData::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  // Runs on every way out, exceptions included, so that nothing built on the old structure is kept
  // after a rename that failed between the field and its indexes.
  const vdr::scope_exit changed([this] { StructureChanged(); });
  TVDRFieldDefs& fields = FFieldManager->FFieldDefs;
  TVDRMetaObjectDef* def = fields.GetDefByName(FieldName);
  if (def == nullptr) throw EVDRException(30343, "Field '%s' not found", FieldName);
  const TVDRMetaObjectDef* taken = fields.GetDefByName(NewFieldName);
  // A name that finds the field itself is no conflict, so renaming a field to the name it already
  // has passes.
  if (taken != nullptr && taken != def)
    throw EVDRException(30344, "Cannot rename field '%s'. Field '%s' already exists", FieldName, NewFieldName);
  def->FName = vdr::short_string(NewFieldName);
  // The indexes get the name as the definition now stores it, after short_string, so that index
  // columns and field keep matching.
  IndexManager().RenameField(FieldName, def->FName);
}

std::shared_ptr<TVDRCursorDefinitions> TVDRTableData::CursorDefinitionsToRename(
    const std::vector<vdr::field_rename>& Names) {
  // Under the table's lock nobody takes a new hold of definitions that only
  // this table holds: changed in place, nobody sees them change.
  const bool held = FCursorDefinitions.use_count() > 1 ||
                    std::any_of(Names.begin(), Names.end(), [this](const vdr::field_rename& Rename) {
                      return FCursorDefinitions->Fields.IsShared(Rename.FieldNo);
                    });
  // Nobody else holds the object or one of the fields to rename, so the caller may write the names
  // straight into it and put it back into the cache.
  if (!held) return FCursorDefinitions;
  // The copy shares its definitions with the old one, and only the fields to be renamed are then
  // made its own. Renaming 1 of 100 fields thus duplicates one definition, and holders of the old
  // object keep seeing the old name. The structure version is left for RenameFields to set.
  auto copy = std::make_shared<TVDRCursorDefinitions>();
  copy->Fields.Share(FCursorDefinitions->Fields);
  copy->Constraints.Share(FCursorDefinitions->Constraints);
  copy->MemoryRecordSize = FCursorDefinitions->MemoryRecordSize;
  for (const vdr::field_rename& rename : Names) copy->Fields.Unshare(rename.FieldNo);
  return copy;
}

// Renames by field number and checks neither the numbers nor whether a name is taken, as
// RenameField does; the caller has to have settled both. Current cursor definitions are renamed
// along with the table's, which spares the next cursor a complete copy.
void TVDRTableData::RenameFields(const std::vector<vdr::field_rename>& Names) {
  table_lock guard(*this);
  std::shared_ptr<TVDRCursorDefinitions> renamed;
  // Only definitions that are up to date are worth carrying over. Stale ones stay stale, and
  // CursorDefinitions makes new ones when asked.
  if (FCursorDefinitions && FCursorDefinitions->StructureVersion == FStructureVersion)
    renamed = CursorDefinitionsToRename(Names);
  {
    // Definitions renamed half way are stale by then.
    const vdr::scope_exit changed([this] { StructureChanged(); });
    TVDRFieldDefs& fields = FFieldManager->FFieldDefs;
    for (const vdr::field_rename& rename : Names) {
      if (renamed) renamed->Fields.GetDef(rename.FieldNo)->FName = rename.Name;
      std::string& name = fields.GetFieldDef(rename.FieldNo)->FName;
      // Must come before the assignment below: name refers to the field's own string, so
      // afterwards the old name the indexes are searched by would be gone.
      IndexManager().RenameField(name, rename.Name);
      name = rename.Name;
    }
  }
  if (!renamed) return;
  // The inner scope has ended and StructureChanged has run, so this is the version after the
  // rename. Stamped earlier, the definitions would count as stale at once and be built anew.
  renamed->StructureVersion = FStructureVersion;
  FCursorDefinitions = std::move(renamed);
}

void TVDRTableData::AddIndex(const TVDRIndexDef& IndexDef, TVDRCursor* Cursor) {
  table_lock guard(*this);
  // Declared after the lock guard and so destroyed before it: the structure change is recorded
  // while the table is still locked.
  const vdr::scope_exit changed([this] { StructureChanged(); });
  AddIndexWholeOrNothing(IndexDef, Cursor);
  // Reached only when the index was built completely. If the store refuses the change here,
  // ApplyChanges does the undoing itself.
  ApplyUnlessInTransaction(Cursor);
}

void TVDRTableData::DeleteIndex(int32_t IndexID, TVDRCursor* Cursor) {
  table_lock guard(*this);
  const vdr::scope_exit changed([this] { StructureChanged(); });
  // The constraint belonging to the index, if it has one, goes in the same call, so both removals
  // reach the store together below.
  InternalDeleteIndex(IndexID, Cursor);
  ApplyUnlessInTransaction(Cursor);
}

void TVDRTableData::ApplyUnlessInTransaction(TVDRCursor* Cursor) {
  // No cursor, or a cursor without a session, counts as no transaction: the change is then written
  // at once.
  const bool inTransaction = Cursor != nullptr && Cursor->FSession != nullptr && Cursor->FSession->FInTransaction;
  ApplyChanges(Cursor != nullptr ? Cursor->GetSessionID() : -2, inTransaction);
}

void TVDRTableData::InternalAddIndex(const TVDRIndexDef& IndexDef, TVDRCursor* Cursor) {
  DefinitionsChanged();
  // On the heap only because the cursor is optional. keep() is not called, so the cursor returns
  // to its record however far building the index moved it.
  std::unique_ptr<position_keeper> keeper;
  if (Cursor != nullptr) keeper = std::make_unique<position_keeper>(*Cursor);
  const int32_t id = IndexManager().CreateIndex(Cursor, IndexDef);
  const bool temporary_table = Cursor != nullptr && Cursor->FTemporary;
  // The definition is fetched again by its id because the constraint has to be made from the one
  // the manager stored, not from the caller's, which need not carry that id.
  const TVDRIndexDef& stored = *IndexManager().FIndexDefs.GetIndexDefByObjectId(id);
  // Temporary indexes and indexes of temporary tables leave no constraint behind.
  if (!stored.FTemporary && !temporary_table && FConstraintManager) FConstraintManager->AddConstraintFromIndex(stored);
}

void TVDRTableData::AddIndexWholeOrNothing(const TVDRIndexDef& IndexDef, TVDRCursor* Cursor) {
  try {
    InternalAddIndex(IndexDef, Cursor);
  } catch (...) {
    const bool inTransaction = Cursor != nullptr && Cursor->FSession != nullptr && Cursor->FSession->FInTransaction;
    // Inside a transaction nothing is undone here, since that would take the transaction's earlier
    // changes along; whoever owns it decides. Outside one, the half-built index must not stay
    // pending for the session's next commit.
    if (!inTransaction) UndoPendingChanges(Cursor != nullptr ? Cursor->GetSessionID() : -2);
    throw;
  }
}

void TVDRTableData::InternalDeleteIndex(int32_t IndexID, TVDRCursor* Cursor) {
  DefinitionsChanged();
  // Looked up before the drop, because the test below needs to know whether the index is
  // temporary.
  const TVDRIndexDef* def = IndexManager().FIndexDefs.GetIndexDefByObjectId(IndexID);
  if (Cursor != nullptr && def != nullptr && !def->FTemporary && !Cursor->FTemporary && FConstraintManager)
    FConstraintManager->DeleteConstraintForIndexID(IndexID);
  IndexManager().DropIndex(Cursor != nullptr ? Cursor->GetSessionID() : -2, IndexID);
}

// Nothing to clear at this level: the base keeps no blob cache in a record buffer.
void TVDRTableData::ClearBlobsCacheInRecordBuffer(uint8_t*) {}

void TVDRTableData::ClearBLOBFieldInRecordBuffer(uint8_t*, int32_t) {}

// False tells the caller that the value was not shared, so it has to store the value another way.
bool TVDRTableData::ShareBlobValue(TVDRCursor&, int32_t, std::shared_ptr<const void>, const void*, int64_t) {
  return false;
}

void TVDRTableData::ClearBLOBFieldsInRecordBuffer(uint8_t* RecordBuffer) {
  // Goes through ClearBLOBFieldInRecordBuffer field by field, passing the field's number; the
  // buffer's other fields stay untouched.
  const TVDRFieldDefs& fields = FFieldManager->FFieldDefs;
  for (int32_t i = 0; i < fields.GetCount(); ++i)
    if (fields.GetFieldDef(i)->IsBLOB()) ClearBLOBFieldInRecordBuffer(RecordBuffer, i);
}

int64_t TVDRTableData::LastAutoincValue(int32_t, TVDRBaseSession*) { return 0; }

// Only the temporary indexes of this session's cursors are handled here; the pages are the
// business of CancelChanges.
void TVDRTableData::Rollback(int32_t SessionID) { RebuildTemporaryIndexes(SessionID); }

// ---- reading -------------------------------------------------------------

bool TVDRTableData::ReadRecordByID(int32_t SessionID, const TVDRPageItemID& RecordID, uint8_t* RecordBuffer) {
  // Reads by id alone, with no index and no cursor involved, so filters and ranges do not apply.
  // Any result but grrOK gives false, and the buffer's content should then not be used.
  TVDRNavigationInfo nav;
  nav.GetRecordMode = grmCurrent;
  nav.RecordID = RecordID;
  nav.RecordBuffer = RecordBuffer;
  RecordManager().GetRecordBuffer(SessionID, nav);
  return nav.GetRecordResult == grrOK;
}

TVDRGetRecordResult TVDRTableData::StepInRestrictedView(TVDRCursor& Cursor, TVDRGetRecordMode GetRecordMode) {
  // Every mode other than grmNext counts as a step back, so the caller has to keep grmCurrent away
  // from this method, as GetRecordBuffer does.
  const bool forward = GetRecordMode == grmNext;
  // Past the last record there is nothing further on, and the same holds backwards before the
  // first; no search is needed to say so.
  if (forward && Cursor.LastPosition) return grrEOF;
  if (!forward && Cursor.FirstPosition) return grrBOF;
  TVDRRecordSearch search;
  search.Cursor = &Cursor;
  search.Bitmap = Cursor.FRecordBitmap.get();
  search.GoForward = forward;
  // A cursor at either end has no current record to go on from, so the search begins at the end it
  // comes from: forward from the first record, backward from the last.
  search.Restart = Cursor.FirstPosition || Cursor.LastPosition;
  if (!FindRecord(search)) return forward ? grrEOF : grrBOF;
  // Read before the cursor is moved: if the record cannot be read, CurrentRecordID and both flags
  // are not set to the hit.
  if (!ReadRecordByID(Cursor.GetSessionID(), search.FoundRecordID, Cursor.FCurrentRecordBuffer)) return grrError;
  Cursor.CurrentRecordID = search.FoundRecordID;
  Cursor.FirstPosition = false;
  Cursor.LastPosition = false;
  return grrOK;
}

TVDRGetRecordResult TVDRTableData::GetRecordBuffer(TVDRCursor& Cursor, TVDRGetRecordMode GetRecordMode) {
  table_lock guard(*this);
  if (Cursor.FCurrentRecordBuffer == nullptr) throw EVDRException(10016, "Nil pointer occured");
  // An empty table answers grrEOF for every mode, a step back included.
  if (!HasRecords()) return grrEOF;
  const bool step = GetRecordMode != grmCurrent;
  // Only steps need a search for the next visible record. Reading the current record goes through
  // StepAsStored, which tests that one record instead.
  if (step && Cursor.IsViewRestricted()) {
    TVDRRecordBuffer distinct;
    // While the cursor stands on a record, its content is read into a buffer of its own for the
    // search to use, because the current record buffer is overwritten during the step. At either
    // end there is no such record and the pointer stays null.
    if (Cursor.IsDistinctApplied() && !Cursor.FirstPosition && !Cursor.LastPosition) {
      distinct.reset(static_cast<uint8_t*>(MemoryManager.AllocMem(std::max(RecordManager().FRecordBufferSize,
                                                                           Cursor.FRecordBufferSize))));
      if (!ReadRecordByID(Cursor.GetSessionID(), Cursor.CurrentRecordID, distinct.get())) return grrError;
    }
    Cursor.FDistinctRecordBuffer = distinct.get();
    TVDRGetRecordResult result = grrError;
    try {
      result = StepInRestrictedView(Cursor, GetRecordMode);
    } catch (...) {
      // The buffer dies with this block, so the cursor must lose its pointer on the error path as
      // well as on the normal one.
      Cursor.FDistinctRecordBuffer = nullptr;
      throw;
    }
    Cursor.FDistinctRecordBuffer = nullptr;
    return result;
  }
  return StepAsStored(Cursor, GetRecordMode);
}

// One step in stored or index order, past no filter. It takes no lock itself; its callers hold it
// already, which lets a bulk visit step without locking for each record.
TVDRGetRecordResult TVDRTableData::StepAsStored(TVDRCursor& Cursor, TVDRGetRecordMode GetRecordMode) {
  const bool step = GetRecordMode != grmCurrent;
  TVDRNavigationInfo nav;
  nav.GetRecordMode = GetRecordMode;
  nav.IndexID = Cursor.FIndexID;
  nav.RecordID = Cursor.CurrentRecordID;
  nav.RecordBuffer = Cursor.FCurrentRecordBuffer;
  nav.FirstPosition = Cursor.FirstPosition;
  nav.LastPosition = Cursor.LastPosition;
  // The index matters only for finding a neighbour. The current record is fetched by its id even
  // when an index is active.
  if (Cursor.IsIndexApplied() && step)
    IndexManager().GetRecordBuffer(Cursor.GetSessionID(), nav, GetTableState(), Cursor.IndexPositionCache());
  else
    RecordManager().GetRecordBuffer(Cursor.GetSessionID(), nav);
  // The test needs the record's content, so it follows the read. A hidden record gives grrError
  // before the position is copied back: the cursor keeps its old position, though the buffer
  // already holds the record.
  if (nav.GetRecordResult == grrOK && Cursor.IsViewRestricted() && !IsRecordVisible(Cursor)) return grrError;
  Cursor.CurrentRecordID = nav.RecordID;
  Cursor.FirstPosition = nav.FirstPosition;
  Cursor.LastPosition = nav.LastPosition;
  return nav.GetRecordResult;
}

int64_t TVDRTableData::GetRecordCount(TVDRCursor& Cursor) {
  table_lock guard(*this);
  if (!Cursor.IsViewRestricted()) return InternalGetRecordCount(Cursor);
  // In a restricted view the count is the number of bits set, so the first call may have to search
  // the whole table; later ones reuse the bitmap until it is outdated.
  RefreshCursorRecordBitmap(Cursor);
  return Cursor.FRecordBitmap->GetRecordCount();
}

// ---- record numbers --------------------------------------------------------

void TVDRTableData::SetRecNo(TVDRCursor& Cursor, int64_t RecNo) {
  table_lock guard(*this);
  // Besides the count this brings the bitmap of a restricted view up to date, which the bitmap
  // look-ups below depend on.
  const int64_t count = GetRecordCount(Cursor);
  if (count <= 0) return;
  // Numbers start at 1 and are pulled into range rather than refused: with 10 records, 0 becomes 1
  // and 25 becomes 10.
  RecNo = std::clamp<int64_t>(RecNo, 1, count);
  Cursor.FirstPosition = false;
  Cursor.LastPosition = false;
  const int32_t session = Cursor.GetSessionID();
  if (Cursor.IsIndexApplied()) {
    TVDRIndex& index = IndexByID(Cursor.FIndexID);
    if (Cursor.IsViewRestricted()) {
      // An index-based bitmap numbers places in the index, so the way leads from the record number
      // to an index position and from there to the record's id.
      std::unique_ptr<TVDRIndexPosition> position = index.CreateIndexPosition();
      Cursor.FRecordBitmap->GetIndexPosByRecNo(Cursor.FIndexID, RecNo, *position);
      index.GetRecordIDByIndexPosition(session, *position, Cursor.CurrentRecordID);
    } else {
      Cursor.CurrentRecordID = index.GetRecordIDByRecNo(session, RecNo);
    }
  } else if (Cursor.IsViewRestricted()) {
    Cursor.CurrentRecordID = Cursor.FRecordBitmap->GetRecordIDByRecNo(RecNo);
  } else {
    InternalSetRecNo(Cursor, RecNo);
  }
}

int64_t TVDRTableData::GetRecNo(TVDRCursor& Cursor) {
  table_lock guard(*this);
  // -1 means that there is no number: the cursor stands before the first or after the last record,
  // or the table is empty. Further down it also stands for a record that cannot be read or found
  // in the index.
  if (Cursor.FirstPosition || Cursor.LastPosition || !HasRecords()) return -1;
  const bool restricted = Cursor.IsViewRestricted();
  if (restricted) {
    RefreshCursorRecordBitmap(Cursor);
    if (Cursor.FRecordBitmap->GetRecordCount() == 0) return -1;
  }
  const int32_t session = Cursor.GetSessionID();
  if (Cursor.IsIndexApplied()) {
    // The index finds a record by its key values, so the record is read first. A separate buffer
    // is used to leave the cursor's current one alone.
    TVDRRecordBuffer buffer(static_cast<uint8_t*>(MemoryManager.AllocMem(RecordManager().FRecordBufferSize)));
    if (!ReadRecordByID(session, Cursor.CurrentRecordID, buffer.get())) return -1;
    TVDRIndex& index = IndexByID(Cursor.FIndexID);
    // Without a restriction the place in the index is the record number itself. Otherwise it has
    // to be counted among the bitmap's hits.
    if (!restricted) return index.GetRecNoByRecordID(session, Cursor.CurrentRecordID, buffer.get());
    std::unique_ptr<TVDRIndexPosition> position = index.CreateIndexPosition();
    if (!index.GetIndexPosition(session, Cursor.CurrentRecordID, buffer.get(), *position)) return -1;
    return Cursor.FRecordBitmap->GetRecNoByIndexPos(Cursor.FIndexID, *position);
  }
  return restricted ? Cursor.FRecordBitmap->GetRecNoByRecordID(Cursor.CurrentRecordID) : InternalGetRecNo(Cursor);
}

// ---- searching -------------------------------------------------------------

bool TVDRTableData::SearchFromStart(TVDRCursor& Cursor, vdr::search_expression* Expression,
                                    const TVDRScanSearchCondition* KeyCondition, TVDRPageItemID& Found) {
  // Restart makes the cursor's present position irrelevant. Callers here pass either an expression
  // or a key condition and null for the other.
  TVDRRecordSearch search;
  search.Cursor = &Cursor;
  search.SearchExpression = Expression;
  search.KeyCondition = KeyCondition;
  search.GoForward = true;
  search.Restart = true;
  const bool found = FindRecord(search);
  // Copied whatever the outcome, so Found means something only when the result is true.
  Found = search.FoundRecordID;
  return found;
}

bool TVDRTableData::Locate(TVDRCursor& Cursor, vdr::search_expression* SearchExpression) {
  if (SearchExpression == nullptr) throw EVDRException(10272, "Nil pointer occured");
  table_lock guard(*this);
  position_keeper keeper(Cursor);
  TVDRPageItemID found;
  if (!SearchFromStart(Cursor, SearchExpression, nullptr, found)) return false;
  // From here on the cursor belongs to the hit. Any earlier exit, by a miss or an exception, puts
  // the old position back.
  keeper.keep();
  Cursor.CurrentRecordID = found;
  Cursor.FirstPosition = false;
  Cursor.LastPosition = false;
  // Loads the found record into the cursor's buffer; FindKey leaves that to its caller.
  GetRecordBuffer(Cursor, grmCurrent);
  return true;
}

namespace {

// The search would hold the key as its only condition and take the first
// entry of its run in the index: the index is asked for that entry
// directly, without gathering, merging and planning conditions. A whole
// key of a unique index is taken up from where the session's last look-up
// or insert ended, and a miss leaves its place to the insert.
bool look_up_key(TVDRTableData& Table, TVDRCursor& Cursor, const TVDRScanSearchCondition& Key, TVDRPageItemID& Found) {
  if (!Table.HasRecords()) return false;
  TVDRIndex& index = Table.IndexByID(Key.IndexID);
  TVDRIndexPositionCache* cache = Cursor.IndexPositionCache();
  // The B-tree can often settle a whole key by itself. An undecided answer, or an index of another
  // kind, goes on to the general look-up below.
  if (auto* btree = dynamic_cast<TVDRBTreeRecordIndex*>(&index)) {
    TVDRKeyPath path;
    switch (btree->LookUpWholeKey(Cursor.GetSessionID(), Key, Found, path)) {
      case TVDRBTreeRecordIndex::key_look_up::found:
        // The path is kept together with the table state at the time of the look-up, so a later
        // step can tell whether it still fits the index.
        if (cache != nullptr) cache->Keep(Key.IndexID, Found, Table.GetTableState(), path);
        return true;
      case TVDRBTreeRecordIndex::key_look_up::missing:
        return false;
      case TVDRBTreeRecordIndex::key_look_up::undecided:
        break;
    }
  }
  const std::unique_ptr<TVDRIndexPosition> position = index.CreateLookUpPosition();
  std::vector<TVDRPageItemID> hits;
  // Passing true asks for the first entry only, since a single record is wanted however many share
  // the key.
  index.AppendEqualKeys(Cursor.GetSessionID(), Key, true, hits, *position);
  if (hits.empty()) return false;
  Found = hits.front();
  // A step on from the hit starts where the search's own would have.
  const auto* path = dynamic_cast<const TVDRKeyPath*>(position.get());
  // A position of another kind, or a path with no levels, gives a later step nothing to start from
  // and is not kept.
  if (cache != nullptr && path != nullptr && path->Count > 0)
    cache->Keep(Key.IndexID, Found, Table.GetTableState(), *path);
  return true;
}

}  // namespace

bool TVDRTableData::FindKey(TVDRCursor& Cursor, TVDRSearchCondition SearchCondition) {
  table_lock guard(*this);
  if (Cursor.FIndexID == -1)
    throw EVDRException(20258,
                        "No active index is set for Key search. Set Table.IndexName to the index on search fields.");
  TVDRScanSearchCondition key(true);
  key.Condition = SearchCondition;
  // The condition borrows the cursor's key buffer, which therefore must be filled before the call
  // and stay unchanged until the search is over.
  key.KeyRecordBuffer = Cursor.FKeyBuffer.get();
  key.KeyRecordBufferSize = Cursor.FKeyBufferSize;
  key.KeyFieldCount = Cursor.FKeyFieldCount;
  key.IndexID = Cursor.FIndexID;
  position_keeper keeper(Cursor);
  TVDRPageItemID found;
  // The direct look-up knows nothing of ranges, filters or distinct, so it serves only an
  // unrestricted view. It also finds equal keys only; other comparisons need the general search.
  const bool looked_up = SearchCondition == scEqual && !Cursor.IsViewRestricted();
  if (looked_up ? !look_up_key(*this, Cursor, key, found) : !SearchFromStart(Cursor, nullptr, &key, found))
    return false;
  keeper.keep();
  // Only the position moves. The record itself is not read here, so the current record buffer
  // still holds what it held before.
  Cursor.CurrentRecordID = found;
  Cursor.FirstPosition = false;
  Cursor.LastPosition = false;
  return true;
}

namespace {

// Bytes of a text value up to and with its terminating zero.
int32_t text_bytes(const TVDRVariant& Text) {
  // Counts in units of 1 or 2 bytes: "abc" gives 4 in a narrow type and 8 in a wide one. A value
  // without a terminator within its data size still has one unit added for it, as the field needs
  // that room.
  const int32_t unit = IsWideStringFieldType(Text.DataType()) ? 2 : 1;
  const auto* bytes = static_cast<const uint8_t*>(Text.pData());
  int32_t n = 0;
  while (n + unit <= Text.DataSize() && (bytes[n] != 0 || (unit == 2 && bytes[n + 1] != 0))) n += unit;
  return n + unit;
}

// Value as the field stores it; false when storing would change it: a
// number the type cannot hold, a text longer than the field.
bool stored_exactly(const TVDRVariant& Value, const TVDRFieldDef& Field, TVDRVariant& Stored) {
  // Works by a round trip: the value is cast to the column's type and compared with the original.
  // For an integer column 3.5 cannot come back as 3.5, so it is reported as not storable, and the
  // look-up is spared.
  Stored.Assign(Value, true);
  Stored.Cast(Field.FBaseFieldType);
  // The size is tested apart from the comparison, because the cast goes by type and not by the
  // column's length. Ten narrow characters need 11 bytes and fit a field of 11, but not one of 10.
  if (IsStringFieldType(Field.FBaseFieldType) && text_bytes(Stored) > Field.FMemoryDataSize) return false;
  return Stored.Compare(Value, false, false, false) == cmprEqual;
}

}  // namespace

namespace {

// Writes Key into the key buffer; false when a value matches no record.
bool set_key(TVDRCursor& Cursor, const std::vector<TVDRVariant>& Key, const std::vector<int32_t>& Fields,
             uint8_t* Buffer) {
  // Fields must have a number for each value of the key. When false is returned midway the buffer
  // is partly written, which does no harm as long as the caller skips the look-up and the next key
  // sets its fields anew.
  for (size_t k = 0; k < Key.size(); ++k) {
    // An equality search on NULL finds no record, so the whole key is given up.
    if (Key[k].IsNull()) return false;
    const TVDRFieldDef& column = *Cursor.FFieldDefs.GetFieldDef(Fields[k]);
    // An integer or date of the column's own type is stored as it is (a
    // join's keys mostly are).
    const TVDRBaseFieldType type = column.FBaseFieldType;
    if (Key[k].DataType() == type && (IsIntegerFieldType(type) || type == bftDate || type == bftTime)) {
      Cursor.SetFieldValue(Key[k], Fields[k], true, Buffer);
      continue;
    }
    // Other types take the longer way, where a value that the column cannot hold unchanged ends
    // the key without asking the index.
    TVDRVariant stored(bftUnknown);
    if (!stored_exactly(Key[k], column, stored)) return false;
    Cursor.SetFieldValue(stored, Fields[k], true, Buffer);
  }
  return true;
}

// The order to look the keys up in: ascending when every value is an
// integer and the index ascends on each key column (a join's keys mostly
// are numbers, read in another table's order), so that each look-up starts
// on the leaf where the one before ended or on the next; empty to take them
// as they come.
std::vector<size_t> lookup_order(const std::vector<const std::vector<TVDRVariant>*>& Keys, const TVDRIndexDef& Def) {
  // A single key has no order to choose, and the empty answer spares the caller its separate list
  // of hits.
  if (Keys.size() < 2) return {};
  const size_t width = Keys.front()->size();
  if (width == 0 || width > Def.FIndexColumns.size()) return {};
  for (size_t k = 0; k < width; ++k)
    if (Def.FIndexColumns[k].FDescending) return {};
  // The values once, flat: the sort compares them many times.
  std::vector<int64_t> values;
  values.reserve(Keys.size() * width);
  for (const std::vector<TVDRVariant>* Key : Keys) {
    // Keys of different widths do not fit the flat table below, in which key k starts at k *
    // width.
    if (Key->size() != width) return {};
    for (const TVDRVariant& value : *Key) {
      if (value.IsNull() || !IsIntegerFieldType(value.DataType())) return {};
      values.push_back(value.AsInt64());
    }
  }
  // Compares two keys column by column, first column first. For the keys (5,1), (3,9), (5,0) the
  // flat values are 5,1,3,9,5,0 and the resulting order is 1, 2, 0.
  const auto before = [&](size_t A, size_t B) {
    const auto a = values.begin() + static_cast<std::ptrdiff_t>(A * width);
    const auto b = values.begin() + static_cast<std::ptrdiff_t>(B * width);
    return std::lexicographical_compare(a, a + static_cast<std::ptrdiff_t>(width), b,
                                        b + static_cast<std::ptrdiff_t>(width));
  };
  std::vector<size_t> order(Keys.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  // Keys that already ascend are best taken as they come: the hits then go straight to the result
  // without being moved afterwards.
  if (std::is_sorted(order.begin(), order.end(), before)) return {};
  std::stable_sort(order.begin(), order.end(), before);
  return order;
}

}  // namespace

// The lock, the index, the key buffer and the key's field numbers serve all
// keys: a join looks up hundreds at once.
bool TVDRTableData::VisitVisibleRecords(TVDRCursor& Cursor, const std::function<void()>& Visit,
                                        vdr::visit_order Order) {
  table_lock guard(*this);
  // False means that this view cannot be served in bulk and that nothing was visited, so the
  // caller can step through it record by record. A record that cannot be read throws instead,
  // perhaps after some visits.
  if (Cursor.IsDistinctApplied() || Cursor.FilterRecord) return false;
  if (!HasRecords()) return true;
  if (!Cursor.IsViewRestricted()) {
    // Puts the cursor on each record before the callback, so that Visit can use the cursor as if
    // it had stepped there. The record's content is already in the current record buffer.
    const auto visit_record = [&](const TVDRPageItemID& id) {
      Cursor.CurrentRecordID = id;
      Cursor.FirstPosition = false;
      Cursor.LastPosition = false;
      Visit();
    };
    // A false answer is taken to mean that no record was visited yet; otherwise the ways below
    // would visit some of them twice.
    if (!Cursor.IsIndexApplied() &&
        RecordManager().VisitRecords(Cursor.GetSessionID(), Cursor.FCurrentRecordBuffer, visit_record))
      return true;
    // A B-tree hands its whole order at once, leaf by leaf.
    if (auto* btree = Cursor.IsIndexApplied() ? dynamic_cast<TVDRBTreeRecordIndex*>(&IndexByID(Cursor.FIndexID))
                                              : nullptr) {
      // All ids are gathered before the first visit, so the walk through the leaves is over by the
      // time Visit runs.
      std::vector<TVDRPageItemID> ids;
      btree->AppendAllReferences(Cursor.GetSessionID(), ids);
      VisitRecordsByID(Cursor, ids, 0, Visit);
      return true;
    }
    // Each step as the cursor's own makes it, without the lock and the
    // cursor's checks around every one.
    for (;;) {
      // Goes on from where the cursor stands, so a caller that wants all records has to have put
      // it before the first one.
      const TVDRGetRecordResult read = StepAsStored(Cursor, grmNext);
      if (read == grrEOF || read == grrBOF) return true;
      if (read != grrOK) throw EVDRException(10026, "Cannot retrieve record");
      Visit();
    }
  }
  const bool by_index = Cursor.FIndexID != -1;
  const TVDRRecordBitmap& bitmap = *Cursor.FRecordBitmap;
  // With no usable bitmap it is cheaper to collect the hits and sort them by key than to work out
  // a place in the index for each. A bitmap that is active and current is walked further down
  // instead.
  if (by_index && (!bitmap.Active() || bitmap.Outdated()) && IndexByID(Cursor.FIndexID).OrdersByKey()) {
    VisitInIndexOrder(Cursor, Visit);
    return true;
  }
  // A bitmap as large as the table, set and then searched bit by bit, costs
  // more than the few hits of a key range (an order's positions) it holds.
  if (!by_index && !bitmap.Active()) {
    VisitInRecordOrder(Cursor, Visit, Order);
    return true;
  }
  RefreshCursorRecordBitmap(Cursor);
  // Bits stand either for places in the index or for record numbers. A bitmap of the wrong kind
  // would be read as other records, so the visit is declined.
  if (!bitmap.Active() || bitmap.IndexBased() != by_index) return false;
  const int32_t session = Cursor.GetSessionID();
  const std::unique_ptr<TVDRIndexPosition> position =
      by_index ? IndexByID(Cursor.FIndexID).CreateIndexPosition() : nullptr;
  // Starts below bit 0, and each call moves on to the next bit set after the last one, until there
  // is none.
  for (int64_t bit = -1; bitmap.NextBit(bit, bit);) {
    if (by_index) GetIndexPositionByBitmapRecNo(Cursor.FIndexID, bit, *position);
    const TVDRPageItemID id =
        by_index ? GetRecordIDByIndexPosition(session, Cursor.FIndexID, *position) : GetRecordIDByBitmapRecNo(bit);
    if (!ReadRecordByID(session, id, Cursor.FCurrentRecordBuffer))
      throw EVDRException(10026, "Cannot retrieve record");
    Cursor.CurrentRecordID = id;
    Cursor.FirstPosition = false;
    Cursor.LastPosition = false;
    Visit();
  }
  return true;
}

bool TVDRTableData::FindKeyRecords(TVDRCursor& Cursor, const std::vector<const std::vector<TVDRVariant>*>& Keys,
                                   std::vector<TVDRPageItemID>& Found, std::vector<size_t>& Ends,
                                   const std::function<void()>* Visit) {
  // Appends the hits of all keys to Found and, for each key in the given order, the size of Found
  // after it to Ends. If Found starts empty and three keys hit 2, 0 and 1 records, Ends receives
  // 2, 2, 3: key k's hits run from the end before it to its own. Filters are not tested here; the
  // hits are those of the keys alone.
  table_lock guard(*this);
  if (Cursor.FIndexID == -1)
    throw EVDRException(20258,
                        "No active index is set for Key search. Set Table.IndexName to the index on search fields.");
  if (Cursor.IsRangeApplied() || Cursor.IsDistinctApplied()) return false;
  const TVDRIndexDef* def = IndexManager().FIndexDefs.GetIndexDefByObjectId(Cursor.FIndexID);
  if (def == nullptr) throw EVDRException(10324, "Cannot find index by ID = %d", Cursor.FIndexID);
  TVDRRecordBuffer buffer(Cursor.AllocateKeyRecordBuffer());
  // Each key sets its fields anew; the compare reads no further.
  Cursor.InternalInitKeyBuffer(buffer.get());
  std::vector<int32_t> fields;
  // An empty table skips the look-ups but still adds an entry to Ends for each key, so callers can
  // count on one per key.
  const bool records = HasRecords();
  TVDRScanSearchCondition key(true);
  key.Condition = scEqual;
  key.KeyRecordBuffer = buffer.get();
  key.KeyRecordBufferSize = Cursor.FKeyBufferSize;
  key.IndexID = Cursor.FIndexID;
  TVDRIndex& index = IndexByID(Cursor.FIndexID);
  // Each search starts from where the one before found its key. Nothing
  // changes the index while the table lock is held.
  std::unique_ptr<TVDRIndexPosition> near = index.CreateLookUpPosition();
  // Found may already hold hits of earlier calls; only those added from here on are visited at the
  // end.
  const size_t before = Found.size();
  // All keys are checked before the first look-up, so this error leaves Found and Ends as they
  // were.
  for (const std::vector<TVDRVariant>* Key : Keys)
    if (Key->empty() || Key->size() > def->FIndexColumns.size())
      throw std::logic_error("key longer than the index or empty");
  // Keys looked up in another order than given find their runs apart; the
  // runs then go to Found in the given order.
  const std::vector<size_t> order = lookup_order(Keys, *def);
  std::vector<TVDRPageItemID> apart;
  std::vector<std::pair<size_t, size_t>> runs(order.empty() ? 0 : Keys.size());
  // In the given order the hits go directly into Found. Otherwise they gather in apart, and runs
  // remembers under each key's original number where its hits lie.
  std::vector<TVDRPageItemID>& hits = order.empty() ? Found : apart;
  for (size_t n = 0; n < Keys.size(); ++n) {
    const size_t k = order.empty() ? n : order[n];
    const std::vector<TVDRVariant>& Key = *Keys[k];
    // Field numbers are looked up by name once for each index column and grow only as far as the
    // longest key so far needs.
    while (fields.size() < Key.size())
      fields.push_back(Cursor.FFieldDefs.GetDefNumberByName(def->FIndexColumns[fields.size()].FFieldName));
    const size_t from = hits.size();
    // A key that cannot match adds no hits but still gets its end or its empty run below.
    if (records && set_key(Cursor, Key, fields, buffer.get())) {
      key.KeyFieldCount = static_cast<int32_t>(Key.size());
      // A whole key of a unique index has no second record to step on to.
      const bool single = (def->FUnique || def->FPrimary) && Key.size() == def->FIndexColumns.size();
      index.AppendEqualKeys(Cursor.GetSessionID(), key, single, hits, *near);
    }
    if (order.empty())
      Ends.push_back(Found.size());
    else
      runs[k] = {from, hits.size()};
  }
  near.reset();
  // Does nothing when the keys were taken as given, since runs is then empty. For the keys 9, 4
  // the hits of 4 come first in apart, but runs[0] belongs to 9, so its hits enter Found first.
  for (const auto& [from, to] : runs) {
    Found.insert(Found.end(), apart.begin() + static_cast<std::ptrdiff_t>(from),
                 apart.begin() + static_cast<std::ptrdiff_t>(to));
    Ends.push_back(Found.size());
  }
  // Visits only after all look-ups are done, so Visit cannot disturb a search under way.
  if (Visit != nullptr) VisitRecordsByID(Cursor, Found, before, *Visit);
  return true;
}

// The hits need no place in the index each, as a bitmap of index positions
// takes: their keys put them in its order.
void TVDRTableData::VisitInIndexOrder(TVDRCursor& Cursor, const std::function<void()>& Visit) {
  std::vector<TVDROrderedRecord> hits;
  {
    // The block ends the keeper before the visits begin. Were it still alive afterwards, it would
    // take the cursor back from the last record visited.
    position_keeper keeper(Cursor);
    TVDRRecordSearch search = every_record(Cursor);
    search.Ordered = &hits;
    FindRecord(search);
  }
  // The hits come in the order the search met them; the index sorts them by the keys they carry,
  // so no place in the index is needed for any of them.
  IndexByID(Cursor.FIndexID).OrderRecords(hits);
  std::vector<TVDRPageItemID> ids;
  ids.reserve(hits.size());
  for (const TVDROrderedRecord& hit : hits) ids.push_back(hit.RecordID);
  VisitRecordsByID(Cursor, ids, 0, Visit);
}

void TVDRTableData::VisitInRecordOrder(TVDRCursor& Cursor, const std::function<void()>& Visit,
                                       vdr::visit_order Order) {
  // Room for a look-up's few hits at once, not grown hit by hit.
  constexpr size_t kFewHits = 16;
  std::vector<TVDRPageItemID> hits;
  hits.reserve(kFewHits);
  {
    position_keeper keeper(Cursor);
    TVDRRecordSearch search = every_record(Cursor);
    search.Hits = &hits;
    FindRecord(search);
  }
  // An index range finds its hits in the index's order.
  if (Order == vdr::visit_order::shown) {
    std::vector<std::pair<int64_t, TVDRPageItemID>> numbered;
    numbered.reserve(hits.size());
    // Each record's number is worked out once and kept beside its id, so that the sort does not
    // ask for it at every comparison.
    for (const TVDRPageItemID& id : hits) numbered.emplace_back(GetBitmapRecNoByRecordID(id), id);
    const auto by_number = [](const auto& A, const auto& B) { return A.first < B.first; };
    // Hits that are already in record order need neither the sort nor the copying back.
    if (!std::is_sorted(numbered.begin(), numbered.end(), by_number)) {
      std::sort(numbered.begin(), numbered.end(), by_number);
      for (size_t k = 0; k < hits.size(); ++k) hits[k] = numbered[k].second;
    }
  }
  VisitRecordsByID(Cursor, hits, 0, Visit);
}

void TVDRTableData::VisitRecordsByID(TVDRCursor& Cursor, const std::vector<TVDRPageItemID>& Records, size_t From,
                                     const std::function<void()>& Visit) {
  // The callback gets a place in Records, not an id. The record manager has to have put that
  // record into the current record buffer by then, because Visit reads it there.
  const auto visit = [&](size_t k) {
    Cursor.CurrentRecordID = Records[k];
    Cursor.FirstPosition = false;
    Cursor.LastPosition = false;
    Visit();
  };
  // When a record cannot be read the visit ends with an exception; earlier records may have been
  // visited by then.
  if (!RecordManager().VisitRecordsByID(Cursor.GetSessionID(), Records, From, Cursor.FCurrentRecordBuffer, visit))
    throw EVDRException(10026, "Cannot retrieve record");
}

bool TVDRTableData::FilterUsesIndex(TVDRCursor& Cursor) {
  table_lock guard(*this);
  // Both filters are asked, as the search reads both.
  bool uses = false;
  // The call stands left of || on purpose: turned round, a yes from the first filter would keep
  // the second from being asked.
  for (vdr::search_expression* filter : {Cursor.FFilterExpression.get(), Cursor.FSQLFilterExpression})
    if (filter != nullptr) uses = filter->CanUseIndex(IndexManager().FIndexDefs, Cursor.GetSessionID()) || uses;
  return uses;
}

int64_t TVDRTableData::StoredRecordCount(TVDRCursor& Cursor) {
  table_lock guard(*this);
  // The count of the table itself: range and filters of the cursor are left out, unlike in
  // GetRecordCount.
  return InternalGetRecordCount(Cursor);
}

bool TVDRTableData::IsRecordInRange(TVDRCursor& Cursor) {
  // Expects the record in the cursor's current record buffer. Without a range, or without an index
  // to compare by, every record counts as inside.
  if (!Cursor.IsRangeApplied() || Cursor.FIndexID == -1) return true;
  TVDRIndex& index = IndexByID(Cursor.FIndexID);
  if (Cursor.FRangeStartBuffer) {
    // Only the first FRangeStartKeyFieldCount key fields are compared, so a range may bound just
    // the leading columns. With a start of 10, a record holding 10 compares as 0: it stays in an
    // inclusive range and falls out of an exclusive one.
    const int c = index.CompareRecordBuffersByIndex(Cursor.FCurrentRecordBuffer, Cursor.FRangeStartBuffer.get(),
                                                    Cursor.FRangeStartKeyFieldCount);
    if (Cursor.FRangeStartExclusive ? c <= 0 : c < 0) return false;
  }
  // Either bound may be missing, which leaves the range open on that side.
  if (Cursor.FRangeEndBuffer) {
    const int c = index.CompareRecordBuffersByIndex(Cursor.FCurrentRecordBuffer, Cursor.FRangeEndBuffer.get(),
                                                    Cursor.FRangeEndKeyFieldCount);
    if (Cursor.FRangeEndExclusive ? c >= 0 : c > 0) return false;
  }
  return true;
}

bool TVDRTableData::IsRecordVisible(TVDRCursor& Cursor) {
  // The tests must all pass: the range first, then the two filter expressions, and the
  // FilterRecord callback last, so it is called only for records that passed the rest.
  if (!IsRecordInRange(Cursor)) return false;
  for (vdr::search_expression* filter : {Cursor.FFilterExpression.get(), Cursor.FSQLFilterExpression}) {
    if (filter == nullptr) continue;
    // Bound anew for each test, because an expression reads its fields from the buffer it was last
    // given.
    filter->BindRecordBuffer(Cursor.FCurrentRecordBuffer);
    if (!filter->Evaluate()) return false;
  }
  return !Cursor.FilterRecord || Cursor.FilterRecord(Cursor.Dataset, Cursor.FCurrentRecordBuffer);
}

// ---- indexes -----------------------------------------------------------------

void TVDRTableData::EmptyIndex(int32_t IndexID, int32_t SessionID) {
  table_lock guard(*this);
  IndexManager().EmptyIndex(SessionID, IndexID);
}

void TVDRTableData::EmptyAllIndexes(int32_t SessionID) { IndexManager().EmptyAllIndexes(SessionID); }

// Takes the first index each time, since the list shrinks with every deletion and a running number
// would skip entries. Each deletion locks and is applied on its own, so a failure midway leaves
// the earlier ones done.
void TVDRTableData::DeleteAllIndexes(TVDRCursor* Cursor) {
  while (IndexManager().FIndexDefs.GetCount() > 0) DeleteIndex(IndexManager().FIndexDefs.GetIndexDef(0)->FObjectID, Cursor);
}

std::string TVDRTableData::FindOrCreateIndex(TVDRCursor& Cursor, const TStringList& FieldNamesList,
                                             const TStringList& AscDescList, const TStringList& CaseSensitivityList,
                                             bool& IsCreated) {
  table_lock guard(*this);
  // Not told to keep, so the cursor gets its position back on success as well as on failure.
  position_keeper keeper(Cursor);
  const int32_t session = Cursor.GetSessionID();
  const bool in_transaction = Cursor.FSession != nullptr && Cursor.FSession->FInTransaction;
  try {
    const int32_t id = IndexManager().FindOrCreateIndex(Cursor, FieldNamesList, IsCreated, CaseSensitivityList,
                                                        AscDescList);
    // An index that was already there changes no definitions, and caches that depend on the stamps
    // stay valid.
    if (IsCreated) DefinitionsChanged();
    const TVDRIndexDef* def = IndexManager().FIndexDefs.GetIndexDefByObjectId(id);
    if (def == nullptr) throw EVDRException(10324, "Cannot find index by ID = %d", id);
    ApplyChanges(session, in_transaction);
    return def->FName;
  } catch (...) {
    // How far the creation came is not known here, so the definitions count as changed in any
    // case.
    DefinitionsChanged();
    CancelChanges(session, in_transaction);
    throw;
  }
}

bool TVDRTableData::IndexExists(TVDRCursor& Cursor, const TStringList& FieldNamesList, const TStringList& AscDescList,
                                const TStringList& CaseSensitivityList) {
  table_lock guard(*this);
  return IndexManager().IsIndexExists(Cursor, FieldNamesList, AscDescList, CaseSensitivityList);
}

bool TVDRTableData::IsUniqueConstraintFailed(int32_t SessionID, int32_t IndexID, const uint8_t* NewRecordBuffer,
                                             const uint8_t* OldRecordBuffer, bool ToInsert,
                                             const TVDRPageItemID&) {
  // An empty table holds no key that a new record could collide with.
  if (!HasRecords()) return false;
  TVDRIndex& index = IndexByID(IndexID);
  // The index answers whether the record may go in, hence the negation. An update passes the old
  // record too, so that the index can tell a changed key from an unchanged one.
  return ToInsert ? !index.CanInsertRecord(SessionID, NewRecordBuffer)
                  : !index.CanUpdateRecord(SessionID, OldRecordBuffer, NewRecordBuffer);
}

void TVDRTableData::RebuildTemporaryIndexes(int32_t SessionID) {
  // Walks a copy of the list, so that a cursor opened or closed during the work does not upset the
  // loop. Cursors of other sessions are passed over.
  for (TVDRCursor* cursor : std::vector<TVDRCursor*>(FCursorList)) {
    if (cursor->GetSessionID() != SessionID) continue;
    bool changed = false;
    IndexManager().SynchronizeTemporaryIndexes(*cursor, changed);
  }
}

// ---- bitmaps -------------------------------------------------------------------

void TVDRTableData::InitRecordBitmap(TVDRRecordBitmap& Bitmap, int32_t IndexID) {
  Bitmap.Clear();
  // The state is recorded so that the bitmap can later be recognised as outdated once the table
  // has moved on.
  Bitmap.SetTableState(GetTableState());
  Bitmap.SetIndexBased(IndexID != -1);
}

void TVDRTableData::RefreshCursorRecordBitmap(TVDRCursor& Cursor) {
  TVDRRecordBitmap& bitmap = *Cursor.FRecordBitmap;
  // Two cases call for a rebuild: a bitmap in use that no longer matches the table, and a
  // restricted view that has none yet. An unrestricted view without a bitmap is left without one.
  if ((bitmap.Active() && bitmap.Outdated()) || (!bitmap.Active() && Cursor.IsViewRestricted()))
    BuildCursorRecordBitmap(Cursor);
}

void TVDRTableData::BuildCursorRecordBitmap(TVDRCursor& Cursor) {
  table_lock guard(*this);
  TVDRRecordBitmap& bitmap = *Cursor.FRecordBitmap;
  bitmap.Clear();
  // The bitmap's size is a 32-bit number, so a larger count is cut to INT32_MAX rather than
  // wrapping to a negative one.
  bitmap.SetSize(static_cast<int32_t>(std::min<int64_t>(GetBitmapRecordCount(Cursor.GetSessionID()), INT32_MAX)));
  if (!HasRecords()) return;
  // The search uses the cursor itself and may move it, while building a bitmap must not be visible
  // in the cursor's position.
  position_keeper keeper(Cursor);
  TVDRRecordSearch search = every_record(Cursor);
  search.Bitmap = &bitmap;
  FindRecord(search);
}

bool TVDRTableData::GetIndexPositionByRecordID(int32_t SessionID, int32_t IndexID, const TVDRPageItemID& RecordID,
                                               TVDRIndexPosition& IndexPosition) {
  // The index looks for the record by its key, so the record has to be read first; false means
  // that it could not be read or is not in the index.
  TVDRRecordBuffer buffer(static_cast<uint8_t*>(MemoryManager.AllocMem(RecordManager().FRecordBufferSize)));
  if (!ReadRecordByID(SessionID, RecordID, buffer.get())) return false;
  return IndexByID(IndexID).GetIndexPosition(SessionID, RecordID, buffer.get(), IndexPosition);
}

TVDRPageItemID TVDRTableData::GetRecordIDByIndexPosition(int32_t SessionID, int32_t IndexID,
                                                         const TVDRIndexPosition& IndexPosition) {
  TVDRPageItemID id;
  IndexByID(IndexID).GetRecordIDByIndexPosition(SessionID, IndexPosition, id);
  return id;
}

// Turns a place in the index into its bit number; GetIndexPositionByBitmapRecNo goes the other
// way. The two have to agree for an index-based bitmap to lead back to the records it was set for.
int64_t TVDRTableData::GetBitmapRecNoByIndexPosition(int32_t IndexID, const TVDRIndexPosition& IndexPosition) {
  return IndexByID(IndexID).GetBitNoByIndexPosition(IndexPosition);
}

void TVDRTableData::GetIndexPositionByBitmapRecNo(int32_t IndexID, int64_t BitNo, TVDRIndexPosition& IndexPosition) {
  IndexByID(IndexID).GetIndexPositionByBitNo(BitNo, IndexPosition);
}
