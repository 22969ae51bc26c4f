// Opening a company: a new one, and one holding 10,000 sales operations,
// in file mode and in memory mode (where opening copies every table into
// memory and closing writes them back). Prints the times of each step;
// the reference is the same company opened in file mode.

#include <chrono>
#include <cstdio>
#include <functional>

#include "app/data/C1_.h"
#include "app/data/WriteTransaction.h"
#include "app/data/testing/CompanyFixture.h"

namespace {

using data::testing::company_fixture;
using clock_type = std::chrono::steady_clock;

double seconds_of(const std::function<void()>& step) {
  const auto start = clock_type::now();
  step();
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

void fill_operations(TC1& c1, int count) {
  data::write_transaction transaction(Datenbankmodus == 1 ? nullptr : &c1.zr45v2);
  for (int nr = 1; nr <= count; ++nr) {
    c1.VK.Append();
    c1.VK.FieldByName("Nr").SetAsInteger(nr);
    c1.VK.FieldByName("Kunde").SetAsInteger(10000 + nr % 200);
    c1.VK.FieldByName("Datum").SetAsDateTime(data::testing::fixture_now());
    c1.VK.Post();
  }
  transaction.commit();
}

void run(const char* mode_name, int mode) {
  company_fixture::options how;
  how.datenbankmodus = mode;
  how.open = false;
  company_fixture company(how);
  const double create = seconds_of([&] { company.open(); });
  const double fill = seconds_of([&] { fill_operations(company.c1(), 10000); });
  const double close = seconds_of([&] { company.close(); });
  const double reopen = seconds_of([&] { company.reopen(); });
  std::printf("%-7s new company %7.3f s | 10,000 operations %7.3f s | close %7.3f s | reopen %7.3f s\n", mode_name,
              create, fill, close, reopen);
}

}  // namespace

int main() {
  std::printf("Opening a company (file mode is the reference for memory mode)\n");
  run("file", 0);
  run("memory", 1);
  return 0;
}
