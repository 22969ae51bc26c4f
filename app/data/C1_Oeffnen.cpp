// Opening and closing a company: the database mode, the two database files,
// the copy into memory and back, the upgrades of older tables, and the
// binding of every table component.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/CompanySchema.h"
#include "app/data/DurableWrite.h"
#include "app/data/SchemaWriter.h"
#include "app/data/SessionPort.h"
#include "app/data/Z1_.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRSession.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/os/FileHandle.h"
#include "platform/os/FileSystem.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "app/data/UserMessage.h"
#include "app/data/WriteTransaction.h"

namespace {

constexpr char memory_database[] = "MEMORY";
constexpr char company_file[] = "zr45v2.vdr";
constexpr char workstation_file[] = "zr45v2u.vdr";
constexpr char program_ini[] = "ZR45.INI";
constexpr int file_mode = 0;
constexpr int memory_mode = 1;
// Suffix of the copy a memory-mode close writes before it replaces a file,
// and the folder under the working folder where such a copy is kept when
// the write failed.
constexpr char write_back_suffix[] = ".schreiben";
// Suffix of a database file made for the company while it is being built,
// before it takes its own name.
constexpr char new_file_suffix[] = ".neu";
constexpr char emergency_folder_name[] = "notkopie";

bool in_memory_mode() { return Datenbankmodus == memory_mode; }

// The home file of a table worked on in memory.
bool belongs_to_workstation(const std::string& table) {
  const std::string upper = UpperCase(table);
  return upper == "SS" || upper == "EUD";
}

// A table set aside under "OLD_" + its name + "_" + a braced GUID while it
// was being restructured; the name may be spelled in any case.
constexpr char set_aside_prefix[] = "OLD_";
constexpr size_t guid_text_length = 38;

bool set_aside_name_of(const std::string& candidate, const std::string& table) {
  const std::string prefix = set_aside_prefix + UpperCase(table) + "_";
  const std::string upper = UpperCase(candidate);
  return upper.size() == prefix.size() + guid_text_length && upper.starts_with(prefix) &&
         upper[prefix.size()] == '{' && upper.back() == '}';
}

// Per reason, the reason first, then how many tables failed for it: a
// whole session's tables named one by one would push the reason out of
// sight. A single table is named.
std::string write_back_failures(const std::vector<std::pair<std::string, std::string>>& failed,
                                const std::string& file) {
  std::vector<std::pair<std::string, std::vector<std::string>>> by_reason;
  for (const auto& [name, why] : failed) {
    auto same = std::ranges::find_if(by_reason, [&why](const auto& reason) { return reason.first == why; });
    if (same == by_reason.end()) same = by_reason.insert(by_reason.end(), {why, {}});
    same->second.push_back(name);
  }
  std::string text;
  for (const auto& [why, names] : by_reason) {
    const std::string tables =
        names.size() == 1 ? "Die Tabelle " + names.front() + " konnte"
                          : IntToStr(static_cast<int64_t>(names.size())) + " Tabellen konnten";
    text += Format("%s\r\n%s deshalb nicht in die Datei %s zurückgeschrieben werden.\r\n", {why, tables, file});
  }
  return text;
}

// The tables the engine's open put back under their names.
std::vector<std::string> restored_at_open(const TVDRDatabase& database) {
  return {database.RestoredTables().begin(), database.RestoredTables().end()};
}

// Deletes a write-back copy with what the engine keeps beside it.
void discard_copy(const std::filesystem::path& copy) {
  try {
    TVDRDatabase stray;
    stray.SetSessionName("Default");
    stray.SetDatabaseName("ZR45V2_VERWORFEN");
    stray.SetDatabaseFileName(copy.string());
    stray.DeleteDatabase();
  } catch (const std::exception&) {
    // Left for the next close, which deletes a copy it finds first.
  }
}

// The commits of a database between the making of the group and its end
// reach the file together, with one sync (when wanted at all).
class sync_group {
 public:
  sync_group(TVDRDatabase& database, bool wanted) {
    if (!wanted) return;
    database.BeginSyncGroup();
    database_ = &database;
  }
  sync_group(const sync_group&) = delete;
  sync_group& operator=(const sync_group&) = delete;
  ~sync_group() {
    try {
      end();
    } catch (...) {
      // Unwinding already: what the file refused is replayed or lost whole.
    }
  }
  void end() {
    if (TVDRDatabase* database = std::exchange(database_, nullptr)) database->EndSyncGroup();
  }

