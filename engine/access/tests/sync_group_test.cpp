// Commits gathered into one durable group with one sync, and a file whose
// commits are not synced until it is flushed: what reaches the disk when,
// counted by the engine and the fault environment, and what a crash at
// any write leaves.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRTable.h"
#include "engine/access/tests/fault_engine.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/testing/FaultEnv.h"
#include "platform/rtl/StringList.h"

using engine_test::native_error_of;

namespace {

namespace fs = std::filesystem;

constexpr char kAlias[] = "Gruppe";
const char* const kTables[] = {"Kunden", "Artikel", "Belege"};

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A table with a primary and a secondary index and rows Nr 1..rows, each
// row its own commit unless a transaction is open.
void make_table(const std::string& name, int rows) {
  TVDRTable table;
  table.SetDatabaseName(kAlias);
  table.SetTableName(name);
  table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
  table.AdvFieldDefs().Add("Name", aftString, 30, false);
  table.AdvIndexDefs().Add("ByNr", "Nr", TIndexOptions{ixPrimary});
  table.AdvIndexDefs().Add("ByName", "Name", TIndexOptions{});
  table.CreateTable();
  table.Open();
  for (int nr = 1; nr <= rows; ++nr) {
    table.Append();
    table.FieldByName("Nr").SetAsInteger(nr);
    table.FieldByName("Name").SetAsString(name + " " + std::to_string(nr));
    table.Post();
  }
  table.Close();
}

// The tables of the file and their row counts.
std::map<std::string, int> contents(TVDRDatabase& database) {
  TStringList names;
  database.GetTablesList(names);
  std::map<std::string, int> found;
  for (int i = 0; i < names.Count(); ++i) {
    TVDRTable table;
    table.SetDatabaseName(database.DatabaseName());
    table.SetTableName(names[i]);
    table.Open();
    found[names[i]] = table.RecordCount();
    table.Close();
  }
  return found;
}

class SyncGroup : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zr_sync_group_" + std::to_string(::getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    path_ = (folder_ / "gruppe.vdr").string();
    TVDRDatabase creator;
    creator.SetDatabaseName("Anlage");
    creator.SetDatabaseFileName(path_);
    creator.CreateDatabase();
    database_.SetDatabaseName(kAlias);
    database_.SetDatabaseFileName(path_);
  }
  void TearDown() override {
    database_.Close();
    fs::remove_all(folder_);
  }

  // The tables of kTables made with their rows inside one sync group.
  void make_tables_in_one_group() {
    database_.BeginSyncGroup();
    for (const char* name : kTables) make_table(name, 3);
    database_.StartTransaction();
    make_rows_in_transaction();
    database_.Commit();
    database_.EndSyncGroup();
  }
  void make_rows_in_transaction() {
    TVDRTable table;
    table.SetDatabaseName(kAlias);
    table.SetTableName("Belege");
    table.Open();
    for (int nr = 4; nr <= 6; ++nr) {
      table.Append();
      table.FieldByName("Nr").SetAsInteger(nr);
      table.Post();
    }
  }
  std::map<std::string, int> all_made() const { return {{"Kunden", 3}, {"Artikel", 3}, {"Belege", 6}}; }

  // Runs make_tables_in_one_group in a child process on the fault
  // environment, crashing at write crash_at (-1: never). Answers the
  // child's count of writes, or -1 when the work failed without a crash.
  int64_t group_in_child(int64_t crash_at) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return -2;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_ends[0]);
      storage_test::fault_env env;
      env.set_plan(storage_test::crash_at_write(crash_at));
      int64_t answer = 0;
      {
        fault_engine_scope scope(env);
        try {
          database_.Open();
          make_tables_in_one_group();
        } catch (const std::exception&) {
          if (!env.crashed()) answer = -1;
        }
        if (answer == 0) answer = env.writes();
        try {
          database_.Close();
        } catch (...) {
        }
      }
      (void)!::write(pipe_ends[1], &answer, sizeof answer);
      ::_exit(0);
    }
    ::close(pipe_ends[1]);
    int64_t answer = -3;
    // A child whose clean-up dies after the crash sends nothing: still a crash.
    if (::read(pipe_ends[0], &answer, sizeof answer) != sizeof answer) answer = crash_at;
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return answer;
  }

  fs::path folder_;
  std::string path_;
  TVDRDatabase database_;
};

