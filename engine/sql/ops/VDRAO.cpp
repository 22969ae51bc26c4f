#include "engine/sql/ops/VDRAO.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>
#include <unordered_set>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/sql/expr/VDRExprPlanning.h"
#include "engine/sql/expr/VDRSubquery.h"
#include "platform/rtl/Strings.h"

namespace vdr {

namespace {
std::vector<std::string>& steady_unnamed_names() {
  thread_local std::vector<std::string> Names;
  return Names;
}
}  // namespace

std::string unnamed_column_name(size_t k) {
  if (k >= kSteadyUnnamedColumns) return GetTemporaryName(kUnnamedColumnPrefix);
  std::vector<std::string>& Names = steady_unnamed_names();
  while (Names.size() <= k) Names.push_back(GetTemporaryName(kUnnamedColumnPrefix));
  return Names[k];
}

bool named_anew(std::string_view Name) {
  if (!IsTemporaryName(Name, kUnnamedColumnPrefix)) return false;
  const std::vector<std::string>& Names = steady_unnamed_names();
  return std::find(Names.begin(), Names.end(), Name) == Names.end();
}

namespace {
template <class Number>
int order_in_place(const TVDRVariant& A, const TVDRVariant& B) {
  Number a;
  Number b;
  std::memcpy(&a, A.pData(), sizeof a);
  std::memcpy(&b, B.pData(), sizeof b);
  return a < b ? -1 : b < a ? 1 : 0;
}

int compare_values(const TVDRVariant& A, const TVDRVariant& B) {
  // Keys of one 32- or 64-bit integer type (dates and times count days and
  // milliseconds in 32 bits), what joins mostly pair on, are compared where
  // they stand: the general comparison comes to the same order through
  // conversions that cost a merge of many rows most of its time.
  if (A.DataType() == B.DataType() && !A.IsNull() && !B.IsNull()) {
    switch (A.DataType()) {
      case bftSignedInt32:
      case bftDate:
      case bftTime: return order_in_place<int32_t>(A, B);
      case bftSignedInt64: return order_in_place<int64_t>(A, B);
      default: break;
    }
  }
  const TVDRCompareResult R = A.Compare(B, false, false, false);
  return R == cmprLower ? -1 : R == cmprGreater ? 1 : 0;
}
}  // namespace

int compare_keys(const std::vector<TVDRVariant>& A, const std::vector<TVDRVariant>& B) {
  for (size_t k = 0; k < A.size() && k < B.size(); ++k)
    if (const int Order = compare_values(A[k], B[k]); Order != 0) return Order;
  return 0;
}

int compared_columns::Compare(const std::vector<TVDRVariant>& A, const std::vector<TVDRVariant>& B) const {
  for (size_t k = 0; k < A.size() && k < B.size(); ++k) {
    try {
      if (const int Order = compare_values(A[k], B[k]); Order != 0) return Order;
    } catch (const Exception& E) {
      throw EVDRException(Code, "Cannot compare values for fields: %s, %s. Error: %s", Left.at(k), Right.at(k),
                          E.Message());
    }
  }
  return 0;
}

}  // namespace vdr
// ---------------------------------------------------------------- base

TVDRAO::TVDRAO(std::unique_ptr<TVDRAO> Left, std::unique_ptr<TVDRAO> Right)
    : FLeftAO(std::move(Left)), FRightAO(std::move(Right)) {
  if (FRightAO) FTemporaryTables = FRightAO->FTemporaryTables;
  if (FLeftAO && !FTemporaryTables) FTemporaryTables = FLeftAO->FTemporaryTables;
}

TVDRAO::~TVDRAO() = default;

int64_t TVDRAO::InternalGetRecordCount() { return FOwnResult ? FOwnResult->RecordCount() : 0; }

void TVDRAO::First() {
  if (FOwnResult) FOwnResult->First();
  else InternalFirst();
}

void TVDRAO::Next() {
  if (FOwnResult) FOwnResult->Next();
  else InternalNext();
}

bool TVDRAO::GetEof() { return FOwnResult ? FOwnResult->Eof() : InternalGetEof(); }

int64_t TVDRAO::GetRecordCount() { return FOwnResult ? FOwnResult->RecordCount() : InternalGetRecordCount(); }

const std::string& TVDRAO::OperandColumnName(int32_t FieldNo) const {
  const TVDRFieldLink& L = Link(FieldNo);
  return FHasSetResultFields && !L.DisplayName.empty() ? L.DisplayName : L.FieldName;
}

void TVDRAO::AddFieldLink(int32_t FieldNo, TVDRAO* Operand) {
  if (!Operand) Operand = FLeftAO.get();
  const TVDRFieldLink& Source = Operand->Link(FieldNo);
  TVDRFieldLink& L = FFieldLinks.emplace_back();
  L.FieldName = Operand->OperandColumnName(FieldNo);
  L.FieldType = Source.FieldType;
  L.FieldSize = Source.FieldSize;
  L.AO = Operand;
  L.FieldNo = FieldNo;
  L.IsHidden = Source.IsHidden;
  L.Qualifier = Source.Qualifier;
  // Most links share their source's list (see ChainQualifiersBelow):
  // taken here without the call and the copy it returns.
  if (Source.ChainQualifiers && !Operand->FIsDerivedTable) L.ChainQualifiers = Source.ChainQualifiers;
  else L.ChainQualifiers = Operand->ChainQualifiersBelow(Source);
}

