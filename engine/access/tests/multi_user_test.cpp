// Record changes of several users of one database file: the file-level
// table and record locks they take and the checks against each other's
// changes, between two sessions of this process and with a child process.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDREngineError.h"
#include "engine/access/VDRLocalSession.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRSession.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/testing/ForwardingEnv.h"
#include "engine/storage/database/VDRDiskDatabaseData.h"
#include "engine/storage/file/VDRDatabaseFile.h"
#include "engine/storage/file/VDRStorageEnv.h"
#include "engine/storage/file/VDRTableLocks.h"
#include "engine/storage/tables/VDRCursor.h"
#include "engine/storage/tables/VDRTableData.h"
#include "engine/storage/testing/FaultEnv.h"

using engine_test::native_error_of;

namespace {

namespace fs = std::filesystem;

// The operating system, with sleeps that only move a clock forward: a
// waiting lock request ends at once, after the time it would have waited.
class quick_waits final : public storage_test::forwarding_env {
 public:
  // Adds the pause to a counter and returns at once, so a lock request that should take 90 seconds
  // to give up does so without the test waiting.
  void sleep_ms(int32_t milliseconds) override { slept_ms += static_cast<uint64_t>(milliseconds); }
  // The skipped sleeps are added to the real clock. A loop that compares this time with a deadline
  // therefore still reaches it, as if it had slept.
  uint64_t now_ms() override { return system().now_ms() + slept_ms; }

