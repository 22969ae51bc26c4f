#pragma once
// Table and record locks between sessions and processes: each table owns a
// locks file whose bytes are byte-range locked by the sessions holding a
// lock; the manager keeps every session's locks of one open database, turns
// logical locks into byte locks only where needed and waits for locks.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/storage/file/VDRInternalDBFile.h"
#include "engine/storage/tables/VDRSchema.h"

class TVDRDiskPageManager;

enum TVDRLockType : uint8_t { ltIS = 0, ltS = 1, ltSIRW = 2, ltXIRW = 3, ltRW = 4, ltU = 5, ltX = 6 };

// Whether Requested may be granted while another session holds Held.
bool IsLockCompatible(TVDRLockType Held, TVDRLockType Requested);
// Whether every type compatible with a held A is also compatible with a held B.
bool IsLockStronger(TVDRLockType A, TVDRLockType B);

class TVDRTableLocksFile {
 public:
  explicit TVDRTableLocksFile(TVDRDiskPageManager& PageManager);

  int32_t CreateFile(int32_t aMaxSessionCount);
  void OpenFile(int32_t aStartPageNo);
  void CloseFile();
  void DeleteFile();
  int32_t GetStartPageNo() const;

  bool LockTable(int32_t SessionID, TVDRLockType LockType);
  bool UnlockTable(int32_t SessionID, TVDRLockType LockType);
  // OwnBytesFree has bit k set when the caller knows that the session holds
  // no byte of type k itself: the bytes of all sessions of that type are
  // then probed at once instead of the regions before and after its own.
  bool IsTableLockedByAnyOtherSession(int32_t SessionID, TVDRLockType LockType, uint8_t OwnBytesFree = 0);
  bool IsTableLockAllowed(int32_t SessionID, TVDRLockType LockType, bool AllowXIRWAfterSIRW,
                          uint8_t OwnBytesFree = 0);
  bool LockRecord(int32_t SessionID, const TVDRPageItemID& RecordID);
  bool UnlockRecord(int32_t SessionID, const TVDRPageItemID& RecordID);
  bool IsRecordLockedByAnyOtherSession(int32_t SessionID, const TVDRPageItemID& RecordID, uint8_t OwnBytesFree = 0);
  bool LockFile();
  bool UnlockFile();

 private:
  TVDRInternalDBDirectAccessFile& File(int32_t ErrorCode) const;
  void CheckSession(int32_t SessionID) const;

  TVDRDiskPageManager& LPageManager;
  std::unique_ptr<TVDRInternalDBDirectAccessFile> FFile;
  int32_t FMaxSessionCount = 0;
};

struct TVDRTableLockItem {
  TVDRLockType LockType;
  int32_t LocksFilePageNo;
  int32_t Count;
  bool HasPhysicalLock;
  bool IsXIRWAfterSIRWAllowed;
};

using TVDRTableLockList = std::vector<TVDRTableLockItem>;

class TVDRDatabaseTableLockManager {
 public:
  TVDRDatabaseTableLockManager(TVDRDiskPageManager& PageManager, int32_t MaxSessionCount);
  ~TVDRDatabaseTableLockManager();

  bool LockTable(int32_t SessionID, TVDRLockType LockType, TVDRTableLocksFile& TableLocksFile, int32_t aTryCount,
                 int32_t aDelayMS, bool NoThreadLock, bool AllowXIRWAfterSIRW);
  bool UnlockTable(int32_t SessionID, TVDRLockType LockType, TVDRTableLocksFile& TableLocksFile, bool IgnoreIfNoLock,
                   bool IgnoreCount);
  bool LockRecord(int32_t SessionID, TVDRTableLocksFile& TableLocksFile, const TVDRPageItemID& RecordID,
                  int32_t aTryCount, int32_t aDelayMS);
  bool UnlockRecord(int32_t SessionID, TVDRTableLocksFile& TableLocksFile, const TVDRPageItemID& RecordID);
  bool IsRecordLocked(int32_t SessionID, TVDRTableLocksFile& TableLocksFile, const TVDRPageItemID& RecordID);
  bool AddRWLocksBeforeCommit(int32_t SessionID);
  bool ClearTransactionLocks(int32_t SessionID);

  const TVDRTableLockList& SessionLocks(int32_t SessionID) const;
  // The locks file of a table, opened on first use.
  TVDRTableLocksFile& LocksFile(int32_t LocksFilePageNo);
  // Forgets the opened locks file of a deleted table, whose pages may serve
  // another table later.
  void CloseLocksFile(int32_t LocksFilePageNo);

 private:
  TVDRTableLockList& ListOf(int32_t SessionID);
  TVDRTableLockItem* FindItem(int32_t SessionID, TVDRLockType LockType, int32_t LocksFilePageNo);
  bool HoldsAtLeast(int32_t SessionID, TVDRLockType LockType, int32_t LocksFilePageNo, bool OtherTypeOnly);
  // Bit k set: the session holds no byte of type k in the table's locks file.
  uint8_t OwnBytesFree(int32_t SessionID, int32_t LocksFilePageNo);
  // The caller holds the table's file lock.
  void SetPhysicalLockForWeakerLocks(int32_t SessionID, TVDRLockType LockType, TVDRTableLocksFile& TableLocksFile);
  // Runs Work under the table's file lock, waiting up to 4500 × 20 ms with
  // the critical section left while sleeping; false when the lock never came.
  bool UnderFileLock(TVDRTableLocksFile& File, const std::function<void()>& Work);
  void SleepOutside(int32_t DelayMS);

  TVDRDiskPageManager& LPageManager;
  int32_t FMaxSessionCount;
  std::vector<TVDRTableLockList> FSessionLockList;
  std::map<int32_t, std::unique_ptr<TVDRTableLocksFile>> FLocksFiles;
  std::recursive_mutex FCSect;
};
