#pragma once
// Joins of two operands. With column pairs both operands are read once in
// the order of their join columns and only runs of equal keys are paired
// (a merge join); without pairs every row meets every row (nested loops).
// Null keys never pair.

#include <array>
#include <optional>
#include <utility>

#include "engine/sql/ops/VDRAO.h"

enum TVDRJoinType : uint8_t { ajtCross, ajtInner, ajtLeftOuter, ajtRightOuter, ajtFullOuter };

class TVDRAOJoin : public TVDRAO {
 public:
  // FieldList1/FieldList2 hold the column pairs as written; JoinCondition is
  // what is left of an outer join's ON condition, or nil.
  TVDRAOJoin(std::unique_ptr<TVDRAO> LeftChild, std::unique_ptr<TVDRAO> RightChild, TVDRJoinType JoinType,
             bool IsNatural, const TVDRFields* FieldList1, const TVDRFields* FieldList2,
             std::unique_ptr<TVDRExpression> JoinCondition);

  void InternalFirst() override;
  int64_t RowsAtMostFromFirst() const override { return static_cast<int64_t>(FPairs.size()); }
  void InternalNext() override;
  bool InternalGetEof() override { return FPosition >= FPairs.size(); }
  int64_t InternalGetRecordCount() override;
  void Execute(bool IsRootAO, vdr::column_source* ParentQueryAO) override;
  // A column of the row read for a look-up comes from what its scan kept.
  void GetFieldValue(TVDRVariant& Value, int32_t FieldNo, bool AccessToHidden = false) override;
  // What a scan kept of the streamed pair, or an operand's result holds.
  const TVDRVariant* HeldColumnValue(int32_t FieldNo) const override;
  void HeldColumnValues(const std::vector<int32_t>& Columns, std::vector<const TVDRVariant*>& Values) const override;

  bool OuterJoin() const { return FOuterJoin; }
  bool IsCross() const { return FDekart; }
  // Before the join runs: its columns in the given order of link numbers,
  // under the given names (repeated ones get their suffixes again).
  void ArrangeColumns(const std::vector<int32_t>& Order, const std::vector<std::string>& Names);
  // Link numbers of the paired columns.
  const std::vector<int32_t>& KeyFields1() const { return FFields1; }
  const std::vector<int32_t>& KeyFields2() const { return FFields2; }

