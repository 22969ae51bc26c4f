/*
 * Measures an import's wall time and the process's peak memory before and after it, and prints
 * them with the rate in lines per second.
 */
#include "bench/support/ImportRun.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

// Linux gives ru_maxrss in KiB, so 204800 becomes 200. The peak never falls, so an import that
// stays below an earlier peak shows equal figures.
long peak_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace

long line_count(long default_lines) {
  const char* text = std::getenv("ZR_BENCH_LINES");
  // Text without a leading number yields 0 and so falls back to the default.
  const long lines = text != nullptr ? std::atol(text) : 0;
  return lines > 0 ? lines : default_lines;
}

input_file::input_file(const std::string& name) : path_(std::filesystem::temp_directory_path() / name) {}

// The error_code overload keeps a failed removal from throwing out of the destructor.
input_file::~input_file() {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

import_figures time_import(const std::function<void()>& import) {
  import_figures figures;
  figures.peak_mb_before = peak_mb();
  const auto start = std::chrono::steady_clock::now();
  import();
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.peak_mb = peak_mb();
  return figures;
}

void print_import(const char* what, long lines, const import_figures& figures, const std::string& detail) {
  std::printf("%s %8ld lines %8.1f s %9.0f lines/s  peak %6ld MB (%ld MB before)  %s\n", what, lines, figures.seconds,
              lines / figures.seconds, figures.peak_mb, figures.peak_mb_before, detail.c_str());
}

}  // namespace bench
