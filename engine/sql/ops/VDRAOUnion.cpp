#include "engine/sql/ops/VDRAOUnion.h"

#include <algorithm>
#include <numeric>

#include "engine/foundation/VDRError.h"
#include "platform/rtl/Strings.h"

std::vector<TVDRAOUnion::visible_column> TVDRAOUnion::VisibleColumns(const TVDRAO& Operand) {
  std::vector<int32_t> Numbers = Operand.ResultFieldsOrder();
  if (Numbers.empty())
    for (int32_t k = 0; k < Operand.FieldCount(); ++k)
      if (!Operand.Link(k).IsHidden) Numbers.push_back(k);
  std::vector<visible_column> Columns;
  for (const int32_t No : Numbers) {
    const TVDRFieldLink& L = Operand.Link(No);
    Columns.push_back({No, L.DisplayName.empty() ? L.FieldName : L.DisplayName, L.FieldType, L.FieldSize});
  }
  return Columns;
}

TVDRAOUnion::TVDRAOUnion(std::unique_ptr<TVDRAO> LeftChild, std::unique_ptr<TVDRAO> RightChild,
                         TVDRUnionType UnionType, bool IsCorresponding, bool bDistinct,
                         const std::vector<std::string>* CorrespondingFields)
    : TVDRAO(std::move(LeftChild), std::move(RightChild)), FUnionType(UnionType) {
  if (UnionType > autExcept) throw EVDRException(10336, "Invalid union type = %d", static_cast<int>(UnionType));
  FLeftAO->Execute(false, nullptr);
  FRightAO->Execute(false, nullptr);
  const std::vector<visible_column> Left = VisibleColumns(*FLeftAO);
  const std::vector<visible_column> Right = VisibleColumns(*FRightAO);
  const auto Named = [](const std::vector<visible_column>& Columns, const std::string& Name) {
    return std::find_if(Columns.begin(), Columns.end(), [&](const visible_column& C) { return SameText(C.Name, Name); });
  };
  std::vector<std::pair<visible_column, visible_column>> Pairs;
  if (CorrespondingFields) {
    if (CorrespondingFields->empty()) throw EVDRException(10337, "Empty field list, item count = %d", 0);
    for (const std::string& Name : *CorrespondingFields) {
      const auto L = Named(Left, Name), R = Named(Right, Name);
      if (L != Left.end() && R != Right.end()) Pairs.push_back({*L, *R});
    }
  } else {
    for (size_t i = 0; i < Left.size(); ++i) {
      const auto R = IsCorresponding ? Named(Right, Left[i].Name) : i < Right.size() ? Right.begin() + i : Right.end();
      if (R != Right.end()) Pairs.push_back({Left[i], *R});
    }
  }
  // Columns that cannot be compared take part only in a duplicate-removing
  // UNION.
  const bool KeepAll = UnionType == autUnion && bDistinct;
  for (const auto& [L, R] : Pairs) {
    if (!KeepAll && (!IsConvertableFieldType(L.Type) || !IsConvertableFieldType(R.Type))) continue;
    TVDRFieldLink Link;
    Link.FieldName = Link.DisplayName = L.Name;
    Link.FieldType = L.Type;
    Link.FieldSize = std::max(L.Size, R.Size);
    Link.AO = FLeftAO.get();
    Link.FieldNo = L.FieldNo;
    FFieldLinks.push_back(Link);
    FFields1.push_back(L.FieldNo);
    FFields2.push_back(R.FieldNo);
  }
  if (FFields1.empty()) throw EVDRException(10339, "Empty field list, item count = %d", 0);
  if (bDistinct) {
    std::vector<int32_t> Links(FFieldLinks.size());
    std::iota(Links.begin(), Links.end(), 0);
    ApplyDistinct(Links);
  }
}

void TVDRAOUnion::ShowLeft(bool Left) {
  FShowLeft = Left;
  for (size_t k = 0; k < FFieldLinks.size(); ++k) {
    FFieldLinks[k].AO = Left ? FLeftAO.get() : FRightAO.get();
    FFieldLinks[k].FieldNo = Left ? FFields1[k] : FFields2[k];
  }
}

std::vector<TVDRVariant> TVDRAOUnion::RowOf(TVDRAO& Operand, const std::vector<int32_t>& Fields) {
  std::vector<TVDRVariant> Row(Fields.size());
  for (size_t k = 0; k < Fields.size(); ++k) Operand.GetFieldValue(Row[k], Fields[k], true);
  return Row;
}

void TVDRAOUnion::Settle() {
  if (FShowLeft && FUnionType != autUnion) {
    // Left rows with (INTERSECT) or without (EXCEPT) an equal right row.
    for (; !FLeftAO->GetEof(); FLeftAO->Next()) {
      const std::vector<TVDRVariant> Row = RowOf(*FLeftAO, FFields1);
      const bool Found = std::binary_search(FRightRows.begin(), FRightRows.end(), Row,
                                            [](const auto& A, const auto& B) { return vdr::compare_rows(A, B) < 0; });
      if (Found == (FUnionType == autIntersect)) return;
    }
    FEof = true;
    return;
  }
  if (FShowLeft && FLeftAO->GetEof()) {
    ShowLeft(false);
    FRightAO->First();
  }
  FEof = !FShowLeft && FRightAO->GetEof();
}

void TVDRAOUnion::InternalFirst() {
  FRightRows.clear();
  if (FUnionType != autUnion) {
    for (FRightAO->First(); !FRightAO->GetEof(); FRightAO->Next()) FRightRows.push_back(RowOf(*FRightAO, FFields2));
    std::sort(FRightRows.begin(), FRightRows.end(), [](const auto& A, const auto& B) { return vdr::compare_rows(A, B) < 0; });
  }
  ShowLeft(true);
  FEof = false;
  FLeftAO->First();
  Settle();
}

void TVDRAOUnion::InternalNext() {
  if (FEof) return;
  if (FShowLeft) FLeftAO->Next();
  else FRightAO->Next();
  Settle();
}
