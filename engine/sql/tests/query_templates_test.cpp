// Queries made from a kept parse of a text of the same shape: each must be
// the query the parse of its own text gives, node for node and value for
// value, and a text the kept parse cannot serve must find none.

#include <functional>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/sql/expr/VDRAggregates.h"
#include "engine/sql/statements/VDRQueryTemplates.h"
#include "engine/sql/statements/VDRSQLSelect.h"

namespace {

// A text lexed as the processor lexes it, on its one command.
struct lexed {
  // The lexer must stand on the command before a parse or a Take reads it, so the constructor
  // advances it once. Each lookup below builds its own lexed, since a parse reads on through the
  // tokens.
  explicit lexed(const std::string& Text) : Lexer(Text, nullptr, false) { Lexer.GetNextCommand(); }
  TVDRLexer Lexer;
};

// The text parsed and offered to Templates, as the processor does when no
// kept parse fits; the query to run.
std::unique_ptr<TVDRSQLUnion> ParseAndKeep(vdr::query_templates& Templates, lexed& Text) {
  // The parse fills Literals with the origins it notes, and Keep needs them together with the same
  // lexer to tie the kept parse to the places of its literals. So the parse has to come first, and
  // the list belongs to this one text.
  std::vector<vdr::literal_origin> Literals;
  auto Parsed = std::make_unique<TVDRSQLUnion>(Text.Lexer, nullptr, &Literals);
  // Keep takes the parse over and hands back the query to run. That result is not null even where
  // nothing was kept, so callers go on with it and never with the parse they passed in.
  return Templates.Keep(std::move(Parsed), Text.Lexer, Literals);
}

// The yardstick of these tests: a parse that notes no literals and never meets a template store.
// The lexer is gone when this returns, so the query must hold by itself whatever QueryText reads
// from it.
std::unique_ptr<TVDRSQLUnion> Parse(const std::string& Text) {
  lexed Lexed(Text);
  return std::make_unique<TVDRSQLUnion>(Lexed.Lexer);
}

// Writes the data type ahead of the bytes, so two values with equal bytes but different types
// still differ, and a null of one type differs from a null of another. A null returns before its
// data is touched.
std::string ValueText(const TVDRVariant& Value) {
  std::string Text = std::to_string(Value.DataType()) + (Value.IsNull() ? ":null" : ":");
  if (Value.IsNull()) return Text;
  // Unsigned, because a negative char would be widened with its sign: the byte e2 would be
  // formatted as ffffffe2 and cut to "fff" by the four-character buffer, instead of giving "e2".
  const auto* Bytes = static_cast<const unsigned char*>(Value.pData());
  for (int32_t k = 0; k < Value.DataSize(); ++k) {
    char Hex[4];
    std::snprintf(Hex, sizeof Hex, "%02x", Bytes[k]);
    Text += Hex;
  }
  return Text;
}

// Goes down the tree from a node to its children, with parentheses around each list of children,
// so that trees with the same nodes but another nesting give other texts. The typeid name is that
// of the node's real class; it differs between compilers, which does no harm as both sides of a
// comparison come from the same program.
std::string NodeText(const TVDRExprNode& Node) {
  std::string Text = std::string(typeid(Node).name()) + " op" + std::to_string(Node.Operator) +
                     (Node.FCaseInsensitive ? " ci" : "") + (Node.FPartialKey ? " partial" : "") + " " +
                     ValueText(Node.Value);
  // Beyond the names, this shows what binding leaves on a field: the source, the name in it, the
  // number and the type. A field that comes out of a kept parse still bound to an earlier run
  // therefore differs from a freshly parsed one.
  if (const auto* Field = node_cast<TVDRExprNodeField>(Node))
    Text += " " + Field->TableName() + "." + Field->FieldName() + " at" + std::to_string(Field->FieldNo()) +
            (Field->BoundAO() ? " bound" : "") + (Field->FieldNameInAO().empty() ? "" : " as " + Field->FieldNameInAO()) +
            " type" + std::to_string(Field->BaseFieldType()) + (Field->FScanOnlyVisibleFieldsInAO ? " visible" : "");
  if (const auto* Comparison = node_cast<TVDRExprNodeComparison>(Node))
    Text += " 3vl" + std::to_string(Comparison->F3ValueLogic) + " q" + std::to_string(Comparison->FQuantifier);
  if (const auto* Boolean = node_cast<TVDRExprNodeBoolean>(Node)) Text += " esc" + Boolean->EscapeStr;
  // count and AvgSum are totals a run builds up, not something the text says. They are written out
  // so that a sum left over from an earlier run is seen.
  if (const auto* Aggregate = node_cast<TVDRExprNodeAggregated>(Node))
    Text += std::string(Aggregate->distinct ? " distinct" : "") + " count" + std::to_string(Aggregate->count) + " avg" +
            ValueText(Aggregate->AvgSum);
  Text += " (";
  // Children are followed without a null check, so a tree must have all its operands in place when
  // it is written. The comma after the last child is harmless, as both texts compared have it.
  for (const TVDRExprNodePtr& Child : Node.Children) Text += NodeText(*Child) + ", ";
  return Text + ")";
}

// Keeps two cases apart: "-" for a clause that has no expression object, and "empty" for an object
// without a root. A clause emptied by Spend reads "-", so an expression that was not put back
// cannot pass for one that was.
std::string ExpressionText(const TVDRExpression* Expression) {
  if (!Expression) return "-";
  return Expression->Root() ? NodeText(*Expression->Root()) : "empty";
}

// Serves the select list and the GROUP BY list, which hold the same item type. Items are written
// in their order, so swapped columns count as a difference.
std::string ItemsText(const std::vector<TVDRSelectListItem>& Items) {
  std::string Text;
  for (const TVDRSelectListItem& I : Items)
    Text += I.TableName + "." + I.FieldName + " as " + I.Pseudonym + (I.AllFields ? " all" : "") +
            (I.IsExpression ? " expr" : "") + (I.IsDuplicatedField ? " dup" : "") + " " +
            ExpressionText(I.ValueExpr.get()) + "; ";
  return Text;
}

// A join holds its two sides as further references, so this calls itself for each side and puts
// the result in brackets. The nesting of several joins is thereby part of the text, as are the ON
// condition and the USING fields.
std::string ReferenceText(const TVDRTableReference& R) {
  std::string Text = std::to_string(R.TableType) + " " + R.DatabaseName + "." + R.TableName + " " + R.Pseudonym +
                     " " + R.Password + (R.InMemory ? " memory" : "") + (R.NaturalJoin ? " natural" : "") + " j" +
                     std::to_string(R.JoinType) + " on " + ExpressionText(R.SearchCondition.get());
  for (const std::string& F : R.UsingFields) Text += " using " + F;
  if (R.LeftTable) Text += " [" + ReferenceText(*R.LeftTable) + "]";
  if (R.RightTable) Text += " [" + ReferenceText(*R.RightTable) + "]";
  return Text;
}

// The order of the keys is kept, since sorting by A and then B is another query than sorting by B
// and then A.
std::string SortText(const std::vector<TVDRSortSpecification>& Keys) {
  std::string Text;
  for (const TVDRSortSpecification& K : Keys) Text += K.TableName + "." + K.ColumnName + (K.Descending ? " desc" : "") + ",";
  return Text;
}

// Everything a parse of a query holds that its building reads.
std::string QueryText(const TVDRSQLUnion& Query) {
  std::string Text = "order " + SortText(Query.OrderBySpecs) + " into " + Query.IntoTable +
                     (Query.IntoMemory ? " memory" : "");
  // Nodes still to be written wait on this stack, starting with the root, which must exist. The
  // right side is pushed last and so comes out first; that order means nothing as long as both
  // queries compared are walked alike.
  std::vector<const TVDRQueryExprNode*> Nodes{Query.FRootNode.get()};
  while (!Nodes.empty()) {
    // The reference stays good after pop_back, because the stack holds plain pointers and the
    // query owns the nodes.
    const TVDRQueryExprNode& N = *Nodes.back();
    Nodes.pop_back();
    Text += " | node " + std::to_string(N.NodeType) + (N.All ? " all" : "") + (N.Corresponding ? " corr" : "");
    if (N.Left) Nodes.push_back(N.Left.get());
    if (N.Right) Nodes.push_back(N.Right.get());
    // A node without a SELECT of its own, such as one that joins two sides of a UNION, adds only
    // its type and flags; its sides are already on the stack.
    if (!N.SelectCommand) continue;
    const TVDRSQLSelect& S = *N.SelectCommand;
    Text += " select" + std::string(S.Distinct ? " distinct" : "") + " top" + std::to_string(S.TopRowCount) + "," +
            std::to_string(S.FirstRowNo) + (S.AllFields ? " *" : "") + " into " + S.IntoDatabase + "." + S.IntoTable +
            " items " + ItemsText(S.SelectList) + " from ";
    for (const auto& R : S.FromTables) Text += ReferenceText(*R) + "; ";
    Text += " where " + ExpressionText(S.SearchCondition.get()) + " group " + ItemsText(S.GroupByFields.Items) +
            " having " + ExpressionText(S.HavingCondition.get()) + " order " + SortText(S.OrderBySpecs);
  }
  return Text;
}

// One pair of texts: First is parsed and kept, then Second is looked up. Name becomes part of the
// test's name, so it must be unique and made of letters and digits.
struct shape_case {
  const char* Name;
  const char* First;
  const char* Second;
  // Whether the second text is made from the first one's kept parse.
  bool Served;
};

// GoogleTest finds this by the type of its argument and prints a case by its name. Without it the
// struct would be shown as raw bytes, pointers included.
void PrintTo(const shape_case& Case, std::ostream* Out) { *Out << Case.Name; }

// Takes the conditions away on every level of a join but leaves the references, their names and
// the join structure standing.
void SpendReference(TVDRTableReference& R) {
  R.SearchCondition.reset();
  if (R.LeftTable) SpendReference(*R.LeftTable);
  if (R.RightTable) SpendReference(*R.RightTable);
}

// Walks the query tree with a stack as QueryText does, but hands out each SELECT for changing.
// Visit may alter a SELECT's clauses; it must not remove query nodes, as pointers to them may
// still be waiting on the stack.
void ForEachSelect(TVDRSQLUnion& Query, const std::function<void(TVDRSQLSelect&)>& Visit) {
  std::vector<TVDRQueryExprNode*> Nodes{Query.FRootNode.get()};
  while (!Nodes.empty()) {
    TVDRQueryExprNode& N = *Nodes.back();
    Nodes.pop_back();
    if (N.Left) Nodes.push_back(N.Left.get());
    if (N.Right) Nodes.push_back(N.Right.get());
    if (N.SelectCommand) Visit(*N.SelectCommand);
  }
}

// What building and running a query may do to it at most: every expression
// of every clause moved away.
void Spend(TVDRSQLUnion& Query) {
  // Only expressions go; tables, names, flags and sort keys stay. A query written out after this
  // shows "-" for each of these clauses, so what is served after a GiveBack can match a fresh
  // parse only if the expressions were supplied again.
  ForEachSelect(Query, [](TVDRSQLSelect& S) {
    for (auto* Items : {&S.SelectList, &S.GroupByFields.Items})
      for (TVDRSelectListItem& Item : *Items) Item.ValueExpr.reset();
    for (const auto& R : S.FromTables) SpendReference(*R);
    S.SearchCondition.reset();
    S.HavingCondition.reset();
  });
}

// Every column found, as an operator below a run's expression would find it.
class any_column final : public vdr::column_source {
 public:
  // The answers are chosen to leave marks: the name in the source gets "_1" added, so for Nr it is
  // Nr_1 and not what the text says. A binding that survives into the next query shows up in
  // NodeText.
  bool FindColumn(const std::string&, const std::string& FieldName, bool, vdr::field_info& Column) const override {
    Column.FieldNo = 3;
    Column.NameInSource = FieldName + "_1";
    Column.FieldType = aftInteger;
    Column.BaseFieldType = bftSignedInt32;
    Column.Size = 4;
    return true;
  }
  void GetColumnValue(int32_t, TVDRVariant& Value) override { Value.SetAsInteger(1); }
};

// What a run leaves on an expression it kept where the parse put it:
// fields bound, values computed, set functions summed up.
void Use(TVDRExprNode& Node, vdr::column_source& Columns) {
  // Binds the field to Columns by plain address, so Columns has to outlive every query used this
  // way.
  if (auto* Field = node_cast<TVDRExprNodeField>(Node)) Field->AssignAO(&Columns, nullptr, nullptr);
  if (auto* Aggregate = node_cast<TVDRExprNodeAggregated>(Node)) {
    Aggregate->count = 7;
    Aggregate->AvgSum.SetAsDouble(2.5);
  }
  // Overwrites the value of every node, literals included: the 10 in "Nr < 10" becomes -99, and so
  // would a text literal, type and all. Any value that is not set again before the next run is
  // then noticed.
  Node.Value.SetAsInteger(-99);
  for (const TVDRExprNodePtr& Child : Node.Children) Use(*Child, Columns);
}

// Use on every expression of every clause; with Cast, a CAST is also put
// in front of the first operand of each, as making branches of one type
// does.
void Use(TVDRSQLUnion& Query, vdr::column_source& Columns, bool Cast) {
  // A clause may be missing, or have an expression without a root, so both are checked before the
  // root is followed.
  const auto UseExpression = [&](TVDRExpression* Expression) {
    if (!Expression || !Expression->Root()) return;
    Use(*Expression->Root(), Columns);
    TVDRExprNode& Root = *Expression->Root();
    // The first operand is moved into the new node before that node takes the vacant place, so
    // nothing is lost or owned twice. "Nr < 10" turns into CAST(Nr) < 10: the tree itself has
    // changed, and resetting values alone would not bring the parsed form back.
    if (Cast && Root.ChildCount() > 0)
      Root.Children[0] = std::make_unique<TVDRExprNodeCast>(std::move(Root.Children[0]), aftDouble, nullptr);
  };
  ForEachSelect(Query, [&](TVDRSQLSelect& S) {
    for (auto* Items : {&S.SelectList, &S.GroupByFields.Items})
      for (TVDRSelectListItem& Item : *Items) UseExpression(Item.ValueExpr.get());
    for (const auto& R : S.FromTables) UseExpression(R->SearchCondition.get());
    UseExpression(S.SearchCondition.get());
    UseExpression(S.HavingCondition.get());
  });
}

// Holds no state: each case builds its own store, so no kept parse reaches from one case into
// another.
class QueryTemplates : public testing::TestWithParam<shape_case> {};

}  // namespace

