#pragma once
// A database component: one database file, or the built-in "MEMORY" or
// "TEMP" database, known to datasets by its alias within a session.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/VDRProgress.h"
#include "engine/foundation/VDRCrypto.h"

class TStrings;
class TVDRBaseSession;
class TVDRLocalSession;
class TVDRSession;
class TVDRDatabase;

namespace vdr {
class component_pool;
// A dataset as a user of a database component.
class database_client {
 public:
  virtual ~database_client() = default;
  // Releases every use of the component (closes the dataset).
  virtual void release_database() = 0;
  virtual bool is_query() const = 0;
};
}  // namespace vdr

using TVDRPasswordEvent = std::function<void(TVDRDatabase& Sender, bool& Continue)>;
using TVDROnNeedRepairEvent = std::function<void(TVDRDatabase& Sender, bool& DoRepair)>;

class TVDRDatabase {
 public:
  // Registered in the default session; Owner only identifies the form or
  // module the component belongs to.
  explicit TVDRDatabase(const void* AOwner = nullptr);
  // Registered in, and owned by, the session.
  explicit TVDRDatabase(TVDRSession& AOwner);
  TVDRDatabase(const TVDRDatabase&) = delete;
  TVDRDatabase& operator=(const TVDRDatabase&) = delete;
  virtual ~TVDRDatabase();

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  const void* Owner() const { return FOwner; }

