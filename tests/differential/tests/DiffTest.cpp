/*
 * Checks the random workloads, the scripts recorded from them and, through those, this engine
 * against SQLite. The usual path is generate, record on a SQLite reference, parse the script and
 * run it on a fresh candidate, since the script creates its own tables. Candidates are SQLite
 * itself, SQLite with a planted fault, which must be noticed, and this engine. The last tests pin
 * down how NULL comparisons are guarded and one engine fault that the workloads brought up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "tests/conformance/SltParser.h"
#include "tests/conformance/SltRunner.h"
#include "tests/conformance/SltSqliteBackend.h"
#include "tests/conformance/SltZr45Backend.h"
#include "tests/differential/DiffGenerator.h"
#include "tests/differential/DiffScript.h"

namespace differential {
namespace {

using conformance::SltBackend;
using conformance::SltOutcome;
using conformance::SltSqliteBackend;

// Flattens a workload of the default shape into one string for comparing and searching. The sort
// mode is left out, so two workloads differing only there would look equal.
std::string workload_text(std::uint64_t seed) {
  Workload workload = DiffGenerator(seed).generate({});
  std::string text;
  for (const auto& sql : workload.setup) text += sql + "\n";
  for (const auto& query : workload.queries) text += query.types + " " + query.sql + "\n";
  return text;
}

TEST(DiffGenerator, SeedFixesTheWorkload) {
  EXPECT_EQ(workload_text(7), workload_text(7));
  EXPECT_NE(workload_text(7), workload_text(8));
}

TEST(DiffGenerator, WorkloadUsesEveryPromisedConstruct) {
  // The search covers the whole text of seed 1, so a construct needs to turn up in just one
  // statement. A change to the order of the generator's random draws can lose a rare one here.
  std::string text = workload_text(1);
  for (const char* construct : {"NULL", "WHERE", " AND ", " OR ", "NOT ", " IS NULL", " IS NOT NULL", " BETWEEN ",
                                " IN (", " NOT IN (", " LIKE ", "ORDER BY k DESC", "GROUP BY a", "GROUP BY s",
                                "HAVING", "SUM(b)", " JOIN ", " LEFT JOIN ", " <> ", " >= ", "SELECT DISTINCT - ",
                                " * - ", " / - 3 AS ", " AS a FROM", " AS k FROM", " AS u GROUP BY u.",
                                " AS u WHERE ", " 7 AS ", " UNION SELECT ", " UNION ALL ", " INTERSECT ",
                                " EXCEPT "})
    EXPECT_NE(text.find(construct), std::string::npos) << construct;
}

conformance::SltFileResult run_script(const std::string& script, SltBackend& candidate) {
  return conformance::SltRunner(candidate, nullptr).run("generated.test", conformance::SltParser::parse(script, "generated"));
}

// Every generated statement is valid SQL, and the script written from the
// reference's results reads back and passes on the reference.
TEST(DiffScript, RecordedScriptPassesOnTheReference) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    Workload workload = DiffGenerator(seed).generate({});
    SltSqliteBackend reference;
    std::string script = DiffScript::record(workload, reference);
    // A second, empty database: the reference already holds the tables, and the script's CREATE
    // TABLE statements would fail on it.
    SltSqliteBackend candidate;
    auto result = run_script(script, candidate);
    EXPECT_EQ(result.failed, 0u) << "seed " << seed << ": "
                                 << (result.failures.empty() ? "" : result.failures[0].message);
    // Each setup statement and each query becomes one record, so this count also catches records
    // that were skipped rather than failed.
    EXPECT_EQ(result.passed, workload.setup.size() + workload.queries.size()) << "seed " << seed;
    // A comparison of empty results proves little.
    std::size_t with_rows = 0;
    // Counts the records that expect values, written out or hashed. With the default 200 queries,
    // more than 100 have to return something.
    for (const auto& record : conformance::SltParser::parse(script, "generated"))
      if (record.expect_hash || !record.expected.empty()) ++with_rows;
    EXPECT_GT(with_rows * 2, workload.queries.size()) << "seed " << seed << ": " << with_rows << " with rows";
  }
}

TEST(DiffScript, ReferenceRefusalIsAnError) {
  Workload workload;
  workload.queries.push_back({"SELECT nosuchcolumn FROM nosuchtable", "I", conformance::SortMode::Rows});
  SltSqliteBackend reference;
  // Without setup the table does not exist, so SQLite reports an error and record throws instead
  // of writing it down as an expected result.
  EXPECT_THROW(DiffScript::record(workload, reference), conformance::SltError);
}

// SQLite with one fault added to what it returns.
class FlawedBackend : public SltBackend {
 public:
  // The flaw edits the outcome of a query in place, after the real engine has answered. Statements
  // pass through execute unchanged, so the setup still succeeds and failures come from the
  // queries.
  explicit FlawedBackend(std::function<void(SltOutcome&)> flaw) : flaw_(std::move(flaw)) {}
  std::string_view name() const override { return "flawed"; }
  SltOutcome execute(const std::string& sql) override { return engine_.execute(sql); }
  SltOutcome query(const std::string& sql) override {
    SltOutcome outcome = engine_.query(sql);
    flaw_(outcome);
    return outcome;
  }

 private:
  SltSqliteBackend engine_;
  std::function<void(SltOutcome&)> flaw_;
};

TEST(DiffScript, CandidateFaultsShowAsFailures) {
  struct Case {
    const char* fault;
    std::function<void(SltOutcome&)> flaw;
  };
  // Each fault must cause at least one failure, not one in every query. Reversed rows, for
  // example, can only show where ORDER BY made the record nosort; rowsort puts them back in order
  // before comparing.
  const Case cases[] = {
      {"last row lost",
       [](SltOutcome& o) {
         // Results of a single row are left alone, so this fault shows only in queries that return
         // two rows or more.
         if (o.rows.size() > 1) o.rows.pop_back();
       }},
      {"NULL read as 0",
       [](SltOutcome& o) {
         for (auto& row : o.rows)
           for (auto& value : row)
             if (std::holds_alternative<std::monostate>(value)) value = std::int64_t{0};
       }},
      {"rows reversed",
       [](SltOutcome& o) { std::reverse(o.rows.begin(), o.rows.end()); }},
      {"text changed",
       [](SltOutcome& o) {
         // The generator's strings are lower-case, so a capital A is a real change. Empty strings
         // have no first character to overwrite and are skipped.
         for (auto& row : o.rows)
           for (auto& value : row)
             if (auto* text = std::get_if<std::string>(&value); text && !text->empty()) (*text)[0] = 'A';
       }},
  };
  Workload workload = DiffGenerator(3).generate({});
  SltSqliteBackend reference;
  std::string script = DiffScript::record(workload, reference);
  for (const Case& c : cases) {
    // The backend owns its SQLite engine, so every case starts on an empty database and can replay
    // the same script.
    FlawedBackend candidate(c.flaw);
    auto result = run_script(script, candidate);
    EXPECT_GT(result.failed, 0u) << c.fault;
  }
}

// This engine against SQLite.
using Storage = conformance::SltZr45Backend::Storage;

// Records the expected results on a new SQLite database, then replays them on this engine with the
// chosen storage. A statement SQLite refuses throws here and does not count as a difference.
conformance::SltFileResult compare(const Workload& workload, const std::string& name, Storage storage = Storage::Memory) {
  conformance::SltSqliteBackend reference;
  std::string script = DiffScript::record(workload, reference);
  conformance::SltZr45Backend candidate(storage);
  conformance::SltRunner runner(candidate, nullptr);
  return runner.run(name, conformance::SltParser::parse(script, name));
}

// Gives one line per problem and an empty string for none, so comparing it with "" prints the
// whole list of differences when a test fails.
std::string describe(const conformance::SltFileResult& result) {
  std::string text;
  for (const conformance::SltProblem& problem : result.failures)
    text += "line " + std::to_string(problem.line) + ": " + problem.message + "\n";
  return text;
}

// Both kinds of database: they keep tables and indexes apart.
class EnginesAgree : public testing::TestWithParam<std::tuple<std::uint64_t, Storage>> {};

TEST_P(EnginesAgree, OnEveryRecordOfTheNullSafeWorkload) {
  auto [seed, storage] = GetParam();
  WorkloadShape shape;
  shape.null_safe = true;
  Workload workload = DiffGenerator(seed).generate(shape);
  conformance::SltFileResult result = compare(workload, "seed " + std::to_string(seed), storage);
  EXPECT_EQ(describe(result), "");
  EXPECT_EQ(result.passed, workload.setup.size() + workload.queries.size());
}

// Eight seeds with two storages make 16 separate tests, so a failure names its seed and its kind
// of database.
INSTANTIATE_TEST_SUITE_P(Seeds, EnginesAgree,
                         testing::Combine(testing::Values(1, 2, 3, 4, 5, 6, 7, 8),
                                          testing::Values(Storage::Memory, Storage::File)));

// The dialect's comparisons never yield NULL, so negating one over a NULL
// column keeps the row, and against a text constant NULL sorts first, so
// "<>" takes it; the guard the generator adds makes both engines drop it.
TEST(DiffHarness, ReportsTheNullComparisonDifferenceUnlessGuarded) {
  struct Case {
    const char* where;
    bool agrees;
  };
  // Row 1 holds NULLs, row 2 has b = 20 and s = 'ab'. In SQLite the first two conditions are NULL
  // for row 1 and leave only row 2. In the third, false AND NULL is false and NOT makes it true,
  // so both rows stay. The fourth is false for row 1 and keeps row 2.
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
    // The sort mode is left at its default, Rows, because the query has no ORDER BY.
    workload.queries = {{std::string("SELECT k FROM t1 WHERE ") + c.where, "I"}};
    conformance::SltFileResult result = compare(workload, c.where);
    EXPECT_EQ(result.failures.empty(), c.agrees) << c.where << "\n" << describe(result);
  }
}

TEST(DiffGenerator, GuardsEveryNullableComparisonWhenAsked) {
  WorkloadShape shape;
  shape.null_safe = true;
  // The loop binds to a member of the returned Workload, which keeps that whole temporary alive
  // until the loop ends.
  for (const GeneratedQuery& query : DiffGenerator(3).generate(shape).queries) {
    EXPECT_EQ(query.sql.find("NOT NOT"), std::string::npos) << query.sql;
    // The leading space limits the patterns to columns without a table prefix: "x.a =" in a join
    // does not match " a =".
    for (const char* unguarded : {" a <", " a =", " b <", " b =", " s <", " s =", " s LIKE", " b BETWEEN", " a IN"}) {
      std::size_t at = query.sql.find(unguarded);
      // Skips a pattern that is absent, that stands before the first WHERE, or whose query has no
      // WHERE, where find gives npos, the largest value.
      if (at == std::string::npos || query.sql.find("WHERE") > at) continue;
      std::string column = std::string(unguarded).substr(1, 1);
      // Searches backwards from the match for the guard. In "(s IS NOT NULL AND s <> 'x')" the
      // pattern " s <" matches at the second s, and the guard begins before it.
      EXPECT_NE(query.sql.rfind(column + " IS NOT NULL AND", at), std::string::npos) << query.sql;
    }
  }
}

// Found by the unguarded workload of seeds 2, 3 and 4: after a join had
// made an index on t2.b, a range on b reached the row whose b is NULL; under
// GROUP BY the in-memory database failed with 10026 "Cannot retrieve record".
TEST(EngineFault, GroupByAfterJoinOnInMemoryDatabase) {
  conformance::SltZr45Backend engine(Storage::Memory);
  for (const char* sql : {"CREATE TABLE t2(k INTEGER PRIMARY KEY, a INTEGER, b INTEGER, s VARCHAR(8))",
                          "INSERT INTO t2 VALUES(6, 11, NULL, 'd')",
                          "CREATE TABLE t3(k INTEGER PRIMARY KEY, a INTEGER, b INTEGER, s VARCHAR(8))"})
    ASSERT_FALSE(engine.execute(sql).error) << sql;
  // This query has to run before the grouped one, since the join is what leaves the index on t2.b
  // behind. Its result does not matter, only that it succeeds.
  ASSERT_FALSE(engine.query("SELECT x.k, y.k FROM t2 x JOIN t3 y ON x.b = y.a").error);
  conformance::SltOutcome outcome = engine.query("SELECT s, COUNT(*) FROM t2 WHERE b <= 15 GROUP BY s");
  EXPECT_FALSE(outcome.error) << *outcome.error;
  EXPECT_TRUE(outcome.rows.empty()) << "the only row has no b";
}

}  // namespace
}  // namespace differential