namespace {
// SameText of two names of one length. Two characters that differ other
// than in the case bit are never the same letter: most names that differ
// do so in their first letter, told without the call.
bool same_sized_text(const std::string& A, const std::string& B) {
  if (A.empty()) return true;
  if ((A[0] | 0x20) != (B[0] | 0x20)) return false;
  return A == B || SameText(A, B);
}

// SameText, for the names a lookup compares with every link down the
// chain: most of them differ in length, told where the lookup stands.
inline bool same_name_text(const std::string& A, const std::string& B) {
  return A.size() == B.size() && same_sized_text(A, B);
}

// Whether the list holds the qualifier, compared as names are.
bool holds_text(const std::vector<std::string>& Texts, const std::string& Text) {
  return std::any_of(Texts.begin(), Texts.end(), [&](const std::string& T) { return same_name_text(T, Text); });
}
}  // namespace

std::shared_ptr<const std::vector<std::string>> TVDRAO::ChainQualifiersBelow(const TVDRFieldLink& Source) const {
  if (Source.AO && !Source.ChainQualifiers) return nullptr;
  // A long chain of joins adds nothing at most levels: it shares the list,
  // which already holds the link's own qualifier.
  if (Source.ChainQualifiers && !FIsDerivedTable) return Source.ChainQualifiers;
  std::vector<std::string> Added;
  for (const std::string* Own : {&Source.Qualifier, FIsDerivedTable ? &FTableAlias : nullptr})
    if (Own && !Own->empty() && !(Source.ChainQualifiers && holds_text(*Source.ChainQualifiers, *Own)) &&
        !holds_text(Added, *Own))
      Added.push_back(*Own);
  if (Added.empty() && Source.ChainQualifiers) return Source.ChainQualifiers;
  if (Source.ChainQualifiers) Added.insert(Added.end(), Source.ChainQualifiers->begin(), Source.ChainQualifiers->end());
  return std::make_shared<const std::vector<std::string>>(std::move(Added));
}

int32_t TVDRAO::FindLink(const std::string& FieldName) const {
  for (int32_t k = 0; k < FieldCount(); ++k)
    if (same_name_text(FFieldLinks[k].FieldName, FieldName)) return k;
  return -1;
}

std::optional<std::vector<bool>> TVDRAO::LinksRead(const std::vector<int32_t>& Links,
                                                   std::initializer_list<const TVDRExpression*> Conditions) const {
  std::vector<bool> Read(FFieldLinks.size(), false);
  for (const int32_t No : Links)
    if (!MarkRead(No, Read)) return std::nullopt;
  for (const TVDRExpression* Condition : Conditions)
    if (Condition && Condition->Root() && !MarkRead(*Condition->Root(), Read)) return std::nullopt;
  for (int32_t k = 0; k < FieldCount(); ++k) {
    const TVDRFieldLink& L = FFieldLinks[k];
    if (!Read[k] || L.IsExpression) continue;
    const bool OperandColumn = L.AO && (L.AO == FLeftAO.get() || L.AO == FRightAO.get()) && L.FieldNo >= 0 &&
                               L.FieldNo < L.AO->FieldCount();
    if (!OperandColumn) return std::nullopt;
  }
  return Read;
}

std::vector<bool> TVDRAO::OperandColumnsRead(const std::vector<bool>& Read, const TVDRAO& Operand) const {
  std::vector<bool> Columns(static_cast<size_t>(Operand.FieldCount()), false);
  for (int32_t k = 0; k < FieldCount(); ++k)
    if (Read[k] && !FFieldLinks[k].IsExpression && FFieldLinks[k].AO == &Operand) Columns[FFieldLinks[k].FieldNo] = true;
  return Columns;
}

bool TVDRAO::MarkRead(int32_t FieldNo, std::vector<bool>& Read) const {
  if (FieldNo < 0 || FieldNo >= FieldCount()) return false;
  if (Read[FieldNo]) return true;
  Read[FieldNo] = true;
  const TVDRFieldLink& L = FFieldLinks[FieldNo];
  if (!L.IsExpression) return true;
  return L.Expr && L.Expr->Root() && MarkRead(*L.Expr->Root(), Read);
}

bool TVDRAO::MarkRead(const TVDRExprNode& Node, std::vector<bool>& Read) const {
  if (node_cast<TVDRExprNodeSubquery>(Node)) return false;
  if (const auto* Field = node_cast<TVDRExprNodeField>(Node)) {
    if (Field->BoundAO() == this) return MarkRead(Field->FieldNo(), Read);
    // Bound to the enclosing query: that one's columns, not the operand's.
    return Field->BoundAO() != nullptr && Field->BoundAO() == FParentQueryAO;
  }
  for (int32_t k = 0; k < Node.ChildCount(); ++k)
    if (!MarkRead(Node.Child(k), Read)) return false;
  return true;
}

void TVDRAO::UnhideLink(int32_t FieldNo) {
  TVDRFieldLink& L = FFieldLinks[FieldNo];
  L.IsHidden = false;
  if (L.AO && !L.AO->FIsAOTable) L.AO->UnhideLink(L.FieldNo);
}