 private:
  TVDRDatabase* database_ = nullptr;
};

// Names the state of a table in memory (VDRSession.h); 0 for none.
uint64_t memory_stamp(const std::string& table) {
  return Sessions().GetSessionByName("").TableChangeStamp(memory_database, table);
}

// The target has the source's definitions: each field goes over as the
// source stores it, a BLOB as its compressed bytes, with no value made of it
// and no compression on the way. The rows go in one transaction: a commit
// per row would sync the disk for every row.
void copy_rows_as_stored(TVDRTable& source, TVDRTable& target) {
  const int fields = source.Fields().Count();
  data::write_transaction transaction(target.Database());
  for (source.First(); !source.Eof(); source.Next()) {
    target.Append();
    for (int i = 0; i < fields; ++i) source.CopyFieldValue(i, false, i, &target);
    target.Post();
  }
  transaction.commit();
}

// Makes the target table with the source's definitions and indexes and
// copies the rows into it as stored.
void copy_table_as_stored(TVDRTable& source, TVDRTable& target) {
  source.Open();
  source.UpdateIndexDefs();
  target.AdvFieldDefs().Assign(source.RestructureFieldDefs());
  target.AdvIndexDefs().Assign(source.RestructureIndexDefs(), true);
  target.CreateTable();
  target.Open();
  copy_rows_as_stored(source, target);
}

std::string without_trailing_separator(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

using table_writer = std::function<void(const std::string& table, TVDRDatabase& file)>;

// The file's bytes into copy, block by block. A write that fails says why
// (a full disk as such, where a copy that came out short would only say
// "Input/output error"), and the part written goes with it: no empty or
// short copy is left beside the file for the next write-back to find.
void copy_file_bytes(const std::filesystem::path& file, const std::filesystem::path& copy) {
  const os::FileHandle source(file.string(), os::Access::read_only, os::Disposition::open_existing);
  os::FileHandle target(copy.string(), os::Access::read_write, os::Disposition::create_always);
  try {
    os::copy_bytes(source, target);
    target.close();
  } catch (...) {
    target = os::FileHandle();
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);
    throw;
  }
}

// The copy of file with the changed tables written over it, synced, beside
// the file. Answers the tables that failed and why; when the copy itself
// failed, every one of tables, and no copy is left (the copy's writes skip
// the journal: one that failed may have reached it in part).
std::vector<std::pair<std::string, std::string>> write_copy(const std::filesystem::path& file,
                                                            const std::filesystem::path& copy,
                                                            const std::vector<std::string>& tables,
                                                            const std::vector<std::string>& changed,
                                                            const table_writer& write_table, bool& copy_made) {
  std::vector<std::pair<std::string, std::string>> failed;
  copy_made = false;
  try {
    TVDRDatabase target;
    target.SetSessionName("Default");
    target.SetDatabaseName("ZR45V2_ZURUECK");
    target.SetDatabaseFileName(copy.string());
    // A copy a killed close left behind, with its journal, is no part of this one.
    target.DeleteDatabase();
    copy_file_bytes(file, copy);
    // From here a failure discards the copy whole, with its journal.
    copy_made = true;
    target.SetExclusive(true);
    target.Open();
    // Nothing relies on the copy until it replaces the file: its commits
    // are not synced one by one, it is synced once when complete.
    target.SetSynced(false);
    // The copy holds the unchanged tables as the file does. A table that
    // fails leaves the others to be written all the same.
    for (const std::string& name : changed) {
      try {
        write_table(name, target);
      } catch (const std::exception& error) {
        failed.emplace_back(name, error.what());
      }
    }
    target.FlushBuffers();
    target.Close();
  } catch (const std::exception& error) {
    failed.clear();
    for (const std::string& name : tables) failed.emplace_back(name, error.what());
    if (copy_made) {
      discard_copy(copy);
      copy_made = false;
    }
  }
  return failed;
}

// Renames the complete copy over the file; the file's new entry is on the
// disk before the write counts as done.
std::error_code put_copy_in_place(const std::filesystem::path& copy, const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::rename(copy, file, error);
  if (error) return error;
  try {
    os::sync_folder(file.parent_path().string());
  } catch (const std::exception&) {
    // The file is whole under either name; the entry follows with the system's own writes.
  }
  return {};
}

// The table is made in the file with the memory table's definitions.
void copy_memory_table(const std::string& table, TVDRDatabase& file) {
  TVDRTable memory;
  memory.SetSessionName("Default");
  memory.SetInMemory(true);
  memory.SetTableName(table);
  TVDRTable target;
  target.SetSessionName("Default");
  target.SetDatabaseName(file.DatabaseName());
  target.SetTableName(table);
  if (target.Exists()) target.DeleteTable();
  copy_table_as_stored(memory, target);
}

// The state (memory stamp) of each memory table that write_back_changes
// wrote into a file or that was copied from it at the opening, by file and
// table: an equal stamp now means the file holds the table's rows. Stamps
// are never given twice, so a table of a later session never matches an
// earlier one's.
std::map<std::string, uint64_t>& written_stamps() {
  static std::map<std::string, uint64_t> stamps;
  return stamps;
}

std::string written_key(const std::filesystem::path& file, const std::string& table) {
  return file.string() + "\n" + UpperCase(table);
}

}  // namespace

