/*
 * Keeps the process-wide list of sessions, finds or opens databases by name within a session, and
 * tracks which session's handle is current. One state object, built on first use, holds the open
 * database data, the engine handle, the session list and one re-entrant session lock. Starting a
 * session other than the default starts the default first, which starts the engine; opening a
 * database starts its session, reuses a component of that name or makes a temporary one, and
 * counts a reference that CloseDatabase gives back. Changes of names and lists move a stamp, by
 * which a remembered look-up can be checked.
 */
#include "engine/access/VDRSession.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "engine/access/VDRAccessConsts.h"
#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRLocalSession.h"
#include "engine/foundation/VDRError.h"
#include "engine/sql/expr/VDRExpression.h"
#include "engine/storage/database/VDRDatabaseData.h"
#include "engine/storage/file/VDRStorageEnv.h"
#include "platform/db/DBTypes.h"
#include "platform/os/RangeLockTable.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

namespace msg = vdr::access_msg;

// Everything the access components keep per process. Members are released
// in reverse order: the sessions go before the database data they use and
// before the engine's handle.
struct access_state {
  access_state() {
    // Database data still listed at the end of the process (a file whose
    // closing failed) closes its files then: what that uses must be made
    // first, so that it is destroyed after this state.
    os::RangeLockTable::instance();
    vdr::storage_env::system();
    auto& engines = vdr::database_data_engines();
    // A factory that is not set is skipped. MEMORY is added before TEMP, and file data can only
    // follow, since the list appends.
    if (engines.create_memory) data.add(engines.create_memory());
    if (engines.create_temporary) data.add(engines.create_temporary());
  }

  vdr::database_data_list data;
  bool engine_initialized = false;
  std::unique_ptr<TVDRSessionComponentManager> engine_handle;
  TVDRSessionComponentManager* current_handle = nullptr;
  std::recursive_mutex session_lock;
  TVDRSessionList sessions;
  bool default_made = false;
};

access_state& state() {
  static access_state s;
  return s;
}

// Starts at 1 and grows by one with each change, so 0 is not met as a stamp short of a 64-bit
// wrap.
std::atomic<uint64_t> names_stamp{1};

// The default session is made on first use of the list, so that it is the
// first session ever added.
access_state& started_state() {
  access_state& s = state();
  if (!s.default_made) {
    // Set before the session is made: its constructor calls Sessions(), which comes back here and
    // must find the flag set, or it would recurse without end.
    s.default_made = true;
    auto session = std::make_unique<TVDRSession>();
    session->SetSessionName("Default");
    s.sessions.AdoptSession(std::move(session));
  }
  return s;
}

}  // namespace

vdr::database_data_list& DBDataList() { return state().data; }
TVDRSessionList& Sessions() { return started_state().sessions; }
// Index 0 is the default session, because started_state adds it before anyone else can reach the
// list. Throws std::out_of_range once the list has been emptied.
TVDRSession& Session() { return Sessions().GetSession(0); }

namespace vdr {

TVDRDatabaseData& database_data_list::add(std::unique_ptr<TVDRDatabaseData> Data) {
  std::lock_guard guard(lock_);
  items_.push_back(std::move(Data));
  return *items_.back();
}

void database_data_list::remove(TVDRDatabaseData& Data) {
  std::lock_guard guard(lock_);
  // Compares by address; data that is not listed leaves the list as it was. The data is destroyed
  // here, with the lock held, so the reference is dead on return.
  std::erase_if(items_, [&](const auto& item) { return item.get() == &Data; });
}

// Frees from the front, one at a time, so the data goes in the order it was added.
database_data_list::~database_data_list() {
  while (!items_.empty()) items_.erase(items_.begin());
}

}  // namespace vdr

// ---------------------------------------------------------------- engine

void InitializeVDREngine() {
  access_state& s = state();
  if (s.engine_initialized) return;
  s.engine_initialized = true;
  // Computed field defaults (such as the current date) are SQL expressions.
  vdr::install_default_value_parser();
  s.engine_handle = std::make_unique<TVDRSessionComponentManager>();
  s.current_handle = s.engine_handle.get();
}

