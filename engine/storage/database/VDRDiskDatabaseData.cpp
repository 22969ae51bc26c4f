#include "engine/storage/database/VDRDiskDatabaseData.h"

#include <algorithm>

#include "engine/foundation/VDRError.h"
#include "engine/storage/database/VDRBaseSession.h"
#include "engine/storage/file/VDRDatabaseFile.h"
#include "engine/storage/file/VDRSystemFiles.h"
#include "engine/storage/file/VDRTableLocks.h"
#include "engine/storage/pages/VDRDatabaseFreeSpaceManager.h"
#include "engine/storage/pages/VDRDiskPageManager.h"
#include "engine/storage/tables/VDRCursor.h"
#include "engine/storage/tables/VDRDiskTableData.h"
#include "engine/storage/tables/VDRTableData.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {
constexpr int32_t kTablesTries = 200;
constexpr int32_t kTablesDelayMS = 20;

// Another process may have changed the list since it was read: a change
// is made to the list as the file holds it now (under the table-list lock
// the caller holds), so that saving it keeps the other process's tables.
TVDRTableListFile& Current(TVDRTableListFile& List, bool MultiUser) {
  if (MultiUser) List.Load();
  return List;
}

// A stored name in ASCII reads the same in both code pages: comparing it as
// it is spares a converted copy of every name of the list per look-up.
bool SameStoredName(const std::string& Stored, const std::string& Name) {
  // A new company asks for each table among all made before it: most names
  // differ in their first letter, which both encodings spell alike in ASCII.
  if (!Stored.empty() && !Name.empty() && rtl::ascii_unlike(Stored[0], Name[0])) return false;
  return rtl::all_ascii(Stored) ? AnsiSameText(Stored, Name) : AnsiSameText(rtl::cp1252_to_utf8(Stored), Name);
}
}  // namespace

TVDRDiskDatabaseData::TVDRDiskDatabaseData(vdr::storage_env& Env) : FEnv(Env) {}

TVDRDiskDatabaseData::~TVDRDiskDatabaseData() {
  try {
    CloseDatabase();
  } catch (...) {
  }
}

void TVDRDiskDatabaseData::FreeFiles() {
  FSystemDir.reset();
  FTableListFile.reset();
  FActiveSessionsFile.reset();
  FTableLockManager.reset();
}

void TVDRDiskDatabaseData::OpenDatabase(TVDRBaseSession& Session, bool Exclusive, bool& RepairNeeded) {
  vdr::lock_scope guard(*this);
  FReadOnlyAsked = FReadOnly;
  try {
    FDiskPageManager = std::make_unique<TVDRDiskPageManager>(FEnv);
    FPageManager = FDiskPageManager.get();
    bool multiUser = Session.FMultiUser;
    bool readOnly = FReadOnly;
    FDiskPageManager->OpenDatabase(FDatabaseName, &FPassword, readOnly, RepairNeeded, Exclusive, multiUser);
    FReadOnly = readOnly;
    FMultiUser = multiUser;
    OpenSystemFiles();
  } catch (...) {
    CloseDatabase();
    throw;
  }
}

void TVDRDiskDatabaseData::OpenSystemFiles() {
  FPassword = FDiskPageManager->GetPassword();
  FPageSize = FDiskPageManager->GetDbHeader().PageSize;
  FPageCountInExtent = FDiskPageManager->GetDbHeader().PageCountInExtent;
  FSystemDir = std::make_unique<TVDRSystemDirectory>(*FDiskPageManager);
  FSystemDir->LoadDirectory();
  FActiveSessionsFile = std::make_unique<TVDRActiveSessionsFile>(*FDiskPageManager);
  FActiveSessionsFile->OpenFile(FSystemDir->GetFileFirstPageNo(dbftActiveSessionsList));
  FMaxSessionCount = FActiveSessionsFile->MaxSessionCount();
  FTableListFile = std::make_unique<TVDRTableListFile>(*FDiskPageManager);
  FTableListFile->OpenFile(FSystemDir->GetFileFirstPageNo(dbftTablesList));
  FTableListFile->Load();
  FTableLockManager = std::make_unique<TVDRDatabaseTableLockManager>(*FDiskPageManager, FMaxSessionCount);
}

