/*
 * Joins the rows of two operands. The constructor lists both operands' fields in one sequence,
 * left first, resolves the join keys to positions in it (FFields1 and FFields2, parallel lists)
 * and sets an index on the operands. InternalFirst then works out the whole result at once and
 * stores it in FPairs as bookmark pairs, where an empty optional stands for the absent side of an
 * outer join. InternalNext only steps FPosition, and ShowPair moves the operands to the rows of
 * that pair.
 */
#include "sql/VDRAOJoin.h"

#include "foundation/VDRError.h"
#include "rtl/Strings.h"

TVDRAOJoin::TVDRAOJoin(std::unique_ptr<TVDRAO> LeftChild, std::unique_ptr<TVDRAO> RightChild, TVDRJoinType JoinType,
                       bool IsNatural, const TVDRFields* FieldList1, const TVDRFields* FieldList2,
                       std::unique_ptr<TVDRExpression> JoinCondition)
    : TVDRAO(std::move(LeftChild), std::move(RightChild)), FJoinType(JoinType),
      FJoinCondition(std::move(JoinCondition)) {
  const int32_t Count1 = FieldList1 ? FieldList1->ItemCount() : 0;
  const int32_t Count2 = FieldList2 ? FieldList2->ItemCount() : 0;
  // An inner join with no condition, no field lists and no natural matching has nothing to
  // compare, so it becomes a cross join.
  if (FJoinType == ajtInner && !FJoinCondition && Count1 == 0 && Count2 == 0 && !IsNatural) FJoinType = ajtCross;
  FDekart = FJoinType == ajtCross;
  FOuterJoin = FJoinType == ajtLeftOuter || FJoinType == ajtRightOuter || FJoinType == ajtFullOuter;
  if (!FDekart && !IsNatural && Count1 != Count2)
    throw EVDRException(10330, "Error - different list lengths. L1 = %d, L2 = %d", Count1, Count2);
  for (TVDRAO* Operand : {FLeftAO.get(), FRightAO.get()})
    for (int32_t k = 0; k < Operand->FieldCount(); ++k) AddFieldLink(k, Operand);
  if (IsNatural) {
    const int32_t LeftCount = FLeftAO->FieldCount();
    // Right fields are numbered after the left ones. With left (ID, NAME) and right (ID, CITY), r
    // = 2 matches l = 0, which gives FFields1 = {0} and FFields2 = {2}.
    for (int32_t r = LeftCount; r < FieldCount(); ++r)
      for (int32_t l = 0; l < LeftCount; ++l)
        if (SameText(FFieldLinks[l].FieldName, FFieldLinks[r].FieldName)) {
          FFieldLinks[l].IsHidden = FFieldLinks[r].IsHidden = false;
          FFields1.push_back(l);
          FFields2.push_back(r);
        }
  } else if (!FDekart) {
    for (int32_t i = 0; i < Count1; ++i) {
      int32_t A = FindJoinField(FieldList1->Items[i], i, 10331);
      int32_t B = FindJoinField(FieldList2->Items[i], i, 10332);
      // A pair may name its sides in either order but must span both operands. The swap below
      // keeps left fields in FFields1 and right fields in FFields2.
      const bool ALeft = FFieldLinks[A].AO == FLeftAO.get();
      if (ALeft == (FFieldLinks[B].AO == FLeftAO.get()))
        throw EVDRException(10334,
                            "Both join fields are from the same table. Field1 = '%s', Field2 = '%s', No1 = %d, No2 = %d.",
                            FFieldLinks[A].FieldName.c_str(), FFieldLinks[B].FieldName.c_str(), A, B);
      if (!ALeft) std::swap(A, B);
      FFields1.push_back(A);
      FFields2.push_back(B);
    }
  }
  // The merge in InternalFirst relies on both operands delivering rows in key order, so each is
  // indexed on its key columns under the operand's own field names.
  if (!FFields1.empty()) {
    std::vector<std::string> Names1, Names2;
    for (size_t k = 0; k < FFields1.size(); ++k) {
      Names1.push_back(FLeftAO->Link(FFieldLinks[FFields1[k]].FieldNo).FieldName);
      Names2.push_back(FRightAO->Link(FFieldLinks[FFields2[k]].FieldNo).FieldName);
    }
    FLeftAO->SetIndex(Names1, {});
    FRightAO->SetIndex(Names2, {});
  }
  SetFieldNames();
}

// Exactly one match is required: zero means an unknown field, and two or more an ambiguous one.
// The index i only serves the message.
int32_t TVDRAOJoin::FindJoinField(const TVDRSelectListItem& Item, int32_t i, int Code) {
  std::vector<int32_t> Found;
  const int32_t Count = FieldExists(Item.FieldName, Item.TableName, true, &Found);
  if (Count != 1)
    throw EVDRException(Code, "Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d",
                        Item.TableName.c_str(), Item.FieldName.c_str(), i, Count);
  return Found[0];
}

// A repeated name gets "_1"; while still taken, the next number is appended.
void TVDRAOJoin::SetFieldNames() {
  for (int32_t k = 1; k < FieldCount(); ++k) {
    const auto Taken = [&](const std::string& Name) {
      for (int32_t j = 0; j < k; ++j)
        if (SameText(FFieldLinks[j].FieldName, Name)) return true;
      return false;
    };
    std::string Name = FFieldLinks[k].FieldName;
    if (!Taken(Name)) continue;
    Name += "_1";
    // Three fields named ID become ID, ID_1 and ID_12: for the third, ID_1 is already taken, so 2
    // is appended to it.
    for (int n = 2; Taken(Name); ++n) Name += std::to_string(n);
    FFieldLinks[k].FieldName = Name;
  }
}

