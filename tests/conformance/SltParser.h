#pragma once
// Reads the sqllogictest text format: records separated by blank lines,
// '#' comment lines, optional skipif/onlyif guards before each record.

#include <string>
#include <string_view>
#include <vector>

#include "tests/conformance/SltScript.h"

namespace conformance {

class SltParser {
 public:
  // `name` only prefixes error messages. Throws SltError(ScriptSyntax).
  static std::vector<Record> parse(std::string_view text, const std::string& name);
  static std::vector<Record> parse_file(const std::string& path);
};

}  // namespace conformance
