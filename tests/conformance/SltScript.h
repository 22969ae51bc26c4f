#pragma once
// In-memory form of a sqllogictest script: typed result values and the
// records a script is made of, in file order.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace conformance {

// A result value as an engine hands it over; std::monostate is NULL.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
using Row = std::vector<Value>;

enum class SltErrorCode { ScriptSyntax, DeviationSyntax, CannotRead, Backend };

class SltError : public std::runtime_error {
 public:
  SltError(SltErrorCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
  SltErrorCode code() const noexcept { return code_; }

 private:
  SltErrorCode code_;
};

enum class RecordKind { Statement, Query, HashThreshold, Halt };
enum class SortMode { None, Rows, Values };

// skipif/onlyif guard of the record that follows it.
struct Condition {
  bool only_if = false;
  std::string engine;
};

struct Record {
  RecordKind kind = RecordKind::Statement;
  int line = 0;  // line of the keyword that opens the record
  std::vector<Condition> conditions;
  std::string sql;
  bool expect_error = false;            // statement error
  std::string types;                    // query: one letter per column
  SortMode sort = SortMode::None;
  std::string label;
  bool expect_hash = false;             // expected text is "N values hashing to H"
  std::size_t hashed_count = 0;
  std::string hash;
  std::vector<std::string> expected;    // expected values, one per line
  int hash_threshold = 0;               // hash-threshold N
};

}  // namespace conformance
