/*
 * Ties a named database component to a session and to a connection, which it either makes itself
 * from a file or borrows from another holder. Opening settles the session, finds the file, builds
 * a local session handle and connects it, asking again after a wrong password; the values the
 * handle then holds are copied back and interrupted restructures are finished. FHandle is the
 * connection in use, FOwnHandle is set only when this component owns it, and FAcquiredHandle marks
 * a borrowed one. Closing releases pooled components and datasets before the handle. File
 * operations such as create, delete and rename need a closed database, apart from
 * RenameOpenDatabase.
 */
#include "engine/access/VDRDatabase.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "engine/access/VDRAccessConsts.h"
#include "engine/access/VDRLocalSession.h"
#include "engine/access/VDRRestructureRecovery.h"
#include "engine/access/VDRSQLTables.h"
#include "engine/access/VDRSession.h"
#include "engine/access/VDRUIHooks.h"
#include "engine/foundation/VDRError.h"
#include "engine/storage/database/VDRDiskDatabaseData.h"
#include "engine/storage/file/VDRJournalFormat.h"
#include "platform/db/DBTypes.h"
#include "platform/os/FileSystem.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

namespace msg = vdr::access_msg;

// The session an owner's automatically named session claims its
// components for, else the default session.
TVDRSession& session_for_owner(const void* AOwner) {
  TVDRSessionList& list = Sessions();
  if (AOwner != nullptr)
    for (int i = 0; i < list.GetCount(); ++i)
      if (list.GetSession(i).Owner() == AOwner && list.GetSession(i).AutoSessionName()) return list.GetSession(i);
  return Session();
}

// Paths written in another letter case name the same file, as they did
// where the files came from; an exact match wins where both exist.
struct database_file {
  std::string path;
  bool exists = false;
};

// A bare file name has no parent path and is looked up in the current folder.
std::optional<os::FolderNames> folder_names_of(const std::filesystem::path& path) {
  return os::FolderNames::of_existing(path.has_parent_path() ? path.parent_path().string() : ".");
}

// Keeps a bare name bare: if "data.db" was asked for and "./DATA.db" was found, the result is
// "DATA.db".
std::string in_form_given(const std::filesystem::path& path, const std::string& found) {
  return path.has_parent_path() ? found : std::filesystem::path(found).filename().string();
}

// From the folder's listing alone: for a name that is most likely not
// there (a file about to be made), whose status call would only fail.
std::string listed_database_file(const std::string& Path) {
  if (Path.empty()) return Path;
  const std::filesystem::path path(Path);
  const std::optional<os::FolderNames> names = folder_names_of(path);
  if (!names) return Path;
  const auto found = names->find_case_insensitive(path.filename().string());
  return found ? in_form_given(path, *found) : Path;
}

database_file locate_database_file(const std::string& Path) {
  if (Path.empty()) return {Path, false};
  // The exact spelling is tried first, which both lets it win and saves reading the folder in the
  // common case.
  if (os::exists(Path)) return {Path, true};
  std::string found = listed_database_file(Path);
  // Only another spelling can be there: the exact one was just missing.
  const bool exists = found != Path && os::exists(found);
  return {std::move(found), exists};
}

}  // namespace

TVDRDatabase::TVDRDatabase(const void* AOwner) : FOwner(AOwner) { Register(session_for_owner(AOwner)); }

TVDRDatabase::TVDRDatabase(TVDRSession& AOwner) : FOwner(&AOwner) { Register(AOwner); }

TVDRDatabase::~TVDRDatabase() {
  try {
    Close();
  } catch (...) {
    // Closing a component that is going away cannot be refused.
  }
  // Close may have thrown partway, so the pool and the dataset list are emptied here regardless.
  // Leaving the session comes last because Close still notifies through it; the pointer is null if
  // the session went first.
  ClearComponentPool();
  FDataSets.clear();
  if (FSession != nullptr) FSession->RemoveDatabase(*this);
}

void TVDRDatabase::Register(TVDRSession& Session) {
  FSession = &Session;
  FSessionName = Session.SessionName();
  Session.AddDatabase(*this);
}

// Leaving the default session keeps the connection and the session name; for another session both
// go. Close has to run while FSession is still set, since it sends its notification there. A later
// Open finds a session again through CheckSessionName.
void TVDRDatabase::SessionRemoved(TVDRSession& Session) {
  if (FSession != &Session) return;
  if (!Session.IsDefault()) {
    Close();
    FSessionName.clear();
  }
  FSession = nullptr;
  vdr::database_names_changed();
}

