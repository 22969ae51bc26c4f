/*
 * Joins the rows of two operands by forming the whole list of row pairs in InternalFirst and then
 * walking it with InternalNext; a pair holds a bookmark per side, or none where an outer join
 * pads. LookUpJoin is tried first and seeks one side's keys in the other's table; otherwise both
 * sides are read in key order and PairRuns merges them. Values picked up on the way are kept
 * beside the pairs, and ShowPair points at them, so an operand can stay unmoved when its columns
 * were kept. ResolveSources must follow a swap of the operands or a change of the kept columns.
 */
#include "engine/sql/ops/VDRAOJoin.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <unordered_set>

#include "engine/foundation/VDRError.h"
#include "engine/sql/ops/VDROperatorResult.h"
#include "platform/rtl/Strings.h"

TVDRAOJoin::TVDRAOJoin(std::unique_ptr<TVDRAO> LeftChild, std::unique_ptr<TVDRAO> RightChild, TVDRJoinType JoinType,
                       bool IsNatural, const TVDRFields* FieldList1, const TVDRFields* FieldList2,
                       std::unique_ptr<TVDRExpression> JoinCondition)
    : TVDRAO(std::move(LeftChild), std::move(RightChild)), FJoinType(JoinType),
      FJoinCondition(std::move(JoinCondition)) {
  const int32_t Count1 = FieldList1 ? FieldList1->ItemCount() : 0;
  const int32_t Count2 = FieldList2 ? FieldList2->ItemCount() : 0;
  // An inner join with nothing to match on is a cross join, which lets PairRuns skip the condition
  // test and the row count come from the operands alone.
  if (FJoinType == ajtInner && !FJoinCondition && Count1 == 0 && Count2 == 0 && !IsNatural) FJoinType = ajtCross;
  FDekart = FJoinType == ajtCross;
  FOuterJoin = FJoinType == ajtLeftOuter || FJoinType == ajtRightOuter || FJoinType == ajtFullOuter;
  if (!FDekart && !IsNatural && Count1 != Count2)
    throw EVDRException(10330, "Error - different list lengths. L1 = %d, L2 = %d", Count1, Count2);
  FFieldLinks.reserve(static_cast<size_t>(FLeftAO->FieldCount() + FRightAO->FieldCount()));
  // The left operand's links come first, so a link number below its FieldCount is a left column;
  // the natural join below counts on this.
  for (TVDRAO* Operand : {FLeftAO.get(), FRightAO.get()})
    for (int32_t k = 0; k < Operand->FieldCount(); ++k) AddFieldLink(k, Operand);
  if (IsNatural) {
    const int32_t LeftCount = FLeftAO->FieldCount();
    for (int32_t r = LeftCount; r < FieldCount(); ++r)
      for (int32_t l = 0; l < LeftCount; ++l)
        if (SameText(FFieldLinks[l].FieldName, FFieldLinks[r].FieldName)) {
          // A shared name shows the columns of both sides, even if one was hidden. Names are
          // compared before SetFieldNames runs, since a right column renamed with "_1" would no
          // longer match.
          FFieldLinks[l].IsHidden = FFieldLinks[r].IsHidden = false;
          FFields1.push_back(l);
          FFields2.push_back(r);
        }
  } else if (!FDekart) {
    for (int32_t i = 0; i < Count1; ++i) {
      // Either list may name either side: the field is looked for among the links of both
      // operands, and the swap below puts the left one into FFields1.
      int32_t A = FindJoinField(FieldList1->Items[i], i, 10331);
      int32_t B = FindJoinField(FieldList2->Items[i], i, 10332);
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
  if (!FFields1.empty()) {
    std::vector<std::string> Names1, Names2;
    for (size_t k = 0; k < FFields1.size(); ++k) {
      // The operand knows its column by its own name, so that is read through FieldNo from the
      // operand's link and not from this join's link.
      Names1.push_back(FLeftAO->Link(FFieldLinks[FFields1[k]].FieldNo).FieldName);
      Names2.push_back(FRightAO->Link(FFieldLinks[FFields2[k]].FieldNo).FieldName);
    }
    // PairRuns walks both sides once and relies on this order; unordered keys would make it skip
    // rows that match.
    FLeftAO->SetIndex(Names1, {});
    FRightAO->SetIndex(Names2, {});
    FCompared = {10328, Names1, Names2};
  }
  SetFieldNames();
}

// Returns the link number of a join field. Exactly one link has to match: none and several both
// throw, with Code telling which of the two lists the field came from.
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
  // Names of the links before the one named, upper-cased: a long FROM list
  // made comparing each with all before it cubic.
  std::unordered_set<std::string> Taken;
  for (TVDRFieldLink& L : FFieldLinks) {
    if (Taken.insert(UpperCase(L.FieldName)).second) continue;
    std::string Name = L.FieldName + "_1";
    // Each try appends to the last one, so four links named A become A, A_1, A_12 and A_123.
    // Comparing upper-cased names makes "a" and "A" count as repeats.
    for (int n = 2; Taken.count(UpperCase(Name)); ++n) Name += std::to_string(n);
    Taken.insert(UpperCase(Name));
    L.FieldName = std::move(Name);
  }
}

// Order holds the old link numbers in their new sequence, Names the name for each new place. Order
// has to include the join keys, because they are renumbered through NewNo: with Order 2, 0, 1 a
// key on link 2 becomes link 0.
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
  // The names handed in may repeat one another, so they are made distinct again.
  SetFieldNames();
}