bool TVDRAO::LinkMatches(int32_t FieldNo, const std::string& FieldName, const std::string& TableName) const {
  const TVDRFieldLink& L = FFieldLinks[FieldNo];
  const bool OwnName = same_name_text(L.FieldName, FieldName);
  // An alias is what the result shows; a qualified name means the stored
  // column, except that a derived table's columns are the names it shows.
  if (TableName.empty() || (FIsDerivedTable && same_name_text(FTableAlias, TableName))) {
    if (OwnName || same_name_text(L.DisplayName, FieldName)) return true;
  } else if (OwnName && same_name_text(L.Qualifier, TableName)) {
    return true;
  } else if (L.ChainQualifiers && !holds_text(*L.ChainQualifiers, TableName)) {
    return false;
  }
  return L.AO && L.AO->LinkMatches(L.FieldNo, FieldName, TableName);
}

namespace {
const std::string kAllColumns = "*";
}  // namespace

template <class Visit>
void TVDRAO::VisitMatchingLinks(const std::string& FieldName, const std::string& TableName, bool OnlyVisible,
                                Visit&& Found) const {
  const bool All = FieldName == kAllColumns;
  for (int32_t k = 0; k < FieldCount(); ++k) {
    const TVDRFieldLink& L = FFieldLinks[k];
    if (OnlyVisible && L.IsHidden) continue;
    // An unqualified name and a link that reads no operand: LinkMatches
    // would compare the two names alone, done here without the call, as
    // a select list asks it of every column of its table per item.
    bool Matches = false;
    if (All) Matches = !L.IsExpression && (TableName.empty() || LinkMatches(k, L.FieldName, TableName));
    else if (TableName.empty() && !L.AO)
      Matches = same_name_text(L.FieldName, FieldName) || same_name_text(L.DisplayName, FieldName);
    else Matches = LinkMatches(k, FieldName, TableName);
    if (Matches && !Found(k)) return;
  }
}

int32_t TVDRAO::FieldExists(const std::string& FieldName, const std::string& TableName, bool Unhide,
                            std::vector<int32_t>* FieldNumbers) {
  int32_t Count = 0;
  VisitMatchingLinks(FieldName, TableName, false, [&](int32_t k) {
    if (Unhide) UnhideLink(k);
    if (FieldNumbers) FieldNumbers->push_back(k);
    ++Count;
    return true;
  });
  return Count;
}

bool TVDRAO::FindColumn(const std::string& TableName, const std::string& FieldName, bool OnlyVisible,
                        vdr::field_info& Column) const {
  int32_t First = -1;
  VisitMatchingLinks(FieldName, TableName, OnlyVisible, [&](int32_t k) {
    First = k;
    return false;
  });
  if (First < 0) return false;
  const TVDRFieldLink& L = FFieldLinks[First];
  Column.FieldNo = First;
  Column.NameInSource = L.FieldName;
  Column.FieldType = L.FieldType;
  Column.BaseFieldType = AdvancedFieldTypeToBaseFieldType(L.FieldType);
  Column.Size = L.FieldSize;
  return true;
}

void TVDRAO::GetColumnValue(int32_t ColumnNo, TVDRVariant& Value) { GetFieldValue(Value, ColumnNo, true); }

// Raising the errors out of line keeps their formatting out of the frame of
// GetFieldValue, which a join's rows call for every value.
[[noreturn]] __attribute__((noinline, cold)) void TVDRAO::RefuseFieldNo(int32_t FieldNo) const {
  if (FieldNo < 0 || FieldNo >= FieldCount())
    throw EVDRException(10307, "Invalid field number - FieldNo = %d, FieldCount = %d", FieldNo, FieldCount());
  const TVDRFieldLink& L = FFieldLinks[FieldNo];
  throw EVDRException(10310, "Cannot access hidden field: table name = %s, field name = %s, display name = %s, FieldNo = %d",
                      FTableName.c_str(), L.FieldName.c_str(), L.DisplayName.c_str(), FieldNo);
}

void TVDRAO::GetFieldValue(TVDRVariant& Value, int32_t FieldNo, bool AccessToHidden) {
  if (FieldNo < 0 || FieldNo >= FieldCount()) RefuseFieldNo(FieldNo);
  const TVDRFieldLink& L = FFieldLinks[FieldNo];
  if (L.IsHidden && !AccessToHidden) RefuseFieldNo(FieldNo);
  // An operand's column sets the value itself, as the same type: a row of
  // a join reads every value down through its operands.
  const bool Padded = (FLeftAONull || FRightAONull) && L.AO &&
                      ((L.AO == FLeftAO.get() && FLeftAONull) || (L.AO == FRightAO.get() && FRightAONull));
  if (L.AO && !Padded && !L.IsExpression) {
    // A materialized operand's value is taken as its result holds it: a
    // join reads its operand's row once for each of its pairs.
    if (const TVDRVariant* Held = L.AO->HeldValue(L.FieldNo)) {
      Value.Assign(*Held, Held->SharedOwner() == nullptr);
      return;
    }
    L.AO->GetFieldValue(Value, L.FieldNo, true);
    return;
  }
  Value.SetNull(AdvancedFieldTypeToBaseFieldType(L.FieldType));
  if (L.IsExpression) {
    Value.Assign(L.Expr->Root()->GetDataValue(), true);
    return;
  }
  if (L.AO) return;
  if (!L.Dataset)
    throw EVDRException(10309, "Invalid field link: table name = %s, FieldNo = %d", FTableName.c_str(), FieldNo);
  if (!L.Dataset->IsEmpty()) L.Dataset->GetFieldValue(L.FieldNo, Value);
}

