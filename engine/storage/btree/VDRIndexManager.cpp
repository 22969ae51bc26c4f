/*
 * Keeps a table's index definitions and the index objects opened from them in step with the
 * table's records. An index is opened from its definition on first use, looked up by object id,
 * and then reused from FOpenIndexList. A record change goes to the defined indexes one by one, and
 * once it is complete the state number in each definition moves on. A temporary index belongs to
 * one session and is rebuilt for it when its state number differs from the table's. An open index
 * works on its own copy of the definition, so code that changes one copy has to bring the other
 * along.
 */
#include "engine/storage/btree/VDRIndexManager.h"

#include <algorithm>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRScopeExit.h"
#include "engine/storage/database/VDRDatabaseData.h"
#include "engine/storage/tables/VDRCursor.h"
#include "engine/storage/tables/VDRTableData.h"
#include "platform/rtl/StringList.h"

void TVDRIndex::CreateIndex(TVDRCursor*, const TVDRIndexDef& aIndexDef) { KeepDefinition(aIndexDef); }

void TVDRIndex::OpenIndex(const TVDRIndexDef& aIndexDef) { KeepDefinition(aIndexDef); }

// Fallback built on FindRecord: the first call restarts at Key, and later ones continue from the
// last id until FindRecord returns false. The null record buffer is allowed because every call
// either restarts or follows a started search. Near is not used, so each key costs its own search.
void TVDRIndex::AppendEqualKeys(int32_t SessionID, const TVDRScanSearchCondition& Key, bool Single,
                                std::vector<TVDRPageItemID>& Found, TVDRIndexPosition&) {
  const std::unique_ptr<TVDRIndexSearchInfo> info = CreateSearchInfo();
  TVDRPageItemID id;
  for (bool restart = true; FindRecord(SessionID, restart, true, &Key, nullptr, nullptr, id, *info); restart = false) {
    Found.push_back(id);
    if (Single) return;
  }
}

// The copy is filled before it replaces the old one, so a failing Assign leaves the previous
// definition in place. Passing the index its own definition changes nothing.
void TVDRIndex::KeepDefinition(const TVDRIndexDef& aIndexDef) {
  if (FIndexDef.get() == &aIndexDef) return;
  auto copy = std::make_unique<TVDRIndexDef>();
  copy->Assign(aIndexDef);
  FIndexDef = std::move(copy);
}

TVDRBaseIndexManager::~TVDRBaseIndexManager() = default;

TVDRIndex* TVDRBaseIndexManager::FindOpenIndex(int32_t IndexID) const {
  for (const auto& index : FOpenIndexList)
    if (index->FIndexDef && index->FIndexDef->FObjectID == IndexID) return index.get();
  return nullptr;
}

// The reference stays good while other indexes are opened, since the list holds pointers and
// growing it does not move the objects. It ends with CloseIndex or anything that calls it. An id
// without a definition throws.
TVDRIndex& TVDRBaseIndexManager::OpenIndex(int32_t IndexID) {
  if (TVDRIndex* open = FindOpenIndex(IndexID)) return *open;
  const TVDRIndexDef* def = FIndexDefs.GetIndexDefByObjectId(IndexID);
  if (def == nullptr) throw EVDRException(20018, "Index not found");
  std::unique_ptr<TVDRIndex> index = FTableData->NewIndex(*this);
  index->OpenIndex(*def);
  FOpenIndexList.push_back(std::move(index));
  return *FOpenIndexList.back();
}

void TVDRBaseIndexManager::CloseIndex(int32_t IndexID) {
  std::erase_if(FOpenIndexList, [IndexID](const auto& index) {
    return index->FIndexDef && index->FIndexDef->FObjectID == IndexID;
  });
}

int32_t TVDRBaseIndexManager::CreateIndex(TVDRCursor* Cursor, const TVDRIndexDef& IndexDef) {
  auto def = std::make_unique<TVDRIndexDef>();
  def->Assign(IndexDef);
  def->FObjectID = FTableData->FDatabaseData->GetNewObjectId();
  const int32_t id = def->FObjectID;
  // The definition joins the list before the index is built, so that building can already find it
  // under its new id.
  TVDRIndexDef* stored = static_cast<TVDRIndexDef*>(FIndexDefs.Add(std::move(def)));
  try {
    std::unique_ptr<TVDRIndex> index = FTableData->NewIndex(*this);
    index->CreateIndex(Cursor, *stored);
    // Building may change the index's own copy, such as its root page, so the result is taken back
    // into the list's definition.
    stored->Assign(*index->FIndexDef);
    FOpenIndexList.push_back(std::move(index));
  } catch (...) {
    // A failed build must not leave a definition without an index behind it, so both are removed
    // before the error goes on to the caller.
    CloseIndex(id);
    FIndexDefs.Delete(FIndexDefs.GetDefNumberByObjectId(id));
    throw;
  }
  return id;
}

