// Opening and closing a company: the database mode, the two database files,
// the copy into memory and back, the upgrades of older tables, and the
// binding of every table component.

#include <filesystem>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/CompanySchema.h"
#include "app/data/SessionPort.h"
#include "app/data/Z1_.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRSession.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "app/data/UserMessage.h"

namespace {

constexpr char memory_database[] = "MEMORY";
constexpr char company_file[] = "zr45v2.vdr";
constexpr char workstation_file[] = "zr45v2u.vdr";
constexpr char program_ini[] = "ZR45.INI";
constexpr int file_mode = 0;
constexpr int memory_mode = 1;
// Suffixes of the copy a memory-mode close writes before it replaces a
// file, and of the copy kept when that write failed.
constexpr char write_back_suffix[] = ".schreiben";
constexpr char emergency_suffix[] = ".notkopie";

bool in_memory_mode() { return Datenbankmodus == memory_mode; }

// The home file of a table worked on in memory.
bool belongs_to_workstation(const std::string& table) {
  const std::string upper = UpperCase(table);
  return upper == "SS" || upper == "EUD";
}

std::string without_trailing_separator(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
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

void TC1::open_database(TVDRDatabase& database, const std::string& file_name) {
  database.SetSessionName("Default");
  database.SetDatabaseFileName((std::filesystem::path(working_folder_) / file_name).string());
  if (!database.Exists()) database.CreateDatabase();
  database.Open();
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
      table.CopyTable(tables[i], memory_database);
      copied.push_back(tables[i]);
    } catch (const std::exception& error) {
      const std::string text = Format("Die Tabelle %s konnte nicht in den Speicher kopiert werden:\r\n%s",
                                      {tables[i], std::string(error.what())});
      show_message(text);
      throw Exception(text);
    }
  }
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
  open_database(zr45v2, company_file);
  open_database(zr45v2u, workstation_file);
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
  openall();
}

void TC1::C1Destroy() {
  if (!created_) return;
  created_ = false;
  closeall();
  schliessen2();
  if (C1 == this) C1 = nullptr;
  session_ = nullptr;
}

void TC1::openall() {
  const data::schema_context context{working_folder_, Datenbank, in_memory_mode(),
                                     [this](const std::string& text) { show_message(text); }};
  for (TVDRTable* table : tables()) {
    bind_table(*table);
    if (table->Exists()) {
      table->Open();
      upgrade_in_place(*table);
    } else {
      erzeugen(*table, context);
    }
  }
  // The temporary articles and the serial letters need their tables, which
  // no component of this module holds.
  for (auto [table, name] : {std::pair{&gettemp_, "GETTEMP"}, std::pair{&sbr_, "SBR"}}) {
    table->SetName(name);
    table->SetTableName(name);
    bind_table(*table);
    if (!table->Exists()) erzeugen(*table, context);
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

// The table is made in the file with the memory table's definitions and
// its rows copied in one transaction: a commit per row would sync the disk
// for every row.
void TC1::write_back_table(const std::string& table, TVDRDatabase& file) {
  TVDRTable memory;
  memory.SetSessionName("Default");
  memory.SetInMemory(true);
  memory.SetTableName(table);
  memory.Open();
  memory.UpdateIndexDefs();
  TVDRTable target;
  target.SetSessionName("Default");
  target.SetDatabaseName(file.DatabaseName());
  target.SetTableName(table);
  if (target.Exists()) target.DeleteTable();
  target.AdvFieldDefs().Assign(memory.RestructureFieldDefs());
  target.AdvIndexDefs().Assign(memory.RestructureIndexDefs(), true);
  target.CreateTable();
  target.Open();
  data::copy_rows_by_position(memory, target);
}

// Each home file is written as a copy first and replaces the original only
// when every one of its tables was written; a failed copy is kept as an
// emergency copy and the original stays as it was opened.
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
  if (!nocopy)
    for (const home_file& home : homes) write_home_file(home.file, home.tables);
  drop_memory_tables(homes[0].tables);
  drop_memory_tables(homes[1].tables);
}

void TC1::write_home_file(const std::filesystem::path& file, const std::vector<std::string>& tables) {
  std::filesystem::path copy = file;
  copy += write_back_suffix;
  std::string table;
  try {
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    {
      TVDRDatabase target;
      target.SetSessionName("Default");
      target.SetDatabaseName("ZR45V2_ZURUECK");
      target.SetDatabaseFileName(copy.string());
      target.Open();
      for (const std::string& name : tables) {
        table = name;
        write_back_table(name, target);
      }
    }
    std::filesystem::rename(copy, file);
  } catch (const std::exception& error) {
    std::filesystem::path emergency = file;
    emergency += emergency_suffix;
    std::error_code ignored;
    std::filesystem::rename(copy, emergency, ignored);
    show_message(Format("Die Tabelle %s konnte nicht in die Datei %s zurückgeschrieben werden:\r\n%s\r\n"
                        "Die Datei ist unverändert; was geschrieben wurde, liegt in %s.",
                        {table, file.filename().string(), std::string(error.what()), emergency.filename().string()}));
  }
}