void TVDRAO::HeldColumnValues(const std::vector<int32_t>& Columns, std::vector<const TVDRVariant*>& Values) const {
  for (size_t k = 0; k < Columns.size(); ++k) Values[k] = HeldColumnValue(Columns[k]);
}

const TVDRVariant* TVDRAO::ComputedValue(int32_t FieldNo) {
  const TVDRFieldLink& L = FFieldLinks[static_cast<size_t>(FieldNo)];
  return L.IsExpression && L.Expr ? &L.Expr->Root()->ReadValue() : nullptr;
}

const TVDRVariant* TVDRAO::OperandHeldValue(int32_t FieldNo) const {
  if (FieldNo < 0 || FieldNo >= FieldCount() || FLeftAONull || FRightAONull) return nullptr;
  const TVDRFieldLink& L = FFieldLinks[static_cast<size_t>(FieldNo)];
  if (!L.AO || L.IsExpression) return nullptr;
  // A streamed operand holds its current row where it kept or read it.
  return L.AO->FStreamedToParent ? L.AO->HeldColumnValue(L.FieldNo) : L.AO->HeldValue(L.FieldNo);
}

bool TVDRAO::StreamToParent() {
  if (!StreamsRows() || FDistinctApplied || FTopRowCount >= 0 || FFirstRowNo > 1 || FOwnResult) return false;
  DropOrder();
  FStreamedToParent = true;
  return true;
}

void TVDRAO::MaterializeInstead(const std::vector<std::string>& Order) {
  if (!FStreamedToParent) return;
  FStreamedToParent = false;
  DoMaterialize();
  if (!Order.empty()) FResultDataset->SetOrder(Order, std::vector<bool>(Order.size(), false));
}

const TVDRVariant* TVDRAO::HeldValue(int32_t FieldNo) const {
  const int32_t Column = HeldColumn(FieldNo);
  const std::vector<TVDRVariant>* Row = Column < 0 ? nullptr : FOwnResult->HeldRow();
  return Row ? &(*Row)[static_cast<size_t>(Column)] : nullptr;
}

void TVDRAO::SetFilter(std::unique_ptr<TVDRExpression> Filter) {
  if (!Filter) return;
  if (FFilterExpr) AddAndMoveNodesFromExpression(*FFilterExpr, *Filter);
  else FFilterExpr = std::move(Filter);
}

void TVDRAO::SetTopRowCount(int64_t FirstRowNo, int64_t TopRowCount) {
  if (FDistinctApplied || HasOrder()) return;
  FTopRowCount = TopRowCount;
  FFirstRowNo = FirstRowNo < 0 ? 1 : FirstRowNo;
}

void TVDRAO::SetIndex(const std::vector<std::string>& Fields, const std::vector<bool>& Descending) {
  FOrderFields = Fields;
  FOrderDescending = Descending;
  FOrderDescending.resize(Fields.size(), false);
}

void TVDRAO::ApplyDistinct(const std::vector<int32_t>& DistinctLinks) {
  FDistinctApplied = !DistinctLinks.empty();
  FDistinctFieldsMap = DistinctLinks;
}

