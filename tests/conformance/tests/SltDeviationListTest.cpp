/*
 * Feeds small deviation lists as text to SltDeviationList::parse and checks which entry, if any,
 * find returns for a script path and record. An entry has a script pattern, a selector by line or
 * SQL text, and a reason. Malformed entries must throw an SltError that names the list and its
 * line.
 */
#include "tests/conformance/SltDeviationList.h"

#include <gtest/gtest.h>

namespace conformance {
namespace {

// Only line and sql are filled in, so a match in these tests rests on the path and these two
// fields.
Record record_at(int line, const std::string& sql) {
  Record record;
  record.line = line;
  record.sql = sql;
  return record;
}

TEST(SltDeviationList, SelectsRecordsByScriptAndLineOrSqlText) {
  auto list = SltDeviationList::parse(
      "# comment\n"
      "\n"
      "select1.test | line 12 | one record\n"
      "  evidence/*.test | sql IN () | empty lists are not SQL here  \n"
      "* | sql a | b | reason keeps its bars\n",
      "list");
  // Five lines give three entries, as the comment and the blank line produce none.
  ASSERT_EQ(list.entries().size(), 3u);
  EXPECT_EQ(list.entries()[1].list_line, 4);
  EXPECT_EQ(list.entries()[1].reason, "empty lists are not SQL here");
  // Only the first two bars split an entry, so an SQL text cannot contain a bar while a reason
  // can.
  EXPECT_EQ(list.entries()[2].sql_part, "a");
  EXPECT_EQ(list.entries()[2].reason, "b | reason keeps its bars");

  struct Case {
    const char* path;
    int line;
    const char* sql;
    const char* reason;  // nullptr: not selected
  };
  const Case cases[] = {
      {"/x/sqllogictest/select1.test", 12, "SELECT 1", "one record"},
      {"select1.test", 12, "SELECT 1", "one record"},
      {"/x/select1.test", 13, "SELECT 1", nullptr},
      {"/x/myselect1.test", 12, "SELECT 1", nullptr},  // patterns match whole path parts
      {"/x/evidence/in1.test", 40, "SELECT 1 IN ()", "empty lists are not SQL here"},
      {"/x/in1.test", 40, "SELECT 1 IN ()", nullptr},
      {"/x/evidence/in1.test", 40, "SELECT 1 IN (2)", nullptr},
      {"/x/other.test", 1, "SELECT a", "b | reason keeps its bars"},
      {"/x/other.test", 1, "SELECT b", nullptr},
  };
  for (const Case& c : cases) {
    // The reasons differ between entries, so comparing them below also shows which entry was
    // selected.
    const Deviation* found = list.find(c.path, record_at(c.line, c.sql));
    if (c.reason == nullptr) {
      EXPECT_EQ(found, nullptr) << c.path << ":" << c.line;
    } else {
      ASSERT_NE(found, nullptr) << c.path << ":" << c.line;
      EXPECT_EQ(found->reason, c.reason);
    }
  }
}

TEST(SltDeviationList, RejectsEntriesWithoutSelectorOrReason) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"select1.test | line 12", "list:2: expected '<script pattern> | <selector> | <reason>'"},
      {"select1.test | line 12 |", "list:2: expected '<script pattern> | <selector> | <reason>'"},
      {"select1.test | line 12 |    ", "list:2: expected '<script pattern> | <selector> | <reason>'"},
      {"select1.test | line 12 | \t", "list:2: expected '<script pattern> | <selector> | <reason>'"},
      {" | line 12 | why", "list:2: expected '<script pattern> | <selector> | <reason>'"},
      {"x | line twelve | why", "list:2: 'line' needs a positive line number"},
      {"x | line 0 | why", "list:2: 'line' needs a positive line number"},
      {"x | sql    | why", "list:2: selector must be 'line N' or 'sql TEXT'"},
      {"x | row 3 | why", "list:2: selector must be 'line N' or 'sql TEXT'"},
  };
  for (const Case& c : cases) {
    try {
      SltDeviationList::parse(std::string("# header\n") + c.line + "\n", "list");
      ADD_FAILURE() << "accepted: " << c.line;
    } catch (const SltError& e) {
      EXPECT_EQ(e.code(), SltErrorCode::DeviationSyntax);
      EXPECT_EQ(std::string(e.what()), c.message) << c.line;
    }
  }
}

}  // namespace
}  // namespace conformance
