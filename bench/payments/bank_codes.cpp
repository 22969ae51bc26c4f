// The bank-code import of a large file of fixed columns: 200,000 lines
// (ZR_BENCH_LINES sets another count, e.g. 2000000), every code twice,
// the second time without a BIC. Prints the seconds, lines/s and the peak
// memory of the process.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/payments/BLZImport_.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr long default_lines = 200000;
constexpr size_t line_width = 168;

long line_count() {
  const char* text = std::getenv("ZR_BENCH_LINES");
  return text != nullptr && std::atol(text) > 0 ? std::atol(text) : default_lines;
}

long peak_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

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
  const long lines = line_count();
  data::testing::company_fixture company;
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "zr_bench_bank_codes.txt";
  {
    std::ofstream out(file, std::ios::binary);
    for (long i = 0; i < lines; ++i) out << line(i % (lines / 2 + 1), i < lines / 2 + 1);
  }
  const long before = peak_kb();
  const auto start = clock_type::now();
  const payments::blz_bericht bericht = payments::blz_einlesen(company.c1(), file.string(), payments::blz_spalten());
  const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
  std::printf("bank-code import %8ld lines %8.1f s %9.0f lines/s  peak %6ld MB (%ld MB before)  %ld read, %ld skipped\n",
              lines, seconds, lines / seconds, peak_kb() / 1024, before / 1024, bericht.eingelesen, bericht.abgelehnt);
  std::filesystem::remove(file);
  return bericht.eingelesen == lines ? 0 : 1;
}