// Clears the current handle only when it is the engine's own; a handle that another session made
// current stays. It has to be cleared before the reset, or it would point to freed memory.
void FinalizeVDREngine() {
  access_state& s = state();
  if (!s.engine_initialized) return;
  s.engine_initialized = false;
  if (s.current_handle == s.engine_handle.get()) s.current_handle = nullptr;
  s.engine_handle.reset();
}

TVDRSession& VDRDefaultSession() { return Session(); }

// Can return nullptr while the engine runs, for instance after the current session's handle was
// closed.
TVDRSessionComponentManager* VDRGetCurrentSession() {
  const access_state& s = state();
  if (!s.engine_initialized) throw EVDRException(msg::kEngineNotInitializedCode, msg::kEngineNotInitialized);
  return s.current_handle;
}

void VDRSetCurrentSession(TVDRSessionComponentManager* Handle) { state().current_handle = Handle; }

std::unique_ptr<TVDRSessionComponentManager> VDRStartSession() {
  return std::make_unique<TVDRSessionComponentManager>();
}

// Takes ownership: the handle is freed with the parameter, so a current handle equal to it is
// cleared first.
void VDRCloseSession(std::unique_ptr<TVDRSessionComponentManager> Handle) {
  if (Handle && state().current_handle == Handle.get()) state().current_handle = nullptr;
}

// ---------------------------------------------------------------- list

void TVDRSessionList::AddSession(TVDRSession& Session) {
  std::lock_guard guard(FLock);
  vdr::database_names_changed();
  // FDefault decides how StartSession works: the default session borrows the engine's handle, the
  // others own theirs.
  if (FSessions.empty()) Session.FDefault = true;
  FSessions.push_back(&Session);
}

// Only ownership changes here; the session has already listed itself in FSessions from its
// constructor.
void TVDRSessionList::AdoptSession(std::unique_ptr<TVDRSession> Session) {
  std::lock_guard guard(FLock);
  FOwnedSessions.push_back(std::move(Session));
}

void TVDRSessionList::RemoveSession(TVDRSession& Session) {
  std::lock_guard guard(FLock);
  vdr::database_names_changed();
  std::erase(FSessions, &Session);
}

// Works from the back so that the default session, at index 0, goes last: closing any other
// session calls Session() to make the default's handle current again.
void TVDRSessionList::CloseAll() {
  std::lock_guard guard(FLock);
  while (!FSessions.empty()) {
    TVDRSession* last = FSessions.back();
    auto owned = std::find_if(FOwnedSessions.begin(), FOwnedSessions.end(),
                              [&](const auto& session) { return session.get() == last; });
    if (owned != FOwnedSessions.end()) {
      // Taken out of FOwnedSessions before it is destroyed, because the destructor calls back into
      // this list. Its RemoveSession call is also what shortens FSessions and lets the loop end.
      std::unique_ptr<TVDRSession> session = std::move(*owned);
      FOwnedSessions.erase(owned);
      session.reset();
    } else {
      last->SetActive(false);
      std::erase(FSessions, last);
    }
  }
}

int TVDRSessionList::GetCount() const {
  std::lock_guard guard(FLock);
  return static_cast<int>(FSessions.size());
}

// A negative index turns into a huge size_t, so at() throws std::out_of_range for it just as for
// one past the end.
TVDRSession& TVDRSessionList::GetSession(int Index) const {
  std::lock_guard guard(FLock);
  return *FSessions.at(static_cast<size_t>(Index));
}

TVDRSession* TVDRSessionList::FindSession(const std::string& SessionName) const {
  if (SessionName.empty()) return &Session();
  std::lock_guard guard(FLock);
  for (TVDRSession* session : FSessions)
    if (SameText(session->SessionName(), SessionName)) return session;
  return nullptr;
}

TVDRSession& TVDRSessionList::GetSessionByName(const std::string& SessionName) const {
  TVDRSession* session = FindSession(SessionName);
  if (session == nullptr) throw EVDRException(msg::kInvalidSessionNameCode, msg::kInvalidSessionName, SessionName);
  return *session;
}