// Keeps First's parse, looks up Second, and then looks up First again. A query that is served must
// equal its own text's parse; one that is not served must leave the kept parse usable for First.
TEST_P(QueryTemplates, ATextIsServedOnlyAsItsOwnParseWouldBe) {
  const shape_case& Case = GetParam();
  vdr::query_templates Templates;
  lexed First(Case.First);
  // Run is held to the end and never given back, so the lookups below also show that the store can
  // serve while a query it handed out earlier is still alive.
  const std::unique_ptr<TVDRSQLUnion> Run = ParseAndKeep(Templates, First);
  ASSERT_TRUE(Run);
  // The query run for the first text is its parse, kept or not.
  EXPECT_EQ(QueryText(*Run), QueryText(*Parse(Case.First)));
  ASSERT_EQ(Templates.Size(), 1u) << "a plain query is kept";
  lexed Second(Case.Second);
  // The size was asserted before this, as otherwise a null here could just mean that nothing had
  // been kept, and every case expecting no service would pass for the wrong reason.
  std::unique_ptr<TVDRSQLUnion> Made = Templates.Take(Second.Lexer);
  // Checks both directions: a case marked false fails when its text is served, even if the query
  // made for it would be right.
  EXPECT_EQ(Made != nullptr, Case.Served);
  if (Made) {
    EXPECT_EQ(QueryText(*Made), QueryText(*Parse(Case.Second)));
    // Run and given back, it serves the next text as a fresh copy would.
    Spend(*Made);
    Templates.GiveBack(std::move(Made));
  }
  // The kept parse, given new values, still serves its own text alike.
  lexed Again(Case.First);
  // Where Second was served, its values went in and its expressions were spent in between; where
  // it was refused, one miss has happened. In both cases First's own values must come out here.
  const std::unique_ptr<TVDRSQLUnion> Back = Templates.Take(Again.Lexer);
  ASSERT_TRUE(Back);
  EXPECT_EQ(QueryText(*Back), QueryText(*Parse(Case.First)));
}