void TVDRAO::SetResultFields(const std::vector<TVDRSelectListItem>& FieldRefs, bool bDistinct) {
  FResultFieldsOrder.clear();
  if (FieldRefs.empty()) {
    // Every column of the operands under the names they give it: nothing
    // is looked up or renamed, as for each query the operator that keeps
    // its rows shows the columns of the one below.
    FResultFieldsOrder.reserve(FFieldLinks.size());
    FieldExists(kAllColumns, "", true, &FResultFieldsOrder);
  } else {
    // Most items show one column each.
    FResultFieldsOrder.reserve(FieldRefs.size());
    // Every item names a column as the source shows it, not by an alias given
    // earlier in the same list (a AS b, b AS a): names are given afterwards.
    std::vector<std::pair<int32_t, const std::string*>> Renamed;
    Renamed.reserve(FieldRefs.size());
    std::vector<int32_t> StarOfTable;
    // Only computed items add links: room for them all at once.
    const size_t Computed = static_cast<size_t>(
        std::count_if(FieldRefs.begin(), FieldRefs.end(), [](const TVDRSelectListItem& I) { return I.IsExpression; }));
    if (Computed > 0) FFieldLinks.reserve(FFieldLinks.size() + Computed);
    // Whether a link has the name, as FindLink compares them. A few computed
    // items ask along the links; thousands of them would each walk all links,
    // so they ask a set of the links' names, upper-cased.
    constexpr size_t kAskedAlongLinks = 16;
    const bool NamesInSet = Computed > kAskedAlongLinks;
    std::optional<std::unordered_set<std::string>> OwnNames;
    if (NamesInSet) {
      OwnNames.emplace();
      for (const TVDRFieldLink& L : FFieldLinks) OwnNames->insert(UpperCase(L.FieldName));
    }
    const auto NameTaken = [&](const std::string& Name) {
      return NamesInSet ? OwnNames->count(UpperCase(Name)) != 0 : FindLink(Name) >= 0;
    };
    size_t UnnamedCount = 0;
    for (const TVDRSelectListItem& Item : FieldRefs) {
      if (Item.IsExpression) {
        TVDRFieldLink L;
        const bool Unnamed = Item.Pseudonym.empty();
        L.DisplayName = Unnamed ? vdr::unnamed_column_name(UnnamedCount++) : Item.Pseudonym;
        // An alias may be a stored column's name too: the computed column is
        // then known inside by another name, so that sorting and DISTINCT
        // never mistake one for the other. So may the name of an unnamed
        // column (an operand's own one), which then shows a new GUID: that
        // is no link's name yet.
        const bool Taken = NameTaken(L.DisplayName);
        if (Unnamed && Taken) L.DisplayName = GetTemporaryName(vdr::kUnnamedColumnPrefix);
        L.FieldName = Unnamed || !Taken ? L.DisplayName : GetTemporaryName(vdr::kUnnamedColumnPrefix);
        if (NamesInSet) OwnNames->insert(UpperCase(L.FieldName));
        L.Expr = Item.ValueExpr;
        L.Expr->AssignAO(this, FParentQueryAO, nullptr);
        L.FieldType = L.Expr->GetDataType();
        L.FieldSize = L.Expr->GetDataSize();
        L.IsExpression = true;
        L.IsAggregate = L.Expr->IsAggregated();
        FFieldLinks.push_back(std::move(L));
        FResultFieldsOrder.push_back(FieldCount() - 1);
        continue;
      }
      const std::string& Name = Item.AllFields ? kAllColumns : Item.FieldName;
      // Every link the name matches is unhidden; a named column shows the
      // first of them.
      int32_t First = -1;
      VisitMatchingLinks(Name, Item.TableName, false, [&](int32_t k) {
        UnhideLink(k);
        if (Item.AllFields || First < 0) FResultFieldsOrder.push_back(k);
        if (Item.AllFields && !Item.TableName.empty()) StarOfTable.push_back(k);
        if (First < 0) First = k;
        return true;
      });
      if (First < 0) throw EVDRException(10305, "Cannot find field %s", Name.c_str());
      if (!Item.AllFields) Renamed.emplace_back(First, Item.Pseudonym.empty() ? &Item.FieldName : &Item.Pseudonym);
    }
    for (const auto& [No, Name] : Renamed) FFieldLinks[No].DisplayName = *Name;
    ShowOwnColumnNames(StarOfTable);
  }
  for (TVDRFieldLink& L : FFieldLinks) L.IsHidden = true;
  for (const int32_t No : FResultFieldsOrder) {
    TVDRFieldLink& L = FFieldLinks[No];
    L.IsHidden = false;
    if (L.DisplayName.empty()) L.DisplayName = L.FieldName;
  }
  // By link, not by name: a computed column may be called like a stored one.
  if (bDistinct) ApplyDistinct(FResultFieldsOrder);
  FHasSetResultFields = true;
}

std::string TVDRAO::SourceColumnName(int32_t FieldNo) const {
  const TVDRAO* AO = this;
  std::string Name = Link(FieldNo).FieldName;
  // Down the operators that only pass columns on, to the table or derived
  // table that names the column.
  while (const TVDRAO* Operand = AO->Link(FieldNo).AO) {
    FieldNo = AO->Link(FieldNo).FieldNo;
    Name = Operand->OperandColumnName(FieldNo);
    AO = Operand;
    if (AO->FHasSetResultFields) break;
  }
  return Name;
}

// A join tells the columns of its tables apart by names of its own (Nr,
// Nr_1); the columns one table's star shows take their table's names where
// no other column of the result shows that name.
void TVDRAO::ShowOwnColumnNames(const std::vector<int32_t>& Links) {
  const auto Shown = [this](int32_t No) -> const std::string& {
    const TVDRFieldLink& L = FFieldLinks[No];
    return L.DisplayName.empty() ? L.FieldName : L.DisplayName;
  };
  for (const int32_t No : Links) {
    std::string Own = SourceColumnName(No);
    const bool Taken = std::any_of(FResultFieldsOrder.begin(), FResultFieldsOrder.end(),
                                   [&](int32_t Other) { return Other != No && SameText(Shown(Other), Own); });
    if (!Taken) FFieldLinks[No].DisplayName = std::move(Own);
  }
}

std::vector<std::string> TVDRAO::ResultColumnNames() const {
  std::vector<std::string> Names;
  if (!FResultFieldsOrder.empty()) {
    for (const int32_t No : FResultFieldsOrder) Names.push_back(FFieldLinks[No].DisplayName);
    return Names;
  }
  for (const TVDRFieldLink& L : FFieldLinks)
    if (!L.IsHidden) Names.push_back(L.DisplayName.empty() ? L.FieldName : L.DisplayName);
  return Names;
}

std::vector<int32_t> TVDRAO::ResultColumns() const {
  if (!FResultFieldsOrder.empty()) return FResultFieldsOrder;
  std::vector<int32_t> Columns;
  for (int32_t k = 0; k < FieldCount(); ++k)
    if (!FFieldLinks[k].IsHidden) Columns.push_back(k);
  return Columns;
}

