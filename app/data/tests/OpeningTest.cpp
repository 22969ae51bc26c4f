// Opening and closing a company: file and memory mode, writing the memory
// tables back, the upgrades of older tables and of converted data.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "app/data/D1_.h"
#include "app/data/C1_.h"
#include "app/data/WriteTransaction.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/rules/C1Rules.h"
#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRSession.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

using data::testing::company_fixture;
using data::testing::run_sql;

// Reads in binary mode, so that two readings can be compared byte for byte without any translation
// of line ends. A file that cannot be opened gives an empty string.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Bank, IbanCheckDigitsAndBankCodes) {
  // A bank code has exactly eight digits and does not begin with 0.
  EXPECT_TRUE(isblz("37040044"));
  EXPECT_FALSE(isblz("07040044"));
  EXPECT_FALSE(isblz("3704004"));
  EXPECT_FALSE(isblz("3704004a"));
  EXPECT_EQ(nurziffern("3704 0044-"), "37040044");
  // Account numbers are filled up with zeros on the left to ten digits; a longer one is left as it
  // is rather than cut.
  EXPECT_EQ(auffuellen("532013000"), "0532013000");
  EXPECT_EQ(auffuellen("12345678901"), "12345678901");
  company_fixture company;
  const struct {
    const char* blz;
    const char* konto;
    // The IBAN is DE, two check digits, the bank code and the ten-digit account: 89, 37040044 and
    // 0532013000. Blanks in the bank code do not matter, but a code that isblz refuses gives an
    // empty IBAN.
    const char* iban;
  } cases[] = {{"37040044", "532013000", "DE89370400440532013000"},
               {"3704 0044", "532013000", "DE89370400440532013000"},
               {"00000000", "532013000", ""},
               {"3704004", "532013000", ""}};
  for (const auto& c : cases) EXPECT_EQ(company.c1().getibanfromkonto(c.blz, c.konto), c.iban) << c.blz;
  EXPECT_EQ(company.c1().getbicfromblz("1000 0000"), "MARKDEF1100");
  EXPECT_EQ(company.c1().getBankFromBLZ("10000000"), "Bundesbank");
  // Unlike the lookup of the BIC, this one compares the code as written, so a blank in it finds
  // nothing.
  EXPECT_EQ(company.c1().getBankFromBLZ("1000 0000"), "");
}

TEST(Opening, AnEmptyFolderInFileModeGetsBothFilesEveryTableAndTheDefaults) {
  company_fixture company;
  EXPECT_TRUE(std::filesystem::exists(company.folder() / "zr45v2.vdr"));
  EXPECT_TRUE(std::filesystem::exists(company.folder() / "zr45v2u.vdr"));
  EXPECT_EQ(company.c1().nachkommastellen, 2);
  EXPECT_FALSE(company.c1().kurzartikel);
  EXPECT_EQ(company.c1().getaliaspath(), company.folder().string());
  // Whether made empty, loaded or filled with defaults, every table is open
  // on its primary index once the company is.
  for (TVDRTable* table : company.c1().tables()) {
    EXPECT_TRUE(table->Active()) << table->Name();
    EXPECT_EQ(table->IndexName(), "idxPrimaryKey") << table->Name();
  }
  // Checked by name through a table component of its own, so the answer comes from the database
  // and not from the state of the module's components.
  for (const char* name : {"GETTEMP", "SBR"}) {
    TVDRTable table;
    table.SetDatabaseName(Datenbank);
    table.SetTableName(name);
    EXPECT_TRUE(table.Exists()) << name;
  }
  EXPECT_FALSE(company.c1().abonnements());
  // The defaults may be filled in only once: a second opening that added them again would change
  // this count.
  const int64_t rows = company.c1().EINSTELLUNGEN.RecordCount();
  company.reopen();
  EXPECT_EQ(company.c1().EINSTELLUNGEN.RecordCount(), rows);
}

// A memory-mode company with one change made: a customer.
company_fixture::options memory_mode() {
  company_fixture::options how;
  how.datenbankmodus = 1;
  return how;
}

void add_customer(TC1& c1, int nr) {
  c1.KK.Append();
  c1.KK.FieldByName("Nr").SetAsInteger(nr);
  c1.KK.FieldByName("Art").SetAsInteger(1);
  c1.KK.FieldByName("Name1").SetAsString("Kunde " + std::to_string(nr));
  c1.KK.Post();
}

int add_offer(TC1& c1) {
  // Nr is left unset so that the table assigns its automatic number. Last then moves to the
  // highest key to read it back, which relies on the new number being the highest in the current
  // order.
  c1.VKANG.Append();
  c1.VKANG.FieldByName("Vorgang").SetAsInteger(1);
  c1.VKANG.Post();
  c1.VKANG.Last();
  return c1.VKANG.FieldByName("Nr").AsInteger();
}