// The false cases mark where a new literal would change more than a value. 3000000000 is past
// 2147483647, the end of a signed 32-bit integer, so it cannot take the place of a 5 held as one;
// 99999999999999999999 is past the unsigned 64-bit end, 18446744073709551615. 'Mey%' and 'Web%'
// are both a plain start followed by one final "%", while 'M_y%', 'Mey%%' and '%' are not. The
// function at the end makes each case's Name the last part of its test name.
INSTANTIATE_TEST_SUITE_P(
    Shapes, QueryTemplates,
    testing::Values(
        shape_case{"Integer", "SELECT Name FROM Kunde WHERE Nr = 5", "SELECT Name FROM Kunde WHERE Nr = 77", true},
        shape_case{"IntegerPastThirtyTwoBits", "SELECT Name FROM Kunde WHERE Nr = 5",
                   "SELECT Name FROM Kunde WHERE Nr = 3000000000", false},
        shape_case{"DigitsPastSixtyFourBits", "SELECT Name FROM Kunde WHERE Nr = 5",
                   "SELECT Name FROM Kunde WHERE Nr = 99999999999999999999", false},
        shape_case{"IntegerAndDecimal", "SELECT Name FROM Kunde WHERE Nr = 5", "SELECT Name FROM Kunde WHERE Nr = 5.0",
                   false},
        shape_case{"Decimal", "SELECT Nr FROM Auftrag WHERE Betrag > 1.25", "SELECT Nr FROM Auftrag WHERE Betrag > 7.5",
                   true},
        shape_case{"Negative", "SELECT Nr FROM Auftrag WHERE Betrag > -1.25",
                   "SELECT Nr FROM Auftrag WHERE Betrag > -7.5", true},
        shape_case{"Text", "SELECT Nr FROM Kunde WHERE Name = 'Meyer'", "SELECT Nr FROM Kunde WHERE Name = 'Weber'",
                   true},
        shape_case{"TextOutsideTheCodePage", "SELECT Nr FROM Kunde WHERE Name = 'Meyer'",
                   "SELECT Nr FROM Kunde WHERE Name = '\xe2\x82\xac \xce\xa9'", false},
        shape_case{"EmptyTextIsNull", "SELECT Nr FROM Kunde WHERE Name = 'Meyer'",
                   "SELECT Nr FROM Kunde WHERE Name = ''", false},
        shape_case{"TextAfterEmptyText", "SELECT Nr FROM Kunde WHERE Name = ''",
                   "SELECT Nr FROM Kunde WHERE Name = 'Meyer'", false},
        shape_case{"PlainLikeAndPattern", "SELECT Nr FROM Kunde WHERE Name LIKE 'Meyer'",
                   "SELECT Nr FROM Kunde WHERE Name LIKE 'Mey%'", false},
        shape_case{"PrefixPatterns", "SELECT Nr FROM Kunde WHERE Name LIKE 'Mey%'",
                   "SELECT Nr FROM Kunde WHERE Name LIKE 'Web%'", true},
        shape_case{"PrefixPatternsInTheCodePage", "SELECT Nr FROM Kunde WHERE Name LIKE 'Mey%'",
                   "SELECT Nr FROM Kunde WHERE Name LIKE 'M\xc3\xbcller Stra\xc3\x9f%'", true},
        shape_case{"PrefixPatternOutsideTheCodePage", "SELECT Nr FROM Kunde WHERE Name LIKE 'Mey%'",
                   "SELECT Nr FROM Kunde WHERE Name LIKE '\xe2\x82\xac \xce\xa9%'", false},
        shape_case{"NegatedPrefixPatterns", "SELECT Nr FROM Kunde WHERE Name NOT LIKE 'Mey%' AND Nr > 2",
                   "SELECT Nr FROM Kunde WHERE Name NOT LIKE 'W%' AND Nr > 5", true},
        shape_case{"PrefixAndSingleWildcard", "SELECT Nr FROM Kunde WHERE Name LIKE 'Mey%'",
                   "SELECT Nr FROM Kunde WHERE Name LIKE 'M_y%'", false},
        shape_case{"PrefixAndInnerPercent", "SELECT Nr FROM Kunde WHERE Name LIKE 'Mey%'",
                   "SELECT Nr FROM Kunde WHERE Name LIKE 'M%y%'", false},
        shape_case{"PrefixAndDoublePercent", "SELECT Nr FROM Kunde WHERE Name LIKE 'Mey%'",
                   "SELECT Nr FROM Kunde WHERE Name LIKE 'Mey%%'", false},
        shape_case{"PrefixAndLonePercent", "SELECT Nr FROM Kunde WHERE Name LIKE 'Mey%'",
                   "SELECT Nr FROM Kunde WHERE Name LIKE '%'", false},
        shape_case{"PrefixAndPlainText", "SELECT Nr FROM Kunde WHERE Name LIKE 'Mey%'",
                   "SELECT Nr FROM Kunde WHERE Name LIKE 'Meyer'", false},
        shape_case{"PrefixAndEmptyText", "SELECT Nr FROM Kunde WHERE Name LIKE 'Mey%'",
                   "SELECT Nr FROM Kunde WHERE Name LIKE ''", false},
        shape_case{"PrefixPatternsWithEscape", "SELECT Nr FROM Kunde WHERE Name LIKE 'Mey%' ESCAPE '!'",
                   "SELECT Nr FROM Kunde WHERE Name LIKE 'Web%' ESCAPE '!'", false},
        shape_case{"PrefixPatternAsComparedText", "SELECT Nr FROM Kunde WHERE Name = 'Mey%'",
                   "SELECT Nr FROM Kunde WHERE Name = 'Web%'", false},
        shape_case{"Date", "SELECT Nr FROM Auftrag WHERE Datum BETWEEN DATE '2021-01-01' AND DATE '2021-01-31'",
                   "SELECT Nr FROM Auftrag WHERE Datum BETWEEN DATE '2023-06-01' AND DATE '2023-07-01'", true},
        shape_case{"InvalidDate", "SELECT Nr FROM Auftrag WHERE Datum = DATE '2021-01-01'",
                   "SELECT Nr FROM Auftrag WHERE Datum = DATE '2021-13-45'", false},
        shape_case{"EqualLiteralsTakeTheirOwnValues", "SELECT Nr FROM Auftrag WHERE KundeNr BETWEEN 5 AND 5",
                   "SELECT Nr FROM Auftrag WHERE KundeNr BETWEEN 9 AND 3", true},
        shape_case{"InList", "SELECT Nr FROM Auftrag WHERE KundeNr IN (1, 2, 3)",
                   "SELECT Nr FROM Auftrag WHERE KundeNr IN (7, 8, 9)", true},
        shape_case{"SetFunctionAndArithmetic", "SELECT SUM(Menge * Preis) FROM Position WHERE AuftragNr = 1",
                   "SELECT SUM(Menge * Preis) FROM Position WHERE AuftragNr = 2", true},
        shape_case{"ComputedColumnWithLiteral", "SELECT Nr, Betrag * 2 FROM Auftrag WHERE Nr < 10",
                   "SELECT Nr, Betrag * 3 FROM Auftrag WHERE Nr < 20", true},
        shape_case{"JoinAndGroup",
                   "SELECT k.Name, COUNT(*) FROM Kunde k JOIN Auftrag a ON a.KundeNr = k.Nr WHERE a.Betrag > 10 "
                   "GROUP BY k.Name HAVING COUNT(*) > 1 ORDER BY k.Name",
                   "SELECT k.Name, COUNT(*) FROM Kunde k JOIN Auftrag a ON a.KundeNr = k.Nr WHERE a.Betrag > 99 "
                   "GROUP BY k.Name HAVING COUNT(*) > 4 ORDER BY k.Name",
                   true},
        shape_case{"Union", "SELECT Nr FROM Kunde WHERE Nr < 3 UNION SELECT Nr FROM Auftrag WHERE Nr > 8",
                   "SELECT Nr FROM Kunde WHERE Nr < 5 UNION SELECT Nr FROM Auftrag WHERE Nr > 9", true},
        shape_case{"TopCount", "SELECT TOP 5 Nr FROM Kunde WHERE Nr > 1", "SELECT TOP 6 Nr FROM Kunde WHERE Nr > 1",
                   false},
        shape_case{"TopCountWritten", "SELECT TOP 5 Nr FROM Kunde WHERE Nr > 1",
                   "SELECT TOP 5 Nr FROM Kunde WHERE Nr > 2", true},
        shape_case{"OtherTable", "SELECT Nr FROM Kunde WHERE Nr = 1", "SELECT Nr FROM Auftrag WHERE Nr = 1", false},
        shape_case{"OtherCase", "SELECT Nr FROM Kunde WHERE Nr = 1", "select Nr from Kunde where Nr = 1", false},
        shape_case{"LongerName", "SELECT Nr FROM Kunde WHERE Nr = 1", "SELECT Nr FROM Kunden WHERE Nr = 1", false},
        shape_case{"MoreTokens", "SELECT Nr FROM Kunde WHERE Nr = 1", "SELECT Nr FROM Kunde WHERE Nr = 1 AND Nr = 2",
                   false},
        shape_case{"FewerTokens", "SELECT Nr FROM Kunde WHERE Nr = 1 AND Nr = 2", "SELECT Nr FROM Kunde WHERE Nr = 1",
                   false},
        shape_case{"LiteralForName", "SELECT Nr FROM Kunde WHERE Nr = 1", "SELECT Nr FROM Kunde WHERE 2 = 1", false},
        shape_case{"DuplicateColumnAndDistinct", "SELECT DISTINCT Nr, Nr, Name AS N FROM Kunde WHERE Nr > 1",
                   "SELECT DISTINCT Nr, Nr, Name AS N FROM Kunde WHERE Nr > 8", true},
        shape_case{"AllColumns", "SELECT * FROM Kunde WHERE Ort = 'Bonn'", "SELECT * FROM Kunde WHERE Ort = 'Essen'",
                   true},
        shape_case{"OrderByPosition", "SELECT Nr, Name FROM Kunde WHERE Nr > 1 ORDER BY 1",
                   "SELECT Nr, Name FROM Kunde WHERE Nr > 1 ORDER BY 2", false},
        shape_case{"OuterJoin", "SELECT k.Nr FROM Kunde k LEFT JOIN Auftrag a ON a.KundeNr = k.Nr AND a.Betrag > 5",
                   "SELECT k.Nr FROM Kunde k LEFT JOIN Auftrag a ON a.KundeNr = k.Nr AND a.Betrag > 50", true},
        shape_case{"NullWord", "SELECT Nr FROM Kunde WHERE Name = 'x' OR Ort IS NULL",
                   "SELECT Nr FROM Kunde WHERE Name = 'y' OR Ort IS NULL", true}),
    [](const testing::TestParamInfo<shape_case>& Info) { return std::string(Info.param.Name); });

