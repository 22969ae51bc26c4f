// The database component on real database files and the in-memory
// database of the storage engine.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRLocalSession.h"
#include "engine/access/VDRSession.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/database/VDRDatabaseData.h"
#include "engine/storage/tables/VDRCursor.h"
#include "platform/rtl/StringList.h"

using engine_test::native_error_of;

namespace {

namespace fs = std::filesystem;

class DatabaseFile : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zr_access_file_" + std::to_string(::getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string create(const std::string& name, const std::string& password) {
    TVDRDatabase creator;
    creator.SetDatabaseName("Anlage");
    creator.SetDatabaseFileName((folder_ / name).string());
    creator.SetPassword(password);
    creator.SetMaxConnections(2);
    creator.CreateDatabase();
    return creator.DatabaseFileName();
  }

  fs::path folder_;
};

TEST_F(DatabaseFile, SameFileInAnotherCaseSharesOneDatabaseData) {
  const std::string path = create("Firma.vdr", "");
  ASSERT_TRUE(fs::exists(path));
  TVDRDatabase a, b;
  a.SetDatabaseName("ZR45V2");
  a.SetDatabaseFileName(path);
  b.SetDatabaseName("Zweiter");
  b.SetDatabaseFileName((folder_ / "FIRMA.VDR").string());
  a.Open();
  b.Open();
  ASSERT_NE(a.Handle()->DatabaseData(), nullptr);
  EXPECT_EQ(a.Handle()->DatabaseData(), b.Handle()->DatabaseData());
  EXPECT_EQ(a.MaxConnections(), 2u) << "the file's own settings after opening";
  EXPECT_EQ(a.PageSize(), 4096u);
  int files = 0;
  for (const auto& data : DBDataList().items()) files += data->FDatabaseName == path ? 1 : 0;
  EXPECT_EQ(files, 1);
  a.Close();
  b.Close();
  for (const auto& data : DBDataList().items()) EXPECT_NE(data->FDatabaseName, path);
}

TEST_F(DatabaseFile, PasswordsOfAnEncryptedFile) {
  const std::string path = create("geheim.vdr", "Sesam");
  TVDRDatabase database;
  database.SetDatabaseName("Geheim");
  database.SetDatabaseFileName(path);
  database.SetSilentMode(true);
  database.SetPassword("falsch");
  EXPECT_EQ(native_error_of([&] { database.Open(); }), 30445);
  EXPECT_FALSE(database.Connected());

  database.SetPassword("Sesam");
  database.Open();
  // A second component on the open file must know its password too.
  TVDRDatabase second;
  second.SetDatabaseName("Zweiter");
  second.SetDatabaseFileName(path);
  second.SetSilentMode(true);
  second.SetPassword("anders");
  EXPECT_EQ(native_error_of([&] { second.Open(); }), 20298);
  EXPECT_FALSE(second.Connected());
  EXPECT_TRUE(database.Connected());
  second.SetPassword("Sesam");
  second.Open();
  EXPECT_EQ(second.Handle()->DatabaseData(), database.Handle()->DatabaseData());
}

TEST_F(DatabaseFile, CommitWithoutStartTransaction) {
  const std::string path = create("buchung.vdr", "");
  TVDRDatabase file;
  file.SetDatabaseName("Datei");
  file.SetDatabaseFileName(path);
  file.Open();
  TVDRDatabase memory;
  memory.SetDatabaseName("MEMORY");
  memory.SetTemporary(true);
  memory.Open();
  for (TVDRDatabase* database : {&file, &memory}) {
    SCOPED_TRACE(database->DatabaseName());
    EXPECT_EQ(native_error_of([&] { database->Commit(); }), 20229);
    EXPECT_EQ(native_error_of([&] { database->Rollback(); }), 20229);
    database->StartTransaction();
    database->Commit();
    database->StartTransaction();
    database->Rollback();
    EXPECT_FALSE(database->InTransaction());
  }
  // The last disconnect rolls back an open transaction.
  file.StartTransaction();
  file.Close();
  EXPECT_FALSE(file.Connected());
}

