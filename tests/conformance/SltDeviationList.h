#pragma once
// Intended differences of an engine from the scripts. One entry a line:
//
//   <script pattern> | <selector> | <reason>
//
// The script pattern is a shell pattern matched against the script path or
// any trailing part of it ("select1.test", "evidence/*.test", "*"). The
// selector is "line N" (the line of the record's statement/query keyword)
// or "sql TEXT" (the record's SQL contains TEXT). Every entry needs a
// reason. Blank lines and lines starting with '#' are ignored.

#include <string>
#include <string_view>
#include <vector>

#include "tests/conformance/SltScript.h"

namespace conformance {

struct Deviation {
  std::string script_pattern;
  int line = 0;          // selects by record line when > 0
  std::string sql_part;  // selects by SQL substring otherwise
  std::string reason;
  int list_line = 0;     // where the entry stands in its list
};

class SltDeviationList {
 public:
  // Throws SltError(DeviationSyntax) naming `name` and the line.
  static SltDeviationList parse(std::string_view text, const std::string& name);
  static SltDeviationList load(const std::string& path);

  // The first entry selecting the record of the script, or nullptr.
  const Deviation* find(const std::string& script_path, const Record& record) const;
  const std::vector<Deviation>& entries() const { return entries_; }

 private:
  std::vector<Deviation> entries_;
};

}  // namespace conformance
