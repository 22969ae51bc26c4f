#pragma once
// The sqllogic command: runs scripts on an engine and prints one line per
// script, "<path>: N passed, N failed, N skipped", after the details of its
// failures.

#include <ostream>
#include <string>
#include <vector>

namespace conformance {

class SltProgram {
 public:
  enum ExitCode { kAllPassed = 0, kFailures = 1, kUnusable = 2 };

  // `args` without the program name.
  static int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

}  // namespace conformance