void TVDRAOJoin::Execute(bool IsRootAO, vdr::column_source* ParentQueryAO) {
  // The condition is bound to this join's links before the base class goes on, since Accepts
  // evaluates it on each candidate pair as soon as the pairs are formed.
  if (FJoinCondition) FJoinCondition->AssignAO(this, ParentQueryAO, nullptr);
  TVDRAO::Execute(IsRootAO, ParentQueryAO);
}

void TVDRAOJoin::OperandsToExecute() {
  // Below another operator that has not said what it reads, any column may be wanted, so nothing
  // is narrowed and no operand is streamed.
  if (!FIsRootAO && FColumnsRead.empty()) return;
  std::vector<int32_t> Links = MaterializedColumns();
  // Keys, DISTINCT columns and order columns are read even when the result does not show them;
  // leaving one out would let an operand drop a column the join still needs.
  for (const std::vector<int32_t>* Keys : {&FFields1, &FFields2, &FDistinctFieldsMap})
    Links.insert(Links.end(), Keys->begin(), Keys->end());
  for (const std::string& Name : FOrderFields) Links.push_back(FindLink(Name));
  const auto Read = LinksRead(Links, {FFilterExpr.get(), FJoinCondition.get()});
  if (!Read) return;
  for (TVDRAO* Operand : {FLeftAO.get(), FRightAO.get()}) {
    if (!dynamic_cast<TVDRAOJoin*>(Operand)) continue;
    std::vector<bool> Columns = OperandColumnsRead(*Read, *Operand);
    // A result without columns is no table the rows could move to.
    if (std::find(Columns.begin(), Columns.end(), true) != Columns.end()) Operand->ReadOnlyColumns(std::move(Columns));
  }
  StreamJoinOperand();
}

// Chooses at most one operand, itself a join, whose rows are taken as they come instead of being
// stored first. A join condition rules this out because Accepts has to move the operands back onto
// rows. The choice is provisional: InternalFirst undoes it when the other side cannot be sought.
void TVDRAOJoin::StreamJoinOperand() {
  FStreamedOperand = nullptr;
  // Every value the pairs read of the operand must be kept as its rows go
  // by: no pair can move it back onto a row.
  if (FJoinType != ajtInner || FJoinCondition || FFields1.empty() || HasOrder() || FDistinctApplied ||
      !StreamedLinks())
    return;
  for (TVDRAO* Operand : {FLeftAO.get(), FRightAO.get()}) {
    const bool Left = Operand == FLeftAO.get();
    auto* Join = dynamic_cast<TVDRAOJoin*>(Operand);
    // The other side has to be a stored table, as only a look-up into one keeps the streamed
    // values.
    if (!Join || !AsAOTable(Left ? FRightAO.get() : FLeftAO.get())) continue;
    // Keys of integers are sorted as the operand's own result sorts them.
    const std::vector<int32_t>& Keys = Left ? FFields1 : FFields2;
    const bool Integers = std::all_of(Keys.begin(), Keys.end(), [&](int32_t No) {
      const TVDRFieldLink& L = FFieldLinks[static_cast<size_t>(No)];
      return L.AO == Operand && !L.IsExpression && vdr::sorts_as_integer(AdvancedFieldTypeToBaseFieldType(L.FieldType));
    });
    if (!Integers) continue;
    // The order asked of the operand is saved so that MaterializeInstead can be given it if
    // streaming is abandoned.
    std::vector<std::string> Order = Operand->OrderFields();
    if (!Join->StreamToParent()) continue;
    FStreamedOperand = Join;
    FStreamedOrder = std::move(Order);
    return;
  }
}

// Puts the operand with fewer rows on the left, or leaves that to OrderByCount once the rows are
// read. Only inner and full outer joins qualify: exchanging the sides of a left or right join
// would change which rows are padded.
void TVDRAOJoin::OperandsExecuted() {
  FOrderByCount = false;
  if ((FJoinType != ajtInner && FJoinType != ajtFullOuter) || IsMaterialized()) return;
  // Counting a filtered table would mean reading its rows, which are read for the join anyway.
  const auto CountReads = [](TVDRAO& Operand) {
    const TVDRAOTable* Table = AsAOTable(&Operand);
    return Table && (Table->FilterExpr() || Table->FiltersOwnRows());
  };
  // A streamed operand knows its rows once they are read.
  if (FStreamedOperand || CountReads(*FLeftAO) || CountReads(*FRightAO)) {
    FOrderByCount = true;
    return;
  }
  if (FRightAO->GetRecordCount() < FLeftAO->GetRecordCount()) SwapOperands();
}

// Links point at their operand, not at a side, so they stay valid; the key lists and the sources
// go by side and have to follow the swap.
void TVDRAOJoin::SwapOperands() {
  std::swap(FLeftAO, FRightAO);
  std::swap(FFields1, FFields2);
  ResolveSources();
}