TC1::~TC1() {
  if (!created_) return;
  try {
    C1Destroy();
  } catch (...) {
    // Closing reports its own failures; a destructor cannot.
  }
}

void TC1::show_message(const std::string& text) const { data::show_user_message(text); }

std::string TC1::getaliaspath() const { return working_folder_; }

void TC1::bind_table(TVDRTable& table) const {
  table.SetSessionName("Default");
  table.SetDatabaseName(&table == &EUD ? DatenbankU : Datenbank);
  table.SetInMemory(in_memory_mode());
}

// A file made now is built under a name of its own and takes its name only
// when whole (put_new_file_in_place): a kill at any moment leaves no file
// or a whole one, never one that the next open takes for made and whose
// tables are missing. Nothing relies on it meanwhile, so its commits are
// neither journaled nor synced one by one; it is synced once when whole.
bool TC1::open_database(TVDRDatabase& database, const std::string& file_name) {
  database.SetSessionName("Default");
  std::filesystem::path file = std::filesystem::path(working_folder_) / file_name;
  database.SetDatabaseFileName(file.string());
  const bool made = !database.Exists();
  if (made) {
    database.SetDatabaseFileName((file += new_file_suffix).string());
    // One a killed creation left behind, with its journal, is no part of this one.
    database.DeleteDatabase();
    database.CreateAndOpen(false);
  } else {
    database.Open();
  }
  return made;
}

// The file takes its name open, with its tables: closing and opening it
// again would only read back what was just written.
void TC1::put_new_file_in_place(TVDRDatabase& database, const std::string& file_name, bool sync_folder) {
  database.RenameOpenDatabase((std::filesystem::path(working_folder_) / file_name).string(), sync_folder);
  // What the company writes from now on is journaled as in any file in use.
  database.SetSynced(true);
}

