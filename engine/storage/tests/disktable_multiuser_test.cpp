// Two processes on one database file in multi-user mode: a row another
// process committed shows in the next read, a reader holding a shared
// table lock trusts its cached pages and counters instead of rereading them,
// a group a dead writer committed to its journal is read whole, a table
// lock two components of one session share lasts until the second closes,
// a table another opener made opens and stays in the list of tables, a table
// made here and made anew there opens as the new one, and
// tables open under the lock of that list only where another process may
// change it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/database/VDRDiskDatabaseData.h"
#include "engine/storage/pages/VDRDiskPageManager.h"
#include "engine/storage/tables/VDRDiskTableData.h"
#include "engine/storage/testing/FaultEnv.h"
#include "engine/storage/testing/FieldDefs.h"
#include "engine/storage/testing/PipedChild.h"
#include "engine/storage/tests/table_connection.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/StringList.h"

using engine_test::native_error_of;

namespace {

// One process's view of the file: its own database data, multi-user session
// and cursor on "Artikel".
struct connection : table_connection {
  explicit connection(const std::string& Path) : table_connection(Path, "Artikel", true) {}
  TVDRDiskTablePagesCacheManager& cache() const { return db.PageManager()->TablePagesCacheManager(); }
  void Insert(int32_t Nr) {
    // The cursor reloads the counters before it inserts.
    disk().LoadMostUpdated(session.FSessionID);
    cursor->Insert({std::to_string(Nr), "Artikel " + std::to_string(Nr)});
    if (cursor->FErrorCode != 0) throw std::runtime_error(cursor->FErrorMessage);
  }
  std::vector<std::string> Numbers() { return cursor->Walk("", 0); }
};

// A child process that inserts the row it is sent on a pipe and answers
// 'y' once the row is committed; 0 ends it.
class writer_process {
 public:
  explicit writer_process(const std::string& Path)
      : child_([Path](int Orders, int Answers) { Serve(Path, Orders, Answers); }) {}
  // True when the child committed row Nr.
  bool Insert(int32_t Nr) {
    char answer = 0;
    return child_.Send(&Nr, sizeof Nr) && child_.Receive(&answer, 1) && answer == 'y';
  }

 private:
  [[noreturn]] static void Serve(const std::string& Path, int Orders, int Answers) {
    try {
      connection writer(Path);
      int32_t nr = 0;
      while (read(Orders, &nr, sizeof nr) == sizeof nr && nr != 0) {
        char answer = 'n';
        try {
          writer.Insert(nr);
          answer = 'y';
        } catch (...) {
        }
        if (write(Answers, &answer, 1) != 1) _exit(2);
      }
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }

  storage_test::piped_child child_;
};

// A child process that, each time it is asked, tries to open "Artikel"
// exclusively and closes it again at once: the decision sees the table lock
// of every session of every other process.
class exclusive_prober {
 public:
  explicit exclusive_prober(const std::string& Path)
      : child_([Path](int Orders, int Answers) { Serve(Path, Orders, Answers); }) {}
  // 'y' opened, 'n' refused, anything else: the child failed.
  char TryExclusiveOpen() {
    const char order = 'p';
    char answer = 0;
    if (!child_.Send(&order, 1) || !child_.Receive(&answer, 1)) return 0;
    return answer;
  }

