// Expression tree operations the planner uses: conjuncts and-ed between
// trees, shape tests and the fit of an expression to a grouped query.

#include <gtest/gtest.h>

#include "engine/sql/expr/VDRAggregates.h"
#include "engine/sql/expr/VDRExprPlanning.h"
#include "engine/sql/tests/sql_test_support.h"
#include "platform/rtl/DateTime.h"

namespace {

// No table or cursor stands behind the parsed text, so column names such as a or T.NAME need not
// exist anywhere. The lexer must be moved to its first command before either parse call. Boolean
// picks the entry point: conditions by default, plain values such as "1 + 2" when false.
std::unique_ptr<TVDRExpression> Parse(const std::string& Sql, bool Boolean = true) {
  TVDRLexer L(Sql, nullptr, false);
  L.GetNextCommand();
  auto E = std::make_unique<TVDRExpression>();
  if (Boolean) E->ParseForBooleanExpression(nullptr, L);
  else E->ParseForValueExpression(nullptr, L);
  return E;
}

// Operator names of the root and its direct children, "AND(=,>)".
std::string Shape(const TVDRExpression& E) {
  // An empty tree gives "". Only an AND root is opened up, and only one level deep, so a nested
  // AND would show as "AND(AND,<)" and fail a test that expects a flat list.
  const TVDRExprNode* Root = E.Root();
  if (!Root) return "";
  std::string S = GetOperatorName(Root->Operator);
  if (Root->Operator != doAND) return S;
  S += "(";
  for (int32_t k = 0; k < Root->ChildCount(); ++k) S += (k ? "," : "") + GetOperatorName(Root->Child(k).Operator);
  return S + ")";
}

TEST(ExpressionPlanning, AndingTreesKeepsOneFlatConjunction) {
  struct row {
    const char* Into;
    const char* Other;
    std::string Shape;
  };
  // The two empty cases differ: an empty target takes over the other root as it is ("="), while an
  // empty source still leaves the target's single comparison wrapped in an AND with one child.
  for (const row& R : {row{"", "a = 1", "="}, row{"a = 1", "", "AND(=)"}, row{"a = 1", "b > 2", "AND(=,>)"},
                       row{"a = 1 AND b > 2", "c < 3 AND d <> 4", "AND(=,>,<,<>)"},
                       row{"a = 1 OR b = 2", "c < 3", "AND(OR,<)"}}) {
    auto Into = *R.Into ? Parse(R.Into) : std::make_unique<TVDRExpression>();
    auto Other = *R.Other ? Parse(R.Other) : std::make_unique<TVDRExpression>();
    AddAndMoveNodesFromExpression(*Into, *Other);
    EXPECT_EQ(Shape(*Into), R.Shape) << R.Into << " + " << R.Other;
    // The nodes are moved, not copied, so the source must end without a root.
    EXPECT_EQ(Other->Root(), nullptr);
  }
}

TEST(ExpressionPlanning, DetachedConjunctsComeBackAsLastChild) {
  auto E = Parse("a = 1 AND b > 2 AND c < 3");
  TVDRExprNode* First = &E->Root()->Child(0);
  TVDRExprNodePtr Taken = vdr::detach_node(*E, First);
  ASSERT_EQ(Taken.get(), First);
  EXPECT_EQ(Shape(*E), "AND(>,<)");
  // First still points to a living node, owned by Taken, but it is no longer in this tree, so a
  // second detach gives null.
  EXPECT_EQ(vdr::detach_node(*E, First), nullptr);
  AddNode(*E, std::move(Taken));
  EXPECT_EQ(Shape(*E), "AND(>,<,=)");

  auto Single = Parse("a = 1");
  TVDRExprNode* Root = Single->Root();
  // Taking the root itself empties the tree; adding it back makes the same node the root again,
  // with no AND around it.
  Taken = vdr::detach_node(*Single, Root);
  EXPECT_TRUE(IsEmpty(*Single));
  AddNode(*Single, std::move(Taken));
  EXPECT_EQ(Single->Root(), Root);
}

TEST(ExpressionPlanning, ShapeTests) {
  struct row {
    const char* Sql;
    bool Field, FieldsExpression;
  };
  // A bare column is both; one column inside a larger expression is enough for the second test,
  // and "1 + 2" has none.
  for (const row& R : {row{"T.NAME", true, true}, row{"NAME || 'x'", false, true}, row{"1 + 2", false, false},
                       row{"UPPER(NAME)", false, true}}) {
    auto E = Parse(R.Sql, false);
    EXPECT_EQ(IsField(*E), R.Field) << R.Sql;
    EXPECT_EQ(IsFieldsExpression(*E), R.FieldsExpression) << R.Sql;
    EXPECT_FALSE(IsEmpty(*E)) << R.Sql;
  }
  std::string Table, Field;
  GetFieldInfo(*Parse("T.NAME", false), Table, Field);
  EXPECT_EQ(Table + "." + Field, "T.NAME");
  EXPECT_EQ(sqltest::ErrorOf([&] { GetFieldInfo(*Parse("1 + 2", false), Table, Field); }),
            std::make_pair(30198, std::string("Node is not a field")));
  TVDRExpression Empty;
  EXPECT_TRUE(IsEmpty(Empty));
  // An AND without children counts as empty although the root exists.
  TVDRExpression EmptyAnd(std::make_unique<TVDRExprNodeBoolean>(doAND));
  EXPECT_TRUE(IsEmpty(EmptyAnd));
}

TEST(ExpressionPlanning, GroupColumnsAndAggregates) {
  struct row {
    const char* Sql;
    bool Fits;
  };
  // Names match in any case, blanks around the separator are ignored, and x.b fits through b
  // alone. A constant reads no column, so it fits too.
  for (const row& R : {row{"A + B", true}, row{"a + x.b", true}, row{"A + C", false}, row{"1", true}})
    EXPECT_EQ(CanBeUsedInGroupBy(*Parse(R.Sql, false), "A; b"), R.Fits) << R.Sql;
  // C is not in the list "A;B", yet it fits because it is read inside an aggregate.
  auto Count = std::make_unique<TVDRExprNodeAggregated>(doCOUNT, std::make_unique<TVDRExprNodeField>(nullptr, "", "C"),
                                                       false);
  TVDRExpression Aggregate(std::move(Count));
  EXPECT_TRUE(CanBeUsedInGroupBy(Aggregate, "A;B"));
  EXPECT_TRUE(CanBeUsedInGroupBy(TVDRExpression(), "A"));
}

TEST(ExpressionPlanning, FieldNameLists) {
  struct row {
    const char* Text;
    std::vector<std::string> Names;
  };
  // An empty name between or before separators is kept, but a trailing separator adds none.
  for (const row& R : {row{"a ; b;;c", {"A", "B", "", "C"}}, row{"", {}}, row{"x;", {"X"}}, row{";x", {"", "X"}}}) {
    // The old entry shows that the list is replaced, not extended.
    std::vector<std::string> Names{"old"};
    FillFieldNames(Names, R.Text);
    EXPECT_EQ(Names, R.Names) << R.Text;
  }
}

TEST(ExpressionPlanning, NonConstantDefaults) {
  rtl::scoped_clock Clock(EncodeDate(2024, 5, 17) + 0.5);
  struct row {
    const char* Text;
    bool NonConstant;
  };
  // A quoted text counts as non-constant, a bare number or unknown word does not.
  for (const row& R : {row{"NOW", true}, row{"CURRENT_DATE", true}, row{"123", false}, row{"ABC", false},
                       row{"'x'", true}}) {
    TVDRVariant V;
    V.SetAsAnsiString(R.Text);
    EXPECT_EQ(IsNonConstantExpression(V), R.NonConstant) << R.Text;
  }
  TVDRVariant Number;
  Number.SetAsInteger(5);
  EXPECT_FALSE(IsNonConstantExpression(Number));
}

}  // namespace
