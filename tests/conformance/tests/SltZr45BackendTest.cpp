/*
 * Checks the zr45 backend in two parts. The first compares the text that zr45_dialect_sql makes of
 * a statement, where only column types in CREATE TABLE may change. The second runs SQL through
 * SltZr45Backend once with file storage and once in memory, looking at typed values, errors and
 * the empty start of each new backend.
 */
#include "tests/conformance/SltZr45Backend.h"

#include <gtest/gtest.h>

namespace conformance {
namespace {

TEST(Zr45DialectSql, RenamesOnlyColumnTypesOfCreateTable) {
  struct Case {
    const char* sql;
    const char* expected;
  };
  // Type words are matched whole and in either case, so integers and interval stay as they are.
  // Quoted names and string literals are left alone, also when a literal contains a doubled quote.
  // VARCHAR gains a length only if it has none, even when a space stands before the parenthesis.
  // Other statements must come back unchanged.
  const Case cases[] = {
      {"CREATE TABLE t1(a INTEGER, b int, c TEXT, d REAL, e FLOAT)",
       "CREATE TABLE t1(a LARGEINT, b LARGEINT, c VARCHAR(250), d DOUBLE, e FLOAT)"},
      {"  create\n table t2( x INTEGER, y VARCHAR(8) )", "  create\n table t2( x LARGEINT, y VARCHAR(8) )"},
      {"CREATE TABLE t3(y VARCHAR, z VARCHAR (4))", "CREATE TABLE t3(y VARCHAR(250), z VARCHAR (4))"},
      {"CREATE TABLE t4(pk INTEGER PRIMARY KEY, \"text\" TEXT DEFAULT 'int text')",
       "CREATE TABLE t4(pk LARGEINT PRIMARY KEY, \"text\" VARCHAR(250) DEFAULT 'int text')"},
      {"CREATE TABLE t5(a TEXT DEFAULT 'it''s TEXT')", "CREATE TABLE t5(a VARCHAR(250) DEFAULT 'it''s TEXT')"},
      {"CREATE TABLE integers(interval INTEGER)", "CREATE TABLE integers(interval LARGEINT)"},
      {"SELECT text, int FROM t1 WHERE c = 'TEXT'", "SELECT text, int FROM t1 WHERE c = 'TEXT'"},
      {"CREATE INDEX text ON t1(int)", "CREATE INDEX text ON t1(int)"},
      {"INSERT INTO t1 VALUES(1, 'INTEGER')", "INSERT INTO t1 VALUES(1, 'INTEGER')"},
  };
  for (const Case& c : cases) EXPECT_EQ(zr45_dialect_sql(c.sql), c.expected) << c.sql;
}

// Carries no state of its own; it only supplies the storage kind, so each TEST_P below builds its
// own backend.
class Zr45Backend : public testing::TestWithParam<SltZr45Backend::Storage> {};

TEST_P(Zr45Backend, RunsStatementsAndHandsOverTypedValues) {
  SltZr45Backend backend(GetParam());
  EXPECT_EQ(backend.name(), "zr45");
  // 5000000000 does not fit in 32 bits, so the INTEGER column has to hold 64-bit values.
  for (const char* sql : {"CREATE TABLE t1(a INTEGER, b TEXT, c FLOAT)", "INSERT INTO t1 VALUES(5000000000, 'abc', 2.5)",
                          "INSERT INTO t1 VALUES(NULL, NULL, NULL)"}) {
    SltOutcome outcome = backend.execute(sql);
    // The message is evaluated only when the check fails, which is when error holds a value to
    // dereference.
    EXPECT_FALSE(outcome.error) << sql << ": " << *outcome.error;
  }
  SltOutcome outcome = backend.query("SELECT a, b, c FROM t1 ORDER BY a DESC");
  ASSERT_FALSE(outcome.error) << *outcome.error;
  EXPECT_EQ(outcome.column_count, 3u);
  // A NULL arrives as std::monostate whatever its column type, and descending order puts that row
  // last.
  const std::vector<Row> expected = {{std::int64_t{5000000000}, std::string("abc"), 2.5},
                                     {std::monostate{}, std::monostate{}, std::monostate{}}};
  EXPECT_EQ(outcome.rows, expected);
}

TEST_P(Zr45Backend, RefusedSqlIsAnErrorWithoutRows) {
  SltZr45Backend backend(GetParam());
  ASSERT_FALSE(backend.execute("CREATE TABLE t1(a INTEGER)").error);
  // In turn an unknown table, a syntax error, and two values for a table with one column.
  for (const char* sql : {"SELECT a FROM missing", "SELECT FROM", "INSERT INTO t1 VALUES('x', 'y')"}) {
    SltOutcome outcome = backend.query(sql);
    EXPECT_TRUE(outcome.error) << sql;
    EXPECT_TRUE(outcome.rows.empty()) << sql;
  }
  // The table from the start of the test still exists, so creating it again must be refused.
  EXPECT_TRUE(backend.execute("CREATE TABLE t1(a INTEGER)").error);
}

// Every script starts on an empty database, also in memory.
TEST_P(Zr45Backend, NextBackendStartsEmpty) {
  {
    // The inner block destroys this backend before the second one is built, so the two never exist
    // together.
    SltZr45Backend first(GetParam());
    ASSERT_FALSE(first.execute("CREATE TABLE t1(a INTEGER)").error);
    ASSERT_FALSE(first.execute("CREATE TABLE t2(a INTEGER)").error);
  }
  SltZr45Backend second(GetParam());
  // Creating the same names succeeds only if neither table was left behind.
  EXPECT_FALSE(second.execute("CREATE TABLE t1(a INTEGER)").error);
  EXPECT_FALSE(second.execute("CREATE TABLE t2(a INTEGER)").error);
}

INSTANTIATE_TEST_SUITE_P(Storage, Zr45Backend,
                         testing::Values(SltZr45Backend::Storage::File, SltZr45Backend::Storage::Memory),
                         [](const testing::TestParamInfo<SltZr45Backend::Storage>& info) {
                           // GoogleTest appends this to the test names, so it must be unique and
                           // free of spaces and punctuation.
                           return info.param == SltZr45Backend::Storage::File ? "File" : "Memory";
                         });

}  // namespace
}  // namespace conformance
