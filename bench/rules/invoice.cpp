// Booking a 100-position invoice along the sales chain: order, delivery,
// invoice, the totals and the VAT lines, in file mode and in memory mode.
// Prints the milliseconds of each step; file mode is the reference for
// memory mode.

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/rules/testing/SalesRows.h"

namespace {

using data::testing::company_fixture;
using clock_type = std::chrono::steady_clock;

constexpr int positions = 100;
constexpr int operation = 1;

double ms_of(const std::function<void()>& step) {
  const auto start = clock_type::now();
  step();
  return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

std::string article(int i) { return std::to_string(1000 + i) + "*0000*0000"; }

void prepare(TC1& c1) {
  rules::testing::add_operation(c1, operation);
  for (int i = 0; i < positions; ++i) {
    rules::testing::add_stock(c1, article(i), 1000);
    const int index = rules::testing::add_position(c1, operation, 1, "", article(i), 2 + i % 5, 3.5 + i);
    rules::testing::set_current_quantity(c1, operation, index, 2 + i % 5);
  }
}

// False when the booking did not reach the last position or wrote no VAT
// line.
bool booked(TC1& c1) {
  const std::string last = article(positions - 1);
  const double quantity = 2 + (positions - 1) % 5;
  return rules::testing::stock(c1, last, "VKBerechnet") == quantity &&
         rules::testing::stock(c1, last, "Bestand") == 1000 - quantity && c1.VKUST.FindKey({TVariant(1)});
}

bool run(const char* mode_name, int mode) {
  company_fixture::options how;
  how.datenbankmodus = mode;
  company_fixture company(how);
  TC1& c1 = company.c1();
  prepare(c1);
  Tgposarray totals{};
  const double order = ms_of([&] { c1.VKaddBestellung(operation); });
  const double delivery = ms_of([&] { c1.VKaddLieferung(operation, 1); });
  const double invoice = ms_of([&] { c1.VKaddRechnung(operation, 1); });
  const double gesamt = ms_of([&] { c1.VKgetGesamt(operation, totals, true); });
  const double vat = ms_of([&] { c1.VKaddVKUST(1, totals); });
  std::printf("%-7s order %8.1f ms | delivery %8.1f ms | invoice %8.1f ms | totals %8.1f ms | VAT lines %6.1f ms"
              " | all %8.1f ms\n",
              mode_name, order, delivery, invoice, gesamt, vat, order + delivery + invoice + gesamt + vat);
  if (booked(c1)) return true;
  std::printf("%s: the booking did not reach every position\n", mode_name);
  return false;
}

}  // namespace

int main() {
  std::printf("Booking a %d-position invoice (file mode is the reference for memory mode)\n", positions);
  const bool file = run("file", 0);
  const bool memory = run("memory", 1);
  return file && memory ? 0 : 1;
}
