// The business program's SQL workloads, sent as literal text through the
// query component, beside SQLite running the same text through its C API on
// the same data. Durability: this engine syncs its journal and file at every
// commit; SQLite runs with its rollback journal (journal_mode=DELETE) and
// synchronous=FULL. Cache: this engine keeps the pages it read; SQLite gets
// a page cache larger than the data (cache_size=-262144, 256 MiB).
// BLOBs: the dialect has no binary literal, so both sides bind the content
// as a parameter (":Inhalt" here, "?" for SQLite); everything else is text.
// Three workloads mirror the program itself: a table walked through the
// table component with two calculated fields, each a keyed query per row
// (SQLite: the same two queries per row of a plain SELECT); a grouped report
// over positions joined to orders and articles; opening the 72 tables of a
// company and reading their columns and indexes (SQLite: a prepared SELECT
// and PRAGMA index_list per table).
//
// A read workload runs once untimed before its timed run, on both sides: a
// repeated query is what a user waits for, not the first touch of the heap
// pages a fresh process maps for it. Each side runs in a process of its
// own: in one process the side that ran second wrote into memory the first
// had faulted in and freed, and on a virtual machine that hands freed memory
// back to its host a first touch costs milliseconds per 2 MiB. The sides
// run in rounds, one after the other, and each row shows each side's
// fastest round: on a shared host a processor's speed changes from second
// to second, and one run of a side measured that as well.
// ZR_BENCH_ROUNDS=n sets the rounds (default 3).
// ZR_BENCH_SCALE=n multiplies the row and statement counts (default 1).
// ZR_BENCH_ONLY=text runs only the workloads whose names hold the text
// (the main load always runs), for a profiler; ZR_BENCH_REPEAT=n runs each
// selected workload but the load n times and reports the last run.

#include <sched.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/sql/Backends.h"

