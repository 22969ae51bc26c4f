#pragma once
// Grouping of an input sorted by the group columns (or of a join's rows as
// they stream, each fed to its group's aggregates), computing the
// aggregates of the select list (and of HAVING) per group, and the TOP
// limit over the rows of a query.

#include "engine/sql/ops/VDRAO.h"

class TVDRExprNodeAggregated;

class TVDRAOGroupBy : public TVDRAO {
 public:
  // FieldList: the GROUP BY columns; FieldRefs: the select list.
  TVDRAOGroupBy(std::unique_ptr<TVDRAO> Child, const TVDRFields& FieldList,
                const std::vector<TVDRSelectListItem>& FieldRefs);

  void InternalFirst() override;
  void InternalNext() override;
  bool InternalGetEof() override { return FEOF; }
  int64_t InternalGetRecordCount() override;
  // Unlike the plain operator checks, DISTINCT is honoured: repeated result
  // rows are removed.
  void SetResultFields(const std::vector<TVDRSelectListItem>& FieldRefs, bool bDistinct) override;
  // While a group is shown its group columns are those of the group's last
  // row; the input is put back on that row only for a column of another.
  void GetFieldValue(TVDRVariant& Value, int32_t FieldNo, bool AccessToHidden = false) override;
  // While a group is formed, a column of the input's current row as a
  // materialized input holds it: the aggregates read every row.
  const TVDRVariant* HeldColumnValue(int32_t FieldNo) const override;

  const std::string& GroupByFields() const { return FGroupByFields; }
  // The one group of the whole input is formed as First runs; the groups
  // of a grouping are scanned together where they can be.
  bool SendsRowsAsItGoes() const override { return FAllFields; }

 private:
  // Tells the operand which of its columns grouping reads.
  void OperandsToExecute() override;

  // The groups of the stored table below, each record's key and the
  // aggregates' arguments handed over by the table; or those of a streamed
  // operand.
  bool AppendScannedRows(vdr::operator_result& Result, const std::vector<int32_t>& Columns) override;
  // Whether the groups may be formed over the operand's rows as it streams
  // them (StreamToParent): keys of integers, dates or times read from
  // stored columns, and nothing shown, sorted on or asked of the rows but
  // the keys and what is computed from them and the aggregates.
  bool MayGroupStreamed(const std::vector<int32_t>& Read) const;
  // The groups of a streamed operand, each row's aggregates gathered in
  // its group's share as the rows come, shown in the order of their keys.
  void AppendStreamedGroups(vdr::operator_result& Result, const std::vector<int32_t>& Columns);
  // The key of the operand's current row, as a sort orders it.
  void ReadIntegerKey(std::vector<std::pair<bool, int64_t>>& Key);

  // Aggregates fed with the values of a scan of the table below.
  struct scanned_aggregates {
    // Slots: COUNT(*), which reads no value; the argument is computed from
    // the values.
    static constexpr int32_t kCountAll = -1;
    static constexpr int32_t kComputed = -2;
    std::vector<TVDRExprNodeAggregated*> Aggregates;
    // Per aggregate, its argument's place among the values or one of the above.
    std::vector<int32_t> Slots;
  };
  // One scanned row's values into the aggregates; a computed argument reads
  // its columns from them.
  void AccumulateScanned(const scanned_aggregates& Aggregates, const std::vector<TVDRVariant>& Values);

  void InitAggregates();
  void AccumulateAggregates();
  void ReadGroupKey(std::vector<TVDRVariant>& Key);
  void FormGroup();
  void FormWholeInputGroup();
  bool AccumulateIndexEnds();
  bool AccumulateFromRecords();
  // Every aggregate of the links when each takes a stored column of Table
  // (or is COUNT(*)): the columns they read are added to Links where
  // missing. False when one takes anything else.
  bool ScannedAggregates(const TVDRAOTable& Table, std::vector<int32_t>& Links, scanned_aggregates& Found);
  // Whether every column the argument reads is a stored column of Table,
  // read through a link of this operator; each is added to Links where
  // missing and its place there noted in FScannedSlots.
  bool ScannableArgument(const TVDRExprNode& Node, const TVDRAOTable& Table, std::vector<int32_t>& Links);
  bool IsGroupKey(int32_t FieldNo) const;
  // Whether the node reads, outside its aggregates, no column but the group
  // keys of this operator.
  bool ReadsOnlyGroupKeys(const TVDRExprNode& Node) const;
  // The group formed shown as one row of Result; LastRow begins with the
  // key of its last row.
  void AppendGroup(vdr::operator_result& Result, const std::vector<int32_t>& Columns,
                   const std::vector<TVDRVariant>& LastRow);

  bool FAllFields;
  std::vector<int32_t> FFields;
  std::string FGroupByFields;
  bool FEOF = true;
  bool FInputEnded = false;
  vdr::bookmark FGroupEnd = 0;
  // The input has gone on to the next group's first row (or its end); the
  // shown group's key is kept from its last row.
  bool FShowingGroup = false;
  bool FOnGroupEnd = false;
  std::vector<TVDRVariant> FFirstKey;
  std::vector<TVDRVariant> FLastKey;
  std::vector<TVDRVariant> FRowKey;
  // While a scanned row is accumulated: its values, which the links read
  // at their place in FScannedSlots (per link, -1 where not scanned).
  const std::vector<TVDRVariant>* FScannedRow = nullptr;
  std::vector<int32_t> FScannedSlots;
  // The whole input's group is formed; the input goes back to its first row
  // only when a column of it is read.
  bool FRewindPending = false;
  // The operand streams its rows: the groups are formed as they come.
  bool FGroupsStreamed = false;
};

// The select list over one operand: computed columns, projection, DISTINCT
// and order; rows pass one for one.
class TVDRAOTableExpr : public TVDRAO {
 public:
  explicit TVDRAOTableExpr(std::unique_ptr<TVDRAO> Child);

  void InternalFirst() override { FLeftAO->First(); }
  void InternalNext() override { FLeftAO->Next(); }
  bool InternalGetEof() override { return FLeftAO->GetEof(); }
  int64_t InternalGetRecordCount() override { return FLeftAO->GetRecordCount(); }
  void Execute(bool IsRootAO, vdr::column_source* ParentQueryAO) override;

 protected:
  // Columns that are each a stored column of the table below: the table
  // hands over each record's values.
  bool AppendScannedRows(vdr::operator_result& Result, const std::vector<int32_t>& Columns) override;
  bool MayScanRows(const std::vector<int32_t>& Columns) const override { return ScannedLinks(Columns).has_value(); }
  bool SendScannedRows(vdr::result_row_sink& Sink, const std::vector<int32_t>& Columns) override;

 private:
  // The table's links that Columns read, or nothing when one of them is no
  // stored column of the table below or that operator drops rows itself.
  std::optional<std::vector<int32_t>> ScannedLinks(const std::vector<int32_t>& Columns) const;
  bool TakeOrderFrom(TVDRAO& Operand);
  // Whether the order is over columns of Table that no two of its rows
  // share all of.
  bool OrderTellsRowsApart(const TVDRAOTable& Table) const;
};

class TVDRAOSQLTopRowCount : public TVDRAOTableExpr {
 public:
  explicit TVDRAOSQLTopRowCount(std::unique_ptr<TVDRAO> Child) : TVDRAOTableExpr(std::move(Child)) {}

  // TOP n, m: n rows starting at row m (1-based). The operand is asked for
  // the first m + n - 1 rows only; the rows before m are skipped here, once.
  void SetTopRowCount(int64_t FirstRowNo, int64_t TopRowCount) override;
};