// Every table and index of a new company reaches its file in one group of
// writes before the file takes its name, synced once, with no commit
// through the journal (the crash suite counts the syncs); the file stays
// open as it takes its name, so the count covers its making.
TEST(Opening, ANewCompanyInFileModeMakesEachFileInOneGroup) {
  company_fixture company;
  EXPECT_EQ(company.c1().zr45v2.DurableCommits(), 1);
  EXPECT_EQ(company.c1().zr45v2u.DurableCommits(), 1);
  // An opening of files that are there keeps a commit per change.
  company.reopen();
  add_customer(company.c1(), 100);
  // The opening itself is not counted: the one commit is the customer just added.
  EXPECT_EQ(company.c1().zr45v2.DurableCommits(), 1);
}

// Each table of a database file as a session sees it: its fields, its
// indexes and its rows.
std::map<std::string, std::string> tables_as_seen(const std::string& database) {
  // Goes through the session by database name, so it sees the tables of whichever company is open
  // under that name at the moment.
  TVDRDatabase& component = *Sessions().GetSessionByName("").FindDatabase(database);
  TStringList names;
  component.GetTablesList(names);
  std::map<std::string, std::string> seen;
  for (int i = 0; i < names.Count(); ++i) {
    TVDRTable table;
    table.SetDatabaseName(database);
    table.SetTableName(names[i]);
    table.Open();
    // The index definitions have to be read from the table before they can be counted below.
    table.UpdateIndexDefs();
    // Taking the entry here puts a table into the map even if it has no rows. The name is in upper
    // case so that two readings can be compared whatever spelling the list returns.
    std::string& text = seen[UpperCase(names[i])];
    for (int f = 0; f < table.FieldDefs().Count(); ++f) {
      const TFieldDef& field = table.FieldDefs()[f];
      text += field.Name() + " " + std::to_string(static_cast<int>(field.DataType())) + " " +
              std::to_string(field.Size()) + (field.Required() ? " required" : "") + "\n";
    }
    for (int x = 0; x < table.IndexDefs().Count(); ++x) {
      const TIndexDef& index = table.IndexDefs()[x];
      text += "index " + index.Name() + " (" + index.Fields() + ") " +
              std::to_string(static_cast<int>(index.Options())) + " desc " + index.DescFields() + " nocase " +
              index.CaseInsFields() + "\n";
    }
    for (table.First(); !table.Eof(); table.Next()) {
      // The separator keeps neighbouring values apart: without it "ab" followed by "c" would look
      // the same as "a" followed by "bc".
      for (int f = 0; f < table.Fields().Count(); ++f) text += table.Fields()[f].AsString() + "\x1f";
      text += "\n";
    }
  }
  return seen;
}

// A new company works on with the files open as they were made, its tables
// on the definitions they were made with: everything it sees must be what
// the files give an opening later, table by table, and its automatic
// numbers must go on as they do after such an opening.
TEST(Opening, ANewCompanyAsMadeIsTheCompanyItsFilesOpenAs) {
  std::map<std::string, std::string> company, workstation;
  int first_offer = 0;
  {
    // The block ends this company before the next fixture opens one, as both use the same database
    // names.
    company_fixture made;
    company = tables_as_seen("ZR45V2");
    workstation = tables_as_seen("ZR45V2U");
    // Comes after the two readings, since the offer is a change that the second company does not
    // have when it is read.
    first_offer = add_offer(made.c1());
  }
  // Guards the comparison below, which would also succeed on two empty maps.
  EXPECT_GT(company.size(), 60u);
  EXPECT_EQ(workstation.size(), 1u);

  company_fixture reopened;
  // Closes the new company and opens it again, so that what is read next comes from the files.
  reopened.reopen();
  const std::map<std::string, std::string> company_again = tables_as_seen("ZR45V2");
  // The equal count, together with finding each name below, shows that both sides have the same
  // tables with none left over.
  EXPECT_EQ(company_again.size(), company.size());
  for (const auto& [name, text] : company_again) {
    const auto as_made = company.find(name);
    ASSERT_NE(as_made, company.end()) << name;
    EXPECT_EQ(as_made->second, text) << name;
  }
  EXPECT_EQ(tables_as_seen("ZR45V2U"), workstation);
  EXPECT_EQ(add_offer(reopened.c1()), first_offer);
}

TEST(Opening, MemoryModeWritesItsChangesBackOnClose) {
  company_fixture company(memory_mode());
  EXPECT_EQ(Datenbank, "MEMORY");
  EXPECT_TRUE(company.c1().KK.InMemory());
  add_customer(company.c1(), 100);
  const int first_offer = add_offer(company.c1());
  add_offer(company.c1());
  company.reopen();
  // The two offers before the closing took first_offer and the number after it, so the next one
  // must be first_offer + 2. A counter that was not written back with the rows would hand out a
  // number already in use.
  EXPECT_EQ(add_offer(company.c1()), first_offer + 2) << "automatic numbers go on after the write-back";
  company.close();
  // The file holds the customer; nothing stays in memory.
  TVDRDatabase file;
  file.SetDatabaseName("Pruefung");
  file.SetDatabaseFileName((company.folder() / "zr45v2.vdr").string());
  file.Open();
  TVDRTable kk;
  kk.SetDatabaseName("Pruefung");
  kk.SetTableName("Kk");
  kk.Open();
  EXPECT_EQ(kk.RecordCount(), 1);
  kk.Close();
  file.Close();
  TVDRTable memory;
  memory.SetInMemory(true);
  memory.SetTableName("Kk");
  EXPECT_FALSE(memory.Exists());
}

