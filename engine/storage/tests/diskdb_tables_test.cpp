// Disk database data: create, connect and disconnect, the table list with
// its names, object ids, commit and rollback of the engine's session, the
// table-list lock, and damaged system files that must give engine errors.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/database/VDRDiskDatabaseData.h"
#include "engine/storage/pages/VDRDiskPageManager.h"
#include "engine/storage/pages/VDRPageHeader.h"
#include "engine/storage/testing/FaultEnv.h"
#include "engine/storage/testing/TestEngine.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/StringList.h"

using engine_test::native_error_of;

namespace {

// Checks the disk database data through its public calls on database files in a temporary folder.
// A small helper connects one session for as long as it lives; tests change the table list through
// it, commit under the engine's session and connect again to see what the file really holds.
// Others drive the connection by hand to check refused commits, the last disconnect, the
// table-list lock, patched system files and a creation that fails at a chosen write. Refusals are
// compared by their engine error codes.
constexpr int32_t kEngine = TVDRDiskPageManager::kEngineSessionID;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file's content. The stream closes on return, so the bytes are in place before the
// caller connects to the file.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Gives a test a newly created, closed database file. The file must be closed at that point, as
// the tests connect to it or patch its bytes themselves.
class DiskDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TVDRDiskDatabaseData db(env);
    db.FDatabaseName = path;
    db.CreateDatabase();
    EXPECT_EQ(db.PageManager(), nullptr) << "created file stays closed";
  }

  // A connected database with one session.
  struct connected {
    // Connects in the constructor and disconnects in the destructor, so a scope around it decides
    // when the file is closed. The destructor's body runs before the members go, so database and
    // session both still exist then.
    explicit connected(DiskDatabaseTest& t) : db(t.env) {
      db.FDatabaseName = t.path;
      db.ConnectSession(session);
    }
    ~connected() { db.DisconnectSession(session); }
    // Gives the names in the order of the list, not sorted, so comparing them also checks the
    // order.
    std::vector<std::string> Names() {
      TStringList list;
      db.GetTablesList(list);
      std::vector<std::string> names;
      for (int i = 0; i < list.Count(); ++i) names.push_back(list[i]);
      return names;
    }
    TVDRDiskDatabaseData db;
    test_engine::Session session;
  };

  os::TempFolder folder;
  std::string path = folder.path() + "/firma.vdr";
  storage_test::fault_env env;
};

TEST_F(DiskDatabaseTest, TableListKeepsNamesOrderAndPagesAcrossReopen) {
  {
    connected c(*this);
    // A new database hands out object ids from 1, so the three tables get 1, 2 and 3, which the
    // checks after the reopening count on.
    c.db.AddTable(c.db.GetNewObjectId(), "Kunden", 10, 11, 12);
    c.db.AddTable(c.db.GetNewObjectId(), "Artikel-Größen", 20, 21, 22);
    c.db.AddTable(c.db.GetNewObjectId(), "Aufträge", 30, 31, 32);
    // The commit has to come before the scope ends, as the second connection knows just what
    // reached the file.
    c.db.Commit(kEngine, false);
  }
  connected c(*this);
  EXPECT_EQ(c.Names(), (std::vector<std::string>{"Kunden", "Artikel-Größen", "Aufträge"}));
  TVDRDiskDatabaseData::table_list_entry entry;
  // Names are found without regard to the case of plain letters, while the entry keeps the
  // spelling it was added with.
  c.db.OpenTable("KUNDEN", entry);
  EXPECT_EQ(entry.TableID, 1);
  EXPECT_EQ(entry.MetadataFilePageNo, 10);
  EXPECT_EQ(entry.MostUpdatedFilePageNo, 11);
  EXPECT_EQ(entry.LocksFilePageNo, 12);
  // Just the plain letter A differs in case here. In the refused spelling below, Ö does not match
  // ö, and SS does not match ß.
  c.db.OpenTable("artikel-größen", entry);
  EXPECT_EQ(entry.TableID, 2);
  EXPECT_EQ(native_error_of([&] { c.db.OpenTable("ARTIKEL-GRÖSSEN", entry); }), 30396);
  EXPECT_EQ(native_error_of([&] { c.db.OpenTable("AUFTRÄGE", entry); }), 30396)
      << "accented letters keep their case";
  EXPECT_EQ(c.db.GetNewObjectId(), 4) << "object ids go on after reopening";
}