 private:
  using row_pair = std::pair<std::optional<vdr::bookmark>, std::optional<vdr::bookmark>>;
  struct keyed_row {
    vdr::bookmark Mark;
    std::vector<TVDRVariant> Key;
    bool HasNull;
    // The kept columns' values, in the order they were asked for.
    std::vector<TVDRVariant> Kept;
  };
  int32_t FindJoinField(const TVDRSelectListItem& Item, int32_t i, int Code);
  void SetFieldNames();
  // Kept: links whose values the scan of a stored table keeps with each
  // row; emptied where it cannot, and never kept by a stepped read.
  std::vector<keyed_row> ReadKeys(TVDRAO& Operand, const std::vector<int32_t>& Fields,
                                  std::vector<int32_t>* Kept = nullptr);
  // An inner join of a join and a table looks the join's keys up in the
  // table: it reads the join's rows as they are made, with the values it
  // keeps of them, instead of the operand copying them into a sorted result
  // of its own first. Before the operands run.
  void StreamJoinOperand();
  // The rows of the streamed operand: keys and kept values, numbered as
  // read, in the order its own result would have given them.
  std::vector<keyed_row> StreamedKeys(TVDRAOJoin& Operand, const std::vector<int32_t>& Fields,
                                      const std::vector<int32_t>* Kept);
  static void SortAsResult(std::vector<keyed_row>& Rows);
  static void SortByValues(std::vector<keyed_row>& Rows);
  static void Reorder(std::vector<keyed_row>& Rows, const std::vector<size_t>& Order);
  // A stored table hands the keys and bookmarks of its rows straight from
  // its records (ScanColumns), instead of each row being stepped to through
  // the table component and its key read there; false when it cannot.
  bool ScanKeys(TVDRAO& Operand, const std::vector<int32_t>& Fields, const std::vector<int32_t>& Kept,
                std::vector<keyed_row>& Rows);
  // The columns of Operand this join copies or computes its columns and
  // filter from, as far as a scan or a key search can keep them.
  std::vector<int32_t> KeepableColumns(const TVDRAO& Operand) const;
  // A kept value of the link for the streamed pair, else nullptr.
  const TVDRVariant* KeptValue(int32_t FieldNo, bool AccessToHidden) const;
  bool Accepts(vdr::bookmark Left, vdr::bookmark Right);
  void MergeJoin(std::vector<keyed_row> Left, std::vector<keyed_row> Right);
  // Where the operands wait for their counts: the one with fewer rows goes
  // outside, its rows with it; true when they changed places.
  bool OrderByCount(std::vector<keyed_row>& Left, std::vector<keyed_row>& Right);
  // The pairs of the runs of equal keys, and the padded rows of an outer
  // join; LeftRows/RightRows (both or neither) get each pair's rows, kNoRow
  // for a padded side.
  void PairRuns(const std::vector<keyed_row>& Left, const std::vector<keyed_row>& Right,
                std::vector<size_t>* LeftRows, std::vector<size_t>* RightRows);
  // A merge whose pairs take the values both scans kept (LeftKept and
  // RightKept: their links) instead of reading them again by bookmark.
  void MergeKeepingValues(std::vector<keyed_row> Left, std::vector<int32_t> LeftKept, std::vector<keyed_row> Right,
                          std::vector<int32_t> RightKept);
  // The streamed pairs read the kept values: ReadRows' own (Kept: their
  // links) and FFoundValues (FoundKept: their links).
  void KeepValues(std::vector<keyed_row> ReadRows, const TVDRAO& ReadSide, const std::vector<int32_t>& Kept,
                  const TVDRAO& FoundSide, const std::vector<int32_t>& FoundKept);
  // The operand as a table whose rows a key can seek; Kept: an outer join
  // keeps each of its rows, so it must be read whole.
  TVDRAOTable* Seekable(TVDRAO& Operand, bool Kept);
  // The rows of Probed whose join key equals the key of each row Read, in
  // its order; Ends[k] is where those of Read[k] end in Found. The values
  // of the links Kept of each row found go to Values, Kept.size() a row, as
  // the key search reads them; Kept is emptied where it cannot.
  void KeyRows(TVDRAOTable& Probed, const std::vector<keyed_row>& Read, std::vector<int32_t>& Kept,
               std::vector<vdr::bookmark>& Found, std::vector<size_t>& Ends, std::vector<TVDRVariant>& Values) const;
  // False when neither operand can seek; else the pairs are made.
  bool LookUpJoin();
  // Moves the operands onto the current pair; Streaming: an operand still on
  // the row the pair needs (shown by the pair before) is not moved again.
  void ShowPair(bool Streaming);
  // A join below this one copies only the columns read here: what this
  // join copies (all, unless it gives the query's result or the operator
  // above said which), the key columns and what the conditions read.
  void OperandsToExecute() override;
  // The pairs are worked out once, and a streamed pair reads what the
  // operands hold or kept.
  bool StreamsRows() const override { return true; }
  // Inner and full outer joins read the operand with fewer rows as the
  // outer one (its key arrays go with it); the columns stay as they are.
  // Where counting an operand would run the filter of its table (over every
  // row where no index answers it), the counts wait for the merge, which
  // reads both anyway: a look-up needs only the rows it reads or finds.
  void OperandsExecuted() override;
  void SwapOperands();