void TVDRDatabase::Error(const std::string& Message) const {
  throw EDatabaseError(FName.empty() ? Message : FName + ": " + Message);
}

void TVDRDatabase::CheckDatabaseName() const {
  if (FDatabaseName.empty() && !FTemporary) Error(msg::kDatabaseNameMissing);
}

// Throws when the database is connected, despite the name; CheckActive is the opposite test.
void TVDRDatabase::CheckConnected() const {
  if (Connected()) Error(msg::kDatabaseOpen);
}

void TVDRDatabase::CheckActive() const {
  if (!Connected()) Error(msg::kDatabaseClosed);
}

// More than a test: CheckSessionName(true) can move the component to another session and activates
// it. It therefore runs before callers lock FSession.
void TVDRDatabase::CheckFileOperation() {
  CheckDatabaseName();
  CheckSessionName(true);
  CheckConnected();
}

void TVDRDatabase::SetConnected(bool Value) {
  if (Value)
    Open();
  else
    Close();
}

// Changing the file closes an open connection, whereas changing the database name or session name
// while open is refused.
void TVDRDatabase::SetDatabaseFileName(const std::string& Value) {
  if (Value == FDatabaseFileName) return;
  Close();
  FDatabaseFileName = Value;
}

void TVDRDatabase::SetTemporary(bool Value) {
  if (Value == FTemporary) return;
  FTemporary = Value;
  vdr::database_names_changed();
}

void TVDRDatabase::SetDatabaseName(const std::string& Value) {
  if (Value == FDatabaseName) return;
  CheckConnected();
  // Runs before the assignment, so a refused name leaves the old one in place.
  ValidateName(Value);
  FDatabaseName = Value;
  vdr::database_names_changed();
}

void TVDRDatabase::SetKeepConnection(bool Value) {
  if (Value == FKeepConnection) return;
  FKeepConnection = Value;
  // With no references left, nothing else would trigger the close that the setting held back.
  if (!Value && FRefCount == 0) Close();
}

void TVDRDatabase::SetSessionName(const std::string& Value) {
  if (Value == FSessionName) return;
  CheckConnected();
  FSessionName = Value;
  // A session that does not exist yet is no error here: the name is stored, the component stays
  // where it is, and the move happens when a later call requires the session.
  CheckSessionName(false);
}

// A name may occur twice in a session only if both components share their handle. Otherwise a
// temporary database without references gives way and is freed, and any other holder of the name
// causes an error. An empty name, or a component without a session, passes unchecked.
void TVDRDatabase::ValidateName(const std::string& Value) {
  if (Value.empty() || FSession == nullptr) return;
  vdr::session_lock guard(*FSession);
  for (int i = 0; i < FSession->DatabaseCount(); ++i) {
    TVDRDatabase& other = FSession->Databases(i);
    if (&other == this || !SameText(other.DatabaseName(), Value)) continue;
    if (other.HandleShared() && FHandleShared) continue;
    if (!other.Temporary() || other.RefCount() > 0) Error(Format(msg::kDuplicateDatabaseName, {Value}));
    FSession->FreeTemporaryDatabase(other);
    // The search stops here, because the freed component must not be used again and the session's
    // list may have changed under the index.
    return;
  }
}

// Brings FSession in line with FSessionName. With Required the session is fetched by reference, so
// FSession cannot be null when it is activated at the end; without it, an unknown name changes
// nothing.
void TVDRDatabase::CheckSessionName(bool Required) {
  TVDRSession* session = Required ? &Sessions().GetSessionByName(FSessionName) : Sessions().FindSession(FSessionName);
  if (session != nullptr && session != FSession) {
    if (FSession != nullptr) FSession->RemoveDatabase(*this);
    FSession = session;
    session->AddDatabase(*this);
    try {
      ValidateName(FDatabaseName);
    } catch (...) {
      // The component already belongs to the new session at this point, so a clashing name is
      // dropped rather than left there twice.
      FDatabaseName.clear();
      throw;
    }
  }
  if (Required) FSession->SetActive(true);
}

void TVDRDatabase::CreateHandle() { CreateHandle(locate_database_file(FDatabaseFileName).path); }