// Errors of one table leave that table out; the next one follows.
// A table left out here would be made anew and empty by openall and
// written over the file's table at the close: a table that cannot be copied
// stops the opening instead, naming it.
void TC1::copy_into_memory(TVDRDatabase& database, std::vector<std::string>& copied) {
  TStringList tables;
  database.GetTablesList(tables);
  for (int i = 0; i < tables.Count(); ++i) {
    try {
      TVDRTable table;
      table.SetSessionName("Default");
      table.SetDatabaseName(database.DatabaseName());
      table.SetTableName(tables[i]);
      TVDRTable memory;
      memory.SetSessionName("Default");
      memory.SetInMemory(true);
      memory.SetTableName(tables[i]);
      // Left by an earlier session whose close could save it nowhere.
      if (memory.Exists()) throw Exception("Im Speicher liegt schon eine Tabelle dieses Namens.");
      copy_table_as_stored(table, memory);
      copied.push_back(tables[i]);
      stamps_at_open_[UpperCase(tables[i])] = memory_stamp(tables[i]);
      // The company file holds this state of the table: write_back_changes
      // leaves it out until it changes.
      if (&database == &zr45v2)
        written_stamps()[written_key(std::filesystem::path(working_folder_) / company_file, tables[i])] =
            memory_stamp(tables[i]);
    } catch (const std::exception& error) {
      const std::string text = Format("Die Tabelle %s konnte nicht in den Speicher kopiert werden:\r\n%s",
                                      {tables[i], std::string(error.what())});
      show_message(text);
      throw Exception(text);
    }
  }
}

// A restructure interrupted between its renames leaves the table's rows
// under the name it was set aside with and no table under its own name.
// Making the table anew would hide those rows: the set-aside table gets its
// name back before anything else opens, and the user is told. An engine
// whose open already put such tables back names them; they are told too.
void TC1::restore_set_aside_tables(TVDRDatabase& database) {
  const std::vector<std::string> restored = restored_at_open(database);
  TStringList names;
  database.GetTablesList(names);
  const auto present = [&names](const std::string& name) {
    for (int i = 0; i < names.Count(); ++i)
      if (SameText(names[i], name)) return true;
    return false;
  };
  for (TVDRTable* component : tables()) {
    if ((component == &EUD) != (&database == &zr45v2u)) continue;
    const std::string& name = component->TableName();
    if (std::ranges::any_of(restored, [&name](const std::string& put_back) { return SameText(put_back, name); })) {
      tell_restored(database, name);
      continue;
    }
    if (present(name)) continue;
    for (int i = 0; i < names.Count(); ++i) {
      if (!set_aside_name_of(names[i], name)) continue;
      TVDRTable set_aside;
      set_aside.SetSessionName("Default");
      set_aside.SetDatabaseName(database.DatabaseName());
      set_aside.SetTableName(names[i]);
      set_aside.RenameTable(name);
      tell_restored(database, name);
      break;
    }
  }
}

void TC1::tell_restored(TVDRDatabase& database, const std::string& table) const {
  TVDRTable restored;
  restored.SetSessionName("Default");
  restored.SetDatabaseName(database.DatabaseName());
  restored.SetTableName(table);
  restored.Open();
  const int64_t rows = restored.RecordCount();
  restored.Close();
  show_message(Format("Die Tabelle %s fehlte nach einer unterbrochenen Änderung ihres Aufbaus. Sie wurde mit %d "
                      "Datensätzen wiederhergestellt.",
                      {table, static_cast<int>(rows)}));
}

void TC1::drop_memory_tables(const std::vector<std::string>& tables) {
  for (const std::string& table : tables) {
    try {
      TVDRTable memory;
      memory.SetInMemory(true);
      memory.SetTableName(table);
      memory.DeleteTable();
    } catch (const std::exception&) {
    }
  }
}

// A mode other than file or memory mode is a slip in the file: said once as
// the company opens, then the company opens in file mode.
int TC1::read_database_mode(const data::company_session& session) const {
  const TIniFile ini((session.data_folder() / program_ini).string());
  const std::string section = IntToStr(session.aktuell());
  const int mode = ini.ReadInteger(section, "Datenbankmodus", file_mode);
  if (mode == file_mode || mode == memory_mode) return mode;
  show_message(Format("Der Datenbankmodus %d im Abschnitt [%s] von %s ist unbekannt (0 oder 1).\r\n"
                      "Der Betrieb wird ohne Speichermodus geöffnet.",
                      {mode, section, std::string(program_ini)}));
  return file_mode;
}