// Unlike after Spend, the expressions are still in place here, but with bindings, values and
// totals on them, and in the second round with a changed tree. Finding an expression present is
// therefore not enough to take it as ready for the next text.
TEST(QueryTemplatesKept, WhatARunLeftOnItsExpressionsIsUndone) {
  const char* const Texts[][2] = {
      {"SELECT SUM(Menge * Preis) FROM Position WHERE AuftragNr = 1",
       "SELECT SUM(Menge * Preis) FROM Position WHERE AuftragNr = 2"},
      {"SELECT Nr, Betrag * 2 FROM Auftrag WHERE Nr < 10", "SELECT Nr, Betrag * 3 FROM Auftrag WHERE Nr < 20"},
      {"SELECT MAX(Nr), COUNT(DISTINCT KundeNr) FROM Auftrag WHERE Betrag > 1.5 AND Name LIKE 'Mey%'",
       "SELECT MAX(Nr), COUNT(DISTINCT KundeNr) FROM Auftrag WHERE Betrag > 7.25 AND Name LIKE 'We%'"},
      {"SELECT k.Name, COUNT(*) FROM Kunde k JOIN Auftrag a ON a.KundeNr = k.Nr WHERE a.Betrag > 10 "
       "GROUP BY k.Name HAVING COUNT(*) > 1",
       "SELECT k.Name, COUNT(*) FROM Kunde k JOIN Auftrag a ON a.KundeNr = k.Nr WHERE a.Betrag > 99 "
       "GROUP BY k.Name HAVING COUNT(*) > 4"}};
  // Declared outside the loops so that it outlives every query whose fields are bound to it.
  any_column Columns;
  for (const auto& [First, Second] : Texts) {
    for (const bool Cast : {false, true}) {
      // A new store for each text and each round, so a tree changed by the CAST round cannot mix
      // with the one before it.
      vdr::query_templates Templates;
      lexed Text(First);
      std::unique_ptr<TVDRSQLUnion> Made = ParseAndKeep(Templates, Text);
      ASSERT_TRUE(Made) << First;
      // Second comes first, so the literals have to change; then First, so they have to change
      // back. The query dirtied in the first pass is the one Keep returned, in the second pass one
      // that came from Take.
      for (const char* Next : {Second, First}) {
        Use(*Made, Columns, Cast);
        // Made is empty after this and filled again by the Take below. The order matters: the
        // query has to be back before the next lookup, or that lookup would not meet the used
        // expressions.
        Templates.GiveBack(std::move(Made));
        lexed NextText(Next);
        Made = Templates.Take(NextText.Lexer);
        ASSERT_TRUE(Made) << Next;
        EXPECT_EQ(QueryText(*Made), QueryText(*Parse(Next))) << Next << (Cast ? " after a CAST" : "");
      }
    }
  }
}