// Only prepares the handle from the component's settings; connecting or creating the file is up to
// the caller, who must also call DestroyHandle if that fails. The password is converted from UTF-8
// to code page 1252 on the way.
void TVDRDatabase::CreateHandle(const std::string& FileName) {
  FOwnHandle = std::make_unique<TVDRLocalSession>();
  TVDRLocalSession& handle = *FOwnHandle;
  handle.FDatabaseName = FDatabaseName;
  handle.FDatabaseFileName = FileName;
  handle.FPassword = TVDRPassword(rtl::utf8_to_cp1252(FPassword), FCryptoAlgorithm);
  handle.FPageSize = FPageSize;
  handle.FPageCountInExtent = FPageCountInExtent;
  handle.FMaxSessionCount = static_cast<int32_t>(FMaxConnections);
  handle.FReadOnly = FReadOnly;
  handle.FExclusive = FExclusive;
  handle.FMultiUser = FMultiUser;
  if (FMultiUser) handle.FSessionName = FSessionName;
  handle.FSessionHandle = FSession->Handle();
  FHandle = &handle;
  FAcquiredHandle = false;
}

// Both members are emptied before disconnecting, so an exception from SetConnected leaves no
// half-closed handle behind, and the local pointer still frees it. A borrowed handle is merely
// forgotten.
void TVDRDatabase::DestroyHandle() {
  FHandle = nullptr;
  if (FOwnHandle == nullptr) return;
  std::unique_ptr<TVDRLocalSession> handle = std::move(FOwnHandle);
  handle->SetConnected(false);
}

// True asks Open for another attempt. An OnPassword handler takes precedence even in silent mode
// and has to set the new password on the component itself; the window hook writes into FPassword
// directly.
bool TVDRDatabase::GetPassword() {
  if (OnPassword) {
    bool proceed = false;
    OnPassword(*this, proceed);
    return proceed;
  }
  if (FSilentMode) return false;
  const auto& ask = vdr::ui_hooks().ask_password;
  // The window's name line stays empty: the component never fills it in.
  return ask && ask(std::string(), FPassword);
}

void TVDRDatabase::Open() {
  if (Connected()) return;
  CheckDatabaseName();
  CheckSessionName(true);
  if (FHandleShared) {
    // Joining a shared handle skips TakeConnection: no dbOpen notification is sent, no restructure
    // is recovered, and this component's own settings stay as they were.
    if (TVDRBaseSession* shared = FSession->FindDatabaseHandle(FDatabaseName)) {
      FHandle = static_cast<TVDRLocalSession*>(shared);
      FAcquiredHandle = true;
      return;
    }
  }
  vdr::session_lock guard(*FSession);
  const database_file file = locate_database_file(FDatabaseFileName);
  // A temporary database may be opened without an existing file.
  if (!FTemporary && !file.exists) Error(Format(msg::kDatabaseFileNotExists, {FDatabaseFileName}));
  // Each round builds a fresh handle, since the password is copied in CreateHandle and a new one
  // would not reach the old handle. Only a wrong password with a willing GetPassword repeats;
  // everything else leaves with the original exception and no handle.
  for (;;) {
    try {
      CreateHandle(file.path);
      FHandle->SetConnected(true);
      if (FHandle->FRepairNeeded && !FSilentMode) AutoRepair();
      break;
    } catch (const EVDRException& e) {
      DestroyHandle();
      if (e.NativeError() == msg::kWrongPasswordCode && GetPassword()) continue;
      throw;
    } catch (...) {
      DestroyHandle();
      throw;
    }
  }
  TakeConnection();
}

// Completes both Open and CreateAndOpen. The handle's values replace the component's, because the
// connected file may differ from what was asked for.
void TVDRDatabase::TakeConnection() {
  FReadOnly = FHandle->FReadOnly;
  FCryptoAlgorithm = FHandle->FPassword.CryptoAlgorithm;
  FPageSize = FHandle->FPageSize;
  FPageCountInExtent = FHandle->FPageCountInExtent;
  FMaxConnections = static_cast<uint32_t>(FHandle->FMaxSessionCount);
  // Sent before the recovery, so that the Close after a failed recovery sends its dbClose as the
  // counterpart.
  FSession->DBNotification(dbOpen, this);
  try {
    RecoverRestructuresAtOpen();
  } catch (...) {
    // Opened as it is, the file would show tables missing.
    Close();
    throw;
  }
}

// False as well for a database without disk data, as the cast then gives null. One session in the
// data object is not enough for a multi-user file: other connections are counted through the file.
bool TVDRDatabase::AloneOnFile() const {
  const TVDRDatabaseData* data = FHandle->DatabaseData();
  if (dynamic_cast<const TVDRDiskDatabaseData*>(data) == nullptr || data->Sessions().size() != 1) return false;
  // A single-user connection holds every connection byte of the file.
  return !FHandle->FMultiUser || FHandle->GetDBFileConnectionsCount() == 1;
}