void TVDRBaseIndexManager::CreateIndexesByIndexDefs(TVDRCursor* Cursor) {
  // The definitions are handed over, not copied: each index creation
  // copies its own from them.
  TVDRIndexDefs pending;
  pending.Share(FIndexDefs);
  FIndexDefs.Clear();
  // These objects belong to the old object ids. CreateIndex gives each definition a new id, so ids
  // kept from before this call no longer find an index.
  FOpenIndexList.clear();
  for (int32_t i = 0; i < pending.GetCount(); ++i) CreateIndex(Cursor, *pending.GetIndexDef(i));
}

int32_t TVDRBaseIndexManager::CreateTemporaryIndex(TVDRCursor& Cursor, const TStringList& FieldNamesList,
                                                   const TStringList& CaseSensitivityList,
                                                   const TStringList& AscDescList) {
  TVDRIndexDef def;
  // Draws names until one is free among this table's definitions.
  do {
    def.FName = GetTemporaryName("TEMPORARY_INDEX_");
  } while (FIndexDefs.GetDefNumberByName(def.FName) != -1);
  def.FTemporary = true;
  def.FIndexType = itBTree;
  def.AssignByNames(FieldNamesList, AscDescList, CaseSensitivityList);
  def.FSessionID = Cursor.GetSessionID();
  // The index is built from the records as they are now. Recording that state lets
  // SynchronizeTemporaryIndexes leave it alone until the table's state differs.
  def.FTableState = FTableData->GetTableState();
  return CreateIndex(&Cursor, def);
}

int32_t TVDRBaseIndexManager::FindIndex(TVDRCursor& Cursor, const TStringList& FieldNamesList,
                                        const TStringList& AscDescList, const TStringList& CaseSensitivityList) const {
  return FIndexDefs.FindIndex(&FieldNamesList, &AscDescList, Cursor.FFieldDefs, Cursor.GetSessionID(),
                              &CaseSensitivityList);
}

int32_t TVDRBaseIndexManager::FindOrCreateIndex(TVDRCursor& Cursor, const TStringList& FieldNamesList,
                                                bool& IsCreated, const TStringList& CaseSensitivityList,
                                                const TStringList& AscDescList) {
  IsCreated = false;
  const int32_t found = FindIndex(Cursor, FieldNamesList, AscDescList, CaseSensitivityList);
  if (found != -1) return found;
  IsCreated = true;
  return CreateTemporaryIndex(Cursor, FieldNamesList, CaseSensitivityList, AscDescList);
}

// The definition goes last, because OpenIndex needs it when the index is not open yet.
void TVDRBaseIndexManager::DropIndex(int32_t SessionID, int32_t IndexID) {
  OpenIndex(IndexID).DropIndex(SessionID);
  CloseIndex(IndexID);
  FIndexDefs.Delete(FIndexDefs.GetDefNumberByObjectId(IndexID));
}

// Each drop shortens the list, so the first entry is taken until none is left.
void TVDRBaseIndexManager::DropAllIndexes(int32_t SessionID) {
  while (FIndexDefs.GetCount() > 0) DropIndex(SessionID, FIndexDefs.GetIndexDef(0)->FObjectID);
}

void TVDRBaseIndexManager::DropTemporaryIndexes(int32_t SessionID) {
  // Runs backwards because a drop shifts the later entries down. With four indexes, dropping
  // number 2 moves number 3 into its place, and that one has already been checked.
  for (int32_t i = FIndexDefs.GetCount() - 1; i >= 0; --i)
    if (FIndexDefs.GetIndexDef(i)->FTemporary) DropIndex(SessionID, FIndexDefs.GetIndexDef(i)->FObjectID);
}

void TVDRBaseIndexManager::EmptyIndex(int32_t SessionID, int32_t IndexID) {
  OpenIndex(IndexID).EmptyIndex(SessionID);
  // The definition stays; the next use opens a new index object from it.
  CloseIndex(IndexID);
}

void TVDRBaseIndexManager::EmptyAllIndexes(int32_t SessionID) {
  for (int32_t i = 0; i < FIndexDefs.GetCount(); ++i) EmptyIndex(SessionID, FIndexDefs.GetIndexDef(i)->FObjectID);
}

void TVDRBaseIndexManager::GetRecordBuffer(int32_t SessionID, TVDRNavigationInfo& NavigationInfo,
                                           int32_t TableState, TVDRIndexPositionCache* IndexPositionCache) {
  TVDRIndex& index = OpenIndex(NavigationInfo.IndexID);
  if (!NavigationInfo.FirstPosition && !NavigationInfo.LastPosition) {
    // The probe works on a copy so that the caller's read mode and result are not overwritten. It
    // only asks whether the record to step from can still be read; if not, the index looks for the
    // closest entry instead. First and last need no starting record and skip it.
    TVDRNavigationInfo current = NavigationInfo;
    current.GetRecordMode = grmCurrent;
    FTableData->FRecordManager->GetRecordBuffer(SessionID, current);
    if (current.GetRecordResult == grrError) {
      index.GetClosestRecordBuffer(SessionID, NavigationInfo, IndexPositionCache, TableState);
      return;
    }
  }
  index.GetRecordBuffer(SessionID, NavigationInfo, IndexPositionCache, TableState);
}

