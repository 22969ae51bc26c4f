// The star of one table of a join. (How comparisons treat NULLs is the
// dialect's: tests/conformance checks it on a file and in MEMORY.)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/access/tests/engine_database.h"
#include "engine/foundation/testing/NativeError.h"

using engine_test::native_error_of;

namespace {

class TableStar : public SqlDatabase {
 protected:
  std::vector<std::string> Columns(const std::string& Sql) {
    TVDRQuery Query;
    Query.SetDatabaseName(database_name());
    Query.SQL().SetText(Sql);
    Query.Open();
    std::vector<std::string> names;
    for (int k = 0; k < Query.FieldCount(); ++k) names.push_back(Query.Fields()[k].FieldName());
    return names;
  }
};

// A correlation name's star gives that table's columns, alone or in a list.
TEST_P(TableStar, ACorrelationNamesStarGivesItsTablesColumns) {
  const std::string T = Name("T"), U = Name("U");
  Run("CREATE TABLE " + T + " (Nr INTEGER, Name VARCHAR(10))");
  Run("CREATE TABLE " + U + " (Nr INTEGER, Ort VARCHAR(10), Plz INTEGER)");
  Run("INSERT INTO " + T + " VALUES (1, 'eins'), (2, 'zwei'), (3, 'drei')");
  Run("INSERT INTO " + U + " VALUES (1, 'Bonn', 53111), (3, 'Kiel', 24103)");
  const std::string join = " FROM " + T + " A JOIN " + U + " B ON A.Nr = B.Nr ORDER BY A.Nr";
  struct row {
    std::string sql;
    std::vector<std::string> columns;
    std::vector<std::string> rows;
  };
  const row rows[] = {
      {"SELECT A.*" + join, {"Nr", "Name"}, {"1|eins", "3|drei"}},
      {"SELECT B.*" + join, {"Nr", "Ort", "Plz"}, {"1|Bonn|53111", "3|Kiel|24103"}},
      {"SELECT B.Ort, A.*" + join, {"Ort", "Nr", "Name"}, {"Bonn|1|eins", "Kiel|3|drei"}},
      {"SELECT a.* FROM " + T + " a WHERE a.Nr > 1 ORDER BY a.Nr", {"Nr", "Name"}, {"2|zwei", "3|drei"}},
  };
  for (const row& r : rows) {
    EXPECT_EQ(Columns(r.sql), r.columns) << r.sql;
    EXPECT_EQ(Select(r.sql), r.rows) << r.sql;
  }
  // A star after a name the statement does not know, or one that goes on
  // as an expression, is still refused.
  EXPECT_NE(native_error_of([&] { Select("SELECT C.*" + join); }), 0);
  EXPECT_NE(native_error_of([&] { Select("SELECT A.* + 1" + join); }), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, TableStar, testing::Values(true, false), engine_name);

}  // namespace
