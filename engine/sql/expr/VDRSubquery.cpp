/*
 * Answers an expression's questions about a nested SELECT: its value, its first row, whether it
 * has rows, whether a value is among them, and ANY/ALL comparisons. The constructor parses the
 * query once to move the lexer past it and to learn whether it needs outer columns. Later
 * questions go through Result, which hands back the kept operator or parses and executes again. A
 * correlated query reads the outer row through the operator given to AssignAO, so that call must
 * precede its first question. The node holds the lexer by reference and the table opener by
 * pointer, so both must outlive it.
 */
#include "engine/sql/expr/VDRSubquery.h"

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRScopeExit.h"
#include "engine/sql/expr/VDRAggregates.h"
#include "engine/sql/statements/VDRSQLSelect.h"

namespace vdr {

TVDRExprNodePtr select_subquery_builder::BuildSubquery(TVDRExpression&, TVDRLexer& Lexer, bool OneRow,
                                                       bool OneField) {
  // With a null opener the node still parses, but asking it for a result raises 30510.
  return std::make_unique<TVDRExprNodeSubquery>(Lexer, FTables, OneRow, OneField);
}

}  // namespace vdr

TVDRExprNodeSubquery::TVDRExprNodeSubquery(TVDRLexer& Lexer, vdr::table_opener* Tables, bool MustHaveOneRow,
                                           bool MustHaveOneField)
    : TVDRExprNode(doUNDEFINED), FMustHaveOneField(MustHaveOneField), FMustHaveOneRow(MustHaveOneRow),
      LLexer(Lexer), LTables(Tables), FTokenNo(Lexer.GetCurrentTokenNo()) {
  // FTokenNo was taken in the initializer list, before this throwaway parse moves the lexer on.
  TVDRSQLUnion Check(Lexer, Tables);
  // Conditions that need columns from outside make the query correlated.
  FCorrelated = LTables && !CanBeAssigned(nullptr);
}

std::unique_ptr<TVDRSQLUnion> TVDRExprNodeSubquery::Reparse() {
  if (!LTables) throw EVDRException(30510, "Subquery not available in this expression at line %d, column %d", 0, 0);
  const int32_t Saved = LLexer.GetCurrentTokenNo();
  LLexer.SetCurrentTokenNo(FTokenNo);
  // The lexer is shared with the enclosing statement, so its position is put back even when the
  // parse throws.
  const vdr::scope_exit Restore([&] { LLexer.SetCurrentTokenNo(Saved); });
  return std::make_unique<TVDRSQLUnion>(LLexer, LTables);
}

bool TVDRExprNodeSubquery::CanBeAssigned(TVDRAO* AO) {
  std::unique_ptr<TVDRSQLUnion> Query = Reparse();
  // Only the operator tree of a throwaway parse is built here; FSubquery and FResult stay
  // untouched.
  Query->BuildAOTree(*LTables, false, AO, true);
  return Query->AllConditionsApplied();
}

void TVDRExprNodeSubquery::AssignAO(vdr::column_source* AO, vdr::column_source*, vdr::record_source*) {
  // Yields null when the source is not a relational operator, such as a plain cursor.
  LAO = dynamic_cast<TVDRAO*>(AO);
}

TVDRExprNodeSubquery::~TVDRExprNodeSubquery() = default;

// A correlated query runs again for every row of the enclosing query.
TVDRAO& TVDRExprNodeSubquery::Result() {
  if (FResult && !FCorrelated) return *FResult;
  // Dropped before the new run, so a failing parse or execution leaves no earlier rows to be taken
  // for the answer.
  FResult.reset();
  FSubquery = Reparse();
  FResult = FSubquery->ExecSQL(*LTables, false, FCorrelated ? LAO : nullptr);
  const int32_t Fields = static_cast<int32_t>(FResult->ResultColumnNames().size());
  if (FMustHaveOneField && Fields != 1)
    throw EVDRException(20246, "Subquery must have only one result field, but subquery's FieldCount=%d", Fields);
  const int64_t Rows = FResult->GetRecordCount();
  if (FMustHaveOneRow && Rows == 0) throw EVDRException(20249, "Subquery must have one row, but it contains 0 rows");
  if (FMustHaveOneRow && Rows > 1) throw EVDRException(20247, "Subquery must have only one row");
  return *FResult;
}

