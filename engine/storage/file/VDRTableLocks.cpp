/*
 * Coordinates table and record locks between sessions through byte locks in one locks file per
 * table. The manager keeps a list of locks for each session and, under FCSect, takes a table's
 * file lock, probes the bytes of conflicting types, locks the session's own byte and lets the file
 * lock go. A lock already covered by a stronger one of the same session is only listed; it gets
 * its byte when the covering lock is released. The exclusive type has no byte: its holder simply
 * keeps the file lock. A commit first adds ltRW locks, and clearing the transaction later drops
 * them with ltXIRW.
 */
#include "engine/storage/file/VDRTableLocks.h"

#include <algorithm>
#include <array>

#include "engine/foundation/VDRError.h"
#include "engine/storage/file/VDRDatabaseFile.h"
#include "engine/storage/pages/VDRDiskPageManager.h"

namespace {

// Row: held type, column: requested type.
constexpr std::array<std::array<bool, 7>, 7> kCompatible = {{
    {1, 1, 1, 1, 1, 1, 0},
    {1, 1, 1, 1, 0, 1, 0},
    {1, 1, 1, 0, 1, 1, 0},
    {1, 1, 0, 0, 0, 1, 0},
    {1, 0, 1, 0, 0, 1, 0},
    {1, 1, 1, 1, 1, 1, 0},
    {0, 0, 0, 0, 0, 0, 0},
}};

// Both pairs come to a nominal 90 s: 4500 × 20 ms for releases and 900 × 100 ms for the locks
// taken around a commit.
constexpr int32_t kReleaseTries = 4500;
constexpr int32_t kReleaseDelayMS = 20;
constexpr int32_t kCommitTries = 900;
constexpr int32_t kCommitDelayMS = 100;

}  // namespace

bool IsLockCompatible(TVDRLockType Held, TVDRLockType Requested) { return kCompatible[Held][Requested]; }

// Compares the rows of the matrix as sets, so equal rows count as stronger both ways. ltXIRW
// admits {IS, S, U} and ltSIRW admits {IS, S, SIRW, RW, U}, so ltXIRW covers ltSIRW. ltRW does not
// cover ltXIRW, because it admits ltSIRW and ltXIRW does not.
bool IsLockStronger(TVDRLockType A, TVDRLockType B) {
  for (int t = ltIS; t <= ltX; ++t)
    if (kCompatible[A][t] && !kCompatible[B][t]) return false;
  return true;
}

// ------------------------------------------------------------- locks file

TVDRTableLocksFile::TVDRTableLocksFile(TVDRDiskPageManager& PageManager) : LPageManager(PageManager) {}

// ErrorCode tells which operation was called while no locks file was open.
TVDRInternalDBDirectAccessFile& TVDRTableLocksFile::File(int32_t ErrorCode) const {
  if (!FFile) throw EVDRException(ErrorCode, "Nil pointer occured");
  return *FFile;
}

// Keeps an offset inside its own type's region. With 100 sessions, session 100 of ltS would give 1
// * 100 + 100 = 200, which is the ltSIRW byte of session 0.
void TVDRTableLocksFile::CheckSession(int32_t SessionID) const {
  if (SessionID < 0 || SessionID >= FMaxSessionCount)
    throw EVDRException(20200,
                        "Cannot set table lock. Try to repair the database or increase number of allowed connections");
}

// Each session takes 12 bytes: one lock byte for each of the six types below ltX, grouped by type,
// then a 6-byte record id. For 100 sessions the size is 1200; session 7 has its ltXIRW byte at
// 307, its record byte at 507 and its id at 642.
int32_t TVDRTableLocksFile::CreateFile(int32_t aMaxSessionCount) {
  FFile = std::make_unique<TVDRInternalDBDirectAccessFile>(LPageManager, vdr::page_type::ptTableLocks);
  FFile->CreateFile(12 * aMaxSessionCount);
  FMaxSessionCount = aMaxSessionCount;
  return FFile->StartPageNo();
}

// The session count is not stored but follows from the size, 1200 / 12 = 100. The member file is
// replaced only after the open succeeded, so an exception leaves the old one in place.
void TVDRTableLocksFile::OpenFile(int32_t aStartPageNo) {
  auto file = std::make_unique<TVDRInternalDBDirectAccessFile>(LPageManager, vdr::page_type::ptTableLocks);
  file->OpenFile(aStartPageNo);
  FMaxSessionCount = file->FileSize() / 12;
  FFile = std::move(file);
}