TEST_F(DiskDatabaseTest, ChangesOfTheTableListAndTheirRefusals) {
  connected c(*this);
  c.db.AddTable(1, "A", 1, 1, 1);
  c.db.AddTable(2, "B", 2, 2, 2);
  c.db.AddTable(3, "C", 3, 3, 3);
  // The name counts as taken although its case differs, by the same comparison that lets
  // RemoveTable find B as b.
  EXPECT_EQ(native_error_of([&] { c.db.AddTable(4, "b", 4, 4, 4); }), 30395);
  c.db.RemoveTable("b");
  c.db.RenameTable("C", "D");
  EXPECT_EQ(c.Names(), (std::vector<std::string>{"A", "D"}));
  // A missing name has its own code for each operation: 30405 for removing, 30397 for renaming and
  // 30396 for opening.
  EXPECT_EQ(native_error_of([&] { c.db.RemoveTable("B"); }), 30405);
  EXPECT_EQ(native_error_of([&] { c.db.RenameTable("C", "E"); }), 30397);
  c.db.Commit(kEngine, false);
}

// The list is written after every change: an item removed or renamed
// between two writes must not leave its old bytes behind its place.
TEST_F(DiskDatabaseTest, RemovedAndRenamedTablesAreStoredAfterEarlierWrites) {
  {
    connected c(*this);
    c.db.AddTable(1, "Artikel", 10, 11, 12);
    c.db.AddTable(2, "Bestellungen", 20, 21, 22);
    c.db.AddTable(3, "Lieferanten", 30, 31, 32);
    c.db.AddTable(4, "Kunden", 40, 41, 42);
    // Removing an item from the middle moves those behind it, and the new name Lager is shorter
    // than Lieferanten, so both leave old bytes behind unless they are overwritten.
    c.db.RemoveTable("Bestellungen");
    c.db.RenameTable("Lieferanten", "Lager");
    c.db.AddTable(5, "Zahlungen", 50, 51, 52);
    c.db.Commit(kEngine, false);
  }
  connected c(*this);
  // A new table goes to the end and does not take the removed one's place; a renamed one keeps its
  // place, its id 3 and its page numbers.
  EXPECT_EQ(c.Names(), (std::vector<std::string>{"Artikel", "Lager", "Kunden", "Zahlungen"}));
  const std::vector<std::pair<std::string, std::vector<int32_t>>> expected = {
      {"Artikel", {1, 10, 11, 12}}, {"Lager", {3, 30, 31, 32}}, {"Kunden", {4, 40, 41, 42}},
      {"Zahlungen", {5, 50, 51, 52}}};
  for (const auto& [name, numbers] : expected) {
    TVDRDiskDatabaseData::table_list_entry entry;
    c.db.OpenTable(name, entry);
    EXPECT_EQ((std::vector<int32_t>{entry.TableID, entry.MetadataFilePageNo, entry.MostUpdatedFilePageNo,
                                    entry.LocksFilePageNo}),
              numbers)
        << name;
  }
}

// A table's entry found once is taken again without a search only while
// the list is the one it was found in: every change of the list, and a
// lookup of another name, searches again.
TEST_F(DiskDatabaseTest, AnEntryFoundBeforeServesOnlyWhileTheListIsUnchanged) {
  connected c(*this);
  c.db.AddTable(1, "Kunden", 10, 11, 12);
  c.db.AddTable(2, "Aufträge", 20, 21, 22);
  TVDRDiskDatabaseData::table_list_entry entry;
  // Gives the four numbers of an entry together, since a remembered entry could be right in its
  // name and still carry the pages of an earlier table.
  const auto opened = [&](const std::string& Name) {
    c.db.OpenTable(Name, entry);
    return std::vector<int32_t>{entry.TableID, entry.MetadataFilePageNo, entry.MostUpdatedFilePageNo,
                                entry.LocksFilePageNo};
  };
  EXPECT_EQ(opened("Kunden"), (std::vector<int32_t>{1, 10, 11, 12}));
  // The same name twice in a row is the case where the remembered entry may serve.
  EXPECT_EQ(opened("Kunden"), (std::vector<int32_t>{1, 10, 11, 12}));
  EXPECT_EQ(opened("Aufträge"), (std::vector<int32_t>{2, 20, 21, 22})) << "another name is looked up";

  // The name was looked up last and is now given to a table with other numbers: an entry kept too
  // long would still give 2, 20, 21, 22.
  c.db.RemoveTable("Aufträge");
  c.db.AddTable(3, "Aufträge", 30, 31, 32);
  EXPECT_EQ(opened("Aufträge"), (std::vector<int32_t>{3, 30, 31, 32})) << "a table made anew under the name";

  c.db.RenameTable("Aufträge", "Bestellungen");
  // The old name was looked up just before the renaming, so a kept entry would still open it.
  EXPECT_EQ(native_error_of([&] { c.db.OpenTable("Aufträge", entry); }), 30396) << "a renamed table";
  EXPECT_EQ(opened("Bestellungen"), (std::vector<int32_t>{3, 30, 31, 32}));
  c.db.Commit(kEngine, false);
}

