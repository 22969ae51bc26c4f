#pragma once
// One open database, shared by every session connected to it: its open
// tables, its object ids and the one re-entrant lock under which all table
// work of the database runs.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/VDRRecursiveLock.h"

class TStrings;
class TVDRBaseSession;
class TVDRCursor;
class TVDRTableData;
namespace vdr {
class page_transactions;
}

class TVDRDatabaseData {
 public:
  TVDRDatabaseData() = default;
  TVDRDatabaseData(const TVDRDatabaseData&) = delete;
  TVDRDatabaseData& operator=(const TVDRDatabaseData&) = delete;
  virtual ~TVDRDatabaseData();

  virtual void ConnectSession(TVDRBaseSession& Session);
  virtual void DisconnectSession(TVDRBaseSession& Session);
  // True when no session is connected any more: the owner then frees it.
  virtual bool FreeIfNoSessionsConnected();
  virtual void GetTablesList(TStrings& List);
  // As TVDRBaseSession::CreateDatabase.
  virtual void CreateDatabase(bool /*Synced*/) {}
  // Makes the database and connects the session to it, as CreateDatabase
  // and then ConnectSession.
  virtual void CreateAndConnect(TVDRBaseSession& Session, bool Synced) {
    CreateDatabase(Synced);
    ConnectSession(Session);
  }
  virtual std::unique_ptr<TVDRTableData> CreateTableData(TVDRCursor& Cursor) = 0;
  virtual TVDRTableData* FindTableData(const TVDRCursor& Cursor);
  // As FindTableData for a cursor coming back to the table data it was last
  // on: that entry is found by its address before any name is compared.
  // Last may be gone meanwhile; it is only compared, never followed.
  TVDRTableData* FindTableDataAgain(const TVDRCursor& Cursor, const TVDRTableData* Last);
  virtual TVDRTableData* FindOrCreateTableData(TVDRCursor& Cursor);
  // Closes the tables of every cursor still open here, before the data goes
  // with its last session: no cursor may keep pointing into freed tables.
  void CloseOpenCursors();
  virtual int32_t GetNewObjectId() = 0;
  virtual void Commit(int32_t SessionID, bool DoFlushBuffers);
  virtual void Rollback(int32_t SessionID);
  virtual void FlushBuffers() {}

  void Lock() { FCSect.lock(); }
  void Unlock() { FCSect.unlock(); }
  virtual bool TableExists(const std::string& TableName);
  // The ChangeStamp of the table data of that name the database holds, 0
  // when it holds none (a file's table nobody has open).
  uint64_t TableChangeStamp(const std::string& TableName);
  // Frees an open table data and takes it out of the list.
  void FreeTableData(TVDRTableData* TableData);
  // Takes a table data out of the list without freeing it, and puts one
  // back: its owner keeps it between uses, unseen by name meanwhile.
  // Putting back fails, changing nothing, when the name is taken.
  std::unique_ptr<TVDRTableData> ReleaseTableData(TVDRTableData* TableData);
  bool AdoptTableData(std::unique_ptr<TVDRTableData>& TableData);
  const std::vector<TVDRBaseSession*>& Sessions() const { return FSessionList; }
  const std::vector<std::unique_ptr<TVDRTableData>>& Tables() const { return FTableDataList; }

  std::string FDatabaseName;
  vdr::page_transactions* FPageManager = nullptr;
  bool FReadOnly = false;
  int32_t FTryCount = 20;
  int32_t FDelayMS = 50;
  bool FMultiUser = false;
  std::string FSessionName;

 protected:
  vdr::recursive_lock FCSect;
  std::vector<TVDRBaseSession*> FSessionList;
  std::vector<std::unique_ptr<TVDRTableData>> FTableDataList;
};

namespace vdr {
// Holds a database's (or table data's) lock for a scope.
template <class T>
class lock_scope {
 public:
  explicit lock_scope(T& Owner) : owner_(Owner) { owner_.Lock(); }
  ~lock_scope() { owner_.Unlock(); }
  lock_scope(const lock_scope&) = delete;
  lock_scope& operator=(const lock_scope&) = delete;

 private:
  T& owner_;
};
}  // namespace vdr
