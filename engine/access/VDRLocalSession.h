#pragma once
// The engine handle of a connected database component: decides which
// process-wide database data the component works on (one per file, the
// built-in "MEMORY" and "TEMP" for those names), connects to it and
// forwards table lists, transactions and flushing.

#include <cstdint>
#include <string>

#include "engine/foundation/VDRCrypto.h"
#include "engine/storage/database/VDRBaseSession.h"

class TVDRDatabaseData;
class TVDRDiskDatabaseData;

class TVDRLocalSession final : public TVDRBaseSession {
 public:
  TVDRLocalSession() = default;
  ~TVDRLocalSession() override;

  bool GetConnected() override { return FDatabaseData != nullptr; }
  void SetConnected(bool Value) override;
  bool GetSuppressDBHeaderErrors() override;
  void SetSuppressDBHeaderErrors(bool Value) override;
  // 20092 when the file's data is open already.
  void CreateDatabase(bool Synced) override;
  // As CreateDatabase and then connecting, without closing the new file in
  // between; 20092 when the file's data is open already.
  void CreateAndConnect(bool Synced);
  // The database component deletes and renames files itself.
  void DeleteDatabase() override {}
  void RenameDatabase(const std::string&) override {}
  void GetTablesList(TStrings& List) override;
  bool TableExists(const std::string& TableName) override;
  // TVDRDatabaseData::TableChangeStamp of the connected database.
  uint64_t TableChangeStamp(const std::string& TableName);
  void StartTransaction() override { FInTransaction = true; }
  // 20229 outside a transaction.
  void Commit(bool DoFlushBuffers) override;
  void Rollback() override;
  void FlushBuffers() override;

  TVDRPassword& GetPassword() { return FPassword; }
  const TVDRPassword& GetPassword() const { return FPassword; }
  bool IsAppropriateDatabaseData(const TVDRDatabaseData& Data) const;
  TVDRDatabaseData* FindDatabaseData() const;
  TVDRDatabaseData& CreateDatabaseData();
  TVDRDatabaseData& FindOrCreateDatabaseData();
  TVDRDatabaseData* DatabaseData() const { return FDatabaseData; }
  // Database files only: cuts free space off the end; the number of
  // connections to the file (0 for the built-in databases).
  void TruncateDatabase();
  int32_t GetDBFileConnectionsCount();
  // Commits made durable in the file by this process (0 for the built-in
  // databases).
  int64_t DurableCommits() const;
  // Database files only (see TVDRDatabase): false for the built-in databases.
  bool BeginSyncGroup();
  void EndSyncGroup();
  bool SetSynced(bool Value);
  // Database files only (TVDRDiskDatabaseData::RenameOpenFile): false for
  // the built-in databases.
  bool RenameOpenFile(const std::string& NewFileName, bool SyncFolder = true);

  TVDRPassword FPassword;
  uint32_t FPageSize = 4096;
  uint32_t FPageCountInExtent = 8;

 private:
  void CheckInTransaction() const;
  // A second connection must know an encrypted file's password; the
  // component then reports the file's own settings.
  void TakeFileSettings(const TVDRDiskDatabaseData& Data);
  // What the component reports after connecting to Data.
  void TakeDataSettings(TVDRDatabaseData& Data);
  TVDRDatabaseData* FDatabaseData = nullptr;
};
