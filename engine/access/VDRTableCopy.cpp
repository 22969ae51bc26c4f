// Operations of the table component that move records between tables:
// restructure, copy, import and export, and the events they report through.

#include <filesystem>
#include <system_error>

#include "engine/access/VDRLocalEngine.h"
#include "engine/access/VDRRestructureRecovery.h"
#include "engine/access/VDRSession.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/storage/tables/VDRCursor.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

// The native error that RestructureTable looks for when creating the new version fails; it then
// raises kRestructureInTransaction instead.
constexpr int32_t kCreateInTransaction = 20182;
constexpr int32_t kRestructureInTransaction = 20180;
constexpr int32_t kNoFieldObject = 20297;
constexpr int32_t kCopyIntoItself = 30447;
constexpr int32_t kTableExistsInFile = 30448;
constexpr int32_t kTableExistsInMemory = 10515;
constexpr int32_t kCreateTableFailed = 30450;
constexpr const char* kInTransaction = "Cannot perform '%s' operation on a database in a transaction";
constexpr const char* kPrimaryIndexName = "idxPrimaryKey";

bool is_memory(const std::string& Name) { return SameText(Name, "MEMORY"); }

// Tells whether two paths lead to one file. An empty path matches nothing. The equivalence test
// needs files that exist, so the fallback compares normalised paths, which also works for a file
// not there yet. The error_code overloads keep file system errors from being thrown.
bool same_file(const std::string& A, const std::string& B) {
  if (A.empty() || B.empty()) return false;
  std::error_code error;
  if (std::filesystem::equivalent(A, B, error)) return true;
  return std::filesystem::weakly_canonical(A, error) == std::filesystem::weakly_canonical(B, error);
}

// Raises Code with Text, or with IgnoreErrors logs it and answers false.
bool refuse(int32_t Code, const std::string& Text, bool IgnoreErrors, std::string& Log) {
  if (!IgnoreErrors) throw EVDRException(Code, Text);
  Log += Text;
  return false;
}

// Replaces the definitions in Dest and carries over name, type, size and the required flag only.
void copy_field_defs(const TFieldDefs& Source, TFieldDefs& Dest) {
  Dest.Clear();
  for (const TFieldDef& def : Source) Dest.Add(def.Name(), def.DataType(), def.Size(), def.Required());
}

}  // namespace

// ---------------------------------------------------------------- events

bool TVDRTable::DefaultProgressAllowed() const {
  // Temporary tables never show the built-in progress. While FDatabase is unset the database is
  // looked up through the session, and without one the answer is no.
  if (FTemporary) return false;
  const TVDRDatabase* database = FDatabase;
  if (database == nullptr)
    if (TVDRSession* session = Sessions().FindSession(SessionName())) database = session->FindDatabase(DatabaseName());
  // A component the session made for the dataset is silent.
  return database != nullptr && !database->SilentMode();
}

// A handler takes the place of the built-in progress display. Only this opening step asks
// DefaultProgressAllowed; InternalProgress and InternalAfter pass their calls to FProgress
// regardless, so it has to cope with them without a preceding begin.
void TVDRTable::InternalBefore(const TVDRNotifyEvent& Event, const void* Sender, const char* Text) {
  if (Event)
    Event(Sender);
  else if (DefaultProgressAllowed())
    FProgress.begin(Text, false);
}

void TVDRTable::InternalProgress(const TVDRProgressEvent& Event, const void* Sender, int32_t PercentDone,
                                 bool& Continue) {
  if (Event)
    Event(Sender, PercentDone, Continue);
  else
    FProgress.progress(PercentDone, Continue, false);
}

void TVDRTable::InternalAfter(const TVDRNotifyEvent& Event, const void* Sender) {
  if (Event)
    Event(Sender);
  else
    FProgress.end();
}

