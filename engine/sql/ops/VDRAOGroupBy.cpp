#include "engine/sql/ops/VDRAOGroupBy.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "engine/foundation/VDRError.h"
#include "engine/sql/expr/VDRAggregates.h"
#include "engine/sql/expr/VDRExprPlanning.h"
#include "engine/sql/expr/VDRSubquery.h"
#include "platform/rtl/Strings.h"

TVDRAOGroupBy::TVDRAOGroupBy(std::unique_ptr<TVDRAO> Child, const TVDRFields& FieldList,
                             const std::vector<TVDRSelectListItem>& FieldRefs)
    : TVDRAO(std::move(Child), nullptr), FAllFields(FieldList.ItemCount() == 0) {
  FIsAOGroupBy = true;
  // The computed items of the select list follow as links of their own:
  // room for them now spares moving every link when they are added.
  const auto Computed = std::count_if(FieldRefs.begin(), FieldRefs.end(),
                                      [](const TVDRSelectListItem& I) { return I.IsExpression; });
  FFieldLinks.reserve(static_cast<size_t>(FLeftAO->FieldCount()) + static_cast<size_t>(Computed));
  for (int32_t k = 0; k < FLeftAO->FieldCount(); ++k) {
    AddFieldLink(k);
    FFieldLinks.back().IsHidden = true;
  }
  std::vector<std::string> Names;
  for (int32_t i = 0; i < FieldList.ItemCount(); ++i) {
    const TVDRSelectListItem& Item = FieldList.Items[i];
    std::vector<int32_t> Found;
    int32_t Count = FieldExists(Item.FieldName, Item.TableName, true, &Found);
    if (Count == 0) {
      // An alias of a plain column item of the select list.
      const auto Aliased = std::find_if(FieldRefs.begin(), FieldRefs.end(), [&](const TVDRSelectListItem& R) {
        return SameText(R.Pseudonym, Item.FieldName) && !(R.ValueExpr && R.ValueExpr->IsAggregated());
      });
      if (Aliased != FieldRefs.end())
        Count = FieldExists(Aliased->IsExpression ? Aliased->Pseudonym : Aliased->FieldName, "", true, &Found);
    }
    if (Count == 0)
      throw EVDRException(20245, "Invalid field for 'GROUP BY.' Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d",
                          Item.TableName.c_str(), Item.FieldName.c_str(), i, Count);
    FFields.push_back(Found.back());
    Names.push_back(FFieldLinks[Found.back()].FieldName);
    FGroupByFields += (FGroupByFields.empty() ? "" : ";") + FFieldLinks[Found.back()].FieldName;
  }
  if (!FAllFields) {
    std::vector<std::string> ChildNames;
    for (const int32_t No : FFields) ChildNames.push_back(FLeftAO->Link(FFieldLinks[No].FieldNo).FieldName);
    FLeftAO->SetIndex(ChildNames, {});
  }
}

void TVDRAOGroupBy::SetResultFields(const std::vector<TVDRSelectListItem>& FieldRefs, bool bDistinct) {
  TVDRAO::SetResultFields(FieldRefs, bDistinct);
  if (FieldRefs.empty()) return;
  for (const int32_t No : FResultFieldsOrder) {
    const TVDRFieldLink& L = FFieldLinks[No];
    if (L.IsExpression && !CanBeUsedInGroupBy(*L.Expr, FGroupByFields, this))
      throw EVDRException(20269,
                          "Expression (Name=\"%s\", DisplayName=\"%s\") cannot be used with GROUP BY. Possibly expression is not aggregate, but it uses fields not included into group fields",
                          L.FieldName.c_str(), L.DisplayName.c_str());
  }
  for (const TVDRSelectListItem& Item : FieldRefs) {
    if (Item.IsExpression || Item.AllFields) continue;
    std::vector<int32_t> Found;
    if (FieldExists(Item.FieldName, Item.TableName, false, &Found) == 0)
      throw EVDRException(10341, "Cannot find field %s in table %s", Item.FieldName.c_str(), FTableName.c_str());
    for (const int32_t No : Found)
      if (std::find(FFields.begin(), FFields.end(), No) == FFields.end())
        throw EVDRException(10342,
                            "Field is not included in GROUP BY list. Table name = '%s', Field name = '%s', FieldNo = %d, Found field name = '%s'",
                            FTableName.c_str(), Item.FieldName.c_str(), No, FFieldLinks[No].FieldName.c_str());
  }
}

