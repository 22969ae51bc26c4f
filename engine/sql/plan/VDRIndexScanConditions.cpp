#include "engine/sql/plan/VDRIndexScanConditions.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRCollation.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRTextMatch.h"
#include "engine/sql/expr/VDRAggregates.h"
#include "engine/sql/expr/VDRExprPlanning.h"
#include "engine/sql/expr/VDRExpression.h"
#include "engine/storage/tables/VDRCursor.h"
#include "engine/storage/tables/VDRSchema.h"

namespace vdr {

// The text every match of a LIKE pattern (or of a partial comparison,
// which is what a pattern with a single trailing "%" becomes) starts with,
// and the field it is matched against. The pattern text is taken as the
// match sees it; a prefix the field's code page cannot hold is no key.
struct text_prefix {
  TVDRExprNodeField* Field = nullptr;
  // A wide field's prefix.
  std::u16string Text;
  // A code-page field's prefix, as the bytes its keys hold.
  std::string Narrow;
  // In characters; known also where the text is left empty (only measured).
  size_t Length = 0;
};

// A conjunct an index key can be made from, read off its node once for all
// the indexes it is tried on: a comparison of a field with a constant, or
// a null test of a field (no constant).
struct key_conjunct {
  TVDRExprNode* Node = nullptr;
  TVDRExprNodeField* Field = nullptr;
  TVDRExprNode* Const = nullptr;
  bool FieldIsSecond = false;
};

namespace {

bool is_ordering_comparison(TVDRDataOperator Op) { return Op == doGT || Op == doLT || Op == doGE || Op == doLE; }

TVDRExprNodeField* QueryField(TVDRExprNode& Node) {
  auto* Field = node_cast<TVDRExprNodeField>(Node);
  return Field && !Field->FGetFromParent ? Field : nullptr;
}

bool IsCaseFunction(const TVDRExprNode& Node) { return Node.Operator == doUPPER || Node.Operator == doLOWER; }

bool CanServeAsField(TVDRExprNode& Node) {
  if (QueryField(Node)) return true;
  return IsCaseFunction(Node) && Node.ChildCount() == 1 && QueryField(Node.Child(0));
}

// A constant, or a column of the enclosing query: fixed while the query runs.
bool CanServeAsConst(TVDRExprNode& Node) {
  if (node_cast<TVDRExprNodeConst>(Node)) return true;
  const auto* Field = node_cast<TVDRExprNodeField>(Node);
  return Field && Field->FGetFromParent;
}

bool HasCaseOf(const TVDRVariant& Value, TVDRDataOperator CaseFunction) {
  if (Value.IsNull() || !Value.IsStringDataType()) return false;
  const std::u16string Text = Value.AsWideString();
  return (CaseFunction == doUPPER ? WideUpperCase(Text) : WideLowerCase(Text)) == Text;
}

bool IsComparisonConjunct(const TVDRExprNode& Node) {
  return node_cast<TVDRExprNodeComparison>(Node) != nullptr;
}

bool IsNullTest(TVDRExprNode& Node) {
  return node_cast<TVDRExprNodeBoolean>(Node) && (Node.Operator == doISNULL || Node.Operator == doISNOTNULL) &&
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

bool IsOtherSessionsTemporaryIndex(int32_t ColumnNo, const TVDRIndexDef& IndexDef, int32_t SessionID) {
  return ColumnNo == 0 && IndexDef.FTemporary && IndexDef.FSessionID != SessionID;
}

int32_t TextSize(const TVDRVariant& Value) {
  if (Value.IsNull() || !Value.IsStringDataType()) return 0;
  return Value.IsWideStringDataType() ? 2 * Value.StrLen() : Value.StrLen();
}

// A key holds the constant in the field's type; a constant that type cannot
// hold as it is (2.5 for an integer field) would search for another value.
bool FieldTypeKeepsValue(const TVDRVariant& Value, TVDRBaseFieldType Type) {
  if (Value.IsNull() || Type == bftUnknown || Value.DataType() == Type) return true;
  TVDRVariant Key;
  Key.Assign(Value, true);
  try {
    Key.Cast(Type);
  } catch (const Exception&) {
    return false;
  }
  return Key.Compare(Value, false, false, false) == cmprEqual;
}

// Reading a comparison switches one on UPPER or LOWER to compare without
// regard to case; it is read only where an index could take a key.
std::optional<key_conjunct> KeyConjunctOf(TVDRExprNode& Node) {
  if (IsComparisonConjunct(Node)) {
    field_and_const Parts;
    if (!GetFieldAndConstNodes(Node, Parts)) return std::nullopt;
    return key_conjunct{&Node, Parts.Field, Parts.Const, Parts.FieldIsSecond};
  }
  if (IsNullTest(Node)) return key_conjunct{&Node, QueryField(Node.Child(0)), nullptr, false};
  return std::nullopt;
}

bool HasKeyedIndex(const TVDRIndexDefs& IndexDefs) {
  for (int32_t i = 0; i < IndexDefs.GetCount(); ++i)
    if (IndexDefs.GetIndexDef(i)->GetColumnCount() > 0) return true;
  return false;
}

bool CanComparisonUseIndex(const key_conjunct& Key, int32_t ColumnNo, TVDRSearchCondition Condition,
                           const TVDRIndexDef& IndexDef) {
  const TVDRExprNode& Comparison = *Key.Node;
  const TVDRIndexColumn& Column = IndexDef.FIndexColumns[ColumnNo];
  const TVDRBaseFieldType Type = Key.Field->BaseFieldType();
  if (IsBLOBFieldType(Type)) return false;
  const bool Text = IsStringFieldType(Type);
  if (Text && Column.FCaseInsensitive != Comparison.FCaseInsensitive) return false;
  if (Comparison.FPartialKey) return false;
  const TVDRDataOperator Op = Comparison.Operator;
  if (Op != doEQ && Op != doGT && Op != doLT && Op != doGE && Op != doLE) return false;
  if (Text && TextSize(Key.Const->GetDataValue()) >= Key.Field->GetDataSize()) return false;
  if (!Text && !FieldTypeKeepsValue(Key.Const->GetDataValue(), Type)) return false;
  return ColumnNo == 0 || (Op == doEQ && Condition == scEqual);
}

// A key is made from a field bound to the table's record.
void CheckBound(const key_conjunct& Key) {
  if (Key.Field->FieldNo() < 0) throw EVDRException(Key.Const == nullptr ? 20254 : 20054, "Pointer is nil");
}

bool KeyCanUseIndex(const key_conjunct& Key, int32_t ColumnNo, TVDRSearchCondition Condition,
                 const TVDRIndexDef& IndexDef, int32_t SessionID) {
  if (ColumnNo >= IndexDef.GetColumnCount()) return false;
  if (!same_name(Key.Field->FieldName(), IndexDef.FIndexColumns[ColumnNo].FFieldName)) return false;
  if (IsOtherSessionsTemporaryIndex(ColumnNo, IndexDef, SessionID)) return false;
  if (Key.Const) return CanComparisonUseIndex(Key, ColumnNo, Condition, IndexDef);
  return ColumnNo == 0 || (Key.Node->Operator == doISNULL && Condition == scEqual);
}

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

// A key condition on the index made from a conjunct, with a zeroed key
// record of its own; it goes into the array as it is, not as a copy.
std::unique_ptr<TVDRScanSearchCondition> NewKeyCondition(TVDRDataOperator Op, const TVDRIndexDef& IndexDef,
                                                         int32_t RecordSize) {
  auto Condition = std::make_unique<TVDRScanSearchCondition>();
  Condition->Condition = ConditionOf(Op, IndexDef.FIndexColumns[0].FDescending);
  Condition->AllocateKeyRecordBuffer(RecordSize);
  Condition->IndexID = IndexDef.FObjectID;
  Condition->CreatedFromExpression = true;
  return Condition;
}

template <class Text>
Text LiteralPrefix(const Text& Pattern, bool UseEscape, typename Text::value_type Escape) {
  Text Prefix;
  for (size_t i = 0; i < Pattern.size() && Pattern[i] != u'%' && Pattern[i] != u'_'; ++i) {
    if (UseEscape && Pattern[i] == Escape && i + 1 < Pattern.size()) ++i;
    Prefix += Pattern[i];
  }
  return Prefix;
}

bool IsAscii(std::string_view Text) {
  return std::all_of(Text.begin(), Text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A pattern of plain ASCII against a code-page field: every character is
// one byte in the pattern, the field and its keys alike, so the prefix is
// taken from the pattern's bytes without widening them. An escape outside
// ASCII takes the general way.
bool GetAsciiPrefix(TVDRExprNode& Node, bool Like, std::string Bytes, text_prefix& Prefix) {
  if (Like) {
    const std::string& Escape = static_cast<TVDRExprNodeBoolean&>(Node).EscapeStr;
    if (Escape.size() > 1 || !IsAscii(Escape)) return false;
    Bytes = LiteralPrefix(Bytes, !Escape.empty(), Escape.empty() ? '\0' : Escape[0]);
  }
  Prefix.Length = Bytes.size();
  Prefix.Narrow = std::move(Bytes);
  return true;
}

// Measured only (WithText false), a partial comparison against a pattern
// of plain ASCII is told by the pattern's length: such a pattern is its own
// prefix, and every field holds each of its characters as one. A statement
// asks whether its filter can use an index before its search makes the
// keys: the text is made once, not twice, and ASCII needs no check of the
// code page.
bool GetTextPrefix(TVDRExprNode& Node, text_prefix& Prefix, bool WithText) {
  const bool Partial = IsComparisonConjunct(Node) && Node.FPartialKey && Node.Operator == doEQ;
  const bool Like = node_cast<TVDRExprNodeBoolean>(Node) && Node.Operator == doLIKE;
  if ((!Partial && !Like) || Node.ChildCount() != 2 || !CanServeAsConst(Node.Child(1))) return false;
  TVDRExprNodeField* Field = QueryField(Node.Child(0));
  const TVDRVariant& Pattern = Node.Child(1).GetDataValue();
  if (!Field || Field->FieldNo() < 0 || !IsStringFieldType(Field->BaseFieldType()) ||
      IsBLOBFieldType(Field->BaseFieldType()) || Pattern.IsNull() || !Pattern.IsStringDataType())
    return false;
  const bool Wide = IsWideStringFieldType(Field->BaseFieldType());
  std::u16string Text;
  bool FitsCodePage = false;
  if (!Pattern.IsWideStringDataType()) {
    std::string Bytes = Pattern.AsAnsiString();
    FitsCodePage = IsAscii(Bytes);
    if (FitsCodePage && Partial && !WithText) {
      if (Bytes.empty()) return false;
      Prefix.Field = Field;
      Prefix.Length = Bytes.size();
      return true;
    }
    if (FitsCodePage && !Wide && GetAsciiPrefix(Node, Like, std::move(Bytes), Prefix)) {
      Prefix.Field = Field;
      return Prefix.Length > 0;
    }
    Text = FitsCodePage ? std::u16string(Bytes.begin(), Bytes.end()) : Pattern.AsWideString();
  } else {
    Text = Pattern.AsWideString();
  }
  if (!Wide && !FitsCodePage && AnsiToWide(WideToAnsi(Text)) != Text) return false;
  if (Like) {
    const std::string& Escape = static_cast<TVDRExprNodeBoolean&>(Node).EscapeStr;
    const std::u16string WideEscape = Utf8ToWide(Escape);
    if (!Escape.empty() && (WideEscape.size() != 1 || (!Wide && AnsiToWide(WideToAnsi(WideEscape)) != WideEscape)))
      return false;
    Text = LiteralPrefix(Text, !Escape.empty(), Escape.empty() ? u'\0' : WideEscape[0]);
  }
  if (Text.empty()) return false;
  Prefix.Field = Field;
  Prefix.Length = Text.size();
  if (Wide)
    Prefix.Text = std::move(Text);
  else
    Prefix.Narrow = WideToAnsi(Text);
  return true;
}

// The character that takes the place of a prefix's last one, Last, in the
// least text found here that sorts after every text starting with the
// prefix: the first digit or letter whose primary weight is higher, which
// then decides every comparison before anything after the prefix is looked
// at. The probe "x" + "z" sorts below a candidate exactly when the
// candidate's first weight is the higher one. None after "z" and after
// characters the order ignores. A probe the code page holds is compared in
// it: the same order, mostly told by its first character without the
// collator. The candidates stand in the order of their primary weights, so
// those the probe sorts below are the ones after a point, found by halving.
std::optional<char16_t> UpperBoundCharacter(char16_t Last, bool CaseInsensitive) {
  static const std::u16string Candidates = u"0123456789abcdefghijklmnopqrstuvwxyz";
  if (Last >= 0xD800 && Last <= 0xDFFF) return std::nullopt;
  const std::u16string Probe{Last, u'z'};
  const std::string AnsiProbe = WideToAnsi(Probe);
  const bool InCodePage = AnsiToWide(AnsiProbe) == Probe;
  const auto SortsBelow = [&](char16_t Candidate) {
    return InCodePage
               ? VDRCompareAnsiText(AnsiProbe, std::string(1, static_cast<char>(Candidate)), CaseInsensitive) < 0
               : VDRCompareWideText(Probe, std::u16string(1, Candidate), CaseInsensitive) < 0;
  };
  const auto Above = std::partition_point(Candidates.begin(), Candidates.end(),
                                          [&](char16_t Candidate) { return !SortsBelow(Candidate); });
  if (Above == Candidates.end()) return std::nullopt;
  return *Above;
}

// The character depends on Last and the case rule alone: a statement per
// prefix would otherwise halve the candidates with the collation each time.
// The first Latin-1 characters (German text) are remembered once worked
// out; any thread that works one out finds the same.
std::optional<char16_t> RememberedUpperBoundCharacter(char16_t Last, bool CaseInsensitive) {
  // Candidates are digits and letters: no entry holds 0 or 1 for one.
  constexpr uint8_t kUnknown = 0, kNone = 1;
  constexpr size_t kRemembered = 256;
  static std::array<std::atomic<uint8_t>, 2 * kRemembered> Known;
  if (Last >= kRemembered) return UpperBoundCharacter(Last, CaseInsensitive);
  std::atomic<uint8_t>& Entry = Known[(CaseInsensitive ? kRemembered : 0) + Last];
  const uint8_t Seen = Entry.load(std::memory_order_relaxed);
  if (Seen != kUnknown) return Seen == kNone ? std::nullopt : std::optional<char16_t>(Seen);
  const std::optional<char16_t> Found = UpperBoundCharacter(Last, CaseInsensitive);
  Entry.store(Found ? static_cast<uint8_t>(*Found) : kNone, std::memory_order_relaxed);
  return Found;
}

// "field BETWEEN low AND high" on a field that is neither text nor BLOB,
// with constant bounds the field's type holds as they are: the field, else
// nullptr. Text stays out: its order in an index depends on the collation
// and case the comparison need not share.
TVDRExprNodeField* BetweenField(TVDRExprNode& Node) {
  if (!node_cast<TVDRExprNodeBoolean>(Node) || Node.Operator != doBETWEEN || Node.ChildCount() != 3) return nullptr;
  TVDRExprNodeField* Field = QueryField(Node.Child(0));
  if (!Field || Field->FieldNo() < 0) return nullptr;
  const TVDRBaseFieldType Type = Field->BaseFieldType();
  if (IsStringFieldType(Type) || IsBLOBFieldType(Type)) return nullptr;
  for (const int32_t k : {1, 2}) {
    if (!CanServeAsConst(Node.Child(k))) return nullptr;
    const TVDRVariant& Bound = Node.Child(k).GetDataValue();
    if (Bound.IsNull() || !FieldTypeKeepsValue(Bound, Type)) return nullptr;
  }
  return Field;
}

// "field op constant" on a plain field whose type an index orders exactly
// as the comparison does (neither text nor BLOB: no collation, no case),
// against a constant that is not null: the operator as seen from the field.
std::optional<TVDRDataOperator> ExactComparison(TVDRExprNode& Node) {
  if (!IsComparisonConjunct(Node) || Node.FPartialKey || Node.ChildCount() != 2) return std::nullopt;
  for (const int32_t Side : {0, 1}) {
    TVDRExprNodeField* Field = QueryField(Node.Child(Side));
    TVDRExprNode& Const = Node.Child(1 - Side);
    if (!Field || !CanServeAsConst(Const) || Const.GetDataValue().IsNull()) continue;
    const TVDRBaseFieldType Type = Field->BaseFieldType();
    if (IsStringFieldType(Type) || IsBLOBFieldType(Type)) return std::nullopt;
    return Side == 0 ? Node.Operator : ReverseComparisonOperator(Node.Operator);
  }
  return std::nullopt;
}

// Nulls sort before every value, at one end of an index whichever its
// direction. A range built from one of these conjuncts stops short of them.
bool KeepsNullsOut(TVDRExprNode& Node) {
  if (BetweenField(Node) || (IsNullTest(Node) && Node.Operator == doISNOTNULL)) return true;
  const std::optional<TVDRDataOperator> Op = ExactComparison(Node);
  return Op && (*Op == doGT || *Op == doGE || *Op == doEQ);
}

bool IsParentOf(const TVDRScanSearchCondition* Condition, const TVDRExprNode* Node) {
  if (!Condition) return false;
  const std::vector<TVDRExprNode*>& Nodes = Condition->ParentExpressionNodes;
  return std::find(Nodes.begin(), Nodes.end(), Node) != Nodes.end();
}

bool CanPrefixUseIndex(const TVDRExprNode& Node, const text_prefix& Prefix, const TVDRIndexDef& IndexDef,
                       int32_t SessionID) {
  if (IndexDef.GetColumnCount() == 0) return false;
  const TVDRIndexColumn& Column = IndexDef.FIndexColumns[0];
  const int32_t Size = static_cast<int32_t>(Prefix.Length) *
                       (IsWideStringFieldType(Prefix.Field->BaseFieldType()) ? 2 : 1);
  return same_name(Prefix.Field->FieldName(), Column.FFieldName) &&
         !IsOtherSessionsTemporaryIndex(0, IndexDef, SessionID) &&
         Column.FCaseInsensitive == Node.FCaseInsensitive && Size < Prefix.Field->GetDataSize();
}

}  // namespace

sql_search_expression::sql_search_expression(TVDRExpression& Expression, TVDRCursor& Cursor)
    : FExpression(Expression), FCursor(Cursor) {}

void sql_search_expression::BindRecordBuffer(uint8_t* RecordBuffer) {
  FExpression.AssignCursorBuffer(RecordBuffer, false);
  FRecordBuffer = RecordBuffer;
  // Read anew at each binding: the tree and the cursor's fields may have
  // changed since the last one.
  FBytePrefix = BytePrefixOf(FExpression.Root());
}

bool sql_search_expression::Evaluate() {
  if (FBytePrefix && FBytePrefix->Node == FExpression.Root() && StartsWithPattern(*FBytePrefix)) return true;
  return FExpression.GetResult();
}

// A partial comparison "field = pattern" of a text field of the cursor's
// own record (not a BLOB) with a constant of the field's width: what a
// pattern with a single trailing "%" or "*" is read as.
std::optional<sql_search_expression::byte_prefix> sql_search_expression::BytePrefixOf(const TVDRExprNode* Root) const {
  const auto* Comparison = Root ? node_cast<TVDRExprNodeComparison>(*Root) : nullptr;
  if (!Comparison || !Comparison->FPartialKey || Comparison->Operator != doEQ ||
      Comparison->FQuantifier != qUNDEFINED || Comparison->ChildCount() != 2)
    return std::nullopt;
  const TVDRExprNodeField* Field = QueryField(Comparison->Child(0));
  if (!Field || !CanServeAsConst(Comparison->Child(1))) return std::nullopt;
  const int32_t FieldNo = Field->FieldNo();
  if (FieldNo < 0 || FieldNo >= FCursor.FFieldDefs.GetCount()) return std::nullopt;
  const TVDRFieldDef& Def = *FCursor.FFieldDefs.GetFieldDef(FieldNo);
  if (!same_name(Def.FName, Field->FieldName()) || Def.FBaseFieldType != Field->BaseFieldType() ||
      !IsStringFieldType(Def.FBaseFieldType) || Def.IsBLOB())
    return std::nullopt;
  return byte_prefix{Root, FieldNo, Def.FMemoryOffset, Def.FMemoryDataSize,
                     IsWideStringFieldType(Def.FBaseFieldType)};
}

// The partial comparison compares the field's first characters, as many
// as the pattern has, with the pattern: the same characters are equal
// whatever the comparison's collation and case. Anything else (a null, a
// pattern of the other width, one that holds a terminator, other
// characters) is left to the evaluation.
std::optional<search_expression::text_start> sql_search_expression::PatternBytes(const byte_prefix& Prefix) const {
  const TVDRVariant& Pattern = Prefix.Node->Child(1).GetDataValue();
  if (Pattern.IsNull() || !Pattern.IsStringDataType() || Pattern.IsWideStringDataType() != Prefix.Wide)
    return std::nullopt;
  const int32_t Characters = Pattern.StrLen();
  const size_t Bytes = static_cast<size_t>(Characters) * (Prefix.Wide ? 2 : 1);
  if (Characters <= 0 || Bytes > static_cast<size_t>(Prefix.Size)) return std::nullopt;
  const auto* Text = static_cast<const uint8_t*>(Pattern.pData());
  // Equal bytes: a terminator in the pattern would be one in the field.
  for (size_t k = 0; k < Bytes; k += Prefix.Wide ? 2 : 1)
    if (Text[k] == 0 && (!Prefix.Wide || Text[k + 1] == 0)) return std::nullopt;
  return text_start{Prefix.FieldNo, Text, Bytes};
}

bool sql_search_expression::StartsWithPattern(const byte_prefix& Prefix) const {
  if (FRecordBuffer == nullptr || CheckNullFlag(Prefix.FieldNo, FRecordBuffer)) return false;
  const std::optional<text_start> Pattern = PatternBytes(Prefix);
  return Pattern && std::memcmp(FRecordBuffer + Prefix.Offset, Pattern->Bytes, Pattern->Size) == 0;
}

std::optional<search_expression::text_start> sql_search_expression::SufficientTextStart() const {
  if (!FBytePrefix || FBytePrefix->Node != FExpression.Root()) return std::nullopt;
  return PatternBytes(*FBytePrefix);
}

bool sql_search_expression::IsEmpty() const { return ::IsEmpty(FExpression); }

void sql_search_expression::CreateIndexScanConditions(const TVDRIndexDefs& IndexDefs,
                                                      TVDRScanSearchConditionArray& Conditions, int32_t SessionID) {
  if (FExpression.Root()) CollectConditions(*FExpression.Root(), IndexDefs, &Conditions, SessionID);
}

bool sql_search_expression::CanUseIndex(const TVDRIndexDefs& IndexDefs, int32_t SessionID) {
  return FExpression.Root() && CollectConditions(*FExpression.Root(), IndexDefs, nullptr, SessionID);
}

bool sql_search_expression::CollectConditions(TVDRExprNode& Node, const TVDRIndexDefs& IndexDefs,
                                              TVDRScanSearchConditionArray* Conditions, int32_t SessionID) {
  // Every conjunct is read either way: reading one on UPPER or LOWER marks
  // its comparison case-insensitive, whether its conditions are made or not.
  bool Made = false;
  const auto Serves = [&](const auto& Add) {
    Made = true;
    if (Conditions) Add();
  };
  if (Node.Operator == doAND) {
    for (int32_t k = 0; k < Node.ChildCount(); ++k)
      Made = CollectConditions(Node.Child(k), IndexDefs, Conditions, SessionID) || Made;
    return Made;
  }
  text_prefix Prefix;
  if (GetTextPrefix(Node, Prefix, Conditions != nullptr)) {
    for (int32_t i = 0; i < IndexDefs.GetCount(); ++i) {
      const TVDRIndexDef& Index = *IndexDefs.GetIndexDef(i);
      if (CanPrefixUseIndex(Node, Prefix, Index, SessionID))
        Serves([&] { AddPrefixRange(Node, Prefix, *Conditions, Index); });
    }
    return Made;
  }
  if (TVDRExprNodeField* Field = BetweenField(Node)) {
    for (int32_t i = 0; i < IndexDefs.GetCount(); ++i) {
      const TVDRIndexDef& Index = *IndexDefs.GetIndexDef(i);
      if (Index.GetColumnCount() > 0 && same_name(Field->FieldName(), Index.FIndexColumns[0].FFieldName) &&
          !IsOtherSessionsTemporaryIndex(0, Index, SessionID))
        Serves([&] { AddBetweenRange(Node, *Field, *Conditions, Index); });
    }
    return Made;
  }
  if (!HasKeyedIndex(IndexDefs)) return false;
  const std::optional<key_conjunct> Key = KeyConjunctOf(Node);
  if (!Key) return false;
  for (int32_t i = 0; i < IndexDefs.GetCount(); ++i) {
    const TVDRIndexDef& Index = *IndexDefs.GetIndexDef(i);
    if (!KeyCanUseIndex(*Key, 0, scNone, Index, SessionID)) continue;
    // Refused alike whether its conditions are made or only asked for.
    CheckBound(*Key);
    Serves([&] { AddAsIndexScanCondition(*Key, *Conditions, Index); });
  }
  return Made;
}

void sql_search_expression::AddAsIndexScanCondition(const key_conjunct& Key, TVDRScanSearchConditionArray& Conditions,
                                                    const TVDRIndexDef& IndexDef) {
  const bool NullTest = Key.Const == nullptr;
  CheckBound(Key);
  const TVDRDataOperator Op = Key.FieldIsSecond ? ReverseComparisonOperator(Key.Node->Operator) : Key.Node->Operator;
  if (IndexDef.GetColumnCount() == 0) throw EVDRException(NullTest ? 20255 : 20057, "Invalid index for search");
  std::unique_ptr<TVDRScanSearchCondition> Condition = NewKeyCondition(Op, IndexDef, FCursor.FRecordBufferSize);
  Condition->PartialCompare = Key.Node->FPartialKey;
  FillScanCondition(*Condition, Key);
  Conditions.AddCondition(std::move(Condition));
}

// The key takes the constant straight from its node.
void sql_search_expression::FillScanCondition(TVDRScanSearchCondition& Condition, const key_conjunct& Key) {
  if (Key.Const == nullptr) {
    TVDRVariant Null;
    Null.SetNull(Key.Field->BaseFieldType());
    FillKey(Condition, *Key.Node, Key.Field->FieldNo(), Null);
    return;
  }
  FillKey(Condition, *Key.Node, Key.Field->FieldNo(), Key.Const->GetDataValue());
}

void sql_search_expression::FillKey(TVDRScanSearchCondition& Condition, TVDRExprNode& Node, int32_t FieldNo,
                                    const TVDRVariant& Key) {
  FCursor.SetFieldValue(Key, FieldNo, true, Condition.KeyRecordBuffer);
  NoteKeyField(Condition, Node);
}

void sql_search_expression::NoteKeyField(TVDRScanSearchCondition& Condition, TVDRExprNode& Node) {
  ++Condition.KeyFieldCount;
  Condition.ParentExpressions.push_back(this);
  Condition.ParentExpressionNodes.push_back(&Node);
}

// Every text that starts with the prefix lies in [prefix, upper bound) of
// the index order; the pattern itself stays in the tree to test each row of
// the range. Without an upper bound the range is open at its end.
void sql_search_expression::AddPrefixRange(TVDRExprNode& Node, const text_prefix& Prefix,
                                           TVDRScanSearchConditionArray& Conditions, const TVDRIndexDef& IndexDef) {
  const int32_t FieldNo = Prefix.Field->FieldNo();
  const auto add = [&](TVDRDataOperator Op, const TVDRVariant& Key) -> const TVDRScanSearchCondition& {
    std::unique_ptr<TVDRScanSearchCondition> Condition = NewKeyCondition(Op, IndexDef, FCursor.FRecordBufferSize);
    FillKey(*Condition, Node, FieldNo, Key);
    const TVDRScanSearchCondition& Added = *Condition;
    Conditions.AddCondition(std::move(Condition));
    return Added;
  };
  TVDRVariant Key;
  if (IsWideStringFieldType(Prefix.Field->BaseFieldType())) {
    const std::optional<char16_t> Last = RememberedUpperBoundCharacter(Prefix.Text.back(), Node.FCaseInsensitive);
    Key.SetAsWideString(Prefix.Text);
    add(doGE, Key);
    if (!Last) return;
    std::u16string Bound = Prefix.Text;
    Bound.back() = *Last;
    Key.SetAsWideString(Bound);
    add(doLT, Key);
    return;
  }
  // The prefix of a code-page field holds only characters of the code
  // page, each as one byte: its keys are made narrow here instead of cast
  // into the field, the bound's last character a digit or letter.
  const std::string& Narrow = Prefix.Narrow;
  const std::optional<char16_t> Last =
      RememberedUpperBoundCharacter(AnsiToWide(std::string_view(&Narrow.back(), 1)).front(), Node.FCaseInsensitive);
  Key.SetAsAnsiString(Narrow);
  const TVDRScanSearchCondition& Lower = add(doGE, Key);
  if (!Last) return;
  // Where the field holds the prefix's bytes as they are, the bound's key
  // record is the prefix's with the last of them changed.
  const size_t At = static_cast<size_t>(FCursor.FFieldDefs.GetFieldDef(FieldNo)->FMemoryOffset) + Narrow.size() - 1;
  if (At < static_cast<size_t>(Lower.KeyRecordBufferSize) &&
      Lower.KeyRecordBuffer[At] == static_cast<uint8_t>(Narrow.back())) {
    std::unique_ptr<TVDRScanSearchCondition> Upper = NewKeyCondition(doLT, IndexDef, FCursor.FRecordBufferSize);
    std::memcpy(Upper->KeyRecordBuffer, Lower.KeyRecordBuffer, static_cast<size_t>(Lower.KeyRecordBufferSize));
    Upper->KeyRecordBuffer[At] = static_cast<uint8_t>(*Last);
    NoteKeyField(*Upper, Node);
    Conditions.AddCondition(std::move(Upper));
    return;
  }
  std::string Bound = Narrow;
  Bound.back() = static_cast<char>(*Last);
  Key.SetAsAnsiString(Bound);
  add(doLT, Key);
}

// The rows between the bounds lie in [low, high] of the index order; the
// BETWEEN stays in the tree to test each row of the range, as a pattern does.
void sql_search_expression::AddBetweenRange(TVDRExprNode& Node, const TVDRExprNodeField& Field,
                                            TVDRScanSearchConditionArray& Conditions, const TVDRIndexDef& IndexDef) {
  for (const auto& [Op, Child] : {std::pair{doGE, 1}, std::pair{doLE, 2}}) {
    std::unique_ptr<TVDRScanSearchCondition> Condition = NewKeyCondition(Op, IndexDef, FCursor.FRecordBufferSize);
    FillKey(*Condition, Node, Field.FieldNo(), Node.Child(Child).GetDataValue());
    Conditions.AddCondition(std::move(Condition));
  }
}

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
  if (Condition.KeyFieldCount >= IndexDef.GetColumnCount()) return false;
  const std::optional<key_conjunct> Key = KeyConjunctOf(Node);
  if (!Key || !KeyCanUseIndex(*Key, Condition.KeyFieldCount, Condition.Condition, IndexDef, -1)) return false;
  FillScanCondition(Condition, *Key);
  return true;
}

// A chosen conjunct the index range answers exactly leaves the tree for
// the scan, so that no hit is read and tested again for it. What the range
// cannot answer alone stays: a text pattern or partial key (the range
// holds more than the matches), an ordering comparison on text (the
// index's collation and case need not be the comparison's), and a lower or
// upper bound whose range reaches the nulls at its end of the index unless
// the other end of the chosen range is closed to them. A BETWEEN is both
// ends of its range, so it leaves only when both are chosen.
bool sql_search_expression::StaysInTree(TVDRExprNode& Node, const TVDRScanSearchCondition* Other) const {
  if (Node.FPartialKey || Node.Operator == doLIKE) return true;
  if (Node.Operator == doBETWEEN) return !IsParentOf(Other, &Node);
  if (!is_ordering_comparison(Node.Operator)) return false;
  const std::optional<TVDRDataOperator> Op = ExactComparison(Node);
  if (!Op) return true;
  if (*Op == doGT || *Op == doGE) return false;
  return !Other || Other->ParentExpressionNodes.empty() || !KeepsNullsOut(*Other->ParentExpressionNodes.front());
}

// A text pattern or partial key: its range holds the texts that differ
// from it only in accents or case as well (StaysInTree).
bool sql_search_expression::TestsEveryHitOf(const TVDRScanSearchCondition& Chosen) const {
  for (size_t k = 0; k < Chosen.ParentExpressions.size(); ++k) {
    if (Chosen.ParentExpressions[k] != this) continue;
    const TVDRExprNode& Node = *Chosen.ParentExpressionNodes[k];
    if (Node.FPartialKey || Node.Operator == doLIKE) return true;
  }
  return false;
}

void sql_search_expression::RemoveExtractedNodes(TVDRScanSearchConditionArray& Conditions, int32_t ScanConditionNo,
                                                 int32_t ScanEndConditionNo) {
  const auto chosen = [&](int32_t No) { return No >= 0 && No < Conditions.Count() ? &Conditions[No] : nullptr; };
  const TVDRScanSearchCondition* Start = chosen(ScanConditionNo);
  const TVDRScanSearchCondition* End = chosen(ScanEndConditionNo);
  for (const auto& [Chosen, Other] : {std::pair{Start, End}, std::pair{End, Start}}) {
    if (!Chosen) continue;
    for (size_t k = 0; k < Chosen->ParentExpressions.size(); ++k) {
      if (Chosen->ParentExpressions[k] != this) continue;
      TVDRExprNode* Node = Chosen->ParentExpressionNodes[k];
      if (StaysInTree(*Node, Other)) {
        FKeptInTree.push_back(Node);
        continue;
      }
      // A conjunct behind both ends leaves once; of the two returns that
      // follow, the first is swallowed.
      if (Chosen == End && IsParentOf(Start, Node)) continue;
      detach_node(FExpression, Node).release();
      if (IsParentOf(Other, Node)) FKeptInTree.push_back(Node);
    }
  }
}

void sql_search_expression::AddNode(TVDRExprNode* Node) {
  if (const auto Kept = std::find(FKeptInTree.begin(), FKeptInTree.end(), Node); Kept != FKeptInTree.end()) {
    FKeptInTree.erase(Kept);
    return;
  }
  ::AddNode(FExpression, TVDRExprNodePtr(Node));
}

}  // namespace vdr
