/*
 * Computes SUM, AVG, MIN, MAX and COUNT one row at a time, and supplies two mappings between
 * comparison operators. Init empties the state, Accumulate or AccumulateValue adds a row, and
 * GetDataValue derives the result without disturbing what was gathered. The state is a count, a
 * running value, a separate sum for AVG and the set of values met under DISTINCT. SwapGathered
 * exchanges that state with one kept outside, which lets a single node serve several groups in
 * turn.
 */
#include "engine/sql/expr/VDRAggregates.h"

#include <limits>
#include <utility>

#include "engine/foundation/VDRError.h"
#include "platform/rtl/Exceptions.h"

// Swapping sides keeps equality and turns the direction round: 5 > 3 becomes 3 < 5. Operators that
// are not comparisons give doUNDEFINED, so callers have to expect it.
TVDRDataOperator ReverseComparisonOperator(TVDRDataOperator Op) {
  switch (Op) {
    case doEQ: return doEQ;
    case doNE: return doNE;
    case doGT: return doLT;
    case doLT: return doGT;
    case doGE: return doLE;
    case doLE: return doGE;
    default: return doUNDEFINED;
  }
}

// Negation moves the boundary case to the other side: NOT (a > b) is a <= b, not a < b as in the
// reversal above.
TVDRDataOperator InvertComparisonOperator(TVDRDataOperator Op) {
  switch (Op) {
    case doEQ: return doNE;
    case doNE: return doEQ;
    case doGT: return doLE;
    case doLT: return doGE;
    case doGE: return doLT;
    case doLE: return doGT;
    default: return doUNDEFINED;
  }
}

namespace {

// Kept out of line, as the overflow's raising.
[[noreturn, gnu::noinline, gnu::cold]] void RaiseNonNumeric(TVDRDataOperator Operator) {
  throw EVDRException(Operator == doSUM ? 30132 : 30133, "Non-numeric argument in numeric operator '%s'",
                      Operator == doSUM ? "SUM" : "AVG");
}

[[noreturn, gnu::noinline, gnu::cold]] void RaiseUnknownOperator(TVDRDataOperator Operator) {
  throw EVDRException(30134, "Unknown operator: '%s'", GetOperatorName(Operator).c_str());
}

// Integer sums run in 64 bits whatever the column's width, and refuse to
// wrap. Apart from the other numbers' path, whose every row it would
// otherwise cost a stack frame.
[[gnu::noinline]] void AddIntegerToSum(TVDRVariant& Sum, const TVDRVariant& Argument) {
  // The cast works on a copy because the argument belongs to the child node.
  TVDRVariant Wide;
  Wide.Assign(Argument, true);
  Wide.Cast(bftSignedInt64);
  if (Sum.IsNull()) {
    Sum.Assign(Wide, true);
    return;
  }
  // The sum is no longer an integer if an earlier value was of another numeric type; the 64-bit
  // check below does not apply to it.
  if (!IsIntegerFieldType(Sum.DataType())) {
    Sum.Add(Wide);
    return;
  }
  int64_t Total = 0;
  // 9223372036854775807 plus 1 raises here, and Sum still holds its old value.
  if (__builtin_add_overflow(Sum.AsInt64(), Wide.AsInt64(), &Total)) TVDRExprNodeAggregated::RaiseIntegerOverflow();
  Sum.SetAsInt64(Total);
}

// Other numbers add as the values do.
void AddToSum(TVDRVariant& Sum, const TVDRVariant& Argument) {
  if (IsIntegerFieldType(Argument.DataType())) AddIntegerToSum(Sum, Argument);
  else if (Sum.IsNull()) Sum.Assign(Argument, true);
  else if (!vdr::CombineNumbers(doADD, Sum, Argument, Sum)) Sum.Add(Argument);
}

}  // namespace

bool TVDRExprNodeAggregated::value_order::operator()(const TVDRVariant& A, const TVDRVariant& B) const {
  // Only a strict "lower" counts, so equal values are equivalent to the set and a repeated one is
  // not inserted.
  return A.Compare(B, false, false, false) == cmprLower;
}

TVDRExprNodeAggregated::TVDRExprNodeAggregated(TVDRDataOperator Op) : TVDRExprNode(Op) {}

TVDRExprNodeAggregated::TVDRExprNodeAggregated(TVDRDataOperator Op, TVDRExprNodePtr Argument, bool Distinct)
    : TVDRExprNode(Op), distinct(Distinct) {
  if (Argument) AddChild(std::move(Argument));
}

void TVDRExprNodeAggregated::Init() {
  count = 0;
  // The running value becomes null rather than zero, keeping its type: a SUM over no rows stays
  // null, while COUNT gives 0.
  Value.SetNull(Value.DataType());
  AvgSum.SetNull(bftDouble);
  FSeen.clear();
  TVDRExprNode::Init();
}

void TVDRExprNodeAggregated::RenewParsed(const TVDRExprNodeAggregated& From) {
  count = 0;
  distinct = From.distinct;
  AvgSum = TVDRVariant();
  FScratch = TVDRVariant();
  FSeen.clear();
}

TVDRExprNodeAggregated::gathered TVDRExprNodeAggregated::Fresh() const {
  gathered Made;
  Made.Value.SetNull(Value.DataType());
  Made.AvgSum.SetNull(bftDouble);
  return Made;
}