namespace {

using namespace bench_sql;
using clock_type = std::chrono::steady_clock;

struct sizes {
  int customers;
  int orders;
  int positions_per_order;
  int single_inserts;
  int lookups;
  int ranges;
  int aggregates;
  int joins;
  int changes;
  int blobs;
  int report_positions;
  int reports;
};

sizes sizes_for(int scale) {
  return {2000 * scale, 10000 * scale, 3, 100, 2000 * scale, 50, 20, 20, 50, 12, 50000 * scale, 5};
}

const char* const kSurnames[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker"};
const char* const kTowns[] = {"Bonn", "Köln", "Düsseldorf", "Essen", "Münster", "Aachen"};
const char* const kItems[] = {"Schraube M4", "Mutter M4", "Scheibe 4,3", "Dübel 6", "Winkel 40"};

std::string quoted(const std::string& text) { return vdr::sql_string_literal(text); }
std::string number(int64_t value) { return vdr::sql_integer_literal(value); }
std::string money(double value) { return vdr::sql_float_literal(value); }

void create_tables(backend& b) {
  b.exec("CREATE TABLE Kunde (Nr INTEGER NOT NULL, Name VARCHAR(40), Ort VARCHAR(30), PRIMARY KEY (Nr))");
  b.exec("CREATE INDEX KundeName ON Kunde (Name)");
  b.exec("CREATE TABLE Auftrag (Nr INTEGER NOT NULL, KundeNr INTEGER, Datum DATE, Betrag DOUBLE, PRIMARY KEY (Nr))");
  b.exec("CREATE INDEX AuftragKunde ON Auftrag (KundeNr)");
  b.exec("CREATE INDEX AuftragDatum ON Auftrag (Datum)");
  b.exec(
      "CREATE TABLE Position (Nr INTEGER NOT NULL, AuftragNr INTEGER, Artikel VARCHAR(20), Menge INTEGER, "
      "Preis DOUBLE, PRIMARY KEY (Nr))");
  b.exec("CREATE INDEX PositionAuftrag ON Position (AuftragNr)");
  b.exec("CREATE TABLE Dokument (Nr INTEGER NOT NULL, Inhalt BLOB, PRIMARY KEY (Nr))");
}

std::string customer_name(int nr) { return std::string(kSurnames[nr % 8]) + " " + std::to_string(nr); }

std::string insert_order(const backend& b, int nr, int customers) {
  const int customer = static_cast<int>((static_cast<int64_t>(nr) * 7919) % customers);
  return "INSERT INTO Auftrag (Nr, KundeNr, Datum, Betrag) VALUES (" + number(nr) + ", " + number(customer) + ", " +
         b.date_literal(static_cast<int>((static_cast<int64_t>(nr) * 31) % kDays)) + ", " +
         money((nr % 1000) * 1.25) + ")";
}

// Every customer, order and position, one statement each.
std::vector<std::string> load_statements(const backend& b, const sizes& s) {
  std::vector<std::string> sql;
  for (int nr = 0; nr < s.customers; ++nr)
    sql.push_back("INSERT INTO Kunde (Nr, Name, Ort) VALUES (" + number(nr) + ", " + quoted(customer_name(nr)) + ", " +
                  quoted(kTowns[nr % 6]) + ")");
  int position = 0;
  for (int nr = 0; nr < s.orders; ++nr) {
    sql.push_back(insert_order(b, nr, s.customers));
    for (int k = 0; k < s.positions_per_order; ++k, ++position)
      sql.push_back("INSERT INTO Position (Nr, AuftragNr, Artikel, Menge, Preis) VALUES (" + number(position) + ", " +
                    number(nr) + ", " + quoted(kItems[position % 5]) + ", " + number(1 + position % 7) + ", " +
                    money(0.05 * (1 + position % 40)) + ")");
  }
  return sql;
}

std::vector<int> random_numbers(int count, int below, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int> numbers(static_cast<size_t>(count));
  for (int& n : numbers) n = static_cast<int>(random() % static_cast<unsigned>(below));
  return numbers;
}

std::vector<std::string> each(const std::vector<int>& numbers, const std::function<std::string(int)>& text) {
  std::vector<std::string> sql;
  for (const int n : numbers) sql.push_back(text(n));
  return sql;
}

// A date range of a month starting on the given day.
std::string month_from(const backend& b, int day) {
  return b.date_literal(day) + " AND " + b.date_literal(day + 30);
}

struct read_workload {
  std::string name;
  std::vector<std::string> sql;
};

std::vector<read_workload> read_workloads(const backend& b, const sizes& s) {
  const auto month = [&](int day) { return month_from(b, day); };
  return {
      {"primary-key lookup", each(random_numbers(s.lookups, s.customers, 1),
                                  [](int n) { return "SELECT Nr, Name, Ort FROM Kunde WHERE Nr = " + number(n); })},
      {"secondary-index equality",
       each(random_numbers(s.lookups, s.customers, 2),
            [](int n) { return "SELECT Nr, Datum, Betrag FROM Auftrag WHERE KundeNr = " + number(n); })},
      {"range scan + ORDER BY", each(random_numbers(s.ranges, kDays - 30, 3),
                                     [&](int day) {
                                       return "SELECT Nr, KundeNr, Datum, Betrag FROM Auftrag WHERE Datum BETWEEN " +
                                              month(day) + " ORDER BY Datum, Nr";
                                     })},
      {"MAX(Nr)", std::vector<std::string>(static_cast<size_t>(s.lookups), "SELECT MAX(Nr) FROM Auftrag")},
      {"grouped SUM", std::vector<std::string>(static_cast<size_t>(s.aggregates),
                                               "SELECT KundeNr, SUM(Betrag) FROM Auftrag GROUP BY KundeNr")},
      {"prefix LIKE", each(random_numbers(s.lookups, s.customers / 10, 4),
                           [](int n) {
                             return "SELECT Nr, Name FROM Kunde WHERE Name LIKE " +
                                    quoted(customer_name(n) + "%");
                           })},
      {"3-table join, date range",
       each(random_numbers(s.joins, kDays - 30, 5),
            [&](int day) {
              return "SELECT k.Name, a.Nr, a.Datum, p.Artikel, p.Menge * p.Preis FROM Kunde k JOIN Auftrag a ON "
                     "a.KundeNr = k.Nr JOIN Position p ON p.AuftragNr = a.Nr WHERE a.Datum BETWEEN " +
                     month(day);
            })},
  };
}

// The program's own shapes: a company of 72 tables with their indexes, and
// a report over positions joined to their orders and articles.
constexpr int kCompanyTables = 72;
constexpr int kArticles = 500;

std::string company_table(int k) {
  char name[8];
  std::snprintf(name, sizeof name, "F%02d", k);
  return name;
}

std::vector<std::string> company_tables() {
  std::vector<std::string> names;
  for (int k = 0; k < kCompanyTables; ++k) names.push_back(company_table(k));
  return names;
}

void create_company(backend& b) {
  for (const std::string& name : company_tables()) {
    b.exec("CREATE TABLE " + name +
           " (Nr INTEGER NOT NULL, Kennz VARCHAR(5) NOT NULL, Bez VARCHAR(40), Wert DOUBLE, Datum DATE, "
           "Menge INTEGER, Text1 VARCHAR(80), Text2 VARCHAR(80), PRIMARY KEY (Nr, Kennz))");
    b.exec("CREATE INDEX " + name + "Bez ON " + name + " (Bez)");
    b.exec("CREATE INDEX " + name + "Datum ON " + name + " (Datum, Menge)");
  }
}

// Articles in ten groups and positions spread over the orders, loaded in one
// transaction.
void load_report_tables(backend& b, const sizes& s) {
  b.exec("CREATE TABLE Artikel (Nr INTEGER NOT NULL, Bez VARCHAR(30), Gruppe INTEGER, PRIMARY KEY (Nr))");
  b.exec(
      "CREATE TABLE Posten (Nr INTEGER NOT NULL, AuftragNr INTEGER, ArtikelNr INTEGER, Menge INTEGER, Preis DOUBLE, "
      "PRIMARY KEY (Nr))");
  b.exec("CREATE INDEX PostenAuftrag ON Posten (AuftragNr)");
  b.exec("CREATE INDEX PostenArtikel ON Posten (ArtikelNr)");
  b.begin();
  for (int nr = 0; nr < kArticles; ++nr)
    b.exec("INSERT INTO Artikel (Nr, Bez, Gruppe) VALUES (" + number(nr) + ", " + quoted("Artikel " + std::to_string(nr)) +
           ", " + number(nr % 10) + ")");
  for (int nr = 0; nr < s.report_positions; ++nr)
    b.exec("INSERT INTO Posten (Nr, AuftragNr, ArtikelNr, Menge, Preis) VALUES (" + number(nr) + ", " +
           number((static_cast<int64_t>(nr) * 7) % s.orders) + ", " + number((nr * 13) % kArticles) + ", " +
           number(1 + nr % 9) + ", " + money(0.25 * (1 + nr % 60)) + ")");
  b.commit();
}

// Sales per article group for a quarter, as the booking lists show them.
std::vector<std::string> report_queries(const backend& b, const sizes& s) {
  return each(random_numbers(s.reports, kDays - 91, 8), [&](int day) {
    return "SELECT ar.Gruppe, COUNT(*), SUM(p.Menge * p.Preis) FROM Posten p JOIN Auftrag a ON p.AuftragNr = a.Nr "
           "JOIN Artikel ar ON p.ArtikelNr = ar.Nr WHERE a.Datum BETWEEN " +
           b.date_literal(day) + " AND " + b.date_literal(day + 91) + " GROUP BY ar.Gruppe";
  });
}

bytes blob_content(int index, int count) {
  // 100 KB to 1 MB, not compressible.
  const size_t size = 100 * 1024 + static_cast<size_t>(index) * (900 * 1024) / static_cast<size_t>(count - 1);
  bytes content(size);
  std::mt19937 random(static_cast<unsigned>(index));
  for (uint8_t& byte : content) byte = static_cast<uint8_t>(random());
  return content;
}

// ------------------------------------------------------------------ timing

struct timing {
  std::string name;
  double seconds = 0;
  answer result;
  std::string error;
};

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

bool selected(const std::string& name) {
  const char* only = std::getenv("ZR_BENCH_ONLY");
  return only == nullptr || name.starts_with("bulk") || name.find(only) != std::string::npos;
}

enum class kind { change, read };

// A failed workload is reported in the table; the next ones still run.
timing timed(const std::string& name, const std::function<answer()>& work, kind k = kind::change) {
  if (!selected(name)) return {name, 0, {}, "not selected"};
  const char* repeat = std::getenv("ZR_BENCH_REPEAT");
  int runs = repeat != nullptr && !name.starts_with("bulk") ? std::atoi(repeat) : 1;
  if (k == kind::read) runs = std::max(runs, 2);
  auto start = clock_type::now();
  try {
    for (; runs > 1; --runs) work();
    start = clock_type::now();
    const answer result = work();
    return {name, seconds_since(start), result, {}};
  } catch (const std::exception& error) {
    return {name, seconds_since(start), {}, error.what()};
  }
}

// An error names the statement that failed.
template <class Work>
auto naming(const std::string& sql, Work work) {
  try {
    return work();
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string(error.what()) + "\n  in: " + sql);
  }
}

answer run_reads(backend& b, const std::vector<std::string>& sql) {
  answer total;
  for (const std::string& text : sql) total.add(naming(text, [&] { return b.query(text); }));
  return total;
}

answer run_changes(backend& b, const std::vector<std::string>& sql, bool commit_each) {
  for (const std::string& text : sql) {
    naming(text, [&] {
      if (commit_each) b.begin();
      b.exec(text);
      if (commit_each) b.commit();
    });
  }
  return {static_cast<int64_t>(sql.size()), 0};
}

// Loads the data, then the reads; on a file also the writes.
std::vector<timing> run(backend& b, const sizes& s, bool on_file) {
  std::vector<timing> t;
  create_tables(b);
  const std::vector<std::string> load = load_statements(b, s);
  t.push_back(timed("bulk INSERT, 1 transaction (" + std::to_string(load.size()) + ")", [&] {
    b.begin();
    run_changes(b, load, false);
    b.commit();
    return answer{static_cast<int64_t>(load.size()), 0};
  }));
  for (const read_workload& w : read_workloads(b, s))
    t.push_back(
        timed(w.name + " (" + std::to_string(w.sql.size()) + ")", [&] { return run_reads(b, w.sql); }, kind::read));
  t.push_back(timed("orders with two lookups per row (" + std::to_string(s.orders) + ")",
                    [&] { return b.walk_orders_with_lookups(); }, kind::read));
  const std::vector<std::string> reports = report_queries(b, s);
  const std::string report = "grouped report, " + std::to_string(s.report_positions) + " positions (" +
                             std::to_string(reports.size()) + ")";
  if (selected(report)) load_report_tables(b, s);
  t.push_back(timed(report, [&] { return run_reads(b, reports); }, kind::read));
  if (!on_file) return t;

  const std::string company = "open " + std::to_string(kCompanyTables) + " company tables, 3 times";
  if (selected(company)) create_company(b);
  t.push_back(timed(company, [&] {
    answer a;
    for (int pass = 0; pass < 3; ++pass) a.add(b.open_tables(company_tables()));
    return a;
  }));

  std::vector<std::string> singles;
  for (int k = 0; k < s.single_inserts; ++k) singles.push_back(insert_order(b, s.orders + k, s.customers));
  t.push_back(timed("INSERT, each committed (" + std::to_string(singles.size()) + ")",
                    [&] { return run_changes(b, singles, true); }));
  const std::vector<std::string> updates = each(random_numbers(s.changes, s.customers, 6), [](int n) {
    return "UPDATE Auftrag SET Betrag = Betrag + 1 WHERE KundeNr = " + number(n);
  });
  t.push_back(timed("UPDATE by predicate, each committed (" + std::to_string(updates.size()) + ")",
                    [&] { return run_changes(b, updates, true); }));
  const std::vector<std::string> deletes = each(random_numbers(s.changes, s.orders / 10, 7), [](int n) {
    return "DELETE FROM Position WHERE AuftragNr BETWEEN " + number(n * 10) + " AND " + number(n * 10 + 4);
  });
  t.push_back(timed("DELETE by predicate, each committed (" + std::to_string(deletes.size()) + ")",
                    [&] { return run_changes(b, deletes, true); }));
  t.push_back(timed("check after changes", [&] {
    return run_reads(b, {"SELECT COUNT(*), SUM(Betrag) FROM Auftrag", "SELECT COUNT(*) FROM Position"});
  }));

  std::vector<bytes> blobs;
  for (int k = 0; k < s.blobs; ++k) blobs.push_back(blob_content(k, s.blobs));
  t.push_back(timed("BLOB write 100 KB-1 MB, each committed (" + std::to_string(blobs.size()) + ")", [&] {
    answer a;
    for (int k = 0; k < s.blobs; ++k) {
      b.begin();
      b.insert_blob(k, blobs[static_cast<size_t>(k)]);
      b.commit();
      a.add({1, static_cast<double>(blobs[static_cast<size_t>(k)].size())});
    }
    return a;
  }));
  std::vector<std::string> blob_reads;
  for (int pass = 0; pass < 3; ++pass)
    for (int k = 0; k < s.blobs; ++k) blob_reads.push_back("SELECT Inhalt FROM Dokument WHERE Nr = " + number(k));
  t.push_back(timed("BLOB read (" + std::to_string(blob_reads.size()) + ")",
                    [&] { return run_reads(b, blob_reads); }, kind::read));
  return t;
}

// The middle ratio of the rows (the mean of the two middle ones for an even
// count) and the row with the largest ratio.
void print_summary(const std::vector<std::pair<double, std::string>>& ratios) {
  if (ratios.empty()) return;
  std::vector<std::pair<double, std::string>> sorted = ratios;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  const double median = n % 2 == 1 ? sorted[n / 2].first : (sorted[n / 2 - 1].first + sorted[n / 2].first) / 2;
  std::printf("%-52s %10s %10s %7.2f\n", "median of the rows", "", "", median);
  std::printf("%-52s %10s %10s %7.2f  %s\n", "worst row", "", "", sorted.back().first, sorted.back().second.c_str());
}

void print(const char* title, const std::vector<timing>& ours, const std::vector<timing>& theirs) {
  std::printf("\n%s\n", title);
  std::vector<std::pair<double, std::string>> ratios;
  std::printf("%-52s %10s %10s %7s  %s\n", "workload (statements)", "ours ms", "SQLite ms", "ratio", "answers");
  for (size_t k = 0; k < ours.size(); ++k) {
    const timing& a = ours[k];
    const timing& b = theirs[k];
    if (!selected(a.name)) continue;
    if (!a.error.empty() || !b.error.empty()) {
      std::printf("%-52s %10s %10s %7s  FAILED\n    %s\n", a.name.c_str(), "-", "-", "-",
                  (a.error.empty() ? b.error : a.error).c_str());
      continue;
    }
    const bool same = a.result.rows == b.result.rows &&
                      std::fabs(a.result.check - b.result.check) <= 1e-6 * std::fabs(b.result.check) + 1e-6;
    std::printf("%-52s %10.1f %10.1f %7.2f  %s\n", a.name.c_str(), a.seconds * 1000, b.seconds * 1000,
                a.seconds / b.seconds, same ? "same" : "DIFFER");
    ratios.emplace_back(a.seconds / b.seconds, a.name);
    if (!same)
      std::printf("    rows %lld / %lld, check %.3f / %.3f\n", static_cast<long long>(a.result.rows),
                  static_cast<long long>(b.result.rows), a.result.check, b.result.check);
  }
  print_summary(ratios);
}

int scale_from_environment() {
  const char* text = std::getenv("ZR_BENCH_SCALE");
  const int scale = text != nullptr ? std::atoi(text) : 1;
  return scale > 0 ? scale : 1;
}

// The timings cross from a side's process to the printing one as a flat
// record per workload: name, seconds, rows, check, error.
void put_text(std::string& out, const std::string& text) {
  const uint64_t size = text.size();
  out.append(reinterpret_cast<const char*>(&size), sizeof size);
  out.append(text);
}
template <class T>
void put_number(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
std::string encode(const std::vector<timing>& timings) {
  std::string out;
  for (const timing& t : timings) {
    put_text(out, t.name);
    put_number(out, t.seconds);
    put_number(out, t.result.rows);
    put_number(out, t.result.check);
    put_text(out, t.error);
  }
  return out;
}

class reader {
 public:
  explicit reader(const std::string& in) : in_(in) {}
  bool done() const { return at_ == in_.size(); }
  template <class T>
  T number() {
    T value;
    take(&value, sizeof value);
    return value;
  }
  std::string text() {
    std::string value(number<uint64_t>(), '\0');
    take(value.data(), value.size());
    return value;
  }

 private:
  void take(void* to, size_t size) {
    if (in_.size() - at_ < size) throw std::runtime_error("a side's process sent a cut record");
    std::memcpy(to, in_.data() + at_, size);
    at_ += size;
  }
  const std::string& in_;
  size_t at_ = 0;
};

std::vector<timing> decode(const std::string& in) {
  std::vector<timing> timings;
  for (reader r(in); !r.done();) {
    timing t;
    t.name = r.text();
    t.seconds = r.number<double>();
    t.result.rows = r.number<int64_t>();
    t.result.check = r.number<double>();
    t.error = r.text();
    timings.push_back(std::move(t));
  }
  return timings;
}

// The sides' processes run on the processor this one started on: a virtual
// machine's processors differ in speed from moment to moment (on ours two
// of eight ran at a third of the others' speed), and a child placed on
// another one than its counterpart measured that instead of the engine.
void keep_to_one_processor() {
  const int cpu = ::sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  ::sched_setaffinity(0, sizeof one, &one);
}

// Runs one side in a child process and answers its timings.
std::vector<timing> run_apart(const std::function<std::vector<timing>()>& side) {
  int channel[2];
  if (::pipe(channel) != 0) throw std::runtime_error("no pipe for a side's process");
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("no process for a side");
  if (child == 0) {
    ::close(channel[0]);
    int status = 0;
    try {
      const std::string out = encode(side());
      for (size_t at = 0; at < out.size();) {
        const ssize_t n = ::write(channel[1], out.data() + at, out.size() - at);
        if (n <= 0) _exit(3);
        at += static_cast<size_t>(n);
      }
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      status = 1;
    }
    std::fflush(nullptr);
    _exit(status);
  }
  ::close(channel[1]);
  std::string in;
  char buffer[1 << 16];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    in.append(buffer, static_cast<size_t>(n));
  }
  ::close(channel[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("a side's process failed");
  return decode(in);
}

}  // namespace

// A side's row keeps its fastest round; a failure in any round stands.
void keep_fastest(std::vector<timing>& best, std::vector<timing> round) {
  if (best.empty()) {
    best = std::move(round);
    return;
  }
  for (size_t k = 0; k < best.size() && k < round.size(); ++k) {
    if (!best[k].error.empty()) continue;
    if (!round[k].error.empty() || round[k].seconds < best[k].seconds) best[k] = std::move(round[k]);
  }
}

int rounds_from_environment() {
  const char* text = std::getenv("ZR_BENCH_ROUNDS");
  const int rounds = text != nullptr ? std::atoi(text) : 3;
  return rounds > 0 ? rounds : 1;
}

int main() {
  const sizes s = sizes_for(scale_from_environment());
  const fs::path folder = fs::temp_directory_path() / ("zr_bench_sql_" + std::to_string(::getpid()));
  keep_to_one_processor();
  try {
    std::vector<timing> ours_file, sqlite_file, ours_memory, sqlite_memory;
    const int rounds = rounds_from_environment();
    for (int round = 0; round < rounds; ++round) {
      fs::remove_all(folder);
      fs::create_directories(folder);
      keep_fastest(ours_file, run_apart([&] {
        engine_backend ours(folder / "bench.vdr");
        return run(ours, s, true);
      }));
      keep_fastest(sqlite_file, run_apart([&] {
        sqlite_backend sqlite((folder / "bench.sqlite").string());
        return run(sqlite, s, true);
      }));
      keep_fastest(ours_memory, run_apart([&] {
        engine_backend ours{fs::path()};
        return run(ours, s, false);
      }));
      keep_fastest(sqlite_memory, run_apart([&] {
        sqlite_backend sqlite(":memory:");
        return run(sqlite, s, false);
      }));
    }
    std::printf("%d customers, %d orders, %d positions; literal SQL text, BLOBs bound as a parameter\n", s.customers,
                s.orders, s.orders * s.positions_per_order);
    std::printf("durability: our commit syncs journal and file; SQLite journal_mode=DELETE, synchronous=FULL\n");
    std::printf("each side in a process of its own, %d round%s, the fastest round of each side per row\n", rounds,
                rounds == 1 ? "" : "s");
    print("database file versus SQLite file", ours_file, sqlite_file);
    print("\"MEMORY\" versus :memory:", ours_memory, sqlite_memory);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    fs::remove_all(folder);
    return 1;
  }
  fs::remove_all(folder);
  return 0;
}
