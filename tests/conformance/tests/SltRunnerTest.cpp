/*
 * Runs parsed scripts against a real SQLite backend and checks the counts, failures and applied
 * deviations in the result. Each run puts the same setup in front of the test's script, parses
 * both as one, and hands the records to SltRunner with a deviation list. The setup therefore
 * shifts line numbers and adds to the passed count in the tests below.
 */
#include "tests/conformance/SltRunner.h"

#include <gtest/gtest.h>

#include "tests/conformance/SltParser.h"
#include "tests/conformance/SltRender.h"
#include "tests/conformance/SltSqliteBackend.h"

namespace conformance {
namespace {

const std::string kSetup =
    "statement ok\n"
    "CREATE TABLE t1(a INTEGER, b TEXT, c REAL)\n"
    "\n"
    "statement ok\n"
    "INSERT INTO t1 VALUES(1, 'x', 1.5), (2, '', NULL), (10, 'y', -0.25)\n"
    "\n";

struct Report {
  SltFileResult result;
  // Joins line and message into one string, so that a single comparison covers the number, order,
  // place and wording of the failures.
  std::vector<std::string> failure_messages() const {
    std::vector<std::string> messages;
    for (const auto& f : result.failures) messages.push_back(std::to_string(f.line) + ": " + f.message);
    return messages;
  }
};

// Each call gets a new backend, so changes made by one script do not reach the next. Deviation
// entries must match the fixed path /scripts/case.test, while the name given to the parser plays
// no part in that.
Report run_on_sqlite(const std::string& script, const std::string& deviations = "") {
  SltSqliteBackend backend;
  SltDeviationList list = SltDeviationList::parse(deviations, "list");
  return {SltRunner(backend, &list).run("/scripts/case.test", SltParser::parse(kSetup + script, "case"))};
}

TEST(SltRunner, MatchingResultsPass) {
  // The valuesort query yields 1, 2, 10 and 2, 3, 11. Sorted as text that is 1, 10, 11, 2, 2, 3,
  // the order in which the expected hash must be built.
  Report run = run_on_sqlite(
      "query ITR nosort\n"
      "SELECT a, b, c FROM t1 ORDER BY a\n"
      "----\n"
      "1\nx\n1.500\n2\n(empty)\nNULL\n10\ny\n-0.250\n"
      "\n"
      "query I rowsort\n"
      "SELECT a FROM t1\n"
      "----\n"
      "1\n10\n2\n"
      "\n"
      "query I valuesort\n"
      "SELECT a FROM t1 UNION ALL SELECT a + 1 FROM t1\n"
      "----\n"
      "6 values hashing to " +
      result_hash({"1", "10", "11", "2", "2", "3"}) +
      "\n"
      "\n"
      "query T nosort\n"
      "SELECT b FROM t1 WHERE a > 99\n"
      "----\n"
      "\n"
      "statement error\n"
      "SELECT nosuchcolumn FROM t1\n");
  EXPECT_TRUE(run.failure_messages().empty()) << ::testing::PrintToString(run.failure_messages());
  // Two setup statements, four queries and the statement that is expected to fail.
  EXPECT_EQ(run.result.passed, 7u);
  EXPECT_EQ(run.result.failed, 0u);
  EXPECT_EQ(run.result.skipped, 0u);
}

TEST(SltRunner, EveryKindOfDifferenceIsAFailureAtItsLine) {
  struct Case {
    const char* record;
    const char* message;
  };
  // A result is shown in the form of its expectation, as values or as a hash. The count is
  // compared along with the hash: the case with 4 values fails although its digest is right. A
  // wrong number of columns is reported instead of the values.
  const Case cases[] = {
      {"query I nosort\nSELECT a FROM t1 ORDER BY a\n----\n1\n2\n11\n",
       "expected 3 values [1, 2, 11], got 3 values [1, 2, 10]"},
      {"query I nosort\nSELECT a FROM t1 ORDER BY a\n----\n1\n2\n",
       "expected 2 values [1, 2], got 3 values [1, 2, 10]"},
      // unsorted order is part of the result
      {"query I nosort\nSELECT a FROM t1 ORDER BY a DESC\n----\n1\n2\n10\n",
       "expected 3 values [1, 2, 10], got 3 values [10, 2, 1]"},
      {"query I valuesort\nSELECT a FROM t1\n----\n3 values hashing to 00000000000000000000000000000000\n",
       "expected 3 values hashing to 00000000000000000000000000000000, got 3 values hashing to "
       "91ff90854a35e9226df03b9b06c2f9c8"},
      {"query I valuesort\nSELECT a FROM t1\n----\n4 values hashing to 91ff90854a35e9226df03b9b06c2f9c8\n",
       "expected 4 values hashing to 91ff90854a35e9226df03b9b06c2f9c8, got 3 values hashing to "
       "91ff90854a35e9226df03b9b06c2f9c8"},
      {"query II nosort\nSELECT a FROM t1 WHERE a = 1\n----\n1\n", "expected 2 columns, got 1"},
      {"query I nosort\nSELECT nosuchcolumn FROM t1\n----\n", "query failed: no such column: nosuchcolumn"},
      {"statement ok\nINSERT INTO nosuchtable VALUES(1)\n", "statement failed: no such table: nosuchtable"},
      {"statement error\nINSERT INTO t1 VALUES(3, 'z', 0)\n", "statement succeeded but should have failed"},
  };
  for (const Case& c : cases) {
    Report run = run_on_sqlite(c.record);
    EXPECT_EQ(run.failure_messages(), std::vector<std::string>{std::string("7: ") + c.message}) << c.record;
    EXPECT_EQ(run.result.failed, 1u);
    // Only the setup statements pass.
    EXPECT_EQ(run.result.passed, 2u);
  }
}

TEST(SltRunner, ResultsShownByHashBeyondTheThreshold) {
  Report run = run_on_sqlite(
      "hash-threshold 2\n"
      "\n"
      "query I rowsort\n"
      "SELECT a FROM t1\n"
      "----\n"
      "1\n2\n3\n");
  EXPECT_EQ(run.failure_messages(),
            std::vector<std::string>{"9: expected 3 values hashing to " + result_hash({"1", "2", "3"}) +
                                     ", got 3 values hashing to " + result_hash({"1", "10", "2"})});
}

TEST(SltRunner, QueriesSharingALabelMustAgree) {
  // The first two queries differ in SQL but both give 1 and 2, so they agree under label-1. The
  // query under label-2 gives another result without a failure, since only equal labels are
  // compared.
  Report run = run_on_sqlite(
      "query I rowsort label-1\n"
      "SELECT a FROM t1 WHERE a < 5\n"
      "----\n"
      "1\n2\n"
      "\n"
      "query I rowsort label-1\n"
      "SELECT a FROM t1 WHERE a <= 2\n"
      "----\n"
      "1\n2\n"
      "\n"
      "query I rowsort label-2\n"
      "SELECT a FROM t1 WHERE a = 1\n"
      "----\n"
      "1\n"
      "\n"
      "query I rowsort label-1\n"
      "SELECT a FROM t1 WHERE a = 1\n"
      "----\n"
      "\n");
  // The last query's own expectation is wrong too; the label check only
  // runs on results that match their own expectation.
  EXPECT_EQ(run.failure_messages(), std::vector<std::string>{"24: expected 0 values [], got 1 values [1]"});

  Report mismatch = run_on_sqlite(
      "query I nosort label-1\n"
      "SELECT 1\n"
      "----\n"
      "1 values hashing to " + result_hash({"1"}) + "\n"
      "\n"
      "query I nosort label-1\n"
      "SELECT 2\n"
      "----\n"
      "1 values hashing to " + result_hash({"2"}) + "\n");
  EXPECT_EQ(mismatch.failure_messages(),
            std::vector<std::string>{"12: result differs from that of line 7 with the same label label-1"});
}

TEST(SltRunner, GuardsAndHaltSkipRecordsForOtherEngines) {
  // A record runs only if all its guards allow it, as with the two skipif lines before the count
  // query. The count of 4 proves that the onlyif sqlite insert ran after the three setup rows. The
  // guards apply to halt as well: the first two halts are passed over and the DELETE still runs,
  // while the third ends the script before the invalid statement and the wrong query.
  Report run = run_on_sqlite(
      "skipif sqlite\n"
      "statement ok\n"
      "THIS IS NOT SQL\n"
      "\n"
      "onlyif mysql\n"
      "statement ok\n"
      "NOR IS THIS\n"
      "\n"
      "onlyif sqlite\n"
      "statement ok\n"
      "INSERT INTO t1 VALUES(4, 'w', 0)\n"
      "\n"
      "skipif mysql\n"
      "skipif oracle\n"
      "query I nosort\n"
      "SELECT count(*) FROM t1\n"
      "----\n"
      "4\n"
      "\n"
      "onlyif oracle\n"
      "halt\n"
      "\n"
      "skipif sqlite\n"
      "halt\n"
      "\n"
      "statement ok\n"
      "DELETE FROM t1\n"
      "\n"
      "onlyif sqlite\n"
      "halt\n"
      "\n"
      "statement ok\n"
      "NOT RUN AFTER HALT\n"
      "\n"
      "query I nosort\n"
      "SELECT 1\n"
      "----\n"
      "2\n");
  EXPECT_TRUE(run.failure_messages().empty()) << ::testing::PrintToString(run.failure_messages());
  // Two setup statements, the INSERT, the count query and the DELETE.
  EXPECT_EQ(run.result.passed, 5u);
  // Two guarded statements and two guarded halts. The halt that takes effect and the records after
  // it are not counted.
  EXPECT_EQ(run.result.skipped, 4u);
}

TEST(SltRunner, ListedDifferencesCountAsSkippedWithTheirReason) {
  const std::string script =
      "query I nosort\n"
      "SELECT a FROM t1 WHERE a = 1\n"
      "----\n"
      "5\n"
      "\n"
      "statement error\n"
      "UPDATE t1 SET b = b\n"
      "\n"
      "query T nosort\n"
      "SELECT b FROM t1 WHERE a = 1\n"
      "----\n"
      "x\n";
  Report run = run_on_sqlite(script,
                          "case.test | line 7 | first reason\n"
                          "other.test | sql UPDATE t1 | for another script\n"
                          "*.test | sql WHERE a = 1 | listed but passing\n");
  EXPECT_EQ(run.failure_messages(), std::vector<std::string>{"12: statement succeeded but should have failed"});
  EXPECT_EQ(run.result.passed, 3u);  // setup and the listed query that passes
  EXPECT_EQ(run.result.failed, 1u);
  EXPECT_EQ(run.result.skipped, 1u);
  // The passing query is listed too but is absent here: an entry takes effect only when its record
  // differs.
  ASSERT_EQ(run.result.deviations.size(), 1u);
  EXPECT_EQ(run.result.deviations[0].line, 7);
  EXPECT_EQ(run.result.deviations[0].reason, "first reason");
  EXPECT_EQ(run.result.deviations[0].message, "expected 1 values [5], got 1 values [1]");
}

}  // namespace
}  // namespace conformance