 private:
  [[noreturn]] static void Serve(const std::string& Path, int Orders, int Answers) {
    try {
      storage_test::fault_env env;
      TVDRDiskDatabaseData db(env);
      db.FDatabaseName = Path;
      test_engine::Session session;
      session.FMultiUser = true;
      db.ConnectSession(session);
      char order = 0;
      while (read(Orders, &order, 1) == 1) {
        char answer = 'n';
        try {
          db_cursor cursor(db, session, "Artikel");
          cursor.FExclusive = true;
          cursor.Open();
          answer = 'y';
        } catch (const EVDRException& error) {
          if (error.NativeError() != 20208) answer = 'e';
        }
        if (write(Answers, &answer, 1) != 1) _exit(2);
      }
      db.DisconnectSession(session);
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }

  storage_test::piped_child child_;
};

// A child process that inserts row Nr and dies at the given write of the
// insert, every write before it on the disk.
void die_while_inserting(const std::string& Path, int32_t Nr, int64_t FatalWrite) {
  const pid_t child = fork();
  if (child == 0) {
    try {
      connection writer(Path);
      writer.env.set_plan(
          storage_test::crash_at_write(writer.env.writes() + FatalWrite, storage_test::crash_mode::keep_unsynced));
      writer.Insert(Nr);
    } catch (...) {
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

bool journal_holds_group(const std::string& Path) {
  const std::string journal = Path + "-journal";
  return std::filesystem::exists(journal) && std::filesystem::file_size(journal) > 0;
}

class disktable_multiuser : public ::testing::Test {
 protected:
  void SetUp() override {
    path = folder.path() + "/mehrplatz.vdr";
    TVDRDiskDatabaseData creator;
    creator.FDatabaseName = path;
    creator.CreateDatabase();
    test_engine::Session session;
    creator.ConnectSession(session);
    {
      db_cursor cursor(creator, session, "Artikel");
      const storage_test::field_defs fields = storage_test::field_defs()
          .add("Nr", aftInteger)
          .add("Name", aftString, 40);
      cursor.CreateTable(fields, TVDRIndexDefs(), TVDRConstraintDefs());
    }
    creator.DisconnectSession(session);
  }

  os::TempFolder folder;
  std::string path;
};

TEST_F(disktable_multiuser, committed_rows_of_another_process_show_in_the_next_read) {
  writer_process writer(path);
  ASSERT_TRUE(writer.Insert(1));
  connection reader(path);
  EXPECT_EQ(reader.Numbers(), std::vector<std::string>({"1"}));

  // The reader's pages and counters are cached now; each read must still
  // see what the writer committed since.
  for (int32_t nr = 2; nr <= 40; ++nr) ASSERT_TRUE(writer.Insert(nr));
  EXPECT_EQ(reader.cursor->GetRecordCount(), 40);
  const std::vector<std::string> rows = reader.Numbers();
  ASSERT_EQ(rows.size(), 40u);
  EXPECT_EQ(rows.front(), "1");
  EXPECT_EQ(rows.back(), "40");

  ASSERT_TRUE(writer.Insert(41));
  EXPECT_EQ(reader.Numbers().size(), 41u);
  EXPECT_EQ(reader.cursor->GetRecordCount(), 41);
}

TEST_F(disktable_multiuser, shared_lock_holder_reads_from_its_cache) {
  writer_process writer(path);
  for (int32_t nr = 1; nr <= 300; ++nr) ASSERT_TRUE(writer.Insert(nr));
  connection reader(path);
  const int32_t session = reader.session.FSessionID;
  const int32_t table = reader.disk().FTableID;
  ASSERT_EQ(reader.Numbers().size(), 300u);
  EXPECT_FALSE(reader.cache().GetIsMostUpdatedLoaded(session, table)) << "each read released its lock";

  ASSERT_TRUE(reader.disk().LockTable(session, ltS, 10, 10, true));
  ASSERT_EQ(reader.Numbers().size(), 300u);
  EXPECT_TRUE(reader.cache().GetIsMostUpdatedLoaded(session, table));
  int32_t state = 0;
  EXPECT_FALSE(reader.cache().GetWorkTableState(session, state)) << "every read ended its work on the table";

  // Nobody can change the table under the shared lock: the pages validated
  // in the first walk are trusted without touching the file.
  const int64_t readsBefore = reader.env.reads();
  ASSERT_EQ(reader.Numbers().size(), 300u);
  EXPECT_EQ(reader.cursor->GetRecordCount(), 300);
  EXPECT_EQ(reader.env.reads(), readsBefore);

  ASSERT_TRUE(reader.disk().UnlockTable(session, ltS, false));
  EXPECT_FALSE(reader.cache().GetIsMostUpdatedLoaded(session, table));
  ASSERT_TRUE(writer.Insert(301));
  const std::vector<std::string> rows = reader.Numbers();
  ASSERT_EQ(rows.size(), 301u);
  EXPECT_EQ(rows.back(), "301");
  EXPECT_GT(reader.env.reads(), readsBefore) << "a changed table is reread";
}

// A writer that dies after its journal is synced leaves its table locks
// free and the file without all of its group: the next to take a lock
// reads the group whole, and builds on it.
TEST_F(disktable_multiuser, group_of_a_writer_that_died_after_its_journal_is_read_whole) {
  writer_process writer(path);
  for (int32_t nr = 1; nr <= 5; ++nr) ASSERT_TRUE(writer.Insert(nr));
  connection reader(path);
  ASSERT_EQ(reader.Numbers().size(), 5u);
  std::vector<std::string> expected = reader.Numbers();
  int caught = 0;
  for (int64_t fatal = 1; fatal <= 12; ++fatal) {
    const int32_t nr = 100 + static_cast<int32_t>(fatal);
    die_while_inserting(path, nr, fatal);
    const bool committed = journal_holds_group(path);
    caught += committed ? 1 : 0;
    const std::vector<std::string> rows = reader.Numbers();
    // Without a journal the group was written whole before the death, or not at all.
    if (committed || rows.size() > expected.size()) expected.push_back(std::to_string(nr));
    ASSERT_EQ(rows, expected) << "death at write " << fatal << (committed ? ", the journal synced" : "");
    const int32_t own = 200 + static_cast<int32_t>(fatal);
    reader.Insert(own);
    expected.push_back(std::to_string(own));
    ASSERT_EQ(reader.cursor->GetRecordCount(), static_cast<int64_t>(expected.size()));
  }
  EXPECT_GT(caught, 0) << "no death fell between the journal's sync and the end of the group";
  connection next(path);
  EXPECT_EQ(next.Numbers(), expected);
  EXPECT_EQ(next.cursor->GetRecordCount(), static_cast<int64_t>(expected.size()));
}

// Two components of one session share the session's byte of the table lock:
// the process counts them, so the byte stays locked for another process
// until the last of them is closed.
TEST_F(disktable_multiuser, a_table_lock_byte_of_two_components_lasts_until_the_second_closes) {
  exclusive_prober other(path);
  ASSERT_EQ(other.TryExclusiveOpen(), 'y');
  connection mine(path);
  auto second = std::make_unique<db_cursor>(mine.db, mine.session, "Artikel");
  second->Open();
  const TVDRTableLockList& locks = mine.db.TableLockManager()->SessionLocks(mine.session.FSessionID);
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks.front().Count, 2);
  EXPECT_EQ(other.TryExclusiveOpen(), 'n');
  mine.cursor.reset();
  EXPECT_EQ(other.TryExclusiveOpen(), 'n') << "the first component's close released the second one's lock";
  second.reset();
  EXPECT_EQ(other.TryExclusiveOpen(), 'y') << "the last component's close left the byte locked";
}

}  // namespace

namespace {

// A second opener of the file, without a table open.
struct opener : file_connection {
  explicit opener(const std::string& Path) : file_connection(Path, true) {}
  void Create(const std::string& Table) {
    db_cursor cursor(db, session, Table);
    cursor.CreateTable(storage_test::field_defs().add("Nr", aftInteger), TVDRIndexDefs(), TVDRConstraintDefs());
  }
  std::vector<std::string> Tables() {
    TStringList list;
    db.GetTablesList(list);
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list[i]);
    return names;
  }
};

}  // namespace

// The list of tables one opener read at its start: a table another opener
// made since opens, and a table this opener makes is added to the list as
// the file holds it, so the other opener's table stays in it.
TEST_F(disktable_multiuser, tables_another_opener_made_open_and_stay_listed) {
  connection first(path);
  opener second(path);
  second.Create("Kunde");
  db_cursor kunde(first.db, first.session, "Kunde");
  EXPECT_NO_THROW(kunde.Open());
  second.Create("Lieferant");
  {
    db_cursor lager(first.db, first.session, "Lager");
    lager.CreateTable(storage_test::field_defs().add("Nr", aftInteger), TVDRIndexDefs(), TVDRConstraintDefs());
  }
  opener third(path);
  EXPECT_EQ(third.Tables(), (std::vector<std::string>{"Artikel", "Kunde", "Lieferant", "Lager"}));
  db_cursor again(first.db, first.session, "Kunde2");
  EXPECT_THROW(again.Open(), EVDRException) << "a table nobody made is still refused";
}

// A change of a long list of tables that leaves its size and the bytes of
// its first page as they were (its last table renamed) reaches another
// opener all the same.
TEST_F(disktable_multiuser, a_change_beyond_the_first_page_of_the_table_list_reaches_another_opener) {
  opener first(path), second(path);
  for (int i = 0; i < 20; ++i) second.Create("Tabelle" + std::to_string(i));
  EXPECT_TRUE(first.db.TableExists("Tabelle19"));
  second.db.RenameTable("Tabelle19", "Anders");
  second.db.CommitEngineWork();
  EXPECT_FALSE(first.db.TableExists("Tabelle19"));
  EXPECT_TRUE(first.db.TableExists("Anders"));
}

// A table another opener dropped and made anew under its name opens as the
// new table once this opener has read the list of tables again, although
// this opener kept the old table's definitions and where the list put it.
TEST_F(disktable_multiuser, a_table_another_opener_made_anew_opens_as_the_new_table) {
  connection first(path);
  first.cursor.reset();
  opener second(path);
  {
    db_cursor old(second.db, second.session, "Artikel");
    old.Open();
    old.CloseTable();
    old.FTableData->DeleteTable(&old, false);
    db_cursor made(second.db, second.session, "Artikel");
    made.CreateTable(storage_test::field_defs().add("Nr", aftInteger).add("Name", aftString, 40).add("Preis", aftDouble),
                     TVDRIndexDefs(), TVDRConstraintDefs());
  }
  second.Create("Kunde");
  {
    // A table the first opener does not know yet: it reads the list again.
    db_cursor kunde(first.db, first.session, "Kunde");
    kunde.Open();
  }
  TVDRDiskDatabaseData::table_list_entry listed;
  opener third(path);
  third.db.OpenTable("Artikel", listed);

  db_cursor again(first.db, first.session, "Artikel");
  again.Open();
  EXPECT_EQ(static_cast<TVDRDiskTableData&>(*again.FTableData).FTableID, listed.TableID);
  ASSERT_EQ(again.FFieldDefs.GetCount(), 3);
  EXPECT_EQ(std::string(again.FFieldDefs.GetFieldDef(2)->FName), "Preis");
  EXPECT_TRUE(again.Walk("", 0).empty());
}

// A table this opener just made keeps the definitions it wrote for its
// first open; when another opener has dropped it and made it anew in the
// meantime, that open takes the new table's definitions, wherever the new
// table's pages came to lie.
TEST_F(disktable_multiuser, a_table_made_here_and_made_anew_by_another_opener_opens_as_the_new_table) {
  opener first(path);
  first.Create("Kunde");
  opener second(path);
  {
    db_cursor old(second.db, second.session, "Kunde");
    old.Open();
    old.CloseTable();
    old.FTableData->DeleteTable(&old, false);
    db_cursor made(second.db, second.session, "Kunde");
    made.CreateTable(storage_test::field_defs().add("Nr", aftInteger).add("Name", aftString, 40).add("Preis", aftDouble),
                     TVDRIndexDefs(), TVDRConstraintDefs());
    made.Open();
    made.Insert({"5", "neu", "1.5"});
    ASSERT_EQ(made.FErrorCode, 0) << made.FErrorMessage;
  }
  db_cursor again(first.db, first.session, "Kunde");
  again.Open();
  ASSERT_EQ(again.FFieldDefs.GetCount(), 3);
  EXPECT_EQ(std::string(again.FFieldDefs.GetFieldDef(2)->FName), "Preis");
  EXPECT_EQ(again.Walk("", 1), std::vector<std::string>{"neu"});
}

// Opening a table takes the lock of the list of tables where another
// process may change that list meanwhile; a single-user file whose sessions
// this process holds has no such process, so another holder of the lock
// (a process that could only read the file) keeps none of its tables shut.
TEST_F(disktable_multiuser, a_table_opens_under_the_table_list_lock_only_where_another_process_may_change_the_list) {
  for (const bool multi_user : {true, false}) {
    SCOPED_TRACE(multi_user ? "multi-user" : "single-user");
    table_connection owner(path, "Artikel", multi_user);
    file_connection other(path, multi_user);
    EXPECT_EQ(other.db.SingleUserConnected(), false);
    other.db.LockTables();
    db_cursor again(owner.db, owner.session, "Artikel");
    if (multi_user) {
      EXPECT_EQ(native_error_of([&] { again.Open(); }), 20210);
    } else {
      EXPECT_NO_THROW(again.Open());
      EXPECT_EQ(again.Walk("", 0), owner.cursor->Walk("", 0));
    }
    other.db.UnlockTables();
    if (multi_user) {
      EXPECT_NO_THROW(again.Open()) << "opens once the list is free again";
    }
  }
}