// Each text holds something a kept parse is not made for: a subquery in a condition, a function
// call, a query as a table, a CAST. The size must stay 0, yet the query that comes back has to be
// complete and equal to its own parse.
TEST(QueryTemplatesKept, WhatCannotBeCopiedIsNotKept) {
  for (const char* Text : {"SELECT Nr FROM Kunde WHERE Nr IN (SELECT KundeNr FROM Auftrag WHERE Betrag > 5)",
                           "SELECT UPPER(Name) FROM Kunde WHERE Nr = 1",
                           "SELECT x.Nr FROM (SELECT Nr FROM Kunde WHERE Nr > 2) x",
                           "SELECT CAST(Nr AS VARCHAR(10)) FROM Kunde"}) {
    vdr::query_templates Templates;
    lexed Lexed(Text);
    const std::unique_ptr<TVDRSQLUnion> Run = ParseAndKeep(Templates, Lexed);
    ASSERT_TRUE(Run) << Text;
    EXPECT_EQ(Templates.Size(), 0u) << Text;
    EXPECT_EQ(QueryText(*Run), QueryText(*Parse(Text))) << Text;
  }
}

// lexed gives its lexer no parameters, so the steps of ParseAndKeep are written out here with
// Params passed in. The parameter has its name and value before the lexer goes over the text.
TEST(QueryTemplatesKept, AParameterIsBoundPerRunAndNotKept) {
  TVDRSQLParams Params;
  TVDRSQLParam& P = Params.AddCreated();
  P.Name = "Nr";
  P.SetAsInteger(4);
  vdr::query_templates Templates;
  TVDRLexer Lexer("SELECT Name FROM Kunde WHERE Nr = :Nr", &Params, false);
  Lexer.GetNextCommand();
  std::vector<vdr::literal_origin> Literals;
  auto Parsed = std::make_unique<TVDRSQLUnion>(Lexer, nullptr, &Literals);
  // The query returned is dropped at once; only that there is one to run matters here. A kept
  // parse would carry the 4 of this run, while the next run may bind another value to the same
  // text.
  EXPECT_TRUE(Templates.Keep(std::move(Parsed), Lexer, Literals));
  EXPECT_EQ(Templates.Size(), 0u);
}