void TVDRDiskDatabaseData::CloseDatabase() {
  vdr::lock_scope guard(*this);
  // Definitions kept of closed tables belong to this opening of the file.
  std::erase_if(FTableDataList, [](const auto& table) { return table->FCursorList.empty(); });
  FreeFiles();
  FPageManager = nullptr;
  FSingleUserConnected = false;
  if (!FDiskPageManager) return;
  // Read-only because of another process lasts as long as this opening.
  FReadOnly = FReadOnlyAsked;
  FDiskPageManager->CloseDatabase();
  FDiskPageManager.reset();
}

void TVDRDiskDatabaseData::CreateDatabase(bool Synced) {
  vdr::lock_scope guard(*this);
  MakeFile(Synced);
  CloseDatabase();
}

// The system files are taken up as an opening takes them, from the pages
// the making left in memory: closing the new file and opening it again
// would only read back what was just written.
void TVDRDiskDatabaseData::CreateAndConnect(TVDRBaseSession& Session, bool Synced) {
  vdr::lock_scope guard(*this);
  MakeFile(Synced);
  // A file opened read-only is opened as it is on the disk.
  if (FReadOnly) {
    CloseDatabase();
    ConnectSession(Session);
    return;
  }
  try {
    FreeFiles();
    FReadOnlyAsked = FReadOnly;
    bool multiUser = Session.FMultiUser;
    FDiskPageManager->ContinueMadeAsOpened(Session.FExclusive, multiUser);
    FPageManager = FDiskPageManager.get();
    FMultiUser = multiUser;
    OpenSystemFiles();
  } catch (...) {
    CloseDatabase();
    throw;
  }
  Session.FRepairNeeded = false;
  Session.FMultiUser = FMultiUser;
  ConnectSession(Session);
}

void TVDRDiskDatabaseData::MakeFile(bool Synced) {
  bool created = false;
  try {
    FDiskPageManager = std::make_unique<TVDRDiskPageManager>(FEnv);
    FDiskPageManager->CreateAndOpenDatabase(FDatabaseName, &FPassword, FPageSize, FPageCountInExtent, Synced);
    created = true;
    FSystemDir = std::make_unique<TVDRSystemDirectory>(*FDiskPageManager);
    FSystemDir->CreateDirectory();
    FActiveSessionsFile = std::make_unique<TVDRActiveSessionsFile>(*FDiskPageManager);
    const int32_t sessionsPage = FActiveSessionsFile->CreateFile(FMaxSessionCount);
    FTableListFile = std::make_unique<TVDRTableListFile>(*FDiskPageManager);
    const int32_t tablesPage = FTableListFile->CreateFile();
    FSystemDir->CreateFile(dbftActiveSessionsList, sessionsPage);
    FSystemDir->CreateFile(dbftTablesList, tablesPage);
    FSystemDir->SaveDirectory();
    FDiskPageManager->ApplyChanges(TVDRDiskPageManager::kEngineSessionID);
  } catch (...) {
    CloseDatabase();
    // A file that never got its system files is no database: it goes again.
    if (created) {
      try {
        FEnv.remove(FDatabaseName);
      } catch (...) {
      }
    }
    throw;
  }
}

