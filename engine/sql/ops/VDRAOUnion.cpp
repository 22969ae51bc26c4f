/*
 * Builds the result as a list of bookmarks into the two executed operands, so the result itself
 * stores no row values. The constructor settles the column pairs once; FFieldLinks, FFields1,
 * FFields2 and both lists in FCompared run in parallel, index k meaning the same pair in each.
 * InternalFirst reads both operands to their ends and fills FRows, through Merge or by plain
 * appending. After that a step only moves FPosition, and ShowRow jumps the operand that owns the
 * row to its mark.
 */
#include "engine/sql/ops/VDRAOUnion.h"

#include <algorithm>
#include <numeric>

#include "engine/foundation/VDRError.h"
#include "platform/rtl/Strings.h"

std::vector<TVDRAOUnion::visible_column> TVDRAOUnion::VisibleColumns(const TVDRAO& Operand) {
  // An explicit result order wins over the hidden flags: they are looked at only when that order
  // is empty.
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
    : TVDRAO(std::move(LeftChild), std::move(RightChild)), FUnionType(UnionType), FAll(!bDistinct) {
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
      // By position, a column past the shorter side gets no partner: 3 left and 2 right columns
      // give 2 pairs. By name, the first right column of that name is taken.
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
    // The wider size is kept since values of both sides pass through this link: sizes 10 and 20
    // give 20.
    Link.FieldSize = std::max(L.Size, R.Size);
    // Links start on the left operand to agree with the initial FShowLeft = true.
    Link.AO = FLeftAO.get();
    Link.FieldNo = L.FieldNo;
    FFieldLinks.push_back(Link);
    FFields1.push_back(L.FieldNo);
    FFields2.push_back(R.FieldNo);
    FCompared.Left.push_back(L.Name);
    FCompared.Right.push_back(R.Name);
  }
  FCompared.Code = 10335;
  if (FFields1.empty()) throw EVDRException(10339, "Empty field list, item count = %d", 0);
  if (bDistinct) {
    std::vector<int32_t> Links(FFieldLinks.size());
    std::iota(Links.begin(), Links.end(), 0);
    ApplyDistinct(Links);
  }
}

std::vector<TVDRAOUnion::keyed_row> TVDRAOUnion::ReadRows(TVDRAO& Operand, const std::vector<int32_t>& Fields,
                                                          bool Sorted) {
  std::vector<keyed_row> Rows;
  for (Operand.First(); !Operand.GetEof(); Operand.Next()) {
    keyed_row Row{Operand.GetBookmark(), std::vector<TVDRVariant>(Fields.size())};
    for (size_t k = 0; k < Fields.size(); ++k) Operand.GetFieldValue(Row.Key[k], Fields[k], true);
    Rows.push_back(std::move(Row));
  }
  // Merge walks these rows with FCompared.Compare, so that comparison and compare_rows must agree
  // on the order, or matches would be passed over.
  if (Sorted)
    std::stable_sort(Rows.begin(), Rows.end(),
                     [](const keyed_row& A, const keyed_row& B) { return vdr::compare_rows(A.Key, B.Key) < 0; });
  return Rows;
}

// Both sides in the order of their paired values, read once.
void TVDRAOUnion::Merge(const std::vector<keyed_row>& Left, const std::vector<keyed_row>& Right) {
  // r never moves back, which works only because both inputs are sorted. For UNION, left 1, 3 and
  // right 1, 2, 4 give left 1, right 2, left 3, right 4.
  size_t r = 0;
  // Past the right rows below the left row (a union gives them); true when
  // the next right row equals it.
  const auto AdvanceRight = [&](const keyed_row& Row) {
    while (r < Right.size() && FCompared.Compare(Right[r].Key, Row.Key) < 0) {
      if (FUnionType == autUnion) FRows.push_back({false, Right[r].Mark});
      ++r;
    }
    return r < Right.size() && FCompared.Compare(Right[r].Key, Row.Key) == 0;
  };
  for (const keyed_row& Row : Left) {
    const bool Equal = AdvanceRight(Row);
    if (FUnionType == autUnion) {
      // A right row equal to a left one would be dropped as a repeat anyway.
      while (r < Right.size() && FCompared.Compare(Right[r].Key, Row.Key) == 0) ++r;
      FRows.push_back({true, Row.Mark});
    } else if (Equal == (FUnionType == autIntersect)) {
      FRows.push_back({true, Row.Mark});
    }
  }
  // What remains lies above the last left row, or is the whole right side when the left is empty.
  if (FUnionType == autUnion)
    for (; r < Right.size(); ++r) FRows.push_back({false, Right[r].Mark});
}

// Only the source of each link changes; its name, type and size stay, so the result's columns look
// the same for rows of either side.
void TVDRAOUnion::ShowLeft(bool Left) {
  FShowLeft = Left;
  for (size_t k = 0; k < FFieldLinks.size(); ++k) {
    FFieldLinks[k].AO = Left ? FLeftAO.get() : FRightAO.get();
    FFieldLinks[k].FieldNo = Left ? FFields1[k] : FFields2[k];
  }
}

void TVDRAOUnion::ShowRow() {
  const shown_row& Row = FRows[FPosition];
  // FShowLeft records where the links point now, so a run of rows from one side relinks nothing.
  // InternalFirst leaves it alone for that reason.
  if (Row.Left != FShowLeft) ShowLeft(Row.Left);
  (Row.Left ? FLeftAO : FRightAO)->GotoBookmark(Row.Mark);
}

void TVDRAOUnion::InternalFirst() {
  FRows.clear();
  FPosition = 0;
  // UNION ALL keeps each side's order and needs no values.
  const bool Sorted = !(FUnionType == autUnion && FAll);
  const std::vector<int32_t> NoFields;
  // Both reads must be done before ShowRow, as each leaves its operand at the end.
  const std::vector<keyed_row> Left = ReadRows(*FLeftAO, Sorted ? FFields1 : NoFields, Sorted);
  const std::vector<keyed_row> Right = ReadRows(*FRightAO, Sorted ? FFields2 : NoFields, Sorted);
  if (Sorted) {
    Merge(Left, Right);
  } else {
    for (const keyed_row& Row : Left) FRows.push_back({true, Row.Mark});
    for (const keyed_row& Row : Right) FRows.push_back({false, Row.Mark});
  }
  // ShowRow indexes FRows unchecked, so an empty result must not reach it.
  if (!InternalGetEof()) ShowRow();
}

void TVDRAOUnion::InternalNext() {
  // Stepping at the end does nothing, which keeps FPosition from passing FRows.size().
  if (InternalGetEof()) return;
  ++FPosition;
  if (!InternalGetEof()) ShowRow();
}