// The lock is held from the search to the adoption, so two threads asking for the same new name
// cannot both make it; FLock is recursive because the calls inside take it again. If activation
// throws, a session made here stays in the list, inactive.
TVDRSession& TVDRSessionList::OpenSession(const std::string& SessionName) {
  std::lock_guard guard(FLock);
  TVDRSession* session = FindSession(SessionName);
  if (session == nullptr) {
    auto made = std::make_unique<TVDRSession>();
    made->SetSessionName(SessionName);
    session = made.get();
    AdoptSession(std::move(made));
  }
  session->SetActive(true);
  return *session;
}

void TVDRSessionList::GetSessionNames(TStrings& List) const {
  std::lock_guard guard(FLock);
  List.BeginUpdate();
  List.Clear();
  for (const TVDRSession* session : FSessions) List.Add(session->SessionName());
  List.EndUpdate();
}

// Matches sessions by handle. The null test matters when there is no current handle: without it,
// the first inactive session would match.
TVDRSession* TVDRSessionList::GetCurrentSession() const {
  std::lock_guard guard(FLock);
  const TVDRSessionComponentManager* current = state().current_handle;
  for (TVDRSession* session : FSessions)
    if (session->FHandle != nullptr && session->FHandle == current) return session;
  return nullptr;
}

// Handle() starts an inactive session, so this call can run OnStartup and start the engine.
void TVDRSessionList::SetCurrentSession(TVDRSession& Value) { VDRSetCurrentSession(Value.Handle()); }

// Hands out the lowest free number, counted from 0. With {true, false, true} it returns 1 and
// marks it taken; with {true, true} it returns 2 and grows the vector. The number is worked out
// before push_back, which invalidates the iterator.
int TVDRSessionList::TakeSessionNumber() {
  std::lock_guard guard(FLock);
  auto free = std::find(FSessionNumbers.begin(), FSessionNumbers.end(), false);
  const int number = static_cast<int>(free - FSessionNumbers.begin());
  if (free == FSessionNumbers.end())
    FSessionNumbers.push_back(true);
  else
    *free = true;
  return number;
}

void TVDRSessionList::ReturnSessionNumber(int Number) {
  std::lock_guard guard(FLock);
  // The range check lets -1, the value of a session without a number, pass without effect.
  if (Number >= 0 && Number < static_cast<int>(FSessionNumbers.size())) FSessionNumbers[Number] = false;
}

// ---------------------------------------------------------------- session

TVDRSession::TVDRSession(const void* AOwner) : FOwner(AOwner) {
  // Checked before the session is listed: if this throws, no destructor runs, and a listed session
  // would leave a dangling pointer behind.
  ValidateAutoSession(false);
  Sessions().AddSession(*this);
}

TVDRSession::~TVDRSession() {
  try {
    SetActive(false);
  } catch (...) {
    // A session that goes away ends whatever its files answer; an explicit
    // Close reports the failure.
  }
  vdr::database_names_changed();
  // Each entry is popped before its component is told, so a RemoveDatabase made in answer finds
  // nothing to erase. The temporary components are freed only afterwards, when FDatabases no
  // longer points to them.
  while (!FDatabases.empty()) {
    TVDRDatabase* database = FDatabases.back();
    FDatabases.pop_back();
    database->SessionRemoved(*this);
  }
  FTemporaryDatabases.clear();
  if (FAutoSessionName) Sessions().ReturnSessionNumber(FSessionNumber);
  Sessions().RemoveSession(*this);
}

void TVDRSession::Error(const std::string& Message) const {
  throw EDatabaseError(FName.empty() ? Message : FName + ": " + Message);
}

void TVDRSession::SetName(const std::string& Value) {
  FName = Value;
  if (FAutoSessionName) UpdateAutoSessionName();
}

void TVDRSession::SetActive(bool Value) {
  if (Value != GetActive()) StartSession(Value);
}

