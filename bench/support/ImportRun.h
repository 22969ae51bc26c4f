#pragma once
// The frame the import benchmarks share: the line count of the generated
// file, the import timed once, and one printed line with the seconds,
// lines/s and the peak memory of the process before and after.

#include <filesystem>
#include <functional>
#include <string>

namespace bench {

// ZR_BENCH_LINES when it is a positive count, else default_lines.
long line_count(long default_lines);

// A generated input file in the temporary folder, removed at the end.
class input_file {
 public:
  explicit input_file(const std::string& name);
  ~input_file();
  input_file(const input_file&) = delete;
  input_file& operator=(const input_file&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct import_figures {
  double seconds = 0;
  long peak_mb_before = 0;
  long peak_mb = 0;
};

// Runs import once and measures it.
import_figures time_import(const std::function<void()>& import);

// "<what> <lines> lines <s> s <lines/s> lines/s  peak <MB> MB (<MB> MB before)  <detail>"
void print_import(const char* what, long lines, const import_figures& figures, const std::string& detail);

}  // namespace bench
