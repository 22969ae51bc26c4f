/*
 * Builds and evaluates the tree of an SQL scalar expression. A node owns its children and pulls
 * their values through GetDataValue, which mostly leaves the result in the node's own Value and
 * returns a reference to it, so the next evaluation overwrites it. Field nodes are the leaves that
 * must be bound first: AssignAO or AssignCursor walks down the tree to find the column, and
 * AssignCursorBuffer then points the fields at the current row. Types and sizes are derived from
 * the children too, so they can be asked for only after binding. A null result is a cleared Value,
 * which evaluators leave behind by returning early.
 */
#include "engine/sql/expr/VDRExprNode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <unordered_map>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRCollation.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRTextMatch.h"
#include "engine/sql/parse/VDRLexer.h"
#include "platform/rtl/Rounding.h"

// Spells an operator for error messages. An operator without a spelling here, doEXISTS or
// doBETWEEN for instance, comes out as "unknown" rather than failing.
std::string GetOperatorName(TVDRDataOperator Op) {
  switch (Op) {
    case doEQ: return "=";
    case doNE: return "<>";
    case doGT: return ">";
    case doLT: return "<";
    case doGE: return ">=";
    case doLE: return "<=";
    case doNOT: return "NOT";
    case doAND: return "AND";
    case doOR: return "OR";
    case doLIKE: return "LIKE";
    case doNOTLIKE: return "NOT LIKE";
    case doISNULL: return "IS NULL";
    case doISNOTNULL: return "IS NOT NULL";
    case doBinaryAND: return "&";
    case doBinaryOR: return "|";
    case doModulo: return "%";
    case doADD: return "+";
    case doSUB: return "-";
    case doMUL: return "*";
    case doDIV: return "/";
    case doCONCAT: return "||";
    case doUPPER: return "UPPER";
    case doLOWER: return "LOWER";
    case doTRIM: return "TRIM";
    case doLTRIM: return "LTRIM";
    case doRTRIM: return "RTRIM";
    case doSUM: return "SUM";
    case doAVG: return "AVG";
    case doMIN: return "MIN";
    case doMAX: return "MAX";
    case doCOUNT: return "COUNT";
    case doCOUNTALL: return "COUNT(*)";
    default: return "unknown";
  }
}

// ------------------------------------------------------------------ base

TVDRExprNode::TVDRExprNode(TVDRDataOperator Op, bool CaseInsensitive, bool PartialKey)
    : Operator(Op), Value(bftUnknown), FCaseInsensitive(CaseInsensitive), FPartialKey(PartialKey) {}

// Takes ownership and hands back a plain pointer for callers that keep one, such as the lists of
// TVDRExprNodeCase. Growth of Children moves the owning pointers, not the nodes, so the returned
// pointer stays good as long as the node lives.
TVDRExprNode* TVDRExprNode::AddChild(TVDRExprNodePtr Child) {
  Children.push_back(std::move(Child));
  return Children.back().get();
}

void TVDRExprNode::PatchWideStrings() {
  for (auto& C : Children) C->PatchWideStrings();
}

bool TVDRExprNode::IsAggregated() const {
  return std::any_of(Children.begin(), Children.end(), [](const auto& C) { return C->IsAggregated(); });
}

void TVDRExprNode::Init() {
  for (auto& C : Children) C->Init();
}

void TVDRExprNode::Accumulate() {
  for (auto& C : Children) C->Accumulate();
}

// The base only passes the binding down; TVDRExprNodeField overrides this walk and does the
// lookup. An override in a node with children has to keep the walk going, or the fields below it
// stay unbound.
void TVDRExprNode::AssignAO(vdr::column_source* AO, vdr::column_source* ParentQueryAO,
                            vdr::record_source* ParentCursor) {
  for (auto& C : Children) C->AssignAO(AO, ParentQueryAO, ParentCursor);
}

void TVDRExprNode::AssignCursor(vdr::record_source* Cursor, vdr::column_source* ParentQueryAO,
                                vdr::record_source* ParentCursor) {
  for (auto& C : Children) C->AssignCursor(Cursor, ParentQueryAO, ParentCursor);
}

void TVDRExprNode::AssignCursorBuffer(const uint8_t* RecordBuffer, bool ApplyToParentQueryFields) {
  for (auto& C : Children) C->AssignCursorBuffer(RecordBuffer, ApplyToParentQueryFields);
}

// Folds the children's types from the left. The first child's type is taken as it is, and each
// later one is merged by GetCommonDataType. A node without children ends with aftUnknown and
// therefore raises 30283.
TVDRAdvancedFieldType TVDRExprNode::GetDataType() {
  TVDRAdvancedFieldType Result = aftUnknown;
  for (size_t k = 0; k < Children.size(); ++k) {
    const TVDRAdvancedFieldType T = Children[k]->GetDataType();
    Result = k == 0 ? T : GetCommonDataType(Result, T, false);
  }
  if (Result == aftUnknown) throw EVDRException(30283, "Cannot determine expression type");
  return Result;
}

// Joined texts can be as long as their parts together: parts of 10 and 5 give 15. Other operators
// and non-text results report 0. The type is asked for first, so an unbound field below can raise
// its error from here.
int32_t TVDRExprNode::GetDataSize() {
  if (Operator != doADD && Operator != doCONCAT && Operator != doCAST) return 0;
  if (!IsStringFieldType(GetDataType())) return 0;
  int32_t Size = 0;
  for (auto& C : Children) Size += C->GetDataSize();
  return Size;
}

