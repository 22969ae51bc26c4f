#pragma once
// Set functions over the rows of a group: the grouping operator resets them,
// feeds them row by row (with the row bound to their argument) and reads
// them at the end of the group.

#include <cstdint>
#include <limits>
#include <set>

#include "engine/sql/expr/VDRExprNode.h"

// The operator that holds when the two operands change sides.
TVDRDataOperator ReverseComparisonOperator(TVDRDataOperator Op);
// The operator that holds exactly when Op does not (nulls aside).
TVDRDataOperator InvertComparisonOperator(TVDRDataOperator Op);

class TVDRExprNodeAggregated final : public TVDRExprNode {
 public:
  static constexpr node_kind kKind = node_kind::aggregated;
  node_kind Kind() const override { return kKind; }
  // COUNT(*).
  explicit TVDRExprNodeAggregated(TVDRDataOperator Op);
  TVDRExprNodeAggregated(TVDRDataOperator Op, TVDRExprNodePtr Argument, bool Distinct);

  TVDRVariant& GetDataValue() override;
  TVDRAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;
  bool IsAggregated() const override { return true; }
  bool IsAggregatedCountAll() const override { return Operator == doCOUNTALL; }
  void Init() override;
  void Accumulate() override;
  // One row's value of the argument, read by the caller instead of through
  // the argument's node; COUNT(*) takes any value.
  void AccumulateValue(const TVDRVariant& Argument);
  // COUNT(*)'s share of one more row, without a call: a scan counts every
  // row it reads.
  void CountRow() {
    if (count == std::numeric_limits<int32_t>::max()) RaiseIntegerOverflow();
    ++count;
  }
  // Out of line: the raising code would cost every row's accumulation a
  // stack frame.
  [[noreturn, gnu::noinline, gnu::cold]] static void RaiseIntegerOverflow();
  void SetCountAll(int64_t RecordCount) override;
  // The node as From, which summed up nothing, was parsed.
  void RenewParsed(const TVDRExprNodeAggregated& From);

  int32_t count = 0;
  bool distinct = false;
  TVDRVariant AvgSum;

 private:
  struct value_order {
    bool operator()(const TVDRVariant& A, const TVDRVariant& B) const;
  };

 public:
  // What the node gathered of one group's rows: a grouping that meets the
  // rows of its groups in turns keeps each group's aside meanwhile.
  struct gathered {
    int32_t Count = 0;
    TVDRVariant Value;
    TVDRVariant AvgSum;
    std::set<TVDRVariant, value_order> Seen;
  };
  // What Init leaves, for a group of its own.
  gathered Fresh() const;
  void SwapGathered(gathered& Other);

 private:
  // False when DISTINCT was written and the value was seen before in the
  // group. Most aggregates are not DISTINCT and take every row's value
  // without a call.
  bool FirstOccurrence(const TVDRVariant& Argument) { return !distinct || Unseen(Argument); }
  bool Unseen(const TVDRVariant& Argument);

  TVDRVariant FScratch;
  std::set<TVDRVariant, value_order> FSeen;
};