// The sibling shares session, database and temporary state with this table but is neither opened
// nor created. The caller owns it.
std::unique_ptr<TVDRTable> TVDRTable::NewSiblingTable(const std::string& Name) const {
  auto table = std::make_unique<TVDRTable>();
  table->SetSessionName(SessionName());
  table->SetDatabaseName(DatabaseName());
  table->FTemporary = FTemporary;
  table->SetTableName(Name);
  return table;
}

// ---------------------------------------------------------------- restructure

std::string TVDRTable::StoredTableName() {
  // The caller's spelling is the fallback when no listed name matches. With FTableName "orders"
  // and a listed "Orders", the result is "Orders".
  std::string stored = FTableName;
  WithTableCursor(false, [&](TVDRLocalCursor&) {
    TStringList list;
    FDatabase->GetTablesList(list);
    for (int i = 0; i < list.Count(); ++i)
      if (SameText(list[i], FTableName)) stored = list[i];
  });
  return stored;
}

// Drops the new version first, then gives the old one its name back. FTableName still equal to
// Name means the table was never renamed, so there is nothing more to undo. At the end FTableName
// returns to the caller's spelling, while the database keeps StoredName.
void TVDRTable::UndoRestructure(TVDRTable& Fresh, const std::string& Name, const std::string& StoredName) {
  if (Fresh.Exists()) Fresh.DeleteTable();
  if (FTableName == Name) return;
  RenameTable(StoredName);
  FTableName = Name;
}

// Drops the log, so a caller learns from false that the restructure failed but not why.
bool TVDRTable::RestructureTable() {
  std::string log;
  return RestructureTable(log);
}

// The new version is built beside the table, so that definitions the
// engine refuses leave the table as it was; the names of both versions tell
// the next open how far a killed restructure came (VDRRestructureRecovery.h).
bool TVDRTable::RestructureTable(std::string& Log) {
  CheckInactive();
  CheckBlankTableName();
  bool proceed = true;
  const std::string name = FTableName;
  // Put back under the name as the database spells it, whatever the caller wrote.
  const std::string stored_name = StoredTableName();
  // Both versions carry the same generated part in their names, which ties the new one to the old
  // one.
  const std::string guid = GetTemporaryName("");
  std::unique_ptr<TVDRTable> fresh =
      NewSiblingTable(vdr::restructure_name(vdr::kRestructureNewPrefix, stored_name, guid));
  fresh->AdvFieldDefs().Assign(RestructureFieldDefs());
  fresh->AdvIndexDefs().Assign(FRestructureIndexDefs, false);
  try {
    fresh->CreateTable();
  } catch (const std::exception& e) {
    // A refusal because of an open transaction is raised as an exception under the restructure's
    // own code. Other creation errors are logged, undone and answered with false.
    const auto* engine = dynamic_cast<const EVDRException*>(&e);
    const bool in_transaction = engine != nullptr && engine->NativeError() == kCreateInTransaction;
    Log += Format("Error restructuring table. Cannot create table due to error: %s\r\n", {std::string(e.what())});
    if (in_transaction) throw EVDRException(kRestructureInTransaction, kInTransaction, "RestructureTable");
    UndoRestructure(*fresh, name, stored_name);
    return false;
  }
  bool before_fired = false;
  bool old_dropped = false;
  bool result = false;
  try {
    // From here until the final rename no table bears the original name, so every way out must
    // either undo this or finish the swap.
    RenameTable(vdr::restructure_name(vdr::kRestructureOldPrefix, stored_name, guid));
    fresh->Open();
    // The requested layout is set aside and put back around Open, so that the copy works with it
    // whatever opening the old table does to RestructureFieldDefs.
    TVDRAdvFieldDefs kept;
    kept.Assign(RestructureFieldDefs());
    Open();
    RestructureFieldDefs().Assign(kept);
    InternalBefore(BeforeRestructure, this, "Restructure Table...");
    before_fired = true;
    // An active filter would hide records from the copy, and they would be lost with the old
    // version. The setting returns on success and on failure.
    const bool filtered = Filtered();
    SetFiltered(false);
    try {
      // The range ends at 99 because deleting the old version and renaming the new one are still
      // to come. With errors not ignored, the result decides whether the old version may go.
      result = InternalCopyRecords(
          *this, *fresh, Log, proceed, false, true,
          [this](const void* Sender, int32_t PercentDone, bool& Continue) {
            InternalProgress(OnRestructureProgress, Sender, PercentDone, Continue);
          },
          0, 99);
    } catch (...) {
      SetFiltered(filtered);
      throw;
    }
    SetFiltered(filtered);
    // Cleared before the call, so that an exception from the handler does not make the catch block
    // fire the event a second time.
    before_fired = false;
    InternalAfter(AfterRestructure, this);
    fresh->Close();
    Close();
    // The old version is deleted only after a copy that reported success. If the copy or the
    // delete fails, it stays and UndoRestructure brings it back under its name.
    if (result) {
      try {
        DeleteTable();
        // The point of no return: it is set only once DeleteTable has come back, and from then on
        // the error path must keep the new version rather than drop it.
        old_dropped = true;
      } catch (const std::exception& e) {
        Log += Format("Error restructuring table. Cannot delete table due to error: %s\r\n", {std::string(e.what())});
        result = false;
      }
    }
    if (old_dropped) {
      // The database gets the stored spelling, while this component goes back to the name its
      // caller set.
      fresh->RenameTable(stored_name);
      FTableName = name;
    } else {
      UndoRestructure(*fresh, name, stored_name);
    }
  } catch (...) {
    try {
      if (before_fired) InternalAfter(AfterRestructure, this);
      fresh->Close();
      Close();
      // Both tables are closed before the undo deletes the one and renames the other.
      if (!old_dropped) UndoRestructure(*fresh, name, stored_name);
    } catch (const std::exception&) {
      // The first error is the one to report.
    }
    if (!old_dropped) throw;
    // Once the old version is gone the new one is the only whole one: it
    // takes the name now, or else at the next open. Taken now, the
    // restructure is done.
    bool renamed = false;
    try {
      fresh->RenameTable(stored_name);
      renamed = true;
    } catch (const std::exception&) {
      // The error that stopped the restructure is the one to report.
    }
    if (!renamed) throw;
    // The old version is dropped only when result was true, so the return below reports success
    // here.
    FTableName = name;
  }
  return result;
}