namespace {

void CollectAggregates(TVDRExprNode& Node, std::vector<TVDRExprNodeAggregated*>& Found) {
  if (auto* Aggregate = node_cast<TVDRExprNodeAggregated>(Node)) {
    Found.push_back(Aggregate);
    return;
  }
  for (int32_t k = 0; k < Node.ChildCount(); ++k) CollectAggregates(Node.Child(k), Found);
}

// Whether every column the condition reads is the named one (columns of an
// enclosing query are constants here).
bool ReadsOnlyColumn(const TVDRExprNode& Node, const std::string& Name) {
  if (const auto* Field = node_cast<TVDRExprNodeField>(Node))
    return Field->FGetFromParent || SameText(Field->FieldName(), Name);
  for (int32_t k = 0; k < Node.ChildCount(); ++k)
    if (!ReadsOnlyColumn(Node.Child(k), Name)) return false;
  return true;
}

// Whether the link leads down through plain links to a stored column, whose
// values all have the column's own type.
bool StoredColumnBelow(const TVDRAO& Operand, int32_t FieldNo) {
  const TVDRAO* AO = &Operand;
  for (;;) {
    const TVDRFieldLink& L = AO->Link(FieldNo);
    if (L.IsExpression) return false;
    if (AO->FIsAOTable) return true;
    if (!L.AO) return false;
    FieldNo = L.FieldNo;
    AO = L.AO;
  }
}

}  // namespace

// The operand copies only the columns read here: the group keys, what the
// aggregates, the computed columns and the conditions read, and what this
// operator keeps as the query's result. An operand group keeps every column,
// and a subquery may read any column of this operator: then all are read.
// A stored table is read in place, never copied: it is told nothing.
void TVDRAOGroupBy::OperandsToExecute() {
  if (FLeftAO->FIsAOTable) return;
  std::vector<int32_t> Shown = MaterializedColumns();
  Shown.insert(Shown.end(), FDistinctFieldsMap.begin(), FDistinctFieldsMap.end());
  for (const std::string& Name : FOrderFields) Shown.push_back(FindLink(Name));
  std::vector<int32_t> Links = Shown;
  Links.insert(Links.end(), FFields.begin(), FFields.end());
  for (int32_t k = 0; k < FieldCount(); ++k)
    if (FFieldLinks[k].IsAggregate) Links.push_back(k);
  const auto Read = LinksRead(Links, {FFilterExpr.get()});
  if (!Read) return;
  FLeftAO->ReadOnlyColumns(OperandColumnsRead(*Read, *FLeftAO));
  FGroupsStreamed = MayGroupStreamed(Shown) && FLeftAO->StreamToParent();
}

bool TVDRAOGroupBy::MayGroupStreamed(const std::vector<int32_t>& Read) const {
  if (FAllFields || FFilterExpr || FTopRowCount >= 0 || FFirstRowNo > 1) return false;
  for (const int32_t No : FFields) {
    const TVDRFieldLink& L = FFieldLinks[No];
    if (L.IsExpression || L.AO != FLeftAO.get() || !vdr::sorts_as_integer(AdvancedFieldTypeToBaseFieldType(L.FieldType)) ||
        !StoredColumnBelow(*L.AO, L.FieldNo))
      return false;
  }
  return std::all_of(Read.begin(), Read.end(), [&](int32_t No) {
    if (No < 0 || No >= FieldCount()) return false;
    const TVDRFieldLink& L = FFieldLinks[No];
    return IsGroupKey(No) || (L.IsExpression && L.Expr && L.Expr->Root() && ReadsOnlyGroupKeys(*L.Expr->Root()));
  });
}