TEST_F(SyncGroup, TablesIndexesAndRowsOfOneGroupAreOneDurableCommit) {
  database_.Open();
  int64_t before = database_.DurableCommits();
  make_table("Einzeln", 2);
  const int64_t alone = database_.DurableCommits() - before;
  EXPECT_GE(alone, 4) << "outside a group the table and each row are commits of their own";

  before = database_.DurableCommits();
  database_.BeginSyncGroup();
  make_table("Kunden", 3);
  database_.BeginSyncGroup();
  make_table("Artikel", 3);
  database_.EndSyncGroup();
  EXPECT_EQ(database_.DurableCommits(), before) << "an inner end writes nothing";
  make_table("Belege", 0);
  database_.StartTransaction();
  make_rows_in_transaction();
  database_.Rollback();
  database_.EndSyncGroup();
  EXPECT_EQ(database_.DurableCommits() - before, 1);

  database_.Close();
  database_.Open();
  std::map<std::string, int> expected = {{"Einzeln", 2}, {"Kunden", 3}, {"Artikel", 3}, {"Belege", 0}};
  EXPECT_EQ(contents(database_), expected);
}

TEST_F(SyncGroup, ACrashAtAnyWriteLeavesNoneOrAllOfTheGroup) {
  const std::string original = read_bytes(path_);
  const int64_t writes = group_in_child(-1);
  ASSERT_GT(writes, 2) << "the group writes the journal and the file";
  database_.Open();
  ASSERT_EQ(contents(database_), all_made());
  database_.Close();
  int none = 0;
  int all = 0;
  for (int64_t crash_at = 1; crash_at <= writes; ++crash_at) {
    SCOPED_TRACE(crash_at);
    write_bytes(path_, original);
    fs::remove(path_ + "-journal");
    ASSERT_NE(group_in_child(crash_at), -1) << "only the crash may fail the group";
    database_.Open();
    const std::map<std::string, int> found = contents(database_);
    database_.Close();
    if (found.empty()) {
      ++none;
    } else {
      ++all;
      EXPECT_EQ(found, all_made());
    }
  }
  EXPECT_GT(none, 0);
  EXPECT_GT(all, 0);
}

// A file made unsynced, as one built under another name, is synced first by
// its flush: its making syncs neither the file nor its folder, so a crash
// before leaves no file; flushed and its folder synced, it holds its table.
TEST_F(SyncGroup, AFileMadeUnsyncedIsSyncedFirstByItsFlush) {
  const std::string built = (folder_ / "neu.vdr").string();
  TVDRDatabase database;
  database.SetDatabaseName("Neu");
  database.SetDatabaseFileName(built);
  for (const bool flushed : {false, true}) {
    SCOPED_TRACE(flushed ? "flushed" : "not flushed");
    database.DeleteDatabase();
    storage_test::fault_env env;
    {
      fault_engine_scope scope(env);
      database.CreateDatabase(false);
      database.Open();
      database.SetSynced(false);
      TVDRTable table;
      table.SetDatabaseName("Neu");
      table.SetTableName("Kunden");
      table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
      table.AdvIndexDefs().Add("ByNr", "Nr", TIndexOptions{ixPrimary});
      table.CreateTable();
      EXPECT_EQ(env.syncs(), 0) << "nothing is synced before the flush";
      if (flushed) {
        database.FlushBuffers();
        EXPECT_EQ(env.syncs(), 1);
        // As the rename that puts such a file in its place does.
        env.sync_folder_of(built);
      }
      database.Close();
      env.crash();
    }
    ASSERT_EQ(fs::exists(built), flushed);
  }
  database.Open();
  EXPECT_EQ(contents(database), (std::map<std::string, int>{{"Kunden", 0}}));
  database.Close();
}

TEST_F(SyncGroup, AnUnsyncedFileIsSyncedOnceByItsFlush) {
  {
    storage_test::fault_env env;
    fault_engine_scope scope(env);
    database_.Open();
    database_.SetSynced(false);
    const int64_t syncs = env.syncs();
    for (const char* name : kTables) make_table(name, 3);
    database_.StartTransaction();
    make_rows_in_transaction();
    database_.Commit();
    EXPECT_EQ(env.syncs(), syncs) << "no commit syncs";
    EXPECT_GT(database_.DurableCommits(), 3) << "the commits still reach the file one by one";
    database_.FlushBuffers();
    EXPECT_EQ(env.syncs() - syncs, 1);
    database_.Close();
    // What the flush synced survives a crash that loses every unsynced write.
    env.crash();
  }
  TVDRDatabase after;
  after.SetDatabaseName("Danach");
  after.SetDatabaseFileName(path_);
  after.Open();
  EXPECT_EQ(contents(after), all_made());
  after.Close();

  TVDRDatabase memory;
  memory.SetDatabaseName("MEMORY");
  memory.SetTemporary(true);
  memory.Open();
  EXPECT_EQ(native_error_of([&] { memory.SetSynced(false); }), 20129) << "only a database file";
}

}  // namespace