// ---------------------------------------------------------------- copy

void TVDRTable::CopyTable(const std::string& NewTableName, const std::string& DestDatabaseFileName,
                          const std::string& DestDatabasePassword) {
  // This form has no way to hand back a log, so errors are not ignored and come as exceptions. An
  // existing target is not overwritten, and indexes are copied.
  std::string log;
  bool proceed = true;
  CopyTable(NewTableName, log, proceed, DestDatabaseFileName, DestDatabasePassword, false, false, true, 0, 100);
}

bool TVDRTable::CopyTable(const std::string& NewTableName, std::string& Log, bool& Continue,
                          const std::string& DestDatabaseFileName, const std::string& DestDatabasePassword,
                          bool IgnoreErrors, bool OverwriteExistingTable, bool CopyIndexes, int32_t MinProgress,
                          int32_t MaxProgress) {
  // The table is closed and reopened for the copy, so its state and position are noted first and
  // finish can bring them back.
  const bool was_open = Active();
  TBookmark bookmark;
  if (was_open) {
    bookmark = GetBookmark();
    Close();
  }
  std::unique_ptr<TVDRDatabase> destination;
  bool before_fired = false;
  // Every way out of the try block runs this: it closes the event pair, returns the table to open
  // or closed as found, and lets go of the destination database last.
  auto finish = [&] {
    if (before_fired) InternalAfter(AfterCopy, this);
    before_fired = false;
    if (was_open) {
      if (!Active()) Open();
      if (BookmarkValid(bookmark)) GotoBookmark(bookmark);
    } else {
      Close();
    }
    destination.reset();
  };
  bool result = false;
  try {
    Open();
    UpdateIndexDefs();
    std::string dest_name;
    std::string dest_label = DestDatabaseFileName;
    bool same_database = false;
    // There are three kinds of destination: an empty file name means this table's own database,
    // "MEMORY" in any letter case means the in-memory one, and anything else is a file that gets a
    // database component of its own for the length of the copy.
    if (DestDatabaseFileName.empty()) {
      dest_name = DatabaseName();
      dest_label = FDatabase->DatabaseFileName().empty() ? DatabaseName() : FDatabase->DatabaseFileName();
      same_database = true;
    } else if (is_memory(DestDatabaseFileName)) {
      dest_name = "MEMORY";
      same_database = InMemory();
    } else {
      destination = std::make_unique<TVDRDatabase>();
      destination->SetSessionName(SessionName());
      // The component gets a generated name, which the new table then uses to find it within the
      // shared session.
      destination->SetDatabaseName(GetTemporaryName("TempDb"));
      destination->SetDatabaseFileName(DestDatabaseFileName);
      destination->SetPassword(DestDatabasePassword);
      try {
        destination->Open();
      } catch (const std::exception& e) {
        // The component that failed to open is dropped before the error is passed on or logged.
        destination.reset();
        if (!IgnoreErrors) throw;
        Log += e.what();
        finish();
        return false;
      }
      dest_name = destination->DatabaseName();
      same_database = same_file(DestDatabaseFileName, FDatabase->DatabaseFileName());
    }
    // Copying a table onto itself would drop it before reading it.
    if (same_database && SameText(NewTableName, FTableName)) {
      // refuse throws unless errors are ignored, so the lines after it run only in the logging
      // case. The same holds for the other refusals below.
      refuse(kCopyIntoItself, Format("Cannot copy table '%s.%s' into it self", {dest_label, FTableName}), IgnoreErrors,
             Log);
      finish();
      return false;
    }
    // A field definition without a field object stops the copy before anything is created or
    // overwritten. This error is thrown even when IgnoreErrors is set.
    for (const TFieldDef& def : FieldDefs())
      if (FindField(def.Name()) == nullptr)
        throw EVDRException(kNoFieldObject, "Cannot copy table \"%s\". Field object for field \"%s\" is not created.",
                            FTableName, def.Name());
    InternalBefore(BeforeCopy, this, "Copy Table...");
    before_fired = true;
    auto fresh = std::make_unique<TVDRTable>();
    fresh->SetSessionName(SessionName());
    fresh->SetDatabaseName(dest_name);
    // The temporary state is passed on only within the same database; a copy into a named file or
    // into memory does not take it over.
    if (DestDatabaseFileName.empty()) fresh->FTemporary = FTemporary;
    fresh->SetTableName(NewTableName);
    fresh->AdvFieldDefs().Assign(RestructureFieldDefs());
    if (CopyIndexes) fresh->AdvIndexDefs().Assign(FRestructureIndexDefs, true);
    if (fresh->Exists()) {
      // The existing target is deleted before the new one is created, so a later failure does not
      // bring it back.
      if (OverwriteExistingTable) {
        fresh->DeleteTable();
      } else {
        // Also true when no file was named and this table's own database is called "MEMORY".
        const bool in_memory = destination == nullptr && is_memory(dest_name);
        refuse(in_memory ? kTableExistsInMemory : kTableExistsInFile,
               Format("Table '%s.%s' already exists", {in_memory ? std::string("MEMORY") : dest_label, FTableName}),
               IgnoreErrors, Log);
        finish();
        return false;
      }
    }
    try {
      fresh->CreateTable();
    } catch (const std::exception& e) {
      refuse(kCreateTableFailed,
             Format("Create table '%s.%s' error: '%s'", {dest_label, FTableName, std::string(e.what())}), IgnoreErrors,
             Log);
      finish();
      return false;
    }
    fresh->Open();
    try {
      // The return value is not read, so a true result of CopyTable means that no exception came
      // out of the copy. Ignored errors are to be looked for in Log.
      InternalCopyRecords(
          *this, *fresh, Log, Continue, IgnoreErrors, false,
          [this](const void* Sender, int32_t PercentDone, bool& Proceed) {
            InternalProgress(OnCopyProgress, Sender, PercentDone, Proceed);
          },
          MinProgress, MaxProgress);
    } catch (...) {
      fresh->Close();
      throw;
    }
    // The new table is attached to the destination database, so it has to go before finish
    // releases that database.
    fresh.reset();
    result = true;
  } catch (...) {
    try {
      finish();
    } catch (const std::exception&) {
      // The copy's own error is the one to report.
    }
    throw;
  }
  finish();
  return result;
}