TEST_F(DiskDatabaseTest, LongTableListSpansPagesAndRollbackDropsUncommittedChanges) {
  {
    connected c(*this);
    for (int i = 0; i < 40; ++i) c.db.AddTable(i + 1, "Tabelle" + std::to_string(i), i, i, i);
    c.db.Commit(kEngine, false);
    c.db.AddTable(99, "Verworfen", 1, 1, 1);
    // Verworfen is rolled back after the commit of the 40 tables, so the rollback must drop this
    // one and nothing committed.
    c.db.Rollback(kEngine);
  }
  connected c(*this);
  const std::vector<std::string> names = c.Names();
  ASSERT_EQ(names.size(), 40u);
  EXPECT_EQ(names.back(), "Tabelle39");
  // 40 × 272 is 10880 bytes, more than two pages hold. In a new database the list starts on page
  // 4, so two further pages bring the last used one to at least 6. The unary plus makes a
  // temporary value, so the check does not bind a reference to the header field itself.
  EXPECT_GT(+c.db.PageManager()->GetDbHeader().LastUsedPageNo, 5) << "40 × 272 bytes need three pages";
}

// A change of the table list that the file refuses is undone at once: the
// list names what the file holds, and the next change does not carry the
// refused one along.
TEST_F(DiskDatabaseTest, RefusedEngineCommitLeavesTheListAsTheFileHoldsIt) {
  {
    TVDRDiskDatabaseData db(env);
    db.FDatabaseName = path;
    test_engine::Session s;
    db.ConnectSession(s);
    db.AddTable(1, "Kunden", 10, 11, 12);
    db.CommitEngineWork();
    db.RemoveTable("Kunden");
    db.AddTable(2, "Verworfen", 20, 21, 22);
    // The plan counts writes over the life of the environment, so writes() + 1 is the very next
    // one, whatever connecting and the first commit have used.
    env.set_plan(storage_test::failing_write(env.writes() + 1));  // the commit's journal
    EXPECT_NE(native_error_of([&] { db.CommitEngineWork(); }), 0);
    TStringList list;
    db.GetTablesList(list);
    // Both pending changes must be gone: Kunden, removed before the refused commit, is back, and
    // the added Verworfen is not there.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], "Kunden");
    db.AddTable(3, "Lager", 30, 31, 32);
    // This commit goes through, and the names read at the end show that it wrote Lager and not the
    // refused Verworfen.
    db.CommitEngineWork();
    db.DisconnectSession(s);
  }
  connected c(*this);
  EXPECT_EQ(c.Names(), (std::vector<std::string>{"Kunden", "Lager"}));
}

TEST_F(DiskDatabaseTest, LastDisconnectRollsBackAndClosesTheFile) {
  TVDRDiskDatabaseData db(env);
  db.FDatabaseName = path;
  test_engine::Session a, b;
  db.ConnectSession(a);
  db.ConnectSession(b);
  EXPECT_EQ(b.FSessionID, 0);
  b.StartTransaction();
  // One of two sessions leaving must not touch the other: the file stays open and the transaction
  // of b goes on.
  db.DisconnectSession(a);
  EXPECT_NE(db.PageManager(), nullptr);
  EXPECT_TRUE(b.FInTransaction);
  // Now b is the last session, so its open transaction is ended and the page manager given up,
  // after which the database data may be freed.
  db.DisconnectSession(b);
  EXPECT_FALSE(b.FInTransaction);
  EXPECT_EQ(db.PageManager(), nullptr);
  EXPECT_TRUE(db.FreeIfNoSessionsConnected());
}

TEST_F(DiskDatabaseTest, TableListLockIsOneHolderAtATime) {
  // The two connections have a database data object each, so the lock has to be kept in the file
  // for the second to notice it.
  connected first(*this), second(*this);
  first.db.LockTables();
  EXPECT_EQ(native_error_of([&] { second.db.LockTables(); }), 20210);
  first.db.UnlockTables();
  second.db.LockTables();
  second.db.UnlockTables();
  // Unlocking without holding the lock is an error too, not a call without effect.
  EXPECT_EQ(native_error_of([&] { second.db.UnlockTables(); }), 20211);
}