void TVDRAOGroupBy::ReadIntegerKey(std::vector<std::pair<bool, int64_t>>& Key) {
  Key.resize(FFields.size());
  FRowKey.resize(FFields.size());
  for (size_t k = 0; k < FFields.size(); ++k) {
    const TVDRVariant* Value = HeldColumnValue(FFields[k]);
    if (!Value) {
      GetFieldValue(FRowKey[k], FFields[k], true);
      Value = &FRowKey[k];
    }
    const std::optional<std::pair<bool, int64_t>> Number = vdr::integer_sort_key(*Value);
    if (!Number)
      throw EVDRException(10309, "Invalid field link: table name = %s, FieldNo = %d", FTableName.c_str(), FFields[k]);
    Key[k] = *Number;
  }
}

// A sort of the rows by their keys, which keeps rows of one key in the order
// they came, and a group formed of each run: each group's aggregates are fed
// the same values in the same order here, and the groups come in the same
// order, without the rows being kept and sorted. A group shows the key of
// its first row, which for integers is that of its last.
void TVDRAOGroupBy::AppendStreamedGroups(vdr::operator_result& Result, const std::vector<int32_t>& Columns) {
  using key = std::vector<std::pair<bool, int64_t>>;
  struct group {
    std::vector<TVDRVariant> Key;
    std::vector<TVDRExprNodeAggregated::gathered> Gathered;
  };
  // The expressions fed each row, asked of the links once, not per row.
  std::vector<TVDRExpression*> Fed;
  std::vector<TVDRExprNodeAggregated*> Aggregates;
  for (TVDRFieldLink& L : FFieldLinks) {
    if (!L.IsAggregate) continue;
    Fed.push_back(L.Expr.get());
    if (L.Expr->Root()) CollectAggregates(*L.Expr->Root(), Aggregates);
  }
  // Links may share an expression: each node's share is swapped once.
  std::sort(Aggregates.begin(), Aggregates.end());
  Aggregates.erase(std::unique(Aggregates.begin(), Aggregates.end()), Aggregates.end());
  InitAggregates();
  std::map<key, size_t> Order;
  std::vector<group> Groups;
  const auto Swap = [&](size_t No) {
    for (size_t k = 0; k < Aggregates.size(); ++k) Aggregates[k]->SwapGathered(Groups[No].Gathered[k]);
  };
  key RowKey;
  const key* ShownKey = nullptr;
  size_t Shown = 0;
  TVDRAO& Operand = *FLeftAO;
  for (Operand.First(); !Operand.GetEof(); Operand.Next()) {
    if (!Operand.RowAccepted()) continue;
    ReadIntegerKey(RowKey);
    if (!ShownKey || RowKey != *ShownKey) {
      const auto [At, Added] = Order.try_emplace(RowKey, Groups.size());
      if (Added) {
        group& Made = Groups.emplace_back();
        ReadGroupKey(Made.Key);
        for (const TVDRExprNodeAggregated* A : Aggregates) Made.Gathered.push_back(A->Fresh());
      }
      if (ShownKey) Swap(Shown);
      Shown = At->second;
      ShownKey = &At->first;
      Swap(Shown);
    }
    for (TVDRExpression* Expression : Fed) Expression->Accumulate();
  }
  if (ShownKey) Swap(Shown);
  for (const auto& Entry : Order) {
    group& G = Groups[Entry.second];
    Swap(Entry.second);
    std::swap(FLastKey, G.Key);
    FShowingGroup = FOnGroupEnd = true;
    AppendRow(Result, Columns);
    FShowingGroup = false;
    Swap(Entry.second);
  }
}

void TVDRAOGroupBy::InitAggregates() {
  for (TVDRFieldLink& L : FFieldLinks)
    if (L.IsAggregate) L.Expr->Init();
  if (FFilterExpr) FFilterExpr->Init();
}

void TVDRAOGroupBy::AccumulateAggregates() {
  for (TVDRFieldLink& L : FFieldLinks)
    if (L.IsAggregate) L.Expr->Accumulate();
  if (FFilterExpr) FFilterExpr->Accumulate();
}

void TVDRAOGroupBy::ReadGroupKey(std::vector<TVDRVariant>& Key) {
  Key.resize(FFields.size());
  for (size_t k = 0; k < FFields.size(); ++k) {
    if (const TVDRVariant* Held = HeldColumnValue(FFields[k])) Key[k].Assign(*Held, Held->SharedOwner() == nullptr);
    else GetFieldValue(Key[k], FFields[k], true);
  }
}