// ---------------------------------------------------------------- import and export

bool TVDRTable::ImportTable(TDataSet& SourceTable) {
  std::string log;
  return ImportTable(SourceTable, log);
}

// Builds this table from the source's definitions and then copies its records. Creation and data
// errors go into Log, and the table is closed again at the end.
bool TVDRTable::ImportTable(TDataSet& SourceTable, std::string& Log, const TIndexDefs* aIndexDefs) {
  SetFiltered(false);
  // The caller's log may already hold text, so success is judged by whether it has grown, not by
  // whether it is empty.
  const std::string log_before = Log;
  CheckInactive();
  // All four sets of definitions are emptied, so nothing of an earlier layout mixes with the
  // imported one.
  FieldDefs().Clear();
  FIndexDefs.Clear();
  FAdvFieldDefs.Clear();
  FAdvIndexDefs.Clear();
  // A source of the engine's own kind brings its advanced field and index definitions, and
  // aIndexDefs is not looked at. Other datasets give plain field definitions, and their indexes
  // come from aIndexDefs alone; a null pointer means none.
  if (auto* source = dynamic_cast<TVDRDataSet*>(&SourceTable)) {
    if (source->Active()) source->UpdateIndexDefs();
    FAdvFieldDefs.Assign(source->AdvFieldDefs());
    FAdvIndexDefs.Assign(source->AdvIndexDefs(), true);
  } else {
    copy_field_defs(SourceTable.FieldDefs(), FieldDefs());
    bool primary_named = false;
    for (int i = 0; aIndexDefs != nullptr && i < aIndexDefs->Count(); ++i) {
      const TIndexDef& index = (*aIndexDefs)[i];
      // A skipped index is logged, so the import ends with false even if all records arrive.
      if (index.Fields().empty()) {
        Log += Format("Cannot import index '%s'. Index type is not supported, index skipped", {index.Name()});
        continue;
      }
      std::string name = index.Name();
      // Only the first unnamed index becomes the primary one. Of three indexes named "", "byDate"
      // and "", the first turns into "idxPrimaryKey" and the last keeps its empty name.
      if (name.empty() && !primary_named) {
        name = kPrimaryIndexName;
        primary_named = true;
      }
      TIndexDef& copy = FIndexDefs.Add(name, index.Fields(), index.Options());
      copy.SetDescFields(index.DescFields());
      copy.SetCaseInsFields(index.CaseInsFields());
    }
  }
  try {
    CreateTable();
  } catch (const std::exception& e) {
    Log += Format("Error importing table. Cannot create table due to error: %s\r\n", {std::string(e.what())});
    return false;
  }
  Open();
  // The table data stays locked for the whole copy, and both the normal and the failing path
  // unlock it before closing, while the handle is still there.
  Handle()->LockTableData();
  bool before_fired = false;
  try {
    InternalBefore(BeforeImport, this, "Import Table...");
    before_fired = true;
    // Copy errors are gathered apart from Log, so they can be added as one message with its own
    // introduction.
    std::string errors;
    bool proceed = true;
    InternalCopyRecords(
        SourceTable, *this, errors, proceed, true, false,
        [this](const void* Sender, int32_t PercentDone, bool& Continue) {
          InternalProgress(OnImportProgress, Sender, PercentDone, Continue);
        },
        0, 100);
    if (!errors.empty()) Log += Format("Error importing table. Cannot copy data due to error: %s\r\n", {errors});
    before_fired = false;
    InternalAfter(AfterImport, this);
  } catch (...) {
    if (before_fired) InternalAfter(AfterImport, this);
    Handle()->UnlockTableData();
    Close();
    throw;
  }
  Handle()->UnlockTableData();
  Close();
  // Any added text, whether a skipped index or a copy error, makes this false.
  return Log == log_before;
}