// Wraps the node in Slot in a cast to Type, unless it has that type or is a cast already, so
// repeated calls do not stack casts. The old node lives on inside the cast, but a pointer kept to
// it now bypasses the conversion; callers must replace it with the returned one.
TVDRExprNode* TVDRExprNode::MakeUniform(TVDRExprNodePtr& Slot, TVDRAdvancedFieldType Type) {
  if (Slot->GetDataType() != Type && !dynamic_cast<TVDRExprNodeCast*>(Slot.get()))
    Slot = std::make_unique<TVDRExprNodeCast>(std::move(Slot), Type, nullptr);
  return Slot.get();
}

// ------------------------------------------------------------- constant

TVDRAdvancedFieldType TVDRExprNodeConst::GetDataType() { return BaseFieldTypeToAdvancedFieldType(Value.DataType()); }

// Wide text counts two bytes a character: a three-letter constant gives 3 when narrow and 6 when
// wide. Null and non-text constants give 0.
int32_t TVDRExprNodeConst::GetDataSize() {
  if (Value.IsNull() || !Value.IsStringDataType()) return 0;
  return Value.IsWideStringDataType() ? 2 * Value.StrLen() : Value.StrLen();
}

// ---------------------------------------------------------------- field

TVDRExprNodeField::TVDRExprNodeField(vdr::record_source* Cursor, std::string TableName, std::string FieldName)
    : FTableName(std::move(TableName)), FFieldName(std::move(FieldName)) {
  if (Cursor) AssignCursor(Cursor, nullptr, nullptr);
}

// Takes over the parsed names and lookup flags of From but none of its binding. The node has to be
// bound again before it is read; until then GetDataValue raises 30196.
void TVDRExprNodeField::RenewParsed(const TVDRExprNodeField& From) {
  FTableName = From.FTableName;
  FFieldName = From.FFieldName;
  FFieldNameInAO.clear();
  LCursor = nullptr;
  LAO = nullptr;
  LRecordBuffer = nullptr;
  FField = vdr::field_info();
  FGetFromParent = From.FGetFromParent;
  FScanOnlyVisibleFieldsInAO = From.FScanOnlyVisibleFieldsInAO;
}

// Tries the field's own name first, then the name TryAssignAO noted for the same column in its
// source. A match whose FieldNo is -1 replaces FField but still counts as not found.
bool TVDRExprNodeField::FindFieldInCursor(vdr::record_source& Cursor) {
  vdr::field_info Found;
  if (!Cursor.FindField(FFieldName, Found) && (FFieldNameInAO.empty() || !Cursor.FindField(FFieldNameInAO, Found)))
    return false;
  FField = Found;
  return FField.FieldNo != -1;
}

void TVDRExprNodeField::AssignCursor(vdr::record_source* Cursor, vdr::column_source* ParentQueryAO,
                                     vdr::record_source* ParentCursor) {
  if (Cursor == nullptr) throw EVDRException(30202, "Value is Null");
  // A parent passed in replaces the earlier binding to a parent. A call without one leaves it
  // alone, so a field of the outer query keeps its binding when only the inner cursor is assigned
  // again.
  if (ParentQueryAO) LAO = nullptr;
  if (ParentCursor) LCursor = nullptr;
  if (FGetFromParent) {
    if (ParentCursor && FindFieldInCursor(*ParentCursor)) {
      LCursor = ParentCursor;
    } else if (!TryAssignAO(ParentQueryAO)) {
      // Not finding an outer field here is no error: the call may simply have come without the
      // parents. This return also skips the 30115 check below.
      return;
    }
  } else {
    LCursor = nullptr;
    LAO = nullptr;
    // The query's own cursor comes before the parent's, so an inner column hides an outer one of
    // the same name.
    if (FindFieldInCursor(*Cursor))
      LCursor = Cursor;
    else if (ParentCursor && FindFieldInCursor(*ParentCursor))
      LCursor = ParentCursor;
  }
  if (!LCursor && !LAO) throw EVDRException(30115, "Field '%s' not found", FFieldName);
  // The field's own flag is passed so that the test in AssignCursorBuffer lets this buffer
  // through, whichever of the two cursors it came from.
  if (LCursor) AssignCursorBuffer(LCursor->CurrentRecordBuffer(), FGetFromParent);
}

// One walk over the tree serves either the query's own rows or those of the parent query. A field
// ignores the buffer meant for the other kind, so moving the inner row does not disturb an outer
// field.
void TVDRExprNodeField::AssignCursorBuffer(const uint8_t* RecordBuffer, bool ApplyToParentQueryFields) {
  if (ApplyToParentQueryFields == FGetFromParent) LRecordBuffer = RecordBuffer;
}

// On failure the node is left untouched, which lets callers try one source after another. The
// column's name in the source is kept for a later FindFieldInCursor. The offset is zeroed because
// a column bound this way is read by its FieldNo, not from a place in a record.
bool TVDRExprNodeField::TryAssignAO(vdr::column_source* AO) {
  vdr::field_info Column;
  if (!AO || !AO->FindColumn(FTableName, FFieldName, FScanOnlyVisibleFieldsInAO, Column)) return false;
  FFieldNameInAO = Column.NameInSource;
  FField = std::move(Column);
  FField.OffsetInBuffer = 0;
  LAO = AO;
  return true;
}

