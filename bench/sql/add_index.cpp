// Adding an index to a filled table that carries a MEMO column, as the
// program does when it opens an older company ("ALTER TABLE vk ADD (INDEX
// ...)"), beside SQLite's CREATE INDEX on the same rows in a file. Each row
// has a memo of a few hundred characters, every tenth one of several
// kilobytes.
//
// ZR_BENCH_ROWS=n sets the rows (default 200,000, the size of a company
// that has run for years; a small number gives a short run).

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/sql/Backends.h"

namespace {

using namespace bench_sql;
using clock_type = std::chrono::steady_clock;

std::string number(int64_t value) { return vdr::sql_integer_literal(value); }

std::string memo(int n) {
  const std::string line = "Lieferung frei Haus, Zahlung innerhalb von 14 Tagen. ";
  std::string text;
  const int lines = n % 10 == 0 ? 80 : 6;
  for (int k = 0; k < lines; ++k) text += line;
  return text + std::to_string(n);
}

void load(backend& b, int rows) {
  b.exec("CREATE TABLE vk (Nr INTEGER NOT NULL, Kunde INTEGER, Datum DATE, Notiz MEMO, PRIMARY KEY (Nr))");
  b.begin();
  for (int n = 0; n < rows; ++n)
    b.exec("INSERT INTO vk (Nr, Kunde, Datum, Notiz) VALUES (" + number(n) + ", " + number((n * 7919) % 5000) +
           ", " + b.date_literal(n % kDays) + ", " + vdr::sql_string_literal(memo(n)) + ")");
  b.commit();
}

double ms_of(const std::function<void()>& step) {
  const auto start = clock_type::now();
  step();
  return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

int rows_from_environment() {
  const char* text = std::getenv("ZR_BENCH_ROWS");
  constexpr int kDefaultRows = 200000;
  const int rows = text != nullptr ? std::atoi(text) : kDefaultRows;
  return rows > 0 ? rows : kDefaultRows;
}

}  // namespace

int main() {
  const int rows = rows_from_environment();
  const fs::path folder = fs::temp_directory_path() / ("zr_bench_add_index_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  try {
    double ours_ms = 0, sqlite_ms = 0;
    answer ours_check, sqlite_check;
    const std::string check = "SELECT Nr, Kunde FROM vk WHERE Kunde = 17 ORDER BY Nr";
    {
      engine_backend ours(folder / "index.vdr");
      load(ours, rows);
      ours_ms = ms_of([&] { ours.exec("ALTER TABLE vk ADD (INDEX idxKundeNr (Kunde, Nr))"); });
      ours_check = ours.query(check);
    }
    {
      sqlite_backend sqlite((folder / "index.sqlite").string());
      // SQLite takes MEMO as a type name like any other and keeps the text.
      load(sqlite, rows);
      sqlite_ms = ms_of([&] { sqlite.exec("CREATE INDEX idxKundeNr ON vk (Kunde, Nr)"); });
      sqlite_check = sqlite.query(check);
    }
    std::printf("Adding an index on (Kunde, Nr) to %d rows with a MEMO column, database file versus SQLite file\n",
                rows);
    std::printf("%-34s %10s %10s %7s  %s\n", "statement", "ours ms", "SQLite ms", "ratio", "answers");
    const bool same = ours_check.rows == sqlite_check.rows && ours_check.check == sqlite_check.check;
    std::printf("%-34s %10.1f %10.1f %7.2f  %s\n", "ALTER TABLE ADD INDEX / CREATE INDEX", ours_ms, sqlite_ms,
                ours_ms / sqlite_ms, same ? "same" : "DIFFER");
    fs::remove_all(folder);
    return same ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    fs::remove_all(folder);
    return 1;
  }
}