// Order[k] is the old position of the column that moves to position k. The join keys hold
// positions too, so they are renumbered through NewNo: Order {2, 0, 1} turns a key at 2 into 0.
// Names needs an entry for each entry of Order.
void TVDRAOJoin::ArrangeColumns(const std::vector<int32_t>& Order, const std::vector<std::string>& Names) {
  std::vector<TVDRFieldLink> Links;
  std::vector<int32_t> NewNo(FFieldLinks.size());
  for (size_t k = 0; k < Order.size(); ++k) {
    NewNo[Order[k]] = static_cast<int32_t>(k);
    Links.push_back(FFieldLinks[Order[k]]);
    Links.back().FieldName = Names[k];
  }
  FFieldLinks = std::move(Links);
  for (std::vector<int32_t>* Key : {&FFields1, &FFields2})
    for (int32_t& No : *Key) No = NewNo[No];
  SetFieldNames();
}

void TVDRAOJoin::Execute(bool IsRootAO, vdr::column_source* ParentQueryAO) {
  if (FJoinCondition) FJoinCondition->AssignAO(this, ParentQueryAO, nullptr);
  TVDRAO::Execute(IsRootAO, ParentQueryAO);
}

// Walks the operand once. Fields holds numbers from the join's combined list, so values are read
// through the join while the operand stands on the row. Rows with a null key part are flagged, not
// dropped, because an outer join still has to output them.
std::vector<TVDRAOJoin::keyed_row> TVDRAOJoin::ReadKeys(TVDRAO& Operand, const std::vector<int32_t>& Fields) {
  std::vector<keyed_row> Rows;
  for (Operand.First(); !Operand.GetEof(); Operand.Next()) {
    keyed_row Row{Operand.GetBookmark(), std::vector<TVDRVariant>(Fields.size()), false};
    for (size_t k = 0; k < Fields.size(); ++k) {
      GetFieldValue(Row.Key[k], Fields[k], true);
      Row.HasNull = Row.HasNull || Row.Key[k].IsNull();
    }
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

// The candidate is pushed only for the time ShowPair needs to position both operands on it. The
// condition is evaluated afterwards, against those positions, so the pop does not disturb it.
bool TVDRAOJoin::Accepts(vdr::bookmark Left, vdr::bookmark Right) {
  if (!FJoinCondition) return true;
  FPairs.push_back({Left, Right});
  FPosition = FPairs.size() - 1;
  ShowPair();
  FPairs.pop_back();
  return FJoinCondition->GetResult();
}

void TVDRAOJoin::InternalFirst() {
  FPairs.clear();
  FPosition = 0;
  FLeftAONull = FRightAONull = false;
  const std::vector<keyed_row> Left = ReadKeys(*FLeftAO, FFields1);
  const std::vector<keyed_row> Right = ReadKeys(*FRightAO, FFields2);
  std::vector<bool> RightMatched(Right.size(), false);
  const auto Pair = [&](size_t l, size_t r, bool& Matched) {
    if (!FDekart && !Accepts(Left[l].Mark, Right[r].Mark)) return;
    FPairs.push_back({Left[l].Mark, Right[r].Mark});
    Matched = true;
    RightMatched[r] = true;
  };
  const bool KeepLeft = FJoinType == ajtLeftOuter || FJoinType == ajtFullOuter;
  const bool KeepRight = FJoinType == ajtRightOuter || FJoinType == ajtFullOuter;
  // The first right row not yet ruled out; it never moves back. For left keys 1, 2, 2 and right
  // keys 1, 2, 2, 3, r stays at 1 for both left 2s, and each pairs with right rows 1 and 2, making
  // five pairs in total.
  size_t r = 0;
  for (size_t l = 0; l < Left.size(); ++l) {
    bool Matched = false;
    if (FFields1.empty()) {
      for (size_t k = 0; k < Right.size(); ++k) Pair(l, k, Matched);
    } else if (!Left[l].HasNull) {
      // Both sides come in key order: skip right rows below this key, then
      // pair the run of equal keys (re-read for a repeated left key).
      while (r < Right.size() && (Right[r].HasNull || vdr::compare_rows(Right[r].Key, Left[l].Key) < 0)) ++r;
      for (size_t k = r; k < Right.size() && vdr::compare_rows(Right[k].Key, Left[l].Key) == 0; ++k)
        Pair(l, k, Matched);
    }
    if (!Matched && KeepLeft) FPairs.push_back({Left[l].Mark, std::nullopt});
  }
  // Unmatched right rows can only be known once every left row has been tried, so they come at the
  // end of the result.
  if (KeepRight)
    for (size_t k = 0; k < Right.size(); ++k)
      if (!RightMatched[k]) FPairs.push_back({std::nullopt, Right[k].Mark});
  FPosition = 0;
  if (!InternalGetEof()) ShowPair();
}

void TVDRAOJoin::InternalNext() {
  if (InternalGetEof()) return;
  ++FPosition;
  if (!InternalGetEof()) ShowPair();
}

void TVDRAOJoin::ShowPair() {
  const row_pair& P = FPairs[FPosition];
  FLeftAONull = !P.first;
  FRightAONull = !P.second;
  if (P.first) FLeftAO->GotoBookmark(*P.first);
  if (P.second) FRightAO->GotoBookmark(*P.second);
}

// Without materialized rows only a cross join has a count that follows from its operands, such as
// 3 * 4 = 12; other joins report 0.
int64_t TVDRAOJoin::InternalGetRecordCount() {
  if (IsMaterialized()) return TVDRAO::InternalGetRecordCount();
  return FDekart ? FLeftAO->GetRecordCount() * FRightAO->GetRecordCount() : 0;
}