// Drops every earlier binding, then tries the query's own source, the parent's source and, for an
// outer field only, the parent's cursor. The buffer has to be cleared as well, because
// GetDataValue prefers a buffer to LAO and would go on reading the old row.
void TVDRExprNodeField::AssignAO(vdr::column_source* AO, vdr::column_source* ParentQueryAO,
                                 vdr::record_source* ParentCursor) {
  LCursor = nullptr;
  LRecordBuffer = nullptr;
  LAO = nullptr;
  // ParentCursor is passed in both places because AssignCursor refuses a null first cursor. For an
  // outer field it searches only the parent's side anyway.
  if (!TryAssignAO(AO) && !TryAssignAO(ParentQueryAO) && FGetFromParent && ParentCursor)
    AssignCursor(ParentCursor, ParentQueryAO, ParentCursor);
  if (!LAO && !LCursor) throw EVDRException(30197, "Field '%s' not found", FTableName + "." + FFieldName);
}

TVDRVariant& TVDRExprNodeField::GetDataValue() {
  if (LRecordBuffer == nullptr) {
    if (!LAO || FField.FieldNo == -1) throw EVDRException(30196, "Dataset and AO not assigned");
    // An aggregate's argument reads every row of its group: a held value
    // is copied straight, as the operator would copy it.
    if (const TVDRVariant* Held = LAO->HeldColumnValue(FField.FieldNo)) {
      Value.Assign(*Held, Held->SharedOwner() == nullptr);
      return Value;
    }
    Value.Clear(FField.BaseFieldType);
    LAO->GetColumnValue(FField.FieldNo, Value);
    return Value;
  }
  // Clearing to the field's type comes before the null test, so a null column returns a null that
  // still carries its type.
  Value.Clear(FField.BaseFieldType);
  if (CheckNullFlag(FField.FieldNo, LRecordBuffer)) return Value;
  if (FField.BaseFieldType == bftClob || FField.BaseFieldType == bftWideClob) {
    // The text of a Clob is fetched through the cursor, so a record buffer alone is not enough to
    // read such a field.
    if (!LCursor) throw EVDRException(30196, "Dataset and AO not assigned");
    LCursor->ReadTextBlob(LRecordBuffer, FField, Value);
  } else {
    SetFieldData(LRecordBuffer + FField.OffsetInBuffer);
  }
  return Value;
}

// Hands out the source's held value itself where there is one, sparing arithmetic the copy that
// GetDataValue makes. Value is not updated in that case, so callers must use the returned
// reference and not the node's Value.
const TVDRVariant& TVDRExprNodeField::ReadValue() {
  if (LRecordBuffer == nullptr && LAO && FField.FieldNo != -1)
    if (const TVDRVariant* Held = LAO->HeldColumnValue(FField.FieldNo)) return *Held;
  return GetDataValue();
}

void TVDRExprNodeField::SetFieldData(const uint8_t* Data) {
  const TVDRBaseFieldType Type = FField.BaseFieldType;
  if (!IsStringFieldType(Type)) {
    Value.SetData(Data, FField.Size, Type, true);
    return;
  }
  // A text takes its slot only up to its terminator: the value's size is
  // what counts its characters.
  if (IsWideStringFieldType(Type)) {
    // Size counts bytes, so it is halved to get characters. A slot of 20 bytes holding "abc" is
    // read as 10 characters, cut to 3 and stored with size 8, terminator included. The memcpy
    // avoids reading 16-bit units from an address that may not be aligned for them.
    std::u16string Text(FField.Size / 2, u'\0');
    std::memcpy(Text.data(), Data, Text.size() * 2);
    Text.resize(std::char_traits<char16_t>::length(Text.c_str()));
    Value.SetData(Text.c_str(), static_cast<int32_t>(Text.size() + 1) * 2, Type, true);
  } else {
    // Copying the whole slot first puts a terminator behind it, so strlen stops in time even when
    // the text fills the slot. A slot of 11 bytes holding "abc" is cut to 3 and stored with size
    // 4.
    std::string Text(reinterpret_cast<const char*>(Data), static_cast<size_t>(FField.Size));
    Text.resize(std::strlen(Text.c_str()));
    Value.SetData(Text.c_str(), static_cast<int32_t>(Text.size()) + 1, Type, true);
  }
}

TVDRAdvancedFieldType TVDRExprNodeField::GetDataType() {
  if (FField.FieldType == aftUnknown) throw EVDRException(30284, "Cannot determine expression type");
  return FField.FieldType;
}

// ----------------------------------------------------------- comparison

TVDRExprNodeComparison::TVDRExprNodeComparison(TVDRDataOperator Op, TVDRExprNodePtr Left, TVDRExprNodePtr Right,
                                               bool ThreeValueLogic, bool CaseInsensitive, bool PartialKey)
    : TVDRExprNode(Op, CaseInsensitive, PartialKey), F3ValueLogic(ThreeValueLogic) {
  // The type is set once here, because GetDataValue only stores a Boolean and never clears Value.
  // A plain comparison therefore gives True or False, not null.
  Value.Clear(bftLogical);
  Children.reserve(2);
  AddChild(std::move(Left));
  AddChild(std::move(Right));
}