// Notes per link which row holds its value, and where in it, so that reading a column need not
// compare operands each time. It has to run again whenever FHeldColumn, FKeptSlot or the sides
// change; before the first InternalFirst FHeldColumn is empty and no link has a source.
void TVDRAOJoin::ResolveSources() {
  FSources.assign(FHeldColumn.size(), {});
  for (size_t No = 0; No < FSources.size(); ++No) {
    const TVDRAO* Operand = FFieldLinks[No].AO;
    if (!Operand) continue;
    link_source& S = FSources[No];
    // InternalFirst empties FKeptSlot before it resolves the sources, hence the check of its size.
    if (No < FKeptSlot.size() && FKeptSlot[No] >= 0) {
      S.Kept = Operand == FKeptRead.Operand    ? value_side::Read
               : Operand == FKeptFound.Operand ? value_side::Found
                                               : value_side::None;
      S.KeptSlot = FKeptSlot[No];
    }
    if (FHeldColumn[No] >= 0) {
      S.Held = Operand == FLeftAO.get()    ? value_side::Left
               : Operand == FRightAO.get() ? value_side::Right
                                           : value_side::None;
      S.HeldColumn = FHeldColumn[No];
    }
  }
}

// Reads the keys of an operand's rows by the cheapest way that works: streamed, scanned with the
// kept columns, scanned for the keys alone, or row by row. Kept comes back empty when the rows
// carry no kept values, and KeepValues relies on that to tell.
std::vector<TVDRAOJoin::keyed_row> TVDRAOJoin::ReadKeys(TVDRAO& Operand, const std::vector<int32_t>& Fields,
                                                        std::vector<int32_t>* Kept) {
  if (&Operand == FStreamedOperand) return StreamedKeys(*FStreamedOperand, Fields, Kept);
  std::vector<keyed_row> Rows;
  if (Kept && !Kept->empty() && ScanKeys(Operand, Fields, *Kept, Rows)) return Rows;
  if (Kept) Kept->clear();
  Rows.clear();
  if (ScanKeys(Operand, Fields, {}, Rows)) return Rows;
  for (Operand.First(); !Operand.GetEof(); Operand.Next()) {
    keyed_row Row{Operand.GetBookmark(), std::vector<TVDRVariant>(Fields.size()), false, {}};
    for (size_t k = 0; k < Fields.size(); ++k) {
      // Read through this join's link, so a computed key works too; hidden columns are allowed, as
      // a key need not be shown.
      GetFieldValue(Row.Key[k], Fields[k], true);
      Row.HasNull = Row.HasNull || Row.Key[k].IsNull();
    }
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

// Takes keys and kept values while the operand's rows go by, since they cannot be visited again,
// and then sorts them as a stored result would have been.
std::vector<TVDRAOJoin::keyed_row> TVDRAOJoin::StreamedKeys(TVDRAOJoin& Operand, const std::vector<int32_t>& Fields,
                                                                const std::vector<int32_t>* Kept) {
  const auto Read = [&](int32_t No, TVDRVariant& Value) {
    const int32_t OperandNo = FFieldLinks[static_cast<size_t>(No)].FieldNo;
    if (const TVDRVariant* Held = Operand.HeldColumnValue(OperandNo))
      Value.Assign(*Held, Held->SharedOwner() == nullptr);
    else Operand.GetFieldValue(Value, OperandNo, true);
  };
  const size_t KeptCount = Kept ? Kept->size() : 0;
  std::vector<keyed_row> Rows;
  Operand.First();
  Rows.reserve(static_cast<size_t>(Operand.RowsAtMostFromFirst()));
  for (; !Operand.GetEof(); Operand.Next()) {
    // The streamed rows still include those the operand's own filter rejects, so they are tested
    // here.
    if (!Operand.RowAccepted()) continue;
    // The mark is just the row's number among those accepted, 4 for the fifth. It is no place to
    // go to, and ShowPair never moves a streamed operand.
    keyed_row Row{static_cast<vdr::bookmark>(Rows.size()), std::vector<TVDRVariant>(Fields.size()), false,
                  std::vector<TVDRVariant>(KeptCount)};
    for (size_t k = 0; k < Fields.size(); ++k) {
      Read(Fields[k], Row.Key[k]);
      Row.HasNull = Row.HasNull || Row.Key[k].IsNull();
    }
    for (size_t k = 0; k < KeptCount; ++k) Read((*Kept)[k], Row.Kept[k]);
    Rows.push_back(std::move(Row));
  }
  SortAsResult(Rows);
  return Rows;
}

// As a result sorts on integer keys: stably, a null before every number.
void TVDRAOJoin::SortAsResult(std::vector<keyed_row>& Rows) {
  // Without rows there is no front row to take the key width from.
  if (Rows.empty()) return;
  const size_t Width = Rows.front().Key.size();
  std::vector<std::vector<std::pair<bool, int64_t>>> Columns(Width);
  for (std::vector<std::pair<bool, int64_t>>& Column : Columns) Column.reserve(Rows.size());
  for (const keyed_row& Row : Rows)
    for (size_t k = 0; k < Width; ++k) {
      const std::optional<std::pair<bool, int64_t>> Key = vdr::integer_sort_key(Row.Key[k]);
      // Not stored as an integer after all: compared as values.
      if (!Key) {
        SortByValues(Rows);
        return;
      }
      Columns[k].push_back(*Key);
    }
  std::vector<const std::vector<std::pair<bool, int64_t>>*> Integers;
  for (const std::vector<std::pair<bool, int64_t>>& Column : Columns) Integers.push_back(&Column);
  const std::vector<size_t> Order = vdr::integer_key_order(Integers, std::vector<char>(Width, 0));
  // An empty order leaves the rows as they came.
  if (!Order.empty()) Reorder(Rows, Order);
}

// Sorts row numbers and then moves each row once. The sort is stable, so rows of equal keys keep
// the sequence they arrived in, and so do their pairs.
void TVDRAOJoin::SortByValues(std::vector<keyed_row>& Rows) {
  std::vector<size_t> Order(Rows.size());
  std::iota(Order.begin(), Order.end(), size_t{0});
  std::stable_sort(Order.begin(), Order.end(), [&](size_t A, size_t B) {
    return vdr::compare_rows(Rows[A].Key, Rows[B].Key) < 0;
  });
  Reorder(Rows, Order);
}

// Order gives for each new place the old place of its row: 2, 0, 1 puts the third row first. It
// has to name every row exactly once, because a row is moved out when it is taken.
void TVDRAOJoin::Reorder(std::vector<keyed_row>& Rows, const std::vector<size_t>& Order) {
  std::vector<keyed_row> Sorted;
  Sorted.reserve(Rows.size());
  for (const size_t k : Order) Sorted.push_back(std::move(Rows[k]));
  Rows = std::move(Sorted);
}

// Reads keys and kept columns in one scan of a stored table. Returns false before reading anything
// when the operand is no table or a column is computed or belongs to the other side; the caller
// then falls back to another way.
bool TVDRAOJoin::ScanKeys(TVDRAO& Operand, const std::vector<int32_t>& Fields, const std::vector<int32_t>& Kept,
                          std::vector<keyed_row>& Rows) {
  // The cast at the end depends on this check.
  if (!Operand.FIsAOTable) return false;
  std::vector<int32_t> Links;
  Links.reserve(Fields.size() + Kept.size());
  for (const std::vector<int32_t>* Nos : {&Fields, &Kept})
    for (const int32_t No : *Nos) {
      const TVDRFieldLink& L = FFieldLinks[No];
      if (L.AO != &Operand || L.IsExpression) return false;
      Links.push_back(L.FieldNo);
    }
  const size_t KeyCount = Fields.size();
  // The scan reads each record's values anew: the row takes them over.
  const auto Keep = [&](vdr::bookmark Mark, std::vector<TVDRVariant>& Values) {
    // The keys were asked for first, so the values split at KeyCount: with two keys and three kept
    // columns, the first two stay as the key and the last three are moved out before they are
    // erased.
    const auto KeptFrom = Values.begin() + static_cast<std::ptrdiff_t>(KeyCount);
    std::vector<TVDRVariant> KeptValues(std::make_move_iterator(KeptFrom), std::make_move_iterator(Values.end()));
    Values.erase(KeptFrom, Values.end());
    const bool HasNull = std::any_of(Values.begin(), Values.end(), [](const TVDRVariant& V) { return V.IsNull(); });
    Rows.push_back({Mark, std::move(Values), HasNull, std::move(KeptValues)});
  };
  return static_cast<TVDRAOTable&>(Operand).ScanColumns(Links, Keep);
}

// The operand's stored columns that copying a pair will read, including those a computed column or
// the filter needs. When the reads cannot be told, just the plain copied columns are kept;
// KeepValues then does not count the side as whole, and ShowPair goes on moving the operand.
std::vector<int32_t> TVDRAOJoin::KeepableColumns(const TVDRAO& Operand) const {
  const std::vector<int32_t> Copied = MaterializedColumns();
  // A computed column reads its operands' columns through this join too.
  const std::optional<std::vector<bool>> Read = LinksRead(Copied, {FFilterExpr.get()});
  const auto Keepable = [&](int32_t No) {
    const TVDRFieldLink& L = FFieldLinks[No];
    return L.AO == &Operand && !L.IsExpression;
  };
  std::vector<int32_t> Kept;
  if (Read) {
    for (int32_t No = 0; No < FieldCount(); ++No)
      if ((*Read)[No] && Keepable(No)) Kept.push_back(No);
  } else {
    std::copy_if(Copied.begin(), Copied.end(), std::back_inserter(Kept), Keepable);
  }
  return Kept;
}

// Points at the value kept for the shown pair, or returns null when the link has no kept row
// there, as for a padded side.
const TVDRVariant* TVDRAOJoin::KeptValue(int32_t FieldNo, bool AccessToHidden) const {
  // A materialized join's links read its own result, not its operands.
  if (IsMaterialized() || FieldNo < 0 || static_cast<size_t>(FieldNo) >= FSources.size()) return nullptr;
  const link_source& S = FSources[static_cast<size_t>(FieldNo)];
  const TVDRVariant* Row = SideRows()[static_cast<size_t>(S.Kept)];
  if (!Row || (!AccessToHidden && FFieldLinks[static_cast<size_t>(FieldNo)].IsHidden)) return nullptr;
  return Row + S.KeptSlot;
}

void TVDRAOJoin::GetFieldValue(TVDRVariant& Value, int32_t FieldNo, bool AccessToHidden) {
  // Kept values have to come first: ShowPair may have left the operand on another row because
  // everything needed of it was kept, so the operand itself could answer with the wrong row's
  // value.
  if (const TVDRVariant* Kept = KeptValue(FieldNo, AccessToHidden)) {
    Value.Assign(*Kept, true);
    return;
  }
  TVDRAO::GetFieldValue(Value, FieldNo, AccessToHidden);
}

// Gives a value without copying it, from the kept rows or from a row an operand holds. On null the
// caller has to use GetFieldValue, as StreamedKeys does. The pointer belongs to the pair being
// shown.
const TVDRVariant* TVDRAOJoin::HeldColumnValue(int32_t FieldNo) const {
  if (IsMaterialized() || FieldNo < 0 || static_cast<size_t>(FieldNo) >= FSources.size()) return nullptr;
  return SourceValue(SideRows(), FSources[static_cast<size_t>(FieldNo)]);
}

void TVDRAOJoin::HeldColumnValues(const std::vector<int32_t>& Columns,
                                  std::vector<const TVDRVariant*>& Values) const {
  if (IsMaterialized()) {
    TVDRAO::HeldColumnValues(Columns, Values);
    return;
  }
  // Every column of a row reads the same few rows: they are looked up once.
  const side_rows Rows = SideRows();
  for (size_t k = 0; k < Columns.size(); ++k) {
    const size_t No = static_cast<size_t>(Columns[k]);
    // A negative column number turns into a huge one in the cast, so it fails the size test and
    // yields null.
    Values[k] = No < FSources.size() ? SourceValue(Rows, FSources[No]) : nullptr;
  }
}

// Tests the join condition on one candidate pair. The pair is put at the end of FPairs just long
// enough for ShowPair to move both operands; the condition then reads their rows, so the pair can
// be removed before it is evaluated. FPosition is left changed, which InternalFirst repairs.
bool TVDRAOJoin::Accepts(vdr::bookmark Left, vdr::bookmark Right) {
  if (!FJoinCondition) return true;
  FPairs.push_back({Left, Right});
  FPosition = FPairs.size() - 1;
  ShowPair(false);
  FPairs.pop_back();
  return FJoinCondition->GetResult();
}

// Forms all pairs anew and shows the first. Everything kept from an earlier run is dropped before
// any key is read, so that no column is answered from an old pair.
void TVDRAOJoin::InternalFirst() {
  FPairs.clear();
  FPosition = 0;
  FLeftAONull = FRightAONull = false;
  FReadRows.clear();
  FPairRead.clear();
  FPairFound.clear();
  FFoundValues.clear();
  FFoundWidth = 0;
  FKeptSlot.clear();
  FKeptRead = {};
  FKeptFound = {};
  // Only a look-up keeps what it reads of a streamed operand.
  if (FStreamedOperand && !Seekable(FStreamedOperand == FLeftAO.get() ? *FRightAO : *FLeftAO, false)) {
    FStreamedOperand->MaterializeInstead(FStreamedOrder);
    FStreamedOperand = nullptr;
  }
  // Operands have run: where their results hold each column stays put.
  FHeldColumn.assign(FFieldLinks.size(), -1);
  for (size_t No = 0; No < FFieldLinks.size(); ++No) {
    const TVDRFieldLink& L = FFieldLinks[No];
    if (L.AO && !L.IsExpression) FHeldColumn[No] = L.AO->HeldColumn(L.FieldNo);
  }
  ResolveSources();
  // LookUpJoin returns false before reading any rows if neither side can be sought; otherwise it
  // has formed the pairs itself, even when it ends up merging.
  if (!LookUpJoin()) {
    std::vector<keyed_row> Left = ReadKeys(*FLeftAO, FFields1);
    MergeJoin(std::move(Left), ReadKeys(*FRightAO, FFields2));
  }
  // Forming the pairs moved FPosition and the operands. Without forgetting the shown marks,
  // ShowPair could take an operand to be on a row it has left.
  FPosition = 0;
  FShownLeft.reset();
  FShownRight.reset();
  if (!InternalGetEof()) ShowPair(true);
}

// Makes the swap that OperandsExecuted put off, now that the row counts are known. The flag is
// cleared, so it is decided once. True tells the caller to swap whatever else it holds per side.
bool TVDRAOJoin::OrderByCount(std::vector<keyed_row>& Left, std::vector<keyed_row>& Right) {
  if (!FOrderByCount) return false;
  FOrderByCount = false;
  if (Right.size() >= Left.size()) return false;
  SwapOperands();
  std::swap(Left, Right);
  return true;
}

// No row numbers are recorded here, so FPairRead stays empty and ShowPair moves the operands for
// each pair.
void TVDRAOJoin::MergeJoin(std::vector<keyed_row> Left, std::vector<keyed_row> Right) {
  OrderByCount(Left, Right);
  PairRuns(Left, Right, nullptr, nullptr);
}

// Merges two lists in key order into FPairs. LeftRows and RightRows are given together or not at
// all; they get one entry per pair, so they stay in step with FPairs.
void TVDRAOJoin::PairRuns(const std::vector<keyed_row>& Left, const std::vector<keyed_row>& Right,
                          std::vector<size_t>* LeftRows, std::vector<size_t>* RightRows) {
  std::vector<bool> RightMatched(Right.size(), false);
  const auto Add = [&](const row_pair& P, size_t l, size_t r) {
    FPairs.push_back(P);
    if (!LeftRows) return;
    LeftRows->push_back(l);
    RightRows->push_back(r);
  };
  const auto Pair = [&](size_t l, size_t r, bool& Matched) {
    // A row counts as matched only once the condition accepts the pair, so an outer join also pads
    // rows whose key matched but whose condition failed.
    if (!FDekart && !Accepts(Left[l].Mark, Right[r].Mark)) return;
    Add({Left[l].Mark, Right[r].Mark}, l, r);
    Matched = true;
    RightMatched[r] = true;
  };
  const bool KeepLeft = FJoinType == ajtLeftOuter || FJoinType == ajtFullOuter;
  const bool KeepRight = FJoinType == ajtRightOuter || FJoinType == ajtFullOuter;
  size_t r = 0;
  for (size_t l = 0; l < Left.size(); ++l) {
    bool Matched = false;
    // Without keys every left row is tried with every right row.
    if (FFields1.empty()) {
      for (size_t k = 0; k < Right.size(); ++k) Pair(l, k, Matched);
    } else if (!Left[l].HasNull) {
      // Both sides come in key order: skip right rows below this key, then
      // pair the run of equal keys (re-read for a repeated left key).
      while (r < Right.size() && (Right[r].HasNull || FCompared.Compare(Left[l].Key, Right[r].Key) > 0)) ++r;
      // The run is walked with k while r stays at its start. With left keys 5, 5 and right keys 3,
      // 5, 5, 8, r stops at 1 and both left rows pair with right rows 1 and 2, giving four pairs.
      for (size_t k = r; k < Right.size() && FCompared.Compare(Left[l].Key, Right[k].Key) == 0; ++k)
        Pair(l, k, Matched);
    }
    // A left row with a null key skipped the merge above and is padded here like any other
    // unmatched row.
    if (!Matched && KeepLeft) Add({Left[l].Mark, std::nullopt}, l, kNoRow);
  }
  // Unmatched right rows are known only after all left rows have been tried, so they follow the
  // other pairs and not the key order.
  if (KeepRight)
    for (size_t k = 0; k < Right.size(); ++k)
      if (!RightMatched[k]) Add({std::nullopt, Right[k].Mark}, kNoRow, k);
}

void TVDRAOJoin::MergeKeepingValues(std::vector<keyed_row> Left, std::vector<int32_t> LeftKept,
                                    std::vector<keyed_row> Right, std::vector<int32_t> RightKept) {
  // The column lists describe the values in the rows, so they have to change sides with them.
  if (OrderByCount(Left, Right)) std::swap(LeftKept, RightKept);
  // Each row of the larger side pairs once in the usual look-up of a key.
  const size_t Expected = std::max(Left.size(), Right.size());
  for (std::vector<size_t>* Rows : {&FPairRead, &FPairFound}) Rows->reserve(Expected);
  FPairs.reserve(Expected);
  PairRuns(Left, Right, &FPairRead, &FPairFound);
  // The right rows' values are held flat, as a look-up holds those it finds.
  FFoundValues.reserve(Right.size() * RightKept.size());
  // With three kept columns the values of right row 2 begin at 6. PairRuns recorded that row
  // number in FPairFound, so ShowPair finds them by multiplying with the width.
  for (keyed_row& Row : Right)
    for (TVDRVariant& Value : Row.Kept) FFoundValues.push_back(std::move(Value));
  // The operands are named after the possible swap, so each goes with its own rows.
  KeepValues(std::move(Left), *FLeftAO, LeftKept, *FRightAO, RightKept);
}

// Takes over the values read along with the rows and decides for which side they replace the
// operand altogether. A side with no kept columns gets no operand here, and ShowPair then offers
// no kept row for it.
void TVDRAOJoin::KeepValues(std::vector<keyed_row> ReadRows, const TVDRAO& ReadSide, const std::vector<int32_t>& Kept,
                            const TVDRAO& FoundSide, const std::vector<int32_t>& FoundKept) {
  FKeptSlot.assign(FFieldLinks.size(), -1);
  // A slot is the place within its own side's row. Both lists can share FKeptSlot because a link
  // belongs to one operand.
  for (const std::vector<int32_t>* Links : {&Kept, &FoundKept})
    for (size_t k = 0; k < Links->size(); ++k) FKeptSlot[static_cast<size_t>((*Links)[k])] = static_cast<int32_t>(k);
  if (!Kept.empty()) {
    FKeptRead.Operand = &ReadSide;
    FReadRows = std::move(ReadRows);
  }
  if (!FoundKept.empty()) {
    FKeptFound.Operand = &FoundSide;
    FFoundWidth = FoundKept.size();
  }
  const std::optional<std::vector<bool>> Read = StreamedLinks();
  // A side is whole when each of its stored columns that may be read has a slot. One column
  // without a slot means the operand must still be moved for every change of row.
  const auto AllKept = [&](const kept_side& Side) {
    if (!Side.Operand || !Read) return false;
    for (size_t No = 0; No < FFieldLinks.size(); ++No) {
      const TVDRFieldLink& L = FFieldLinks[No];
      if ((*Read)[No] && L.AO == Side.Operand && !L.IsExpression && FKeptSlot[No] < 0) return false;
    }
    return true;
  };
  FKeptRead.Whole = AllKept(FKeptRead);
  FKeptFound.Whole = AllKept(FKeptFound);
  ResolveSources();
}

// The links read while pairs are handed on: the copied columns, order, DISTINCT and what the
// filter reads. Nothing is returned when that cannot be told.
std::optional<std::vector<bool>> TVDRAOJoin::StreamedLinks() const {
  std::vector<int32_t> Links = MaterializedColumns();
  for (const std::string& Name : FOrderFields) Links.push_back(FindLink(Name));
  if (FDistinctApplied) Links.insert(Links.end(), FDistinctFieldsMap.begin(), FDistinctFieldsMap.end());
  return LinksRead(Links, {FFilterExpr.get()});
}

bool TVDRAOJoin::StaysPut(const TVDRAO& Operand) const {
  for (const kept_side* Side : {&FKeptRead, &FKeptFound})
    if (Side->Whole && Side->Operand == &Operand) return true;
  return false;
}

// A key seeks only where the table's index finds what the join's comparison
// pairs. A range takes the key in the column's own type, so it needs numbers
// of one type on both sides. A key lookup compares values, so any two
// numeric types will do, and texts of one type: the order a join asks of its
// operands is case-sensitive, as the join compares, and a text longer than
// the column finds nothing.
TVDRAOTable* TVDRAOJoin::Seekable(TVDRAO& Operand, bool Kept) {
  // Kept is true for the side whose unmatched rows an outer join shows. A look-up reaches only the
  // rows its keys find, so that side cannot be the one sought, and a full outer join has no side
  // that can.
  TVDRAOTable* Table = AsAOTable(&Operand);
  if (!Table || Kept || FJoinType == ajtFullOuter || FFields1.empty()) return nullptr;
  if (!Table->SetKeyRange(nullptr)) return nullptr;
  const bool ByValue = Table->CanFindKeyRows();
  for (size_t k = 0; k < FFields1.size(); ++k) {
    const TVDRAdvancedFieldType Type1 = FFieldLinks[FFields1[k]].FieldType;
    const TVDRAdvancedFieldType Type2 = FFieldLinks[FFields2[k]].FieldType;
    const bool Numbers = IsNumericFieldType(Type1) && IsNumericFieldType(Type2);
    const bool Texts = IsStringFieldType(Type1) && Type1 == Type2;
    // Numbers of one type pass either way, numbers of two types only with a look-up by value, and
    // texts only with that and equal types. Other types are refused.
    if (Numbers ? Type1 != Type2 && !ByValue : !(Texts && ByValue)) return nullptr;
  }
  return Table;
}

// Finds the table's rows for each key read. Found holds their bookmarks key after key and Ends
// where each key's part stops: keys finding 2, 0 and 1 rows give Ends 2, 2, 3. Kept is emptied
// when the values could not be taken along.
void TVDRAOJoin::KeyRows(TVDRAOTable& Probed, const std::vector<keyed_row>& Read, std::vector<int32_t>& Kept,
                         std::vector<vdr::bookmark>& Found, std::vector<size_t>& Ends,
                         std::vector<TVDRVariant>& Values) const {
  if (Probed.CanFindKeyRows()) {
    // A null key finds nothing there too.
    std::vector<const std::vector<TVDRVariant>*> Keys;
    Keys.reserve(Read.size());
    for (const keyed_row& Row : Read) Keys.push_back(&Row.Key);
    std::vector<int32_t> Links;
    Links.reserve(Kept.size());
    for (const int32_t No : Kept) Links.push_back(FFieldLinks[No].FieldNo);
    if (!Kept.empty() && Probed.FindKeyRowValues(Keys, Links, Found, Ends, Values)) return;
    Kept.clear();
    Probed.FindKeyRows(Keys, Found, Ends);
    return;
  }
  Kept.clear();
  for (const keyed_row& Row : Read) {
    // A null key matches nothing, yet its end is still recorded below: Ends needs one entry per
    // row read, or later keys would get the wrong rows.
    if (!Row.HasNull) {
      Probed.SetKeyRange(&Row.Key);
      for (Probed.First(); !Probed.GetEof(); Probed.Next()) Found.push_back(Probed.GetBookmark());
    }
    Ends.push_back(Found.size());
  }
}

// One operand is a stored table that can seek its key: when the other one is
// much smaller, that one is read and each of its keys looked up, instead of
// reading the whole table.
bool TVDRAOJoin::LookUpJoin() {
  TVDRAOTable* LeftTable = Seekable(*FLeftAO, FJoinType == ajtLeftOuter);
  TVDRAOTable* RightTable = Seekable(*FRightAO, FJoinType == ajtRightOuter);
  if (!LeftTable && !RightTable) return false;
  // Of two tables, the one an index filters, else the filtered one, else
  // the smaller one is read: the other one's filter is tested only on the
  // rows its key finds.
  const auto Filtering = [](const TVDRAOTable& T) { return T.FilterUsesIndex() ? 2 : T.FilterExpr() ? 1 : 0; };
  const auto Smaller = [&](TVDRAOTable& A, TVDRAOTable& B) {
    if (Filtering(A) != Filtering(B)) return Filtering(A) > Filtering(B);
    return A.RowsAtMost() < B.RowsAtMost();
  };
  // When both tables can be sought and neither is preferred, the right one is probed and the left
  // one read.
  const bool ProbeLeft = LeftTable && (!RightTable || Smaller(*RightTable, *LeftTable));
  TVDRAOTable& Probed = ProbeLeft ? *LeftTable : *RightTable;
  TVDRAO& ReadSide = ProbeLeft ? *FRightAO : *FLeftAO;
  // What the pairs copy of the read rows is taken by their scan, not read
  // again record by record.
  std::vector<int32_t> Kept = KeepableColumns(ReadSide);
  std::vector<keyed_row> Read = ReadKeys(ReadSide, ProbeLeft ? FFields2 : FFields1, &Kept);
  constexpr int64_t kLookUpFactor = 4;
  // With 100 rows read, a table of at most 399 rows is read whole and one of at most 400 is
  // sought. No rows read means no key to seek.
  if (static_cast<int64_t>(Read.size()) * kLookUpFactor > Probed.RowsAtMost()) {
    // The table is read whole: what the pairs copy of it is kept by that
    // scan too, as it is of the rows read.
    std::vector<int32_t> ProbedKept = KeepableColumns(Probed);
    std::vector<keyed_row> Rows = ReadKeys(Probed, ProbeLeft ? FFields1 : FFields2, &ProbedKept);
    // The merge takes its left rows first, whichever side was to be probed.
    if (ProbeLeft) MergeKeepingValues(std::move(Rows), std::move(ProbedKept), std::move(Read), std::move(Kept));
    else MergeKeepingValues(std::move(Read), std::move(Kept), std::move(Rows), std::move(ProbedKept));
    return true;
  }
  FOrderByCount = false;
  // Seekable refused the side an outer join keeps, so any outer join that gets here keeps the side
  // that was read.
  const bool KeepRead = FJoinType != ajtInner;
  std::vector<vdr::bookmark> Found;
  std::vector<size_t> Ends;
  std::vector<int32_t> FoundKept = KeepableColumns(Probed);
  KeyRows(Probed, Read, FoundKept, Found, Ends, FFoundValues);
  // The pairs move the table to rows of every key.
  Probed.SetKeyRange(nullptr);
  // A pair for each row found, and one for each row read that an outer
  // join pads, without growing the arrays pair by pair.
  const size_t Pairs = Found.size() + (KeepRead ? Read.size() : 0);
  FPairs.reserve(Pairs);
  FPairRead.reserve(Pairs);
  FPairFound.reserve(Pairs);
  for (size_t r = 0; r < Read.size(); ++r) {
    const keyed_row& Row = Read[r];
    bool Matched = false;
    for (size_t f = r == 0 ? 0 : Ends[r - 1]; f < Ends[r]; ++f) {
      const vdr::bookmark Mark = Found[f];
      // Pairs are stored left before right, whichever side was sought.
      const row_pair P = ProbeLeft ? row_pair{Mark, Row.Mark} : row_pair{Row.Mark, Mark};
      if (!Accepts(*P.first, *P.second)) continue;
      FPairs.push_back(P);
      // These two lists are read at the same position as FPairs, so each pair adds exactly one
      // entry to both; kNoRow marks the padded side.
      FPairRead.push_back(r);
      FPairFound.push_back(f);
      Matched = true;
    }
    if (!Matched && KeepRead) {
      FPairs.push_back(ProbeLeft ? row_pair{std::nullopt, Row.Mark} : row_pair{Row.Mark, std::nullopt});
      FPairRead.push_back(r);
      FPairFound.push_back(kNoRow);
    }
  }
  KeepValues(std::move(Read), ReadSide, Kept, Probed, FoundKept);
  return true;
}

void TVDRAOJoin::InternalNext() {
  // At the end the position stays put, so further calls do nothing.
  if (InternalGetEof()) return;
  ++FPosition;
  if (!InternalGetEof()) ShowPair(true);
}

// Makes one pair current. Streaming is false for a pair under test: kept values are then ignored
// and both operands moved, as the condition reads them.
void TVDRAOJoin::ShowPair(bool Streaming) {
  const row_pair& P = FPairs[FPosition];
  const bool Kept = Streaming && FPosition < FPairRead.size();
  FKeptRead.Row = Kept && FKeptRead.Operand && FPairRead[FPosition] != kNoRow
                      ? FReadRows[FPairRead[FPosition]].Kept.data()
                      : nullptr;
  FKeptFound.Row =
      Kept && FKeptFound.Operand && FPairFound[FPosition] != kNoRow ? &FFoundValues[FPairFound[FPosition] * FFoundWidth]
                                                                    : nullptr;
  FLeftAONull = !P.first;
  FRightAONull = !P.second;
  // Runs of pairs share a row of one side (an order's positions, the
  // article of a run of positions): that side stays where it is.
  const auto Show = [&](TVDRAO& Operand, const std::optional<vdr::bookmark>& Mark, std::optional<vdr::bookmark>& Shown) {
    // A padded side has no row to go to. While streaming, an operand already on the row, or one
    // whose values are all kept, is left alone.
    if (!Mark || &Operand == FStreamedOperand || (Streaming && (Mark == Shown || StaysPut(Operand)))) return;
    Operand.GotoBookmark(*Mark);
    // After a pair under test the mark is forgotten, so the next streamed pair moves the operand
    // anew.
    Shown = Streaming ? Mark : std::nullopt;
  };
  Show(*FLeftAO, P.first, FShownLeft);
  Show(*FRightAO, P.second, FShownRight);
  // Fetched after the moves, because a held row belongs to the row its operand is on.
  FLeftHeldRow = FLeftAO->HeldRow();
  FRightHeldRow = FRightAO->HeldRow();
}

int64_t TVDRAOJoin::InternalGetRecordCount() {
  if (IsMaterialized()) return TVDRAO::InternalGetRecordCount();
  // A cross join pairs every left row with every right one, so 3 rows and 4 rows count as 12
  // without looking at the pairs.
  return FDekart ? FLeftAO->GetRecordCount() * FRightAO->GetRecordCount() : 0;
}