TEST(Opening, AnUnknownDatabaseModeIsReportedOnceAndOpensInFileMode) {
  struct mode_case {
    int written;
    bool reported;
    bool in_memory;
  };
  // Only 0 and 1 are modes. The other values lie below the range, directly above it and well above
  // it.
  for (const mode_case& c : {mode_case{7, true, false}, mode_case{-1, true, false}, mode_case{2, true, false},
                             mode_case{0, false, false}, mode_case{1, false, true}}) {
    SCOPED_TRACE(c.written);
    company_fixture::options how;
    how.datenbankmodus = c.written;
    company_fixture company(how);
    EXPECT_EQ(Datenbankmodus, c.in_memory ? 1 : 0);
    EXPECT_EQ(Datenbank, c.in_memory ? "MEMORY" : "ZR45V2");
    EXPECT_EQ(company.c1().KK.InMemory(), c.in_memory);
    int reports = 0;
    for (const std::string& message : company.messages()) {
      // The blank after the number is part of the search, so that a mode such as 2 is not found in
      // a message about 20.
      if (message.find("Datenbankmodus " + std::to_string(c.written) + " ") != std::string::npos) ++reports;
    }
    // Counts the messages instead of looking for one, because a second report of the same setting
    // would also be wrong.
    EXPECT_EQ(reports, c.reported ? 1 : 0);
    EXPECT_TRUE(std::filesystem::exists(company.folder() / "zr45v2.vdr"));
  }
}

TEST(Opening, MemoryModeDiscardedLeavesTheFilesAsOpened) {
  company_fixture company(memory_mode());
  // The first closing writes the new company to its files. The bytes are read after that, so the
  // comparison starts from files that have been through one complete write-back.
  company.reopen();
  const std::string company_file = file_bytes(company.folder() / "zr45v2.vdr");
  const std::string workstation_file = file_bytes(company.folder() / "zr45v2u.vdr");
  add_customer(company.c1(), 100);
  // Tells the closing to drop the memory tables without writing them back; the customer is lost on
  // purpose.
  company.c1().nocopy = true;
  company.close();
  EXPECT_EQ(file_bytes(company.folder() / "zr45v2.vdr"), company_file);
  EXPECT_EQ(file_bytes(company.folder() / "zr45v2u.vdr"), workstation_file);
}

// Every row of every table of a database, field by field.
using table_rows = std::map<std::string, std::vector<std::string>>;

table_rows all_rows(const std::string& database, bool in_memory) {
  TStringList names;
  Sessions().GetSessionByName("").GetTableNames(database, names);
  table_rows rows;
  for (int i = 0; i < names.Count(); ++i) {
    TVDRTable table;
    table.SetDatabaseName(database);
    table.SetInMemory(in_memory);
    table.SetTableName(names[i]);
    table.Open();
    // A table without rows still gets its entry, with an empty list, so a missing table can be
    // told from an empty one.
    std::vector<std::string>& lines = rows[UpperCase(names[i])];
    for (table.First(); !table.Eof(); table.Next()) {
      std::string line;
      for (int f = 0; f < table.Fields().Count(); ++f) line += table.Fields()[f].AsString() + "\x1f";
      lines.push_back(line);
    }
  }
  return rows;
}

table_rows file_rows(const std::filesystem::path& file) {
  // This component has to live until the rows have been read, because all_rows reaches the file
  // only through the database name it registers.
  TVDRDatabase database;
  database.SetDatabaseName("Pruefung");
  database.SetDatabaseFileName(file.string());
  database.Open();
  return all_rows("Pruefung", false);
}

// Expects the name in upper case, as the keys of table_rows are. Names not listed here are looked
// for in the company file.
bool is_workstation_table(const std::string& upper_name) { return upper_name == "EUD" || upper_name == "SS"; }