// Casts a wide constant to narrow text when it stands beside a narrow text field, on either side.
// The constant is changed in place, once for all rows. The fields must be bound by now, since
// GetDataType raises 30284 for a field of unknown type.
void TVDRExprNodeComparison::PatchWideStrings() {
  for (int Side = 0; Side < 2; ++Side) {
    // A failed exact-type test compares type names: the other side is
    // looked at only beside a field.
    auto* Field = node_cast<TVDRExprNodeField>(*Children[Side]);
    if (!Field) continue;
    auto* Const = node_cast<TVDRExprNodeConst>(*Children[1 - Side]);
    if (!Const) continue;
    const TVDRAdvancedFieldType FieldType = Field->GetDataType();
    if (IsStringFieldType(FieldType) && !IsWideStringFieldType(FieldType) &&
        IsWideStringFieldType(Const->GetDataType()))
      Const->Value.Cast(bftVarchar);
  }
}

TVDRVariant& TVDRExprNodeComparison::GetDataValue() {
  // Only a quantified comparison looks for rows on its right: a plain one,
  // tested for every row of a scan, skips the cast.
  if (FQuantifier != qUNDEFINED)
    if (auto* Rows = dynamic_cast<vdr::row_set*>(Children[1].get())) {
      Value.SetAsBoolean(Rows->QuantifiedCompare(Operator, FQuantifier, Children[0]->GetDataValue()));
      return Value;
    }
  const TVDRVariant& Left = Children[0]->GetDataValue();
  const TVDRVariant& Right = Children[1]->GetDataValue();
  const TVDRCompareResult R = Left.Compare(Right, F3ValueLogic, FCaseInsensitive, FPartialKey);
  bool Result = false;
  switch (Operator) {
    case doEQ: Result = R == cmprEqual; break;
    // With three-value logic "not equal" needs a definite lower or greater. Without it every
    // result but equal counts as different, including one that is none of the three.
    case doNE: Result = F3ValueLogic ? (R == cmprLower || R == cmprGreater) : R != cmprEqual; break;
    case doGT: Result = R == cmprGreater; break;
    case doLT: Result = R == cmprLower; break;
    case doGE: Result = R == cmprEqual || R == cmprGreater; break;
    case doLE: Result = R == cmprEqual || R == cmprLower; break;
    default: throw EVDRException(30117, "Unknown operator: '%s'", GetOperatorName(Operator));
  }
  Value.SetAsBoolean(Result);
  return Value;
}

// -------------------------------------------------------------- Boolean

TVDRExprNodeBoolean::TVDRExprNodeBoolean(TVDRDataOperator Op, bool CaseInsensitive)
    : TVDRExprNode(Op, CaseInsensitive, false) {
  Value.Clear(bftLogical);
}

// Turns IN, BETWEEN and LIKE into their NOT forms. Null has to stay null, as the negation of an
// unknown result is unknown too.
void TVDRExprNodeBoolean::NegateUnlessNull() {
  if (!Value.IsNull()) Value.SetAsBoolean(!Value.AsBoolean());
}

void TVDRExprNodeBoolean::EvaluateIn() {
  // IN (SELECT ...) is True or False, never null.
  if (auto* Rows = Children.size() == 2 ? dynamic_cast<vdr::row_set*>(Children[1].get()) : nullptr) {
    Value.SetAsBoolean(Rows->IsValueIn(Children[0]->GetDataValue()));
    return;
  }
  // Children[0] is the tested value and the rest are the list. A null tested value leaves Value
  // null, as GetDataValue cleared it. The search stops at the first match, so later items are not
  // evaluated.
  const TVDRVariant& Left = Children[0]->GetDataValue();
  if (Left.IsNull()) return;
  bool Found = false;
  for (size_t k = 1; k < Children.size() && !Found; ++k)
    Found = Left.Compare(Children[k]->GetDataValue(), true, true, false) == cmprEqual;
  Value.SetAsBoolean(Found);
}

// Both bounds belong to the range: 5 BETWEEN 5 AND 10 is True, 11 is greater than the high bound
// and gives False. The bounds are not swapped, so 7 BETWEEN 10 AND 5 is False. A null among the
// three leaves the result null.
void TVDRExprNodeBoolean::EvaluateBetween() {
  const TVDRVariant& X = Children[0]->GetDataValue();
  const TVDRVariant& Low = Children[1]->GetDataValue();
  const TVDRVariant& High = Children[2]->GetDataValue();
  if (X.IsNull() || Low.IsNull() || High.IsNull()) return;
  const TVDRCompareResult AboveLow = X.Compare(Low, true, true, false);
  const TVDRCompareResult BelowHigh = X.Compare(High, true, true, false);
  Value.SetAsBoolean((AboveLow == cmprEqual || AboveLow == cmprGreater) &&
                     (BelowHigh == cmprEqual || BelowHigh == cmprLower));
}

// A null pattern gives null, while a null subject is matched as an empty text of the pattern's
// type. The common type of both sides decides whether wide or narrow matching is used.
void TVDRExprNodeBoolean::EvaluateLike() {
  const TVDRVariant& Subject = Children[0]->GetDataValue();
  const TVDRVariant& Pattern = Children[1]->GetDataValue();
  if (Pattern.IsNull()) return;
  const TVDRBaseFieldType SubjectType = Subject.IsNull() ? Pattern.DataType() : Subject.DataType();
  const TVDRBaseFieldType Common = GetCommonDataType(SubjectType, Pattern.DataType(), false);
  if (!IsStringFieldType(Common)) throw EVDRException(30120, "Non-string argument in function '%s'", "LIKE");
  const bool UseEscape = !EscapeStr.empty();
  const std::u16string Escape = Utf8ToWide(EscapeStr);
  bool Match;
  if (IsWideStringFieldType(Common)) {
    Match = IsWideStrMatchPattern(Subject.IsNull() ? std::u16string() : Subject.AsWideString(),
                                  Pattern.AsWideString(), UseEscape, UseEscape ? Escape[0] : u'\0',
                                  FCaseInsensitive);
  } else {
    // The escape is converted the same way as narrow text, so that it can be compared with the
    // pattern's bytes. Only its first character takes part.
    const std::string AnsiEscape = WideToAnsi(Escape);
    Match = IsStrMatchPattern(Subject.IsNull() ? std::string() : Subject.AsAnsiString(), Pattern.AsAnsiString(),
                              UseEscape, UseEscape ? AnsiEscape[0] : '\0', FCaseInsensitive);
  }
  Value.SetAsBoolean(Match);
}