void TVDRTableLocksFile::CloseFile() { FFile.reset(); }

void TVDRTableLocksFile::DeleteFile() {
  File(10486).DeleteFile(-1);
  FFile.reset();
}

int32_t TVDRTableLocksFile::GetStartPageNo() const { return File(10487).StartPageNo(); }

bool TVDRTableLocksFile::LockTable(int32_t SessionID, TVDRLockType LockType) {
  TVDRInternalDBDirectAccessFile& file = File(10488);
  CheckSession(SessionID);
  // There is no byte region for ltX: type 6 would point into the record ids, which start at 6 *
  // FMaxSessionCount.
  if (LockType == ltX) return false;
  return file.LockByte(LockType * FMaxSessionCount + SessionID);
}

bool TVDRTableLocksFile::UnlockTable(int32_t SessionID, TVDRLockType LockType) {
  TVDRInternalDBDirectAccessFile& file = File(10489);
  CheckSession(SessionID);
  if (LockType == ltX) return false;
  return file.UnlockByte(LockType * FMaxSessionCount + SessionID);
}

bool TVDRTableLocksFile::IsTableLockedByAnyOtherSession(int32_t SessionID, TVDRLockType LockType,
                                                        uint8_t OwnBytesFree) {
  TVDRInternalDBDirectAccessFile& file = File(10490);
  // An ltX holder keeps the file lock, which the manager takes before it asks here, so there is no
  // byte to probe.
  if (LockType == ltX) return false;
  const int32_t base = LockType * FMaxSessionCount;
  // A byte of this process answers "locked" to its own probe, so the
  // session's own byte is left out unless it is known to be free.
  if ((OwnBytesFree & (1u << LockType)) != 0) return file.IsRegionLocked(base, FMaxSessionCount);
  // For ltSIRW with 10 sessions and SessionID 3, base is 20 and the probes cover bytes 20 to 22
  // and 24 to 29.
  return file.IsRegionLocked(base, SessionID) ||
         file.IsRegionLocked(base + SessionID + 1, FMaxSessionCount - SessionID - 1);
}

// Probes only the types that conflict with the request, so ltRW looks at the ltS, ltXIRW and ltRW
// bytes. The answer holds only while the caller keeps the file lock; the new byte must be locked
// within the same hold.
bool TVDRTableLocksFile::IsTableLockAllowed(int32_t SessionID, TVDRLockType LockType, bool AllowXIRWAfterSIRW,
                                            uint8_t OwnBytesFree) {
  for (int k = ltIS; k <= ltX; ++k) {
    const auto held = static_cast<TVDRLockType>(k);
    if (IsLockCompatible(held, LockType)) continue;
    // With this flag an ltXIRW request passes over other sessions' ltSIRW locks; their ltXIRW and
    // ltRW locks still refuse it.
    if (AllowXIRWAfterSIRW && LockType == ltXIRW && held == ltSIRW) continue;
    if (IsTableLockedByAnyOtherSession(SessionID, held, OwnBytesFree)) return false;
  }
  return true;
}

bool TVDRTableLocksFile::LockRecord(int32_t SessionID, const TVDRPageItemID& RecordID) {
  TVDRInternalDBDirectAccessFile& file = File(10491);
  CheckSession(SessionID);
  if (!file.LockByte(5 * FMaxSessionCount + SessionID)) return false;
  // The id is what other sessions compare, so it must be written before the file lock is released.
  // The stride of 6 has to match sizeof(TVDRPageItemID).
  file.WriteBuffer(&RecordID, sizeof RecordID, 6 * FMaxSessionCount + 6 * SessionID);
  return true;
}

bool TVDRTableLocksFile::UnlockRecord(int32_t SessionID, const TVDRPageItemID&) {
  TVDRInternalDBDirectAccessFile& file = File(10492);
  CheckSession(SessionID);
  return file.UnlockByte(5 * FMaxSessionCount + SessionID);
}