void TVDRAOGroupBy::GetFieldValue(TVDRVariant& Value, int32_t FieldNo, bool AccessToHidden) {
  if (FScannedRow) {
    // Only the columns ScannableArgument let through are read meanwhile.
    Value.Assign(FScannedRow->at(static_cast<size_t>(FScannedSlots.at(static_cast<size_t>(FieldNo)))), true);
    return;
  }
  if (FRewindPending && FLeftAO && FieldNo >= 0 && FieldNo < FieldCount() && FFieldLinks[FieldNo].AO == FLeftAO.get()) {
    FRewindPending = false;
    FLeftAO->First();
  }
  if (FShowingGroup && FLeftAO && FieldNo >= 0 && FieldNo < FieldCount() &&
      FFieldLinks[FieldNo].AO == FLeftAO.get()) {
    const auto Key = std::find(FFields.begin(), FFields.end(), FieldNo);
    if (Key != FFields.end() && (AccessToHidden || !FFieldLinks[FieldNo].IsHidden)) {
      Value.Assign(FLastKey[static_cast<size_t>(Key - FFields.begin())], true);
      return;
    }
    if (!FOnGroupEnd) {
      FLeftAO->GotoBookmark(FGroupEnd);
      FOnGroupEnd = true;
    }
  }
  TVDRAO::GetFieldValue(Value, FieldNo, AccessToHidden);
}

const TVDRVariant* TVDRAOGroupBy::HeldColumnValue(int32_t FieldNo) const {
  // A computed aggregate's argument reads each scanned row's columns where
  // the scan holds them, not through GetFieldValue's copy.
  if (FScannedRow) return &FScannedRow->at(static_cast<size_t>(FScannedSlots.at(static_cast<size_t>(FieldNo))));
  // Otherwise GetFieldValue rewinds the input or gives the shown group's key.
  if (FRewindPending || FShowingGroup) return nullptr;
  return OperandHeldValue(FieldNo);
}

void TVDRAOGroupBy::InternalFirst() {
  FShowingGroup = false;
  FRewindPending = false;
  FInputEnded = false;
  // The whole input's group steps to the input's first row itself when it
  // needs to.
  if (FAllFields) {
    FormWholeInputGroup();
    return;
  }
  FLeftAO->First();
  FEOF = FLeftAO->GetEof();
  if (!FEOF) FormGroup();
}

// The rows of one key, read up to the first row of the next key, where the
// input stays: stepping back to the group's last row for every group cost a
// search of the input's index per group.
void TVDRAOGroupBy::FormGroup() {
  FShowingGroup = false;
  InitAggregates();
  ReadGroupKey(FFirstKey);
  ReadGroupKey(FLastKey);
  for (;;) {
    AccumulateAggregates();
    FGroupEnd = FLeftAO->GetBookmark();
    FLeftAO->Next();
    if (FLeftAO->GetEof()) break;
    ReadGroupKey(FRowKey);
    if (vdr::compare_keys(FRowKey, FFirstKey) != 0) break;
    std::swap(FLastKey, FRowKey);
  }
  FInputEnded = FLeftAO->GetEof();
  FOnGroupEnd = false;
  FShowingGroup = true;
}

// Every COUNT(*) of the select list gets the input's count without reading
// a row when nothing else is aggregated.
void TVDRAOGroupBy::FormWholeInputGroup() {
  FEOF = false;
  const bool OnlyCountAll =
      !FFilterExpr && std::any_of(FFieldLinks.begin(), FFieldLinks.end(), [](const TVDRFieldLink& L) { return L.IsAggregate; }) &&
      std::all_of(FFieldLinks.begin(), FFieldLinks.end(),
                  [](const TVDRFieldLink& L) { return !L.IsAggregate || L.Expr->IsAggregatedCountAll(); });
  InitAggregates();
  if (OnlyCountAll) {
    FLeftAO->First();
    const int64_t Count = FLeftAO->GetRecordCount();
    for (TVDRFieldLink& L : FFieldLinks)
      if (L.IsAggregate) L.Expr->SetCountAll(Count);
    return;
  }
  if (!AccumulateIndexEnds() && !AccumulateFromRecords())
    for (FLeftAO->First(); !FLeftAO->GetEof(); FLeftAO->Next()) AccumulateAggregates();
  // The rows are read: their aggregates alone are mostly shown, and the
  // input is left as it is.
  FRewindPending = true;
}


