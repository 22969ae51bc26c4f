// SELECTs nested in expressions: scalar values, the row checks, and the
// EXISTS, IN and ANY/ALL answers of the subquery node.

#include <gtest/gtest.h>

#include "engine/sql/expr/VDRSubquery.h"
#include "engine/sql/statements/VDRSQLProcessor.h"
#include "engine/sql/tests/ao_test_support.h"

namespace {

// Runs SELECTs with nested queries against small test tables, first as whole statements and then
// directly on the subquery node. The statement cases compare rows or an error code. The node cases
// check membership and ANY/ALL answers, and count table opens to show that a query which doesn't
// depend on an enclosing row isn't run again.
TEST(Subqueries, ScalarValuesAndRowChecks) {
  struct row {
    const char* Sql;
    // One string per expected row, in result order, with columns joined by a bar and null shown as
    // <null>.
    std::vector<std::string> Rows;
    int32_t Code;
  };
  // A scalar subquery without a row gives null in the select list (NR = 7) but error 20249 as a
  // comparison operand in WHERE. Several rows give 20247, two columns 20246.
  const std::vector<row> Rows = {
      {"SELECT NAME FROM ARTIKEL WHERE NR = (SELECT NR FROM LAGER WHERE MENGE = 5)", {"Scheibe"}, 0},
      {"SELECT NR, (SELECT MENGE FROM LAGER WHERE NR = 9) AS M FROM ARTIKEL WHERE NR = 1", {"1|1"}, 0},
      {"SELECT NR, (SELECT MENGE FROM LAGER WHERE NR = 7) AS M FROM ARTIKEL WHERE NR = 1", {"1|<null>"}, 0},
      {"SELECT NAME FROM ARTIKEL WHERE NR = (SELECT NR FROM LAGER WHERE MENGE > 1000)", {}, 20249},
      // Correlated: run again for each row of the enclosing query.
      {"SELECT A.NR FROM ARTIKEL A WHERE EXISTS (SELECT NR FROM LAGER L WHERE L.NR = A.NR) ORDER BY 1", {"1", "2"}, 0},
      {"SELECT NR, (SELECT SUM(MENGE) FROM LAGER L WHERE L.NR = A.NR) AS S FROM ARTIKEL A ORDER BY NR",
       {"1|120", "2|5", "3|<null>", "4|<null>"}, 0},
      {"SELECT A.NR FROM ARTIKEL A WHERE A.NR IN (SELECT NR FROM LAGER L WHERE L.MENGE > A.NR * 10)", {"1"}, 0},
      {"SELECT NR FROM ARTIKEL WHERE EXISTS (SELECT NR FROM LAGER WHERE NR = 9) ORDER BY NR", {"1", "2", "3", "4"}, 0},
      {"SELECT NR FROM ARTIKEL WHERE NR IN (SELECT NR FROM LAGER) ORDER BY NR", {"1", "2"}, 0},
      {"SELECT NR FROM ARTIKEL WHERE NR NOT IN (SELECT NR FROM LAGER) ORDER BY NR", {"3", "4"}, 0},
      {"SELECT NR FROM ARTIKEL WHERE NOT EXISTS (SELECT NR FROM LAGER WHERE NR = 5)", {"3", "1", "2", "4"}, 0},
      {"SELECT NR FROM ARTIKEL WHERE NR > ALL (SELECT NR FROM LAGER WHERE NR < 3) ORDER BY NR", {"3", "4"}, 0},
      {"SELECT NAME FROM ARTIKEL WHERE NR = (SELECT NR FROM LAGER)", {}, 20247},
      {"SELECT NAME FROM ARTIKEL WHERE NR = (SELECT NR, MENGE FROM LAGER WHERE MENGE = 5)", {}, 20246},
  };
  for (const row& R : Rows) {
    // Fresh tables and a new processor for each case keep a failed statement from affecting the
    // next one.
    aotest::test_tables Db;
    TVDRSQLProcessor P(Db);
    P.PrepareStatement(R.Sql);
    // Stays null when OpenQuery throws, which the check before reading rows relies on.
    TVDRAO* Result = nullptr;
    // Only OpenQuery is wrapped, so an error raised while preparing would escape the loop instead
    // of being compared with Code.
    EXPECT_EQ(sqltest::ErrorOf([&] { Result = P.OpenQuery(); }).first, R.Code) << R.Sql;
    if (R.Code == 0 && Result) {
      EXPECT_EQ(aotest::Rows(*Result), R.Rows) << R.Sql;
    }
  }
}

TEST(Subqueries, ExistsInAndQuantifiedComparisons) {
  aotest::test_tables Db;
  // The node is built from a reference to the lexer, so both are returned together and live
  // equally long.
  const auto Node = [&](const std::string& Sql) {
    auto Lexer = std::make_shared<TVDRLexer>(Sql, nullptr, false);
    Lexer->GetNextCommand();
    auto N = std::make_shared<TVDRExprNodeSubquery>(*Lexer, &Db, false, true);
    return std::make_pair(Lexer, N);
  };
  const auto Int = [](int32_t V) {
    TVDRVariant X;
    X.SetAsInteger(V);
    return X;
  };
  auto [L1, Stock] = Node("SELECT NR FROM LAGER");  // 1, 2, 1, 9
  auto [L2, None] = Node("SELECT NR FROM LAGER WHERE MENGE > 1000");
  EXPECT_TRUE(Stock->Exists());
  EXPECT_FALSE(None->Exists());
  const auto Opens = [&] { return std::count(Db.Opened.begin(), Db.Opened.end(), ":LAGER"); };
  // Taken after both nodes have answered Exists, so their first runs are already in the baseline.
  const auto OpenedAfterFirstRun = Opens();
  struct in_row {
    int32_t Value;
    bool In;
  };
  // The value 1 is asked twice to cover a repeated lookup on the same node.
  for (const in_row& R : {in_row{1, true}, in_row{1, true}, in_row{3, false}, in_row{9, true}})
    EXPECT_EQ(Stock->IsValueIn(Int(R.Value)), R.In) << R.Value;
  EXPECT_FALSE(Stock->IsValueIn(TVDRVariant(bftSignedInt32)));
  struct quantified_row {
    TVDRDataOperator Op;
    TVDRQuantifier Q;
    int32_t Value;
    // Expected answers for the two nodes; the empty one is false under ALL as well as ANY.
    bool Stock, None;
  };
  // Against 1, 2, 1, 9: 10 exceeds all, but 9 doesn't exceed itself; 2 exceeds some value, 1 none.
  for (const quantified_row& R :
       {quantified_row{doGT, qALL, 10, true, false}, quantified_row{doGT, qALL, 9, false, false},
        quantified_row{doGT, qANY, 2, true, false}, quantified_row{doGT, qANY, 1, false, false},
        quantified_row{doEQ, qANY, 9, true, false}, quantified_row{doNE, qALL, 3, true, false},
        quantified_row{doLE, qALL, 1, true, false}, quantified_row{doLT, qANY, 8, true, false}, quantified_row{doLT, qANY, 9, false, false}}) {
    EXPECT_EQ(Stock->QuantifiedCompare(R.Op, R.Q, Int(R.Value)), R.Stock)
        << GetOperatorName(R.Op) << (R.Q == qALL ? " ALL " : " ANY ") << R.Value;
    EXPECT_EQ(None->QuantifiedCompare(R.Op, R.Q, Int(R.Value)), R.None);
  }
  // An uncorrelated query runs once, however often it is asked.
  EXPECT_EQ(Opens(), OpenedAfterFirstRun);
}

}  // namespace