void TVDRAO::Execute(bool IsRootAO, vdr::column_source* ParentQueryAO) {
  FIsRootAO = IsRootAO;
  FParentQueryAO = ParentQueryAO;
  if (FFilterExpr && !OffersFilterToTable()) FFilterExpr->AssignAO(this, ParentQueryAO, nullptr);
  OperandsToExecute();
  if (FLeftAO) FLeftAO->Execute(false, ParentQueryAO);
  if (FRightAO) FRightAO->Execute(false, ParentQueryAO);
  OperandsExecuted();
  if (FLeftAO && !FOwnResult && !FStreamedToParent) DoMaterialize();
  if (HasOrder()) {
    FResultDataset->SetOrder(FOrderFields, FOrderDescending);
    FOrderFields.clear();
  }
}

namespace {

// A temporary table indexes neither BLOB nor byte columns.
bool Indexable(const TVDRFieldLink& L) { return !IsBLOBFieldType(L.FieldType) && !IsBytesFieldType(L.FieldType); }

}  // namespace

std::unique_ptr<vdr::operator_result> TVDRAO::NewResult(std::vector<int32_t>& Columns) {
  // The root also keeps the columns it is sorted on or made distinct by but
  // does not show.
  const auto ColumnOf = [&](int32_t No) {
    auto At = std::find(Columns.begin(), Columns.end(), No);
    if (At == Columns.end()) At = Columns.insert(Columns.end(), No);
    return static_cast<int32_t>(At - Columns.begin());
  };
  std::vector<int32_t> KeyColumns;
  bool Spillable = true;
  for (const std::string& Name : FOrderFields) {
    const int32_t No = FindLink(Name);
    if (No < 0) continue;
    ColumnOf(No);
    Spillable = Spillable && Indexable(FFieldLinks.at(No));
  }
  if (FDistinctApplied)
    for (const int32_t No : FDistinctFieldsMap) {
      KeyColumns.push_back(ColumnOf(No));
      Spillable = Spillable && Indexable(FFieldLinks.at(No));
    }
  std::vector<vdr::ao_table::column> Definition;
  Definition.reserve(Columns.size());
  for (const int32_t No : Columns) {
    const TVDRFieldLink& L = FFieldLinks[No];
    Definition.push_back({L.FieldName, L.FieldType == aftAutoInc ? aftInteger : L.FieldType, L.FieldSize});
  }
  return std::make_unique<vdr::operator_result>(std::move(Definition), std::move(KeyColumns),
                                                Spillable ? FTemporaryTables : nullptr);
}

std::vector<int32_t> TVDRAO::MaterializedColumns() const {
  // An operand keeps its hidden columns too: the operator above it may still
  // read them for its own conditions and columns, unless it said which.
  std::vector<int32_t> Columns = FIsRootAO ? FResultFieldsOrder : std::vector<int32_t>();
  if (Columns.empty())
    for (int32_t k = 0; k < FieldCount(); ++k)
      if (!FIsRootAO || !FFieldLinks[k].IsHidden) Columns.push_back(k);
  if (!FColumnsRead.empty())
    std::erase_if(Columns, [&](int32_t No) { return static_cast<size_t>(No) >= FColumnsRead.size() || !FColumnsRead[No]; });
  return Columns;
}

TVDRAOTable* TVDRAO::TableOperand() const {
  if (FRightAO || FLeftAONull) return nullptr;
  return AsAOTable(FLeftAO.get());
}

void TVDRAO::AppendRows(vdr::operator_result& Result, const std::vector<int32_t>& Columns) {
  int64_t RowNo = 0;
  First();
  Result.Reserve(FTopRowCount >= 0 ? std::min(FTopRowCount, RowsAtMostFromFirst()) : RowsAtMostFromFirst());
  for (; !GetEof(); Next()) {
    if (FTopRowCount >= 0 && Result.RecordCount() >= FTopRowCount) break;
    ++RowNo;
    if (FFirstRowNo > 0 && RowNo < FFirstRowNo) continue;
    if (FFilterExpr && !FFilterExpr->GetResult()) continue;
    AppendRow(Result, Columns);
  }
}

void TVDRAO::AppendRow(vdr::operator_result& Result, const std::vector<int32_t>& Columns) {
  std::vector<TVDRVariant> Row(Columns.size());
  // A value held as it stands is copied from there, without the way down
  // through the operands each value of each row took.
  for (size_t k = 0; k < Columns.size(); ++k) {
    if (const TVDRVariant* Held = HeldColumnValue(Columns[k])) Row[k].Assign(*Held, Held->SharedOwner() == nullptr);
    else GetFieldValue(Row[k], Columns[k], true);
  }
  Result.Append(std::move(Row));
}

