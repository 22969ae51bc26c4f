/*
 * Connects a session to the database data it works on and passes its calls on to that data. The
 * data objects sit in one process-wide list: a session looks for a matching one, creates it if
 * there is none, and for a database file removes it again when no session is left. The list's lock
 * is held across each connect, disconnect and create, and the helpers take it again inside, so it
 * has to be recursive. Calls that only make sense for a file do nothing, or answer 0 or false, on
 * other data.
 */
#include "engine/access/VDRLocalSession.h"

#include <mutex>
#include <stdexcept>

#include "engine/access/VDRAccessConsts.h"
#include "engine/access/VDRSession.h"
#include "engine/foundation/VDRError.h"
#include "engine/storage/database/VDRDatabaseData.h"
#include "engine/storage/database/VDRDiskDatabaseData.h"
#include "engine/storage/database/VDRMemoryDatabaseData.h"
#include "engine/storage/database/VDRTemporaryDatabaseData.h"
#include "platform/rtl/Strings.h"

namespace {

namespace msg = vdr::access_msg;

// The comparison is exact, so the name must already be in upper case: "MEMORY" is built in,
// "memory" is taken for a file database.
bool is_builtin(const std::string& DatabaseName) { return DatabaseName == "MEMORY" || DatabaseName == "TEMP"; }

// The cast gives nullptr for a null pointer as well as for data that is not a file, so callers
// need no separate check for a session without data.
TVDRDiskDatabaseData* file_data(TVDRDatabaseData* Data) { return dynamic_cast<TVDRDiskDatabaseData*>(Data); }

}  // namespace

namespace vdr {

// Copies the session's settings into new data but opens nothing; connecting or creating the file
// is a later step. Env is what the data reaches its storage through.
std::unique_ptr<TVDRDatabaseData> file_database_data(const TVDRLocalSession& Session, storage_env& Env) {
  auto data = std::make_unique<TVDRDiskDatabaseData>(Env);
  data->FDatabaseName = Session.FDatabaseFileName;
  data->FReadOnly = Session.FReadOnly;
  data->FMaxSessionCount = Session.FMaxSessionCount;
  data->FPassword = Session.GetPassword();
  data->FPageSize = static_cast<int32_t>(Session.FPageSize);
  data->FPageCountInExtent = static_cast<int32_t>(Session.FPageCountInExtent);
  data->FSessionName = Session.FSessionName;
  return data;
}

// Built at the first call and returned by reference, so a changed entry holds for all later
// callers in the process.
database_data_factory& database_data_engines() {
  static database_data_factory factory{
      [] { return std::make_unique<TVDRMemoryDatabaseData>(); },
      [] { return std::make_unique<TVDRTemporaryDatabaseData>(); },
      [](const TVDRLocalSession& Session) { return file_database_data(Session, storage_env::system()); },
      &storage_env::system(),
  };
  return factory;
}

}  // namespace vdr

TVDRLocalSession::~TVDRLocalSession() {
  try {
    SetConnected(false);
  } catch (...) {
    // A failing disconnect must not escape a destructor; the data stays
    // in the list and is released at the end of the process.
  }
}

bool TVDRLocalSession::IsAppropriateDatabaseData(const TVDRDatabaseData& Data) const {
  // The component hands over the path of the file as it exists, so another
  // letter case of the same file arrives equal and two files whose names
  // differ only in case stay apart.
  if (!is_builtin(FDatabaseName))
    return Data.FDatabaseName == FDatabaseFileName &&
           AnsiUpperCase(Data.FSessionName) == AnsiUpperCase(FSessionName);
  // Session names are not compared here: sessions naming the same built-in database share its
  // data, while file data is shared only under an equal session name.
  return AnsiUpperCase(Data.FDatabaseName) == FDatabaseName;
}

TVDRDatabaseData* TVDRLocalSession::FindDatabaseData() const {
  std::lock_guard guard(DBDataList().lock());
  for (const auto& data : DBDataList().items())
    if (IsAppropriateDatabaseData(*data)) return data.get();
  return nullptr;
}

// Adds to the list without looking for a match or taking the lock; callers do both first, or two
// data objects could stand for one file.
TVDRDatabaseData& TVDRLocalSession::CreateDatabaseData() {
  const auto& create_file = vdr::database_data_engines().create_file;
  if (!create_file) throw std::logic_error("no database file engine is registered");
  return DBDataList().add(create_file(*this));
}