// MIN and MAX of number and date columns of the table below, each column
// leading one of its indexes, and no other aggregate: the rows at the two
// ends of those indexes hold every value that counts. Texts are left to the
// scan: MIN and MAX compare them without case, so equal keys that differ in
// case would be picked in index order instead of in the scan's.
bool TVDRAOGroupBy::AccumulateIndexEnds() {
  const TVDRAOTable* Table = AsAOTable(FLeftAO.get());
  if (!Table || Table->FiltersOwnRows() || Table->DistinctApplied() || FFilterExpr) return false;
  std::vector<TVDRExprNodeAggregated*> Aggregates;
  for (TVDRFieldLink& L : FFieldLinks)
    if (L.IsAggregate && L.Expr->Root()) CollectAggregates(*L.Expr->Root(), Aggregates);
  std::vector<std::pair<int32_t, bool>> Ends;
  for (const TVDRExprNodeAggregated* A : Aggregates) {
    const auto* Field = A->ChildCount() == 1 ? node_cast<TVDRExprNodeField>(A->Child(0)) : nullptr;
    if ((A->Operator != doMIN && A->Operator != doMAX) || !Field || Field->FGetFromParent || Field->FieldNo() < 0)
      return false;
    const TVDRFieldLink& L = FFieldLinks[Field->FieldNo()];
    if (L.AO != FLeftAO.get()) return false;
    const TVDRFieldLink& Column = FLeftAO->Link(L.FieldNo);
    if (Column.Dataset != Table->ResultDataset() ||
        !(IsNumericFieldType(Column.FieldType) || IsDateTimeFieldType(Column.FieldType)))
      return false;
    const TVDRExpression* Filter = Table->FilterExpr();
    if (Filter && Filter->Root() && !ReadsOnlyColumn(*Filter->Root(), Column.FieldName)) return false;
    const std::pair<int32_t, bool> End{Column.FieldNo, A->Operator == doMAX};
    if (std::find(Ends.begin(), Ends.end(), End) == Ends.end()) Ends.push_back(End);
  }
  if (Ends.empty()) return false;
  for (const auto& [FieldNo, Highest] : Ends) {
    const vdr::ao_table::extreme Found = Table->ResultDataset()->SeekExtreme(FieldNo, Highest);
    if (Found == vdr::ao_table::extreme::no_index) {
      InitAggregates();
      return false;
    }
    if (Found == vdr::ao_table::extreme::found) AccumulateAggregates();
  }
  return true;
}

// Aggregates of plain columns of the one stored table below (and COUNT(*)),
// no HAVING: the table hands each record's columns straight to the
// aggregates, instead of its rows being stepped through as the operator's
// and each value asked for through the operators. What the aggregates take
// and in which order is the same.
bool TVDRAOGroupBy::AccumulateFromRecords() {
  TVDRAOTable* Table = AsAOTable(FLeftAO.get());
  if (!Table || FFilterExpr) return false;
  std::vector<int32_t> Links;
  scanned_aggregates Aggregates;
  if (!ScannedAggregates(*Table, Links, Aggregates) || Aggregates.Aggregates.empty()) return false;
  return Table->ScanColumns(Links,
                            [&](vdr::bookmark, std::vector<TVDRVariant>& Values) { AccumulateScanned(Aggregates, Values); });
}

void TVDRAOGroupBy::AccumulateScanned(const scanned_aggregates& Aggregates, const std::vector<TVDRVariant>& Values) {
  struct row_shown {
    const std::vector<TVDRVariant>*& Row;
    ~row_shown() { Row = nullptr; }
  };
  FScannedRow = &Values;
  const row_shown Shown{FScannedRow};
  for (size_t k = 0; k < Aggregates.Aggregates.size(); ++k) {
    TVDRExprNodeAggregated& Aggregate = *Aggregates.Aggregates[k];
    const int32_t Slot = Aggregates.Slots[k];
    if (Slot == scanned_aggregates::kCountAll) Aggregate.CountRow();
    else if (Slot == scanned_aggregates::kComputed) Aggregate.Accumulate();
    else Aggregate.AccumulateValue(Values[static_cast<size_t>(Slot)]);
  }
}