TVDRVariant& TVDRExprNodeBoolean::GetDataValue() {
  // Value starts as a null Boolean, and the Evaluate methods report null by returning without
  // setting it. Without this line they would leave the previous row's result standing.
  Value.Clear(bftLogical);
  switch (Operator) {
    case doNOT: {
      const TVDRVariant& V = Children[0]->GetDataValue();
      if (!V.IsNull()) Value.SetAsBoolean(!V.AsBoolean());
      break;
    }
    case doAND:
    case doOR: {
      // AND stops at the first False, OR at the first True.
      const bool Decisive = Operator == doOR;
      // A null does not end the loop, because a later child can still decide: NULL AND False is
      // False, and NULL OR True is True.
      bool SawNull = false;
      for (auto& C : Children) {
        const TVDRVariant& V = C->GetDataValue();
        if (V.IsNull()) {
          SawNull = true;
        } else if (V.AsBoolean() == Decisive) {
          Value.SetAsBoolean(Decisive);
          return Value;
        }
      }
      // No child was decisive here. True AND True gives True, while True AND NULL stays null.
      if (!SawNull) Value.SetAsBoolean(!Decisive);
      break;
    }
    case doEXISTS: {
      auto* Rows = dynamic_cast<vdr::row_set*>(Children[0].get());
      if (!Rows) throw EVDRException(30116, "Unknown operator: '%s'", GetOperatorName(Operator));
      Value.SetAsBoolean(Rows->Exists());
      break;
    }
    case doIN: EvaluateIn(); break;
    case doNOTIN: EvaluateIn(); NegateUnlessNull(); break;
    case doBETWEEN: EvaluateBetween(); break;
    case doNOTBETWEEN: EvaluateBetween(); NegateUnlessNull(); break;
    case doLIKE: EvaluateLike(); break;
    case doNOTLIKE: EvaluateLike(); NegateUnlessNull(); break;
    case doISNULL: Value.SetAsBoolean(Children[0]->GetDataValue().IsNull()); break;
    case doISNOTNULL: Value.SetAsBoolean(!Children[0]->GetDataValue().IsNull()); break;
    default: throw EVDRException(30116, "Unknown operator: '%s'", GetOperatorName(Operator));
  }
  return Value;
}

// ----------------------------------------------------------- arithmetic

namespace {

// The range is tested before the cast, since converting a double that does not fit is undefined in
// C++. The test is written as a negation so that NaN, for which both comparisons are false, raises
// 30511 too.
int32_t ToInt32(double X, const char* Function) {
  if (!(X >= std::numeric_limits<int32_t>::min() && X <= std::numeric_limits<int32_t>::max()))
    throw EVDRException(30511, "Integer overflow in function '%s'", std::string(Function));
  return static_cast<int32_t>(X);
}

// Maps a run of reserved words to rounding modes by position: rwHALFEVEN becomes 1, the next word
// 2, and so on to rwRNDUP. The words and the modes must therefore keep the same order.
TVDRRoundingMode RoundingModeOfWord(int32_t Word) {
  if (Word < rwHALFEVEN || Word > rwRNDUP)
    throw EVDRException(30508, "Unknown rounding mode '%s'",
                        Word >= 0 && Word < rwNone ? std::string(VDRReservedWords[Word]) : IntToStr(Word));
  return static_cast<TVDRRoundingMode>(Word - rwHALFEVEN + 1);
}

// Gives 0 to N - 1, so N = 6 yields 0 to 5; zero or a negative N yields 0. The generator is seeded
// on the first call that gets past neither test nor return, and later calls continue its sequence.
int32_t RandomBelow(int32_t N) {
  static std::mt19937 Generator{std::random_device{}()};
  if (N <= 0) return 0;
  return std::uniform_int_distribution<int32_t>(0, N - 1)(Generator);
}

}  // namespace

