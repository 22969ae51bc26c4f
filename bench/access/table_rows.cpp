// Appending rows and looking them up by key through the table component,
// on a database file and in memory, beside SQLite doing the same through its
// C API. Both append in one transaction committed with a synced write
// (SQLite: synchronous=FULL, rollback journal) and look up by primary key.

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRTable.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// Used three ways: rows appended, lookups made, and the range 0 to 99999 from which keys are
// drawn.
constexpr int kRows = 100000;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

struct rates {
  double append = 0;
  double lookup = 0;
};

// The fixed seed repeats the same sequence for each run. Drawing with repetition means some rows
// are looked up several times and others not at all, but no key can miss.
std::vector<int> lookup_keys() {
  std::vector<int> keys(kRows);
  std::mt19937 random(42);
  for (int& key : keys) key = static_cast<int>(random() % kRows);
  return keys;
}

std::string name_of(int nr) { return "Kunde " + std::to_string(nr); }

// Measures appending and lookup separately on one table. A null database means the in-memory run:
// no transaction, and the table is deleted at the end.
rates run_engine(const std::string& database_name, TVDRDatabase* database) {
  TVDRTable table;
  table.SetDatabaseName(database_name);
  table.SetTableName("Bench");
  table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
  table.AdvFieldDefs().Add("Name", aftString, 30, false);
  table.AdvFieldDefs().Add("Betrag", aftDouble, 0, false);
  table.AdvIndexDefs().Add("ByNr", "Nr", 0);
  table.CreateTable();
  table.Open();
  rates r;
  // The clock starts before the transaction and is read after the commit, so the cost of writing
  // to disk belongs to the append rate.
  auto start = clock_type::now();
  if (database != nullptr) database->StartTransaction();
  for (int nr = 0; nr < kRows; ++nr) {
    table.Append();
    table.FieldByName("Nr").SetAsInteger(nr);
    table.FieldByName("Name").SetAsString(name_of(nr));
    table.FieldByName("Betrag").SetAsFloat(nr * 0.5);
    table.Post();
  }
  if (database != nullptr) database->Commit(true);
  r.append = kRows / seconds_since(start);
  // FindKey takes its values in the order of the active index, so ByNr must be chosen before the
  // lookups.
  table.SetIndexName("ByNr");
  const std::vector<int> keys = lookup_keys();
  int found = 0;
  start = clock_type::now();
  for (const int key : keys) found += table.FindKey({TVariant(key)}) ? 1 : 0;
  r.lookup = kRows / seconds_since(start);
  // A miss would make the lookup rate meaningless, so it is reported on the error stream; the run
  // still returns its figures.
  if (found != kRows) std::fprintf(stderr, "engine found %d of %d keys\n", found, kRows);
  table.Close();
  if (database == nullptr) table.DeleteTable();
  return r;
}

void exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", error);
    sqlite3_free(error);
  }
}

rates run_sqlite(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // Set outside a transaction, where SQLite accepts these changes. An in-memory database keeps its
  // journal in memory whatever is asked for here.
  exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;");
  exec(db, "CREATE TABLE Bench (Nr INTEGER NOT NULL, Name VARCHAR(30), Betrag DOUBLE)");
  exec(db, "CREATE INDEX ByNr ON Bench (Nr)");
  rates r;
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO Bench VALUES (?, ?, ?)", -1, &insert, nullptr);
  // Preparing the statement is left out of the time, but BEGIN and COMMIT are inside it, as on the
  // engine's side.
  auto start = clock_type::now();
  exec(db, "BEGIN");
  for (int nr = 0; nr < kRows; ++nr) {
    const std::string name = name_of(nr);
    sqlite3_bind_int(insert, 1, nr);
    // The name lives for one round only, so SQLite is told to copy it.
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 3, nr * 0.5);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  exec(db, "COMMIT");
  r.append = kRows / seconds_since(start);
  sqlite3_finalize(insert);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT Nr, Name, Betrag FROM Bench WHERE Nr = ?", -1, &select, nullptr);
  const std::vector<int> keys = lookup_keys();
  int found = 0;
  start = clock_type::now();
  for (const int key : keys) {
    sqlite3_bind_int(select, 1, key);
    // Counts a row as found after one step; the three columns are not read out, so this is a pure
    // search as with FindKey.
    found += sqlite3_step(select) == SQLITE_ROW ? 1 : 0;
    sqlite3_reset(select);
  }
  r.lookup = kRows / seconds_since(start);
  if (found != kRows) std::fprintf(stderr, "sqlite found %d of %d keys\n", found, kRows);
  sqlite3_finalize(select);
  sqlite3_close(db);
  return r;
}

// The ratio is engine over SQLite: 200000 against 400000 rows per second prints 0.50, and a value
// above 1 means the engine was faster.
void report(const char* where, const rates& engine, const rates& sqlite) {
  std::printf("%-7s append %9.0f rows/s  SQLite %9.0f rows/s  ratio %5.2f\n", where, engine.append, sqlite.append,
              engine.append / sqlite.append);
  std::printf("%-7s FindKey %8.0f rows/s  SQLite %9.0f rows/s  ratio %5.2f\n", where, engine.lookup, sqlite.lookup,
              engine.lookup / sqlite.lookup);
}

}  // namespace

int main() {
  const fs::path folder = fs::temp_directory_path() / ("zr_bench_tables_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  {
    // The inner block destroys the database object before the folder is removed, so its file is no
    // longer in use then.
    TVDRDatabase database;
    database.SetDatabaseName("Bench");
    database.SetDatabaseFileName((folder / "bench.vdr").string());
    database.CreateDatabase();
    database.Open();
    // The language does not fix which of the two runs goes first. They do not overlap and use
    // separate files, so the order does not matter for the result.
    report("file", run_engine("Bench", &database), run_sqlite((folder / "bench.sqlite").string()));
  }
  report("memory", run_engine("MEMORY", nullptr), run_sqlite(":memory:"));
  fs::remove_all(folder);
  return 0;
}
