// Set functions fed row by row as the grouping operator feeds them.

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "engine/sql/expr/VDRAggregates.h"
#include "engine/sql/tests/sql_test_support.h"
#include "platform/rtl/Exceptions.h"

namespace {

using sqltest::column;

// Feeds aggregate expression nodes by hand: a test writes a value into the fixture's table, and
// Accumulate makes the node read its argument from there. Init comes before the first Accumulate
// and again for each new group, and GetDataValue gives the result once the values are in. The
// remaining tests check declared result types, refused arguments, the limit of the row counter,
// and how comparison operators map to their reversed and inverted forms.
class Aggregates : public testing::Test {
 protected:
  // COUNT(*) has no argument, so its node is built without a field. Otherwise the field is bound
  // to the address of Rows, so the fixture must outlive the node.
  std::unique_ptr<TVDRExprNodeAggregated> Make(TVDRDataOperator Op, const std::string& Column, bool Distinct) {
    if (Op == doCOUNTALL) return std::make_unique<TVDRExprNodeAggregated>(doCOUNTALL);
    auto Field = std::make_unique<TVDRExprNodeField>(nullptr, "", Column);
    Field->AssignCursor(&Rows, nullptr, nullptr);
    return std::make_unique<TVDRExprNodeAggregated>(Op, std::move(Field), Distinct);
  }
  // One group: Init, then one Accumulate per value of column X.
  std::string Group(TVDRExprNodeAggregated& Node, const std::vector<std::optional<int32_t>>& Values) {
    // For an empty value list this is the only step before the result is read, which is how the
    // null SUM and the zero COUNT arise.
    Node.Init();
    for (const auto& V : Values) {
      if (V) Rows.SetInt("X", *V);
      else Rows.SetNull("X");
      Node.Accumulate();
    }
    return sqltest::Text(Node.GetDataValue());
  }