// Each change outside a transaction is a durable commit of its own; a
// transaction's changes are one, and a rolled-back one none.
TEST_F(DatabaseFile, DurableCommitsCountTheGroupsWrittenToTheFile) {
  const std::string path = create("zaehler.vdr", "");
  TVDRDatabase database;
  database.SetDatabaseName("Zaehler");
  database.SetDatabaseFileName(path);
  EXPECT_EQ(database.DurableCommits(), 0) << "not connected";
  TVDRTable table;
  table.SetDatabaseName("Zaehler");
  table.SetTableName("Posten");
  table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
  table.CreateTable();
  table.Open();
  const auto append = [&](int nr) {
    table.Append();
    table.FieldByName("Nr").SetAsInteger(nr);
    table.Post();
  };
  int64_t before = database.DurableCommits();
  append(1);
  append(2);
  EXPECT_EQ(database.DurableCommits() - before, 2);
  before = database.DurableCommits();
  database.StartTransaction();
  for (int nr = 3; nr <= 10; ++nr) append(nr);
  EXPECT_EQ(database.DurableCommits(), before) << "nothing durable before the commit";
  database.Commit();
  EXPECT_EQ(database.DurableCommits() - before, 1);
  before = database.DurableCommits();
  database.StartTransaction();
  append(11);
  database.Rollback();
  EXPECT_EQ(database.DurableCommits(), before);
  TVDRDatabase memory;
  memory.SetDatabaseName("MEMORY");
  memory.SetTemporary(true);
  memory.Open();
  EXPECT_EQ(memory.DurableCommits(), 0);
}

// A file built under another name takes its own name open: its table
// stays open and holds what was written, the file is whole under the new
// name only, and the commits after it go through the journal of that name.
// Where the rename cannot be done safely it is refused and nothing moves.
// The same when the folder's sync is left to the next file put in place.
TEST_F(DatabaseFile, AnUnsyncedOpenFileTakesItsNameWithItsTablesOpen) {
  for (const bool sync_folder : {true, false}) {
    SCOPED_TRACE(sync_folder ? "folder synced" : "folder left to the next file");
    const std::string base = sync_folder ? "firma" : "lager";
    const fs::path built = folder_ / (base + ".vdr.neu");
    const fs::path final_name = folder_ / (base + ".vdr");
    TVDRDatabase database;
    database.SetDatabaseName("Bau");
    database.SetDatabaseFileName(built.string());
    database.CreateDatabase(false);
    database.Open();
    database.SetSynced(false);
    TVDRTable table;
    table.SetDatabaseName("Bau");
    table.SetTableName("Posten");
    table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
    table.CreateTable();
    table.Open();
    const auto append = [&](int nr) {
      table.Append();
      table.FieldByName("Nr").SetAsInteger(nr);
      table.Post();
    };
    append(1);

    // Refused: the name of another file, and another component on the file.
    { std::ofstream(final_name) << "fremd"; }
    EXPECT_ANY_THROW(database.RenameOpenDatabase(final_name.string(), sync_folder));
    EXPECT_EQ(database.DatabaseFileName(), built.string());
    EXPECT_EQ(fs::file_size(final_name), 5u) << "the other file is left as it was";
    fs::remove(final_name);
    {
      TVDRDatabase second;
      second.SetDatabaseName("Zweiter");
      second.SetDatabaseFileName(built.string());
      second.Open();
      EXPECT_ANY_THROW(database.RenameOpenDatabase(final_name.string(), sync_folder));
    }
    EXPECT_TRUE(fs::exists(built));
    EXPECT_FALSE(fs::exists(final_name));

    database.RenameOpenDatabase(final_name.string(), sync_folder);
    EXPECT_EQ(database.DatabaseFileName(), final_name.string());
    EXPECT_FALSE(fs::exists(built));
    EXPECT_TRUE(table.Active());
    database.SetSynced(true);
    const int64_t before = database.DurableCommits();
    append(2);
    EXPECT_EQ(database.DurableCommits() - before, 1);
    EXPECT_FALSE(fs::exists(built.string() + "-journal"));
    // Synced again, the file may be in use elsewhere under its name: refused.
    EXPECT_ANY_THROW(database.RenameOpenDatabase((folder_ / "anders.vdr").string(), sync_folder));
    EXPECT_EQ(database.DatabaseFileName(), final_name.string());
    table.Close();
    database.Close();

    TVDRDatabase reopened;
    reopened.SetDatabaseName("Wieder");
    reopened.SetDatabaseFileName(final_name.string());
    TVDRTable again;
    again.SetDatabaseName("Wieder");
    again.SetTableName("Posten");
    again.Open();
    std::vector<int> numbers;
    for (again.First(); !again.Eof(); again.Next()) numbers.push_back(again.FieldByName("Nr").AsInteger());
    EXPECT_EQ(numbers, (std::vector<int>{1, 2}));
  }
}

