// A customer's open invoices and a customer's dated turnover, as the rules
// ask for them (the same SQL text), at 1,000, 10,000 and 100,000 invoices
// with five invoices per customer, beside SQLite on the same data in a file.
// Each invoice belongs to an operation of its own; the operation table has
// the program's index on the customer. The time of one question should not
// grow with the invoices when the share per customer stays the same.
//
// ZR_BENCH_MAX=n stops after the size of n invoices (default 100,000).

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/sql/Backends.h"

namespace {

using namespace bench_sql;
using clock_type = std::chrono::steady_clock;

constexpr int invoices_per_customer = 5;
constexpr int questions = 200;

std::string number(int64_t value) { return vdr::sql_integer_literal(value); }

void create_tables(backend& b) {
  b.exec("CREATE TABLE vk (Nr INTEGER NOT NULL, Retoure INTEGER, Datum DATE, Kunde INTEGER, PRIMARY KEY (Nr))");
  b.exec("CREATE INDEX VG_Kunde ON vk (Kunde)");
  b.exec("CREATE INDEX idxKundeNr ON vk (Kunde, Nr)");
  b.exec(
      "CREATE TABLE vkrech (Vorgang INTEGER NOT NULL, Nr INTEGER NOT NULL, Datum DATE, Forderung DOUBLE, "
      "Bezahlt DOUBLE, PRIMARY KEY (Vorgang, Nr))");
  b.exec("CREATE INDEX ReNachNummer ON vkrech (Nr)");
  b.exec("CREATE TABLE vkust (Nr INTEGER NOT NULL, Art INTEGER NOT NULL, Netto DOUBLE, PRIMARY KEY (Nr, Art))");
}

// Invoice n belongs to operation n of customer n / 5; every other invoice
// is open, every tenth operation a return.
void load(backend& b, int invoices) {
  b.begin();
  for (int n = 0; n < invoices; ++n) {
    const int day = (n * 37) % kDays;
    b.exec("INSERT INTO vk (Nr, Retoure, Datum, Kunde) VALUES (" + number(n) + ", " + number(n % 10 == 9 ? 1 : 0) +
           ", " + b.date_literal(day) + ", " + number(n / invoices_per_customer) + ")");
    b.exec("INSERT INTO vkrech (Vorgang, Nr, Datum, Forderung, Bezahlt) VALUES (" + number(n) + ", " +
           number(100000 + n) + ", " + b.date_literal(day) + ", " + vdr::sql_float_literal(100 + n % 50) + ", " +
           vdr::sql_float_literal(n % 2 == 0 ? 0 : 100 + n % 50) + ")");
    b.exec("INSERT INTO vkust (Nr, Art, Netto) VALUES (" + number(100000 + n) + ", 1, " +
           vdr::sql_float_literal(84 + n % 40) + ")");
  }
  b.commit();
}

// The rules' question for the open invoices of customer ku.
std::string open_invoices(int ku) {
  return "SELECT a.nr, b.kunde, a.datum, (a.forderung-a.bezahlt) FROM vkrech a, vk b WHERE (a.vorgang=b.nr) AND "
         "((a.forderung-a.bezahlt)>0.004) AND (b.kunde=" + number(ku) + ") ORDER BY a.nr";
}

// The rules' question for customer ku's sales turnover in a year.
std::string turnover(const backend& b, int ku, int from_day) {
  return "SELECT SUM(a.netto) FROM vkust a, vk b, vkrech c WHERE (b.nr=c.vorgang) AND (b.kunde=" + number(ku) +
         ") AND (a.nr=c.nr) AND ((b.retoure IS NULL)OR(b.retoure<1)) AND (c.datum>=" + b.date_literal(from_day) +
         ") AND (c.datum<=" + b.date_literal(from_day + 365) + ")";
}

struct figures {
  double open_ms = 0, turnover_ms = 0;
  answer open, sums;
};

figures ask(backend& b, int invoices) {
  std::mt19937 random(static_cast<unsigned>(invoices));
  const int customers = invoices / invoices_per_customer;
  std::vector<int> asked(questions);
  for (int& ku : asked) ku = static_cast<int>(random() % static_cast<unsigned>(customers));
  figures f;
  const auto timed = [](const std::function<void()>& step) {
    const auto start = clock_type::now();
    step();
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
  };
  f.open_ms = timed([&] {
                for (const int ku : asked) f.open.add(b.query(open_invoices(ku)));
              }) / questions;
  f.turnover_ms = timed([&] {
                    for (const int ku : asked) f.sums.add(b.query(turnover(b, ku, ku % (kDays - 365))));
                  }) / questions;
  return f;
}

bool same(const answer& a, const answer& b) {
  return a.rows == b.rows && std::fabs(a.check - b.check) <= 1e-6 * std::fabs(b.check) + 1e-6;
}

int max_from_environment() {
  const char* text = std::getenv("ZR_BENCH_MAX");
  const int max = text != nullptr ? std::atoi(text) : 100000;
  return max > 0 ? max : 100000;
}

}  // namespace

int main() {
  const fs::path folder = fs::temp_directory_path() / ("zr_bench_scope_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::printf("A customer's open invoices and dated turnover, %d invoices per customer, ms per question "
              "(%d customers asked), database file versus SQLite file\n",
              invoices_per_customer, questions);
  std::printf("%-10s %-22s %10s %10s %7s  %s\n", "invoices", "question", "ours ms", "SQLite ms", "ratio", "answers");
  bool all_same = true;
  try {
    for (int invoices = 1000; invoices <= max_from_environment(); invoices *= 10) {
      figures ours_figures, sqlite_figures;
      {
        engine_backend ours(folder / ("scope" + std::to_string(invoices) + ".vdr"));
        create_tables(ours);
        load(ours, invoices);
        ours_figures = ask(ours, invoices);
      }
      {
        sqlite_backend sqlite((folder / ("scope" + std::to_string(invoices) + ".sqlite")).string());
        create_tables(sqlite);
        load(sqlite, invoices);
        sqlite_figures = ask(sqlite, invoices);
      }
      const bool open_same = same(ours_figures.open, sqlite_figures.open);
      const bool sums_same = same(ours_figures.sums, sqlite_figures.sums);
      all_same = all_same && open_same && sums_same;
      std::printf("%-10d %-22s %10.3f %10.3f %7.2f  %s\n", invoices, "open invoices", ours_figures.open_ms,
                  sqlite_figures.open_ms, ours_figures.open_ms / sqlite_figures.open_ms, open_same ? "same" : "DIFFER");
      std::printf("%-10d %-22s %10.3f %10.3f %7.2f  %s\n", invoices, "dated turnover", ours_figures.turnover_ms,
                  sqlite_figures.turnover_ms, ours_figures.turnover_ms / sqlite_figures.turnover_ms,
                  sums_same ? "same" : "DIFFER");
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    fs::remove_all(folder);
    return 1;
  }
  fs::remove_all(folder);
  return all_same ? 0 : 1;
}
