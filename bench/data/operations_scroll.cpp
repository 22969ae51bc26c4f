// Scrolling the sales operations of the window data module from the first
// to the last, each row with its totals and status computed, over 10,000
// operations of 5 positions each, in file mode and in memory mode. Prints
// rows per second; file mode is the reference for memory mode.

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
// The program's first argument sets the number of operations (10,000 by
// default); a second one ("file" or "memory") runs that mode alone, for a
// profile of one mode.
int operations = 10000;

std::string article(int i) { return std::to_string(1000 + i) + "*0000*0000"; }

void prepare(TC1& c1) {
  data::write_transaction transaction(c1.transaction_database());
  for (int i = 0; i < positions_each; ++i) rules::testing::add_stock(c1, article(i), 1000);
  for (int vg = 1; vg <= operations; ++vg) {
    rules::testing::add_operation(c1, vg);
    for (int i = 0; i < positions_each; ++i) rules::testing::add_position(c1, vg, 1, "", article(i), 1 + i, 10);
  }
  transaction.commit();
}

bool run(const char* mode_name, int mode) {
  company_fixture::options how;
  how.datenbankmodus = mode;
  company_fixture company(how);
  prepare(company.c1());
  TB1 module;
  module.B1Create();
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
  const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  std::printf("%-7s %6d rows in %7.3f s (processor %7.3f s) | %9.0f rows/s\n", mode_name, rows, seconds, cpu,
              rows / seconds);
  // Each operation holds 1+2+3+4+5 pieces at 10.
  const double expected = operations * 150.0;
  if (rows == operations && netto == expected) return true;
  std::printf("%s: %d rows, net total %.2f instead of %.2f\n", mode_name, rows, netto, expected);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) operations = std::max(1, std::atoi(argv[1]));
  const std::string only = argc > 2 ? argv[2] : "";
  std::printf("Scrolling %d sales operations of %d positions (file mode is the reference for memory mode)\n",
              operations, positions_each);
  const bool file = only == "memory" || run("file", 0);
  const bool memory = only == "file" || run("memory", 1);
  return file && memory ? 0 : 1;
}