// A file made open is connected as one opened after its making, in every
// way of connecting: the same settings and connections, its commits
// counted from the opening on, a second component on the same data, and
// its tables found by a later opening. A file already there is not made
// again: the component stays closed and the file as it was.
TEST_F(DatabaseFile, AFileMadeOpenIsConnectedAsOneOpenedAfterItsMaking) {
  struct connection {
    const char* name;
    bool exclusive;
    bool multi_user;
  };
  struct seen {
    bool read_only;
    uint32_t max_connections;
    int32_t connections;
    int64_t commits_at_open;
    int64_t commits_of_a_table;
    bool shared_with_second;
    bool operator==(const seen&) const = default;
  };
  for (const connection& how : {connection{"shared", false, false}, connection{"multi-user", false, true},
                                connection{"exclusive", true, false}}) {
    SCOPED_TRACE(how.name);
    const auto connect = [&](const std::string& file, bool made_open) {
      TVDRDatabase database;
      database.SetDatabaseName("Gemacht");
      database.SetDatabaseFileName((folder_ / file).string());
      database.SetMaxConnections(4);
      database.SetExclusive(how.exclusive);
      database.SetMultiUser(how.multi_user);
      if (made_open) {
        database.CreateAndOpen(false);
      } else {
        database.CreateDatabase(false);
        database.Open();
        database.SetSynced(false);
      }
      EXPECT_TRUE(database.Connected());
      seen result{database.ReadOnly(), database.MaxConnections(), database.GetDBFileConnectionsCount(),
                  database.DurableCommits(), 0, false};
      TVDRTable table;
      table.SetDatabaseName("Gemacht");
      table.SetTableName("Posten");
      table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
      table.CreateTable();
      result.commits_of_a_table = database.DurableCommits() - result.commits_at_open;
      if (!how.exclusive) {
        TVDRDatabase second;
        second.SetDatabaseName("Zweiter");
        second.SetDatabaseFileName((folder_ / file).string());
        second.SetMultiUser(how.multi_user);
        second.Open();
        result.shared_with_second = second.Handle()->DatabaseData() == database.Handle()->DatabaseData() &&
                                    second.TableExists("Posten");
      }
      database.Close();
      TVDRDatabase later;
      later.SetDatabaseName("Spaeter");
      later.SetDatabaseFileName((folder_ / file).string());
      EXPECT_TRUE(later.TableExists("Posten"));
      return result;
    };
    const std::string base = std::string(how.name) + "_";
    EXPECT_EQ(connect(base + "offen.vdr", true), connect(base + "danach.vdr", false));

    TVDRDatabase again;
    again.SetDatabaseName("Nochmal");
    again.SetDatabaseFileName((folder_ / (base + "offen.vdr")).string());
    const auto size = fs::file_size(folder_ / (base + "offen.vdr"));
    EXPECT_ANY_THROW(again.CreateAndOpen(false));
    EXPECT_FALSE(again.Connected());
    EXPECT_EQ(fs::file_size(folder_ / (base + "offen.vdr")), size);
    EXPECT_TRUE(again.TableExists("Posten")) << "the file that was there still opens";
  }
}

