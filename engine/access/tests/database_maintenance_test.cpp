// Maintenance of database files through the database component: compaction,
// password and settings changes, repair (also when opening a file that was
// not closed cleanly or is of the old format), the executable database, and
// compaction interrupted by a crash at every write.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "engine/access/VDRLocalSession.h"
#include "engine/access/VDRSession.h"
#include "engine/access/tests/copy_fixture.h"
#include "engine/access/tests/fault_engine.h"
#include "engine/storage/database/VDRDiskDatabaseData.h"
#include "engine/storage/file/VDRDatabaseFormat.h"
#include "platform/rtl/StringList.h"

namespace {

using namespace copy_test;

// Binary mode keeps every byte as stored, so two results can be compared as whole files. A file
// that cannot be opened reads as an empty string, not as an error.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content: because of trunc, shorter bytes leave no tail of the old file
// behind.
void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Overwrites bytes in the middle of a file. Opening for reading and writing together keeps the
// rest, where writing alone would empty the file. The type of value sets how many bytes go out, so
// it must match the field: 2.5 is a double and writes eight.
template <class T>
void patch(const std::string& path, size_t offset, T value) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(reinterpret_cast<const char*>(&value), sizeof value);
}

// Gives each test a closed database file with known row counts, and contents() to read those
// counts back after the operation under test.
class Maintenance : public testing::Test {
 protected:
  // Makes 60 customers and deletes 30 of them, which leaves the 30 that expected_ names. The
  // database is closed at the end, so each test starts on a file that this component does not hold
  // open.
  void SetUp() override {
    path_ = folder_.file("firma.vdr");
    database_ = create_database("Firma", path_);
    customers("Firma", "Kunden", 60);
    customers("Firma", "Lieferanten", 5);
    auto table = table_in("Firma", "Kunden");
    table->Open();
    // Deleted rows leave free space for a compaction to drop.
    for (int i = 0; i < 30; ++i) table->Delete();
    table->Close();
    database_->Close();
  }

  // Rows of every table, read through a fresh component.
  std::vector<std::pair<std::string, int64_t>> contents(const std::string& password = "") {
    TVDRDatabase reader;
    reader.SetDatabaseName("Leser");
    reader.SetDatabaseFileName(path_);
    reader.SetPassword(password);
    // In silent mode a wrong password comes out as an error, which the password case below catches
    // as 30445.
    reader.SetSilentMode(true);
    reader.Open();
    TStringList names;
    reader.GetTablesList(names);
    std::vector<std::pair<std::string, int64_t>> result;
    for (int i = 0; i < names.Count(); ++i) {
      // The table reaches the reader through its database name, and ends with this pass of the
      // loop, before the reader itself goes.
      auto table = table_in("Leser", names[i]);
      table->Open();
      result.emplace_back(names[i], table->RecordCount());
    }
    return result;
  }
  // Compared as a whole vector, so the order in which the tables are listed counts as well as
  // their rows.
  const std::vector<std::pair<std::string, int64_t>> expected_{{"Kunden", 30}, {"Lieferanten", 5}};

  // Members are destroyed in reverse order, so database_ goes before the folder that holds its
  // file.
  test_folder folder_;
  std::string path_;
  std::unique_ptr<TVDRDatabase> database_;
};

// The operations run one after the other on the same file, so each works on what the one before it
// left.
TEST_F(Maintenance, InPlaceOperationsKeepEveryTableAndLeaveNoTemporaryFile) {
  struct operation {
    const char* name;
    std::function<void(TVDRDatabase&)> run;
    // The password that opens the file once the operation is done.
    std::string password_after;
  };
  const operation operations[] = {
      {"compact", [](TVDRDatabase& d) { EXPECT_TRUE(d.CompactDatabase()); }, ""},
      {"repair", [](TVDRDatabase& d) { EXPECT_EQ(d.RepairDatabase(), ""); }, ""},
      {"password", [](TVDRDatabase& d) { EXPECT_EQ(d.ChangePassword("Sesam"), ""); }, "Sesam"},
      {"settings",
       [](TVDRDatabase& d) {
         std::string log;
         EXPECT_TRUE(d.ChangeDatabaseSettings(log, false, "", craRijndael_128, 8192, 4, 7));
         EXPECT_EQ(log, "");
       },
       ""},
  };
  for (const operation& op : operations) {
    SCOPED_TRACE(op.name);
    std::vector<int32_t> progress;
    // One handler serves all four events, whichever the operation reports through. It refers to
    // the progress vector of this pass, so it has to be set anew in each pass.
    database_->OnCompactProgress = database_->OnRepairProgress = database_->OnChangePasswordProgress =
        database_->OnChangeDatabaseSettingsProgress =
            [&](const void*, int32_t percent, bool&) { progress.push_back(percent); };
    op.run(*database_);
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
    EXPECT_EQ(contents(op.password_after), expected_);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(database_->Password(), op.password_after);
    if (!op.password_after.empty()) {
      EXPECT_EQ(native_error_of([&] { contents(""); }), 30445);
      // Takes the password off again, because the settings case that follows reads the file with
      // an empty one.
      EXPECT_EQ(database_->ChangePassword(""), "");
    }
  }
  // The page size and connection limit given in the settings case are read back from the opened
  // file.
  database_->Open();
  EXPECT_EQ(database_->PageSize(), 8192u);
  EXPECT_EQ(database_->MaxConnections(), 7u);
}

