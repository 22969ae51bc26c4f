// Locate and filter texts on a field with an index and on one without, on a
// database file and in memory, beside SQLite answering the same equality
// searches with and without an index.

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

// Both the number of rows and the range of the keys: the numbers 0 to 49999 occur once each, so
// every search has exactly one match.
constexpr int kRows = 50000;
constexpr int kSearches = 300;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The fixed seed gives the same 300 keys on each call, so the engine and SQLite answer identical
// searches. Keys may repeat.
std::vector<int> search_keys() {
  std::vector<int> keys(kSearches);
  std::mt19937 random(7);
  for (int& key : keys) key = static_cast<int>(random() % kRows);
  return keys;
}

// Searches per second. The SQLite run fills only the first two; the filter rates stay 0 and main
// prints a dash for them.
struct rates {
  double indexed = 0;
  double plain = 0;
  double filter_indexed = 0;
  double filter_plain = 0;
};

// Counts the hits so that a wrong answer is reported instead of passing as a fast one. The rate is
// searches over elapsed time: 300 searches in half a second give 600.
double locate_rate(TVDRTable& Table, const char* Field, const std::vector<int>& Keys) {
  int found = 0;
  const auto start = clock_type::now();
  for (const int key : Keys) found += Table.Locate(Field, TVariant(key), 0) ? 1 : 0;
  if (found != kSearches) std::fprintf(stderr, "Locate on %s found %d of %d\n", Field, found, kSearches);
  return kSearches / seconds_since(start);
}

// Sets a new text such as "Nr = 4711" for each key while the filter stays on. A table not at its
// end afterwards counts as a hit, so the measured time includes finding the first matching row.
double filter_rate(TVDRTable& Table, const char* Field, const std::vector<int>& Keys) {
  int found = 0;
  const auto start = clock_type::now();
  Table.SetFiltered(true);
  for (const int key : Keys) {
    Table.SetFilterText(std::string(Field) + " = " + std::to_string(key));
    found += Table.Eof() ? 0 : 1;
  }
  // Switched off again so that the next measurement on this table starts unfiltered.
  Table.SetFiltered(false);
  if (found != kSearches) std::fprintf(stderr, "filter on %s found %d of %d\n", Field, found, kSearches);
  return kSearches / seconds_since(start);
}

// Database is null for the in-memory run, which then has no transaction and must delete its table
// itself. On file the table disappears with the folder that main removes.
rates run_engine(const std::string& DatabaseName, TVDRDatabase* Database) {
  TVDRTable table;
  table.SetDatabaseName(DatabaseName);
  table.SetTableName("Suche");
  table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
  // Kopie holds the same number as Nr but gets no index, so the two fields differ only in how they
  // can be searched.
  table.AdvFieldDefs().Add("Kopie", aftInteger, 0, true);
  table.AdvFieldDefs().Add("Name", aftString, 30, false);
  table.AdvIndexDefs().Add("ByNr", "Nr", 0);
  table.CreateTable();
  table.Open();
  if (Database != nullptr) Database->StartTransaction();
  for (int i = 0; i < kRows; ++i) {
    // 7919 shares no factor with 50000, so the steps visit each number once in scattered order: i
    // = 1 gives 7919 and i = 7 gives 55433 - 50000 = 5433. Another kRows must keep this property,
    // or some keys would be missing.
    const int nr = static_cast<int>((static_cast<int64_t>(i) * 7919) % kRows);
    table.Append();
    table.FieldByName("Nr").SetAsInteger(nr);
    table.FieldByName("Kopie").SetAsInteger(nr);
    table.FieldByName("Name").SetAsString("Kunde " + std::to_string(nr));
    table.Post();
  }
  if (Database != nullptr) Database->Commit(true);
  const std::vector<int> keys = search_keys();
  rates r;
  r.indexed = locate_rate(table, "Nr", keys);
  r.plain = locate_rate(table, "Kopie", keys);
  r.filter_indexed = filter_rate(table, "Nr", keys);
  r.filter_plain = filter_rate(table, "Kopie", keys);
  table.Close();
  if (Database == nullptr) table.DeleteTable();
  return r;
}