void TC1::C1Create(data::company_session& session) {
  C1 = this;
  session_ = &session;
  created_ = true;
  working_folder_ = without_trailing_separator(session.tempvz());
  slot_ = session.aktuell();
  Datenbankmodus = read_database_mode(session);
  Datenbank = in_memory_mode() ? memory_database : "ZR45V2";
  DatenbankU = in_memory_mode() ? memory_database : "ZR45V2U";
  nocopy = false;
  const bool new_company_file = open_database(zr45v2, company_file);
  const bool new_workstation_file = open_database(zr45v2u, workstation_file);
  restore_set_aside_tables(zr45v2);
  restore_set_aside_tables(zr45v2u);
  if (in_memory_mode()) {
    std::vector<std::string> copied;
    try {
      copy_into_memory(zr45v2, copied);
      copy_into_memory(zr45v2u, copied);
    } catch (...) {
      // Nothing was worked on: the files stay as they are.
      created_ = false;
      drop_memory_tables(copied);
      zr45v2u.Close();
      zr45v2.Close();
      throw;
    }
  }
  zr45v2.SetSilentMode(true);
  kbkneu = false;
  if (session.konvertiert()) umstrukturieren();
  zr45v2.SetSilentMode(false);
  // The tables of a file made now reach it in one write of their pages
  // instead of one per table; nobody else works on such a file yet, so
  // holding it for the whole creation keeps no one waiting. A file in use
  // keeps its commit per change.
  sync_group company_tables(zr45v2, new_company_file && !in_memory_mode());
  sync_group workstation_tables(zr45v2u, new_workstation_file && !in_memory_mode());
  building_company_file_ = new_company_file && !in_memory_mode();
  // The workstation file holds EUD alone: once that is made, its pages go to
  // the file and their sync begins while the company's tables are still
  // being made, instead of both files' syncs waiting for the end.
  openall([this, &workstation_tables](const TVDRTable& table) {
    if (&table == &EUD) workstation_tables.end();
  });
  company_tables.end();
  workstation_tables.end();
  // Opening an empty table only reads what its creation wrote: it runs
  // while the file's sync does.
  for (TVDRTable* table : std::exchange(opened_later_, {})) table->Open();
  // Both files live in the working folder: when both were made, the
  // second name's sync of the folder makes the first one's durable too. A
  // crash before it leaves either file whole or absent, as one between the
  // two would; an absent one is made again at the next opening.
  if (new_company_file) put_new_file_in_place(zr45v2, company_file, !new_workstation_file);
  if (new_workstation_file) put_new_file_in_place(zr45v2u, workstation_file, true);
  building_company_file_ = false;
  // Their rows are in the company file in its place now.
  for (const std::filesystem::path& file : std::exchange(loaded_reference_files_, {})) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
}

void TC1::C1Destroy() {
  if (!created_) return;
  created_ = false;
  closeall();
  schliessen2();
  if (C1 == this) C1 = nullptr;
  session_ = nullptr;
}

void TC1::openall(const std::function<void(const TVDRTable&)>& opened) {
  const data::schema_context context{working_folder_, Datenbank, in_memory_mode(),
                                     [this](const std::string& text) { show_message(text); },
                                     building_company_file_ ? &loaded_reference_files_ : nullptr,
                                     building_company_file_ ? &opened_later_ : nullptr};
  opened_later_.clear();
  // A company file made now and still without tables gets each of its
  // tables in this loop: asking the file for each one would only search its
  // growing list of tables in vain.
  const bool company_file_empty = building_company_file_ && holds_no_tables(zr45v2);
  for (TVDRTable* table : tables()) {
    bind_table(*table);
    const bool in_empty_file = company_file_empty && table != &EUD;
    if (!in_empty_file && table->Exists()) {
      table->Open();
      upgrade_in_place(*table);
    } else {
      erzeugen(*table, context);
    }
    opened(*table);
  }
  // The temporary articles and the serial letters need their tables, which
  // no component of this module holds: made, they stay closed, so opening
  // them would only be undone.
  for (auto [table, name] : {std::pair{&gettemp_, "GETTEMP"}, std::pair{&sbr_, "SBR"}}) {
    table->SetName(name);
    table->SetTableName(name);
    bind_table(*table);
    if (!table->Exists()) data::create_closed_table(*table, *data::find_table_layout(name));
    table->Close();
  }
  nachkommastellen = std::max(geteinstellung(60, 0), static_cast<int>(rtl::format_settings().CurrencyDecimals));
  kurzartikel = geteinstellungstr(61, 0, 0) == "TRUE";
  if (kbkneu) {
    IBK.Close();
    IBK.DeleteTable();
    erzeugen(IBK, context);
  }
  if (sepa_conversion_due_)
    sepaumstellungvkzst();
  else if (bank_names_due_)
    banknameeinfuegen();
  sepa_conversion_due_ = bank_names_due_ = false;
  installationsdatum_ergaenzen();
}

