#include <gtest/gtest.h>

#include "conformance/SltParser.h"
#include "conformance/SltRunner.h"
#include "conformance/SltSqliteBackend.h"
#include "conformance/SltZr45Backend.h"
#include "differential/DiffGenerator.h"
#include "differential/DiffScript.h"

namespace differential {
namespace {

// Records the workload's results on SQLite and runs the script on this engine.
conformance::SltFileResult compare(const Workload& workload, const std::string& name) {
  conformance::SltSqliteBackend reference;
  std::string script = DiffScript::record(workload, reference);
  conformance::SltZr45Backend candidate(conformance::SltZr45Backend::Storage::Memory);
  conformance::SltRunner runner(candidate, nullptr);
  return runner.run(name, conformance::SltParser::parse(script, name));
}

std::string describe(const conformance::SltFileResult& result) {
  std::string text;
  for (const conformance::SltProblem& problem : result.failures)
    text += "line " + std::to_string(problem.line) + ": " + problem.message + "\n";
  return text;
}

class EnginesAgree : public testing::TestWithParam<std::uint64_t> {};

TEST_P(EnginesAgree, OnEveryRecordOfTheNullSafeWorkload) {
  WorkloadShape shape;
  shape.null_safe = true;
  Workload workload = DiffGenerator(GetParam()).generate(shape);
  conformance::SltFileResult result = compare(workload, "seed " + std::to_string(GetParam()));
  EXPECT_EQ(describe(result), "");
  EXPECT_EQ(result.passed, workload.setup.size() + workload.queries.size());
}

INSTANTIATE_TEST_SUITE_P(Seeds, EnginesAgree, testing::Values(1, 2, 3, 4, 5, 6, 7, 8));

// The dialect's comparisons never yield NULL, so negating one over a NULL
// column keeps the row; the guard the generator adds makes both engines drop it.
TEST(DiffHarness, ReportsTheNullComparisonDifferenceUnlessGuarded) {
  struct Case {
    const char* where;
    bool agrees;
  };
  const Case cases[] = {
      {"NOT (b < 13)", false},
      {"s <> 'x'", false},
      {"NOT ((b IS NOT NULL AND b < 13))", true},
      {"(s IS NOT NULL AND s <> 'x')", true},
  };
  for (const Case& c : cases) {
    Workload workload;
    workload.setup = {"CREATE TABLE t1(k INTEGER PRIMARY KEY, b INTEGER, s VARCHAR(8))",
                      "INSERT INTO t1 VALUES(1, NULL, NULL)", "INSERT INTO t1 VALUES(2, 20, 'ab')"};
    workload.queries = {{std::string("SELECT k FROM t1 WHERE ") + c.where, "I"}};
    conformance::SltFileResult result = compare(workload, c.where);
    EXPECT_EQ(result.failures.empty(), c.agrees) << c.where << "\n" << describe(result);
  }
}

TEST(DiffGenerator, GuardsEveryNullableComparisonWhenAsked) {
  WorkloadShape shape;
  shape.null_safe = true;
  for (const GeneratedQuery& query : DiffGenerator(3).generate(shape).queries) {
    EXPECT_EQ(query.sql.find("NOT NOT"), std::string::npos) << query.sql;
    for (const char* unguarded : {" a <", " a =", " b <", " b =", " s <", " s =", " s LIKE", " b BETWEEN", " a IN"}) {
      std::size_t at = query.sql.find(unguarded);
      if (at == std::string::npos || query.sql.find("WHERE") > at) continue;
      std::string column = std::string(unguarded).substr(1, 1);
      EXPECT_NE(query.sql.rfind(column + " IS NOT NULL AND", at), std::string::npos) << query.sql;
    }
  }
}

}  // namespace
}  // namespace differential