// Only what the function gathers into changes hands: a grouping may turn
// to another group every few rows.
void TVDRExprNodeAggregated::SwapGathered(gathered& Other) {
  // Swapping the same pair a second time restores both sides, so a group can be put aside and
  // brought back without copying its values.
  std::swap(count, Other.Count);
  if (Operator != doCOUNT && Operator != doCOUNTALL) std::swap(Value, Other.Value);
  if (Operator == doAVG) std::swap(AvgSum, Other.AvgSum);
  if (distinct) FSeen.swap(Other.Seen);
}

void TVDRExprNodeAggregated::RaiseIntegerOverflow() { throw ERangeError("Integer overflow"); }

bool TVDRExprNodeAggregated::Unseen(const TVDRVariant& Argument) {
  // The set needs a value of its own, as the child's value changes with the next row.
  TVDRVariant Copy;
  Copy.Assign(Argument, true);
  return FSeen.insert(std::move(Copy)).second;
}

void TVDRExprNodeAggregated::Accumulate() {
  if (Operator == doCOUNTALL) {
    // The argument is ignored for COUNT(*); FScratch merely fills the parameter.
    AccumulateValue(FScratch);
    return;
  }
  if (ChildCount() == 0) RaiseUnknownOperator(Operator);
  // Aggregates inside the argument (not allowed by the parser) stay untouched.
  // The argument's value is the child's own: this node changes only its own.
  AccumulateValue(Child(0).GetDataValue());
}

void TVDRExprNodeAggregated::AccumulateValue(const TVDRVariant& Argument) {
  if (Operator == doCOUNTALL) {
    CountRow();
    return;
  }
  switch (Operator) {
    case doSUM:
    case doAVG: {
      // Nulls leave before the type check and before DISTINCT, so they neither raise an error nor
      // enter the set.
      if (Argument.IsNull()) return;
      if (!Argument.IsNumericDataType()) RaiseNonNumeric(Operator);
      if (!FirstOccurrence(Argument)) return;
      if (Operator == doSUM) {
        AddToSum(Value, Argument);
        return;
      }
      if (AvgSum.IsNull()) {
        AvgSum.Assign(Argument, true);
        // The sum is kept as a double from the first row, so integers average with their fraction:
        // 1 and 2 give 3.0 / 2 = 1.5.
        if (AvgSum.DataType() != bftDouble) AvgSum.Cast(bftDouble);
      } else if (!vdr::CombineNumbers(doADD, AvgSum, Argument, AvgSum)) {
        AvgSum.Add(Argument);
      }
      ++count;
      return;
    }
    case doMIN:
      // A null argument never replaces a value, and a tie keeps the earlier one. The rows null, 7,
      // 3, 5 leave null, 7, 3, 3.
      if (!Value.IsNull() && (Argument.IsNull() || Argument.Compare(Value, true, true, false) != cmprLower)) return;
      Value.Assign(Argument, true);
      return;
    case doMAX:
      if (Value.IsNull() || (!Argument.IsNull() && Argument.Compare(Value, true, true, false) == cmprGreater))
        Value.Assign(Argument, true);
      return;
    case doCOUNT:
      if (Argument.IsNull() || !FirstOccurrence(Argument)) return;
      ++count;
      return;
    default:
      RaiseUnknownOperator(Operator);
  }
}

void TVDRExprNodeAggregated::SetCountAll(int64_t RecordCount) {
  // Tested before narrowing, with the same limit of 2147483647 that CountRow keeps.
  if (RecordCount > std::numeric_limits<int32_t>::max()) RaiseIntegerOverflow();
  count = static_cast<int32_t>(RecordCount);
}

TVDRVariant& TVDRExprNodeAggregated::GetDataValue() {
  switch (Operator) {
    case doCOUNT:
    case doCOUNTALL:
      FScratch.SetAsInteger(count);
      return FScratch;
    case doAVG:
      if (AvgSum.IsNull() || count == 0) {
        FScratch.SetNull(bftDouble);
      } else {
        // The division is done on a copy: AvgSum must stay a sum, so that reading twice or adding
        // rows after a read remains correct.
        FScratch.Assign(AvgSum, true);
        FScratch.Cast(bftDouble);
        FScratch.SetAsDouble(FScratch.AsDouble() / count);
      }
      return FScratch;
    default:
      return Value;
  }
}

TVDRAdvancedFieldType TVDRExprNodeAggregated::GetDataType() {
  switch (Operator) {
    case doCOUNT:
    case doCOUNTALL:
      return aftInteger;
    case doAVG:
      return aftDouble;
    case doSUM: {
      const TVDRAdvancedFieldType T = Child(0).GetDataType();
      const bool Float = T == aftSingle || T == aftDouble || T == aftExtended || T == aftCurrency;
      // Integer arguments report 64 bits, matching the widening in AddIntegerToSum.
      return Float ? T : aftLargeint;
    }
    default:
      return Child(0).GetDataType();
  }
}

int32_t TVDRExprNodeAggregated::GetDataSize() {
  return Operator == doMIN || Operator == doMAX ? Child(0).GetDataSize() : 0;
}
