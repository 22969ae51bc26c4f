// The bank-code import of a large file of fixed columns: 200,000 lines
// (ZR_BENCH_LINES sets another count, e.g. 2000000), every code twice,
// the second time without a BIC. Prints the seconds, lines/s and the peak
// memory of the process.

#include <fstream>
#include <string>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/payments/BLZImport_.h"
#include "bench/support/ImportRun.h"

namespace {

constexpr long default_lines = 200000;
constexpr size_t line_width = 168;

// A line with the code, the bank's name and the BIC at the default columns.
std::string line(long code, bool with_bic) {
  std::string text(line_width, ' ');
  const payments::blz_spalten s;
  const auto put = [&text](int from, const std::string& value) { text.replace(static_cast<size_t>(from - 1), value.size(), value); };
  put(s.blz_von, std::to_string(10000000 + code));
  put(s.bank_von, "Bank " + std::to_string(code));
  if (with_bic) put(s.bic_von, "BANKDEFF");
  return text + "\r\n";
}

}  // namespace

int main() {
  const long lines = bench::line_count(default_lines);
  data::testing::company_fixture company;
  const bench::input_file file("zr_bench_bank_codes.txt");
  {
    std::ofstream out(file.path(), std::ios::binary);
    for (long i = 0; i < lines; ++i) out << line(i % (lines / 2 + 1), i < lines / 2 + 1);
  }
  payments::blz_bericht bericht;
  const bench::import_figures figures = bench::time_import(
      [&] { bericht = payments::blz_einlesen(company.c1(), file.path().string(), payments::blz_spalten()); });
  bench::print_import("bank-code import", lines, figures,
                      std::to_string(bericht.eingelesen) + " read, " + std::to_string(bericht.abgelehnt) + " skipped");
  return bericht.eingelesen == lines ? 0 : 1;
}
