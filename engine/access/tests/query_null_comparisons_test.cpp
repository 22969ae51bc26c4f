// Comparisons on columns that hold NULLs, with and without an index on the
// column, and the star of one table of a join.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/access/tests/engine_database.h"
#include "engine/foundation/testing/NativeError.h"

using engine_test::native_error_of;

namespace {

class NullComparisons : public SqlDatabase {};

struct column_type {
  const char* column;  // without its U_ (unindexed) or I_ (indexed) prefix
  const char* type;
  std::vector<std::string> values;  // literals of rows 1..4, ascending; rows 5 and 6 are NULL
};

const column_type kTypes[] = {
    {"D", "DATE", {"'2024-01-10'", "'2024-02-10'", "'2024-03-10'", "'2024-04-10'"}},
    {"T", "TIME", {"'08:00:00'", "'09:30:00'", "'10:00:00'", "'23:59:59'"}},
    {"S", "TIMESTAMP",
     {"'2024-01-10 08:00:00'", "'2024-01-10 09:00:00'", "'2024-02-01 00:00:00'", "'2025-01-01 12:00:00'"}},
    {"I", "INTEGER", {"-5", "0", "3", "400"}},
    {"F", "FLOAT", {"-1.5", "0.25", "2.5", "1000.75"}},
    {"V", "VARCHAR(10)", {"'Anton'", "'Berta'", "'Cäsar'", "'Dora'"}},
};

struct comparison {
  const char* op;
  const char* mirrored;  // the operator with the literal on the left
  std::vector<std::string> rows;  // Nr of the rows compared with the 2nd value
};

const comparison kComparisons[] = {
    {"=", "=", {"2"}},          {"<>", "<>", {"1", "3", "4"}}, {"<", ">", {"1"}},
    {"<=", ">=", {"1", "2"}},   {">", "<", {"3", "4"}},        {">=", "<=", {"2", "3", "4"}},
};

// NULL satisfies no comparison, whatever the type and whether an index or
// a scan answers it.
TEST_P(NullComparisons, NoComparisonTakesANullRow) {
  const std::string T = Name("N");
  std::string columns = "Nr INTEGER";
  for (const column_type& c : kTypes)
    columns += std::string(", U_") + c.column + " " + c.type + ", I_" + c.column + " " + c.type;
  Run("CREATE TABLE " + T + " (" + columns + ")");
  for (const column_type& c : kTypes) Run(std::string("CREATE INDEX ix_") + c.column + " ON " + T + " (I_" + c.column + ")");
  for (int row = 1; row <= 6; ++row) {
    std::string names = "Nr", values = std::to_string(row);
    for (const column_type& c : kTypes) {
      const std::string value = row <= 4 ? c.values[static_cast<size_t>(row - 1)] : "NULL";
      names += std::string(", U_") + c.column + ", I_" + c.column;
      values += ", " + value + ", " + value;
    }
    Run("INSERT INTO " + T + " (" + names + ") VALUES (" + values + ")");
  }
  for (const column_type& c : kTypes)
    for (const char* prefix : {"U_", "I_"})
      for (const comparison& k : kComparisons) {
        const std::string column = prefix + std::string(c.column);
        const std::string& pivot = c.values[1];
        for (const std::string& condition :
             {column + " " + k.op + " " + pivot, pivot + " " + k.mirrored + " " + column}) {
          const std::string sql = "SELECT Nr FROM " + T + " WHERE " + condition + " ORDER BY Nr";
          EXPECT_EQ(Select(sql), k.rows) << sql;
        }
      }
}

INSTANTIATE_TEST_SUITE_P(Engines, NullComparisons, testing::Values(true, false), engine_name);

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