TEST(Opening, AFailedMemoryWriteBackKeepsTheFileAndTheWholeSessionInTheEmergencyCopy) {
  // A module whose write-back of one table fails.
  struct failing_module : TC1Rules {
    void write_back_table(const std::string& table, TVDRDatabase& file) override {
      // Counts before comparing, so the first table is number 1 and the default fail_at of 0 never
      // applies.
      ++asked;
      if (asked == fail_at || table == fail_table) throw Exception("Datenträger voll");
      TC1Rules::write_back_table(table, file);
    }
    int asked = 0;
    int fail_at = 0;
    std::string fail_table;
  };
  struct Case {
    // In the first case one table has already been written when the failure comes, so a
    // half-finished file exists and must not take the place of the good one. The second case fails
    // on a known table, whose name the message has to give.
    const char* what;
    int fail_at;
    const char* fail_table;
  } const cases[] = {{"the second table", 2, ""}, {"the customers", 0, "Kk"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    company_fixture::options how = memory_mode();
    how.make_module = [] { return std::make_unique<failing_module>(); };
    company_fixture company(how);
    company.reopen();
    const std::string company_file = file_bytes(company.folder() / "zr45v2.vdr");
    // The customer, the offer and the setting go to different tables. As only changed tables are
    // written back, at least two of them are needed for a failure at the second to occur.
    add_customer(company.c1(), 100);
    add_offer(company.c1());
    company.c1().seteinstellung(3999, TDateTime(0), "Sitzung", "");
    // The cast is valid because make_module above builds exactly this type.
    auto& module = static_cast<failing_module&>(company.c1());
    // Set after the reopening, so that the write-back in between succeeds and the file compared
    // later is a good one.
    module.fail_at = c.fail_at;
    module.fail_table = c.fail_table;
    // Closes the tables but leaves them in memory, so the whole session can be read here as the
    // reference for the copy.
    company.c1().closeall();
    const table_rows session = all_rows("MEMORY", true);
    ASSERT_GT(session.at("KK").size(), 0u);
    company.close();

    EXPECT_EQ(file_bytes(company.folder() / "zr45v2.vdr"), company_file) << "the company file stays as opened";
    const std::filesystem::path emergency = company.folder() / "notkopie" / "ZR00007_1" / "zr45v2.vdr";
    ASSERT_TRUE(std::filesystem::exists(emergency));
    const table_rows kept = file_rows(emergency);
    const table_rows workstation = file_rows(company.folder() / "zr45v2u.vdr");
    for (const auto& [name, rows] : session) {
      // The failure concerns only the company file. The workstation tables still reach their own
      // file and are looked for there, the rest in the emergency copy.
      const table_rows& home = is_workstation_table(name) ? workstation : kept;
      ASSERT_TRUE(home.contains(name)) << name;
      EXPECT_EQ(home.at(name), rows) << name;
    }
    // The new file is written under this temporary name first; after a failure it must not stay
    // behind.
    EXPECT_FALSE(std::filesystem::exists(company.folder() / "zr45v2.vdr.schreiben"));
    // Memory may be emptied only because the rows are on disk, in one place or the other.
    EXPECT_TRUE(all_rows("MEMORY", true).empty()) << "every table is safe somewhere";
    ASSERT_FALSE(company.messages().empty());
    const std::string& message = company.messages().back();
    EXPECT_NE(message.find("Datenträger voll"), std::string::npos) << message;
    EXPECT_NE(message.find(emergency.string()), std::string::npos) << message;
    // Only this case knows the table in advance; in the other, the second table depends on the
    // order of writing.
    if (*c.fail_table != 0) {
      EXPECT_NE(message.find("Die Tabelle Kk "), std::string::npos) << message;
    }
  }
}

TEST(Opening, ASecondFailedWriteBackKeepsTheFirstEmergencyCopy) {
  // Static, because a local struct cannot use automatic variables of the function around it, and
  // because the switch has to reach the modules of both sessions.
  static bool failing = false;
  struct failing_module : TC1Rules {
    void write_back_table(const std::string& table, TVDRDatabase& file) override {
      if (failing && table == "Kk") throw Exception("Datenträger voll");
      TC1Rules::write_back_table(table, file);
    }
  };
  company_fixture::options how = memory_mode();
  how.make_module = [] { return std::make_unique<failing_module>(); };
  company_fixture company(how);
  company.reopen();
  failing = true;
  add_customer(company.c1(), 100);
  // The closing half fails and makes the first copy. The opening half reads the company file
  // again, which has no customer 100, so the second session begins without that row.
  company.reopen();
  add_customer(company.c1(), 200);
  company.close();
  // A static variable outlives the test, so it is set back for a repeated run in the same process.
  failing = false;
  // The file kept no customer: each session's copy holds its own.
  const auto customers = [&](const char* folder) {
    return file_rows(company.folder() / "notkopie" / folder / "zr45v2.vdr").at("KK");
  };
  for (const auto& [folder, name] : {std::pair{"ZR00007_1", "Kunde 100"}, std::pair{"ZR00007_2", "Kunde 200"}}) {
    const std::vector<std::string> rows = customers(folder);
    // Exactly one row each: the second copy neither replaced the first nor took over its customer.
    ASSERT_EQ(rows.size(), 1u) << folder;
    EXPECT_NE(rows[0].find(name), std::string::npos) << folder;
  }
}

// A table of the company besides the program's own, for changes the
// program itself makes in no single place: Nr, Name, Notiz (memo), with
// its primary index and one by name.
constexpr char probe_table[] = "PROBE";

// Only sets the names and leaves the table closed, so the caller can still choose an index, create
// the table or change its layout. Returning the table lets the call stand inside another.
TVDRTable& bind_memory_table(TVDRTable& table, const std::string& name) {
  table.SetDatabaseName(Datenbank);
  table.SetInMemory(true);
  table.SetTableName(name);
  return table;
}

void make_probe(const std::string& name, const std::vector<int>& rows) {
  TVDRTable table;
  bind_memory_table(table, name);
  // Fields and indexes have to be defined before CreateTable, which builds the table from these
  // definitions.
  table.AdvFieldDefs().Add("Nr", aftInteger, 0, false);
  table.AdvFieldDefs().Add("Name", aftString, 20, false);
  table.AdvFieldDefs().Add("Notiz", aftMemo, 0, false);
  table.AdvIndexDefs().Add("idxPrimaryKey", "Nr", ixPrimary | ixUnique);
  table.AdvIndexDefs().Add("ByName", "Name", 0);
  table.CreateTable();
  table.Open();
  for (int nr : rows) {
    table.Append();
    table.FieldByName("Nr").SetAsInteger(nr);
    table.FieldByName("Name").SetAsString("Zeile " + std::to_string(nr));
    table.FieldByName("Notiz").SetAsString("Notiz " + std::to_string(nr));
    table.Post();
  }
}

// A table as the close must leave it in the file: its fields, its indexes
// and its rows, field by field.
std::string table_image(TVDRTable& table) {
  // Fields and indexes are part of the image, so a change of the layout shows up even when no row
  // differs.
  table.Open();
  table.UpdateIndexDefs();
  std::string image;
  for (int f = 0; f < table.FieldDefs().Count(); ++f) {
    const TFieldDef& field = table.FieldDefs()[f];
    image += field.Name() + ":" + std::to_string(static_cast<int>(field.DataType())) + "/" +
             std::to_string(field.Size()) + ";";
  }
  for (int i = 0; i < table.IndexDefs().Count(); ++i)
    image += table.IndexDefs()[i].Name() + "(" + table.IndexDefs()[i].Fields() + ");";
  for (table.First(); !table.Eof(); table.Next()) {
    image += "\n";
    for (int f = 0; f < table.Fields().Count(); ++f) image += table.Fields()[f].AsString() + "|";
  }
  // Closed again, so that the case that follows can restructure, rename or delete the table.
  table.Close();
  return image;
}

std::string memory_image(const std::string& name) {
  TVDRTable table;
  return table_image(bind_memory_table(table, name));
}

std::string file_image(const std::filesystem::path& file, const std::string& name) {
  // Declared before the table, so that it is destroyed after it: the table must not outlive the
  // database it belongs to.
  TVDRDatabase database;
  database.SetDatabaseName("Pruefung");
  database.SetDatabaseFileName(file.string());
  database.Open();
  TVDRTable table;
  table.SetDatabaseName("Pruefung");
  table.SetTableName(name);
  return table_image(table);
}

// Whatever changed a table in memory, the close writes it back: a change
// the close took for none would be lost with the memory.
TEST(Opening, MemoryModeWritesBackATableWhateverKindOfChangeItHad) {
  const auto edit_row = [](int nr, const std::function<void(TVDRTable&)>& edit) {
    TVDRTable table;
    // FindKey searches the current index, so the primary index has to be chosen for a search by
    // Nr.
    bind_memory_table(table, probe_table).SetIndexName("idxPrimaryKey");
    table.Open();
    // Stops before Edit if the row is missing, as the change would otherwise hit whichever row is
    // current.
    ASSERT_TRUE(table.FindKey({TVariant(nr)}));
    table.Edit();
    edit(table);
    table.Post();
  };
  const auto on_probe = [](const std::function<void(TVDRTable&)>& work) {
    TVDRTable table;
    work(bind_memory_table(table, probe_table));
  };
  struct change_case {
    const char* what;
    std::function<void(TC1&)> change;
    // The table to find in the file afterwards.
    const char* table = probe_table;
  };
  const change_case cases[] = {
      {"insert", [&](TC1&) { on_probe([](TVDRTable& t) {
         t.Open();
         t.Append();
         t.FieldByName("Nr").SetAsInteger(3);
         t.Post();
       }); }},
      {"update", [&](TC1&) { edit_row(1, [](TVDRTable& t) { t.FieldByName("Name").SetAsString("Geändert"); }); }},
      {"memo", [&](TC1&) { edit_row(2, [](TVDRTable& t) { t.FieldByName("Notiz").SetAsString("Neue Notiz"); }); }},
      {"delete", [&](TC1&) { on_probe([](TVDRTable& t) {
         t.Open();
         t.First();
         t.Delete();
       }); }},
      {"empty", [&](TC1&) { on_probe([](TVDRTable& t) { t.EmptyTable(); }); }},
      {"SQL update", [](TC1&) { run_sql("UPDATE PROBE SET Name = 'per SQL' WHERE Nr = 2"); }},
      {"SQL delete", [](TC1&) { run_sql("DELETE FROM PROBE WHERE Nr = 1"); }},
      {"in a transaction", [&](TC1& c1) {
         // The edit goes through a separate table component but falls within the transaction, so
         // the change has to be noticed although it becomes final only with the commit.
         data::write_transaction transaction(c1.transaction_database());
         edit_row(1, [](TVDRTable& t) { t.FieldByName("Name").SetAsString("Transaktion"); });
         transaction.commit();
       }},
      {"alter", [](TC1&) { run_sql("ALTER TABLE PROBE ADD (IF NOT EXISTS Menge INTEGER)"); }},
      {"restructure", [&](TC1&) { on_probe([](TVDRTable& t) {
         t.Open();
         t.Close();
         t.RestructureFieldDefs().Add("Preis", aftDouble, 0, false);
         ASSERT_TRUE(t.RestructureTable());
       }); }},
      {"add index", [&](TC1&) { on_probe([](TVDRTable& t) { t.AddIndex("ByNotizName", "Name;Nr", 0); }); }},
      {"drop index", [&](TC1&) { on_probe([](TVDRTable& t) { t.DeleteIndex("ByName"); }); }},
      {"rename field", [&](TC1&) { on_probe([](TVDRTable& t) { t.RenameField("Name", "Bezeichnung"); }); }},
      {"drop and make anew", [&](TC1&) {
         // Afterwards a table of the same name is there again, so comparing the names before and
         // after would show no difference; only the contents tell, one row 7 instead of 1 and 2.
         on_probe([](TVDRTable& t) { t.DeleteTable(); });
         make_probe(probe_table, {7});
       }},
      {"rename table", [&](TC1&) { on_probe([](TVDRTable& t) { t.RenameTable("PROBE2"); }); }, "PROBE2"},
      {"create", [](TC1&) { make_probe("PROBE3", {5}); }, "PROBE3"},
  };
  for (const change_case& c : cases) {
    SCOPED_TRACE(c.what);
    company_fixture company(memory_mode());
    make_probe(probe_table, {1, 2});
    // Writes the probe table to the file and loads it again, so each change is made to a table
    // that has just been loaded and counts as unchanged.
    company.reopen();
    // A table the case makes under a new name is not there at all before.
    const std::string opened = std::string(c.table) == probe_table ? memory_image(probe_table) : "";
    c.change(company.c1());
    const std::string changed = memory_image(c.table);
    // Without this, a case that changed nothing would pass even if the closing wrote nothing back.
    EXPECT_NE(changed, opened) << "the case changes what the file must hold";
    company.close();
    // The reference was taken from memory before the closing, so file and session are compared in
    // layout as well as in rows.
    EXPECT_EQ(file_image(company.folder() / "zr45v2.vdr", c.table), changed);
  }
}

// Only the tables a session changed are written back; a close after a
// session that changed nothing leaves both files byte for byte.
TEST(Opening, MemoryModeWritesBackOnlyTheChangedTables) {
  // Static for the sake of the local struct, and shared by the modules of the successive openings.
  static std::vector<std::string> written;
  struct counting_module : TC1Rules {
    void write_back_table(const std::string& table, TVDRDatabase& file) override {
      // Kept in upper case, so the comparison with "KK" holds whatever spelling the closing passes
      // in.
      written.push_back(UpperCase(table));
      TC1Rules::write_back_table(table, file);
    }
  };
  company_fixture::options how = memory_mode();
  how.make_module = [] { return std::make_unique<counting_module>(); };
  company_fixture company(how);
  add_customer(company.c1(), 100);
  company.reopen();
  const std::string company_file = file_bytes(company.folder() / "zr45v2.vdr");
  const std::string workstation_file = file_bytes(company.folder() / "zr45v2u.vdr");
  // Drops the names noted while the new company was first written, so that only the unchanged
  // session counts next.
  written.clear();
  company.reopen();
  EXPECT_EQ(written, std::vector<std::string>{}) << "an unchanged session writes nothing";
  EXPECT_EQ(file_bytes(company.folder() / "zr45v2.vdr"), company_file);
  EXPECT_EQ(file_bytes(company.folder() / "zr45v2u.vdr"), workstation_file);
  add_customer(company.c1(), 200);
  company.close();
  // The whole list is compared, so a further table or a second writing of the same one would fail.
  EXPECT_EQ(written, std::vector<std::string>{"KK"});
  // Both customers are there, 100 from the earlier session and 200 from this one: a table is
  // written back with all its rows, not just the changed ones.
  EXPECT_EQ(file_rows(company.folder() / "zr45v2.vdr").at("KK").size(), 2u);
}

TEST(Opening, ATableSetAsideByAnInterruptedRestructureComesBackWithItsRows) {
  // The form of a name given to a table that is set aside: OLD_, the table's own name and a unique
  // part in braces. The table's name has to be recovered from the middle, here in lower case
  // although the message later says VK.
  const std::string set_aside = "OLD_vk_{0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}";
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    company_fixture::options how;
    how.datenbankmodus = mode;
    company_fixture company(how);
    for (int nr = 1; nr <= 3; ++nr) {
      company.c1().VK.Append();
      company.c1().VK.FieldByName("Nr").SetAsInteger(nr);
      company.c1().VK.FieldByName("Kunde").SetAsInteger(100);
      company.c1().VK.Post();
    }
    company.close();
    {
      TVDRDatabase file;
      file.SetDatabaseName("Pruefung");
      file.SetDatabaseFileName((company.folder() / "zr45v2.vdr").string());
      file.Open();
      TVDRTable vk;
      vk.SetDatabaseName("Pruefung");
      vk.SetTableName("VK");
      // Produces the state an interruption leaves behind: the rows exist only under the name set
      // aside, and there is no VK. An opening that took VK for merely missing would make an empty
      // one.
      vk.RenameTable(set_aside);
    }
    const size_t before = company.messages().size();
    company.reopen();
    EXPECT_EQ(company.c1().VK.RecordCount(), 3);
    // One new message and no more; the count taken before the reopening leaves out those of the
    // first opening.
    ASSERT_EQ(company.messages().size(), before + 1);
    EXPECT_EQ(company.messages().back(),
              "Die Tabelle VK fehlte nach einer unterbrochenen Änderung ihres Aufbaus. Sie wurde mit 3 Datensätzen "
              "wiederhergestellt.");
    // In memory mode the file is brought up to date only by the closing, so it can be examined for
    // both modes only after this.
    company.close();
    // The file holds the table under its own name, and nothing set aside.
    TStringList names;
    {
      TVDRDatabase file;
      file.SetDatabaseName("Pruefung");
      file.SetDatabaseFileName((company.folder() / "zr45v2.vdr").string());
      file.Open();
      file.GetTablesList(names);
    }
    bool vk = false;
    for (int i = 0; i < names.Count(); ++i) {
      // The spelling in the file may differ from the module's, so case is ignored here.
      vk = vk || SameText(names[i], "VK");
      EXPECT_FALSE(names[i].starts_with("OLD_")) << names[i];
    }
    EXPECT_TRUE(vk);
    EXPECT_EQ(file_rows(company.folder() / "zr45v2.vdr").at("VK").size(), 3u);
  }
}