bool TVDRAOGroupBy::ScannedAggregates(const TVDRAOTable& Table, std::vector<int32_t>& Links,
                                      scanned_aggregates& Found) {
  for (TVDRFieldLink& L : FFieldLinks)
    if (L.IsAggregate && L.Expr->Root()) CollectAggregates(*L.Expr->Root(), Found.Aggregates);
  FScannedSlots.assign(FFieldLinks.size(), -1);
  for (const TVDRExprNodeAggregated* A : Found.Aggregates) {
    if (A->Operator == doCOUNTALL) {
      Found.Slots.push_back(scanned_aggregates::kCountAll);
      continue;
    }
    if (A->ChildCount() != 1 || !ScannableArgument(A->Child(0), Table, Links)) return false;
    // A plain column is handed to the aggregate as scanned.
    const auto* Field = node_cast<TVDRExprNodeField>(A->Child(0));
    Found.Slots.push_back(Field ? FScannedSlots[Field->FieldNo()] : scanned_aggregates::kComputed);
  }
  return true;
}

// Subqueries may read any column, and a column of the enclosing query is not
// scanned: such arguments take the rows through the operators.
bool TVDRAOGroupBy::ScannableArgument(const TVDRExprNode& Node, const TVDRAOTable& Table, std::vector<int32_t>& Links) {
  const auto* Field = node_cast<TVDRExprNodeField>(Node);
  if (!Field) {
    if (node_cast<TVDRExprNodeSubquery>(Node) || node_cast<TVDRExprNodeAggregated>(Node)) return false;
    for (int32_t k = 0; k < Node.ChildCount(); ++k)
      if (!ScannableArgument(Node.Child(k), Table, Links)) return false;
    return true;
  }
  if (Field->FGetFromParent || Field->BoundAO() != this || Field->FieldNo() < 0 || Field->FieldNo() >= FieldCount())
    return false;
  const TVDRFieldLink& L = FFieldLinks[Field->FieldNo()];
  if (L.AO != &Table || L.IsExpression) return false;
  const auto At = std::find(Links.begin(), Links.end(), L.FieldNo);
  FScannedSlots[Field->FieldNo()] = static_cast<int32_t>(At - Links.begin());
  if (At == Links.end()) Links.push_back(L.FieldNo);
  return true;
}

bool TVDRAOGroupBy::IsGroupKey(int32_t FieldNo) const {
  return std::find(FFields.begin(), FFields.end(), FieldNo) != FFields.end();
}

bool TVDRAOGroupBy::ReadsOnlyGroupKeys(const TVDRExprNode& Node) const {
  if (node_cast<TVDRExprNodeAggregated>(Node)) return true;
  if (node_cast<TVDRExprNodeSubquery>(Node)) return false;
  if (const auto* Field = node_cast<TVDRExprNodeField>(Node))
    return !Field->FGetFromParent && Field->BoundAO() == this && IsGroupKey(Field->FieldNo());
  for (int32_t k = 0; k < Node.ChildCount(); ++k)
    if (!ReadsOnlyGroupKeys(Node.Child(k))) return false;
  return true;
}