void TVDRDatabase::RecoverRestructuresAtOpen() {
  FRestoredTables.clear();
  if (FReadOnly) return;
  TStringList list;
  FHandle->GetTablesList(list);
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list[i]);
  // The names are examined first, so the connection count is only asked for when there is
  // something to recover. While others use the file, the leftovers stay until a later open.
  if (!vdr::has_restructure_leftovers(names) || !AloneOnFile()) return;
  FRestoredTables = vdr::finish_interrupted_restructures(*this);
}

// Runs on demand, without the read-only and sole-connection tests made at open. If the call has to
// open the database first, tables restored by that open are in FRestoredTables but not in the
// returned list.
std::vector<std::string> TVDRDatabase::RecoverInterruptedRestructures() {
  if (!Connected()) Open();
  std::vector<std::string> restored = vdr::finish_interrupted_restructures(*this);
  FRestoredTables.insert(FRestoredTables.end(), restored.begin(), restored.end());
  return restored;
}

vdr::component_pool& TVDRDatabase::ComponentPool() {
  if (!FComponentPool) FComponentPool = std::make_unique<vdr::component_pool>();
  return *FComponentPool;
}

void TVDRDatabase::ClearComponentPool() {
  if (FComponentPool) FComponentPool->Clear();
}

// The order matters: the notification goes out while the handle still works, and datasets let go
// of the database before the handle disappears. A borrowed handle is dropped without disconnecting
// it, as it belongs to someone else. The pool is emptied even if nothing is connected.
void TVDRDatabase::Close() {
  ClearComponentPool();
  if (!Connected()) return;
  if (FSession != nullptr) FSession->DBNotification(dbClose, this);
  CloseDataSets();
  if (FAcquiredHandle) {
    FAcquiredHandle = false;
    FHandle = nullptr;
  } else {
    DestroyHandle();
  }
  FRefCount = 0;
}

// Borrows a connection that the caller keeps owning and must keep alive until Close. Null only
// closes. The handle has to carry the same session handle as this component, which can be compared
// only after CheckSessionName has settled FSession. Settings are not copied back and no recovery
// runs.
void TVDRDatabase::SetHandle(TVDRLocalSession* Value) {
  if (Connected()) Close();
  if (Value == nullptr) return;
  CheckDatabaseName();
  CheckSessionName(true);
  if (Value->FSessionHandle != FSession->Handle()) Error(msg::kHandleOtherSession);
  FHandle = Value;
  FAcquiredHandle = true;
  FSession->DBNotification(dbOpen, this);
}

bool TVDRDatabase::InTransaction() const { return FHandle != nullptr && FHandle->FInTransaction; }

bool TVDRDatabase::Exists() const { return locate_database_file(FDatabaseFileName).exists; }

// Leaves the database closed: the handle serves only to create the file and is destroyed on
// success too. CreateAndOpen instead keeps its handle and goes on through TakeConnection.
void TVDRDatabase::CreateDatabase(bool Synced) {
  CheckFileOperation();
  vdr::session_lock guard(*FSession);
  CreateHandle(listed_database_file(FDatabaseFileName));
  if (FHandle == nullptr) Error(msg::kCannotCreateDatabase);
  try {
    FHandle->CreateDatabase(Synced);
  } catch (...) {
    DestroyHandle();
    throw;
  }
  DestroyHandle();
}

void TVDRDatabase::CreateAndOpen(bool Synced) {
  CheckFileOperation();
  vdr::session_lock guard(*FSession);
  CreateHandle(listed_database_file(FDatabaseFileName));
  try {
    FHandle->CreateAndConnect(Synced);
  } catch (...) {
    DestroyHandle();
    throw;
  }
  TakeConnection();
}

void TVDRDatabase::DeleteDatabase() {
  CheckFileOperation();
  if (FDatabaseFileName.empty()) return;
  // A journal left beside the file would be replayed into the next file
  // made under its name. One listing tells which of the two are there; a
  // folder that cannot be listed leaves the names as given to try.
  const std::filesystem::path path(FDatabaseFileName);
  std::optional<os::FolderNames> names;
  try {
    names = folder_names_of(path);
    // No such folder means there is nothing to delete.
    if (!names) return;
  } catch (const std::exception&) {
  }
  const std::optional<std::string> found = names ? names->find_case_insensitive(path.filename().string()) : std::nullopt;
  const std::string file = found ? in_form_given(path, *found) : FDatabaseFileName;
  // The journal goes first, so stopping between the two cannot leave it behind alone. Its name is
  // built from the spelling found for the database file, and a failure on one does not keep the
  // other from being tried.
  for (const std::string& name : {file + vdr::journal_format::kSuffix, file}) {
    if (names && !names->contains(std::filesystem::path(name).filename().string())) continue;
    try {
      os::remove_file(name);
    } catch (const std::exception&) {
      // The component does not report whether a file was there to delete.
    }
  }
}