// Search and creation happen under one lock, so two sessions connecting at once to the same file
// end up on the same data.
TVDRDatabaseData& TVDRLocalSession::FindOrCreateDatabaseData() {
  std::lock_guard guard(DBDataList().lock());
  if (TVDRDatabaseData* found = FindDatabaseData()) return *found;
  return CreateDatabaseData();
}

// Setting the present state again does nothing. Connecting stores FDatabaseData before
// ConnectSession runs and takes it back if that throws.
void TVDRLocalSession::SetConnected(bool Value) {
  if (Value == GetConnected()) return;
  std::lock_guard guard(DBDataList().lock());
  if (Value) {
    TVDRDatabaseData& data = FindOrCreateDatabaseData();
    FDatabaseData = &data;
    try {
      data.ConnectSession(*this);
    } catch (...) {
      FDatabaseData = nullptr;
      // Data just created for this failed connect has no session and leaves the list; data that
      // other sessions use stays. Built-in data is kept even with no session connected.
      if (!is_builtin(FDatabaseName) && data.FreeIfNoSessionsConnected()) DBDataList().remove(data);
      throw;
    }
    TakeDataSettings(data);
    return;
  }
  TVDRDatabaseData& data = *FDatabaseData;
  // The last session's disconnect may roll back through this session.
  try {
    data.DisconnectSession(*this);
  } catch (...) {
    // A failed disconnect still detaches the session and lets unused file data go before the error
    // is passed on. The pointer is cleared first, so it never refers to removed data.
    FDatabaseData = nullptr;
    if (!is_builtin(FDatabaseName) && data.FreeIfNoSessionsConnected()) DBDataList().remove(data);
    throw;
  }
  FDatabaseData = nullptr;
  if (!is_builtin(FDatabaseName) && data.FreeIfNoSessionsConnected()) DBDataList().remove(data);
}

// The data's settings win over the session's: a session that asked for write access becomes
// read-only when the data it joined is.
void TVDRLocalSession::TakeDataSettings(TVDRDatabaseData& Data) {
  FReadOnly = Data.FReadOnly;
  if (TVDRDiskDatabaseData* file = file_data(&Data)) TakeFileSettings(*file);
}

void TVDRLocalSession::TakeFileSettings(const TVDRDiskDatabaseData& Data) {
  const TVDRPassword& password = Data.GetPassword();
  // A session joining an encrypted file whose data holds a password must bring the same one; on a
  // mismatch none of the settings below are taken over.
  if (Data.GetEncrypted() && !password.Password.empty() && password.Password != FPassword.Password)
    throw EVDRException(msg::kPasswordInvalidCode, msg::kPasswordInvalid);
  FPassword = password;
  FPageSize = static_cast<uint32_t>(Data.FPageSize);
  FPageCountInExtent = static_cast<uint32_t>(Data.FPageCountInExtent);
  FMaxSessionCount = Data.FMaxSessionCount;
}

void TVDRLocalSession::TruncateDatabase() {
  if (TVDRDiskDatabaseData* file = file_data(FDatabaseData)) file->TruncateDatabase();
}

int32_t TVDRLocalSession::GetDBFileConnectionsCount() {
  TVDRDiskDatabaseData* file = file_data(FDatabaseData);
  return file != nullptr ? file->GetDBFileConnectionsCount() : 0;
}

int64_t TVDRLocalSession::DurableCommits() const {
  const TVDRDiskDatabaseData* file = file_data(FDatabaseData);
  return file != nullptr ? file->DurableCommits() : 0;
}

// True means a group was begun and EndSyncGroup has to follow; without a file there is nothing to
// group and the answer is false.
bool TVDRLocalSession::BeginSyncGroup() {
  TVDRDiskDatabaseData* file = file_data(FDatabaseData);
  if (file != nullptr) file->BeginSyncGroup();
  return file != nullptr;
}

void TVDRLocalSession::EndSyncGroup() {
  if (TVDRDiskDatabaseData* file = file_data(FDatabaseData)) file->EndSyncGroup();
}

bool TVDRLocalSession::SetSynced(bool Value) {
  TVDRDiskDatabaseData* file = file_data(FDatabaseData);
  if (file != nullptr) file->SetSynced(Value);
  return file != nullptr;
}