  bool Connected() const { return FHandle != nullptr; }
  void SetConnected(bool Value);
  void Open();
  void Close();
  static std::string CurrentVersion() { return "7.92 "; }
  const std::string& DatabaseFileName() const { return FDatabaseFileName; }
  void SetDatabaseFileName(const std::string& Value);
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& Value);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value) { FExclusive = Value; }
  const std::string& Password() const { return FPassword; }
  void SetPassword(const std::string& Value) { FPassword = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool HandleShared() const { return FHandleShared; }
  void SetHandleShared(bool Value) { FHandleShared = Value; }
  bool KeepConnection() const { return FKeepConnection; }
  void SetKeepConnection(bool Value);
  uint32_t MaxConnections() const { return FMaxConnections; }
  void SetMaxConnections(uint32_t Value) { FMaxConnections = Value; }
  bool MultiUser() const { return FMultiUser; }
  void SetMultiUser(bool Value) { FMultiUser = Value; }
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& Value);
  bool SilentMode() const { return FSilentMode; }
  void SetSilentMode(bool Value) { FSilentMode = Value; }
  bool DisableTempFiles() const { return FDisableTempFiles; }
  void SetDisableTempFiles(bool Value) { FDisableTempFiles = Value; }
  TVDRCryptoAlgorithm CryptoAlgorithm() const { return FCryptoAlgorithm; }
  void SetCryptoAlgorithm(TVDRCryptoAlgorithm Value) { FCryptoAlgorithm = Value; }
  uint32_t PageSize() const { return FPageSize; }
  void SetPageSize(uint32_t Value) { FPageSize = Value; }
  uint32_t PageCountInExtent() const { return FPageCountInExtent; }
  void SetPageCountInExtent(uint32_t Value) { FPageCountInExtent = Value; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool Value);
  TVDRSession* Session() const { return FSession; }
  TVDRLocalSession* Handle() const { return FHandle; }
  // Takes over another component's connected handle of the same session.
  void SetHandle(TVDRLocalSession* Value);
  bool InTransaction() const;
  bool Exists() const;

  // Synced false: a file that nothing relies on before it is flushed and
  // put in its place, such as one built under another name: neither its
  // making nor its folder entry is synced (see SetSynced).
  void CreateDatabase(bool Synced = true);
  // As CreateDatabase and then Open, the new file staying open in between.
  void CreateAndOpen(bool Synced = true);
  void DeleteDatabase();
  void RenameDatabase(const std::string& NewDatabaseFileName);
  // Renames the file of the connected database, which stays open with its
  // tables, as one built under another name takes its own: only a file
  // made or set unsynced (SetSynced) that no other component is connected
  // to. Its content is synced first and the folder after; the name of
  // another file is never taken. The file stays unsynced. 20129 unless a
  // database file is connected. SyncFolder false: the new name is durable
  // only once the folder is synced by the next file renamed into it.
  void RenameOpenDatabase(const std::string& NewDatabaseFileName, bool SyncFolder = true);
  bool TableExists(const std::string& TableName);
  void GetTablesList(TStrings& List);
  void StartTransaction();
  void Commit(bool DoFlushBuffers = true);
  void Rollback();
  void FlushBuffers();
  // Connections to the file; 0 for "MEMORY" and "TEMP".
  int32_t GetDBFileConnectionsCount();
  // The commits (a transaction's, a single change's, or the engine's own
  // structure work) made durable in the file by this process since the
  // file was opened; 0 for "MEMORY" and "TEMP" and when not connected.
  int64_t DurableCommits() const;
  // Every commit between BeginSyncGroup and EndSyncGroup (transactions,
  // single changes, creating and dropping tables) waits in memory, and
  // EndSyncGroup makes them durable together with one sync, as one commit:
  // a crash before it leaves none of them in the file. Other processes
  // wait for the file meanwhile. A commit that fails inside leaves the
  // earlier ones, which EndSyncGroup writes. Groups nest; the outermost End
  // writes, and raises when the file refuses. Nothing for "MEMORY" and
  // "TEMP" (and not connected: 20129 from Begin).
  void BeginSyncGroup();
  void EndSyncGroup();
  // Commits of a connected file without syncs (false) or with them (true,
  // the default): only for a file nobody else uses and that nothing relies
  // on before FlushBuffers has synced it, such as a copy that replaces
  // another file once complete. 20129 unless a database file is connected.
  void SetSynced(bool Value);
  // A table restructure killed half-way leaves the table under a temporary
  // name (NEW_<name>_{GUID} or OLD_<name>_{GUID}). Opening a writable file
  // that no other connection uses puts every such table back under its own
  // name; these are the tables the last open put back (empty when none).
  const std::vector<std::string>& RestoredTables() const { return FRestoredTables; }
  // The same on demand, whoever else uses the file: the caller knows that
  // no restructure is under way elsewhere (it would be broken off). Opens
  // the database when needed; answers the tables put back and adds them to
  // RestoredTables(). 20180 inside a transaction.
  std::vector<std::string> RecoverInterruptedRestructures();
  void CloseDataSets();
  void ValidateName(const std::string& Value);
  void CheckSessionName(bool Required);

  // The table components the SQL engine keeps parked between statements on
  // this database (none are users of it); emptied when the database closes
  // or rolls back.
  vdr::component_pool& ComponentPool();

  int DataSetCount() const { return static_cast<int>(FDataSets.size()); }
  vdr::database_client& DataSets(int Index) const { return *FDataSets.at(static_cast<size_t>(Index)); }
  void AddDataSet(vdr::database_client& DataSet) { FDataSets.push_back(&DataSet); }
  void RemoveDataSet(vdr::database_client& DataSet);

  // Uses counted by the session.
  int32_t RefCount() const { return FRefCount; }
  void AddReference() { ++FRefCount; }
  void ReleaseReference() { --FRefCount; }
  bool OwnedBySession() const { return FOwnedBySession; }
  void MarkOwnedBySession() { FOwnedBySession = true; }
  // Its session is going away.
  void SessionRemoved(TVDRSession& Session);

  TVDRPasswordEvent OnPassword;
  TVDROnNeedRepairEvent OnNeedRepair;

  // Maintenance: every table is copied into a new file made with the wanted
  // settings; the in-place forms build "<file>.tmp" and put it in the old
  // file's place only when the copy succeeded.
  bool NoRequestAutoRepair() const { return FNoRequestAutoRepair; }
  void SetNoRequestAutoRepair(bool Value) { FNoRequestAutoRepair = Value; }
  bool InternalCopyDatabase(const std::string& NewDatabaseFileName, std::string& Log, bool IgnoreErrors,
                            const std::string& NewPassword, TVDRCryptoAlgorithm NewCryptoAlgorithm,
                            uint32_t NewPageSize, uint32_t NewPageCountInExtent, int32_t NewMaxConnections,
                            const TVDRNotifyEvent& Before, const TVDRProgressEvent& Progress,
                            const TVDRNotifyEvent& After);
  bool RepairDatabase(const std::string& NewDatabaseFileName, std::string& Log);
  // In place; returns the log ("Unknown error" for a failure without one).
  std::string RepairDatabase();
  bool CompactDatabase(const std::string& NewDatabaseFileName);
  bool CompactDatabase();
  std::string ChangePassword(const std::string& NewPassword);
  std::string ChangePassword(const std::string& NewPassword, TVDRCryptoAlgorithm NewCryptoAlgorithm);
  bool ChangeDatabaseSettings(std::string& Log, bool IgnoreErrors, const std::string& NewPassword,
                              TVDRCryptoAlgorithm NewCryptoAlgorithm, uint32_t NewPageSize,
                              uint32_t NewPageCountInExtent, int32_t NewMaxConnections);
  // Cuts free space off the end of the file.
  void TruncateDatabase();
  // ExeDbFileName: the stub file followed by the whole database file.
  void MakeExecutableDatabase(const std::string& ExeStubFileName, const std::string& ExeDbFileName);

  TVDRNotifyEvent BeforeRepair, AfterRepair, BeforeCompact, AfterCompact, BeforeChangePassword, AfterChangePassword,
      BeforeChangeDatabaseSettings, AfterChangeDatabaseSettings;
  TVDRProgressEvent OnRepairProgress, OnCompactProgress, OnChangePasswordProgress, OnChangeDatabaseSettingsProgress;

 private:
  void Register(TVDRSession& Session);
  void CreateHandle();
  // FileName: the file as found, in whatever letter case it has.
  void CreateHandle(const std::string& FileName);
  void DestroyHandle();
  bool GetPassword();
  void CheckDatabaseName() const;
  void CheckConnected() const;
  void CheckActive() const;
  void CheckFileOperation();
  [[noreturn]] void Error(const std::string& Message) const;
  // The repair or conversion of a file that needs it, when the user agrees.
  void AutoRepair();
  bool DoOnNeedRepair();
  bool DoOnNeedConvert();
  // The handlers of one maintenance kind, the wait window standing in for
  // unset ones unless the component is silent.
  struct maintenance_events {
    const TVDRNotifyEvent& Before;
    const TVDRProgressEvent& Progress;
    const TVDRNotifyEvent& After;
    const char* Text;
    bool ShowNow;
  };
  bool CopyWith(const maintenance_events& Events, const std::string& NewDatabaseFileName, std::string& Log,
                bool IgnoreErrors, const std::string& NewPassword, TVDRCryptoAlgorithm NewCryptoAlgorithm,
                uint32_t NewPageSize, uint32_t NewPageCountInExtent, int32_t NewMaxConnections);
  // Copy makes the file it is given; that file replaces the database file
  // only when Copy answers true. False when it did not.
  bool CopyInPlace(const std::function<bool(const std::string& TempFile)>& Copy);
  void OpenAndCloseOnce();
  // Takes the settings of the connected handle and announces the opening.
  void TakeConnection();
  // The open's repair of interrupted restructures, when this connection is
  // the file's only one and may write.
  void RecoverRestructuresAtOpen();
  bool AloneOnFile() const;

  std::string FName;
  const void* FOwner;
  std::vector<vdr::database_client*> FDataSets;
  std::vector<std::string> FRestoredTables;
  bool FKeepConnection = true;
  bool FTemporary = false;
  bool FAcquiredHandle = false;
  bool FHandleShared = false;
  bool FReadOnly = false;
  bool FExclusive = false;
  bool FOwnedBySession = false;
  int32_t FRefCount = 0;
  TVDRLocalSession* FHandle = nullptr;
  std::unique_ptr<TVDRLocalSession> FOwnHandle;
  TVDRSession* FSession = nullptr;
  std::string FSessionName;
  std::string FDatabaseName;
  std::string FDatabaseFileName;
  std::string FPassword;
  TVDRCryptoAlgorithm FCryptoAlgorithm = craRijndael_128;
  uint32_t FPageSize = 4096;
  uint32_t FPageCountInExtent = 8;
  bool FSilentMode = false;
  bool FMultiUser = false;
  uint32_t FMaxConnections = 500;
  bool FDisableTempFiles = false;
  bool FNoRequestAutoRepair = false;
  vdr::default_progress FWaitWindow;
  std::unique_ptr<vdr::component_pool> FComponentPool;
  void ClearComponentPool();
};