  sqltest::test_table Rows{{column{"X", aftInteger}, column{"S", aftString, 10}, column{"D", aftDouble}}};
};

TEST_F(Aggregates, SetFunctionsOverOneGroup) {
  constexpr int32_t Max = std::numeric_limits<int32_t>::max();
  struct row {
    TVDRDataOperator Op;
    bool Distinct;
    std::vector<std::optional<int32_t>> Values;
    std::string Result;
  };
  // This local table hides the fixture's Rows; Group still writes to the fixture's. Max + Max + 2
  // is 2 * 2147483647 + 2 = 4294967296, which would wrap to 0 in 32 bits.
  const std::vector<row> Rows = {
      {doSUM, false, {1, 2, std::nullopt}, "3"},
      {doSUM, false, {}, "<null>"},
      {doSUM, false, {std::nullopt}, "<null>"},
      // The sum of 32-bit values runs in 64 bits.
      {doSUM, false, {Max, Max, 2}, "4294967296"},
      {doCOUNT, false, {1, std::nullopt, 1}, "2"},
      {doCOUNT, false, {}, "0"},
      {doCOUNTALL, false, {1, std::nullopt, 1}, "3"},
      {doAVG, false, {}, "<null>"},
      {doMIN, false, {3, std::nullopt, 1}, "1"},
      {doMIN, false, {std::nullopt, 3, 2}, "2"},
      {doMAX, false, {1, std::nullopt, 3}, "3"},
      {doMAX, false, {}, "<null>"},
      // DISTINCT counts each value once.
      {doCOUNT, true, {1, std::nullopt, 1, 2, 2}, "2"},
      {doSUM, true, {1, 1, 2}, "3"},
      {doMAX, true, {1, 1, 2}, "2"},
  };
  for (const row& R : Rows) {
    auto Node = Make(R.Op, "X", R.Distinct);
    EXPECT_EQ(Group(*Node, R.Values), R.Result) << GetOperatorName(R.Op) << (R.Distinct ? " DISTINCT" : "");
  }
}

TEST_F(Aggregates, AverageIsADoubleAndDistinctAverageSkipsRepeats) {
  // 3 / 2 must give 1.5, not an integer 1. For 1, 1, 4 the plain average is 6 / 3 = 2.0, while
  // DISTINCT drops one 1 and gives 5 / 2 = 2.5.
  for (const auto& [Distinct, Values, Expected] :
       {std::tuple{false, std::vector<std::optional<int32_t>>{1, 2}, 1.5},
        std::tuple{true, std::vector<std::optional<int32_t>>{1, 1, 4}, 2.5},
        std::tuple{false, std::vector<std::optional<int32_t>>{1, 1, 4}, 2.0}}) {
    auto Node = Make(doAVG, "X", Distinct);
    Group(*Node, Values);
    ASSERT_EQ(Node->GetDataValue().DataType(), bftDouble);
    EXPECT_DOUBLE_EQ(Node->GetDataValue().AsDouble(), Expected);
  }
}

TEST_F(Aggregates, EachGroupStartsAfresh) {
  auto Count = Make(doCOUNT, "X", true);
  EXPECT_EQ(Group(*Count, {1, 2}), "2");
  // Init must also forget the values DISTINCT has seen: if 1 were still remembered from the first
  // group, it would not be counted here.
  EXPECT_EQ(Group(*Count, {1, 1}), "1");
  auto Min = Make(doMIN, "X", false);
  EXPECT_EQ(Group(*Min, {1}), "1");
  // The second value is larger on purpose, since a minimum left over from the first group would
  // still win over 5.
  EXPECT_EQ(Group(*Min, {5}), "5");
}

TEST_F(Aggregates, MinAndMaxOfTextsIgnoreCase) {
  for (const auto& [Op, Expected] : {std::pair{doMIN, "A"}, std::pair{doMAX, "b"}}) {
    auto Node = Make(Op, "S", false);
    // The group is spelled out here because the Group helper writes integers to X only.
    Node->Init();
    for (const char* Text : {"b", "A"}) {
      Rows.SetText("S", Text);
      Node->Accumulate();
    }
    EXPECT_EQ(sqltest::Text(Node->GetDataValue()), Expected);
  }
}

TEST_F(Aggregates, DeclaredTypes) {
  struct row {
    TVDRDataOperator Op;
    const char* Column;
    TVDRAdvancedFieldType Type;
  };
  // The type is asked for without Init or any row, so it depends on the operator and the column
  // alone. SUM widens an integer column to aftLargeint, while MIN and MAX keep the column's type.
  for (const row& R : {row{doSUM, "X", aftLargeint}, row{doSUM, "D", aftDouble}, row{doAVG, "X", aftDouble},
                       row{doCOUNT, "S", aftInteger}, row{doCOUNTALL, "", aftInteger}, row{doMIN, "S", aftString},
                       row{doMAX, "X", aftInteger}})
    EXPECT_EQ(Make(R.Op, R.Column, false)->GetDataType(), R.Type) << GetOperatorName(R.Op) << " " << R.Column;
}

TEST_F(Aggregates, RefusedArgumentsAndOverflow) {
  Rows.SetText("S", "x");
  for (const auto& [Op, Code, Name] : {std::tuple{doSUM, 30132, "SUM"}, std::tuple{doAVG, 30133, "AVG"}}) {
    auto Node = Make(Op, "S", false);
    Node->Init();
    // Construction and Init accept the text column; the refusal comes with the first accumulated
    // value.
    EXPECT_EQ(sqltest::ErrorOf([&] { Node->Accumulate(); }),
              std::make_pair(Code, "Non-numeric argument in numeric operator '" + std::string(Name) + "'"));
  }
  TVDRExprNodeAggregated Count(doCOUNTALL);
  Count.Init();
  // Starts the counter at its top so that a single Accumulate goes past it. The failed step must
  // leave the count as it was, not wrapped to a negative number.
  Count.SetCountAll(std::numeric_limits<int32_t>::max());
  EXPECT_THROW(Count.Accumulate(), ERangeError);
  EXPECT_EQ(sqltest::Text(Count.GetDataValue()), "2147483647");
}

TEST(ComparisonOperators, ReversedAndInverted) {
  struct row {
    TVDRDataOperator Op, Reversed, Inverted;
  };
  // Reversed is the operator after swapping the operands: a > b is b < a. Inverted is its
  // negation: not (a > b) is a <= b. LIKE has neither form and gives doUNDEFINED.
  for (const row& R : {row{doEQ, doEQ, doNE}, row{doNE, doNE, doEQ}, row{doGT, doLT, doLE}, row{doLT, doGT, doGE},
                       row{doGE, doLE, doLT}, row{doLE, doGE, doGT}, row{doLIKE, doUNDEFINED, doUNDEFINED}}) {
    EXPECT_EQ(ReverseComparisonOperator(R.Op), R.Reversed) << GetOperatorName(R.Op);
    EXPECT_EQ(InvertComparisonOperator(R.Op), R.Inverted) << GetOperatorName(R.Op);
  }
}

}  // namespace