std::vector<TVDRVariant> TVDRExprNodeSubquery::FirstColumn() {
  TVDRAO& R = Result();
  std::vector<TVDRVariant> Values;
  // The first shown column need not be link 0; link 0 serves only when no result order was set.
  const int32_t Column = R.ResultFieldsOrder().empty() ? 0 : R.ResultFieldsOrder()[0];
  for (R.First(); !R.GetEof(); R.Next()) {
    Values.emplace_back();
    R.GetFieldValue(Values.back(), Column, true);
  }
  return Values;
}

std::vector<TVDRVariant> TVDRExprNodeSubquery::FirstRow() {
  TVDRAO& R = Result();
  std::vector<TVDRVariant> Values;
  R.First();
  if (R.GetEof()) return Values;
  for (const int32_t Column : R.ResultColumns()) {
    Values.emplace_back();
    R.GetFieldValue(Values.back(), Column, true);
  }
  return Values;
}

TVDRVariant& TVDRExprNodeSubquery::GetDataValue() {
  std::vector<TVDRVariant> Values = FirstColumn();
  // An empty result keeps the data type FValue had and only turns it null.
  if (Values.empty()) FValue.SetNull(FValue.DataType());
  else FValue.Assign(Values[0], true);
  return FValue;
}

TVDRAdvancedFieldType TVDRExprNodeSubquery::GetDataType() {
  // Asking for the type executes the query, as the links are known only from its operator.
  TVDRAO& R = Result();
  return R.Link(R.ResultFieldsOrder().empty() ? 0 : R.ResultFieldsOrder()[0]).FieldType;
}

int32_t TVDRExprNodeSubquery::GetDataSize() {
  TVDRAO& R = Result();
  return R.Link(R.ResultFieldsOrder().empty() ? 0 : R.ResultFieldsOrder()[0]).FieldSize;
}

bool TVDRExprNodeSubquery::Exists() { return Result().GetRecordCount() > 0; }

bool TVDRExprNodeSubquery::IsValueIn(const TVDRVariant& ValueToCheck) {
  // Remembers just the last value asked, which helps when neighbouring rows repeat it; a
  // correlated query may answer differently for each row, so it skips this.
  if (!FCorrelated && FPriorResultInitalized && ValueToCheck.Compare(FPriorValueToCheck, false, false, false) == cmprEqual)
    return FPriorResult;
  bool Found = false;
  for (const TVDRVariant& V : FirstColumn())
    if (V.Compare(ValueToCheck, false, false, false) == cmprEqual) Found = true;
  FPriorValueToCheck.Assign(ValueToCheck, true);
  FPriorResult = Found;
  FPriorResultInitalized = true;
  return Found;
}

bool TVDRExprNodeSubquery::QuantifiedCompare(TVDRDataOperator Op, TVDRQuantifier Quantifier,
                                             const TVDRVariant& ValueToCheck) {
  const std::vector<TVDRVariant> Values = FirstColumn();
  if (Values.empty()) return false;
  // The query's value stands on the left below, so the operator is turned round. ALL also negates
  // it and looks for a counterexample: 5 > ALL (3, 7) becomes S >= 5, which 7 meets, so the answer
  // is false.
  TVDRDataOperator Reversed = ReverseComparisonOperator(Op);
  if (Quantifier == qALL) Reversed = InvertComparisonOperator(Reversed);
  bool Any = false;
  for (const TVDRVariant& S : Values) {
    const TVDRCompareResult R = S.Compare(ValueToCheck, false, false, false);
    switch (Reversed) {
      case doEQ: Any = Any || R == cmprEqual; break;
      case doNE: Any = Any || R != cmprEqual; break;
      case doGT: Any = Any || R == cmprGreater; break;
      case doLT: Any = Any || R == cmprLower; break;
      case doGE: Any = Any || R != cmprLower; break;
      case doLE: Any = Any || R != cmprGreater; break;
      default: break;
    }
  }
  return Quantifier == qALL ? !Any : Any;
}