bool TVDRAO::SendRows(const std::vector<int32_t>& Columns) {
  // An order, a distinct key or a limit needs the rows together first.
  if (!FRowSinks || !FIsRootAO || HasOrder() || FDistinctApplied || FTopRowCount >= 0 || FFirstRowNo > 1)
    return false;
  // A table's rows go from its records to where they are shown, without
  // this operator's own copy of them on the way.
  const bool Scanned = !FFilterExpr && MayScanRows(Columns);
  if (!Scanned && !SendsRowsAsItGoes()) return false;
  vdr::result_row_sink* Sink = FRowSinks->RowSinkFor(*this);
  if (!Sink) return false;
  if (Scanned && SendScannedRows(*Sink, Columns)) {
    FSentRows = true;
    return true;
  }
  if (!SendsRowsAsItGoes()) return false;
  std::vector<TVDRVariant> Values(Columns.size());
  std::vector<const TVDRVariant*> Held(Columns.size());
  for (First(); !GetEof(); Next()) {
    if (FFilterExpr && !FFilterExpr->GetResult()) continue;
    HeldColumnValues(Columns, Held);
    Sink->BeginRow();
    for (size_t k = 0; k < Columns.size(); ++k) {
      const TVDRVariant* Value = Held[k];
      if (!Value && StreamsRows()) Value = ComputedValue(Columns[k]);
      if (!Value) {
        GetFieldValue(Values[k], Columns[k], true);
        Value = &Values[k];
      }
      if (!Value->IsNull()) Sink->SetValue(static_cast<int32_t>(k), *Value);
    }
    Sink->EndRow();
  }
  FSentRows = true;
  return true;
}

void TVDRAO::DoMaterialize() {
  std::vector<int32_t> Columns = MaterializedColumns();
  const size_t Shown = Columns.size();
  std::unique_ptr<vdr::operator_result> Result;
  if (SendRows(Columns)) {
    // Nothing is ever read from the result of rows sent on: it needs no
    // definition of its columns, and no room in memory.
    Result = std::make_unique<vdr::operator_result>(std::vector<vdr::ao_table::column>(), std::vector<int32_t>(),
                                                    nullptr);
  } else {
    Result = NewResult(Columns);
    const bool EveryRow = !FFilterExpr && FTopRowCount < 0 && FFirstRowNo <= 1;
    if (!EveryRow || !AppendScannedRows(*Result, Columns)) AppendRows(*Result, Columns);
  }
  FTopRowCount = -1;
  // From now on every column reads the result table.
  for (size_t k = 0; k < Columns.size(); ++k) {
    TVDRFieldLink& L = FFieldLinks[Columns[k]];
    L.AO = nullptr;
    L.Expr.reset();
    L.IsExpression = L.IsAggregate = false;
    L.Dataset = Result.get();
    L.FieldNo = static_cast<int32_t>(k);
  }
  for (TVDRFieldLink& L : FFieldLinks)
    if (L.Dataset != Result.get()) L.IsHidden = true, L.AO = nullptr;
  for (size_t k = Shown; k < Columns.size(); ++k) FFieldLinks[Columns[k]].IsHidden = true;
  FOwnResult = std::move(Result);
  FResultDataset = FOwnResult.get();
  FFilterExpr.reset();
  FLeftAO.reset();
  FRightAO.reset();
}

// ---------------------------------------------------------------- table

namespace {

// The list of the one qualifier a table operator's columns answer to.
// Statement after statement names the same few tables, and nobody changes
// such a list: the last ones made are kept per thread under their exact
// name and shared again instead of being made and freed each time.
std::shared_ptr<const std::vector<std::string>> one_qualifier(const std::string& Name) {
  using list = std::shared_ptr<const std::vector<std::string>>;
  constexpr size_t kKept = 8;
  thread_local std::vector<list> Kept;
  for (const list& Made : Kept)
    if (Made->front() == Name) return Made;
  if (Kept.size() == kKept) Kept.erase(Kept.begin());
  return Kept.emplace_back(std::make_shared<const std::vector<std::string>>(1, Name));
}

}  // namespace

TVDRAOTable::TVDRAOTable(const std::string& TableName, const std::string& TableAlias, vdr::ao_table& Table)
    : TVDRAO(nullptr, nullptr), FTable(Table) {
  FIsAOTable = true;
  FTemporaryTables = Table.TemporaryTables();
  FTableName = TableName;
  FTableAlias = TableAlias;
  FResultDataset = &Table;
  const int32_t Count = Table.FieldCount();
  FFieldLinks.reserve(static_cast<size_t>(Count));
  // Every column answers to the table's one qualifier: the operator above
  // shares this list instead of making one per column of every statement.
  const std::string& Qualifier = TableAlias.empty() ? TableName : TableAlias;
  const auto Qualifiers = Qualifier.empty() ? nullptr : one_qualifier(Qualifier);
  for (int32_t k = 0; k < Count; ++k) {
    vdr::ao_table::column C = Table.Field(k);
    TVDRFieldLink& L = FFieldLinks.emplace_back();
    L.FieldName = std::move(C.Name);
    L.FieldType = C.Type;
    L.FieldSize = C.Size;
    L.Dataset = &Table;
    L.FieldNo = k;
    L.IsHidden = true;
    L.Qualifier = Qualifier;
    L.ChainQualifiers = Qualifiers;
  }
}

TVDRAOTable::~TVDRAOTable() { FTable.Released(); }

namespace {
// A subquery runs again for each row against this operator's columns, so
// such a condition cannot go to the table.
bool HasSubquery(const TVDRExprNode& Node) {
  if (node_cast<TVDRExprNodeSubquery>(Node)) return true;
  for (int32_t k = 0; k < Node.ChildCount(); ++k)
    if (HasSubquery(Node.Child(k))) return true;
  return false;
}
}  // namespace

