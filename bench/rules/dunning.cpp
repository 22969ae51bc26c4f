// Bringing the dunning list up to date over 10,000 overdue invoices of
// 1,000 customers, a tenth of whom are also suppliers with purchase
// invoices to offset, in file mode and in memory mode. Prints the
// milliseconds; file mode is the reference for memory mode.

#include <chrono>
#include <cstdio>

#include "app/data/C1_.h"
#include "app/data/WriteTransaction.h"
#include "app/data/testing/CompanyFixture.h"
#include "platform/rtl/DateTime.h"

namespace {

using data::testing::company_fixture;
using clock_type = std::chrono::steady_clock;

constexpr int customers = 1000;
constexpr int invoices_each = 10;
// Every tenth customer is also a supplier.
constexpr int supplier_every = 10;
constexpr int purchase_invoices_each = 2;

void seed(TC1& c1) {
  // One commit for the seed keeps the bench short; the list is what is timed.
  data::write_transaction transaction(c1.transaction_database());
  const TDateTime due = EncodeDate(2024, 1, 1);
  int invoice = 0;
  for (int k = 1; k <= customers; ++k) {
    const bool supplier = k % supplier_every == 0;
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(k);
    c1.KK.FieldByName("Art").SetAsInteger(1);
    c1.KK.FieldByName("Saldo").SetAsFloat(supplier ? 0 : 1e6);
    c1.KK.FieldByName("Mahnkondition").SetAsInteger(0);
    c1.KK.Post();
    c1.VK.Append();
    c1.VK.FieldByName("Nr").SetAsInteger(k);
    c1.VK.FieldByName("Kunde").SetAsInteger(k);
    c1.VK.Post();
    for (int i = 0; i < invoices_each; ++i) {
      c1.VKRECH.Append();
      c1.VKRECH.FieldByName("Vorgang").SetAsInteger(k);
      c1.VKRECH.FieldByName("Nr").SetAsInteger(++invoice);
      c1.VKRECH.FieldByName("Forderung").SetAsFloat(100);
      c1.VKRECH.FieldByName("Bezahlt").SetAsFloat(0);
      c1.VKRECH.FieldByName("Faellig").SetAsDateTime(due);
      c1.VKRECH.Post();
    }
    if (!supplier) continue;
    c1.EK.Append();
    c1.EK.FieldByName("Nr").SetAsInteger(k);
    c1.EK.FieldByName("Lieferant").SetAsInteger(k);
    c1.EK.Post();
    for (int i = 0; i < purchase_invoices_each; ++i) {
      c1.EKRECH.Append();
      c1.EKRECH.FieldByName("Vorgang").SetAsInteger(k);
      c1.EKRECH.FieldByName("Forderung").SetAsFloat(70);
      c1.EKRECH.FieldByName("Bezahlt").SetAsFloat(0);
      c1.EKRECH.Post();
    }
  }
  transaction.commit();
}

int dunning_rows(TC1& c1) {
  int rows = 0;
  for (c1.MAHN.First(); !c1.MAHN.Eof(); c1.MAHN.Next()) ++rows;
  return rows;
}

bool run(const char* mode_name, int mode) {
  company_fixture::options how;
  how.datenbankmodus = mode;
  company_fixture company(how);
  TC1& c1 = company.c1();
  seed(c1);
  bool open = false;
  const auto start = clock_type::now();
  open = c1.makemahnliste(EncodeDate(2024, 6, 1));
  const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
  const int rows = dunning_rows(c1);
  std::printf("%-7s makemahnliste %9.1f ms | %d dunning rows\n", mode_name, ms, rows);
  // Each supplier's 140 of purchase invoices settle its first invoice and
  // 40 of the second; every other invoice is dunned.
  const int expected = customers * invoices_each - customers / supplier_every;
  if (open && rows == expected) return true;
  std::printf("%s: expected %d unsettled rows\n", mode_name, expected);
  return false;
}

}  // namespace

int main() {
  std::printf("Dunning list over %d invoices of %d customers (file mode is the reference for memory mode)\n",
              customers * invoices_each, customers);
  const bool file = run("file", 0);
  const bool memory = run("memory", 1);
  return file && memory ? 0 : 1;
}