void TVDRDiskDatabaseData::ConnectSession(TVDRBaseSession& Session) {
  vdr::lock_scope guard(*this);
  if (!FDiskPageManager) {
    bool repairNeeded = false;
    OpenDatabase(Session, Session.FExclusive, repairNeeded);
    Session.FRepairNeeded = repairNeeded;
    Session.FMultiUser = FMultiUser;
  }
  try {
    if (Session.FMultiUser != FMultiUser)
      throw EVDRException(20235, "Cannot open database in multi-user and signle-user mode at the same time");
    if (FMultiUser) {
      Session.FSessionID = FActiveSessionsFile->MultiUserConnect();
    } else {
      Session.FSessionID = 0;
      if (FSessionList.empty() && !FSingleUserConnected) {
        FSingleUserConnected = FActiveSessionsFile->SingleUserConnect();
        if (!FSingleUserConnected) FReadOnly = true;
      }
    }
  } catch (...) {
    // A refused first session leaves the file closed as it found it.
    if (FSessionList.empty()) CloseDatabase();
    throw;
  }
  Session.FReadOnly = Session.FReadOnly || FReadOnly || FDiskPageManager->IsReadOnly();
  FSessionList.push_back(&Session);
}

void TVDRDiskDatabaseData::DisconnectSession(TVDRBaseSession& Session) {
  vdr::lock_scope guard(*this);
  if (std::find(FSessionList.begin(), FSessionList.end(), &Session) == FSessionList.end()) return;
  const bool last = FSessionList.size() == 1;
  if (FActiveSessionsFile) {
    if (FMultiUser) {
      FActiveSessionsFile->MultiUserDisconnect(Session.FSessionID);
    } else if (last && FSingleUserConnected) {
      FActiveSessionsFile->SingleUserDisconnect();
      FSingleUserConnected = false;
    }
  }
  std::erase(FSessionList, &Session);
  if (!last) return;
  if (Session.FInTransaction) Session.Rollback();
  CloseOpenCursors();
  CloseDatabase();
}

bool TVDRDiskDatabaseData::FreeIfNoSessionsConnected() {
  vdr::lock_scope guard(*this);
  return FSessionList.empty();
}

TVDRTableListFile& TVDRDiskDatabaseData::TableList(int32_t ErrorCode) const {
  if (!FTableListFile) throw EVDRException(ErrorCode, "Pointer is nil");
  return *FTableListFile;
}

// Every statement sees the tables other processes made, dropped or renamed
// since: the list is read again when its first page moved on in the file.
TVDRTableListFile& TVDRDiskDatabaseData::CurrentTableList(int32_t ErrorCode) const {
  TVDRTableListFile& list = TableList(ErrorCode);
  if (FMultiUser && list.ChangedInFile()) list.Load();
  return list;
}

void TVDRDiskDatabaseData::GetTablesList(TStrings& List) {
  vdr::lock_scope guard(*this);
  std::vector<std::string> names;
  CurrentTableList(20129).GetTablesList(names);
  for (const std::string& name : names) List.Add(rtl::cp1252_to_utf8(name));
}

// Every table a company opens or makes is asked for first: listing all
// tables for each would read and parse the list each time.
bool TVDRDiskDatabaseData::TableExists(const std::string& TableName) {
  vdr::lock_scope guard(*this);
  const std::vector<TVDRTableListItem>& items = CurrentTableList(20129).Items();
  if (rtl::all_ascii(TableName)) {
    // No character beyond ASCII of either code page folds onto an ASCII
    // one: an ASCII name is only the stored name of as many ASCII bytes
    // that differ from it at most in case, told apart mostly by length.
    return std::ranges::any_of(items, [&](const TVDRTableListItem& entry) {
      return entry.TableName.size() == TableName.size() &&
             rtl::ascii_same_prefix(entry.TableName, TableName) == TableName.size();
    });
  }
  return std::ranges::any_of(items,
                             [&](const TVDRTableListItem& entry) { return SameStoredName(entry.TableName, TableName); });
}

std::unique_ptr<TVDRTableData> TVDRDiskDatabaseData::CreateTableData(TVDRCursor& Cursor) {
  return std::make_unique<TVDRDiskTableData>(this, Cursor.FTableName);
}

