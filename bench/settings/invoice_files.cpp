// The tax-audit invoice files of one year: 10,000 sales invoices of five
// positions each, with their delivery notes and a shipping line each.
// Prints the time of the writer and the lines it wrote per second.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/data/C1_.h"
#include "app/data/WriteTransaction.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/settings/PruefRechnungen.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// The line count expected at the end of main is worked out from invoices and positions, so both
// can be changed here alone.
constexpr int invoices = 10000;
constexpr int positions = 5;
constexpr int year = 2006;

// Appends one row, sets the named fields and posts it. Fields not listed are left as Append made
// them.
void put(TVDRTable& table, std::initializer_list<std::pair<const char*, TVariant>> fields) {
  table.Append();
  for (const auto& [name, value] : fields) table.FieldByName(name).SetAsVariant(value);
  table.Post();
}

// The full article number, "A0*0000*0000" for 0. AEI links it to the stem "A0" in AST, and
// positions and VKART rows use the same text, so the three have to agree.
std::string article(int i) { return "A" + std::to_string(i) + "*0000*0000"; }

void seed(TC1& c1) {
  data::write_transaction transaction(c1.transaction_database());
  c1.seteinstellung(29, EncodeDate(2000, 1, 1), "1", "");
  for (int i = 0; i < positions; ++i) {
    put(c1.AST, {{"Artikelnummer", TVariant("A" + std::to_string(i))}, {"Steuersatz", TVariant(1 + i % 2)}});
    put(c1.AEI, {{"Artikelstamm", TVariant("A" + std::to_string(i))}, {"Artikelnummer", TVariant(article(i))}});
  }
  put(c1.KK, {{"Nr", TVariant(1)}, {"Art", TVariant(1)}, {"Name1", TVariant("Kunde")}});
  for (int vg = 1; vg <= invoices; ++vg) {
    // Month runs from 1 to 12 and day from 1 to 28, so the date exists in every month, February
    // included, and stays inside the year. Operation 30 gets 30 % 12 = 6 and 30 % 28 = 2, which is
    // 3 July.
    const TVariant datum(static_cast<double>(EncodeDate(year, 1 + vg % 12, 1 + vg % 28)));
    put(c1.VK, {{"Nr", TVariant(vg)}, {"Kunde", TVariant(1)}, {"Retoure", TVariant(0)}});
    for (int i = 0; i < positions; ++i) {
      // Number and quantity as one text: operation 7 with i = 2 gives " 7(3)", and Anzahl below is
      // 3 as well. One entry serves delivery and invoice because both take the operation's number.
      const std::string eintrag = " " + std::to_string(vg) + "(" + std::to_string(1 + i) + ")";
      put(c1.VKPOS, {{"Nr", TVariant(vg)}, {"UPosNr", TVariant(1)}, {"Artikel", TVariant(article(i))},
                     {"Anzahl", TVariant(1.0 + i)}, {"EPreis", TVariant(9.95 + i)}});
      put(c1.VKART, {{"Artikel", TVariant(article(i))}, {"UPosNr", TVariant(1)}, {"VK", TVariant(vg)},
                     {"Lieferung", TVariant(eintrag)}, {"Rechnung", TVariant(eintrag)}});
    }
    put(c1.VKLIEF, {{"Vorgang", TVariant(vg)}, {"Nr", TVariant(vg)}, {"Datum", datum}});
    put(c1.VKRECH, {{"Vorgang", TVariant(vg)}, {"Nr", TVariant(vg)}, {"Datum", datum}});
    put(c1.VKUST, {{"Nr", TVariant(vg)}, {"Art", TVariant(11)}, {"Satz", TVariant(0.16)}, {"Netto", TVariant(4.9)}});
  }
  transaction.commit();
}

// A last line without a line end still counts; a file that cannot be opened counts as 0.
size_t lines_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

}  // namespace

int main() {
  data::testing::company_fixture company;
  seed(company.c1());
  const fs::path folder = company.folder() / "pruefcd";
  fs::create_directories(folder);
  settings::pruefsammlung sammlung;
  const auto start = clock_type::now();
  settings::erzeugerechnungsfiles(folder / settings::kEingangMuster, folder / settings::kAusgangMuster, year, year, 1,
                                  sammlung);
  // Taken before the file is read back, so counting the lines does not add to the writer's time.
  const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
  // One line is taken off as not belonging to an invoice position or shipping: 10,000 * (5 + 1) =
  // 60,000 lines are expected, so the file has to hold 60,001.
  const size_t lines = lines_of(folder / ("rechnungsausgang" + std::to_string(year) + ".txt")) - 1;
  std::printf("Invoice files of one year: %d invoices x %d positions + shipping: %zu lines in %.2f s, %.0f lines/s\n",
              invoices, positions, lines, seconds, lines / seconds);
  const size_t expected = static_cast<size_t>(invoices) * (positions + 1);
  // A wrong count makes the run fail, since a time for incomplete output would mean nothing.
  if (lines == expected) return 0;
  std::printf("expected %zu lines\n", expected);
  return 1;
}
