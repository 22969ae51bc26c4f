#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "engine/sql/expr/VDRAggregates.h"
#include "engine/sql/expr/VDRExpression.h"
#include "engine/sql/expr/VDRSubquery.h"
#include "engine/sql/tests/sql_test_support.h"

namespace {

// The exact type test the planner uses must answer for every node as a
// dynamic_cast does, or a condition would be planned as something else.
template <class Node>
void ExpectSameAnswer(TVDRExprNode& N, const char* Kind, std::map<std::string, int>& Seen) {
  Node* const Cast = dynamic_cast<Node*>(&N);
  EXPECT_EQ(node_cast<Node>(N), Cast) << Kind;
  EXPECT_EQ(node_cast<Node>(static_cast<const TVDRExprNode&>(N)), Cast) << Kind;
  if (Cast) ++Seen[Kind];
}

void Walk(TVDRExprNode& N, std::map<std::string, int>& Seen) {
  ExpectSameAnswer<TVDRExprNodeConst>(N, "const", Seen);
  ExpectSameAnswer<TVDRExprNodeField>(N, "field", Seen);
  ExpectSameAnswer<TVDRExprNodeComparison>(N, "comparison", Seen);
  ExpectSameAnswer<TVDRExprNodeBoolean>(N, "boolean", Seen);
  ExpectSameAnswer<TVDRExprNodeAggregated>(N, "aggregated", Seen);
  ExpectSameAnswer<TVDRExprNodeSubquery>(N, "subquery", Seen);
  for (const TVDRExprNodePtr& Child : N.Children) Walk(*Child, Seen);
}

TEST(NodeCast, AnswersAsADynamicCastForEveryKindOfNode) {
  const std::string Sql =
      "A = 1 AND B LIKE 'x%' AND C BETWEEN 1 AND 2 AND D IS NULL AND NOT (E + 1 > UPPER(F)) AND "
      "CAST(G AS INTEGER) = CASE WHEN H = 1 THEN 1 ELSE 2 END AND I IN (1, 2) AND J <> SUBSTRING(K FROM 1 FOR 2)";
  TVDRLexer L(Sql, nullptr, false);
  L.GetNextCommand();
  TVDRExpression E;
  E.ParseForBooleanExpression(nullptr, L);
  ASSERT_NE(E.Root(), nullptr);
  std::map<std::string, int> Seen;
  Walk(*E.Root(), Seen);

  TVDRLexer Values("SUM(A) + COUNT(*) * MAX(B - 1)", nullptr, false);
  Values.GetNextCommand();
  TVDRExpression Aggregates;
  Aggregates.ParseForValueExpression(nullptr, Values);
  ASSERT_NE(Aggregates.Root(), nullptr);
  Walk(*Aggregates.Root(), Seen);

  TVDRLexer Query("SELECT A FROM T", nullptr, false);
  Query.GetNextCommand();
  TVDRExprNodeSubquery Subquery(Query, nullptr, false, true);
  Walk(Subquery, Seen);
  // Every kind was met, so that each answer above was asked of a node of
  // its own kind as well as of others.
  for (const char* Kind : {"const", "field", "comparison", "boolean", "aggregated", "subquery"})
    EXPECT_GT(Seen[Kind], 0) << Kind;
}

}  // namespace
