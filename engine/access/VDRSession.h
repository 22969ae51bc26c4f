#pragma once
// Sessions: the name spaces in which datasets find their database
// components, the process-wide session list with the default session, and
// the engine's current-session handle.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TStrings;
class TVDRBaseSession;
class TVDRDatabase;
class TVDRDatabaseData;
class TVDRLocalSession;
class TVDRSession;

// The handle of an active session; only created, freed and compared.
class TVDRSessionComponentManager {};

enum TVDRDatabaseEvent { dbOpen, dbClose, dbAdd, dbRemove };
using TVDRDatabaseNotifyEvent = std::function<void(TVDRDatabaseEvent DBEvent, const void* Param)>;
using TVDRSessionNotifyEvent = std::function<void(TVDRSession& Sender)>;

void InitializeVDREngine();
void FinalizeVDREngine();
TVDRSession& VDRDefaultSession();
// 20007 before InitializeVDREngine.
TVDRSessionComponentManager* VDRGetCurrentSession();
void VDRSetCurrentSession(TVDRSessionComponentManager* Handle);
std::unique_ptr<TVDRSessionComponentManager> VDRStartSession();
void VDRCloseSession(std::unique_ptr<TVDRSessionComponentManager> Handle);

class TVDRSessionList {
 public:
  TVDRSessionList() = default;
  TVDRSessionList(const TVDRSessionList&) = delete;
  TVDRSessionList& operator=(const TVDRSessionList&) = delete;
  ~TVDRSessionList() { CloseAll(); }

  // The first session added becomes the default one.
  void AddSession(TVDRSession& Session);
  // The list frees an adopted session with itself.
  void AdoptSession(std::unique_ptr<TVDRSession> Session);
  void RemoveSession(TVDRSession& Session);
  // Frees the sessions the list made, deactivates the others; last first.
  void CloseAll();
  int GetCount() const;
  TVDRSession& GetSession(int Index) const;
  // Empty name: the default session; ASCII case ignored; nullptr when none.
  TVDRSession* FindSession(const std::string& SessionName) const;
  // As FindSession; 20002 when none.
  TVDRSession& GetSessionByName(const std::string& SessionName) const;
  // Finds or makes the session and activates it.
  TVDRSession& OpenSession(const std::string& SessionName);
  void GetSessionNames(TStrings& List) const;
  TVDRSession* GetCurrentSession() const;
  void SetCurrentSession(TVDRSession& Value);

  // Numbers of automatic session names.
  int TakeSessionNumber();
  void ReturnSessionNumber(int Number);

 private:
  mutable std::recursive_mutex FLock;
  std::vector<TVDRSession*> FSessions;
  std::vector<std::unique_ptr<TVDRSession>> FOwnedSessions;
  std::vector<bool> FSessionNumbers;
};

TVDRSessionList& Sessions();
TVDRSession& Session();

class TVDRSession {
 public:
  // Owner: the form or module the session belongs to, for automatic names.
  explicit TVDRSession(const void* AOwner = nullptr);
  TVDRSession(const TVDRSession&) = delete;
  TVDRSession& operator=(const TVDRSession&) = delete;
  virtual ~TVDRSession();

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  const void* Owner() const { return FOwner; }
  bool GetActive() const { return FHandle != nullptr; }
  void SetActive(bool Value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool AutoSessionName() const { return FAutoSessionName; }
  void SetAutoSessionName(bool Value);
  bool KeepConnections() const { return FKeepConnections; }
  void SetKeepConnections(bool Value) { FKeepConnections = Value; }
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& Value);
  bool IsDefault() const { return FDefault; }
  // Activates the session when needed and makes its handle current.
  TVDRSessionComponentManager* Handle();

