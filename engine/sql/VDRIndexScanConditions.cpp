/*
 * Turns the conjuncts of a filter expression into index scan conditions. CreateIndexScanConditions
 * walks the AND tree and adds a condition for each index whose first column a comparison or null
 * test can use; ExtendMultiFieldIndexCondition then adds further index columns to a condition, one
 * per call. Once conditions are chosen, RemoveExtractedNodes takes out the conjuncts the scan
 * covers, and AddNode puts them back. Conditions keep plain pointers to the nodes they came from,
 * and FKeptInTree records which of those nodes never left the tree.
 */
#include "sql/VDRIndexScanConditions.h"

#include <string>

#include "foundation/VDRError.h"
#include "foundation/VDRTextMatch.h"
#include "sql/VDRAggregates.h"
#include "sql/VDRExprPlanning.h"
#include "sql/VDRExpression.h"
#include "storage/VDRCursor.h"
#include "storage/VDRSchema.h"

namespace vdr {

namespace {

bool is_ordering_comparison(TVDRDataOperator Op) { return Op == doGT || Op == doLT || Op == doGE || Op == doLE; }

// Returns null for a column of the enclosing query, which acts as a constant here and not as a
// searchable field.
TVDRExprNodeField* QueryField(TVDRExprNode& Node) {
  auto* Field = dynamic_cast<TVDRExprNodeField*>(&Node);
  return Field && !Field->FGetFromParent ? Field : nullptr;
}

bool IsCaseFunction(const TVDRExprNode& Node) { return Node.Operator == doUPPER || Node.Operator == doLOWER; }

bool CanServeAsField(TVDRExprNode& Node) {
  if (QueryField(Node)) return true;
  return IsCaseFunction(Node) && Node.ChildCount() == 1 && QueryField(Node.Child(0));
}

// A constant, or a column of the enclosing query: fixed while the query runs.
bool CanServeAsConst(TVDRExprNode& Node) {
  if (dynamic_cast<TVDRExprNodeConst*>(&Node)) return true;
  const auto* Field = dynamic_cast<TVDRExprNodeField*>(&Node);
  return Field && Field->FGetFromParent;
}

// UPPER(F) = 'SMITH' can be answered by a search that ignores case, but UPPER(F) = 'Smith' is
// never true although such a search would find rows. So the constant must already be in the
// function's case; nulls and non-strings are refused.
bool HasCaseOf(const TVDRVariant& Value, TVDRDataOperator CaseFunction) {
  if (Value.IsNull() || !Value.IsStringDataType()) return false;
  const std::u16string Text = Value.AsWideString();
  return (CaseFunction == doUPPER ? WideUpperCase(Text) : WideLowerCase(Text)) == Text;
}

bool IsComparisonConjunct(const TVDRExprNode& Node) {
  return dynamic_cast<const TVDRExprNodeComparison*>(&Node) != nullptr;
}

bool IsNullTest(TVDRExprNode& Node) {
  return dynamic_cast<TVDRExprNodeBoolean*>(&Node) && (Node.Operator == doISNULL || Node.Operator == doISNOTNULL) &&
         Node.ChildCount() == 1 && QueryField(Node.Child(0));
}

struct field_and_const {
  TVDRExprNodeField* Field = nullptr;
  TVDRExprNode* Const = nullptr;
  bool FieldIsSecond = false;
};

// A comparison on UPPER(field) or LOWER(field) is switched to compare
// without regard to case, so that a case-insensitive index serves it.
bool GetFieldAndConstNodes(TVDRExprNode& Comparison, field_and_const& Parts) {
  if (Comparison.ChildCount() != 2) return false;
  TVDRExprNode& First = Comparison.Child(0);
  TVDRExprNode& Second = Comparison.Child(1);
  // The second child is tried first for both roles, but either order works: A > 5 and 5 < A both
  // resolve, and FieldIsSecond tells them apart.
  TVDRExprNode* Const = CanServeAsConst(Second) ? &Second : CanServeAsConst(First) ? &First : nullptr;
  TVDRExprNode* Field = CanServeAsField(Second) ? &Second : CanServeAsField(First) ? &First : nullptr;
  if (!Const || !Field || Const == Field) return false;
  if (IsCaseFunction(*Field)) {
    if (!HasCaseOf(Const->GetDataValue(), Field->Operator)) return false;
    Comparison.FCaseInsensitive = true;
    Parts.Field = QueryField(Field->Child(0));
  } else {
    Parts.Field = QueryField(*Field);
  }
  Parts.Const = Const;
  Parts.FieldIsSecond = Field == &Second;
  return true;
}

// Only the first column is checked, because a condition reaches later columns after its index has
// already passed this test. That is why Extend can pass -1 as the session.
bool IsOtherSessionsTemporaryIndex(int32_t ColumnNo, const TVDRIndexDef& IndexDef, int32_t SessionID) {
  return ColumnNo == 0 && IndexDef.FTemporary && IndexDef.FSessionID != SessionID;
}

// Size in bytes, counting two for each wide character, so a wide 'abcd' gives 8. Null and
// non-string values give 0.
int32_t TextSize(const TVDRVariant& Value) {
  if (Value.IsNull() || !Value.IsStringDataType()) return 0;
  return Value.IsWideStringDataType() ? 2 * Value.StrLen() : Value.StrLen();
}

// A key holds the constant in the field's type; a constant that type cannot
// hold as it is (2.5 for an integer field) would search for another value.
bool FieldTypeKeepsValue(const TVDRVariant& Value, TVDRBaseFieldType Type) {
  if (Value.IsNull() || Type == bftUnknown || Value.DataType() == Type) return true;
  // The cast is tried on a copy. 3.0 for an integer field becomes 3, compares equal and passes; a
  // cast that throws means the value cannot be kept.
  TVDRVariant Key;
  Key.Assign(Value, true);
  try {
    Key.Cast(Type);
  } catch (const Exception&) {
    return false;
  }
  return Key.Compare(Value, false, false, false) == cmprEqual;
}

bool CanComparisonUseIndex(TVDRExprNode& Comparison, int32_t ColumnNo, TVDRSearchCondition Condition,
                           const TVDRIndexDef& IndexDef, int32_t SessionID) {
  field_and_const Parts;
  // GetFieldAndConstNodes has to run before the case check below, since it may set
  // FCaseInsensitive on the comparison.
  if (ColumnNo >= IndexDef.GetColumnCount() || !GetFieldAndConstNodes(Comparison, Parts)) return false;
  const TVDRIndexColumn& Column = IndexDef.FIndexColumns[ColumnNo];
  if (!same_name(Parts.Field->FieldName(), Column.FFieldName)) return false;
  if (IsOtherSessionsTemporaryIndex(ColumnNo, IndexDef, SessionID)) return false;
  const TVDRBaseFieldType Type = Parts.Field->BaseFieldType();
  if (IsBLOBFieldType(Type)) return false;
  const bool Text = IsStringFieldType(Type);
  if (Text && Column.FCaseInsensitive != Comparison.FCaseInsensitive) return false;
  if (Comparison.FPartialKey) return false;
  const TVDRDataOperator Op = Comparison.Operator;
  if (Op != doEQ && Op != doGT && Op != doLT && Op != doGE && Op != doLE) return false;
  // A text constant must be smaller than the field's data size: with a size of 5, four single-byte
  // characters pass and five do not. A refused comparison simply stays in the filter expression.
  if (Text && TextSize(Parts.Const->GetDataValue()) >= Parts.Field->GetDataSize()) return false;
  if (!Text && !FieldTypeKeepsValue(Parts.Const->GetDataValue(), Type)) return false;
  // Values of a later index column are in order only among rows that agree on the columns before
  // it. On an index (A, B), A = 1 can be extended by B = 2, but A > 1 cannot, nor can A = 1 be
  // extended by B > 2.
  return ColumnNo == 0 || (Op == doEQ && Condition == scEqual);
}

// Test must have passed IsNullTest, because its child is used as a field without a check. On later
// columns only IS NULL works, as it is an equality with the null key.
bool CanNullTestUseIndex(TVDRExprNode& Test, int32_t ColumnNo, TVDRSearchCondition Condition,
                         const TVDRIndexDef& IndexDef, int32_t SessionID) {
  if (ColumnNo >= IndexDef.GetColumnCount()) return false;
  if (!same_name(QueryField(Test.Child(0))->FieldName(), IndexDef.FIndexColumns[ColumnNo].FFieldName)) return false;
  if (IsOtherSessionsTemporaryIndex(ColumnNo, IndexDef, SessionID)) return false;
  return ColumnNo == 0 || (Test.Operator == doISNULL && Condition == scEqual);
}

bool CanUseIndex(TVDRExprNode& Node, int32_t ColumnNo, TVDRSearchCondition Condition, const TVDRIndexDef& IndexDef,
                 int32_t SessionID) {
  if (IsComparisonConjunct(Node)) return CanComparisonUseIndex(Node, ColumnNo, Condition, IndexDef, SessionID);
  if (IsNullTest(Node)) return CanNullTestUseIndex(Node, ColumnNo, Condition, IndexDef, SessionID);
  return false;
}

// A descending index stores larger values first, so the direction flips: A > 5 becomes scLower. IS
// NOT NULL is treated as greater than the null key that KeyOf builds, which relies on nulls
// sorting below other values.
TVDRSearchCondition ConditionOf(TVDRDataOperator Op, bool Descending) {
  switch (Op) {
    case doEQ:
    case doISNULL: return scEqual;
    case doGT:
    case doISNOTNULL: return Descending ? scLower : scGreater;
    case doLT: return Descending ? scGreater : scLower;
    case doGE: return Descending ? scLowerEqual : scGreaterEqual;
    case doLE: return Descending ? scGreaterEqual : scLowerEqual;
    default: return scNone;
  }
}

// The field and the key value a usable conjunct stands for.
TVDRExprNodeField* KeyOf(TVDRExprNode& Node, TVDRVariant& Key) {
  if (IsNullTest(Node)) {
    TVDRExprNodeField* Field = QueryField(Node.Child(0));
    Key.SetNull(Field->BaseFieldType());
    return Field;
  }
  field_and_const Parts;
  if (!GetFieldAndConstNodes(Node, Parts)) return nullptr;
  Key.Assign(Parts.Const->GetDataValue(), true);
  return Parts.Field;
}

}  // namespace

sql_search_expression::sql_search_expression(TVDRExpression& Expression, TVDRCursor& Cursor)
    : FExpression(Expression), FCursor(Cursor) {}

void sql_search_expression::BindRecordBuffer(uint8_t* RecordBuffer) {
  FExpression.AssignCursorBuffer(RecordBuffer, false);
}

bool sql_search_expression::Evaluate() { return FExpression.GetResult(); }

// The global qualifier is needed because the member of the same name hides the free function.
bool sql_search_expression::IsEmpty() const { return ::IsEmpty(FExpression); }

void sql_search_expression::CreateIndexScanConditions(const TVDRIndexDefs& IndexDefs,
                                                      TVDRScanSearchConditionArray& Conditions, int32_t SessionID) {
  if (FExpression.Root()) CollectConditions(*FExpression.Root(), IndexDefs, Conditions, SessionID);
}

void sql_search_expression::CollectConditions(TVDRExprNode& Node, const TVDRIndexDefs& IndexDefs,
                                              TVDRScanSearchConditionArray& Conditions, int32_t SessionID) {
  // Each branch of an AND must hold, so each can limit the scan alone. Other operators, such as
  // OR, are not descended into, because one branch of an OR may fail on a row that still
  // qualifies.
  if (Node.Operator == doAND) {
    for (int32_t k = 0; k < Node.ChildCount(); ++k)
      CollectConditions(Node.Child(k), IndexDefs, Conditions, SessionID);
    return;
  }
  if (!IsComparisonConjunct(Node) && !IsNullTest(Node)) return;
  // One conjunct may yield several conditions: A = 1 gives one for an index on A and another for
  // an index on (A, B).
  for (int32_t i = 0; i < IndexDefs.GetCount(); ++i) {
    const TVDRIndexDef& Index = *IndexDefs.GetIndexDef(i);
    if (CanUseIndex(Node, 0, scNone, Index, SessionID)) AddAsIndexScanCondition(Node, Conditions, Index);
  }
}

void sql_search_expression::AddAsIndexScanCondition(TVDRExprNode& Node, TVDRScanSearchConditionArray& Conditions,
                                                    const TVDRIndexDef& IndexDef) {
  const bool NullTest = IsNullTest(Node);
  TVDRDataOperator Op = Node.Operator;
  if (!NullTest) {
    field_and_const Parts;
    if (!GetFieldAndConstNodes(Node, Parts)) throw EVDRException(20055, "Pointer is nil");
    if (Parts.Field->FieldNo() < 0) throw EVDRException(20054, "Pointer is nil");
    // The condition is expressed from the field's side, so 5 < A is turned into A > 5 before it is
    // mapped to a search condition.
    if (Parts.FieldIsSecond) Op = ReverseComparisonOperator(Op);
  } else if (QueryField(Node.Child(0))->FieldNo() < 0) {
    throw EVDRException(20254, "Pointer is nil");
  }
  if (IndexDef.GetColumnCount() == 0) throw EVDRException(NullTest ? 20255 : 20057, "Invalid index for search");
  TVDRScanSearchCondition Condition;
  Condition.Condition = ConditionOf(Op, IndexDef.FIndexColumns[0].FDescending);
  // The key is written by SetFieldValue at the field's place in a record, so the buffer needs the
  // size of a whole record.
  Condition.AllocateKeyRecordBuffer(FCursor.FRecordBufferSize);
  Condition.IndexID = IndexDef.FObjectID;
  Condition.CreatedFromExpression = true;
  Condition.PartialCompare = Node.FPartialKey;
  FillScanCondition(Condition, Node);
  Conditions.AddCondition(Condition);
}

// Adds one key column, for a new condition as well as for an extension. KeyFieldCount then gives
// the next index column to fill, and the two parent lists grow together so that entry k of both
// describes the same conjunct.
void sql_search_expression::FillScanCondition(TVDRScanSearchCondition& Condition, TVDRExprNode& Node) {
  TVDRVariant Key;
  TVDRExprNodeField* Field = KeyOf(Node, Key);
  if (!Field) throw EVDRException(20055, "Pointer is nil");
  FCursor.SetFieldValue(Key, Field->FieldNo(), true, Condition.KeyRecordBuffer);
  ++Condition.KeyFieldCount;
  Condition.ParentExpressions.push_back(this);
  Condition.ParentExpressionNodes.push_back(&Node);
}

// Adds at most one column and returns true if it did, so a caller repeats it until it returns
// false. On an index (A, B, C) with A = 1 set, the first call can add B = 2 and the second C = 3.
bool sql_search_expression::ExtendMultiFieldIndexCondition(TVDRScanSearchCondition& Condition,
                                                           const TVDRIndexDef& IndexDef) {
  return FExpression.Root() && Extend(*FExpression.Root(), Condition, IndexDef);
}

bool sql_search_expression::Extend(TVDRExprNode& Node, TVDRScanSearchCondition& Condition,
                                   const TVDRIndexDef& IndexDef) {
  if (Node.Operator == doAND) {
    for (int32_t k = 0; k < Node.ChildCount(); ++k)
      if (Extend(Node.Child(k), Condition, IndexDef)) return true;
    return false;
  }
  if (Condition.KeyFieldCount >= IndexDef.GetColumnCount() ||
      !CanUseIndex(Node, Condition.KeyFieldCount, Condition.Condition, IndexDef, -1))
    return false;
  FillScanCondition(Condition, Node);
  return true;
}

void sql_search_expression::RemoveExtractedNodes(TVDRScanSearchConditionArray& Conditions, int32_t ScanConditionNo,
                                                 int32_t ScanEndConditionNo) {
  // A negative number means no such condition was chosen. If both numbers are the same, the second
  // pass finds its nodes already detached or recorded and changes nothing.
  for (const int32_t No : {ScanConditionNo, ScanEndConditionNo}) {
    if (No < 0 || No >= Conditions.Count()) continue;
    const TVDRScanSearchCondition& Chosen = Conditions[No];
    for (size_t k = 0; k < Chosen.ParentExpressions.size(); ++k) {
      // A condition may combine conjuncts from several expressions; each expression handles only
      // its own.
      if (Chosen.ParentExpressions[k] != this) continue;
      TVDRExprNode* Node = Chosen.ParentExpressionNodes[k];
      // Ordering comparisons stay in the tree and are still evaluated for each row. Other nodes
      // leave it, and after release() the tree no longer owns them: the pointer in the condition
      // is what remains until AddNode takes the node back.
      if (is_ordering_comparison(Node->Operator))
        FKeptInTree.insert(Node);
      else
        detach_node(FExpression, Node).release();
    }
  }
}

// Reverses RemoveExtractedNodes for one node and takes ownership of it. A node recorded in
// FKeptInTree still belongs to the tree, so only its record is erased; adding it again would give
// it two owners.
void sql_search_expression::AddNode(TVDRExprNode* Node) {
  if (FKeptInTree.erase(Node) > 0) return;
  ::AddNode(FExpression, TVDRExprNodePtr(Node));
}

}  // namespace vdr
