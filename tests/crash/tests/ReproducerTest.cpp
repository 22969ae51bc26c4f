// Inputs that once broke the engine, replayed each in a child process that
// may map only 256 MB more than the test and counts as hung after a minute:
// damaged database files (the file fuzz target's regression entries, read
// by that target's own body) and SQL scripts whose keys no page takes. Each
// ends in data or an engine error; the seconds each took are reported.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/tests/bounded_child.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/StringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace {

constexpr int64_t kMoreBytes = int64_t{256} << 20;
constexpr unsigned kHangSeconds = 60;

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs Work bounded and reports how long it took.
bool replay(const std::string& Name, const std::function<bool()>& Work) {
  const auto start = std::chrono::steady_clock::now();
  const test_bounds::child_result outcome = test_bounds::run_bounded(Work, kMoreBytes, kHangSeconds);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-48s %6.3f s\n", Name.c_str(), seconds);
  if (!outcome.finished) ADD_FAILURE() << Name << ": child status " << outcome.status;
  return outcome.finished;
}

TEST(Reproducers, DamagedFilesEndInDataOrAnEngineError) {
  // The target keeps its file in a folder made at its first input: made here,
  // so that the children, which end without cleaning up, share it.
  LLVMFuzzerTestOneInput(nullptr, 0);
  const char* const files[] = {
      "regress-page-count-overflow-afce0e0d.vdr", "regress-page-count-overflow-a000d6ec.vdr",
      "regress-declared-size-0256410b.vdr",       "regress-declared-size-3a4061ff.vdr",
      "regress-declared-size-58890b95.vdr",       "regress-declared-size-9819aa5e.vdr",
      "regress-declared-size-ae44c9c6.vdr",       "regress-declared-size-c167767a.vdr",
      "regress-declared-size-c2b8a652.vdr",       "regress-declared-size-d408848f.vdr",
      "regress-declared-size-d4ead303.vdr",
  };
  for (const char* name : files) {
    const std::string bytes = read_bytes(std::string(ZR_DBFILE_CORPUS) + "/" + name);
    ASSERT_FALSE(bytes.empty()) << name;
    replay(name, [&] {
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      return true;
    });
  }
}

// The table every script runs against: t(a, s, m) with 51 rows and an index
// on a, and the empty table e.
void make_base(const std::string& Alias) {
  const auto run = [&](const std::string& Sql) {
    TVDRQuery Query;
    Query.SetDatabaseName(Alias);
    Query.SQL().SetText(Sql);
    Query.ExecSQL();
  };
  run("CREATE TABLE t (a INTEGER, s VARCHAR(250), m MEMO)");
  // One statement: one durable commit instead of 51.
  std::string rows;
  for (int k = 0; k < 51; ++k)
    rows += (k ? ", (" : "(") + std::to_string(k) + ", 'Zeile " + std::to_string(k) + "', 'Notiz')";
  run("INSERT INTO t VALUES " + rows);
  run("CREATE INDEX ta ON t (a)");
  run("CREATE TABLE e (x INTEGER)");
}

// Every statement of the script ends in rows or an engine error; then every
// table reads whole in every index order.
bool run_script(const std::string& Path, const std::string& Script) {
  TVDRDatabase Database;
  Database.SetDatabaseName("Replay");
  Database.SetDatabaseFileName(Path);
  Database.CreateDatabase();
  Database.Open();
  make_base("Replay");
  std::istringstream lines(Script);
  for (std::string sql; std::getline(lines, sql);) {
    if (sql.empty()) continue;
    TVDRQuery Query;
    Query.SetDatabaseName("Replay");
    Query.SQL().SetText(sql);
    try {
      if (sql.rfind("SELECT", 0) == 0) {
        Query.Open();
        for (Query.First(); !Query.Eof(); Query.Next()) {
        }
      } else {
        Query.ExecSQL();
      }
    } catch (const EVDRException&) {
      // A refused statement is a right answer.
    }
  }
  TStringList Tables;
  Database.GetTablesList(Tables);
  for (int k = 0; k < Tables.Count(); ++k) {
    TVDRTable Table;
    Table.SetDatabaseName("Replay");
    Table.SetTableName(Tables[k]);
    Table.Open();
    Table.UpdateIndexDefs();
    for (int i = -1; i < Table.IndexDefs().Count(); ++i) {
      Table.SetIndexName(i < 0 ? std::string() : Table.IndexDefs()[i].Name());
      int64_t rows = 0;
      for (Table.First(); !Table.Eof(); Table.Next()) ++rows;
      if (rows != Table.RecordCount()) return false;
    }
  }
  return true;
}

TEST(Reproducers, ScriptsWithKeysNoPageTakesLeaveEveryTableReadable) {
  const os::TempFolder folder("zr45-replay-");
  const char* const scripts[] = {"keys-group-by-600-terms.sql", "keys-index-on-450-columns.sql",
                                 "keys-index-on-350-columns.sql"};
  for (const char* name : scripts) {
    const std::string script = read_bytes(std::string("data/") + name);
    ASSERT_FALSE(script.empty()) << name;
    const std::string path = folder.path() + "/" + name + ".vdr";
    replay(name, [&] { return run_script(path, script); });
  }
}

}  // namespace
