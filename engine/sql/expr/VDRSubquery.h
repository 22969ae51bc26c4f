#pragma once
// A SELECT nested in an expression. The query is parsed again from its
// remembered token whenever it runs (building a tree consumes the parsed
// conditions); a query without outer references runs once and its result is
// kept for every later question.

#include <memory>
#include <vector>

#include "engine/sql/expr/VDRExprNode.h"
#include "engine/sql/expr/VDRExpression.h"

class TVDRAO;
class TVDRLexer;
class TVDRSQLUnion;

namespace vdr {
class table_opener;

// Makes subquery nodes for the expressions of one statement.
class select_subquery_builder final : public subquery_builder {
 public:
  explicit select_subquery_builder(table_opener* Tables) : FTables(Tables) {}
  TVDRExprNodePtr BuildSubquery(TVDRExpression& Expression, TVDRLexer& Lexer, bool OneRow, bool OneField) override;
  table_opener* Tables() const { return FTables; }

 private:
  table_opener* FTables;
};
}  // namespace vdr

class TVDRExprNodeSubquery final : public TVDRExprNode, public vdr::row_set {
 public:
  static constexpr node_kind kKind = node_kind::subquery;
  node_kind Kind() const override { return kKind; }
  // Parses the query at the lexer's current token (its SELECT) and leaves
  // the lexer after it.
  TVDRExprNodeSubquery(TVDRLexer& Lexer, vdr::table_opener* Tables, bool MustHaveOneRow, bool MustHaveOneField);
  ~TVDRExprNodeSubquery() override;

  // The first row's first value; null for an empty result.
  TVDRVariant& GetDataValue() override;
  TVDRAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;
  bool Exists() override;
  bool IsValueIn(const TVDRVariant& ValueToCheck) override;
  // Value Op ANY/ALL (the query's first column).
  bool QuantifiedCompare(TVDRDataOperator Op, TVDRQuantifier Quantifier, const TVDRVariant& ValueToCheck) override;
  // The visible values of the first row, run afresh when correlated; empty
  // for an empty result.
  std::vector<TVDRVariant> FirstRow();

  void AssignAO(vdr::column_source* AO, vdr::column_source* ParentQueryAO, vdr::record_source* ParentCursor) override;
  // Whether every condition of the query finds an operator when AO is the
  // enclosing query's operator.
  bool CanBeAssigned(TVDRAO* AO);

  bool FMustHaveOneField;
  bool FMustHaveOneRow;
  bool FCorrelated = false;

 private:
  std::unique_ptr<TVDRSQLUnion> Reparse();
  TVDRAO& Result();
  std::vector<TVDRVariant> FirstColumn();

  TVDRLexer& LLexer;
  vdr::table_opener* LTables;
  TVDRAO* LAO = nullptr;
  int32_t FTokenNo;
  std::unique_ptr<TVDRSQLUnion> FSubquery;
  std::unique_ptr<TVDRAO> FResult;
  TVDRVariant FValue;
  TVDRVariant FPriorValueToCheck;
  bool FPriorResult = false;
  bool FPriorResultInitalized = false;
};