bool TVDRTableLocksFile::IsRecordLockedByAnyOtherSession(int32_t SessionID, const TVDRPageItemID& RecordID,
                                                         uint8_t OwnBytesFree) {
  TVDRInternalDBDirectAccessFile& file = File(10493);
  // One probe of the whole record-byte region settles the common case of no record locks without
  // reading the ids.
  if (!IsTableLockedByAnyOtherSession(SessionID, ltU, OwnBytesFree)) return false;
  // The record ids of all sessions in one read; only a session that wrote
  // this record's id is asked whether its record byte is still locked (ids
  // of released locks stay behind).
  std::vector<TVDRPageItemID> ids(static_cast<size_t>(FMaxSessionCount));
  file.ReadBuffer(ids.data(), static_cast<int32_t>(ids.size() * sizeof(TVDRPageItemID)), 6 * FMaxSessionCount);
  for (int32_t s = 0; s < FMaxSessionCount; ++s) {
    if (s == SessionID || !(ids[static_cast<size_t>(s)] == RecordID)) continue;
    if (file.IsByteLocked(5 * FMaxSessionCount + s)) return true;
  }
  return false;
}

bool TVDRTableLocksFile::LockFile() { return File(10494).LockFile(); }
bool TVDRTableLocksFile::UnlockFile() { return File(10494).UnlockFile(); }

// ------------------------------------------------------------ lock manager

TVDRDatabaseTableLockManager::TVDRDatabaseTableLockManager(TVDRDiskPageManager& PageManager, int32_t MaxSessionCount)
    : LPageManager(PageManager),
      FMaxSessionCount(MaxSessionCount),
      FSessionLockList(static_cast<size_t>(std::max(MaxSessionCount, 1))) {}

TVDRDatabaseTableLockManager::~TVDRDatabaseTableLockManager() = default;

TVDRTableLockList& TVDRDatabaseTableLockManager::ListOf(int32_t SessionID) {
  if (SessionID < 0 || static_cast<size_t>(SessionID) >= FSessionLockList.size())
    throw EVDRException(20200,
                        "Cannot set table lock. Try to repair the database or increase number of allowed connections");
  return FSessionLockList[static_cast<size_t>(SessionID)];
}

const TVDRTableLockList& TVDRDatabaseTableLockManager::SessionLocks(int32_t SessionID) const {
  return FSessionLockList.at(static_cast<size_t>(SessionID));
}

// The start page of the locks file is the key and also identifies the table in the lock lists. If
// opening throws, the map keeps an empty entry and the next call tries again.
TVDRTableLocksFile& TVDRDatabaseTableLockManager::LocksFile(int32_t LocksFilePageNo) {
  std::unique_ptr<TVDRTableLocksFile>& file = FLocksFiles[LocksFilePageNo];
  if (!file) {
    auto opened = std::make_unique<TVDRTableLocksFile>(LPageManager);
    opened->OpenFile(LocksFilePageNo);
    file = std::move(opened);
  }
  return *file;
}

// Destroys the object, so references obtained from LocksFile for this page must not be used
// afterwards.
void TVDRDatabaseTableLockManager::CloseLocksFile(int32_t LocksFilePageNo) {
  const std::lock_guard<std::recursive_mutex> guard(FCSect);
  FLocksFiles.erase(LocksFilePageNo);
}

// The pointer goes into the session's vector and is invalid after an item is added or erased.
TVDRTableLockItem* TVDRDatabaseTableLockManager::FindItem(int32_t SessionID, TVDRLockType LockType,
                                                          int32_t LocksFilePageNo) {
  for (TVDRTableLockItem& item : ListOf(SessionID))
    if (item.LockType == LockType && item.LocksFilePageNo == LocksFilePageNo) return &item;
  return nullptr;
}

// ltU is left out because its row equals that of ltIS: a lock on one record would otherwise count
// as a table lock and the request would get no byte.
bool TVDRDatabaseTableLockManager::HoldsAtLeast(int32_t SessionID, TVDRLockType LockType, int32_t LocksFilePageNo,
                                                bool OtherTypeOnly) {
  for (const TVDRTableLockItem& item : ListOf(SessionID))
    if (item.LocksFilePageNo == LocksFilePageNo && !(OtherTypeOnly && item.LockType == LockType) &&
        item.LockType != ltU && IsLockStronger(item.LockType, LockType))
      return true;
  return false;
}