// Reports an error and carries on. The message is allocated by SQLite and has to be released with
// its own function.
void exec(sqlite3* Db, const char* Sql) {
  char* error = nullptr;
  if (sqlite3_exec(Db, Sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", error);
    sqlite3_free(error);
  }
}

// The statement is prepared before the clock starts and reused for all keys. One step is enough,
// since the first row already answers the search.
double sqlite_rate(sqlite3* Db, const char* Sql, const std::vector<int>& Keys) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(Db, Sql, -1, &statement, nullptr);
  int found = 0;
  const auto start = clock_type::now();
  for (const int key : Keys) {
    sqlite3_bind_int(statement, 1, key);
    found += sqlite3_step(statement) == SQLITE_ROW ? 1 : 0;
    // A statement must be reset before it can take the next key.
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  if (found != kSearches) std::fprintf(stderr, "sqlite found %d of %d\n", found, kSearches);
  return kSearches / seconds_since(start);
}

rates run_sqlite(const std::string& Path) {
  sqlite3* db = nullptr;
  sqlite3_open(Path.c_str(), &db);
  exec(db, "CREATE TABLE Suche (Nr INTEGER NOT NULL, Kopie INTEGER NOT NULL, Name TEXT)");
  exec(db, "CREATE INDEX ByNr ON Suche (Nr)");
  exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO Suche VALUES (?, ?, ?)", -1, &insert, nullptr);
  for (int i = 0; i < kRows; ++i) {
    // The same scattered order as in run_engine, so both tables are filled alike.
    const int nr = static_cast<int>((static_cast<int64_t>(i) * 7919) % kRows);
    const std::string name = "Kunde " + std::to_string(nr);
    sqlite3_bind_int(insert, 1, nr);
    sqlite3_bind_int(insert, 2, nr);
    // SQLITE_TRANSIENT makes SQLite take its own copy of the name.
    sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  // Statements must be finalized before the close, which would otherwise refuse with a busy error.
  sqlite3_finalize(insert);
  exec(db, "COMMIT");
  const std::vector<int> keys = search_keys();
  rates r;
  r.indexed = sqlite_rate(db, "SELECT rowid FROM Suche WHERE Nr = ?", keys);
  r.plain = sqlite_rate(db, "SELECT rowid FROM Suche WHERE Kopie = ?", keys);
  sqlite3_close(db);
  return r;
}

}  // namespace

int main() {
  // The process number keeps two runs at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("zr_bench_locate_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  TVDRDatabase database;
  database.SetDatabaseName("Bench");
  database.SetDatabaseFileName((folder / "bench.vdr").string());
  database.CreateDatabase();
  database.Open();
  // The table finds the open database by the name "Bench"; the pointer serves only for the
  // transaction.
  const rates file = run_engine("Bench", &database);
  database.Close();
  const rates memory = run_engine("MEMORY", nullptr);
  const rates sqlite = run_sqlite((folder / "bench.sqlite").string());
  fs::remove_all(folder);

  std::printf("%d rows, %d equality searches each, searches per second\n", kRows, kSearches);
  std::printf("%-24s %14s %14s %14s %14s\n", "", "Locate index", "Locate plain", "Filter index", "Filter plain");
  std::printf("%-24s %14.0f %14.0f %14.0f %14.0f\n", "engine, database file", file.indexed, file.plain,
              file.filter_indexed, file.filter_plain);
  std::printf("%-24s %14.0f %14.0f %14.0f %14.0f\n", "engine, MEMORY", memory.indexed, memory.plain,
              memory.filter_indexed, memory.filter_plain);
  std::printf("%-24s %14.0f %14.0f %14s %14s\n", "SQLite (reference)", sqlite.indexed, sqlite.plain, "-", "-");
  return 0;
}