// An existing target is not replaced, and failure is silent: callers can tell only by the file
// name, which changes after a successful rename.
void TVDRDatabase::RenameDatabase(const std::string& NewDatabaseFileName) {
  CheckFileOperation();
  try {
    os::rename_file(locate_database_file(FDatabaseFileName).path, NewDatabaseFileName, os::Replace::no);
  } catch (const std::exception&) {
    return;  // the name stays that of the file that is still there
  }
  FDatabaseFileName = NewDatabaseFileName;
}

void TVDRDatabase::RenameOpenDatabase(const std::string& NewDatabaseFileName, bool SyncFolder) {
  CheckActive();
  if (!FHandle->RenameOpenFile(NewDatabaseFileName, SyncFolder))
    throw EVDRException(20129, "Database '%s' is not a connected database file", FDatabaseName);
  FDatabaseFileName = NewDatabaseFileName;
}

// Opens the database if needed and leaves it open, unlike GetTablesList, which closes what it
// opened.
bool TVDRDatabase::TableExists(const std::string& TableName) {
  if (!Connected()) Open();
  return FHandle != nullptr && FHandle->TableExists(TableName);
}

void TVDRDatabase::GetTablesList(TStrings& List) {
  const bool was_connected = Connected();
  try {
    if (!was_connected) Open();
    if (FHandle != nullptr) FHandle->GetTablesList(List);
  } catch (const std::exception&) {
    // A list that cannot be read stays as far as it was filled.
  }
  if (!was_connected) Close();
}

void TVDRDatabase::StartTransaction() {
  CheckActive();
  // Transactions do not nest; a second start is refused before it reaches the handle.
  if (InTransaction()) throw EDatabaseError(msg::kInTransaction);
  FHandle->StartTransaction();
}

void TVDRDatabase::Commit(bool DoFlushBuffers) {
  CheckActive();
  FHandle->Commit(DoFlushBuffers);
}

void TVDRDatabase::Rollback() {
  CheckActive();
  // Kept components are taken afresh after a rollback, whatever it undid.
  ClearComponentPool();
  FHandle->Rollback();
}

void TVDRDatabase::FlushBuffers() {
  CheckDatabaseName();
  CheckSessionName(true);
  CheckActive();
  FHandle->FlushBuffers();
}

int64_t TVDRDatabase::DurableCommits() const { return FHandle != nullptr ? FHandle->DurableCommits() : 0; }

void TVDRDatabase::BeginSyncGroup() {
  if (FHandle == nullptr) throw EVDRException(20129, "Database '%s' is not connected", FDatabaseName);
  FHandle->BeginSyncGroup();
}

// Does nothing without a handle, so it may still be called after the connection was closed inside
// a group; BeginSyncGroup throws in that case.
void TVDRDatabase::EndSyncGroup() {
  if (FHandle != nullptr) FHandle->EndSyncGroup();
}

void TVDRDatabase::SetSynced(bool Value) {
  if (FHandle == nullptr || !FHandle->SetSynced(Value))
    throw EVDRException(20129, "Database '%s' is not a connected database file", FDatabaseName);
}

int32_t TVDRDatabase::GetDBFileConnectionsCount() {
  CheckDatabaseName();
  CheckSessionName(true);
  CheckActive();
  return FHandle->GetDBFileConnectionsCount();
}

// Only takes the entry off the list, and an unlisted client is no error; release_database is
// called by CloseDataSets.
void TVDRDatabase::RemoveDataSet(vdr::database_client& DataSet) { std::erase(FDataSets, &DataSet); }

void TVDRDatabase::CloseDataSets() {
  // Removing the client here, whether or not it removed itself, guarantees that the list shrinks
  // in each round and both loops end.
  auto release = [this](vdr::database_client* client) {
    client->release_database();
    RemoveDataSet(*client);
  };
  // Queries are released before the other clients, which then go from the back: T1, Q1, T2, Q2
  // leave as Q1, Q2, T2, T1. The search starts afresh each time because a release changes the list
  // and invalidates iterators.
  for (;;) {
    auto query = std::find_if(FDataSets.begin(), FDataSets.end(), [](const auto* c) { return c->is_query(); });
    if (query == FDataSets.end()) break;
    release(*query);
  }
  while (!FDataSets.empty()) release(FDataSets.back());
}