bool TVDRTable::ExportTable(TDataSet& DestinationTable, const std::function<void()>& CreateTablePointer) {
  std::string log;
  return ExportTable(DestinationTable, CreateTablePointer, log);
}

bool TVDRTable::ExportTable(TDataSet& DestinationTable, const std::function<void()>& CreateTablePointer,
                            std::string& Log) {
  const std::string log_before = Log;
  // The destination must be closed while its definitions are replaced and the callback creates it.
  DestinationTable.Close();
  const bool was_open = Active();
  const TBookmark bookmark = was_open ? GetBookmark() : TBookmark();
  // A table that was open stays open and goes back to its record if the bookmark still holds; one
  // that was closed is closed again.
  auto restore = [&] {
    if (was_open && BookmarkValid(bookmark))
      GotoBookmark(bookmark);
    else if (!was_open)
      Close();
  };
  // The table is reopened even if it was open already, which loses the position; hence the
  // bookmark taken above.
  Close();
  Open();
  try {
    if (auto* destination = dynamic_cast<TVDRDataSet*>(&DestinationTable)) {
      destination->AdvFieldDefs().Assign(FAdvFieldDefs);
    } else {
      copy_field_defs(FieldDefs(), DestinationTable.FieldDefs());
    }
    try {
      // The callback creates the destination from the definitions just assigned, so it must run
      // after them. Without a callback the destination has to exist already.
      if (CreateTablePointer) CreateTablePointer();
    } catch (const std::exception& e) {
      Log += Format("Error exporting table. Cannot create table due to error: %s\r\n", {std::string(e.what())});
      restore();
      return false;
    }
    try {
      DestinationTable.Open();
      // Values the source leaves empty must not stop the copy.
      for (int i = 0; i < DestinationTable.FieldDefs().Count(); ++i) DestinationTable.FieldDefs()[i].SetRequired(false);
      for (int i = 0; i < DestinationTable.FieldCount(); ++i) DestinationTable.Fields()[i].SetRequired(false);
    } catch (const std::exception& e) {
      // Failing to create or open the destination is logged and answered with false, whereas an
      // exception during the copy goes on to the caller.
      Log +=
          Format("Error exporting table. Cannot open destination table due to error: %s\r\n", {std::string(e.what())});
      restore();
      return false;
    }
    Handle()->LockTableData();
    bool before_fired = false;
    try {
      InternalBefore(BeforeExport, this, "Export Table...");
      before_fired = true;
      std::string errors;
      bool proceed = true;
      InternalCopyRecords(
          *this, DestinationTable, errors, proceed, true, false,
          [this](const void* Sender, int32_t PercentDone, bool& Continue) {
            InternalProgress(OnExportProgress, Sender, PercentDone, Continue);
          },
          0, 100);
      if (!errors.empty()) Log += Format("Error exporting table. Cannot copy data due to error: %s\r\n", {errors});
      before_fired = false;
      InternalAfter(AfterExport, this);
    } catch (...) {
      if (before_fired) InternalAfter(AfterExport, this);
      Handle()->UnlockTableData();
      // Passes on to the outer handler, which restores the position; the lock is already released
      // by then.
      throw;
    }
    // Must come before restore, which may close the table and with it the handle.
    Handle()->UnlockTableData();
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return Log == log_before;
}