  // Milliseconds skipped since a test last set it to 0. It is also part of now_ms, so reset it
  // between lock requests and not during one.
  uint64_t slept_ms = 0;
};

// Gives the code of an engine error, or 0 when the action ends normally. Other exception types
// pass through to the caller, so 0 means that the action went through.
int engine_error_of(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EVDREngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

// Several users of one file inside one process. Each has a database component and a table of its
// own, while their file access runs through the shared env_, which lets a test measure how long a
// lock request waited.
class MultiUser : public testing::Test {
 protected:
  void SetUp() override {
    // The factory is global to the process and the replacement captures this fixture, so the old
    // one is kept for TearDown to put back.
    saved_factory_ = vdr::database_data_engines().create_file;
    // Set before the first database is created, so that file databases opened from here on work on
    // env_. The session's file name, session limit, password and name have to be carried over by
    // hand.
    vdr::database_data_engines().create_file = [this](const TVDRLocalSession& Session) {
      auto data = std::make_unique<TVDRDiskDatabaseData>(env_);
      data->FDatabaseName = Session.FDatabaseFileName;
      data->FMaxSessionCount = Session.FMaxSessionCount;
      data->FPassword = Session.GetPassword();
      data->FSessionName = Session.FSessionName;
      return std::unique_ptr<TVDRDatabaseData>(std::move(data));
    };
    // The process id keeps test programs running side by side out of each other's folders, and the
    // test's name gives each test a file of its own.
    folder_ = fs::temp_directory_path() / ("zr_access_multi_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    path_ = (folder_ / (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".vdr"))
                .string();
    // The creator and its table are locals of SetUp. They are destroyed when it ends, the table
    // first, before a test opens its users.
    TVDRDatabase creator;
    creator.SetDatabaseName("Anlage");
    creator.SetDatabaseFileName(path_);
    creator.SetMaxConnections(8);
    creator.CreateDatabase();
    creator.Open();
    TVDRTable table;
    table.SetDatabaseName("Anlage");
    table.SetTableName("Kunden");
    table.AdvFieldDefs().Add("Id", aftAutoInc, 0, false);
    table.AdvFieldDefs().Add("Nr", aftInteger, 0, false);
    table.AdvFieldDefs().Add("Name", aftString, 30, false);
    table.AdvFieldDefs().Add("Notiz", aftMemo, 0, false);
    // Users select this index, so FindKey with one number searches by Nr. Being unique, it also
    // refuses a second record with the same Nr.
    table.AdvIndexDefs().Add("ByNr", "Nr", TIndexOptions{ixUnique});
    table.CreateTable();
    table.Open();
    for (int nr = 1; nr <= 3; ++nr) {
      table.Append();
      table.FieldByName("Nr").SetAsInteger(nr);
      table.FieldByName("Name").SetAsString("Kunde " + std::to_string(nr));
      table.Post();
    }
  }
  void TearDown() override {
    // Tables go before the databases they are opened on, and both before the folder with their
    // file is removed.
    users_.clear();
    databases_.clear();
    vdr::database_data_engines().create_file = saved_factory_;
    fs::remove_all(folder_);
  }

  // A user of the file: a database component of its own with its table.
  TVDRTable& user(const std::string& Name) {
    // Each call appends one database and one table, so databases_[i] belongs to users_[i]. The
    // returned reference survives later calls, because a growing vector moves the pointers and not
    // the tables.
    auto database = std::make_unique<TVDRDatabase>();
    database->SetDatabaseName(Name);
    database->SetDatabaseFileName(path_);
    database->SetMultiUser(true);
    database->Open();
    auto table = std::make_unique<TVDRTable>();
    table->SetDatabaseName(Name);
    table->SetTableName("Kunden");
    table->SetIndexName("ByNr");
    table->Open();
    databases_.push_back(std::move(database));
    users_.push_back(std::move(table));
    return *users_.back();
  }
  // A failed ASSERT leaves this helper but not the test that called it, so the lines after a
  // failed go_to still run, on whatever record the table stands.
  static void go_to(TVDRTable& Table, int Nr) { ASSERT_TRUE(Table.FindKey({TVariant(Nr)})); }
  static std::string name_of(TVDRTable& Table, int Nr) {
    go_to(Table, Nr);
    return Table.FieldByName("Name").AsString();
  }

  // Declared first and so destroyed last, after the databases and tables that work through it.
  quick_waits env_;
  std::function<std::unique_ptr<TVDRDatabaseData>(const TVDRLocalSession&)> saved_factory_;
  fs::path folder_;
  std::string path_;
  std::vector<std::unique_ptr<TVDRDatabase>> databases_;
  std::vector<std::unique_ptr<TVDRTable>> users_;
};

TEST_F(MultiUser, AnEditHoldsTheRecordAgainstOtherUsersUntilPostOrCancel) {
  TVDRTable& a = user("UserA");
  TVDRTable& b = user("UserB");
  go_to(a, 2);
  go_to(b, 2);
  EXPECT_FALSE(b.IsRecordLocked());
  a.Edit();
  EXPECT_TRUE(b.IsRecordLocked());
  EXPECT_FALSE(a.IsRecordLocked()) << "a user's own lock does not count";
  // The held record gives -12 for both Edit and Delete, and the refused Edit leaves b browsing
  // instead of half way into an edit.
  EXPECT_EQ(engine_error_of([&] { b.Edit(); }), -12);
  EXPECT_EQ(b.State(), dsBrowse);
  EXPECT_EQ(engine_error_of([&] { b.Delete(); }), -12);
  // Record 3 can be changed while a still edits record 2: the edit holds one record, not the
  // table.
  go_to(b, 3);
  b.Edit();
  b.FieldByName("Name").SetAsString("Dritter");
  b.Post();

  a.Cancel();
  go_to(b, 2);
  EXPECT_FALSE(b.IsRecordLocked());
  b.Edit();
  b.Cancel();

  go_to(a, 2);
  a.Edit();
  a.FieldByName("Name").SetAsString("Zweiter");
  a.Post();
  // b read record 2 before a changed it. Without the refresh its Edit would be refused as a change
  // to an outdated record, even though the lock is gone.
  b.Refresh();
  EXPECT_FALSE(b.IsRecordLocked());
  b.Edit();
  b.FieldByName("Name").SetAsString("Zweiter von B");
  b.Post();
  EXPECT_EQ(name_of(a, 2), "Zweiter von B");
  EXPECT_EQ(name_of(a, 3), "Dritter");
}

TEST_F(MultiUser, ChangesOfAnotherUserSinceTheRecordWasReadAreRefused) {
  TVDRTable& a = user("UserA");
  TVDRTable& b = user("UserB");
  go_to(a, 1);
  go_to(b, 1);
  a.Edit();
  a.FieldByName("Name").SetAsString("Geaendert");
  a.Post();
  // No lock is held any more; what refuses b is the comparison of its copy with the stored record.
  // A changed record gives -4 on Edit and -5 on Delete, a deleted one -6 and -7.
  EXPECT_EQ(engine_error_of([&] { b.Edit(); }), -4);
  EXPECT_EQ(b.FieldByName("Name").AsString(), "Kunde 1") << "the user's record stays in the buffer";
  EXPECT_EQ(engine_error_of([&] { b.Delete(); }), -5);
  b.Refresh();
  b.Edit();
  b.Cancel();

  go_to(a, 3);
  go_to(b, 3);
  a.Delete();
  EXPECT_EQ(engine_error_of([&] { b.Edit(); }), -6);
  EXPECT_EQ(engine_error_of([&] { b.Delete(); }), -7);
  go_to(a, 2);
  a.Edit();
  a.Cancel();
  // Three records less the one a deleted: b's refused deletes removed nothing.
  EXPECT_EQ(a.RecordCount(), 2);
}

TEST_F(MultiUser, TableLocksOfOtherUsersHoldChangesBackUntilTheyGoAway) {
  TVDRTable& a = user("UserA");
  TVDRTable& b = user("UserB");
  go_to(b, 2);

  // A pending edit waits 900 tries of 100 ms for an intention-exclusive lock.
  ASSERT_TRUE(a.Handle()->LockTable(ltXIRW, 1, 0, true));
  // Starts the measurement anew, so that the sum below covers this one request.
  env_.slept_ms = 0;
  EXPECT_EQ(engine_error_of([&] { b.Edit(); }), -13);
  // A lower bound at half the nominal pause: 45,000 ms of the 90,000 that 900 tries of 100 ms come
  // to. The waits for Post and Delete below are checked exactly.
  EXPECT_GE(env_.slept_ms, 900u * 50u);
  EXPECT_FALSE(a.IsRecordLocked()) << "no record lock is left behind";
  ASSERT_TRUE(a.Handle()->UnlockTable(ltXIRW, false));

  // Post and delete wait 2250 and 900 attempts for a table nobody reads.
  b.Edit();
  b.FieldByName("Name").SetAsString("Gesperrt");
  // This lock is granted although b's edit is already open, so a pending edit does not keep
  // readers out. The conflict comes with b's Post.
  ASSERT_TRUE(a.Handle()->LockTable(ltS, 1, 0, true));
  env_.slept_ms = 0;
  EXPECT_EQ(engine_error_of([&] { b.Post(); }), -13);
  // 2250 pauses of 40 ms make 90,000 ms, the same total as the 900 pauses of 100 ms that Delete
  // makes below.
  EXPECT_EQ(env_.slept_ms, 2250u * 40u);
  // The failed Post keeps the edit and its new name, so the second Post below succeeds without the
  // field being set again.
  EXPECT_EQ(b.State(), dsEdit);
  go_to(a, 2);
  EXPECT_TRUE(a.IsRecordLocked()) << "the failed post keeps the edit's record lock";
  ASSERT_TRUE(a.Handle()->UnlockTable(ltS, false));
  b.Post();
  EXPECT_EQ(name_of(a, 2), "Gesperrt");

  ASSERT_TRUE(a.Handle()->LockTable(ltS, 1, 0, true));
  env_.slept_ms = 0;
  EXPECT_EQ(engine_error_of([&] { b.Delete(); }), -13);
  EXPECT_EQ(env_.slept_ms, 900u * 100u);
  ASSERT_TRUE(a.Handle()->UnlockTable(ltS, false));
  b.Delete();
  EXPECT_EQ(a.RecordCount(), 2);

  // An index needs the table alone: 50 tries of 100 ms.
  env_.slept_ms = 0;
  // b holds no lock it asked for here; having the table open is enough to keep a from adding an
  // index, and the same call succeeds once b has closed it. The error carries a native code, hence
  // the other helper.
  EXPECT_EQ(native_error_of([&] { a.AddIndex("ByName", "Name", 0); }), 20228);
  EXPECT_GE(env_.slept_ms, 50u * 50u);
  b.Close();
  a.AddIndex("ByName", "Name", 0);
  a.SetIndexName("ByName");
  a.First();
  // Record 2, last named "Gesperrt", is deleted. That leaves "Kunde 1" and "Kunde 3", and the new
  // index puts "Kunde 1" first.
  EXPECT_EQ(a.FieldByName("Name").AsString(), "Kunde 1");
}

TEST_F(MultiUser, AMemoIsReadAsAnotherUserLastStoredIt) {
  TVDRTable& a = user("UserA");
  TVDRTable& b = user("UserB");
  go_to(b, 1);
  // b is neither moved nor refreshed inside the loop, so the new text must come from the file. The
  // second text grows from 3 to 3000 characters, so a length kept from the first round would cut
  // it short.
  for (const std::string& text : {std::string("alt"), std::string(3000, 'n')}) {
    go_to(a, 1);
    a.Edit();
    a.FieldByName("Notiz").SetAsString(text);
    a.Post();
    EXPECT_EQ(b.FieldByName("Notiz").AsString(), text) << "read again when the stream opens";
  }
}

TEST_F(MultiUser, AFailedConstraintKeepsTheLocksForTheCorrectedRecord) {
  TVDRTable& a = user("UserA");
  TVDRTable& b = user("UserB");
  go_to(b, 2);
  b.Edit();
  // Number 3 belongs to another record, so the unique index refuses the Post with -8. The edit
  // stays open, and a still gets -12 for the record until b posts it with the free number 20.
  b.FieldByName("Nr").SetAsInteger(3);
  EXPECT_EQ(engine_error_of([&] { b.Post(); }), -8);
  go_to(a, 2);
  EXPECT_EQ(engine_error_of([&] { a.Edit(); }), -12);
  b.FieldByName("Nr").SetAsInteger(20);
  b.Post();
  ASSERT_TRUE(a.FindKey({TVariant(20)}));
  EXPECT_FALSE(a.IsRecordLocked());
  a.Edit();
  a.Post();
}

TEST_F(MultiUser, EditsInsideATransactionKeepTheirLocksUntilCommit) {
  TVDRTable& a = user("UserA");
  TVDRTable& b = user("UserB");
  // databases_[0] is UserA's, as user() was called for it first. The transaction has to begin
  // before the edit for the locks to outlast the Post.
  databases_[0]->StartTransaction();
  go_to(a, 1);
  a.Edit();
  a.FieldByName("Name").SetAsString("In der Transaktion");
  a.Post();
  go_to(b, 1);
  // The code is -13, as for a table lock, and not the -12 of a held record: Post has ended the
  // edit, but the transaction keeps the table.
  EXPECT_EQ(engine_error_of([&] { b.Edit(); }), -13) << "the transaction holds the table";
  databases_[0]->Commit(true);
  // b last read the record before the commit, so it reads it again and then edits the committed
  // version.
  b.Refresh();
  go_to(b, 1);
  b.Edit();
  EXPECT_EQ(b.FieldByName("Name").AsString(), "In der Transaktion");
  b.Cancel();
}

// Another user's inserts between a look-up that missed and the insert of
// its key: the same key is refused, and keys that split the leaf the
// look-up ended on leave the insert to search anew.
TEST_F(MultiUser, AnotherUsersInsertsBetweenALookUpAndItsInsertAreSeen) {
  TVDRTable& a = user("UserA");
  TVDRTable& b = user("UserB");
  const auto add = [](TVDRTable& Table, int Nr) {
    Table.Append();
    Table.FieldByName("Nr").SetAsInteger(Nr);
    Table.FieldByName("Name").SetAsString("Kunde " + std::to_string(Nr));
    Table.Post();
  };
  const auto numbers = [](TVDRTable& Table) {
    std::vector<int> seen;
    // Refreshes first, so that rows added by the other user are counted. The walk follows ByNr, so
    // a key put in the wrong place shows up as a number out of order.
    Table.Refresh();
    for (Table.First(); !Table.Eof(); Table.Next()) seen.push_back(Table.FieldByName("Nr").AsInteger());
    return seen;
  };
  ASSERT_FALSE(a.FindKey({TVariant(10)}));
  add(b, 10);
  a.Append();
  a.FieldByName("Nr").SetAsInteger(10);
  // a's own look-up found 10 free, but b has inserted it since. The Post must check the index as
  // it is now and not rely on that earlier miss.
  EXPECT_ANY_THROW(a.Post());
  a.Cancel();
  // a never set a name for its row, so "Kunde 10" shows that the row kept is b's.
  EXPECT_EQ(name_of(a, 10), "Kunde 10");

  // This miss is followed by 1999 inserts from b on both sides of 5000, and a then inserts 5000
  // without looking it up again.
  ASSERT_FALSE(a.FindKey({TVariant(5000)}));
  for (int nr = 4000; nr < 6000; ++nr)
    if (nr != 5000) add(b, nr);
  add(a, 5000);
  // The three records of SetUp, b's 10 and the 2000 numbers from 4000 to 5999, with 5000 in its
  // place: 2004 rows, the same for both users.
  std::vector<int> expected = {1, 2, 3, 10};
  for (int nr = 4000; nr < 6000; ++nr) expected.push_back(nr);
  EXPECT_EQ(numbers(a), expected);
  EXPECT_EQ(numbers(b), expected);
}

TEST_F(MultiUser, AnotherProcessHoldsRecordsAndCountsAutoincrementsWithUs) {
  int to_child[2], to_parent[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(to_parent), 0);
  // Forks before this test opens a user, so the child inherits no open database and opens its own.
  // The pipes set the order: "g" lets the child go on, "r" reports that it holds its record.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  char byte = 0;
  if (child == 0) {
    // The exit code tells the parent how the child fared: 0 for done, 1 for an exception, 2 for a
    // broken pipe. The child leaves through _exit, so it does not run TearDown and delete the
    // folder the parent still uses.
    int code = 0;
    try {
      if (::read(to_child[0], &byte, 1) != 1) ::_exit(2);
      TVDRTable& other = user("Anderer");
      other.Append();
      other.FieldByName("Nr").SetAsInteger(10);
      other.Post();
      go_to(other, 1);
      other.Edit();
      // Reports the open edit and then blocks with it, so that record 1 stays locked while the
      // parent makes its checks.
      if (::write(to_parent[1], "r", 1) != 1 || ::read(to_child[0], &byte, 1) != 1) ::_exit(2);
      other.Cancel();
      // _exit runs no destructors, so the table and the database are closed here by hand.
      users_.clear();
      databases_.clear();
    } catch (...) {
      code = 1;
    }
    ::_exit(code);
  }
  TVDRTable& a = user("UserA");
  ASSERT_EQ(::write(to_child[1], "g", 1), 1);
  ASSERT_EQ(::read(to_parent[0], &byte, 1), 1);

  a.Append();
  a.FieldByName("Nr").SetAsInteger(11);
  a.Post();
  // Read before go_to moves to the other record. The child inserted 10 after a had opened the
  // table, so a counter kept in a's memory would give the same Id twice instead of the next one.
  const int id = a.FieldByName("Id").AsInteger();
  go_to(a, 10);
  EXPECT_EQ(id, a.FieldByName("Id").AsInteger() + 1) << "the counter the other process moved";
  go_to(a, 1);
  EXPECT_TRUE(a.IsRecordLocked());
  EXPECT_EQ(engine_error_of([&] { a.Edit(); }), -12);

  ASSERT_EQ(::write(to_child[1], "g", 1), 1);
  int status = 0;
  // Waiting for the child's end makes sure that its Cancel is done before the lock is checked
  // again.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(a.IsRecordLocked());
  a.Edit();
  a.Cancel();
  for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) ::close(fd);
}

// Conditions below the SQL text with codes of their own: a table a query
// cannot open, record numbers while another user changes the table, a file
// the system fails to close.
TEST_F(MultiUser, ConditionsWithCodesOfTheirOwn) {
  TVDRTable& a = user("UserA");
  TVDRTable& b = user("UserB");
  go_to(b, 2);
  TVDRCursor& cursor = *b.Handle();
  struct condition {
    const char* name;
    std::function<void()> action;
    int32_t code;
  };
  const condition conditions[] = {
      {"query of a missing table",
       [] {
         TVDRQuery query;
         query.SetDatabaseName("UserB");
         query.SQL().SetText("SELECT * FROM Fehlt");
         query.Open();
       },
       10303},
      {"record number set", [&] { cursor.FTableData->InternalSetRecNo(cursor, 1); }, 20219},
      {"record number read", [&] { cursor.FTableData->InternalGetRecNo(cursor); }, 20220},
      {"close failing",
       [&] {
         // An environment and a file apart from the fixture's, so that the failing close does not
         // touch the users' database.
         storage_test::fault_env faulty;
         faulty.fail_closes(EIO);
         TVDRDatabaseFile file(faulty);
         file.CreateAndOpenFile((folder_ / "schliessen.vdr").string());
         file.CloseFile();
       },
       30365},
  };
  // Held while all four conditions run. It is what makes the two record number calls fail; the
  // missing table and the failing close do not depend on it.
  ASSERT_TRUE(a.Handle()->LockTable(ltRW, 1, 0, true));
  for (const condition& c : conditions) EXPECT_EQ(native_error_of(c.action), c.code) << c.name;
  ASSERT_TRUE(a.Handle()->UnlockTable(ltRW, false));
  EXPECT_EQ(cursor.FTableData->InternalGetRecNo(cursor), 2) << "the lock gone, the number is read";
}

// Every statement sees the tables as the file holds them when it starts: a
// table another process dropped or renamed since the last statement is not
// found under its old pages, and the new name is.
TEST_F(MultiUser, EachStatementSeesWhatAnotherProcessDroppedOrRenamed) {
  // Returns the row count for a SELECT and 0 for other statements; the text must begin with SELECT
  // in capitals. The query is a local, so no table stays open through it once run has returned.
  const auto run = [](const std::string& Alias, const std::string& Sql) {
    TVDRQuery query;
    query.SetDatabaseName(Alias);
    query.SQL().SetText(Sql);
    if (Sql.rfind("SELECT", 0) != 0) {
      query.ExecSQL();
      return 0;
    }
    query.Open();
    return static_cast<int>(query.RecordCount());
  };
  int to_child[2], to_parent[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(to_parent), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  char byte = 0;
  if (child == 0) {
    int code = 0;
    try {
      if (::read(to_child[0], &byte, 1) != 1) ::_exit(2);
      TVDRDatabase other;
      other.SetDatabaseName("Anderer");
      other.SetDatabaseFileName(path_);
      other.SetMultiUser(true);
      other.Open();
      run("Anderer", "DROP TABLE Kunden");
      run("Anderer", "RENAME TABLE Lager TO Bestand");
      other.Close();
    } catch (...) {
      code = 1;
    }
    ::_exit(code);
  }
  TVDRDatabase mine;
  mine.SetDatabaseName("Meiner");
  mine.SetDatabaseFileName(path_);
  mine.SetMultiUser(true);
  mine.Open();
  run("Meiner", "CREATE TABLE Lager (Nr INTEGER)");
  run("Meiner", "INSERT INTO Lager VALUES (7)");
  // Both tables are read under their old names before the child may start, so this session has
  // known them by the time they are dropped and renamed.
  EXPECT_EQ(run("Meiner", "SELECT * FROM Kunden"), 3);
  EXPECT_EQ(run("Meiner", "SELECT * FROM Lager"), 1);
  ASSERT_EQ(::write(to_child[1], "g", 1), 1);
  int status = 0;
  // The child's exit marks the point from which its changes must be seen. mine stays open
  // throughout and is not told of them.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other process could not drop and rename";

  // Reading and writing statements must both fail on the old names. Which code they give is left
  // open; it just must not be 0.
  for (const char* sql : {"SELECT * FROM Kunden", "SELECT * FROM Lager", "INSERT INTO Kunden (Nr) VALUES (9)",
                          "UPDATE Lager SET Nr = 8"})
    EXPECT_NE(native_error_of([&] { run("Meiner", sql); }), 0) << sql;
  // The one row is the 7 inserted while the table was still called Lager, so the new name leads to
  // the old contents.
  EXPECT_EQ(run("Meiner", "SELECT * FROM Bestand"), 1);
  EXPECT_FALSE(mine.TableExists("Kunden"));
  EXPECT_TRUE(mine.TableExists("Bestand"));
  for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) ::close(fd);
}

}  // namespace