bool TVDRLocalSession::RenameOpenFile(const std::string& NewFileName, bool SyncFolder) {
  // Sessions connecting meanwhile look the file's data up by its name.
  std::lock_guard guard(DBDataList().lock());
  TVDRDiskDatabaseData* file = file_data(FDatabaseData);
  if (file != nullptr) file->RenameOpenFile(NewFileName, SyncFolder);
  return file != nullptr;
}

// Only a database file has a header to tolerate damage in.
bool TVDRLocalSession::GetSuppressDBHeaderErrors() {
  const TVDRDiskDatabaseData* file = file_data(FDatabaseData);
  return file != nullptr && file->GetSuppressDBHeaderErrors();
}

void TVDRLocalSession::SetSuppressDBHeaderErrors(bool Value) {
  if (TVDRDiskDatabaseData* file = file_data(FDatabaseData)) file->SetSuppressDBHeaderErrors(Value);
}

// Creates the file without staying connected: the data is in the list only for the duration of the
// call. An existing match is refused, since its file is in use through that data.
void TVDRLocalSession::CreateDatabase(bool Synced) {
  std::lock_guard guard(DBDataList().lock());
  if (FindDatabaseData() != nullptr)
    throw EVDRException(msg::kDatabaseAlreadyOpenCode, msg::kDatabaseAlreadyOpen);
  TVDRDatabaseData& data = CreateDatabaseData();
  FDatabaseData = &data;
  // Runs on return and on a throw alike. It is declared after the guard and so destroyed before
  // it, which keeps the list locked while the data is removed.
  struct release {
    TVDRLocalSession& session;
    TVDRDatabaseData& data;
    ~release() {
      session.FDatabaseData = nullptr;
      if (data.FreeIfNoSessionsConnected()) DBDataList().remove(data);
    }
  } release_after{*this, data};
  data.CreateDatabase(Synced);
}

// Unlike CreateDatabase, success leaves the session connected to the new data, with no moment in
// between when another session could take the file; only a failure removes the data.
void TVDRLocalSession::CreateAndConnect(bool Synced) {
  std::lock_guard guard(DBDataList().lock());
  if (FindDatabaseData() != nullptr)
    throw EVDRException(msg::kDatabaseAlreadyOpenCode, msg::kDatabaseAlreadyOpen);
  TVDRDatabaseData& data = CreateDatabaseData();
  FDatabaseData = &data;
  try {
    data.CreateAndConnect(*this, Synced);
  } catch (...) {
    FDatabaseData = nullptr;
    if (data.FreeIfNoSessionsConnected()) DBDataList().remove(data);
    throw;
  }
  TakeDataSettings(data);
}

void TVDRLocalSession::GetTablesList(TStrings& List) {
  // Also answers before the session has data: it is found or created here and remembered for later
  // calls, without ConnectSession.
  if (FDatabaseData == nullptr) FDatabaseData = &FindOrCreateDatabaseData();
  FDatabaseData->GetTablesList(List);
}

bool TVDRLocalSession::TableExists(const std::string& TableName) {
  if (FDatabaseData == nullptr) FDatabaseData = &FindOrCreateDatabaseData();
  return FDatabaseData->TableExists(TableName);
}

uint64_t TVDRLocalSession::TableChangeStamp(const std::string& TableName) {
  if (FDatabaseData == nullptr) FDatabaseData = &FindOrCreateDatabaseData();
  return FDatabaseData->TableChangeStamp(TableName);
}

void TVDRLocalSession::CheckInTransaction() const {
  if (!FInTransaction) throw EVDRException(msg::kNotInTransactionCode, msg::kNotInTransaction);
}

void TVDRLocalSession::Commit(bool DoFlushBuffers) {
  CheckInTransaction();
  FDatabaseData->Commit(FSessionID, DoFlushBuffers);
  // Cleared only after the data's commit returned, so a commit that throws leaves the session in
  // its transaction and Rollback can still be called.
  FInTransaction = false;
}

void TVDRLocalSession::Rollback() {
  CheckInTransaction();
  FDatabaseData->Rollback(FSessionID);
  FInTransaction = false;
}

void TVDRLocalSession::FlushBuffers() {
  if (FDatabaseData != nullptr) FDatabaseData->FlushBuffers();
}
