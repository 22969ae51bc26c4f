// Rebuilding the list of open sales operations over 10,000 operations of
// five positions each: a third not delivered, a third delivered and
// invoiced but unpaid, a third finished and paid. Prints the milliseconds
// per rebuild and checks the count listed.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/WriteTransaction.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/masterdata/OffeneVorgaenge.h"
#include "app/rules/testing/SalesRows.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/DateTime.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int operations = 10000;
constexpr int positions = 5;
constexpr int rebuilds = 3;
constexpr int customer = 1;

std::string article(int p) { return "B" + std::to_string(p) + "*0000*0000"; }

void seed(TC1& c1) {
  // One commit for the seed keeps the bench short; the rebuild is what is timed.
  data::write_transaction transaction(c1.transaction_database());
  for (int p = 1; p <= positions; ++p) rules::testing::add_stock(c1, article(p), 1e9);
  c1.KK.Append();
  c1.KK.FieldByName("Nr").SetAsInteger(customer);
  c1.KK.FieldByName("Art").SetAsInteger(1);
  c1.KK.FieldByName("Name1").SetAsString("Kunde");
  c1.KK.Post();
  for (int vg = 1; vg <= operations; ++vg) {
    rules::testing::add_operation(c1, vg);
    c1.VK.Edit();
    c1.VK.FieldByName("Kunde").SetAsInteger(customer);
    c1.VK.Post();
    std::vector<int> indexes;
    for (int p = 1; p <= positions; ++p) indexes.push_back(rules::testing::add_position(c1, vg, 1, "", article(p), 2, 10));
    c1.VKaddBestellung(vg);
    if (vg % 3 == 0) continue;
    for (const int index : indexes) rules::testing::set_current_quantity(c1, vg, index, 2);
    c1.VKaddLieferung(vg, vg);
    for (const int index : indexes) rules::testing::set_current_quantity(c1, vg, index, 2);
    c1.VKaddRechnung(vg, vg);
    c1.VKRECH.Append();
    c1.VKRECH.FieldByName("Vorgang").SetAsInteger(vg);
    c1.VKRECH.FieldByName("Nr").SetAsInteger(vg);
    c1.VKRECH.FieldByName("Datum").SetAsDateTime(EncodeDate(2026, 1, 1));
    c1.VKRECH.FieldByName("Forderung").SetAsFloat(100);
    c1.VKRECH.FieldByName("Bezahlt").SetAsFloat(vg % 3 == 1 ? 50 : 100);
    c1.VKRECH.Post();
  }
  transaction.commit();
}

}  // namespace

int main() {
  data::testing::company_fixture company;
  TC1& c1 = company.c1();
  std::printf("Open sales operations over %d operations x %d positions\n", operations, positions);
  const auto seeded = clock_type::now();
  seed(c1);
  std::printf("seed %.1f s\n", std::chrono::duration<double>(clock_type::now() - seeded).count());
  TVDRTable work;
  masterdata::arbeitstabelle_oeffnen(work, masterdata::offene_ausgaenge);
  int rows = 0;
  for (int i = 0; i < rebuilds; ++i) {
    const auto start = clock_type::now();
    masterdata::offene_vorgaenge_aufbauen(work, masterdata::offene_ausgaenge);
    const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
    rows = 0;
    for (work.First(); !work.Eof(); work.Next()) ++rows;
    std::printf("rebuild %d: %9.1f ms | %d rows\n", i + 1, ms, rows);
  }
  work.Close();
  work.DeleteTable();
  // Not delivered and unpaid operations are listed, finished ones not.
  const int expected = operations / 3 + (operations + 2) / 3;
  if (rows == expected) return 0;
  std::printf("expected %d rows\n", expected);
  return 1;
}