bool TC1::holds_no_tables(TVDRDatabase& database) {
  TStringList names;
  database.GetTablesList(names);
  return names.Count() == 0;
}

void TC1::closeall() {
  for (TVDRTable* table : tables()) table->Close();
}

void TC1::schliessen2() {
  zr45v2u.Close();
  zr45v2.Close();
  if (in_memory_mode()) write_back();
}

bool TC1::abonnements() { return data::company_table("abonnenten")->Exists(); }

bool TC1::changed_since_open(const std::string& table) const {
  const auto opened = stamps_at_open_.find(UpperCase(table));
  return opened == stamps_at_open_.end() || memory_stamp(table) != opened->second;
}

void TC1::write_back_table(const std::string& table, TVDRDatabase& file) { copy_memory_table(table, file); }

// Each home file is written as a copy first and replaces the original only
// when every one of its tables was written. Otherwise the original stays as
// it was opened, and the copy, completed with the tables that failed, is kept
// as the session's emergency copy where the end of the session deletes
// nothing. A memory table goes only once it is safe in one of the two.
void TC1::write_back() {
  TStringList tables;
  Sessions().GetSessionByName("").GetTableNames(memory_database, tables);
  struct home_file {
    std::filesystem::path file;
    std::vector<std::string> tables;
  };
  home_file homes[2] = {{std::filesystem::path(working_folder_) / company_file, {}},
                        {std::filesystem::path(working_folder_) / workstation_file, {}}};
  for (int i = 0; i < tables.Count(); ++i) homes[belongs_to_workstation(tables[i]) ? 1 : 0].tables.push_back(tables[i]);
  std::filesystem::path emergency_folder;
  for (home_file& home : homes) {
    if (!nocopy) {
      std::vector<std::string> changed;
      std::ranges::copy_if(home.tables, std::back_inserter(changed),
                           [this](const std::string& table) { return changed_since_open(table); });
      const std::vector<std::string> unsafe = write_home_file(home.file, home.tables, changed, emergency_folder);
      std::erase_if(home.tables,
                    [&unsafe](const std::string& table) { return std::ranges::find(unsafe, table) != unsafe.end(); });
    }
    drop_memory_tables(home.tables);
  }
  stamps_at_open_.clear();
}

// A folder of its own under the working folder, never one an earlier
// session's emergency copy lies in.
std::filesystem::path TC1::new_emergency_folder() const {
  const std::filesystem::path parent = std::filesystem::path(working_folder_) / emergency_folder_name;
  std::string slot = std::to_string(slot_);
  slot.insert(0, slot.size() < 5 ? 5 - slot.size() : 0, '0');
  for (int n = 1;; ++n) {
    const std::filesystem::path folder = parent / ("ZR" + slot + "_" + std::to_string(n));
    if (std::filesystem::create_directories(folder)) return folder;
  }
}

std::vector<std::string> TC1::write_home_file(const std::filesystem::path& file, const std::vector<std::string>& tables,
                                             const std::vector<std::string>& changed,
                                             std::filesystem::path& emergency_folder) {
  // The file holds every table as it was copied into memory.
  if (changed.empty()) return {};
  std::filesystem::path copy = file;
  copy += write_back_suffix;
  bool copy_made = false;
  std::vector<std::pair<std::string, std::string>> failed =
      write_copy(file, copy, tables, changed,
                 [this](const std::string& name, TVDRDatabase& target) { write_back_table(name, target); }, copy_made);
  if (failed.empty()) {
    const std::error_code error = put_copy_in_place(copy, file);
    if (!error) return {};
    for (const std::string& name : tables) failed.emplace_back(name, error.message());
  }
  return keep_emergency_copy(file, copy_made ? copy : std::filesystem::path(), failed, emergency_folder);
}