TEST(Opening, ATableThatCannotBeCopiedIntoMemoryStopsTheOpening) {
  company_fixture company(memory_mode());
  // Leaves finished files and nothing in memory, so the blocking table below is the only one there
  // when the company is opened again.
  company.close();
  const std::string company_file = file_bytes(company.folder() / "zr45v2.vdr");
  // A table of that name is in memory already, so the copy is refused.
  TVDRTable blocker;
  blocker.SetInMemory(true);
  blocker.SetTableName("Kk");
  blocker.FieldDefs().Add("X", ftInteger);
  blocker.CreateTable();
  EXPECT_ANY_THROW(company.reopen());
  ASSERT_FALSE(company.messages().empty());
  EXPECT_NE(company.messages().back().find("Kk"), std::string::npos) << company.messages().back();
  // Clearing up after the failure may remove only what the opening itself put into memory. This
  // table came from elsewhere and must survive.
  EXPECT_TRUE(blocker.Exists()) << "a table the module did not copy stays";
  // Deleted by hand because no company owns it and it would otherwise stay in memory for the tests
  // that follow.
  blocker.DeleteTable();
  EXPECT_EQ(file_bytes(company.folder() / "zr45v2.vdr"), company_file);
  TVDRTable memory;
  memory.SetInMemory(true);
  // Any table other than the blocked one would do here: had it been copied before the failure, it
  // would have to be gone again.
  memory.SetTableName("VK");
  EXPECT_FALSE(memory.Exists()) << "nothing stays in memory";
}