  bool FDekart = false;
  bool FOuterJoin = false;
  TVDRJoinType FJoinType;
  std::vector<int32_t> FFields1;
  std::vector<int32_t> FFields2;
  vdr::compared_columns FCompared;
  std::unique_ptr<TVDRExpression> FJoinCondition;
  std::vector<row_pair> FPairs;
  size_t FPosition = 0;
  // Rows the operands were moved onto by the last streamed pair. Valid only
  // while the pairs are streamed: building them moves the operands too.
  std::optional<vdr::bookmark> FShownLeft;
  std::optional<vdr::bookmark> FShownRight;
  // Where a link's value stands in its operand's held row, else -1; and
  // the rows the operands hold where the last pair shown left them.
  std::vector<int32_t> FHeldColumn;
  const std::vector<TVDRVariant>* FLeftHeldRow = nullptr;
  const std::vector<TVDRVariant>* FRightHeldRow = nullptr;
  // The rows a look-up read and found (or a merge paired, left as read),
  // with their kept columns: the pairs' rows need not be read again by
  // bookmark. FPairRead[p]: the read row of pair p, FPairFound[p]: its row
  // found, each kNoRow where padded; FFoundValues: the kept
  // values of the rows found, FFoundWidth a row; FKeptSlot[link]: where a
  // link's value is in a kept row of its operand, else -1.
  static constexpr size_t kNoRow = static_cast<size_t>(-1);
  struct kept_side {
    const TVDRAO* Operand = nullptr;
    // The kept values of the streamed pair's row of Operand, else nullptr.
    const TVDRVariant* Row = nullptr;
    // Every column of Operand the streamed rows read is kept: the pairs
    // need not move Operand onto their rows.
    bool Whole = false;
  };
  // The links the streamed rows read: what they copy, their order and
  // distinct keys and what these and the filter compute from; nothing
  // where that cannot be known.
  std::optional<std::vector<bool>> StreamedLinks() const;
  // Whether a streamed pair leaves Operand where it is.
  bool StaysPut(const TVDRAO& Operand) const;
  // Where each link's value is found for the streamed pair, worked out once
  // the kept slots and the operands' places are known: a row of the result
  // asks for each of its values, and the operands and sides compared anew
  // for each of them cost more than the copy.
  enum class value_side : uint8_t { None, Read, Found, Left, Right };
  struct link_source {
    value_side Kept = value_side::None;
    int32_t KeptSlot = -1;
    value_side Held = value_side::None;
    int32_t HeldColumn = -1;
  };
  void ResolveSources();
  // The first value of each side's row for the streamed pair, by
  // value_side; nullptr where there is none.
  // Both are asked for every value of every row: they stay inline.
  using side_rows = std::array<const TVDRVariant*, 5>;
  side_rows SideRows() const {
    // A padded pair's operands hold no row of it; what was kept still counts.
    const bool Padded = FLeftAONull || FRightAONull;
    const auto Held = [&](const std::vector<TVDRVariant>* Row) { return Padded || !Row ? nullptr : Row->data(); };
    side_rows Rows{};
    Rows[static_cast<size_t>(value_side::Read)] = FKeptRead.Row;
    Rows[static_cast<size_t>(value_side::Found)] = FKeptFound.Row;
    Rows[static_cast<size_t>(value_side::Left)] = Held(FLeftHeldRow);
    Rows[static_cast<size_t>(value_side::Right)] = Held(FRightHeldRow);
    return Rows;
  }
  static const TVDRVariant* SourceValue(const side_rows& Rows, const link_source& S) {
    if (const TVDRVariant* Kept = Rows[static_cast<size_t>(S.Kept)]) return Kept + S.KeptSlot;
    const TVDRVariant* Held = Rows[static_cast<size_t>(S.Held)];
    return Held ? Held + S.HeldColumn : nullptr;
  }
  std::vector<link_source> FSources;
  std::vector<keyed_row> FReadRows;
  std::vector<size_t> FPairRead;
  std::vector<size_t> FPairFound;
  std::vector<TVDRVariant> FFoundValues;
  size_t FFoundWidth = 0;
  std::vector<int32_t> FKeptSlot;
  kept_side FKeptRead;
  kept_side FKeptFound;
  // The operands are still to be ordered by their rows, once read.
  bool FOrderByCount = false;
  // The operand read by StreamedKeys, and the order it was asked for.
  TVDRAOJoin* FStreamedOperand = nullptr;
  std::vector<std::string> FStreamedOrder;
};