uint8_t TVDRDatabaseTableLockManager::OwnBytesFree(int32_t SessionID, int32_t LocksFilePageNo) {
  // Starts with bits 0 to 5 set, 63, and clears those of bytes really locked: with ltXIRW and ltU
  // bytes held the result is 63 - 8 - 32 = 23. Locks that are only listed keep their bit set.
  uint8_t free = (1u << ltX) - 1;
  for (const TVDRTableLockItem& item : ListOf(SessionID))
    if (item.LocksFilePageNo == LocksFilePageNo && item.HasPhysicalLock && item.LockType != ltX)
      free = static_cast<uint8_t>(free & ~(1u << item.LockType));
  return free;
}

// The caller must hold FCSect. Other threads may change the lists during the sleep, so item
// pointers must not be kept across this call.
void TVDRDatabaseTableLockManager::SleepOutside(int32_t DelayMS) {
  FCSect.unlock();
  LPageManager.Env().sleep_ms(DelayMS);
  FCSect.lock();
}

bool TVDRDatabaseTableLockManager::UnderFileLock(TVDRTableLocksFile& File, const std::function<void()>& Work) {
  for (int32_t i = 0; i < kReleaseTries; ++i) {
    if (File.LockFile()) {
      try {
        Work();
      } catch (...) {
        File.UnlockFile();
        throw;
      }
      File.UnlockFile();
      return true;
    }
    SleepOutside(kReleaseDelayMS);
  }
  return false;
}

bool TVDRDatabaseTableLockManager::LockTable(int32_t SessionID, TVDRLockType LockType,
                                             TVDRTableLocksFile& TableLocksFile, int32_t aTryCount, int32_t aDelayMS,
                                             bool, bool AllowXIRWAfterSIRW) {
  // Nothing is listed in exclusive mode; UnlockTable returns early on the same test, so the calls
  // still pair up.
  if (LPageManager.IsExclusive()) return true;
  const std::lock_guard<std::recursive_mutex> guard(FCSect);
  const int32_t table = TableLocksFile.GetStartPageNo();
  if (TVDRTableLockItem* item = FindItem(SessionID, LockType, table)) {
    // ltSIRW is not counted: a second request by the same session is refused.
    if (LockType == ltSIRW) return false;
    ++item->Count;
    return true;
  }
  // A stronger lock already keeps conflicting sessions out, so the request is listed without a
  // byte. Under ltX this also avoids asking again for the file lock the session itself holds.
  if (HoldsAtLeast(SessionID, LockType, table, true)) {
    ListOf(SessionID).push_back({LockType, table, 1, false, true});
    return true;
  }
  for (int32_t attempt = 0; attempt < aTryCount; ++attempt) {
    if (TableLocksFile.LockFile()) {
      bool granted = false;
      try {
        granted = TableLocksFile.IsTableLockAllowed(SessionID, LockType, AllowXIRWAfterSIRW,
                                                    OwnBytesFree(SessionID, table));
        if (granted && LockType != ltX && !TableLocksFile.LockTable(SessionID, LockType))
          throw EVDRException(20203, "Cannot set table lock");
      } catch (...) {
        TableLocksFile.UnlockFile();
        throw;
      }
      // An exclusive lock is the file lock itself.
      if (!granted || LockType != ltX) TableLocksFile.UnlockFile();
      if (granted) {
        ListOf(SessionID).push_back({LockType, table, 1, true, AllowXIRWAfterSIRW});
        return true;
      }
    }
    // Waits half the delay plus a random part, so that competing sessions do not retry in step.
    // The bound passed to random stays at least 1 when the delay is 0 or 1.
    const int32_t half = aDelayMS / 2;
    SleepOutside(half + static_cast<int32_t>(LPageManager.Env().random(static_cast<uint32_t>(std::max(half, 1)))));
  }
  return false;
}

// Locks the bytes that were spared while LockType covered them. It must run before the covering
// lock is given up, or another session could be granted a conflicting lock in between.
void TVDRDatabaseTableLockManager::SetPhysicalLockForWeakerLocks(int32_t SessionID, TVDRLockType LockType,
                                                                 TVDRTableLocksFile& TableLocksFile) {
  const int32_t table = TableLocksFile.GetStartPageNo();
  for (TVDRTableLockItem& item : ListOf(SessionID)) {
    if (item.LocksFilePageNo != table || item.HasPhysicalLock || !IsLockStronger(LockType, item.LockType)) continue;
    if (item.LockType == ltX) continue;
    if (!TableLocksFile.LockTable(SessionID, item.LockType)) throw EVDRException(20203, "Cannot set table lock");
    item.HasPhysicalLock = true;
  }
}