// The older version's tables as the conversion tool leaves them.
void build_converted_company() {
  // Runs before the module opens the company, so these tables are found in their old layout, for
  // example with Exported at 8 characters. The two payments share customer and account and differ
  // in Art, 5 and 3, which decides whether a mandate is made.
  run_sql(
      "CREATE TABLE VKZST (Nr INTEGER, Datum DATE, Kunde INTEGER, Betrag FLOAT, Art SMALLINT, Beleg VARCHAR(10), "
      "ZMnr VARCHAR(20), ZMablauf DATE, ZMkto VARCHAR(10), ZMbank VARCHAR(20), Exported VARCHAR(8), PN INTEGER, "
      "Kursdiff FLOAT, Ueberzahlung FLOAT, Geb_stpfl FLOAT, Geb_stfrei FLOAT, Zinsen FLOAT, "
      "PRIMARY KEY idxPrimaryKey (Nr))");
  run_sql(
      "INSERT INTO VKZST (Nr, Datum, Kunde, Betrag, Art, ZMkto, ZMbank, Exported) "
      "VALUES (1, DATE '2010-05-03', 100, 50, 5, '532013000', '37040044', 'ja')");
  run_sql(
      "INSERT INTO VKZST (Nr, Datum, Kunde, Betrag, Art, ZMkto, ZMbank) "
      "VALUES (2, DATE '2010-05-04', 100, 20, 3, '532013000', '37040044')");
  run_sql(
      "CREATE TABLE KBK (Ktonr INTEGER, Nr AUTOINC, Blz VARCHAR(8), Konto VARCHAR(10), EEliegtvor BOOLEAN, "
      "PRIMARY KEY idxPrimaryKey (Ktonr, Nr))");
  // The same customer, bank code and account as in the payments, so that the conversion can
  // connect them. Nr is left out because the table numbers it.
  run_sql("INSERT INTO KBK (Ktonr, Blz, Konto, EEliegtvor) VALUES (100, '37040044', '532013000', TRUE)");
  run_sql("CREATE TABLE IBK (Blz VARCHAR(8), Bank VARCHAR(56), PRIMARY KEY idxPrimaryKey (Blz))");
  // An outdated name for the bank code, to show that the account gets its bank name from the
  // current list.
  run_sql("INSERT INTO IBK VALUES ('37040044', 'Alter Name')");
  run_sql(
      "CREATE TABLE AST (Artikelnummer VARCHAR(20), Warengruppe SMALLINT, Kurzbezeichnung VARCHAR(30), "
      "PRIMARY KEY idxPrimaryKey (Artikelnummer))");
  for (int i = 1; i <= 3; ++i)
    run_sql("INSERT INTO AST VALUES ('" + std::to_string(i) + "', 1, 'Artikel " + std::to_string(i) + "')");
  // Left empty on purpose: a table with rows has to be converted, an empty one can simply be made
  // anew, and both ways are wanted here.
  run_sql(
      "CREATE TABLE AV1 (Artikelnummer VARCHAR(20), Nummer SMALLINT, Name VARCHAR(20), "
      "PRIMARY KEY idxPrimaryKey (Artikelnummer, Nummer))");
}