int32_t TVDRDiskDatabaseData::GetNewObjectId() {
  vdr::lock_scope guard(*this);
  if (!FDiskPageManager) throw EVDRException(30399, "Error - database file is not opened.");
  return FDiskPageManager->GetNextObjectID();
}

void TVDRDiskDatabaseData::AddTable(int32_t TableID, const std::string& TableName, int32_t MetadataFilePageNo,
                                    int32_t MostUpdatedFilePageNo, int32_t LocksFilePageNo) {
  vdr::lock_scope guard(*this);
  TVDRTableListFile& list = Current(TableList(20129), FMultiUser);
  list.AddTable(TableID, rtl::utf8_to_cp1252(TableName), MetadataFilePageNo, MostUpdatedFilePageNo, LocksFilePageNo);
  list.Save();
}

void TVDRDiskDatabaseData::OpenTable(const std::string& TableName, table_list_entry& Entry) {
  vdr::lock_scope guard(*this);
  TVDRTableListFile& list = CurrentTableList(20129);
  // Every statement opens its tables again: the name is converted and
  // searched only when the list changed since this entry was found.
  if (Entry.ListStamp == list.Stamp() && Entry.TableName == TableName) return;
  Entry.ListStamp = 0;
  const std::string name = rtl::utf8_to_cp1252(TableName);
  // A table another process made since the list was read is looked up in
  // the list as the file holds it now.
  if (FMultiUser && !list.TableExists(name)) list.Load();
  list.OpenTable(name, Entry.TableID, Entry.MetadataFilePageNo, Entry.MostUpdatedFilePageNo, Entry.LocksFilePageNo);
  Entry.TableName = TableName;
  Entry.ListStamp = list.Stamp();
}

void TVDRDiskDatabaseData::RemoveTable(const std::string& TableName) {
  vdr::lock_scope guard(*this);
  TVDRTableListFile& list = Current(TableList(20130), FMultiUser);
  list.RemoveTable(rtl::utf8_to_cp1252(TableName));
  list.Save();
}

void TVDRDiskDatabaseData::RenameTable(const std::string& TableName, const std::string& NewTableName) {
  vdr::lock_scope guard(*this);
  TVDRTableListFile& list = Current(TableList(20131), FMultiUser);
  list.RenameTable(rtl::utf8_to_cp1252(TableName), rtl::utf8_to_cp1252(NewTableName));
  list.Save();
}

void TVDRDiskDatabaseData::LockTables() {
  TVDRDiskPageManager* manager = FDiskPageManager.get();
  if (manager == nullptr ||
      !TryUsingTimeOut(FEnv, [manager] { return manager->LockTables(); }, kTablesTries, kTablesDelayMS))
    throw EVDRException(20210, "Database tables are locked");
}

void TVDRDiskDatabaseData::UnlockTables() {
  if (!FDiskPageManager || !FDiskPageManager->UnlockTables())
    throw EVDRException(20211, "Cannot unlock database tables");
}

void TVDRDiskDatabaseData::ReleaseTables() noexcept {
  try {
    UnlockTables();
  } catch (const EVDRException&) {
  }
}

void TVDRDiskDatabaseData::TruncateDatabase() {
  if (FDiskPageManager) FDiskPageManager->TruncateDatabase();
}

int32_t TVDRDiskDatabaseData::GetDBFileConnectionsCount() {
  if (!FActiveSessionsFile) return 0;
  return FActiveSessionsFile->GetDBFileConnectionsCount();
}

bool TVDRDiskDatabaseData::GetEncrypted() const { return FDiskPageManager && FDiskPageManager->GetEncrypted(); }

bool TVDRDiskDatabaseData::GetSuppressDBHeaderErrors() const {
  return FDiskPageManager && FDiskPageManager->FreeSpaceManager() &&
         FDiskPageManager->FreeSpaceManager()->FSuppressDBHeaderErrors;
}

