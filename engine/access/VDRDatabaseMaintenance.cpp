// Maintenance of a database file: every table copied into a new file made
// with the wanted settings (repair, compaction, password and settings
// changes), truncation, the executable database, and the repair or
// conversion offered when a file is opened.

#include <filesystem>
#include <vector>

#include "engine/access/VDRAccessConsts.h"
#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRLocalSession.h"
#include "engine/access/VDRSession.h"
#include "engine/access/VDRTable.h"
#include "engine/access/VDRUIHooks.h"
#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/storage/database/VDRDiskDatabaseData.h"
#include "engine/storage/file/VDRDatabaseFormat.h"
#include "engine/storage/file/VDRStorageEnv.h"
#include "engine/storage/pages/VDRDiskPageManager.h"
#include "platform/os/FileHandle.h"
#include "platform/os/FileSystem.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"

namespace {

namespace msg = vdr::access_msg;
namespace fs = std::filesystem;

constexpr int32_t kNotEnoughSpace = 20303;
constexpr const char* kNotEnoughSpaceText =
    "There is not enough free space on drive to perform required operation with the database file.";
constexpr const char* kFreeSpaceUnknown =
    "Cannot read the free space on drive to perform required operation with the database file: ";
constexpr int32_t kCreateDatabaseFailed = 30449;
constexpr int32_t kTableCopyFailed = 20199;
constexpr int32_t kOperationFailed = 30456;
constexpr int32_t kBadMaxConnections = 20274;
constexpr size_t kExeBlockSize = 1048576;

// Refuses a copy that cannot fit beside the destination, or whose room
// cannot be known: a copy made blind may fill the disk part way.
void check_free_space(const std::string& NewFile, const std::string& CurrentFile) {
  // The new file need not exist yet, so the room is asked of its folder. The path is made absolute
  // first because a bare name such as "copy.dat" has an empty parent path.
  vdr::storage_env& env = *vdr::database_data_engines().file_env;
  uint64_t free_bytes = 0;
  try {
    free_bytes = env.free_space(fs::absolute(NewFile).parent_path().string());
  } catch (const std::exception& e) {
    throw EVDRException(kNotEnoughSpace, std::string(kFreeSpaceUnknown) + e.what());
  }
  // The size of the current file stands in for the size of the copy, which is not known
  // beforehand. Exactly as many free bytes as the file holds is enough.
  if (env.open(CurrentFile, vdr::env_open::read_only)->size() > free_bytes)
    throw EVDRException(kNotEnoughSpace, kNotEnoughSpaceText);
}

// A failed maintenance leaves no half-made file behind.
void remove_quietly(const std::string& Path) {
  // Errors are swallowed because callers run this while another exception is on its way, or just
  // before they report a failure; that first error must stay the one the user sees.
  try {
    if (os::exists(Path)) os::remove_file(Path);
  } catch (const std::exception&) {
  }
}

// Does nothing, but counts as a set handler, which an empty TVDRNotifyEvent would not.
void no_window(const void*) {}

}  // namespace

// ---------------------------------------------------------------- the copy