TEST_F(DiskDatabaseTest, DamagedSystemFilesGiveEngineErrorsAndLeaveTheFileClosed) {
  struct Case {
    const char* name;
    size_t offset;  // within the file
    int32_t value;
  };
  // File positions of pages 2 and 4: 380 + 2 × 4096 = 8572 and 380 + 4 × 4096 = 16764. They hold
  // for the layout SetUp creates; a change of that layout has to be followed here.
  const size_t page2 = 380 + 2 * 4096, page4 = 380 + 4 * 4096;
  const Case cases[] = {
      {"directory entry points outside the file", page2 + 40 + 11, 900000},
      {"directory size beyond the file", page2 + 40 + 1, 1 << 30},
      {"table list size negative", page4 + 40 + 1, -5},
      {"table list chain loops", page4 + vdr::page_header::kNextPageNo, 4},
  };
  const std::vector<uint8_t> pristine = ReadAll(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = pristine;
    // Copies the value as four bytes in the machine's own order, so the cases count on a
    // little-endian machine.
    std::memcpy(bytes.data() + c.offset, &c.value, 4);
    // The case is known by the word loops in its name, so renaming it would drop the sizes it
    // needs. Without them the list might end on its first page, and the link back would not be
    // followed.
    if (std::string(c.name).find("loops") != std::string::npos) {
      const int32_t size = 5000;  // two pages: the second is the first again
      std::memcpy(bytes.data() + page4 + 40 + 1, &size, 4);
      std::memcpy(bytes.data() + page4 + 40 + 5, &size, 4);
    }
    WriteAll(path, bytes);
    TVDRDiskDatabaseData db(env);
    db.FDatabaseName = path;
    test_engine::Session s;
    const int32_t code = native_error_of([&] { db.ConnectSession(s); });
    // Which check notices the damage first is left open, but the code must be one of these four;
    // 0, a connection that succeeds, fails the test.
    EXPECT_TRUE(code == 20300 || code == 20299 || code == 30388 || code == 10474) << code;
    // A refused connection has to close the file by itself, as no DisconnectSession follows.
    EXPECT_EQ(db.PageManager(), nullptr);
  }
}

// A write that fails before the creation's journal is synced fails the
// creation and leaves no file; one that fails later leaves a whole database
// (its journal is synced: the creation has happened).
TEST(DiskDatabaseCreate, FailedCreationLeavesNoFileBehind) {
  os::TempFolder folder;
  const std::string path = folder.path() + "/neu.vdr";
  // This environment has no failure plan. It first counts the writes of a good creation and later
  // serves for looking at what the failing runs left.
  storage_test::fault_env counter;
  {
    TVDRDiskDatabaseData db(counter);
    db.FDatabaseName = path;
    db.CreateDatabase();
  }
  const int64_t total = counter.writes();
  std::filesystem::remove(path);
  int failed = 0;
  // Fails one write in each run, from the first to the last that a good creation makes, so every
  // point of the creation is tried.
  for (int64_t n = 1; n <= total; ++n) {
    SCOPED_TRACE("failing write " + std::to_string(n));
    // A new environment starts its count again, so n means the n-th write of this creation.
    storage_test::fault_env env;
    env.set_plan(storage_test::failing_write(n, ENOSPC));
    int32_t code = 0;
    {
      // The scope destroys the database data before the file is looked for or opened by another
      // object.
      TVDRDiskDatabaseData db(env);
      db.FDatabaseName = path;
      code = native_error_of([&] { db.CreateDatabase(); });
    }
    // An error code means the creation did not happen, so no file may be left. With code 0 the
    // failure came after the journal was synced, and the database must connect without needing
    // repair.
    if (code != 0) {
      ++failed;
      EXPECT_FALSE(std::filesystem::exists(path));
      continue;
    }
    TVDRDiskDatabaseData db(counter);
    db.FDatabaseName = path;
    test_engine::Session s;
    EXPECT_EQ(native_error_of([&] { db.ConnectSession(s); }), 0);
    EXPECT_FALSE(s.FRepairNeeded);
    db.DisconnectSession(s);
    std::filesystem::remove(path);
    // A journal left beside the removed file would otherwise meet the next run's new database at
    // the same path. Removing a file that is not there is no error.
    std::filesystem::remove(path + "-journal");
  }
  // Without this check the loop would also pass if no planned failure had ever reached the
  // creation.
  EXPECT_GT(failed, 0);
  TVDRDiskDatabaseData db(counter);
  db.FDatabaseName = path;
  // After all the failed runs, a plain creation at the same path must still work.
  db.CreateDatabase();
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