// With no table to copy, progress is reported just once, as 100.
TEST_F(Maintenance, DatabaseWithoutTablesCompactsToAnEmptyFile) {
  const std::string empty = folder_.file("leer.vdr");
  auto database = create_database("Leer", empty);
  std::vector<int32_t> progress;
  database->OnCompactProgress = [&](const void*, int32_t percent, bool&) { progress.push_back(percent); };
  EXPECT_TRUE(database->CompactDatabase());
  EXPECT_EQ(progress, std::vector<int32_t>{100});
  TStringList names;
  database->GetTablesList(names);
  EXPECT_EQ(names.Count(), 0);
}

TEST_F(Maintenance, RefusedSettingsAndAbortedCompactionLeaveTheFileAsItWas) {
  const std::string before = read_bytes(path_);
  std::string log;
  // The last argument is the connection limit, 7 in the accepted call above and 0 here. The
  // refusal has to come before anything is written, which the byte comparison proves.
  EXPECT_EQ(native_error_of([&] { database_->ChangeDatabaseSettings(log, false, "", craRijndael_128, 4096, 8, 0); }),
            20274);
  EXPECT_EQ(read_bytes(path_), before);

  // The abort comes through the progress window, so silent mode is turned off for this part.
  database_->SetSilentMode(false);
  window_log window;
  window.abort_at = 10;
  window_scope scope(window);
  try {
    database_->CompactDatabase();
    // This does not end the test, so the checks on the window and the file still run.
    ADD_FAILURE() << "an aborted compaction fails";
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.NativeError(), 30456);
    EXPECT_NE(std::string(e.what()).find("Operation CompactDatabase failed: Terminated by User.\r\n"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(window.calls[1], "show Compacting Database...");
  // The window is closed on the failing path too.
  EXPECT_EQ(window.calls.back(), "close");
  EXPECT_FALSE(fs::exists(path_ + ".tmp"));
  EXPECT_EQ(read_bytes(path_), before);
}

TEST_F(Maintenance, RepairIntoANamedFileAndTheExecutableDatabase) {
  const std::string repaired = folder_.file("repariert.vdr");
  // Starts with old text to show that the call clears the log and does not append to it.
  std::string log = "alt";
  EXPECT_TRUE(database_->RepairDatabase(repaired, log));
  EXPECT_EQ(log, "") << "the log starts empty";
  const std::string stub = folder_.file("stub.bin");
  write_bytes(stub, std::string(1000, 'S'));
  const std::string exe = folder_.file("firma.exe");
  database_->MakeExecutableDatabase(stub, exe);
  // The executable is the stub with the database file appended, so here the header starts at
  // offset 1000, not 0.
  EXPECT_EQ(read_bytes(exe), std::string(1000, 'S') + read_bytes(path_));
  // contents() reads whatever path_ names, so path_ is pointed at each result in turn.
  path_ = exe;
  EXPECT_EQ(contents(), expected_) << "the header is found behind the stub";
  path_ = repaired;
  EXPECT_EQ(contents(), expected_);
}

// Opening a file that needs repair: header state or version patched.
TEST_F(Maintenance, OpenOffersRepairOrConversion) {
  struct open_case {
    const char* name;
    bool old_format;
    bool silent;
    bool agree;
    std::vector<std::string> messages;
    bool repaired;
  };
  // In the old format case agree is false and the file is converted all the same: that message
  // informs and its answer does not decide. In silent mode nothing is shown and nothing is
  // repaired.
  const open_case cases[] = {
      {"repair agreed", false, false, true, {"confirmation"}, true},
      {"repair refused", false, false, false, {"confirmation"}, false},
      {"silent", false, true, true, {}, false},
      {"old format", true, false, false, {"information"}, true},
  };
  const std::string clean = read_bytes(path_);
  for (const open_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every pass starts from the same clean bytes, since a repair in an earlier pass has rewritten
    // the file.
    write_bytes(path_, clean);
    if (c.old_format)
      patch(path_, offsetof(TVDRDBHeader, Version), 2.5);
    else
      patch(path_, offsetof(TVDRDBHeader, WriteChangesState), vdr::db_format::kWritingChanges);
    const std::string damaged = read_bytes(path_);
    std::vector<std::string> messages;
    auto saved = vdr::ui_hooks().show_message;
    // The handler refers to locals of this pass, so the saved one is put back right after the
    // opening.
    vdr::ui_hooks().show_message = [&](vdr::message_kind kind, const std::string& text) {
      messages.push_back(kind == vdr::message_kind::confirmation  ? "confirmation"
                         : kind == vdr::message_kind::information ? "information"
                                                                  : "warning: " + text);
      return c.agree;
    };
    database_->SetSilentMode(c.silent);
    database_->Open();
    vdr::ui_hooks().show_message = saved;
    EXPECT_EQ(messages, c.messages);
    EXPECT_TRUE(database_->Connected());
    // A file opened without repair stays marked as needing it. The handle is read before Close,
    // while the component still has one.
    EXPECT_EQ(database_->Handle()->FRepairNeeded, !c.repaired);
    database_->Close();
    if (c.repaired) {
      EXPECT_NE(read_bytes(path_), damaged);
    } else {
      EXPECT_EQ(read_bytes(path_).substr(0, sizeof(TVDRDBHeader)), damaged.substr(0, sizeof(TVDRDBHeader)));
    }
    // The reader is silent, so even a file left unrepaired opens and gives all its rows.
    EXPECT_EQ(contents(), expected_);
  }
}

// A copy goes ahead only when the drive is known to have room for the
// whole current file; otherwise nothing is made and the file stays.
TEST_F(Maintenance, CopyNeedsFreeSpaceThatCanBeRead) {
  const std::string original = read_bytes(path_);
  struct drive {
    const char* name;
    uint64_t free_bytes;
    int error;
    int32_t expected;
  };
  // With the error EIO the huge free size does not count. The accepted case comes last because it
  // rewrites the file whose size the other cases rely on.
  const drive drives[] = {
      {"free space unreadable", UINT64_MAX, EIO, 20303},
      {"one byte short", original.size() - 1, 0, 20303},
      {"exactly the file", original.size(), 0, 0},
  };
  for (const drive& d : drives) {
    SCOPED_TRACE(d.name);
    storage_test::fault_env env;
    env.report_free_space(d.free_bytes, d.error);
    {
      fault_engine_scope scope(env);
      EXPECT_EQ(native_error_of([&] { database_->CompactDatabase(); }), d.expected);
    }
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
    if (d.expected != 0) {
      // Comparing inside EXPECT_TRUE keeps the bytes of both files out of the failure text.
      EXPECT_TRUE(read_bytes(path_) == original) << "the refused copy changed the file";
    }
    EXPECT_EQ(contents(), expected_);
  }
}

// Compacts in a child process on the fault environment, crashing at write
// crash_at (-1: never), as a crash ends the program. Answers the child's
// count of writes, or -1 when the compaction failed without a crash.
int64_t compact_in_child(TVDRDatabase& database, int64_t crash_at) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return -2;
  const pid_t child = ::fork();
  // The child works on a copy of the parent's memory, so the parent's component does not notice
  // the crash. It leaves through _exit, which skips the test program's own clean-up.
  if (child == 0) {
    ::close(pipe_ends[0]);
    storage_test::fault_env env;
    env.set_plan(storage_test::crash_at_write(crash_at));
    fault_engine_scope scope(env);
    int64_t answer = 0;
    try {
      database.CompactDatabase();
    } catch (const std::exception&) {
      // An error after the planned crash is expected and leaves the answer at 0, so the write
      // count is sent. Only an error without a crash gives -1.
      if (!env.crashed()) answer = -1;
    }
    if (answer == 0) answer = env.writes();
    (void)!::write(pipe_ends[1], &answer, sizeof answer);
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  int64_t answer = -3;
  // A child whose clean-up dies after the crash sends nothing: still a crash.
  if (::read(pipe_ends[0], &answer, sizeof answer) != sizeof answer) answer = crash_at;
  ::close(pipe_ends[0]);
  // Once the child has ended it can no longer write, so the caller may compare the file.
  int status = 0;
  ::waitpid(child, &status, 0);
  return answer;
}

TEST_F(Maintenance, CompactionInterruptedAtAnyWriteLeavesTheOldFileUnchanged) {
  const std::string original = read_bytes(path_);
  // A first run without a crash counts the writes, which sets how many crash points the loop
  // tries. It finishes its compaction, so the original bytes are put back afterwards.
  const int64_t writes = compact_in_child(*database_, -1);
  ASSERT_GT(writes, 50) << "a whole compaction writes the new file";
  write_bytes(path_, original);
  // Nothing is tidied between passes, so each compaction also has to cope with what the crash
  // before it left in the folder.
  for (int64_t crash_at = 1; crash_at <= writes; ++crash_at) {
    SCOPED_TRACE(crash_at);
    ASSERT_NE(compact_in_child(*database_, crash_at), -1) << "only the crash may fail the compaction";
    ASSERT_EQ(read_bytes(path_), original);
  }
  EXPECT_EQ(contents(), expected_);
}

}  // namespace
