#pragma once
// Random but reproducible SQL workloads for comparing two engines: a few
// tables of small integers, short lower-case strings and NULLs, then
// queries with WHERE, ORDER BY, GROUP BY, joins, set operations, and
// computed columns under aliases that are names of stored columns (with
// DISTINCT, GROUP BY and self-joins). The same seed gives the same workload
// on every platform.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/conformance/SltScript.h"

namespace differential {

struct GeneratedQuery {
  std::string sql;
  std::string types;  // column letters of the result
  conformance::SortMode sort = conformance::SortMode::Rows;  // None when ORDER BY fixes every row's place
};

struct Workload {
  std::vector<std::string> setup;  // DDL and inserts, in order
  std::vector<GeneratedQuery> queries;
};

struct WorkloadShape {
  int tables = 3;
  int rows_per_table = 12;
  int queries = 200;
  // Guard every comparison of a column that may be NULL with IS NOT NULL,
  // so that no result depends on what a comparison with NULL yields: an
  // engine whose comparisons never yield NULL then agrees with one whose
  // comparisons do.
  bool null_safe = false;
};

class DiffGenerator {
 public:
  explicit DiffGenerator(std::uint64_t seed) : state_(seed) {}
  Workload generate(const WorkloadShape& shape);

 private:
  struct Column {
    std::string name;
    char type;  // 'I' or 'T'
  };

  std::uint64_t next();
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }

  std::string table(int tables) { return "t" + std::to_string(1 + below(tables)); }
  std::string integer_literal() { return std::to_string(below(26) - 5); }
  std::string text_literal();
  std::string value_literal(char type);
  std::string predicate(const std::string& prefix, int depth);
  std::string comparison(const std::string& prefix);
  std::string guarded(const std::vector<std::string>& operands, const std::string& test) const;

  GeneratedQuery select_query(int tables);
  GeneratedQuery group_query(int tables);
  GeneratedQuery join_query(int tables);
  // Signs as the grammar allows them (a * - b, - a / - 3) over the column.
  std::string signed_expression(const std::string& column, const std::string& other);
  GeneratedQuery alias_query(int tables);
  GeneratedQuery self_join_group_query(int tables);
  GeneratedQuery set_query(int tables);

  std::uint64_t state_;
  bool null_safe_ = false;
  static const std::vector<Column> kColumns;
};

}  // namespace differential