TEST(QueryTemplatesKept, TheLeastRecentlyUsedShapeGoesFirst) {
  vdr::query_templates Templates;
  // The table number makes the shape and Nr only the literal, so texts with the same Table share
  // one kept parse and texts with different ones do not.
  const auto Text = [](int Table, int Nr) {
    return "SELECT Nr FROM T" + std::to_string(Table) + " WHERE Nr = " + std::to_string(Nr);
  };
  // Fills the store exactly, with T0 as the oldest shape. The test needs a capacity of at least 2,
  // so that T0 and T99 can be kept together, and of at most 99, so that T99 is not among the
  // shapes put in here.
  for (size_t k = 0; k < vdr::query_templates::kCapacity; ++k) {
    lexed Lexed(Text(static_cast<int>(k), 1));
    ParseAndKeep(Templates, Lexed);
  }
  EXPECT_EQ(Templates.Size(), vdr::query_templates::kCapacity);
  // The first shape used again is kept past the second.
  lexed Used(Text(0, 2));
  // This use makes T1 the one longest unused. T99 then pushes out T1 and not T0, though T0 was put
  // in first.
  EXPECT_TRUE(Templates.Take(Used.Lexer));
  lexed New(Text(99, 1));
  ParseAndKeep(Templates, New);
  EXPECT_EQ(Templates.Size(), vdr::query_templates::kCapacity);
  lexed First(Text(0, 3)), Second(Text(1, 3)), Newest(Text(99, 3));
  EXPECT_TRUE(Templates.Take(First.Lexer));
  EXPECT_FALSE(Templates.Take(Second.Lexer));
  EXPECT_TRUE(Templates.Take(Newest.Lexer));
}

