#pragma once
// Text form of result values as scripts write them, result sorting and the
// result hash.

#include <string>
#include <vector>

#include "tests/conformance/SltScript.h"

namespace conformance {

// `type` is the column letter I, R or T. A value of another kind is
// converted the way the scripts expect: text to a number by its leading
// numeric part (0 if none), a real to an integer by truncation, a number
// to text by its usual spelling.
std::string render_value(const Value& value, char type);

// All values of the rows, rendered by the column letters and ordered by
// `sort` (rows or single values in plain byte order).
std::vector<std::string> render_result(const std::vector<Row>& rows, const std::string& types, SortMode sort);

// Lower-case hex MD5 of the values, each followed by "\n".
std::string result_hash(const std::vector<std::string>& values);

}  // namespace conformance