// Moves every definition's state on by one per completed change. SynchronizeTemporaryIndexes
// compares these numbers with the table's state for equality, so a change counted twice or left
// out here would make a temporary index look out of date.
void TVDRBaseIndexManager::StampIndexes(bool TakeRootPage) {
  for (int32_t i = 0; i < FIndexDefs.GetCount(); ++i) {
    TVDRIndexDef& def = *FIndexDefs.GetIndexDef(i);
    ++def.FTableState;
    if (TakeRootPage) def.FRootPageNo = OpenIndex(def.FObjectID).GetRootPageNo();
  }
}

void TVDRBaseIndexManager::InsertRecord(TVDRCursor& Cursor) {
  for (int32_t i = 0; i < FIndexDefs.GetCount(); ++i) OpenIndex(FIndexDefs.GetIndexDef(i)->FObjectID).InsertRecord(&Cursor);
  StampIndexes(true);
}

void TVDRBaseIndexManager::UpdateRecord(TVDRCursor& Cursor, bool BeforeNewRecordIsStored) {
  for (int32_t i = 0; i < FIndexDefs.GetCount(); ++i)
    OpenIndex(FIndexDefs.GetIndexDef(i)->FObjectID).UpdateRecord(&Cursor, BeforeNewRecordIsStored);
  // An update may arrive as two calls, before and after the new record is stored. Only the second
  // one counts, so the pair moves the state by one.
  if (!BeforeNewRecordIsStored) StampIndexes(false);
}

void TVDRBaseIndexManager::DeleteRecord(TVDRCursor& Cursor) {
  TVDRNavigationInfo nav;
  nav.GetRecordMode = grmCurrent;
  nav.RecordID = Cursor.CurrentRecordID;
  nav.RecordBuffer = Cursor.FCurrentRecordBuffer;
  // The record is read before any entry is removed, so this has to run while the record manager
  // can still return it. If the read fails, entries and state numbers stay as they are.
  FTableData->FRecordManager->GetRecordBuffer(Cursor.GetSessionID(), nav);
  if (nav.GetRecordResult != grrOK) return;
  for (int32_t i = 0; i < FIndexDefs.GetCount(); ++i) OpenIndex(FIndexDefs.GetIndexDef(i)->FObjectID).DeleteRecord(&Cursor);
  StampIndexes(false);
}

void TVDRBaseIndexManager::SynchronizeTemporaryIndexes(TVDRCursor& Cursor, bool& IsChanged) {
  IsChanged = false;
  // A rebuild that leads back here returns at once with IsChanged false. The flag is cleared on
  // every way out, exceptions included.
  if (FSynchronizingTemporaryIndexes) return;
  FSynchronizingTemporaryIndexes = true;
  const vdr::scope_exit done([this] { FSynchronizingTemporaryIndexes = false; });
  const int32_t state = FTableData->GetTableState();
  for (int32_t i = 0; i < FIndexDefs.GetCount(); ++i) {
    TVDRIndexDef& def = *FIndexDefs.GetIndexDef(i);
    // Another session's index is rebuilt through its own cursors, which
    // see that session's records.
    if (!def.FTemporary || def.FTableState == state || def.FSessionID != Cursor.GetSessionID()) continue;
    TVDRIndex& index = OpenIndex(def.FObjectID);
    index.RebuildTemporaryIndex(&Cursor);
    def.FTableState = state;
    // Both copies of the definition take the new state. An index at 7 with the table at 9 is
    // rebuilt and set to 9, so the next call skips it.
    if (index.FIndexDef) index.FIndexDef->FTableState = state;
    IsChanged = true;
  }
}

// Renames the column in the list's definitions and in the copies held by open indexes; otherwise
// an open index would go on using the old name until reopened.
void TVDRBaseIndexManager::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  const auto rename = [&](TVDRIndexDef& def) {
    for (TVDRIndexColumn& column : def.FIndexColumns)
      if (vdr::same_name(column.FFieldName, FieldName)) column.FFieldName = NewFieldName;
  };
  for (int32_t i = 0; i < FIndexDefs.GetCount(); ++i) rename(*FIndexDefs.GetIndexDef(i));
  for (const auto& index : FOpenIndexList)
    if (index->FIndexDef) rename(*index->FIndexDef);
}

// An index that has no definition yet gets the permanent page manager, so a temporary one must
// keep its definition before it asks for pages.
vdr::page_transactions* TVDRBaseIndexManager::GetPageManager(const TVDRIndex& Index) const {
  return Index.FIndexDef && Index.FIndexDef->FTemporary ? FTemporaryPageManager : FPageManager;
}