bool TVDRDatabaseTableLockManager::UnlockTable(int32_t SessionID, TVDRLockType LockType,
                                               TVDRTableLocksFile& TableLocksFile, bool IgnoreIfNoLock,
                                               bool IgnoreCount) {
  if (LPageManager.IsExclusive()) return true;
  const std::lock_guard<std::recursive_mutex> guard(FCSect);
  const int32_t table = TableLocksFile.GetStartPageNo();
  TVDRTableLockItem* item = FindItem(SessionID, LockType, table);
  if (item == nullptr) {
    if (IgnoreIfNoLock) return true;
    throw EVDRException(20202, "Cannot remove table lock. Lock not found");
  }
  // With a count of 3, two calls only lower it and the third releases the lock; IgnoreCount
  // releases at once.
  if (!IgnoreCount && --item->Count > 0) return true;
  // A copy is needed because erasing the item leaves the pointer invalid.
  const TVDRTableLockItem removed = *item;
  std::erase_if(ListOf(SessionID), [&](const TVDRTableLockItem& i) { return &i == item; });
  if (!removed.HasPhysicalLock) return true;
  bool released = false;
  if (LockType == ltX) {
    // The holder of ltX has the file lock already.
    SetPhysicalLockForWeakerLocks(SessionID, LockType, TableLocksFile);
    released = TableLocksFile.UnlockFile();
  } else {
    // The weaker locks become bytes and this byte goes within one hold of
    // the file lock: no other process decides in between, so it sees what
    // two holds would show it before and after.
    released = UnderFileLock(TableLocksFile, [&] {
      SetPhysicalLockForWeakerLocks(SessionID, LockType, TableLocksFile);
      if (!TableLocksFile.UnlockTable(SessionID, LockType)) throw EVDRException(20204, "Cannot unlock table");
    });
  }
  // The lock is still in force, so it is listed again with a count of 1 to keep list and file in
  // agreement.
  if (!released) ListOf(SessionID).push_back({LockType, table, 1, true, removed.IsXIRWAfterSIRWAllowed});
  return released;
}

bool TVDRDatabaseTableLockManager::LockRecord(int32_t SessionID, TVDRTableLocksFile& TableLocksFile,
                                              const TVDRPageItemID& RecordID, int32_t aTryCount, int32_t aDelayMS) {
  const std::lock_guard<std::recursive_mutex> guard(FCSect);
  const int32_t table = TableLocksFile.GetStartPageNo();
  // The file has one record id slot per session, so a session locks at most one record per table;
  // even the same record is refused a second time.
  if (FindItem(SessionID, ltU, table) != nullptr) return false;
  const TVDRTableLockItem* xirw = FindItem(SessionID, ltXIRW, table);
  // In these two cases the record lock exists only in this list: no byte is locked and no id is
  // written.
  if (FindItem(SessionID, ltX, table) != nullptr || (xirw != nullptr && !xirw->IsXIRWAfterSIRWAllowed)) {
    ListOf(SessionID).push_back({ltU, table, 1, false, false});
    return true;
  }
  vdr::storage_env& env = LPageManager.Env();
  const uint64_t start = env.now_ms();
  // Limits elapsed time as well as tries: 10 tries of 100 ms end after about 1000 ms even if slow
  // file locks used up part of it. With a delay of 0 the limit is 0 and only one attempt is made.
  const uint64_t limit = static_cast<uint64_t>(std::max(aDelayMS, 0)) * static_cast<uint64_t>(std::max(aTryCount, 0));
  for (int32_t attempt = 0; attempt < aTryCount; ++attempt) {
    if (TableLocksFile.LockFile()) {
      bool locked = false;
      try {
        if (!TableLocksFile.IsRecordLockedByAnyOtherSession(SessionID, RecordID, OwnBytesFree(SessionID, table))) {
          if (!TableLocksFile.LockRecord(SessionID, RecordID)) throw EVDRException(20205, "Cannot lock record");
          locked = true;
        }
      } catch (...) {
        TableLocksFile.UnlockFile();
        throw;
      }
      TableLocksFile.UnlockFile();
      if (locked) {
        ListOf(SessionID).push_back({ltU, table, 1, true, false});
        return true;
      }
    }
    if (env.now_ms() - start >= limit) break;
    SleepOutside(aDelayMS);
  }
  return false;
}

