#pragma once
// Which tables each session holds locked against changes, and the table
// state read under those locks: a cached page validated under that state
// needs no reread while the locks last (multi-user files).

#include <cstdint>
#include <memory>
#include <vector>

struct TVDRDTPCTableInfo {
  int32_t TableID = -1;
  int32_t TableSLockCount = 0;
  int32_t TableRWLockCount = 0;
  bool IsMostUpdatedLoaded = false;
  int32_t TableState = -1;
};

struct TVDRDTPCSessionInfo {
  std::vector<TVDRDTPCTableInfo> FTableInfo;
  // The tables the session works on, innermost last.
  std::vector<int32_t> FWorkTableIDs;
};

class TVDRDiskTablePagesCacheManager {
 public:
  void TableIsSLocked(int32_t SessionID, int32_t TableID);
  void TableIsSUnlocked(int32_t SessionID, int32_t TableID);
  void TableIsRWLocked(int32_t SessionID, int32_t TableID);
  void TableIsRWUnlocked(int32_t SessionID, int32_t TableID);
  bool GetIsMostUpdatedLoaded(int32_t SessionID, int32_t TableID);
  // Only the first call after the locks were taken counts; none without a lock.
  void SetIsMostUpdatedLoaded(int32_t SessionID, int32_t TableID, int32_t TableState);
  void BeginWorkWithTable(int32_t SessionID, int32_t TableID);
  void EndWorkWithTable(int32_t SessionID, int32_t TableID);
  // False without a work table; else its state, and whether the session
  // holds it locked and read its state under those locks.
  bool GetWorkTableState(int32_t SessionID, int32_t& WorkTableState);

 private:
  TVDRDTPCSessionInfo& Session(int32_t SessionID);
  TVDRDTPCTableInfo& Table(int32_t SessionID, int32_t TableID);
  void Locked(TVDRDTPCTableInfo& Info, int32_t& Count);
  void Unlocked(TVDRDTPCTableInfo& Info, int32_t& Count);

  std::vector<std::unique_ptr<TVDRDTPCSessionInfo>> FSessions;  // by session id + 2
};