bool TVDRDatabase::InternalCopyDatabase(const std::string& NewDatabaseFileName, std::string& Log, bool IgnoreErrors,
                                        const std::string& NewPassword, TVDRCryptoAlgorithm NewCryptoAlgorithm,
                                        uint32_t NewPageSize, uint32_t NewPageCountInExtent, int32_t NewMaxConnections,
                                        const TVDRNotifyEvent& Before, const TVDRProgressEvent& Progress,
                                        const TVDRNotifyEvent& After) {
  CheckDatabaseName();
  CheckSessionName(true);
  CheckConnected();
  bool result = false;
  const bool exclusive = FExclusive;
  const bool silent = FSilentMode;
  Log.clear();
  if (Before) Before(this);
  std::unique_ptr<TVDRDatabase> destination;
  // Every way out after Before has run goes through here, so Before and After stay paired. The
  // destination is destroyed first, so that it no longer uses the new file when the caller renames
  // or removes it. The flags are put back before After, whose handler sees the component's own
  // settings.
  auto finish = [&] {
    destination.reset();
    FExclusive = exclusive;
    FSilentMode = silent;
    if (After) After(this);
  };
  try {
    check_free_space(NewDatabaseFileName, FDatabaseFileName);
    destination = std::make_unique<TVDRDatabase>();
    destination->SetSessionName(FSessionName);
    destination->SetDatabaseFileName(NewDatabaseFileName);
    // A generated name keeps the second component from clashing with this one, as both are in the
    // same session.
    destination->SetDatabaseName(GetTemporaryName("TempDatabase"));
    destination->SetPassword(NewPassword);
    destination->SetCryptoAlgorithm(NewCryptoAlgorithm);
    destination->SetPageSize(NewPageSize);
    destination->SetPageCountInExtent(NewPageCountInExtent);
    destination->SetMaxConnections(static_cast<uint32_t>(NewMaxConnections));
    try {
      destination->CreateDatabase();
      destination->Open();
    } catch (const std::exception& e) {
      const std::string text = Format("Create database error: '%s'", {std::string(e.what())});
      Log += text;
      // A strict copy raises; a repair answers false and leaves the reason in Log. Either way no
      // table of the source has been touched yet.
      if (!IgnoreErrors) throw EVDRException(kCreateDatabaseFailed, text);
      finish();
      return false;
    }
    // Exclusive use stays set until finish, so that nobody changes tables while they are being
    // copied. Silence covers the opening alone: it is lifted right after, or the default progress
    // handler, which reads FSilentMode at each call, would show nothing.
    FExclusive = true;
    FSilentMode = true;
    Open();
    FSilentMode = silent;
    // Set for the copy only, and cleared on both ways out below before the handle is closed.
    FHandle->SetSuppressDBHeaderErrors(true);
    bool proceed = true;
    try {
      // Asked of the handle: a list that cannot be read must fail the copy,
      // not make an empty file that replaces the old one.
      TStringList names;
      FHandle->GetTablesList(names);
      const int count = names.Count();
      // CopyTable takes proceed by name and can clear it, through a cancelling progress handler
      // for instance; the loop then ends before the next table.
      for (int i = 0; i < count && proceed; ++i) {
        const std::string name = names[i];
        try {
          TVDRTable table;
          table.SetSessionName(FSessionName);
          table.SetDatabaseName(FDatabaseName);
          table.SetTableName(name);
          // Only a copy that ignores errors mends the table's page index first, since this writes
          // to the source; a strict copy leaves the source as it is.
          if (IgnoreErrors) table.ValidateAndRepairMostUpdatedAndRecordPageIndex();
          table.Open();
          table.Close();
          table.OnCopyProgress = Progress;
          table.BeforeCopy = no_window;
          table.AfterCopy = no_window;
          // Each table gets an equal share of the percentage, whatever its size. With three tables
          // the shares are 0 to 33, 33 to 66 and 66 to 100, so the figure never runs backwards
          // from one table to the next.
          table.CopyTable(name, Log, proceed, NewDatabaseFileName, NewPassword, IgnoreErrors, false, true,
                          i * 100 / count, (i + 1) * 100 / count);
        } catch (const std::exception& e) {
          const std::string text =
              Format("Problem occured while copying table '%s': '%s'", {name, std::string(e.what())});
          Log += text;
          // When errors are ignored the loop goes on with the next table, and the lost one is
          // known only from Log.
          if (!IgnoreErrors) throw EVDRException(kTableCopyFailed, text);
        }
      }
    } catch (...) {
      // The handle is tested because the failure may have come with the connection already gone.
      if (FHandle != nullptr) FHandle->SetSuppressDBHeaderErrors(false);
      Close();
      throw;
    }
    FHandle->SetSuppressDBHeaderErrors(false);
    Close();
    if (proceed) {
      // The copy is complete here, so what the handler writes to proceed is no longer read.
      if (Progress) Progress(this, 100, proceed);
      // TruncateDatabase opens and closes the component by itself, so the connection used for the
      // copy is given up first.
      destination->Close();
      destination->TruncateDatabase();
      // In a strict copy any text in Log means failure, even when no exception came. A repair
      // counts as done with a filled Log. A cancelled copy skips this and answers false.
      result = IgnoreErrors || Log.empty();
    }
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

bool TVDRDatabase::CopyWith(const maintenance_events& Events, const std::string& NewDatabaseFileName, std::string& Log,
                            bool IgnoreErrors, const std::string& NewPassword, TVDRCryptoAlgorithm NewCryptoAlgorithm,
                            uint32_t NewPageSize, uint32_t NewPageCountInExtent, int32_t NewMaxConnections) {
  // The handlers are copied so that unset ones can be replaced without changing the component's
  // own events. The lambdas hold Events by reference, which is enough because they are used only
  // until InternalCopyDatabase returns.
  TVDRNotifyEvent before = Events.Before;
  if (!before)
    before = [this, &Events](const void*) {
      if (!FSilentMode) FWaitWindow.begin(Events.Text, Events.ShowNow);
    };
  TVDRProgressEvent progress = Events.Progress;
  if (!progress)
    progress = [this, &Events](const void*, int32_t PercentDone, bool& Continue) {
      if (!FSilentMode) FWaitWindow.progress(PercentDone, Continue, Events.ShowNow);
    };
  TVDRNotifyEvent after = Events.After;
  if (!after) after = [this](const void*) { FWaitWindow.end(); };
  return InternalCopyDatabase(NewDatabaseFileName, Log, IgnoreErrors, NewPassword, NewCryptoAlgorithm, NewPageSize,
                              NewPageCountInExtent, NewMaxConnections, before, progress, after);
}

// Shows that the file can be opened with the present settings before any handler runs or a new
// file is begun; a wrong password, say, is raised from here.
void TVDRDatabase::OpenAndCloseOnce() {
  Open();
  Close();
}

bool TVDRDatabase::CopyInPlace(const std::function<bool(const std::string& TempFile)>& Copy) {
  // Kept beside the database, "data.dat" giving "data.dat.tmp", so that the final rename stays
  // within one folder.
  const std::string temp = FDatabaseFileName + ".tmp";
  // Left by an operation that did not finish; never the database itself.
  remove_quietly(temp);
  bool copied = false;
  try {
    // Copy must have closed both files by the time it returns, since the rename below replaces one
    // with the other.
    copied = Copy(temp);
  } catch (...) {
    remove_quietly(temp);
    throw;
  }
  if (!copied) {
    remove_quietly(temp);
    return false;
  }
  // One atomic step: the old file stays whole until the new one replaces it.
  os::rename_file(temp, FDatabaseFileName, os::Replace::yes);
  return true;
}

// ---------------------------------------------------------------- operations

bool TVDRDatabase::RepairDatabase(const std::string& NewDatabaseFileName, std::string& Log) {
  CheckDatabaseName();
  CheckSessionName(true);
  CheckConnected();
  OpenAndCloseOnce();
  // Errors are ignored here, so true does not mean that every table came over: callers have to
  // look at Log as well.
  return CopyWith({BeforeRepair, OnRepairProgress, AfterRepair, "Repairing Database...", true}, NewDatabaseFileName,
                  Log, true, FPassword, FCryptoAlgorithm, FPageSize, FPageCountInExtent,
                  static_cast<int32_t>(FMaxConnections));
}

std::string TVDRDatabase::RepairDatabase() {
  std::string log;
  // A false answer with an empty log, as after a cancel, would look like success to a caller who
  // only has the text.
  if (!CopyInPlace([&](const std::string& temp) { return RepairDatabase(temp, log); }) && log.empty())
    log = "Unknown error";
  return log;
}

bool TVDRDatabase::CompactDatabase(const std::string& NewDatabaseFileName) {
  CheckDatabaseName();
  CheckSessionName(true);
  CheckConnected();
  OpenAndCloseOnce();
  std::string log;
  bool result = false;
  try {
    result = CopyWith({BeforeCompact, OnCompactProgress, AfterCompact, "Compacting Database...", false},
                      NewDatabaseFileName, log, false, FPassword, FCryptoAlgorithm, FPageSize, FPageCountInExtent,
                      static_cast<int32_t>(FMaxConnections));
  } catch (...) {
    remove_quietly(NewDatabaseFileName);
    throw;
  }
  if (!result) {
    remove_quietly(NewDatabaseFileName);
    // Failure is always an exception here, never false. The in-place form relies on it:
    // CopyInPlace cleans up and passes the exception on.
    throw EVDRException(kOperationFailed, "Operation %s failed: %s", "CompactDatabase", log);
  }
  return true;
}

bool TVDRDatabase::CompactDatabase() {
  return CopyInPlace([this](const std::string& temp) { return CompactDatabase(temp); });
}

std::string TVDRDatabase::ChangePassword(const std::string& NewPassword) {
  return ChangePassword(NewPassword, FCryptoAlgorithm);
}

std::string TVDRDatabase::ChangePassword(const std::string& NewPassword, TVDRCryptoAlgorithm NewCryptoAlgorithm) {
  std::string log;
  const bool done = CopyInPlace([&](const std::string& temp) {
    return CopyWith(
        {BeforeChangePassword, OnChangePasswordProgress, AfterChangePassword, "Changing Database Password...", false},
        temp, log, false, NewPassword, NewCryptoAlgorithm, FPageSize, FPageCountInExtent,
        static_cast<int32_t>(FMaxConnections));
  });
  // Changed only once the new file is in place. After a failure the old file is still there, and
  // the fields must keep matching it for the next open.
  if (done) {
    FPassword = NewPassword;
    FCryptoAlgorithm = NewCryptoAlgorithm;
  }
  return log;
}

bool TVDRDatabase::ChangeDatabaseSettings(std::string& Log, bool IgnoreErrors, const std::string& NewPassword,
                                          TVDRCryptoAlgorithm NewCryptoAlgorithm, uint32_t NewPageSize,
                                          uint32_t NewPageCountInExtent, int32_t NewMaxConnections) {
  CheckDatabaseName();
  CheckSessionName(true);
  CheckConnected();
  OpenAndCloseOnce();
  // Tested while still signed: cast to uint32_t, -1 would become 4294967295 and pass as a huge
  // limit.
  if (NewMaxConnections <= 0) throw EVDRException(kBadMaxConnections, "MaxConnections value must be positive ( >= 0)");
  const bool done = CopyInPlace([&](const std::string& temp) {
    return CopyWith({BeforeChangeDatabaseSettings, OnChangeDatabaseSettingsProgress, AfterChangeDatabaseSettings,
                     "Changing Database Settings...", false},
                    temp, Log, IgnoreErrors, NewPassword, NewCryptoAlgorithm, NewPageSize, NewPageCountInExtent,
                    NewMaxConnections);
  });
  if (done) {
    FPassword = NewPassword;
    FCryptoAlgorithm = NewCryptoAlgorithm;
    FPageSize = NewPageSize;
    FPageCountInExtent = NewPageCountInExtent;
    FMaxConnections = static_cast<uint32_t>(NewMaxConnections);
  }
  return done;
}

void TVDRDatabase::TruncateDatabase() {
  CheckDatabaseName();
  CheckSessionName(true);
  CheckConnected();
  Open();
  try {
    FHandle->TruncateDatabase();
  } catch (...) {
    // Closed on failure too, so the component never stays open because of this call.
    Close();
    throw;
  }
  Close();
}

void TVDRDatabase::MakeExecutableDatabase(const std::string& ExeStubFileName, const std::string& ExeDbFileName) {
  const os::FileHandle database(FDatabaseFileName, os::Access::read_only, os::Disposition::open_existing);
  const os::FileHandle stub(ExeStubFileName, os::Access::read_only, os::Disposition::open_existing);
  const os::FileHandle target(ExeDbFileName, os::Access::read_write, os::Disposition::create_always);
  std::vector<uint8_t> block(kExeBlockSize);
  uint64_t written = 0;
  // The stub must come first. The read offset restarts for each source while written runs on: a
  // stub of 300000 bytes puts the first database block at 300000 and the next at 1348576. A short
  // read is harmless, as both advance by the bytes really read.
  for (const os::FileHandle* source : {&stub, &database}) {
    uint64_t offset = 0;
    for (;;) {
      const size_t count = source->read_at(block.data(), block.size(), offset);
      if (count == 0) break;
      target.write_at(block.data(), count, written);
      offset += count;
      written += count;
    }
  }
  target.sync();
}

// ---------------------------------------------------------------- on open

bool TVDRDatabase::DoOnNeedRepair() {
  // AutoRepair sets this flag during its own repair, so an open made by that repair is not asked
  // about again.
  if (FNoRequestAutoRepair) return false;
  if (OnNeedRepair) {
    bool repair = false;
    OnNeedRepair(*this, repair);
    return repair;
  }
  // Without a handler and without a message hook the answer is no, and the file is left alone.
  const auto& show = vdr::ui_hooks().show_message;
  return show && show(vdr::message_kind::confirmation, msg::kNeedRepair);
}

bool TVDRDatabase::DoOnNeedConvert() {
  if (FNoRequestAutoRepair) return false;
  // Conversion is announced, not asked: the answer is yes even when no hook can show the message,
  // and OnNeedRepair is not called.
  if (const auto& show = vdr::ui_hooks().show_message) show(vdr::message_kind::information, msg::kNeedConvert);
  return true;
}

void TVDRDatabase::AutoRepair() {
  // Stands in when the data is not a disk file or has no page manager, so that the choice below
  // has a value to work on.
  double version = vdr::db_format::kVersionValue;
  if (auto* file = dynamic_cast<TVDRDiskDatabaseData*>(FHandle->DatabaseData()))
    if (file->PageManager() != nullptr) version = file->PageManager()->GetDbHeader().Version;
  // Written as a negation so that a version that is not a number, for which every comparison is
  // false, counts as old.
  const bool old_format = !(version >= vdr::db_format::kOldFormatBelow);
  if (!(old_format ? DoOnNeedConvert() : DoOnNeedRepair())) return;
  // The repair opens the file itself and then replaces it, so this component's handle has to go
  // first.
  DestroyHandle();
  const bool saved = FNoRequestAutoRepair;
  FNoRequestAutoRepair = true;
  try {
    const std::string log = RepairDatabase();
    if (!log.empty())
      if (const auto& show = vdr::ui_hooks().show_message) show(vdr::message_kind::warning, log);
  } catch (const std::exception&) {
    FNoRequestAutoRepair = saved;
    throw EVDRException(msg::kConvertFailedCode, msg::kConvertFailed);
  }
  FNoRequestAutoRepair = saved;
  // The earlier handle is gone, so a new one is made on the replaced file and connected, leaving
  // the component with a live handle as before the repair.
  CreateHandle();
  FHandle->SetConnected(true);
}