void TVDRAOTable::Execute(bool IsRootAO, vdr::column_source* ParentQueryAO) {
  if (FDistinctApplied) {
    std::vector<std::string> Keys = FOrderFields;
    std::vector<bool> Descending = FOrderDescending;
    for (const int32_t No : FDistinctFieldsMap) {
      const std::string& Name = Link(No).FieldName;
      if (std::none_of(Keys.begin(), Keys.end(), [&](const std::string& K) { return SameText(K, Name); })) {
        Keys.push_back(Name);
        Descending.push_back(false);
      }
    }
    FDistinctTaken = FTable.TakeDistinct(Keys, Descending);
    if (FDistinctTaken) FOrderFields.clear();
  }
  TVDRAO::Execute(IsRootAO, ParentQueryAO);
  if (!OffersFilterToTable()) return;
  FFilterTaken = FTable.TakeFilter(*FFilterExpr, ParentQueryAO);
  if (!FFilterTaken) FFilterExpr->AssignAO(this, ParentQueryAO, nullptr);
}

bool TVDRAOTable::OffersFilterToTable() const {
  return FFilterExpr && !(FFilterExpr->Root() && HasSubquery(*FFilterExpr->Root()));
}

void TVDRAOTable::SetResultFields(const std::vector<TVDRSelectListItem>& FieldRefs, bool bDistinct) {
  for (const TVDRSelectListItem& Item : FieldRefs)
    if (!Item.IsExpression && !Item.TableName.empty() && !SameText(Item.TableName, FTableName) &&
        !SameText(Item.TableName, FTableAlias))
      throw EVDRException(30327, "Invalid table name in reference. Table name = %s, table alias = %s, tname = %s",
                          FTableName.c_str(), FTableAlias.c_str(), Item.TableName.c_str());
  TVDRAO::SetResultFields(FieldRefs, bDistinct);
}

bool TVDRAOTable::SetKeyRange(const std::vector<TVDRVariant>* Key) {
  // The rows seen for DISTINCT would start afresh with every key.
  if (FDistinctApplied) return false;
  return FTable.SetKeyRange(Key);
}

bool TVDRAOTable::CanFindKeyRows() const {
  return !FDistinctApplied && !FiltersOwnRows() && FTable.CanFindKeyRows();
}

void TVDRAOTable::FindKeyRows(const std::vector<const std::vector<TVDRVariant>*>& Keys,
                              std::vector<vdr::bookmark>& Found, std::vector<size_t>& Ends) {
  FTable.FindKeyRows(Keys, Found, Ends);
}

bool TVDRAOTable::FindKeyRowValues(const std::vector<const std::vector<TVDRVariant>*>& Keys,
                                   const std::vector<int32_t>& Links, std::vector<vdr::bookmark>& Found,
                                   std::vector<size_t>& Ends, std::vector<TVDRVariant>& Values) {
  const std::optional<std::vector<int32_t>> Columns = StoredColumns(Links);
  return Columns && FTable.FindKeyRowValues(Keys, *Columns, Found, Ends, Values);
}

std::optional<std::vector<int32_t>> TVDRAOTable::StoredColumns(const std::vector<int32_t>& Links) const {
  std::vector<int32_t> Columns;
  Columns.reserve(Links.size());
  for (const int32_t No : Links) {
    const TVDRFieldLink& L = Link(No);
    if (L.Dataset != &FTable || L.IsExpression) return std::nullopt;
    Columns.push_back(L.FieldNo);
  }
  return Columns;
}

bool TVDRAOTable::ScanColumns(const std::vector<int32_t>& Links, const vdr::scanned_row& Visit,
                              vdr::scan_order Order) {
  if (FiltersOwnRows()) return false;
  const std::optional<std::vector<int32_t>> Columns = StoredColumns(Links);
  return Columns && FTable.ScanColumns(*Columns, Visit, Order);
}

bool TVDRAOTable::TellsRowsApart(const std::vector<int32_t>& Links) const {
  const std::optional<std::vector<int32_t>> Columns = StoredColumns(Links);
  return Columns && FTable.TellsRowsApart(*Columns);
}

bool TVDRAOTable::IsRepeat() {
  if (!FDistinctApplied || FDistinctTaken) return false;
  std::vector<TVDRVariant> Key(FDistinctFieldsMap.size());
  for (size_t k = 0; k < Key.size(); ++k) GetFieldValue(Key[k], FDistinctFieldsMap[k], true);
  return !FSeen.insert(std::move(Key)).second;
}

void TVDRAOTable::SkipFilteredRows() {
  while (!FTable.Eof() && ((FFilterExpr && !FFilterTaken && !FFilterExpr->GetResult()) || IsRepeat())) FTable.Next();
}

void TVDRAOTable::InternalFirst() {
  FSeen.clear();
  FTable.First();
  SkipFilteredRows();
}

void TVDRAOTable::InternalNext() {
  FTable.Next();
  SkipFilteredRows();
}

int64_t TVDRAOTable::InternalGetRecordCount() {
  if (!FiltersOwnRows()) return FTable.RecordCount();
  int64_t Count = 0;
  for (InternalFirst(); !InternalGetEof(); InternalNext()) ++Count;
  return Count;
}

