#pragma once
// The database data of one database file: opens and creates the file,
// connects sessions through the active-sessions file, keeps the table list
// and the table lock manager, hands out object ids and commits and rolls
// back sessions' transactions.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/VDRCrypto.h"
#include "engine/storage/database/VDRDatabaseData.h"
#include "engine/storage/file/VDRStorageEnv.h"

class TVDRDiskPageManager;
class TVDRSystemDirectory;
class TVDRActiveSessionsFile;
class TVDRTableListFile;
class TVDRDatabaseTableLockManager;

class TVDRDiskDatabaseData : public TVDRDatabaseData {
 public:
  explicit TVDRDiskDatabaseData(vdr::storage_env& Env = vdr::storage_env::system());
  ~TVDRDiskDatabaseData() override;

  void ConnectSession(TVDRBaseSession& Session) override;
  void DisconnectSession(TVDRBaseSession& Session) override;
  bool FreeIfNoSessionsConnected() override;
  void GetTablesList(TStrings& List) override;
  // As the list an open looks the table up in: the file's list is read
  // again only where another process may have changed it.
  bool TableExists(const std::string& TableName) override;
  void CreateDatabase(bool Synced) override;
  void CreateDatabase() { CreateDatabase(true); }
  void CreateAndConnect(TVDRBaseSession& Session, bool Synced) override;
  std::unique_ptr<TVDRTableData> CreateTableData(TVDRCursor& Cursor) override;
  int32_t GetNewObjectId() override;
  void Commit(int32_t SessionID, bool DoFlushBuffers) override;
  void Rollback(int32_t SessionID) override;
  void FlushBuffers() override;

  void OpenDatabase(TVDRBaseSession& Session, bool Exclusive, bool& RepairNeeded);
  void CloseDatabase();
  // Table names are UTF-8 here and Windows-1252 in the file.
  void AddTable(int32_t TableID, const std::string& TableName, int32_t MetadataFilePageNo,
                int32_t MostUpdatedFilePageNo, int32_t LocksFilePageNo);
  // A table's entry as a lookup by name found it in the table list.
  struct table_list_entry {
    std::string TableName;
    uint64_t ListStamp = 0;  // the list's stamp at the lookup; 0: none
    int32_t TableID = -1;
    int32_t MetadataFilePageNo = -1;
    int32_t MostUpdatedFilePageNo = -1;
    int32_t LocksFilePageNo = -1;
  };
  // Fills Entry with the table's entry; an Entry found under the same name
  // in the list as it stands is taken as it is.
  void OpenTable(const std::string& TableName, table_list_entry& Entry);
  void RemoveTable(const std::string& TableName);
  void RenameTable(const std::string& TableName, const std::string& NewTableName);
  void LockTables();
  void UnlockTables();
  // For scope guards, which must not throw: the work under the lock has
  // landed or failed with its own error, and a byte left locked goes with
  // the file's handle.
  void ReleaseTables() noexcept;
  void TruncateDatabase();
  // Commits the engine's own page changes (structure, table list). When
  // the file refuses them they are cancelled and the table list is read
  // again, so that nothing works on with a list the file does not hold.
  void CommitEngineWork();
  int32_t GetDBFileConnectionsCount();
  // The commits made durable in the file through this process's data.
  int64_t DurableCommits() const;
  // Commits made between these wait and reach the file with one sync
  // (TVDRDiskPageManager::BeginSyncGroup).
  void BeginSyncGroup();
  void EndSyncGroup();
  // Commits without syncs, for a file nobody else uses (TVDRDatabaseFile::SetSynced).
  void SetSynced(bool Value);
  // Renames the open file of the one session connected
  // (TVDRDatabaseFile::RenameOpenFile); its tables stay open.
  void RenameOpenFile(const std::string& NewFileName, bool SyncFolder = true);
  const TVDRPassword& GetPassword() const { return FPassword; }
  bool GetEncrypted() const;
  bool GetSuppressDBHeaderErrors() const;
  void SetSuppressDBHeaderErrors(bool Value);

  TVDRDiskPageManager* PageManager() const { return FDiskPageManager.get(); }
  TVDRDatabaseTableLockManager* TableLockManager() const { return FTableLockManager.get(); }
  bool SingleUserConnected() const { return FSingleUserConnected; }

  TVDRPassword FPassword;
  int32_t FMaxSessionCount = 500;
  int32_t FPageSize = 4096;
  int32_t FPageCountInExtent = 8;

 private:
  TVDRTableListFile& TableList(int32_t ErrorCode) const;
  // The list as the file holds it now (read again in multi-user mode when
  // another process may have changed it).
  TVDRTableListFile& CurrentTableList(int32_t ErrorCode) const;
  void FreeFiles();
  // The file made and its system files written; it stays open.
  void MakeFile(bool Synced);
  // Takes up the system files of the open file.
  void OpenSystemFiles();

  vdr::storage_env& FEnv;
  std::unique_ptr<TVDRDiskPageManager> FDiskPageManager;
  std::unique_ptr<TVDRSystemDirectory> FSystemDir;
  std::unique_ptr<TVDRActiveSessionsFile> FActiveSessionsFile;
  std::unique_ptr<TVDRTableListFile> FTableListFile;
  std::unique_ptr<TVDRDatabaseTableLockManager> FTableLockManager;
  bool FSingleUserConnected = false;
  // The read-only flag as the owner set it before the file was opened.
  bool FReadOnlyAsked = false;
};
