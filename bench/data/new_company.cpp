// A new company in file mode: both database files made, every table of
// the company created with its indexes, the small reference files read and
// the company opened, beside SQLite creating the same 72 tables and their
// indexes in a new file in one transaction. Also prints how many durable
// commits the new company took. Each side makes several fresh companies
// and the median of their times is shown, so that one run disturbed by the
// machine does not decide the figure: each company waits on the disk's
// sync, whose time varies from one to the next by more than the
// difference between the sides, so a median of a few is not enough. The
// size of our two files together and of SQLite's file is shown beside the
// times.
// ZR_BENCH_REPEAT=n makes n fresh companies on each side (default 30);
// ZR_BENCH_ONLY=ours or ZR_BENCH_ONLY=sqlite runs one side only, for a
// profiler (the ratio is then left out).

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/CompanySchema.h"
#include "app/data/testing/CompanyFixture.h"

namespace {

namespace fs = std::filesystem;
using data::testing::company_fixture;
using clock_type = std::chrono::steady_clock;

constexpr int kDefaultRuns = 30;
constexpr char kOursFiles[][12] = {"zr45v2.vdr", "zr45v2u.vdr"};

int runs() {
  const char* text = std::getenv("ZR_BENCH_REPEAT");
  const int given = text != nullptr ? std::atoi(text) : 0;
  return given > 0 ? given : kDefaultRuns;
}

// Whether ZR_BENCH_ONLY leaves this side to run.
bool side_runs(std::string_view side) {
  const char* only = std::getenv("ZR_BENCH_ONLY");
  return only == nullptr || *only == 0 || side == only;
}

double kib(std::uintmax_t bytes) { return static_cast<double>(bytes) / 1024.0; }

double ms_of(const std::function<void()>& step) {
  const auto start = clock_type::now();
  step();
  return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

std::string sqlite_type(const data::field_layout& field) {
  switch (field.type) {
    case ftInteger: case ftSmallint: case ftWord: case ftAutoInc: case ftLargeint: return "INTEGER";
    case ftFloat: case ftCurrency: return "DOUBLE";
    case ftString: return "VARCHAR(" + std::to_string(field.size) + ")";
    case ftDate: return "DATE";
    case ftDateTime: return "TIMESTAMP";
    case ftBoolean: return "BOOLEAN";
    case ftMemo: return "TEXT";
    default: return "BLOB";
  }
}

// "Vorgang;Nr" and "Kunde, Nr" as a quoted column list.
std::string columns(std::string_view fields) {
  std::string list = "\"";
  for (const char c : fields) {
    if (c == ' ') continue;
    list += c == ';' || c == ',' ? std::string("\",\"") : std::string(1, c);
  }
  return list + "\"";
}

void sqlite_exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return;
  const std::string message = error != nullptr ? error : "?";
  sqlite3_free(error);
  throw std::runtime_error("sqlite: " + message + " in " + sql);
}

void sqlite_company(const fs::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("sqlite: cannot open " + file.string());
  try {
    sqlite_exec(db, "PRAGMA journal_mode=DELETE");
    sqlite_exec(db, "PRAGMA synchronous=FULL");
    sqlite_exec(db, "BEGIN");
    for (const data::table_layout& table : data::company_tables()) {
      const std::string name(table.stored_name);
      std::string sql = "CREATE TABLE \"" + name + "\" (";
      for (const data::field_layout& field : table.fields)
        sql += "\"" + std::string(field.name) + "\" " + sqlite_type(field) + ", ";
      if (!table.indexes.empty() && (table.indexes.front().options & ixPrimary))
        sql += "PRIMARY KEY (" + columns(table.indexes.front().fields) + "), ";
      sql.resize(sql.size() - 2);
      sqlite_exec(db, sql + ")");
      for (const data::index_layout& index : table.indexes) {
        if (index.options & ixPrimary) continue;
        sqlite_exec(db, "CREATE INDEX \"" + name + "_" + std::string(index.name) + "\" ON \"" + name + "\" (" +
                            columns(index.fields) + ")");
      }
    }
    sqlite_exec(db, "COMMIT");
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  sqlite3_close(db);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace

int main() {
  const fs::path folder = fs::temp_directory_path() / ("zr_bench_new_company_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  try {
    const int count = runs();
    const bool ours_run = side_runs("ours");
    const bool sqlite_run = side_runs("sqlite");
    std::vector<double> ours, sqlite;
    int64_t commits = 0;
    std::uintmax_t ours_bytes = 0, sqlite_bytes = 0;
    for (int run = 0; run < count; ++run) {
      if (ours_run) {
        company_fixture::options how;
        how.open = false;
        company_fixture company(how);
        ours.push_back(ms_of([&] { company.open(); }));
        commits = company.c1().zr45v2.DurableCommits() + company.c1().zr45v2u.DurableCommits();
        ours_bytes = 0;
        for (const char* name : kOursFiles) ours_bytes += fs::file_size(company.folder() / name);
      }
      if (sqlite_run) {
        const fs::path file = folder / ("company" + std::to_string(run) + ".sqlite");
        sqlite.push_back(ms_of([&] { sqlite_company(file); }));
        sqlite_bytes = fs::file_size(file);
      }
    }
    const double ours_ms = median(ours);
    const double sqlite_ms = median(sqlite);
    std::printf("A new company in file mode (%zu tables with their indexes) versus SQLite creating them in one "
                "transaction, median of %d fresh companies each\n",
                data::company_tables().size(), count);
    std::printf("%-28s %10s %10s %7s %10s %10s  %s\n", "step", "ours ms", "SQLite ms", "ratio", "ours KiB",
                "SQLite KiB", "our durable commits");
    std::printf("%-28s %10.1f %10.1f %7.2f %10.0f %10.0f  %lld\n", "new company", ours_ms, sqlite_ms,
                ours_run && sqlite_run ? ours_ms / sqlite_ms : 0.0, kib(ours_bytes), kib(sqlite_bytes),
                static_cast<long long>(commits));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    fs::remove_all(folder);
    return 1;
  }
  fs::remove_all(folder);
  return 0;
}
