// Aggregates over a whole stored table without GROUP BY read the columns
// they need straight from the table's records. Each query is checked against
// its twin with a HAVING that holds for every group, which takes the rows
// one by one through the operators, and against the values themselves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/access/VDRQuery.h"
#include "engine/access/tests/engine_database.h"

namespace {

class WholeTableAggregates : public SqlDatabase {
 protected:
  void SetUp() override {
    EngineDatabase::SetUp();
    w_ = Name("W");
    Run("CREATE TABLE " + w_ +
        " (Nr INTEGER NOT NULL, A INTEGER, F DOUBLE, C CURRENCY, L LARGEINT, S VARCHAR(10), PRIMARY KEY (Nr))");
    Run("CREATE INDEX " + w_ + "A ON " + w_ + " (A)");
    Run("INSERT INTO " + w_ +
        " VALUES (1, 4, 1.5, 2.25, 10, 'b'), (2, NULL, NULL, NULL, NULL, NULL), (3, 4, -0.25, 1.5, -3, 'B'), "
        "(4, 7, 2.5, NULL, 5, 'a'), (5, 1, NULL, 0.75, NULL, 'c'), (6, 7, 2.5, 1.5, 5, NULL)");
  }

  // The query's rows, and the same with every row going through the
  // operators: both must agree.
  Lines Both(const std::string& Query) {
    const Lines Fast = Select(Query);
    EXPECT_EQ(Fast, Select(Query + " HAVING COUNT(*) >= 0")) << Query;
    return Fast;
  }