// Only the query last lent comes back to serve: another one given back
// (a fresh parse of another text, or one lent before) would be served with
// its own columns and tables.
TEST(QueryTemplatesKept, OnlyTheQueryLastLentServesAgain) {
  vdr::query_templates Templates;
  lexed First("SELECT Nr FROM Kunde WHERE Nr = 1");
  std::unique_ptr<TVDRSQLUnion> Run = ParseAndKeep(Templates, First);
  ASSERT_EQ(Templates.Size(), 1u);
  // Run came from Keep, not from Take, and is given back all the same: the first query handed out
  // can come back for the next text too.
  Spend(*Run);
  Templates.GiveBack(std::move(Run));
  lexed Second("SELECT Nr FROM Kunde WHERE Nr = 2");
  std::unique_ptr<TVDRSQLUnion> Lent = Templates.Take(Second.Lexer);
  ASSERT_TRUE(Lent);
  EXPECT_EQ(QueryText(*Lent), QueryText(*Parse("SELECT Nr FROM Kunde WHERE Nr = 2")));
  // Destroyed instead of given back, as when a run ends early. The store may not depend on getting
  // its query back.
  Lent.reset();
  // Not lent: the other column must not be served under the kept shape.
  Templates.GiveBack(Parse("SELECT Name FROM Kunde WHERE Nr = 5"));
  lexed Third("SELECT Nr FROM Kunde WHERE Nr = 3");
  // Had the stranger been accepted, this would select Name where the text asks for Nr, since only
  // the literal is replaced and the shape is taken as matching.
  std::unique_ptr<TVDRSQLUnion> Made = Templates.Take(Third.Lexer);
  ASSERT_TRUE(Made);
  EXPECT_EQ(QueryText(*Made), QueryText(*Parse("SELECT Nr FROM Kunde WHERE Nr = 3")));
  // Lent before another text was taken: no longer the one to come back.
  lexed Fourth("SELECT Nr FROM Kunde WHERE Nr = 4");
  std::unique_ptr<TVDRSQLUnion> Later = Templates.Take(Fourth.Lexer);
  ASSERT_TRUE(Later);
  // Made is emptied first, so that accepting it by mistake would also show in the next query as
  // missing expressions. Later is the one now lent, and it stays alive meanwhile.
  Spend(*Made);
  Templates.GiveBack(std::move(Made));
  lexed Fifth("SELECT Nr FROM Kunde WHERE Nr = 6");
  const std::unique_ptr<TVDRSQLUnion> Next = Templates.Take(Fifth.Lexer);
  ASSERT_TRUE(Next);
  EXPECT_EQ(QueryText(*Next), QueryText(*Parse("SELECT Nr FROM Kunde WHERE Nr = 6")));
}

TEST(QueryTemplatesKept, AnInvalidValueLeavesTheKeptParseAsItWas) {
  vdr::query_templates Templates;
  lexed First("SELECT Nr FROM Auftrag WHERE Datum BETWEEN DATE '2021-01-01' AND DATE '2021-02-01'");
  // The returned query is dropped here; the store holds on to what it needs without it.
  ParseAndKeep(Templates, First);
  // The first date fits, the second does not: neither goes in.
  lexed Bad("SELECT Nr FROM Auftrag WHERE Datum BETWEEN DATE '2024-03-03' AND DATE '2021-02-30'");
  EXPECT_FALSE(Templates.Take(Bad.Lexer));
  // The text fails in its own parse as well, as February 2021 has 28 days. Refusing it in Take
  // therefore sends it to the parser, which raises the error the user should get.
  EXPECT_THROW(Parse("SELECT Nr FROM Auftrag WHERE Datum BETWEEN DATE '2024-03-03' AND DATE '2021-02-30'"),
               EVDRException);
  const std::string Good = "SELECT Nr FROM Auftrag WHERE Datum BETWEEN DATE '2022-05-05' AND DATE '2022-06-06'";
  lexed Next(Good);
  const std::unique_ptr<TVDRSQLUnion> Made = Templates.Take(Next.Lexer);
  ASSERT_TRUE(Made);
  EXPECT_EQ(QueryText(*Made), QueryText(*Parse(Good)));
}

// Texts of a kept shape that it cannot serve (a pattern per text) run on
// their own parse; the kept one gives way only to a run of them.
TEST(QueryTemplatesKept, TextsThatDoNotFitGiveWayOnlyInARow) {
  // A pattern with "%" on both ends is no prefix pattern, so the kept parse serves only the very
  // pattern it was made from, while all these texts have one shape. In the counts below, take
  // kMissesBeforeReplaced as 3 for an example.
  vdr::query_templates Templates;
  const auto Text = [](const std::string& Infix) {
    return "SELECT Nr FROM Kunde WHERE Name LIKE '%" + Infix + "%'";
  };
  lexed Kept(Text("Mey"));
  ParseAndKeep(Templates, Kept);
  // Does what the processor does with a text that is not served: look it up, then parse it with
  // the same lexer and offer the parse. So a failed Take must leave the lexer ready for parsing. A
  // failing ASSERT in here leaves only the lambda, not the test.
  const auto Miss = [&](const std::string& Prefix) {
    lexed Lexed(Text(Prefix));
    EXPECT_FALSE(Templates.Take(Lexed.Lexer)) << Prefix;
    const std::unique_ptr<TVDRSQLUnion> Run = ParseAndKeep(Templates, Lexed);
    ASSERT_TRUE(Run);
    EXPECT_EQ(QueryText(*Run), QueryText(*Parse(Text(Prefix)))) << Prefix;
  };
  // One miss short of a full run: with 3, only W1 and W2.
  for (int k = 1; k < vdr::query_templates::kMissesBeforeReplaced; ++k) Miss("W" + std::to_string(k));
  lexed Again(Text("Mey"));
  // This hit also has to clear the count. Otherwise B1 would be the third miss and take the place,
  // and B3 would not be the kept text that is asked for below.
  EXPECT_TRUE(Templates.Take(Again.Lexer)) << "served again before a full run of misses";
  for (int k = 1; k <= vdr::query_templates::kMissesBeforeReplaced; ++k) Miss("B" + std::to_string(k));
  lexed Last(Text("B" + std::to_string(vdr::query_templates::kMissesBeforeReplaced)));
  const std::unique_ptr<TVDRSQLUnion> Made = Templates.Take(Last.Lexer);
  ASSERT_TRUE(Made) << "the last miss of the run is kept in place of the old parse";
  lexed Old(Text("Mey"));
  // Mey's pattern is no longer served, and this lookup alone counts as a miss for the new parse,
  // though no parse is offered after it.
  EXPECT_FALSE(Templates.Take(Old.Lexer));
  // The new parse replaced the old one under the same shape instead of being added next to it.
  EXPECT_EQ(Templates.Size(), 1u);
  // The parse that took its place waits for twice as many: the old text
  // above was its first miss.
  for (int k = 2; k < 2 * vdr::query_templates::kMissesBeforeReplaced; ++k) Miss("C" + std::to_string(k));
  lexed Waiting(Text("B" + std::to_string(vdr::query_templates::kMissesBeforeReplaced)));
  // With 3, the old text and C2 to C5 make five misses of the six now needed, so the B3 parse is
  // still there. Being served clears the count again, which is why the loop below runs the full
  // six, D1 to D6, and D6 is kept.
  EXPECT_TRUE(Templates.Take(Waiting.Lexer));
  for (int k = 1; k <= 2 * vdr::query_templates::kMissesBeforeReplaced; ++k) Miss("D" + std::to_string(k));
  lexed Replaced(Text("D" + std::to_string(2 * vdr::query_templates::kMissesBeforeReplaced)));
  EXPECT_TRUE(Templates.Take(Replaced.Lexer));
}