// Starts or ends the session under the process-wide session lock. OnStartup runs before the name
// check, so a handler can still supply a missing name. The handle is set last, so a failed start
// leaves the session inactive.
void TVDRSession::StartSession(bool Value) {
  std::lock_guard guard(state().session_lock);
  if (Value) {
    if (OnStartup) OnStartup(*this);
    if (FSessionName.empty()) Error(msg::kSessionNameMissing);
    // Starting the default session starts the engine, which has to run before any other session
    // gets a handle.
    if (!FDefault) Session().SetActive(true);
    if (FDefault) {
      InitializeVDREngine();
      FHandle = VDRGetCurrentSession();
    } else {
      FOwnHandle = VDRStartSession();
      FHandle = FOwnHandle.get();
    }
    return;
  }
  VDRSetCurrentSession(FHandle);
  // A database whose file fails to close does not keep the others open or
  // the session going: the first failure is reported once all is closed.
  std::exception_ptr failure;
  // Counting down keeps the remaining indexes valid when closing takes an entry out of FDatabases.
  for (int i = DatabaseCount() - 1; i >= 0; --i) {
    TVDRDatabase& database = *FDatabases[static_cast<size_t>(i)];
    try {
      if (database.Temporary() && database.OwnedBySession())
        FreeTemporaryDatabase(database);
      else
        database.Close();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (FDefault) {
    FinalizeVDREngine();
  } else {
    VDRCloseSession(std::move(FOwnHandle));
    TVDRSession& default_session = Session();
    // The default session becomes current again; if it is inactive its handle is null, and so is
    // the current one.
    VDRSetCurrentSession(default_session.FHandle);
  }
  // Cleared before the failure is rethrown, so the session counts as inactive even when a database
  // failed to close.
  FHandle = nullptr;
  if (failure) std::rethrow_exception(failure);
}

// Turning it on takes a number and derives the name from it; turning it off gives the number back
// but keeps the last name. Both need an inactive session.
void TVDRSession::SetAutoSessionName(bool Value) {
  if (Value == FAutoSessionName) return;
  if (GetActive()) Error(msg::kSessionActive);
  if (Value) {
    ValidateAutoSession(true);
    std::lock_guard guard(state().session_lock);
    FSessionNumber = Sessions().TakeSessionNumber();
    FAutoSessionName = true;
    UpdateAutoSessionName();
  } else {
    std::lock_guard guard(state().session_lock);
    Sessions().ReturnSessionNumber(FSessionNumber);
    FSessionNumber = -1;
    FAutoSessionName = false;
  }
}

// Builds the name from FName and the number plus one: "Main" with number 0 gives "Main_1". The
// flag lets SetSessionName accept a change it otherwise refuses under automatic naming, and is
// reset on failure too.
void TVDRSession::UpdateAutoSessionName() {
  FUpdatingAutoSessionName = true;
  try {
    SetSessionName(Format("%s_%d", {FName, FSessionNumber + 1}));
  } catch (...) {
    FUpdatingAutoSessionName = false;
    throw;
  }
  FUpdatingAutoSessionName = false;
  SetSessionNames();
}

// Database components of the same owner follow this session's name.
void TVDRSession::SetSessionNames() {
  if (FOwner == nullptr) return;
  for (int s = 0; s < Sessions().GetCount(); ++s) {
    TVDRSession& session = Sessions().GetSession(s);
    // Counts down so that a component leaving this session's list when renamed does not make the
    // loop skip another.
    for (int i = session.DatabaseCount() - 1; i >= 0; --i) {
      TVDRDatabase& database = session.Databases(i);
      if (database.Owner() == FOwner && !SameText(database.SessionName(), FSessionName))
        database.SetSessionName(FSessionName);
    }
  }
}

// Sessions without an owner are not checked. When automatic naming is being turned on, any other
// session of the same owner is an error; when a session is being made, only one that already names
// itself automatically is.
void TVDRSession::ValidateAutoSession(bool Enabling) const {
  if (FOwner == nullptr) return;
  TVDRSessionList& list = Sessions();
  for (int i = 0; i < list.GetCount(); ++i) {
    const TVDRSession& other = list.GetSession(i);
    if (&other == this || other.FOwner != FOwner) continue;
    if (Enabling) Error(msg::kAutoSessionExclusive);
    if (other.FAutoSessionName) Error(Format(msg::kAutoSessionExists, {other.FName}));
  }
}

void TVDRSession::SetSessionName(const std::string& Value) {
  if (FAutoSessionName && !FUpdatingAutoSessionName) Error(msg::kAutoSessionActive);
  if (GetActive()) Error(msg::kSessionActive);
  // An empty name skips the search, since FindSession would answer it with the default session. It
  // is accepted here, but StartSession refuses to start under it. Finding this session itself is
  // no duplicate, so a name can change its case.
  if (!Value.empty()) {
    const TVDRSession* other = Sessions().FindSession(Value);
    if (other != nullptr && other != this) Error(Format(msg::kDuplicateSessionName, {Value}));
  }
  FSessionName = Value;
  vdr::database_names_changed();
}

TVDRSessionComponentManager* TVDRSession::Handle() {
  MakeCurrent();
  return FHandle;
}

void TVDRSession::MakeCurrent() {
  if (FHandle != nullptr)
    VDRSetCurrentSession(FHandle);
  else
    SetActive(true);
}

// Takes the one lock shared by all sessions, then readies this one. On failure it unlocks by hand:
// a session_lock guard whose constructor throws never runs its destructor.
void TVDRSession::LockSession() {
  state().session_lock.lock();
  try {
    MakeCurrent();
  } catch (...) {
    state().session_lock.unlock();
    throw;
  }
}

void TVDRSession::UnlockSession() { state().session_lock.unlock(); }

// Components without a name are passed over unless they are temporary, so one made by opening an
// empty name can be found again.
TVDRDatabase* TVDRSession::FindDatabase(const std::string& DatabaseName) {
  vdr::session_lock guard(*this);
  for (TVDRDatabase* database : FDatabases)
    if ((!database->DatabaseName().empty() || database->Temporary()) && SameText(database->DatabaseName(), DatabaseName))
      return database;
  return nullptr;
}

// A component of the same owner that shares its handle comes first; failing that, the plain search
// applies, which looks at neither owner nor sharing.
TVDRDatabase* TVDRSession::DoFindDatabase(const std::string& DatabaseName, const void* AOwner) {
  vdr::session_lock guard(*this);
  if (AOwner != nullptr)
    for (TVDRDatabase* database : FDatabases)
      if (database->Owner() == AOwner && database->HandleShared() && SameText(database->DatabaseName(), DatabaseName))
        return database;
  return FindDatabase(DatabaseName);
}

TVDRDatabase& TVDRSession::DoOpenDatabase(const std::string& DatabaseName, const void* AOwner) {
  vdr::session_lock guard(*this);
  TVDRDatabase* database = DoFindDatabase(DatabaseName, AOwner);
  TVDRDatabase* made = nullptr;
  if (database == nullptr) {
    auto temporary = std::make_unique<TVDRDatabase>(*this);
    temporary->SetDatabaseName(DatabaseName);
    temporary->SetKeepConnection(FKeepConnections);
    temporary->SetTemporary(true);
    temporary->SetSilentMode(true);
    temporary->MarkOwnedBySession();
    // Remembers that the component was made by this call, so a failed open frees it but leaves one
    // that existed before alone. The mark set above is needed for that, as FreeTemporaryDatabase
    // ignores components without it.
    made = database = temporary.get();
    FTemporaryDatabases.push_back(std::move(temporary));
  }
  try {
    database->Open();
  } catch (...) {
    if (made != nullptr)
      FreeTemporaryDatabase(*made);
    throw;
  }
  // Counted only after a successful open; each success needs one CloseDatabase.
  database->AddReference();
  return *database;
}

TVDRDatabase* TVDRSession::ReopenDatabase(TVDRDatabase& Database, uint64_t Stamp) {
  // Components are freed and renamed under this lock's protection as far
  // as the session's own look-ups are: the stamp is checked under it.
  // The session lock is this very lock (LockSession takes it): taking it
  // again would only count it up and down once more.
  std::lock_guard names(state().session_lock);
  // The stamp must be compared first: if it has moved, the component may be gone, and the
  // short-circuit keeps Database from being touched.
  if (Stamp != vdr::database_names_stamp() || Database.Session() == nullptr) return nullptr;
  Database.Session()->MakeCurrent();
  Database.Open();
  Database.AddReference();
  return &Database;
}

// Closes at the last reference, and then only if the connection is not to be kept. After two
// opens, the first call takes the count from 2 to 1 and returns. A count already at 0 is not
// lowered, but the component is still closed.
void TVDRSession::CloseDatabase(TVDRDatabase& Database) {
  if (Database.RefCount() > 0) Database.ReleaseReference();
  if (Database.RefCount() != 0 || Database.KeepConnection()) return;
  if (Database.Temporary())
    FreeTemporaryDatabase(Database);
  else
    Database.Close();
}

// Erasing the owning pointer destroys the component, so the caller's reference is dead afterwards.
void TVDRSession::FreeTemporaryDatabase(TVDRDatabase& Database) {
  if (!Database.OwnedBySession()) return;
  TVDRDatabase* target = &Database;
  std::erase_if(FTemporaryDatabases, [&](const auto& owned) { return owned.get() == target; });
}

// Frees the temporary components that were kept open with no references left; those still in use
// stay.
void TVDRSession::DropConnections() {
  for (int i = DatabaseCount() - 1; i >= 0; --i) {
    TVDRDatabase* database = FDatabases[static_cast<size_t>(i)];
    if (database->Temporary() && database->RefCount() == 0) FreeTemporaryDatabase(*database);
  }
}

// Only looks: it neither opens a database nor counts a reference, and gives nullptr unless a
// matching component is connected and shares its handle.
TVDRBaseSession* TVDRSession::FindDatabaseHandle(const std::string& DatabaseName) {
  for (TVDRDatabase* database : FDatabases)
    if (database->Connected() && database->HandleShared() && SameText(database->DatabaseName(), DatabaseName))
      return database->Handle();
  return nullptr;
}

void TVDRSession::GetDatabaseNames(TStrings& List) {
  TStringList names;
  names.SetSorted(true);
  // Several components can bear the same name; it is listed once.
  names.Duplicates = dupIgnore;
  for (const TVDRDatabase* database : FDatabases) names.Add(database->DatabaseName());
  List.Assign(names);
}

// An empty database name just clears the list. The nested handlers give back the database
// reference and end the list update on failure as well.
void TVDRSession::GetTableNames(const std::string& DatabaseName, TStrings& List) {
  List.BeginUpdate();
  List.Clear();
  try {
    if (!DatabaseName.empty()) {
      TVDRDatabase& database = OpenDatabase(DatabaseName);
      try {
        database.Handle()->GetTablesList(List);
      } catch (...) {
        CloseDatabase(database);
        throw;
      }
      CloseDatabase(database);
    }
  } catch (...) {
    List.EndUpdate();
    throw;
  }
  List.EndUpdate();
}

uint64_t TVDRSession::TableChangeStamp(const std::string& DatabaseName, const std::string& TableName) {
  TVDRDatabase& database = OpenDatabase(DatabaseName);
  uint64_t stamp = 0;
  try {
    stamp = database.Handle()->TableChangeStamp(TableName);
  } catch (...) {
    // Gives the reference back on failure too; otherwise the count would never reach 0 and the
    // database would stay open.
    CloseDatabase(database);
    throw;
  }
  CloseDatabase(database);
  return stamp;
}

void TVDRSession::AddDatabase(TVDRDatabase& Database) {
  FDatabases.push_back(&Database);
  vdr::database_names_changed();
  DBNotification(dbAdd, &Database);
}

void TVDRSession::RemoveDatabase(TVDRDatabase& Database) {
  {
    // Erasing and moving the stamp under the lock pairs with ReopenDatabase, which compares the
    // stamp under the same lock. The block ends before the notification, so this function does not
    // hold the lock while the handler runs.
    std::lock_guard guard(state().session_lock);
    std::erase(FDatabases, &Database);
    vdr::database_names_changed();
  }
  DBNotification(dbRemove, &Database);
}

void TVDRSession::DBNotification(TVDRDatabaseEvent DBEvent, const void* Param) {
  if (OnDBNotify) OnDBNotify(DBEvent, Param);
}

uint64_t vdr::database_names_stamp() { return names_stamp.load(std::memory_order_acquire); }

// The release here pairs with the acquire in database_names_stamp: a thread that reads the new
// stamp also sees what was written before it moved.
void vdr::database_names_changed() { names_stamp.fetch_add(1, std::memory_order_acq_rel); }