// The value's own arithmetic first copies and casts its operands for any two
// types, which cost more than reading the columns of a quantity times a
// price. Integers wrap in 64 bits and keep 32, as there.
bool vdr::CombineNumbers(TVDRDataOperator Op, const TVDRVariant& A, const TVDRVariant& B, TVDRVariant& Result) {
  // False means "not handled": Result is untouched and the caller falls back on the value's own
  // arithmetic. That covers nulls, other types and division.
  if (Op != doADD && Op != doSUB && Op != doMUL) return false;
  const auto Plain = [](const TVDRVariant& V) {
    return !V.IsNull() && (V.DataType() == bftSignedInt32 || V.DataType() == bftDouble);
  };
  if (!Plain(A) || !Plain(B)) return false;
  const auto Load = [](const TVDRVariant& V) -> long double {
    if (V.DataType() == bftDouble) {
      double D;
      std::memcpy(&D, V.pData(), sizeof D);
      return D;
    }
    int32_t I;
    std::memcpy(&I, V.pData(), sizeof I);
    return static_cast<double>(I);
  };
  if (A.DataType() == bftSignedInt32 && B.DataType() == bftSignedInt32) {
    int32_t X, Y;
    std::memcpy(&X, A.pData(), sizeof X);
    std::memcpy(&Y, B.pData(), sizeof Y);
    // Unsigned arithmetic wraps by definition, where signed overflow would be undefined.
    // 2147483647 + 1 becomes 2147483648 in 64 bits, and its low 32 bits read as -2147483648.
    const auto UX = static_cast<uint64_t>(static_cast<int64_t>(X));
    const auto UY = static_cast<uint64_t>(static_cast<int64_t>(Y));
    const uint64_t R = Op == doADD ? UX + UY : Op == doSUB ? UX - UY : UX * UY;
    const auto Kept = static_cast<int32_t>(static_cast<uint32_t>(R));
    Result.SetData(&Kept, sizeof Kept, bftSignedInt32, true);
    return true;
  }
  const long double X = Load(A);
  const long double Y = Load(B);
  // Both operands have been loaded before Result is written, so Result may be the same object as A
  // or B. The calculation runs in long double and is narrowed to double once, at the end.
  const auto R = static_cast<double>(Op == doADD ? X + Y : Op == doSUB ? X - Y : X * Y);
  Result.SetData(&R, sizeof R, bftDouble, true);
  return true;
}

void TVDRExprNodeArithmetic::EvaluateMath() {
  // Each argument is evaluated once (ROWNUM and RAND change with every
  // evaluation); a null argument gives null.
  std::array<const TVDRVariant*, 3> Args{};
  for (size_t k = 0; k < Children.size() && k < Args.size(); ++k) {
    Args[k] = &Children[k]->GetDataValue();
    if (Args[k]->IsNull()) {
      // The null takes the type the function would have returned, and the arguments after it are
      // not evaluated.
      Value.Clear(AdvancedFieldTypeToBaseFieldType(GetDataType()));
      return;
    }
  }
  const TVDRVariant& Arg = *Args[0];
  switch (Operator) {
    case doABS:
      // Working on a copy of the argument keeps its type, which is what GetDataType promises for
      // ABS.
      Value.Assign(Arg, true);
      if (Value.AsDouble() < 0) Value.InvertValue();
      return;
    case doSQR:
      Value.Assign(Arg, true);
      Value.Mul(Arg);
      return;
    case doACOS: Value.SetAsDouble(std::acos(Arg.AsDouble())); return;
    case doASIN: Value.SetAsDouble(std::asin(Arg.AsDouble())); return;
    case doATAN: Value.SetAsDouble(std::atan(Arg.AsDouble())); return;
    case doCOS: Value.SetAsDouble(std::cos(Arg.AsDouble())); return;
    case doSIN: Value.SetAsDouble(std::sin(Arg.AsDouble())); return;
    case doEXP: Value.SetAsDouble(std::exp(Arg.AsDouble())); return;
    case doLOG: Value.SetAsDouble(std::log(Arg.AsDouble())); return;
    case doSQRT: Value.SetAsDouble(std::sqrt(Arg.AsDouble())); return;
    case doPOWER: Value.SetAsDouble(std::pow(Arg.AsDouble(), Args[1]->AsDouble())); return;
    case doCEIL: Value.SetAsInteger(ToInt32(std::ceil(Arg.AsDouble()), "CEIL")); return;
    case doFLOOR: Value.SetAsInteger(ToInt32(std::floor(Arg.AsDouble()), "FLOOR")); return;
    case doSIGN: {
      const double X = Arg.AsDouble();
      Value.SetAsInteger(X < 0 ? -1 : X > 0 ? 1 : 0);
      return;
    }
    case doRAND: Value.SetAsInteger(RandomBelow(Arg.AsInteger())); return;
    case doROUND: {
      const double X = Arg.AsDouble();
      // With one argument the result is an integer and ties go to the even neighbour: 2.5 gives 2
      // and 3.5 gives 4. A result outside 32 bits raises 30511.
      if (Children.size() == 1) {
        Value.SetAsInteger(ToInt32(static_cast<double>(Round(DecimalRoundDbl(X, 0, TVDRRoundingMode::HalfEven))),
                                   "ROUND"));
        return;
      }
      const int32_t Digits = Args[1]->AsInteger();
      // Args[2] is a null pointer when the third argument is absent, not a null value; those have
      // returned above. The mode then defaults to half-even.
      const TVDRRoundingMode Mode = Args[2] ? RoundingModeOfWord(Args[2]->AsInteger()) : TVDRRoundingMode::HalfEven;
      Value.SetAsDouble(DecimalRoundDbl(X, Digits, Mode));
      return;
    }
    default: throw EVDRException(30121, "Unknown operator: '%s'", GetOperatorName(Operator));
  }
}