bool TVDRDatabaseTableLockManager::UnlockRecord(int32_t SessionID, TVDRTableLocksFile& TableLocksFile,
                                                const TVDRPageItemID& RecordID) {
  const std::lock_guard<std::recursive_mutex> guard(FCSect);
  const int32_t table = TableLocksFile.GetStartPageNo();
  const TVDRTableLockItem* item = FindItem(SessionID, ltU, table);
  if (item == nullptr) return false;
  const bool physical = item->HasPhysicalLock;
  std::erase_if(ListOf(SessionID), [&](const TVDRTableLockItem& i) { return &i == item; });
  if (!physical) return true;
  return UnderFileLock(TableLocksFile, [&] {
    if (!TableLocksFile.UnlockRecord(SessionID, RecordID)) throw EVDRException(20206, "Cannot unlock record");
  });
}

bool TVDRDatabaseTableLockManager::IsRecordLocked(int32_t SessionID, TVDRTableLocksFile& TableLocksFile,
                                                  const TVDRPageItemID& RecordID) {
  const std::lock_guard<std::recursive_mutex> guard(FCSect);
  const uint8_t ownFree = OwnBytesFree(SessionID, TableLocksFile.GetStartPageNo());
  bool locked = false;
  // When the file lock never came the state is unknown, and the record is reported as locked.
  if (!UnderFileLock(TableLocksFile,
                     [&] { locked = TableLocksFile.IsRecordLockedByAnyOtherSession(SessionID, RecordID, ownFree); }))
    return true;
  return locked;
}

bool TVDRDatabaseTableLockManager::AddRWLocksBeforeCommit(int32_t SessionID) {
  const std::lock_guard<std::recursive_mutex> guard(FCSect);
  // The tables are collected first because LockTable adds to the list being walked.
  std::vector<int32_t> tables;
  for (const TVDRTableLockItem& item : ListOf(SessionID))
    if (item.LockType == ltXIRW) tables.push_back(item.LocksFilePageNo);
  for (int32_t table : tables) {
    if (HoldsAtLeast(SessionID, ltRW, table, false)) continue;
    if (LockTable(SessionID, ltRW, LocksFile(table), kCommitTries, kCommitDelayMS, true, true)) continue;
    // One table failed, so all ltRW locks of the session are given back, including those gained
    // for earlier tables, whatever their count. The ltXIRW locks stay.
    std::vector<int32_t> held;
    for (const TVDRTableLockItem& item : ListOf(SessionID))
      if (item.LockType == ltRW) held.push_back(item.LocksFilePageNo);
    for (int32_t t : held) UnlockTable(SessionID, ltRW, LocksFile(t), true, true);
    for (const TVDRTableLockItem& item : ListOf(SessionID))
      if (item.LockType == ltRW) throw EVDRException(20234, "Some table locks still exist");
    return false;
  }
  return true;
}

// Tables with a record lock must have ltSIRW before ltXIRW and ltRW go. If ltXIRW is held, ltSIRW
// is at first only listed, and UnlockTable then locks its byte in the same file lock hold that
// frees the ltXIRW byte. The ltU items themselves stay; a false result means nothing was released.
bool TVDRDatabaseTableLockManager::ClearTransactionLocks(int32_t SessionID) {
  const std::lock_guard<std::recursive_mutex> guard(FCSect);
  std::vector<int32_t> recordTables;
  for (const TVDRTableLockItem& item : ListOf(SessionID))
    if (item.LockType == ltU) recordTables.push_back(item.LocksFilePageNo);
  for (int32_t table : recordTables) {
    if (FindItem(SessionID, ltSIRW, table) != nullptr) continue;
    if (!LockTable(SessionID, ltSIRW, LocksFile(table), kCommitTries, kCommitDelayMS, true, false)) return false;
  }
  std::vector<std::pair<TVDRLockType, int32_t>> release;
  for (const TVDRTableLockItem& item : ListOf(SessionID))
    if (item.LockType == ltXIRW || item.LockType == ltRW) release.emplace_back(item.LockType, item.LocksFilePageNo);
  for (const auto& [type, table] : release) UnlockTable(SessionID, type, LocksFile(table), true, true);
  return true;
}