// A file whose name differs only in case is the file that name stands
// for: making one under it is refused and leaves that file as it was.
TEST_F(DatabaseFile, MakingAFileUnderANameInAnotherCaseIsRefused) {
  const std::string path = create("Firma.vdr", "");
  const auto size = fs::file_size(path);
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "made open" : "made closed");
    TVDRDatabase again;
    again.SetDatabaseName("Nochmal");
    again.SetDatabaseFileName((folder_ / "FIRMA.VDR").string());
    EXPECT_ANY_THROW(open ? again.CreateAndOpen(false) : again.CreateDatabase());
    EXPECT_FALSE(again.Connected());
    EXPECT_FALSE(fs::exists(folder_ / "FIRMA.VDR"));
    EXPECT_EQ(fs::file_size(path), size);
  }
}

TEST_F(DatabaseFile, CreatingAnOpenFileAndListingTables) {
  const std::string path = create("neu.vdr", "");
  TVDRDatabase database;
  database.SetDatabaseName("Neu");
  database.SetDatabaseFileName(path);
  TStringList tables;
  database.GetTablesList(tables);
  EXPECT_EQ(tables.Count(), 0);
  EXPECT_FALSE(database.Connected());
  EXPECT_FALSE(database.TableExists("Kunden"));
  EXPECT_TRUE(database.Connected());
  EXPECT_GT(database.GetDBFileConnectionsCount(), 0) << "the file reports its connections";
  TVDRDatabase again;
  again.SetDatabaseName("Nochmal");
  again.SetDatabaseFileName(path);
  EXPECT_EQ(native_error_of([&] { again.CreateDatabase(); }), 20092);
}

// A database component named for a session made only later waits in the
// default session; the first dataset of that session takes it over instead
// of making an empty one of the same name.
TEST_F(DatabaseFile, DatasetOfALaterSessionTakesOverTheWaitingDatabaseComponent) {
  const std::string path = create("lager.vdr", "");
  TVDRSession lager;
  TVDRDatabase database;
  database.SetDatabaseName("LagerDB");
  database.SetDatabaseFileName(path);
  database.SetSessionName("Lager");
  ASSERT_EQ(database.Session(), &Session());
  lager.SetSessionName("Lager");
  TVDRTable table;
  table.SetSessionName("Lager");
  table.SetDatabaseName("LagerDB");
  table.SetTableName("Artikel");
  table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
  table.CreateTable();
  table.Open();
  EXPECT_EQ(database.Session(), &lager);
  EXPECT_TRUE(database.Connected());
  table.Close();
  EXPECT_TRUE(database.TableExists("Artikel")) << "the table went into the component's file";
}

// A table keeps its temporary data in memory by its own choice only when
// its database component is one the session made for it; a named component
// decides for its tables.
TEST_F(DatabaseFile, WhoseFlagKeepsATablesTemporaryDataInMemory) {
  const std::string path = create("temp.vdr", "");
  struct choice {
    const char* database;
    bool database_flag;
    bool table_flag;
    bool expected;
  };
  const choice choices[] = {
      {"TEMP", false, true, true},
      {"TEMP", true, false, false},
      {"Datei", true, false, true},
      {"Datei", false, true, false},
  };
  for (const choice& c : choices) {
    SCOPED_TRACE(std::string(c.database) + (c.database_flag ? " on" : " off") + (c.table_flag ? ", table on" : ""));
    TVDRDatabase file;
    file.SetDatabaseName("Datei");
    file.SetDatabaseFileName(path);
    file.SetDisableTempFiles(c.database_flag);
    TVDRTable table;
    table.SetDatabaseName(c.database);
    table.SetTableName("Puffer");
    table.SetDisableTempFiles(c.table_flag);
    table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
    table.CreateTable();
    table.Open();
    ASSERT_NE(table.Handle(), nullptr);
    EXPECT_EQ(table.Handle()->FDisableTempFiles, c.expected);
    table.Close();
    table.DeleteTable();
  }
}

}  // namespace
