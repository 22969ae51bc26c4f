// Scrolling the sales operations of the window data module from the first
// to the last, each row with its totals and status computed, over operations
// of 5 positions each, in file mode and in memory mode. File mode is the
// reference for memory mode. Without an argument it scrolls 1,000 and
// 10,000 operations and prints how the time grows with the rows, which
// should be about as much as the rows grow.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <string>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/WriteTransaction.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/rules/testing/SalesRows.h"

namespace {

using data::testing::company_fixture;
using clock_type = std::chrono::steady_clock;

constexpr int positions_each = 5;
// Arguments: the number of operations (1,000 and 10,000 without one) and
// "file" or "memory" to run that mode alone, for a profile of one mode.
constexpr int small_size = 1000;
constexpr int large_size = 10000;
// Each company is scrolled this often; the best run counts, since on a
// loaded machine a short run is the one that suffers least.
constexpr int scrolls = 3;

struct figures {
  double seconds = 0;
  double processor = 0;
};

std::string article(int i) { return std::to_string(1000 + i) + "*0000*0000"; }

void prepare(TC1& c1, int operations) {
  data::write_transaction transaction(c1.transaction_database());
  for (int i = 0; i < positions_each; ++i) rules::testing::add_stock(c1, article(i), 1000);
  for (int vg = 1; vg <= operations; ++vg) {
    rules::testing::add_operation(c1, vg);
    for (int i = 0; i < positions_each; ++i) rules::testing::add_position(c1, vg, 1, "", article(i), 1 + i, 10);
  }
  transaction.commit();
}

// One scroll over the module's operations; false when a row is missing or
// a total is wrong.
bool scroll(TB1& module, int operations, figures& best) {
  int rows = 0;
  double netto = 0;
  const auto start = clock_type::now();
  const std::clock_t cpu_start = std::clock();
  for (module.VK.First(); !module.VK.Eof(); module.VK.Next()) {
    netto += module.VK.FieldByName("Gesamtnetto").AsFloat();
    rows += module.VK.FieldByName("geliefert").AsInteger() == 0 ? 1 : 0;
  }
  const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
  // On a loaded machine the processor time shows the growth better than
  // the time on the clock.
  const double processor = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  if (best.seconds == 0 || seconds < best.seconds) best.seconds = seconds;
  if (best.processor == 0 || processor < best.processor) best.processor = processor;
  // Each operation holds 1+2+3+4+5 pieces at 10.
  const double expected = operations * 150.0;
  if (rows == operations && netto == expected) return true;
  std::printf("%d rows, net total %.2f instead of %d rows, %.2f\n", rows, netto, operations, expected);
  return false;
}

bool run(const char* mode_name, int mode, int operations, figures& best) {
  company_fixture::options how;
  how.datenbankmodus = mode;
  company_fixture company(how);
  prepare(company.c1(), operations);
  TB1 module;
  module.B1Create();
  bool right = true;
  for (int k = 0; k < scrolls && right; ++k) right = scroll(module, operations, best);
  std::printf("%-7s %6d rows in %7.3f s (processor %7.3f s) | %9.0f rows/s\n", mode_name, operations,
              best.seconds, best.processor, operations / best.seconds);
  return right;
}

// Both sizes in one mode, and how the processor time grows between them.
bool growth(const char* mode_name, int mode) {
  figures small, large;
  const bool right = run(mode_name, mode, small_size, small) && run(mode_name, mode, large_size, large);
  if (right)
    std::printf("%-7s x%.1f processor time (x%.1f on the clock) for x%d rows\n", mode_name,
                large.processor / small.processor, large.seconds / small.seconds, large_size / small_size);
  return right;
}

}  // namespace

int main(int argc, char** argv) {
  const int operations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 0;
  const std::string only = argc > 2 ? argv[2] : "";
  std::printf("Scrolling sales operations of %d positions, best of %d scrolls (file mode is the reference for "
              "memory mode)\n",
              positions_each, scrolls);
  const auto mode_run = [operations](const char* name, int mode) {
    figures best;
    return operations > 0 ? run(name, mode, operations, best) : growth(name, mode);
  };
  const bool file = only == "memory" || mode_run("file", 0);
  const bool memory = only == "file" || mode_run("memory", 1);
  return file && memory ? 0 : 1;
}