// The groups, the key each shows (its last row's), the values the
// aggregates take and their order are those FormGroup gives; but no row is
// stepped to as the operand's, no value asked for through the operators and
// no bookmark kept. Every column shown is a group key or computed from the
// keys and the aggregates.
bool TVDRAOGroupBy::AppendScannedRows(vdr::operator_result& Result, const std::vector<int32_t>& Columns) {
  if (FGroupsStreamed) {
    AppendStreamedGroups(Result, Columns);
    return true;
  }
  TVDRAOTable* Table = TableOperand();
  if (!Table || FAllFields) return false;
  std::vector<int32_t> Links;
  for (const int32_t No : FFields) {
    const TVDRFieldLink& L = FFieldLinks[No];
    if (L.IsExpression || L.AO != Table) return false;
    Links.push_back(L.FieldNo);
  }
  for (const int32_t No : Columns) {
    const TVDRFieldLink& L = FFieldLinks[No];
    if (!IsGroupKey(No) && !(L.IsExpression && L.Expr && L.Expr->Root() && ReadsOnlyGroupKeys(*L.Expr->Root())))
      return false;
  }
  scanned_aggregates Aggregates;
  if (!ScannedAggregates(*Table, Links, Aggregates)) return false;
  const size_t KeyCount = FFields.size();
  bool InGroup = false;
  // The values of the group's last row so far: the scan reads the next
  // row's into the vector it gets back.
  std::vector<TVDRVariant> LastRow;
  // The values begin with the key, which compare_rows compares alone with
  // the group's first.
  const bool Scanned = Table->ScanColumns(Links, [&](vdr::bookmark, std::vector<TVDRVariant>& Values) {
    if (InGroup && vdr::compare_rows(Values, FFirstKey) != 0) {
      AppendGroup(Result, Columns, LastRow);
      InGroup = false;
    }
    if (!InGroup) {
      InitAggregates();
      FFirstKey.resize(KeyCount);
      for (size_t k = 0; k < KeyCount; ++k) FFirstKey[k].Assign(Values[k], true);
      InGroup = true;
    }
    AccumulateScanned(Aggregates, Values);
    std::swap(LastRow, Values);
  });
  if (Scanned && InGroup) AppendGroup(Result, Columns, LastRow);
  return Scanned;
}

// The keys shown are the group's own, of its last row: the operand is never
// asked.
void TVDRAOGroupBy::AppendGroup(vdr::operator_result& Result, const std::vector<int32_t>& Columns,
                                const std::vector<TVDRVariant>& LastRow) {
  FLastKey.resize(FFields.size());
  for (size_t k = 0; k < FLastKey.size(); ++k) FLastKey[k].Assign(LastRow[k], true);
  FShowingGroup = FOnGroupEnd = true;
  AppendRow(Result, Columns);
  FShowingGroup = false;
}

void TVDRAOGroupBy::InternalNext() {
  if (FEOF) return;
  if (FAllFields || FInputEnded) {
    FEOF = true;
    FShowingGroup = false;
    return;
  }
  if (FOnGroupEnd) FLeftAO->Next();
  FormGroup();
}

int64_t TVDRAOGroupBy::InternalGetRecordCount() {
  return IsMaterialized() ? TVDRAO::InternalGetRecordCount() : FLeftAO->GetRecordCount();
}

TVDRAOTableExpr::TVDRAOTableExpr(std::unique_ptr<TVDRAO> Child) : TVDRAO(std::move(Child), nullptr) {
  if (FLeftAO->HasSetResultFields()) {
    FFieldLinks.reserve(FLeftAO->ResultFieldsOrder().size());
    for (const int32_t k : FLeftAO->ResultFieldsOrder()) AddFieldLink(k);
    return;
  }
  FFieldLinks.reserve(static_cast<size_t>(FLeftAO->FieldCount()));
  for (int32_t k = 0; k < FLeftAO->FieldCount(); ++k) AddFieldLink(k);
}

// A table below that would build a temporary index over all its rows for
// the order hands the order up: only the rows its conditions leave are
// sorted, here, as this operator keeps them anyway.
void TVDRAOTableExpr::Execute(bool IsRootAO, vdr::column_source* ParentQueryAO) {
  const TVDRAOTable* Table = AsAOTable(FLeftAO.get());
  if (Table && !HasOrder() && FTopRowCount < 0 && FFirstRowNo < 0 && Table->OrderWantsTemporaryIndex() &&
      TakeOrderFrom(*FLeftAO))
    FLeftAO->DropOrder();
  TVDRAO::Execute(IsRootAO, ParentQueryAO);
}

std::optional<std::vector<int32_t>> TVDRAOTableExpr::ScannedLinks(const std::vector<int32_t>& Columns) const {
  const TVDRAOTable* Table = TableOperand();
  if (!Table || Table->FiltersOwnRows()) return std::nullopt;
  std::vector<int32_t> Links;
  Links.reserve(Columns.size());
  for (const int32_t No : Columns) {
    const TVDRFieldLink& L = FFieldLinks[No];
    if (L.IsExpression || L.AO != Table) return std::nullopt;
    Links.push_back(L.FieldNo);
  }
  return Links;
}

