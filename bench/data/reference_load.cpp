// Loading a bank directory of two million lines while a new company opens:
// the time and the peak memory of the opening beside the size of the file.
// The goal is a peak growth under twice the file.
//
// Usage: bench_data_reference_load [lines]   (default 2,000,000)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"

namespace {

using data::testing::company_fixture;

// A value of /proc/self/status in kB ("VmRSS", "VmHWM").
long status_kb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  }
  return -1;
}

// Sets the peak to the present size, so the next peak is the load's own.
bool reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// Windows-1252 lines as the bank code list gives them: code, name, BIC.
void write_bank_directory(const std::filesystem::path& file, long lines) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  char line[128];
  for (long i = 0; i < lines; ++i) {
    const int length = std::snprintf(line, sizeof line, "%08ld;Volksbank M\xFCnsterland Filiale %ld;GENODEM1%03ld\r\n",
                                     10000000 + i, i % 9973, i % 1000);
    out.write(line, length);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000000;
  company_fixture::options how;
  how.open = false;
  company_fixture company(how);
  const std::filesystem::path file = company.folder() / "reserve" / "IBK.txt";
  write_bank_directory(file, lines);
  const double file_mb = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);

  const long before_kb = status_kb("VmRSS");
  const bool peak_reset = reset_peak();
  const auto start = std::chrono::steady_clock::now();
  company.open();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak_kb = status_kb("VmHWM");
  company.c1().IBK.Last();
  const std::string last = company.c1().IBK.FieldByName("Blz").AsString();

  const double growth_mb = static_cast<double>(peak_kb - before_kb) / 1024;
  std::printf("Bank directory of %ld lines (last code %s), file %.1f MB\n", lines, last.c_str(), file_mb);
  std::printf("opening with the load %.2f s | peak memory %.1f MB, %.1f MB above the start (%.2f times the file)%s\n",
              seconds, peak_kb / 1024.0, growth_mb, growth_mb / file_mb,
              peak_reset ? "" : " [peak not reset: includes the set-up]");
  std::printf("goal: peak growth under %.1f MB (2 times the file)\n", 2 * file_mb);
  return 0;
}
