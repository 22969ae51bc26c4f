#pragma once
// The engine a script runs on. One backend instance serves one script, on a
// database of its own that starts empty.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/conformance/SltScript.h"

namespace conformance {

struct SltOutcome {
  std::optional<std::string> error;  // set when the engine refused the SQL
  std::size_t column_count = 0;
  std::vector<Row> rows;
};

class SltBackend {
 public:
  virtual ~SltBackend() = default;
  // The engine name that skipif/onlyif guards compare with.
  virtual std::string_view name() const = 0;
  virtual SltOutcome execute(const std::string& sql) = 0;
  virtual SltOutcome query(const std::string& sql) = 0;
};

}  // namespace conformance