void TVDRDiskDatabaseData::SetSuppressDBHeaderErrors(bool Value) {
  if (FDiskPageManager && FDiskPageManager->FreeSpaceManager())
    FDiskPageManager->FreeSpaceManager()->FSuppressDBHeaderErrors = Value;
}

void TVDRDiskDatabaseData::Commit(int32_t SessionID, bool) {
  vdr::lock_scope guard(*this);
  if (!FDiskPageManager) return;
  if (FMultiUser && !FTableLockManager->AddRWLocksBeforeCommit(SessionID))
    throw EVDRException(20233, "Cannot commit changes. Locks of modified tables failed");
  // Every commit is synced before it returns: the flush asked for adds
  // nothing, and a flush failing after the commit would report a durable
  // commit as failed.
  FDiskPageManager->ApplyChanges(SessionID);
  if (FMultiUser) FTableLockManager->ClearTransactionLocks(SessionID);
}

void TVDRDiskDatabaseData::CommitEngineWork() {
  vdr::lock_scope guard(*this);
  if (!FDiskPageManager) throw EVDRException(20129, "Pointer is nil");
  try {
    FDiskPageManager->ApplyChanges(TVDRDiskPageManager::kEngineSessionID);
  } catch (...) {
    try {
      FDiskPageManager->CancelChanges(TVDRDiskPageManager::kEngineSessionID);
      if (FTableListFile) FTableListFile->Load();
    } catch (...) {
      // The refusal is the error to report.
    }
    throw;
  }
}

void TVDRDiskDatabaseData::Rollback(int32_t SessionID) {
  vdr::lock_scope guard(*this);
  if (FMultiUser && FTableLockManager) FTableLockManager->ClearTransactionLocks(SessionID);
  if (FDiskPageManager) FDiskPageManager->CancelChanges(SessionID);
  for (const auto& table : FTableDataList) table->Rollback(SessionID);
}

int64_t TVDRDiskDatabaseData::DurableCommits() const {
  return FDiskPageManager ? FDiskPageManager->DurableCommits() : 0;
}

void TVDRDiskDatabaseData::BeginSyncGroup() {
  vdr::lock_scope guard(*this);
  if (!FDiskPageManager) throw EVDRException(20129, "Pointer is nil");
  FDiskPageManager->BeginSyncGroup();
}

void TVDRDiskDatabaseData::EndSyncGroup() {
  vdr::lock_scope guard(*this);
  if (FDiskPageManager) FDiskPageManager->EndSyncGroup();
}

void TVDRDiskDatabaseData::SetSynced(bool Value) {
  vdr::lock_scope guard(*this);
  if (!FDiskPageManager) throw EVDRException(20129, "Pointer is nil");
  FDiskPageManager->SetSynced(Value);
}

void TVDRDiskDatabaseData::RenameOpenFile(const std::string& NewFileName, bool SyncFolder) {
  vdr::lock_scope guard(*this);
  if (!FDiskPageManager) throw EVDRException(20129, "Pointer is nil");
  // Another session would look for the file under the name it knows.
  if (FSessionList.size() != 1)
    throw EVDRException(30378, "Cannot rename file '%s' to '%s' ErrorCode:%d. ErrorMessage: %s", FDatabaseName,
                        NewFileName, 0, "other sessions use the file");
  FDiskPageManager->DatabaseFile().RenameOpenFile(NewFileName, SyncFolder);
  FDatabaseName = NewFileName;
  FSessionList.front()->FDatabaseFileName = NewFileName;
}

void TVDRDiskDatabaseData::FlushBuffers() {
  vdr::lock_scope guard(*this);
  if (!FDiskPageManager) return;
  // What waits to be written goes first, so that the sync covers it.
  if (!FDiskPageManager->IsReadOnly()) FDiskPageManager->DatabaseFile().Settle();
  FDiskPageManager->DatabaseFile().FlushFileBuffers();
}
