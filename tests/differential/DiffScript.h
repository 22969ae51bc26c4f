#pragma once
// Writes a workload as a sqllogictest script whose expected results are
// those of a reference engine. Any other engine is then compared by
// running the script, and a disagreement stays reproducible as a file.

#include <string>

#include "tests/conformance/SltBackend.h"
#include "tests/differential/DiffGenerator.h"

namespace differential {

class DiffScript {
 public:
  // Results above this many values are written as their hash.
  static constexpr int kHashThreshold = 8;

  // Throws conformance::SltError(Backend) when the reference refuses a
  // statement or query of the workload.
  static std::string record(const Workload& workload, conformance::SltBackend& reference);
};

}  // namespace differential