// What the processor runs: a text is parsed only where no kept parse
// serves it, and its literals are noted only where its parse is kept.
TEST(QueryTemplatesKept, AQueryIsParsedOnlyWhereNoKeptParseServesIt) {
  // Calls notes each time the store asks for a parse, and whether it asked for the literals as
  // well. The yardstick in Run parses on its own and does not add to the list.
  vdr::query_templates Templates;
  struct call {
    std::string Text;
    bool Noted;
  };
  std::vector<call> Calls;
  const auto Run = [&](const std::string& Text) {
    lexed Lexed(Text);
    // The function passed in runs only if no kept parse serves the text. It gets a null list where
    // the parse will not be kept, and hands that straight on, so the parser notes nothing then.
    std::unique_ptr<TVDRSQLUnion> Query =
        Templates.Query(Lexed.Lexer, [&](std::vector<vdr::literal_origin>* Literals) {
          Calls.push_back({Text, Literals != nullptr});
          return std::make_unique<TVDRSQLUnion>(Lexed.Lexer, nullptr, Literals);
        });
    EXPECT_EQ(QueryText(*Query), QueryText(*Parse(Text))) << Text;
  };
  // Nine texts lead to six parses. Nr = 2, 'Web%' and Nr = 3 are served from kept ones. 'W_b%' and
  // '%eb%' have the shape held by the 'Mey%' parse but do not fit it, so they are parsed without
  // noting. UPPER is noted once, turns out not to be one to keep, and the second text of that
  // shape is parsed without noting.
  Run("SELECT Name FROM Kunde WHERE Nr = 1");
  Run("SELECT Name FROM Kunde WHERE Nr = 2");
  Run("SELECT Nr FROM Kunde WHERE Name LIKE 'Mey%'");
  Run("SELECT Nr FROM Kunde WHERE Name LIKE 'Web%'");
  Run("SELECT Nr FROM Kunde WHERE Name LIKE 'W_b%'");
  Run("SELECT Nr FROM Kunde WHERE Name LIKE '%eb%'");
  Run("SELECT Name FROM Kunde WHERE Nr = 3");
  Run("SELECT UPPER(Name) FROM Kunde WHERE Nr = 1");
  Run("SELECT UPPER(Name) FROM Kunde WHERE Nr = 2");
  const std::vector<std::pair<std::string, bool>> Expected = {
      {"SELECT Name FROM Kunde WHERE Nr = 1", true},
      {"SELECT Nr FROM Kunde WHERE Name LIKE 'Mey%'", true},
      {"SELECT Nr FROM Kunde WHERE Name LIKE 'W_b%'", false},
      {"SELECT Nr FROM Kunde WHERE Name LIKE '%eb%'", false},
      {"SELECT UPPER(Name) FROM Kunde WHERE Nr = 1", true},
      {"SELECT UPPER(Name) FROM Kunde WHERE Nr = 2", false}};
  // Has to stop the test on a mismatch, as the loop uses the index of Calls for Expected too and
  // would run past its end if there were more parses than expected.
  ASSERT_EQ(Calls.size(), Expected.size());
  for (size_t k = 0; k < Calls.size(); ++k) {
    EXPECT_EQ(Calls[k].Text, Expected[k].first);
    EXPECT_EQ(Calls[k].Noted, Expected[k].second) << Calls[k].Text;
  }
}

// A NUL ends a wide text's value where it stands: a pattern holding one
// and a final "%" is no prefix pattern to the parser, and a kept prefix
// shape must not read it as one.
TEST(QueryTemplatesKept, APatternWithANulIsServedOnlyAsItsOwnParse) {
  vdr::query_templates Templates;
  lexed First("SELECT Nr FROM Kunde WHERE Name LIKE 'Mey%'");
  ParseAndKeep(Templates, First);
  // The NUL is added as a single character, because a string literal turned into a std::string
  // would end at it and lose the rest of the pattern.
  const std::string Text = std::string("SELECT Nr FROM Kunde WHERE Name LIKE 'M\xc3\xbc") + '\0' + "ller%'";
  lexed Second(Text);
  const std::unique_ptr<TVDRSQLUnion> Made = Templates.Take(Second.Lexer);
  // Either outcome is right: the store may refuse the text, or serve it exactly as its own parse
  // reads it. Only a served query that differs from that parse fails.
  if (Made) EXPECT_EQ(QueryText(*Made), QueryText(*Parse(Text)));
}
