// The reorder proposal over 10,000 stock articles whose demand is projected
// from 100,000 delivered sales tracking rows (ten deliveries of each), with
// one supplier record an article, in file mode and in memory mode. Prints
// the milliseconds per computation and per article; file mode is the
// reference for memory mode.

#include <chrono>
#include <cstdio>
#include <string>

#include "app/data/C1_.h"
#include "app/data/WriteTransaction.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/purchasing/Bestellbedarf.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/DateTime.h"

namespace {

using data::testing::company_fixture;
using clock_type = std::chrono::steady_clock;

constexpr int articles = 10000;
constexpr int deliveries_each = 10;
constexpr int runs = 3;
constexpr int days = 14;
constexpr int supplier = 70;

std::string key(int i) { return std::to_string(1000 + i) + "*0000*0000"; }

void seed(TC1& c1) {
  // One commit for the seed keeps the bench short; the proposal is what is timed.
  data::write_transaction transaction(c1.transaction_database());
  const TDateTime today = Date();
  for (int vg = 1; vg <= deliveries_each; ++vg) {
    c1.VK.Append();
    c1.VK.FieldByName("Nr").SetAsInteger(vg);
    c1.VK.Post();
    c1.VKLIEF.Append();
    c1.VKLIEF.FieldByName("Vorgang").SetAsInteger(vg);
    c1.VKLIEF.FieldByName("Nr").SetAsInteger(vg);
    c1.VKLIEF.FieldByName("Datum").SetAsDateTime(today - 6 * vg);
    c1.VKLIEF.Post();
  }
  for (int i = 0; i < articles; ++i) {
    const std::string artikel = key(i);
    c1.AEI.Append();
    c1.AEI.FieldByName("Artikelstamm").SetAsString(std::to_string(1000 + i));
    c1.AEI.FieldByName("Artikelnummer").SetAsString(artikel);
    c1.AEI.FieldByName("Bestand").SetAsFloat(i % 20);
    c1.AEI.FieldByName("Mindestbestand").SetAsFloat(25);
    c1.AEI.FieldByName("Lagerartikel").SetAsBoolean(true);
    c1.AEI.Post();
    c1.EKLIEFER.Append();
    c1.EKLIEFER.FieldByName("Nr").SetAsInteger(supplier);
    c1.EKLIEFER.FieldByName("Artikel").SetAsString(artikel);
    c1.EKLIEFER.FieldByName("Preis").SetAsFloat(1 + i % 13);
    c1.EKLIEFER.FieldByName("Bezug").SetAsFloat(1);
    c1.EKLIEFER.FieldByName("Lieferzeit").SetAsFloat(3);
    c1.EKLIEFER.Post();
    for (int vg = 1; vg <= deliveries_each; ++vg) {
      c1.VKART.Append();
      c1.VKART.FieldByName("Artikel").SetAsString(artikel);
      c1.VKART.FieldByName("UPosNr").SetAsInteger(1);
      c1.VKART.FieldByName("VK").SetAsInteger(vg);
      c1.VKART.FieldByName("Lieferung").SetAsString(" " + std::to_string(vg) + "(" + std::to_string(1 + i % 4) + ")");
      c1.VKART.Post();
    }
  }
  transaction.commit();
}

bool run(const char* mode_name, int mode) {
  company_fixture::options how;
  how.datenbankmodus = mode;
  company_fixture company(how);
  TC1& c1 = company.c1();
  seed(c1);
  TVDRTable bedarf;
  purchasing::bestellbedarf_binden(bedarf);
  bedarf.SetExclusive(true);
  double ms = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = clock_type::now();
    purchasing::makeBestellbedarf(bedarf, days, purchasing::bestellregel::eines, purchasing::lieferantenwahl::preis);
    ms += std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
  }
  ms /= runs;
  const int64_t lines = bedarf.RecordCount();
  bedarf.Close();
  std::printf("%-7s makeBestellbedarf %9.1f ms per run | %7.3f ms per article | %lld lines\n", mode_name, ms,
              ms / articles, static_cast<long long>(lines));
  // Below the minimum stock of 25 every article is proposed.
  if (lines == articles) return true;
  std::printf("%s: expected %d lines\n", mode_name, articles);
  return false;
}

}  // namespace

int main() {
  std::printf("Reorder proposal over %d stock articles with %d delivered sales tracking rows, %d runs "
              "(file mode is the reference for memory mode)\n",
              articles, articles * deliveries_each, runs);
  const bool file = run("file", 0);
  const bool memory = run("memory", 1);
  return file && memory ? 0 : 1;
}