TVDRVariant& TVDRExprNodeArithmetic::GetDataValue() {
  // A single test separates the functions from the operators, so in TVDRDataOperator the functions
  // have to stand from doABS on and the operators before it.
  if (Operator >= doABS) {
    EvaluateMath();
    return Value;
  }
  // Each child is evaluated once, from the left.
  const TVDRVariant& First = Children[0]->ReadValue();
  switch (Operator) {
    case doADD: case doSUB: case doMUL: case doDIV: case doBinaryAND: case doBinaryOR: case doModulo: break;
    default: throw EVDRException(30121, "Unknown operator: '%s'", GetOperatorName(Operator));
  }
  if (Children.size() == 2) {
    const TVDRVariant& Second = Children[1]->ReadValue();
    // The quick path takes plain integers and doubles. For the rest the left operand is copied
    // into Value first, since Apply works on Value in place and must not change the child's own
    // value.
    if (vdr::CombineNumbers(Operator, First, Second, Value)) return Value;
    Value.Assign(First, true);
    Apply(Second);
    return Value;
  }
  Value.Assign(First, true);
  // A minus with a single child is the sign, not a subtraction.
  if (Operator == doSUB && Children.size() == 1) {
    Value.InvertValue();
    return Value;
  }
  // Sums and products take every further child, the others their second.
  const size_t Last = Operator == doADD || Operator == doMUL ? Children.size() : std::min<size_t>(Children.size(), 2);
  for (size_t k = 1; k < Last; ++k) Apply(Children[k]->GetDataValue());
  return Value;
}

void TVDRExprNodeArithmetic::Apply(const TVDRVariant& Operand) {
  switch (Operator) {
    case doADD: Value.Add(Operand); break;
    case doSUB: Value.Sub(Operand); break;
    case doMUL: Value.Mul(Operand); break;
    case doDIV: Value.Division(Operand); break;
    case doBinaryAND: Value.BinaryAND(Operand); break;
    case doBinaryOR: Value.BinaryOr(Operand); break;
    case doModulo: Value.Modulo(Operand); break;
    default: break;  // GetDataValue refuses any other
  }
}

// Has to agree with what EvaluateMath stores, including ROUND, which is an integer with one
// argument and a double with more. The null results there take their type from here.
TVDRAdvancedFieldType TVDRExprNodeArithmetic::GetDataType() {
  switch (Operator) {
    case doABS:
    case doSQR: return Children[0]->GetDataType();
    case doACOS:
    case doASIN:
    case doATAN:
    case doCOS:
    case doSIN:
    case doEXP:
    case doLOG:
    case doSQRT:
    case doPOWER: return aftDouble;
    case doCEIL:
    case doFLOOR:
    case doSIGN:
    case doRAND: return aftInteger;
    case doROUND: return Children.size() == 1 ? aftInteger : aftDouble;
    default: return TVDRExprNode::GetDataType();
  }
}

// ----------------------------------------------------------------- CAST

namespace {

// Serves twice: as the length at which a cast to text without a size is cut, and as the width
// assumed for a memo operand.
constexpr int32_t DefaultCastLength = 4096;

// Characters a value of the type takes as text.
int32_t TextWidth(TVDRExprNode& Operand) {
  const TVDRAdvancedFieldType T = Operand.GetDataType();
  switch (T) {
    case aftChar: case aftString: case aftWideChar: case aftWideString: case aftBytes: case aftVarBytes:
    case aftBlob: case aftGraphic: return Operand.GetDataSize();
    case aftShortint: case aftAutoIncShortint: return 4;
    case aftSmallint: case aftAutoIncSmallint: return 6;
    // The widths are for the longest value, sign included: -2147483648 takes 11 characters.
    case aftInteger: case aftAutoInc: case aftAutoIncInteger: return 11;
    case aftLargeint: case aftAutoIncLargeint: return 20;
    case aftByte: case aftAutoIncByte: return 3;
    case aftWord: case aftAutoIncWord: case aftBoolean: return 5;
    case aftCardinal: case aftAutoIncCardinal: return 10;
    case aftSingle: case aftDouble: case aftExtended: case aftDate: case aftTime: case aftDateTime:
    case aftTimeStamp: return 26;
    case aftCurrency: return 21;
    case aftMemo: case aftFormattedMemo: case aftWideMemo: return DefaultCastLength;
    case aftGuid: return 38;
    default: throw EVDRException(30466, "Unsupported data type '%s'", AftToStr(T));
  }
}

}  // namespace

TVDRExprNodeCast::TVDRExprNodeCast(TVDRExprNodePtr Operand, TVDRAdvancedFieldType CastType, TVDRExprNodePtr Size)
    : TVDRExprNode(doCAST), FCastType(CastType) {
  AddChild(std::move(Operand));
  // The size node is added after the operand, which must stay Children[0]. Being a child, it is
  // bound together with the rest of the tree.
  if (Size) LCastSizeNode = AddChild(std::move(Size));
}

TVDRVariant& TVDRExprNodeCast::GetDataValue() {
  Value.Assign(Children[0]->GetDataValue(), true);
  Value.Cast(AdvancedFieldTypeToBaseFieldType(FCastType));
  if (Value.IsNull() || !IsStringFieldType(FCastType)) return Value;
  // The cut comes after the cast, as only then is there text to measure: 'abcdef' with size 3
  // becomes 'abc'. A shorter text is not padded, and a negative length cuts nothing.
  const int32_t Length = LCastSizeNode ? LCastSizeNode->GetDataValue().AsInteger() : DefaultCastLength;
  if (Length < 0 || Value.StrLen() <= Length) return Value;
  if (Value.IsWideStringDataType())
    Value.SetAsWideString(Value.AsWideString().substr(0, Length));
  else
    Value.SetAsAnsiString(Value.AsAnsiString().substr(0, Length));
  return Value;
}

int32_t TVDRExprNodeCast::GetDataSize() {
  // The size node is evaluated here as well, so the size must be computable when the column is
  // being described and not just while rows are read.
  if (LCastSizeNode) return LCastSizeNode->GetDataValue().AsInteger();
  if (!IsStringFieldType(FCastType)) return 0;
  return TextWidth(*Children[0]);
}

