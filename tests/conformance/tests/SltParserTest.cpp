/*
 * Parses sqllogictest scripts held in strings and compares the resulting records field by field
 * with what the text says. One long script covers the valid record kinds; shorter ones cover line
 * endings, values that resemble a hash line, and syntax errors. Errors arrive as SltError, with a
 * code and a message that starts with the script name and line.
 */
#include "tests/conformance/SltParser.h"

#include <gtest/gtest.h>

namespace conformance {
namespace {

// The records are checked by position, so adding one to the script shifts the indexes and line
// numbers used below.
TEST(SltParser, ReadsEveryRecordKindWithItsFields) {
  const std::string script =
      "hash-threshold 8\n"
      "\n"
      "# a comment between records\n"
      "statement ok\n"
      "CREATE TABLE t1(a INTEGER,\n"
      "  b TEXT)\n"
      "\n"
      "skipif mysql # trailing words are a comment\n"
      "onlyif sqlite\n"
      "statement error\n"
      "DROP TABLE nope\n"
      "\n"
      "query ITR rowsort label-7\n"
      "SELECT a, b, 1.5\n"
      "FROM t1\n"
      "----\n"
      "1\n"
      "# not a comment among values\n"
      "NULL\n"
      "\n"
      "query I valuesort\n"
      "SELECT a FROM t1\n"
      "----\n"
      "30 values hashing to 3c13dee48d9356ae19af2515e05e6b54\n"
      "\n"
      "query T\n"
      "SELECT b FROM t1 WHERE 0\n"
      "----\n"
      "\n"
      "halt\n";
  auto records = SltParser::parse(script, "inline");
  // Comments, blank lines and guards are not records of their own: the threshold, three queries,
  // two statements and the halt make seven.
  ASSERT_EQ(records.size(), 7u);

  EXPECT_EQ(records[0].kind, RecordKind::HashThreshold);
  EXPECT_EQ(records[0].hash_threshold, 8);

  EXPECT_EQ(records[1].kind, RecordKind::Statement);
  EXPECT_FALSE(records[1].expect_error);
  // SQL over several lines keeps its line break and indentation.
  EXPECT_EQ(records[1].sql, "CREATE TABLE t1(a INTEGER,\n  b TEXT)");
  // The line is that of the record's header, counted from 1 with blank and comment lines included.
  EXPECT_EQ(records[1].line, 4);

  const Record& guarded = records[2];
  EXPECT_TRUE(guarded.expect_error);
  // Guards gather in script order on the record that follows them, and the words after the engine
  // name are dropped.
  ASSERT_EQ(guarded.conditions.size(), 2u);
  EXPECT_FALSE(guarded.conditions[0].only_if);
  EXPECT_EQ(guarded.conditions[0].engine, "mysql");
  EXPECT_TRUE(guarded.conditions[1].only_if);
  EXPECT_EQ(guarded.conditions[1].engine, "sqlite");
  EXPECT_EQ(guarded.line, 10);

  const Record& query = records[3];
  EXPECT_EQ(query.kind, RecordKind::Query);
  EXPECT_EQ(query.types, "ITR");
  EXPECT_EQ(query.sort, SortMode::Rows);
  EXPECT_EQ(query.label, "label-7");
  EXPECT_EQ(query.sql, "SELECT a, b, 1.5\nFROM t1");
  EXPECT_FALSE(query.expect_hash);
  // After the ---- line a leading # no longer starts a comment, so the text is kept as a value.
  EXPECT_EQ(query.expected, (std::vector<std::string>{"1", "# not a comment among values", "NULL"}));

  EXPECT_EQ(records[4].sort, SortMode::Values);
  EXPECT_TRUE(records[4].expect_hash);
  // A hash line is split into count and digest and leaves the list of values empty.
  EXPECT_EQ(records[4].hashed_count, 30u);
  EXPECT_EQ(records[4].hash, "3c13dee48d9356ae19af2515e05e6b54");
  EXPECT_TRUE(records[4].expected.empty());

  EXPECT_EQ(records[5].sort, SortMode::None);
  // A ---- line followed directly by a blank line means that no values are expected, and a missing
  // sort word means no sorting.
  EXPECT_TRUE(records[5].expected.empty());

  EXPECT_EQ(records[6].kind, RecordKind::Halt);
}

// The third line holds two spaces and a carriage return and must still end the first record.
// Otherwise the query header would become part of its SQL.
TEST(SltParser, CarriageReturnsAndBlankLinesWithSpacesSeparateLikeNewlines) {
  auto records = SltParser::parse("statement ok\r\nSELECT 1\r\n  \r\nquery I nosort\r\nSELECT 1\r\n----\r\n1\r\n", "crlf");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].sql, "SELECT 1");
  EXPECT_EQ(records[1].expected, std::vector<std::string>{"1"});
}

TEST(SltParser, HashLookalikesStayPlainValues) {
  // A hash line needs a number, the fixed words and exactly 32 hex digits. Each line here breaks
  // one of these demands.
  const char* const lookalikes[] = {
      "3 values hashing to xyz",                                 // not hex
      "3 values hashing to 3c13dee48d9356ae19af2515e05e6b5",     // 31 digits
      "many values hashing to 3c13dee48d9356ae19af2515e05e6b54",  // no count
  };
  for (const char* line : lookalikes) {
    auto records = SltParser::parse(std::string("query T\nSELECT 1\n----\n") + line + "\n", "inline");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].expect_hash) << line;
    EXPECT_EQ(records[0].expected, std::vector<std::string>{line});
  }
}

TEST(SltParser, RejectsMalformedRecordsNamingTheLine) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"statement maybe\nSELECT 1\n", "inline:1: statement needs 'ok' or 'error'"},
      {"statement ok\n", "inline:1: record without SQL"},
      {"statement ok\nSELECT 1\n----\n1\n", "inline:1: statement with a result section"},
      {"\nquery X\nSELECT 1\n", "inline:2: query needs column types of I, R and T"},
      {"query\nSELECT 1\n", "inline:1: query needs column types of I, R and T"},
      {"query I shuffled\nSELECT 1\n", "inline:1: unknown sort mode 'shuffled'"},
      {"query I\n----\n1\n", "inline:1: record without SQL"},
      {"skipif sqlite\n", "inline:1: guard without a record"},
      {"onlyif\nstatement ok\nSELECT 1\n", "inline:1: guard without engine name"},
      {"hash-threshold lots\n", "inline:1: hash-threshold needs a non-negative number"},
      {"hash-threshold -1\n", "inline:1: hash-threshold needs a non-negative number"},
      {"select 1\n", "inline:1: unknown record 'select'"},
  };
  for (const Case& c : cases) {
    try {
      SltParser::parse(c.script, "inline");
      // Reached only if parse did not throw. ADD_FAILURE lets the remaining cases run.
      ADD_FAILURE() << "accepted: " << c.script;
    } catch (const SltError& e) {
      EXPECT_EQ(e.code(), SltErrorCode::ScriptSyntax);
      EXPECT_EQ(std::string(e.what()), c.message) << c.script;
    }
  }
}

TEST(SltParser, MissingFileIsAReadError) {
  try {
    SltParser::parse_file("no-such-dir/no-such-script.test");
    FAIL() << "no error";
  } catch (const SltError& e) {
    EXPECT_EQ(e.code(), SltErrorCode::CannotRead);
    // Only the file name is looked for, so the rest of the message may change freely.
    EXPECT_NE(std::string(e.what()).find("no-such-script.test"), std::string::npos);
  }
}

}  // namespace
}  // namespace conformance