TEST(Opening, AConvertedCompanyIsBroughtUpToTheCurrentLayout) {
  company_fixture::options how;
  how.konvertiert = true;
  // The tables have to exist before the opening, because it is the opening that converts them.
  how.before_open = build_converted_company;
  company_fixture company(how);
  TC1& c1 = company.c1();

  EXPECT_EQ(c1.VKZST.FieldByName("Exported").Size(), 10);
  ASSERT_TRUE(c1.VKZST.FindKey({TVariant(1)}));
  // The old value survives the widening of its field from 8 to 10 characters.
  EXPECT_EQ(c1.VKZST.FieldByName("Exported").AsString(), "ja");
  // Filled from the old pair of bank code and account, which by itself is no longer enough for a
  // direct debit.
  EXPECT_EQ(c1.VKZST.FieldByName("ZMiban").AsString(), "DE89370400440532013000");
  EXPECT_EQ(c1.VKZST.FieldByName("ZMbic").AsString(), "COBADEFFXXX");
  const int mandate = c1.VKZST.FieldByName("ZMMandat").AsInteger();
  EXPECT_NE(mandate, 0);
  ASSERT_TRUE(c1.VKZST.FindKey({TVariant(2)}));
  EXPECT_EQ(c1.VKZST.FieldByName("ZMMandat").AsInteger(), 0) << "cash keeps no mandate";

  // The key consists of Ktonr and Nr; giving only the first part finds the customer's account
  // without knowing its number.
  ASSERT_TRUE(c1.KBK.FindKey({TVariant(100)}));
  const int account = c1.KBK.FieldByName("Nr").AsInteger();
  EXPECT_EQ(c1.KBK.FieldByName("IBAN").AsString(), "DE89370400440532013000");
  EXPECT_EQ(c1.KBK.FieldByName("Bankname").AsString(), "Commerzbank");
  EXPECT_TRUE(c1.kbkneu);
  // Mandates are found by the number of the account, not by that of the customer.
  ASSERT_TRUE(c1.KMANDATE.FindKey({TVariant(account)}));
  // Payment and mandate have to carry the same number, otherwise the payment would point to
  // nothing.
  EXPECT_EQ(c1.KMANDATE.FieldByName("MNr").AsInteger(), mandate);
  EXPECT_EQ(c1.KMANDATE.FieldByName("Art").AsInteger(), 5);
  // The reference is built from the date of payment 1, 3 May 2010, the X and the number of the
  // account, the same form that new_mandate_reference produces.
  EXPECT_EQ(c1.KMANDATE.FieldByName("Mandat").AsString(), "20100503X" + std::to_string(account));

  // The article master keeps every row in the new layout; the empty
  // variant table is made anew from the schema.
  EXPECT_EQ(c1.AST.FieldByName("Kurzbezeichnung").Size(), 80);
  EXPECT_EQ(c1.AST.RecordCount(), 3);
  ASSERT_TRUE(c1.AST.FindKey({TVariant("2")}));
  EXPECT_EQ(c1.AST.FieldByName("Kurzbezeichnung").AsString(), "Artikel 2");
  EXPECT_EQ(c1.AV1.FieldByName("Name").Size(), 40);
  // The old table had three fields. The fourth shows that the table was made from the schema and
  // not merely widened.
  EXPECT_EQ(c1.AV1.FieldDefs().Count(), 4);
}

}  // namespace