bool TVDRAOTableExpr::AppendScannedRows(vdr::operator_result& Result, const std::vector<int32_t>& Columns) {
  const std::optional<std::vector<int32_t>> Links = ScannedLinks(Columns);
  if (!Links) return false;
  TVDRAOTable& Table = *TableOperand();
  const vdr::scan_order Order = OrderTellsRowsApart(Table) ? vdr::scan_order::any : vdr::scan_order::shown;
  return Table.ScanColumns(
      *Links, [&Result](vdr::bookmark, std::vector<TVDRVariant>& Values) { Result.Append(std::move(Values)); },
      Order);
}

bool TVDRAOTableExpr::SendScannedRows(vdr::result_row_sink& Sink, const std::vector<int32_t>& Columns) {
  const std::optional<std::vector<int32_t>> Links = ScannedLinks(Columns);
  if (!Links) return false;
  const auto Send = [&Sink](vdr::bookmark, std::vector<TVDRVariant>& Values) {
    Sink.BeginRow();
    for (size_t k = 0; k < Values.size(); ++k)
      if (!Values[k].IsNull()) Sink.SetValue(static_cast<int32_t>(k), Values[k]);
    Sink.EndRow();
  };
  return TableOperand()->ScanColumns(*Links, Send, vdr::scan_order::shown);
}

// The rows are sorted afterwards: when no two of them share the order's
// key, the order they come in cannot show. DISTINCT keeps the first row
// of a key it drops repeats of, which depends on that order.
bool TVDRAOTableExpr::OrderTellsRowsApart(const TVDRAOTable& Table) const {
  if (!HasOrder() || FDistinctApplied) return false;
  std::vector<int32_t> Links;
  Links.reserve(FOrderFields.size());
  for (const std::string& Name : FOrderFields) {
    const int32_t No = FindLink(Name);
    if (No < 0) return false;
    const TVDRFieldLink& L = FFieldLinks[No];
    if (L.IsExpression || L.AO != &Table) return false;
    Links.push_back(L.FieldNo);
  }
  return Table.TellsRowsApart(Links);
}

// Each order column of the operand becomes one of this operator's columns
// (hidden when it is not shown); false when a name here would stand for
// another column.
bool TVDRAOTableExpr::TakeOrderFrom(TVDRAO& Operand) {
  std::vector<int32_t> OperandColumns;
  for (const std::string& Name : Operand.OrderFields()) {
    int32_t No = 0;
    while (No < Operand.FieldCount() && !SameText(Operand.Link(No).FieldName, Name)) ++No;
    if (No == Operand.FieldCount()) return false;
    OperandColumns.push_back(No);
  }
  std::vector<std::string> Names;
  for (const int32_t No : OperandColumns) {
    const auto Own = std::find_if(FFieldLinks.begin(), FFieldLinks.end(), [&](const TVDRFieldLink& L) {
      return L.AO == &Operand && L.FieldNo == No && !L.IsExpression;
    });
    const std::string Name = Own != FFieldLinks.end() ? Own->FieldName : Operand.Link(No).FieldName;
    const int32_t Found = FindLink(Name);
    if (Found >= 0 && (Own == FFieldLinks.end() || Found != Own - FFieldLinks.begin())) return false;
    Names.push_back(Name);
  }
  for (size_t k = 0; k < OperandColumns.size(); ++k) {
    if (FindLink(Names[k]) >= 0) continue;
    AddFieldLink(OperandColumns[k]);
    FFieldLinks.back().FieldName = Names[k];
    FFieldLinks.back().IsHidden = true;
  }
  SetIndex(Names, Operand.OrderDescending());
  return true;
}

void TVDRAOSQLTopRowCount::SetTopRowCount(int64_t FirstRowNo, int64_t TopRowCount) {
  TVDRAO::SetTopRowCount(FirstRowNo, TopRowCount);
  if (TopRowCount >= 0) FLeftAO->SetTopRowCount(1, std::max<int64_t>(FirstRowNo, 1) - 1 + TopRowCount);
}
