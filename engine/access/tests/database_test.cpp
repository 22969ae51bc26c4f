/*
 * Exercises database components and their sessions mostly against a fake file engine, which counts
 * opens, closes and creates for each path and can be told to fail. A component is found by name in
 * its session and, once open, reaches its file's data through its handle; components on the same
 * file share that data in the global list. The file tests therefore compare the list's size before
 * and after, and the files needed on disk are made in a folder of their own. The built-in MEMORY
 * database needs no file and serves the tests on temporary components, closing order and session
 * changes. Hooks and events set on shared objects refer to locals, so tests clear them before they
 * end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRLocalSession.h"
#include "engine/access/VDRSession.h"
#include "engine/access/VDRUIHooks.h"
#include "engine/access/tests/fake_engines.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/StringList.h"

using engine_test::native_error_of;

namespace {

namespace fs = std::filesystem;

// Answers the message of an EDatabaseError, or "(none)" when the call succeeds. An exception of
// another type passes through and fails the test.
template <class F>
std::string database_error_of(F&& f) {
  try {
    f();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return "(none)";
}

// Counts under the list's lock. Built-in data such as MEMORY is in the list too, so the tests
// compare with an earlier count, not with a fixed number.
int data_count() {
  std::lock_guard guard(DBDataList().lock());
  return static_cast<int>(DBDataList().items().size());
}

// Compares the name exactly, letter case included. The pointer still belongs to the list and is
// good only as long as its entry stays there.
TVDRDatabaseData* data_named(const std::string& name) {
  for (const auto& data : DBDataList().items())
    if (data->FDatabaseName == name) return data.get();
  return nullptr;
}

// A folder with database files that the fake file engine knows.
class DatabaseComponent : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test programs that run at the same time out of each
    // other's folders.
    folder_ = fs::temp_directory_path() / ("zr_access_" + std::to_string(::getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::remove_all(folder_);
    // The fake's file table is shared by all tests, so passwords and counters would carry over to
    // the next one.
    fake::files().clear();
  }
  // As a member it is in place before SetUp and stays until after TearDown.
  fake::file_engine_scope fake_files_;
  // Makes the file twice: on disk, where existence and letter case are looked up, and in the fake
  // engine, which holds the password and the counters.
  std::string make_file(const std::string& name, const std::string& password = "") {
    const std::string path = (folder_ / name).string();
    std::ofstream(path) << "x";
    fake::files()[path].password = password;
    return path;
  }
  fs::path folder_;
};

TEST_F(DatabaseComponent, SameFileInAnotherCaseSharesOneDatabaseData) {
  const std::string path = make_file("Firma.vdr");
  const int before = data_count();
  TVDRDatabase a, b;
  a.SetDatabaseName("ZR45V2");
  a.SetDatabaseFileName(path);
  b.SetDatabaseName("Andere");
  // Only Firma.vdr is on disk, so this spelling has to be resolved to it. The counters below are
  // therefore found under the first path.
  b.SetDatabaseFileName((folder_ / "FIRMA.VDR").string());
  a.Open();
  b.Open();
  EXPECT_EQ(data_count(), before + 1);
  EXPECT_EQ(a.Handle()->DatabaseData(), b.Handle()->DatabaseData());
  EXPECT_EQ(fake::files()[path].opens, 1);
  a.Close();
  // The first Close only gives up one of two sessions, so the file stays open for b.
  EXPECT_EQ(fake::files()[path].closes, 0);
  b.Close();
  EXPECT_EQ(fake::files()[path].closes, 1) << "the second disconnect closes the file";
  EXPECT_EQ(data_count(), before) << "a file's data goes with its last session";
}

// Here both spellings exist, so each name finds its own file and the search for another letter
// case must not join them.
TEST_F(DatabaseComponent, FilesWhoseNamesDifferOnlyInCaseStayApart) {
  const std::string lower = make_file("lager.vdr");
  const std::string upper = make_file("LAGER.vdr");
  TVDRDatabase a, b;
  a.SetDatabaseName("A");
  a.SetDatabaseFileName(lower);
  b.SetDatabaseName("B");
  b.SetDatabaseFileName(upper);
  a.Open();
  b.Open();
  EXPECT_NE(a.Handle()->DatabaseData(), b.Handle()->DatabaseData());
}

TEST_F(DatabaseComponent, MissingFileNamesTheFile) {
  TVDRDatabase database;
  database.SetName("zr45v2");
  database.SetDatabaseName("ZR45V2");
  const std::string path = (folder_ / "fehlt.vdr").string();
  database.SetDatabaseFileName(path);
  EXPECT_FALSE(database.Exists());
  // The message starts with the component's own name, set by SetName, and not with the database
  // name.
  EXPECT_EQ(database_error_of([&] { database.Open(); }), "zr45v2: Database file '" + path + "' does not exist");
  EXPECT_FALSE(database.Connected());
  // With neither a database name nor a file name, the missing name is what gets reported.
  TVDRDatabase unnamed;
  unnamed.SetName("ohne");
  EXPECT_EQ(database_error_of([&] { unnamed.Open(); }), "ohne: Database name missing");
}

TEST_F(DatabaseComponent, PasswordRefusedInSilentModeAndRetriedThroughTheEvent) {
  const std::string path = make_file("geheim.vdr", "Sesam");
  TVDRDatabase database;
  database.SetDatabaseName("Geheim");
  database.SetDatabaseFileName(path);
  database.SetPassword("falsch");
  database.SetSilentMode(true);
  const int before = data_count();
  EXPECT_EQ(native_error_of([&] { database.Open(); }), 30445);
  EXPECT_FALSE(database.Connected());
  EXPECT_EQ(data_count(), before) << "the data made for the refused connection is gone";

  std::vector<std::string> tried;
  // Silent mode is still on, yet the event is asked. It runs once for each refused password:
  // "falsch" is replaced by "auch falsch", that is refused as well, and "Sesam" opens the file.
  database.OnPassword = [&](TVDRDatabase& sender, bool& proceed) {
    tried.push_back(sender.Password());
    sender.SetPassword(tried.size() == 1 ? "auch falsch" : "Sesam");
    proceed = true;
  };
  database.Open();
  EXPECT_TRUE(database.Connected());
  EXPECT_EQ(tried, (std::vector<std::string>{"falsch", "auch falsch"}));
  database.Close();

  // A cancelled prompt leaves the component closed with the password error.
  database.SetPassword("falsch");
  // Leaving proceed untouched counts as a cancel, so the flag must come in as false.
  database.OnPassword = [](TVDRDatabase&, bool&) {};
  EXPECT_EQ(native_error_of([&] { database.Open(); }), 30445);
  EXPECT_FALSE(database.Connected());
}

TEST_F(DatabaseComponent, PasswordWindowAskedUntilCancelled) {
  const std::string path = make_file("fenster.vdr", "Ölmühle");
  TVDRDatabase database;
  database.SetDatabaseName("Fenster");
  database.SetDatabaseFileName(path);
  int asked = 0;
  // Counts over both openings below: the first call answers a wrong password, the second the right
  // one, and the third returns false, which cancels.
  vdr::ui_hooks().ask_password = [&](const std::string& name, std::string& password) {
    EXPECT_EQ(name, "");
    ++asked;
    if (asked == 1) password = "nein";
    if (asked == 2) password = "Ölmühle";
    return asked <= 2;
  };
  // Replaces the UTF-8 password from make_file by its code page 1252 form, in which "Ö" is one
  // byte instead of two. The opening succeeds only if the component converts what the window
  // returned.
  fake::files()[path].password = rtl::utf8_to_cp1252("Ölmühle");
  database.Open();
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(database.Connected()) << "the password reaches the file as 8-bit text";
  database.Close();
  // Forgets the password that worked, so the next opening has to ask again.
  database.SetPassword("");
  EXPECT_EQ(native_error_of([&] { database.Open(); }), 30445);
  EXPECT_EQ(asked, 3);
  // The hook is global and refers to the local counter, so it must not outlive this test.
  vdr::ui_hooks().ask_password = nullptr;
}

TEST_F(DatabaseComponent, TransactionsNeedAnOpenComponentAndAStart) {
  const std::string path = make_file("buchung.vdr");
  TVDRDatabase database;
  database.SetName("db");
  database.SetDatabaseName("Buchung");
  database.SetDatabaseFileName(path);
  // On a closed component this check comes first, before the one for a running transaction.
  EXPECT_EQ(database_error_of([&] { database.StartTransaction(); }),
            "db: Cannot perform this operation on a closed database");
  EXPECT_EQ(database_error_of([&] { database.Commit(); }), "db: Cannot perform this operation on a closed database");
  database.Open();
  try {
    database.Commit();
    FAIL();
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.NativeError(), 20229);
    // Searching backwards from position 0 finds the text only at the very start, so whatever
    // follows it in the message is left open.
    EXPECT_EQ(e.Message().rfind("Database is not within a transaction. Cannot perform operation", 0), 0u);
  }
  EXPECT_EQ(native_error_of([&] { database.Rollback(); }), 20229);
  // The cast holds because the fake engine made this data.
  auto& data = static_cast<fake::database_data&>(*database.Handle()->DatabaseData());
  database.StartTransaction();
  EXPECT_TRUE(database.InTransaction());
  // The refused second start leaves the running transaction alone, and the Commit below still ends
  // it.
  EXPECT_EQ(database_error_of([&] { database.StartTransaction(); }), "Database is already within a transaction");
  database.Commit();
  EXPECT_FALSE(database.InTransaction());
  database.StartTransaction();
  database.Rollback();
  // One entry, though Commit was called three times: neither the call on the closed component nor
  // the one without a start reached the data.
  EXPECT_EQ(data.commits, std::vector<int32_t>{database.Handle()->FSessionID});
  EXPECT_EQ(data.rollbacks.size(), 1u);
}

TEST_F(DatabaseComponent, CreatingAFileThatIsOpenIsRefused) {
  const std::string path = (folder_ / "neu.vdr").string();
  TVDRDatabase creator;
  creator.SetName("creator");
  creator.SetDatabaseName("Neu");
  creator.SetDatabaseFileName(path);
  creator.SetPassword("pw");
  const int before = data_count();
  creator.CreateDatabase();
  EXPECT_EQ(fake::files()[path].creates, 1);
  EXPECT_EQ(data_count(), before) << "no data is left for a created file";
  EXPECT_FALSE(creator.Connected());

  // Puts a file with the creator's password on disk, so that the opening finds it.
  make_file("neu.vdr", "pw");
  creator.Open();
  TVDRDatabase second;
  second.SetDatabaseName("Zweite");
  second.SetDatabaseFileName(path);
  // Another component's open file is refused with a native error, while the creator's own open
  // state is caught earlier with a plain database error.
  EXPECT_EQ(native_error_of([&] { second.CreateDatabase(); }), 20092);
  EXPECT_EQ(database_error_of([&] { creator.CreateDatabase(); }),
            "creator: Cannot perform this operation on an open database");

  creator.Close();
  // With the file closed again, creating gets as far as the engine and fails there. The final
  // count shows that the data made for the attempt is dropped.
  fake::files()[path].fail_create = true;
  EXPECT_EQ(native_error_of([&] { second.CreateDatabase(); }), 30449);
  EXPECT_FALSE(second.Connected());
  EXPECT_EQ(data_count(), before);
}

TEST_F(DatabaseComponent, TableListsAndConnections) {
  const std::string path = make_file("tabellen.vdr");
  fake::files()[path].tables = {"Kunden", "Artikel"};
  TVDRDatabase database;
  database.SetDatabaseName("T");
  database.SetDatabaseFileName(path);
  TStringList tables;
  database.GetTablesList(tables);
  EXPECT_EQ(tables.CommaText(), "Kunden,Artikel");
  EXPECT_FALSE(database.Connected()) << "a list read from a closed component leaves it closed";
  // Unlike the list above, this question opens the component and leaves it open. Table names match
  // in any letter case.
  EXPECT_TRUE(database.TableExists("KUNDEN"));
  EXPECT_TRUE(database.Connected());
  EXPECT_FALSE(database.TableExists("Lager"));

  TStringList from_session;
  Session().GetTableNames("T", from_session);
  EXPECT_EQ(from_session.Count(), 2);
}

TEST_F(DatabaseComponent, NamesWithinASession) {
  TVDRDatabase a, b;
  a.SetDatabaseName("Lager");
  b.SetName("b");
  // Database names are compared without regard to case, so "LAGER" collides with "Lager". The same
  // name is accepted once both components share their handles.
  EXPECT_EQ(database_error_of([&] { b.SetDatabaseName("LAGER"); }), "b: Duplicate database name 'LAGER'");
  a.SetHandleShared(true);
  b.SetHandleShared(true);
  b.SetDatabaseName("LAGER");
  // Two components now answer to this name, and the one that had it first is found.
  EXPECT_EQ(Session().FindDatabase("lager"), &a);

  const std::string path = make_file("geteilt.vdr");
  a.SetDatabaseFileName(path);
  a.Open();
  // b was given no file name; it opens on the handle that a already holds under the shared name.
  b.Open();
  EXPECT_EQ(a.Handle(), b.Handle()) << "a shared handle is taken over";
  b.Close();
  EXPECT_TRUE(a.Connected()) << "closing the taker leaves the owner's handle";

  TStringList names;
  Session().GetDatabaseNames(names);
  EXPECT_NE(names.IndexOf("Lager"), -1);
}

TEST_F(DatabaseComponent, BuiltInDatabasesThroughTemporaryComponents) {
  TVDRDatabaseData* memory = data_named("MEMORY");
  ASSERT_NE(memory, nullptr);
  // No component has this name yet, so the session makes a temporary, silent one and counts its
  // users.
  TVDRDatabase& temporary = Session().OpenDatabase("MEMORY");
  EXPECT_TRUE(temporary.Temporary());
  EXPECT_TRUE(temporary.SilentMode());
  EXPECT_EQ(temporary.Handle()->DatabaseData(), memory);
  EXPECT_EQ(temporary.RefCount(), 1);
  // A second opening returns the same component and needs its own CloseDatabase, hence the two
  // calls below.
  EXPECT_EQ(&Session().OpenDatabase("memory"), &temporary);
  Session().CloseDatabase(temporary);
  Session().CloseDatabase(temporary);
  ASSERT_EQ(Session().FindDatabase("MEMORY"), &temporary) << "kept while KeepConnections is on";
  EXPECT_TRUE(temporary.Connected());
  Session().DropConnections();
  EXPECT_EQ(Session().FindDatabase("MEMORY"), nullptr);
  EXPECT_EQ(data_named("MEMORY"), memory) << "the built-in data stays";

  // Another name without a component fails and leaves no component behind.
  EXPECT_ANY_THROW(Session().OpenDatabase("Unbekannt"));
  // The component made for the failed attempt must be gone, or a later search would find it.
  EXPECT_EQ(Session().FindDatabase("Unbekannt"), nullptr);

  // The alias decides, whatever file is named.
  TVDRDatabase named;
  named.SetDatabaseName("MEMORY");
  named.SetTemporary(true);
  named.SetDatabaseFileName("/nowhere/at/all.vdr");
  named.Open();
  EXPECT_EQ(named.Handle()->DatabaseData(), memory);
  // MEMORY is not a file, so its open session does not count as a file connection.
  EXPECT_EQ(named.GetDBFileConnectionsCount(), 0);
  named.Close();
  EXPECT_EQ(data_named("MEMORY"), memory);
}

TEST_F(DatabaseComponent, RenameAndDeleteTheFile) {
  const std::string path = make_file("alt.vdr");
  const std::string renamed = (folder_ / "neu.vdr").string();
  TVDRDatabase database;
  database.SetDatabaseName("Datei");
  database.SetDatabaseFileName(path);
  database.RenameDatabase(renamed);
  EXPECT_EQ(database.DatabaseFileName(), renamed);
  EXPECT_TRUE(fs::exists(renamed));
  // The folder "fehlt" does not exist, so the move fails. That raises no error, and the component
  // goes on naming the file that is still there.
  database.RenameDatabase((folder_ / "fehlt" / "x.vdr").string());
  EXPECT_EQ(database.DatabaseFileName(), renamed) << "a failed move keeps the name";
  database.DeleteDatabase();
  EXPECT_FALSE(fs::exists(renamed));
  EXPECT_FALSE(database.Exists());
}

// A name written in another letter case finds the file, and deleting it
// takes the journal beside that file along; a journal whose file is gone
// goes too. An exact spelling wins, and nothing else in the folder is
// touched.
TEST_F(DatabaseComponent, ExistsAndDeleteFindTheFileInAnotherCaseWithItsJournal) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    const char* name;
    bool exists;
    std::vector<std::string> left;
    // True only where the exact file is deleted and FIRMA.VDR remains: the name firma.vdr then
    // finds that one.
    bool exists_after = false;  // another spelling is left
  };
  const Case cases[] = {
      {"another case with its journal", {"Firma.VDR", "Firma.VDR-journal", "andere.vdr"}, "firma.vdr", true,
       {"andere.vdr"}},
      {"a journal without its file", {"firma.vdr-journal", "andere.vdr"}, "firma.vdr", false, {"andere.vdr"}},
      {"the exact spelling first", {"firma.vdr", "FIRMA.VDR", "FIRMA.VDR-journal"}, "firma.vdr", true,
       {"FIRMA.VDR", "FIRMA.VDR-journal"}, true},
      {"nothing there", {"andere.vdr"}, "firma.vdr", false, {"andere.vdr"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case with an empty folder, since the checks below list everything in it.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    for (const std::string& file : c.files) make_file(file);
    TVDRDatabase database;
    database.SetDatabaseName("Firma");
    database.SetDatabaseFileName((folder_ / c.name).string());
    EXPECT_EQ(database.Exists(), c.exists);
    // Also called when there is no file, which must pass without an error.
    database.DeleteDatabase();
    EXPECT_EQ(database.Exists(), c.exists_after);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder_)) left.push_back(entry.path().filename().string());
    // A folder is listed in no fixed order. The expected names have to be written in sorted order
    // too, with capitals before small letters.
    std::ranges::sort(left);
    EXPECT_EQ(left, c.left);
  }
}

// Only a link's target counts: a link in another case that leads nowhere
// is no file.
TEST_F(DatabaseComponent, ALinkInAnotherCaseLeadingNowhereIsNoFile) {
  fs::create_symlink(folder_ / "fehlt.vdr", folder_ / "Firma.vdr");
  TVDRDatabase database;
  database.SetDatabaseName("Firma");
  database.SetDatabaseFileName((folder_ / "FIRMA.VDR").string());
  EXPECT_FALSE(database.Exists());
  // Making the target turns the same link into a file, still found through the other spelling.
  make_file("fehlt.vdr");
  EXPECT_TRUE(database.Exists());
}

TEST(DatabaseComponentDefaults, AsConstructed) {
  TVDRDatabase database;
  EXPECT_TRUE(database.KeepConnection());
  EXPECT_FALSE(database.Exclusive());
  EXPECT_EQ(database.PageSize(), 4096u);
  EXPECT_EQ(database.PageCountInExtent(), 8u);
  EXPECT_EQ(database.CryptoAlgorithm(), craRijndael_128);
  EXPECT_EQ(database.MaxConnections(), 500u);
  EXPECT_EQ(database.SessionName(), "Default");
  EXPECT_EQ(database.Session(), &Session());
  // The trailing space belongs to the version text.
  EXPECT_EQ(TVDRDatabase::CurrentVersion(), "7.92 ");
}

}  // namespace

namespace {

// Datasets as users of a database component, recording when they close.
struct recording_client : vdr::database_client {
  // Registers itself on construction, so the order of declaration in a test is the order in which
  // the database gets to know its users.
  recording_client(TVDRDatabase& database, std::string name, bool query, std::vector<std::string>& log)
      : database(database), name(std::move(name)), query(query), log(log) {
    database.AddDataSet(*this);
  }
  // Removes itself from the database while that is closing, so the list of users shrinks during
  // the walk over it.
  void release_database() override {
    log.push_back(name);
    database.RemoveDataSet(*this);
  }
  bool is_query() const override { return query; }
  TVDRDatabase& database;
  std::string name;
  bool query;
  std::vector<std::string>& log;
};

TEST(DatabaseComponentUsers, CloseClosesQueriesFirstThenTablesLastFirst) {
  TVDRDatabase database;
  database.SetDatabaseName("MEMORY");
  database.SetTemporary(true);
  database.Open();
  std::vector<std::string> log;
  // Queries and tables are mixed on purpose. Queries close in the order they were added, Q1 and
  // Q2, and only then the tables from the last to the first.
  recording_client t1(database, "T1", false, log), q1(database, "Q1", true, log), t2(database, "T2", false, log),
      q2(database, "Q2", true, log), t3(database, "T3", false, log);
  std::vector<const void*> events;
  Session().OnDBNotify = [&](TVDRDatabaseEvent event, const void* param) {
    // The default session also reports on other components, so only events about this one are
    // kept.
    if (param == &database) events.push_back(reinterpret_cast<const void*>(static_cast<intptr_t>(event)));
  };
  database.Close();
  Session().OnDBNotify = nullptr;
  EXPECT_EQ(log, (std::vector<std::string>{"Q1", "Q2", "T3", "T2", "T1"}));
  EXPECT_EQ(database.DataSetCount(), 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], reinterpret_cast<const void*>(static_cast<intptr_t>(dbClose)));
}

TEST(DatabaseComponentUsers, SessionNameMovesTheComponent) {
  TVDRSession other;
  other.SetSessionName("Lager2");
  TVDRDatabase database;
  database.SetDatabaseName("Bestand");
  EXPECT_EQ(database.Session(), &Session());
  // The session is found without regard to letter case. The database name moves along and is free
  // again in the default session.
  database.SetSessionName("lager2");
  EXPECT_EQ(database.Session(), &other);
  EXPECT_EQ(other.FindDatabase("BESTAND"), &database);
  EXPECT_EQ(Session().FindDatabase("Bestand"), nullptr);

  // A component whose session goes away closes and loses the name.
  database.SetTemporary(true);
  database.SetDatabaseName("MEMORY");
  database.Open();
  auto gone = std::make_unique<TVDRSession>();
  gone->SetSessionName("Weg");
  TVDRDatabase orphan;
  orphan.SetDatabaseName("MEMORY");
  orphan.SetTemporary(true);
  orphan.SetSessionName("Weg");
  orphan.Open();
  // Destroys the session while orphan is still open in it.
  gone.reset();
  EXPECT_FALSE(orphan.Connected());
  EXPECT_EQ(orphan.SessionName(), "");
  // The other component named MEMORY is in the session Lager2, so the name is free in the default
  // session.
  orphan.Open();
  EXPECT_EQ(orphan.Session(), &Session()) << "an empty session name means the default session";
}

TEST(DatabaseComponentUsers, KeepConnectionOffClosesAnUnusedComponent) {
  TVDRDatabase database;
  database.SetDatabaseName("MEMORY");
  database.SetTemporary(true);
  database.Open();
  // No dataset uses the component, so switching the setting off closes it at once.
  database.SetKeepConnection(false);
  EXPECT_FALSE(database.Connected());
}

}  // namespace
