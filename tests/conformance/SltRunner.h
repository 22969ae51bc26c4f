#pragma once
// Runs the records of one script on a backend and sorts each statement and
// query into passed, failed or skipped. A record that differs from the
// script counts as failed unless the deviation list names it: then it
// counts as skipped, with the list's reason.

#include <map>
#include <string>
#include <vector>

#include "tests/conformance/SltBackend.h"
#include "tests/conformance/SltDeviationList.h"
#include "tests/conformance/SltScript.h"

namespace conformance {

struct SltProblem {
  int line = 0;
  std::string message;
  std::string reason;  // the deviation's reason when the problem is intended
};

struct SltFileResult {
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t skipped = 0;
  std::vector<SltProblem> failures;
  std::vector<SltProblem> deviations;
};

class SltRunner {
 public:
  // `deviations` may be null: then every difference is a failure.
  SltRunner(SltBackend& backend, const SltDeviationList* deviations) : backend_(backend), deviations_(deviations) {}

  SltFileResult run(const std::string& script_path, const std::vector<Record>& records);

 private:
  bool applies(const Record& record) const;
  // The difference from the script, empty when the record passes.
  std::string check(const Record& record);
  std::string check_query(const Record& record);
  std::string check_label(const Record& record, const std::vector<std::string>& values);
  std::string describe(const std::vector<std::string>& values) const;

  SltBackend& backend_;
  const SltDeviationList* deviations_;
  int hash_threshold_ = 0;
  struct LabelledResult {
    int line;
    std::string hash;
  };
  std::map<std::string, LabelledResult> labels_;
};

}  // namespace conformance