  // The message of the error the query raises, empty when it raises none.
  std::string ErrorOf(const std::string& Query) {
    try {
      Select(Query);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  double OneDouble(const std::string& Sql) {
    TVDRQuery Query;
    Query.SetDatabaseName(database_name());
    Query.SQL().SetText(Sql);
    Query.Open();
    return Query.Fields()[0].AsFloat();
  }

  std::string w_;
};

TEST_P(WholeTableAggregates, EveryAggregateOfColumnsAgreesWithTheRowByRowPath) {
  const struct {
    std::string Query;
    Lines Expected;
  } cases[] = {
      {"SELECT COUNT(*), SUM(F), SUM(A) FROM " + w_, {"6|6,25|23"}},
      {"SELECT SUM(C), AVG(F), AVG(A), COUNT(F), COUNT(S) FROM " + w_, {"6|1,5625|4,6|4|4"}},
      {"SELECT MIN(S), MAX(S), MIN(F), MAX(C), MIN(L), MAX(L) FROM " + w_, {"a|c|-0,25|2,25|-3|10"}},
      {"SELECT COUNT(DISTINCT A), SUM(DISTINCT F), COUNT(DISTINCT S), SUM(L) FROM " + w_, {"3|3,75|4|17"}},
      // One column read for several aggregates, and aggregates inside an
      // expression.
      {"SELECT SUM(F) * 2, SUM(F) + COUNT(*), MAX(F) - MIN(F) FROM " + w_, {"12,5|12,25|2,75"}},
      // A condition the table answers itself, through an index and without.
      {"SELECT COUNT(*), SUM(F), MIN(S) FROM " + w_ + " WHERE A = 7", {"2|5|a"}},
      {"SELECT COUNT(*), SUM(C), MAX(S) FROM " + w_ + " WHERE F < 2 OR S = 'c'", {"3|4,5|c"}},
      // A condition the operator tests row by row (it holds a subquery).
      {"SELECT COUNT(*), SUM(F) FROM " + w_ + " WHERE A IN (SELECT A FROM " + w_ + " WHERE Nr > 4)", {"3|5"}},
      {"SELECT COUNT(*), SUM(F), MIN(A) FROM " + w_ + " WHERE A > 100", {"0|null|null"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Query);
    EXPECT_EQ(Both(c.Query), c.Expected);
  }
}

// An argument computed from columns of the table reads them from the scanned
// record as well: nulls, integer and float results, a column read by several
// arguments, conditions taken by the table, and groups.
TEST_P(WholeTableAggregates, ComputedArgumentsAgreeWithTheRowByRowPath) {
  const struct {
    std::string Query;
    Lines Expected;
  } cases[] = {
      {"SELECT SUM(A * F), SUM(A * L), SUM(A + Nr), COUNT(A * F) FROM " + w_, {"40|98|42|4"}},
      {"SELECT SUM(A * F), AVG(F * 2), MIN(A - Nr), MAX(F * C) FROM " + w_ + " WHERE A = 7", {"35|5|1|3,75"}},
      {"SELECT SUM(Nr * 2), SUM(DISTINCT A * 2), COUNT(*), MAX(Nr) FROM " + w_ + " WHERE F < 2 OR S = 'c'",
       {"18|10|3|5"}},
      {"SELECT SUM(A * F) * 2 + COUNT(*), MIN(UPPER(S)) FROM " + w_, {"86|A"}},
      {"SELECT SUM(A * F) FROM " + w_ + " WHERE A > 100", {"null"}},
      {"SELECT A, SUM(A * F), COUNT(L + 1) FROM " + w_ + " GROUP BY A", {"null|null|0", "1|null|0", "4|5|2", "7|35|2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Query);
    EXPECT_EQ(Both(c.Query), c.Expected);
  }
  // A type error of the argument is raised as on the row-by-row path.
  const std::string q = "SELECT SUM(S || 'x') FROM " + w_;
  const std::string Refused = ErrorOf(q);
  EXPECT_NE(Refused, "");
  EXPECT_EQ(Refused, ErrorOf(q + " HAVING COUNT(*) >= 0"));
}

// A column outside the aggregates reads the first row of the input once its
// rows are all accumulated.
TEST_P(WholeTableAggregates, HavingReadsAColumnOfTheFirstRow) {
  EXPECT_EQ(Select("SELECT COUNT(*) FROM " + w_ + " HAVING Nr = 1"), Lines{"6"});
  EXPECT_EQ(Select("SELECT COUNT(*) FROM " + w_ + " HAVING Nr = 6"), Lines{});
  EXPECT_EQ(Select("SELECT SUM(A * F) FROM " + w_ + " WHERE A = 7 HAVING Nr = 4"), Lines{"35"});
}

TEST_P(WholeTableAggregates, AnEmptyTableGivesOneRowOfNullsAndZeroCounts) {
  const std::string e = Name("Leer");
  Run("CREATE TABLE " + e + " (Nr INTEGER, F DOUBLE, S VARCHAR(10))");
  EXPECT_EQ(Both("SELECT COUNT(*), SUM(F), AVG(F), MIN(S), COUNT(F) FROM " + e), Lines{"0|null|null|null|0"});
  Run("INSERT INTO " + e + " VALUES (1, NULL, NULL)");
  EXPECT_EQ(Both("SELECT COUNT(*), SUM(F), AVG(F), MIN(S), COUNT(F) FROM " + e), Lines{"1|null|null|null|0"});
}

// The sum rounds as the general addition of two values does (in extended
// precision, then to the column's type): these two values give another
// last bit when added as doubles directly.
TEST_P(WholeTableAggregates, SumRoundsAsTheAdditionOfTwoValues) {
  const std::string r = Name("R");
  const std::string a = "100.22708319194859";
  const std::string b = "7.1067629533610553e-15";
  Run("CREATE TABLE " + r + " (Nr INTEGER, F DOUBLE, G DOUBLE)");
  Run("INSERT INTO " + r + " VALUES (1, " + a + ", " + b + ")");
  const double Added = OneDouble("SELECT F + G FROM " + r);
  Run("INSERT INTO " + r + " VALUES (2, " + b + ", NULL)");
  EXPECT_EQ(OneDouble("SELECT SUM(F) FROM " + r), Added);
  EXPECT_EQ(OneDouble("SELECT SUM(F) FROM " + r + " HAVING COUNT(*) > 0"), Added);
}

TEST_P(WholeTableAggregates, AnIntegerSumThatOverflowsIsRefused) {
  const std::string o = Name("O");
  Run("CREATE TABLE " + o + " (Nr INTEGER, L LARGEINT)");
  Run("INSERT INTO " + o + " VALUES (1, 9223372036854775000), (2, 900)");
  EXPECT_ANY_THROW(Select("SELECT SUM(L) FROM " + o));
  EXPECT_ANY_THROW(Select("SELECT SUM(L) FROM " + o + " HAVING COUNT(*) > 0"));
  EXPECT_EQ(Both("SELECT MAX(L), COUNT(L) FROM " + o), Lines{"9223372036854775000|2"});
}

// Rows added, changed and deleted in the session's open transaction count,
// and no longer once it is rolled back.
TEST_P(WholeTableAggregates, ChangesOfTheOpenTransactionAreSeen) {
  if (!GetParam()) GTEST_SKIP() << "the in-memory database has no transactions";
  const std::string q = "SELECT COUNT(*), SUM(F), MAX(S), COUNT(A) FROM " + w_;
  const Lines Before = Both(q);
  EXPECT_EQ(Before, Lines{"6|6,25|c|5"});
  database_->StartTransaction();
  Run("INSERT INTO " + w_ + " (Nr, A, F, S) VALUES (7, 2, 10, 'z')");
  Run("UPDATE " + w_ + " SET F = 1 WHERE Nr = 1");
  Run("DELETE FROM " + w_ + " WHERE Nr = 4 OR Nr = 2");
  EXPECT_EQ(Both(q), Lines{"5|13,25|z|5"});
  database_->Rollback();
  EXPECT_EQ(Both(q), Before);
}

TEST_P(WholeTableAggregates, ChangesBetweenStatementsAreSeen) {
  const std::string q = "SELECT COUNT(*), SUM(F), MIN(S) FROM " + w_;
  Run("DELETE FROM " + w_ + " WHERE S = 'a'");
  EXPECT_EQ(Both(q), Lines{"5|3,75|b"});
  Run("UPDATE " + w_ + " SET F = F + 1, S = 'A' WHERE Nr = 3");
  EXPECT_EQ(Both(q), Lines{"5|4,75|A"});
}

// Statements of one shape on one query take turns between a group with
// values, one of nulls, none at all and one HAVING drops: each shows its
// own row alone, nothing of the one before.
TEST_P(WholeTableAggregates, StatementsOfOneShapeOnOneQueryShowEachTheirOwnRow) {
  TVDRQuery Query;
  Query.SetDatabaseName(database_name());
  const auto Rows = [&](const std::string& Sql) {
    Query.Close();
    Query.SQL().SetText(Sql);
    Query.Open();
    return RowsOf(Query);
  };
  const struct {
    const char* Where;
    Lines Expected;
  } cases[] = {
      {"A = 4", {"1,5|2|10"}},
      {"A = 1", {"null|1|null"}},
      {"A = 7", {"2,5|2|5"}},
      {"A = 9", {"null|0|null"}},
      {"A = 4 HAVING COUNT(*) > 1", {"1,5|2|10"}},
      {"A = 1 HAVING COUNT(*) > 1", {}},
      {"A = 4", {"1,5|2|10"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Where);
    EXPECT_EQ(Rows("SELECT MAX(F), COUNT(*), MAX(L) FROM " + w_ + " WHERE " + c.Where), c.Expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, WholeTableAggregates, testing::Values(true, false), engine_name);

}  // namespace