namespace data {

void write_back_changes(const TC1& c1) {
  if (!in_memory_mode()) return;
  const std::filesystem::path file = std::filesystem::path(c1.getaliaspath()) / company_file;
  TStringList tables;
  Sessions().GetSessionByName("").GetTableNames(memory_database, tables);
  std::vector<std::string> home, changed;
  std::map<std::string, uint64_t> stamps;
  for (int i = 0; i < tables.Count(); ++i) {
    if (belongs_to_workstation(tables[i])) continue;
    home.push_back(tables[i]);
    const std::string key = written_key(file, tables[i]);
    const uint64_t stamp = memory_stamp(tables[i]);
    const auto written = written_stamps().find(key);
    if (written != written_stamps().end() && written->second == stamp) continue;
    changed.push_back(tables[i]);
    stamps[key] = stamp;
  }
  if (changed.empty()) return;
  std::filesystem::path copy = file;
  copy += write_back_suffix;
  bool copy_made = false;
  std::vector<std::pair<std::string, std::string>> failed =
      write_copy(file, copy, home, changed, copy_memory_table, copy_made);
  if (failed.empty()) {
    const std::error_code error = put_copy_in_place(copy, file);
    if (!error) {
      for (const auto& [key, stamp] : stamps) written_stamps()[key] = stamp;
      return;
    }
    for (const std::string& name : changed) failed.emplace_back(name, error.message());
  }
  // The session's work stays in memory for the close; the file is as it was.
  if (copy_made) discard_copy(copy);
  throw data::EWriteBack(write_back_failures(failed, company_file) + "Die Datei ist unverändert.");
}

}  // namespace data

// The failed tables go into the emergency copy by the engine's own table
// copy, another way than the one that failed; a table that fails there too
// stays in memory. Answers those tables.
std::vector<std::string> TC1::keep_emergency_copy(const std::filesystem::path& file, const std::filesystem::path& copy,
                                                 const std::vector<std::pair<std::string, std::string>>& failed,
                                                 std::filesystem::path& emergency_folder) {
  std::vector<std::string> unsafe;
  std::filesystem::path emergency;
  try {
    if (emergency_folder.empty()) emergency_folder = new_emergency_folder();
    emergency = emergency_folder / file.filename();
    if (copy.empty()) {
      TVDRDatabase fresh;
      fresh.SetSessionName("Default");
      fresh.SetDatabaseName("ZR45V2_NOTKOPIE");
      fresh.SetDatabaseFileName(emergency.string());
      fresh.CreateDatabase();
    } else {
      std::filesystem::rename(copy, emergency);
    }
  } catch (const std::exception&) {
    emergency.clear();
  }
  for (const auto& [name, why] : failed) {
    try {
      if (emergency.empty()) throw Exception("no emergency copy");
      TVDRTable memory;
      memory.SetSessionName("Default");
      memory.SetInMemory(true);
      memory.SetTableName(name);
      std::string log;
      bool go_on = true;
      memory.CopyTable(name, log, go_on, emergency.string(), "", false, true, true, 0, 100);
    } catch (const std::exception&) {
      unsafe.push_back(name);
    }
  }
  std::string text = write_back_failures(failed, file.filename().string()) + "Die Datei ist unverändert.";
  if (unsafe.size() < failed.size())
    text += Format(" Die Daten dieser Sitzung liegen in %s.", {emergency.string()});
  if (!unsafe.empty()) {
    std::string names;
    for (const std::string& name : unsafe) names += (names.empty() ? "" : ", ") + name;
    text += Format(" Die Tabellen %s konnten nirgends gesichert werden; sie bleiben bis zum Programmende im Speicher.",
                   {names});
  }
  show_message(text);
  return unsafe;
}