  int DatabaseCount() const { return static_cast<int>(FDatabases.size()); }
  TVDRDatabase& Databases(int Index) const { return *FDatabases.at(Index); }
  TVDRDatabase* FindDatabase(const std::string& DatabaseName);
  TVDRDatabase* DoFindDatabase(const std::string& DatabaseName, const void* AOwner);
  TVDRDatabase& OpenDatabase(const std::string& DatabaseName) { return DoOpenDatabase(DatabaseName, nullptr); }
  TVDRDatabase& DoOpenDatabase(const std::string& DatabaseName, const void* AOwner);
  // Database, found by DoOpenDatabase(Name, nullptr) of its session while
  // the names stamp stood at Stamp, opened and counted as DoOpenDatabase
  // does; nullptr, with nothing done, when the stamp has moved since.
  static TVDRDatabase* ReopenDatabase(TVDRDatabase& Database, uint64_t Stamp);
  void CloseDatabase(TVDRDatabase& Database);
  // Frees a temporary component this session made; others stay.
  void FreeTemporaryDatabase(TVDRDatabase& Database);
  void DropConnections();
  TVDRBaseSession* FindDatabaseHandle(const std::string& DatabaseName);
  void GetDatabaseNames(TStrings& List);
  void GetTableNames(const std::string& DatabaseName, TStrings& List);
  // A number naming the state of a "MEMORY" table: a change of its rows,
  // BLOBs, fields, indexes or name, or the table dropped and made anew,
  // gives it a new one; equal numbers taken at two times mean nothing
  // changed in between. 0 when there is no such table. (For the tables of
  // other databases only changes of definitions and names count.)
  uint64_t TableChangeStamp(const std::string& DatabaseName, const std::string& TableName);
  void AddDatabase(TVDRDatabase& Database);
  void RemoveDatabase(TVDRDatabase& Database);
  void DBNotification(TVDRDatabaseEvent DBEvent, const void* Param);
  void LockSession();
  void UnlockSession();
  void MakeCurrent();

  TVDRSessionNotifyEvent OnStartup;
  TVDRDatabaseNotifyEvent OnDBNotify;

 private:
  friend class TVDRSessionList;
  void StartSession(bool Value);
  void UpdateAutoSessionName();
  void SetSessionNames();
  void ValidateAutoSession(bool Enabling) const;
  [[noreturn]] void Error(const std::string& Message) const;

  std::string FName;
  const void* FOwner;
  TVDRSessionComponentManager* FHandle = nullptr;
  std::unique_ptr<TVDRSessionComponentManager> FOwnHandle;
  std::vector<TVDRDatabase*> FDatabases;
  std::vector<std::unique_ptr<TVDRDatabase>> FTemporaryDatabases;
  bool FKeepConnections = true;
  bool FDefault = false;
  bool FAutoSessionName = false;
  bool FUpdatingAutoSessionName = false;
  std::string FSessionName;
  int FSessionNumber = -1;
};

namespace vdr {

class storage_env;

// Moves whenever a session or database name could lead to another
// component: a session or database component made, freed, renamed or moved
// to another session, or made temporary or not.
uint64_t database_names_stamp();
void database_names_changed();

// Holds the session lock (re-entrant) for a scope, with the session current.
class session_lock {
 public:
  explicit session_lock(TVDRSession& Session) : session_(Session) { session_.LockSession(); }
  ~session_lock() { session_.UnlockSession(); }
  session_lock(const session_lock&) = delete;
  session_lock& operator=(const session_lock&) = delete;

 private:
  TVDRSession& session_;
};

// The open database data of the process, "MEMORY" and "TEMP" first.
class database_data_list {
 public:
  std::recursive_mutex& lock() { return lock_; }
  const std::vector<std::unique_ptr<TVDRDatabaseData>>& items() const { return items_; }
  TVDRDatabaseData& add(std::unique_ptr<TVDRDatabaseData> Data);
  void remove(TVDRDatabaseData& Data);
  ~database_data_list();

 private:
  std::recursive_mutex lock_;
  std::vector<std::unique_ptr<TVDRDatabaseData>> items_;
};

// How the built-in and file database data are made: the storage engine's
// in-memory, temporary and file engines.
struct database_data_factory {
  std::function<std::unique_ptr<TVDRDatabaseData>()> create_memory;
  std::function<std::unique_ptr<TVDRDatabaseData>()> create_temporary;
  std::function<std::unique_ptr<TVDRDatabaseData>(const TVDRLocalSession& Session)> create_file;
  // Where the file engine does its I/O, for what is asked of a file before
  // a session opens it.
  storage_env* file_env;
};
database_data_factory& database_data_engines();

// The file engine's database data for a session, doing its I/O through env.
std::unique_ptr<TVDRDatabaseData> file_database_data(const TVDRLocalSession& Session, storage_env& Env);

}  // namespace vdr

vdr::database_data_list& DBDataList();
