/*
 * Keeps, for each session and table, counts of shared and read/write locks together with the table
 * state read while they are held. The lock notifications adjust the counts and forget the state
 * whenever a table goes from or to no lock at all. A state is stored once per locked period, and
 * GetWorkTableState reports it for the table the session entered last. Looking up a session or
 * table creates its entry, so even the getters can grow the lists.
 */
#include "engine/storage/pages/VDRDiskTablePagesCacheManager.h"

#include <algorithm>

#include "engine/foundation/VDRError.h"

TVDRDTPCSessionInfo& TVDRDiskTablePagesCacheManager::Session(int32_t SessionID) {
  if (SessionID < -2) throw EVDRException(20186, "Invalid Session ID");
  // Session ids start at -2, so -2 uses slot 0 and 1 uses slot 3. Entries are held by pointer, so
  // a resize leaves references to other sessions valid.
  const size_t slot = static_cast<size_t>(SessionID + 2);
  if (slot >= FSessions.size()) FSessions.resize(slot + 1);
  if (!FSessions[slot]) FSessions[slot] = std::make_unique<TVDRDTPCSessionInfo>();
  return *FSessions[slot];
}

TVDRDTPCTableInfo& TVDRDiskTablePagesCacheManager::Table(int32_t SessionID, int32_t TableID) {
  std::vector<TVDRDTPCTableInfo>& tables = Session(SessionID).FTableInfo;
  for (TVDRDTPCTableInfo& info : tables)
    if (info.TableID == TableID) return info;
  // This can move the session's other entries: a reference from an earlier Table call must not be
  // used after a call that adds a table.
  tables.push_back({TableID});
  return tables.back();
}

void TVDRDiskTablePagesCacheManager::Locked(TVDRDTPCTableInfo& Info, int32_t& Count) {
  // Must run before the count rises, as only the first lock of either kind starts a new period.
  if (Info.TableSLockCount == 0 && Info.TableRWLockCount == 0) {
    Info.IsMostUpdatedLoaded = false;
    Info.TableState = -1;
  }
  ++Count;
}

void TVDRDiskTablePagesCacheManager::Unlocked(TVDRDTPCTableInfo& Info, int32_t& Count) {
  // An unlock without a matching lock leaves the count at zero.
  if (Count > 0) --Count;
  // With one lock of each kind, releasing the shared one keeps the state; it is forgotten when the
  // other goes too.
  if (Info.TableSLockCount == 0 && Info.TableRWLockCount == 0) {
    Info.IsMostUpdatedLoaded = false;
    Info.TableState = -1;
  }
}

void TVDRDiskTablePagesCacheManager::TableIsSLocked(int32_t SessionID, int32_t TableID) {
  TVDRDTPCTableInfo& info = Table(SessionID, TableID);
  Locked(info, info.TableSLockCount);
}

void TVDRDiskTablePagesCacheManager::TableIsSUnlocked(int32_t SessionID, int32_t TableID) {
  TVDRDTPCTableInfo& info = Table(SessionID, TableID);
  Unlocked(info, info.TableSLockCount);
}

void TVDRDiskTablePagesCacheManager::TableIsRWLocked(int32_t SessionID, int32_t TableID) {
  TVDRDTPCTableInfo& info = Table(SessionID, TableID);
  Locked(info, info.TableRWLockCount);
}

void TVDRDiskTablePagesCacheManager::TableIsRWUnlocked(int32_t SessionID, int32_t TableID) {
  TVDRDTPCTableInfo& info = Table(SessionID, TableID);
  Unlocked(info, info.TableRWLockCount);
}

bool TVDRDiskTablePagesCacheManager::GetIsMostUpdatedLoaded(int32_t SessionID, int32_t TableID) {
  return Table(SessionID, TableID).IsMostUpdatedLoaded;
}

void TVDRDiskTablePagesCacheManager::SetIsMostUpdatedLoaded(int32_t SessionID, int32_t TableID, int32_t TableState) {
  TVDRDTPCTableInfo& info = Table(SessionID, TableID);
  // Counters read without a lock may be outdated by the next read.
  if (info.IsMostUpdatedLoaded || info.TableSLockCount + info.TableRWLockCount == 0) return;
  info.IsMostUpdatedLoaded = true;
  info.TableState = TableState;
}

void TVDRDiskTablePagesCacheManager::BeginWorkWithTable(int32_t SessionID, int32_t TableID) {
  Session(SessionID).FWorkTableIDs.push_back(TableID);
}

void TVDRDiskTablePagesCacheManager::EndWorkWithTable(int32_t SessionID, int32_t TableID) {
  std::vector<int32_t>& work = Session(SessionID).FWorkTableIDs;
  const auto it = std::find(work.rbegin(), work.rend(), TableID);
  // Only the innermost entry goes: ending 5 in {5, 7, 5} leaves {5, 7}. The next() is needed
  // because base() points one past the element found.
  if (it != work.rend()) work.erase(std::next(it).base());
}

bool TVDRDiskTablePagesCacheManager::GetWorkTableState(int32_t SessionID, int32_t& WorkTableState) {
  const std::vector<int32_t>& work = Session(SessionID).FWorkTableIDs;
  if (work.empty()) return false;
  const TVDRDTPCTableInfo& info = Table(SessionID, work.back());
  // Written even when the result is false, and then it is -1 for a table without a loaded state.
  WorkTableState = info.TableState;
  return info.TableSLockCount + info.TableRWLockCount > 0 && info.IsMostUpdatedLoaded;
}