// ---------------------------------------------------------- CASE/COALESCE

TVDRExprNodeCase::TVDRExprNodeCase(kind Kind, TVDRExprNodePtr InputExpression) : FKind(Kind) {
  if (InputExpression) FInputExpression = AddChild(std::move(InputExpression));
}

// WHEN and result lists are paired by index, so each condition needs its result added in the same
// order. GetDataValue stops at the shorter list.
void TVDRExprNodeCase::AddWhenExpression(TVDRExprNodePtr Node) { FWhenExpressions.push_back(AddChild(std::move(Node))); }

void TVDRExprNodeCase::AddResultExpression(TVDRExprNodePtr Node) {
  FResultExpressions.push_back(AddChild(std::move(Node)));
}

void TVDRExprNodeCase::SetElseResultExpression(TVDRExprNodePtr Node) { FElseResultExpression = AddChild(std::move(Node)); }

void TVDRExprNodeCase::AddCoalesceExpression(TVDRExprNodePtr Node) { FCoalesceNodes.push_back(AddChild(std::move(Node))); }

TVDRVariant& TVDRExprNodeCase::GetDataValue() {
  Value.Clear(bftUnknown);
  if (FKind == kind::Coalesce) {
    for (TVDRExprNode* Arg : FCoalesceNodes) {
      const TVDRVariant& V = Arg->GetDataValue();
      // Nulls are assigned too, so when all arguments are null the result keeps the type of the
      // last one. Arguments after the first non-null value are not evaluated.
      Value.Assign(V, true);
      if (!V.IsNull()) break;
    }
    return Value;
  }
  // The input of a simple CASE is evaluated once and compared with each WHEN, so a changing input
  // such as RAND stays the same throughout.
  const TVDRVariant* Input = FKind == kind::Simple ? &FInputExpression->GetDataValue() : nullptr;
  for (size_t k = 0; k < FWhenExpressions.size() && k < FResultExpressions.size(); ++k) {
    bool Taken;
    if (Input) {
      Taken = Input->Compare(FWhenExpressions[k]->GetDataValue(), false, true, false) == cmprEqual;
    } else {
      const TVDRVariant& Condition = FWhenExpressions[k]->GetDataValue();
      // A null condition counts as not met, and the search goes on to the next WHEN.
      Taken = !Condition.IsNull() && Condition.AsBoolean();
    }
    if (Taken) {
      Value.Assign(FResultExpressions[k]->GetDataValue(), true);
      return Value;
    }
  }
  // With no match and no ELSE, Value stays as cleared at the top, which makes the result null.
  if (FElseResultExpression) Value.Assign(FElseResultExpression->GetDataValue(), true);
  return Value;
}

// Lists the nodes that can supply the result. The input and the WHEN conditions are left out, so
// they affect neither the type nor the size of the CASE.
std::vector<TVDRExprNode*> TVDRExprNodeCase::Branches() const {
  if (FKind == kind::Coalesce) return FCoalesceNodes;
  std::vector<TVDRExprNode*> Result = FResultExpressions;
  if (FElseResultExpression) Result.push_back(FElseResultExpression);
  return Result;
}

TVDRAdvancedFieldType TVDRExprNodeCase::GetDataType() {
  TVDRAdvancedFieldType Result = aftUnknown;
  bool First = true;
  for (TVDRExprNode* Branch : Branches()) {
    const TVDRAdvancedFieldType T = Branch->GetDataType();
    Result = First ? T : GetCommonDataType(Result, T, false);
    First = false;
  }
  if (Result == aftUnknown) throw EVDRException(30283, "Cannot determine expression type");
  return Result;
}

// Besides measuring, this changes the tree: branches of another type are wrapped in casts, so
// later evaluations give one common type. The type is worked out before the wrapping starts.
int32_t TVDRExprNodeCase::GetDataSize() {
  // One pass over the children, each branch looked up by its node: a
  // COALESCE of 10,000 arguments cost seconds when each branch was searched.
  const TVDRAdvancedFieldType Type = GetDataType();
  std::unordered_map<const TVDRExprNode*, TVDRExprNode*> Uniform;
  for (TVDRExprNode* Branch : Branches()) Uniform.emplace(Branch, Branch);
  for (TVDRExprNodePtr& Slot : Children) {
    const auto Branch = Uniform.find(Slot.get());
    if (Branch != Uniform.end()) Branch->second = MakeUniform(Slot, Type);
  }
  // The lists still point at the unwrapped nodes, so each entry is exchanged for the node now in
  // its slot. Without that, evaluation would go past the new casts. The lookup cannot fail,
  // because every branch was put into the map above.
  const auto Now = [&](TVDRExprNode* Node) { return Uniform.at(Node); };
  std::transform(FCoalesceNodes.begin(), FCoalesceNodes.end(), FCoalesceNodes.begin(), Now);
  std::transform(FResultExpressions.begin(), FResultExpressions.end(), FResultExpressions.begin(), Now);
  if (FElseResultExpression) FElseResultExpression = Now(FElseResultExpression);
  int32_t Size = 0;
  // Just one branch supplies the value, so the largest size counts and not the sum: branches of 3
  // and 10 give 10.
  for (TVDRExprNode* Branch : Branches()) Size = std::max(Size, Branch->GetDataSize());
  return Size;
}
