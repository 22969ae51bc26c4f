// Grouping over a stored table and the TOP limit of a query's rows.

#include <gtest/gtest.h>

#include "engine/sql/expr/VDRAggregates.h"
#include "engine/sql/ops/VDRAOGroupBy.h"
#include "engine/sql/tests/ao_test_support.h"

namespace {

using aotest::cell;

// Runs the grouping operator over small stored tables and compares the result rows as text, with
// the fields joined by "|". Select lists are put together by hand from plain columns and aggregate
// expressions, and the fixture turns them into an operator that reads a table. A filter or a TOP
// operator around it is set up before Execute, and rows are read only after that. Most expected
// rows come from one seven-row table whose keys include nulls.
TVDRSelectListItem Aggregate(TVDRDataOperator Op, const std::string& Column, const std::string& Alias,
                             bool Distinct = false) {
  TVDRExprNodePtr Node = Op == doCOUNTALL ? std::make_unique<TVDRExprNodeAggregated>(doCOUNTALL)
                                          : std::make_unique<TVDRExprNodeAggregated>(
                                                Op, std::make_unique<TVDRExprNodeField>(nullptr, "", Column), Distinct);
  TVDRSelectListItem Item;
  Item.IsExpression = true;
  Item.ValueExpr = std::make_shared<TVDRExpression>(std::move(Node));
  Item.Pseudonym = Alias;
  return Item;
}

class Grouping : public testing::Test {
 protected:
  // The select list goes in twice, to the constructor and to SetResultFields, but DISTINCT goes
  // only to the latter. The operator reads Table by reference, so the table must outlive it.
  std::unique_ptr<TVDRAOGroupBy> Group(vdr::memory_result& Table, const std::vector<std::string>& GroupBy,
                                       const std::vector<TVDRSelectListItem>& Select, bool Distinct = false) {
    TVDRFields Fields;
    for (const std::string& Name : GroupBy) Fields.Append(aotest::Column("", Name));
    auto G = std::make_unique<TVDRAOGroupBy>(std::make_unique<TVDRAOTable>("T", "", Table), Fields, Select);
    G->SetResultFields(Select, Distinct);
    return G;
  }

  // The rows are out of key order, so the operator has to bring equal keys together itself. Summed
  // over C, the groups of A are null: 7 + 3 = 10, 1: 5 + 6 + 4 = 15, and 2: 10 + 1 = 11; several
  // tests below rely on these sums.
  std::unique_ptr<vdr::memory_result> Sales = aotest::Table(
      {"A", "B", "C"}, {{2, 1, 10}, {1, 1, 5}, {cell(), 2, 7}, {1, 2, 6}, {2, 1, 1}, {cell(), 1, 3}, {1, 1, 4}});
  std::unique_ptr<vdr::memory_result> Empty = aotest::Table({"A", "B", "C"}, {});
};

TEST_F(Grouping, GroupsOfSortedKeys) {
  struct row {
    std::vector<std::string> GroupBy;
    std::vector<TVDRSelectListItem> Select;
    std::vector<std::string> Rows;
  };
  // In the last case COUNT of A is 5 because two of the seven keys are null, and the distinct
  // count of B is 2 for its values 1 and 2.
  const std::vector<row> Rows = {
      // Null keys form one group, and come first.
      {{"A"},
       {aotest::Column("", "A"), Aggregate(doSUM, "C", "S"), Aggregate(doCOUNTALL, "", "N")},
       {"<null>|10|2", "1|15|3", "2|11|2"}},
      {{"A", "B"}, {aotest::Column("", "A"), aotest::Column("", "B"), Aggregate(doMAX, "C", "M")},
       {"<null>|1|3", "<null>|2|7", "1|1|5", "1|2|6", "2|1|10"}},
      // Without group columns the whole input is one group.
      {{}, {Aggregate(doSUM, "C", "S"), Aggregate(doCOUNT, "A", "N"), Aggregate(doCOUNT, "B", "D", true)},
       {"36|5|2"}},
  };
  for (const row& R : Rows) {
    auto G = Group(*Sales, R.GroupBy, R.Select);
    G->Execute(true, nullptr);
    // The rows are compared unsorted, so the order of the groups is tested along with their
    // values.
    EXPECT_EQ(aotest::Rows(*G), R.Rows) << G->GroupByFields();
  }
}

// An operand group keeps every input column; a column that is neither
// grouped nor aggregated holds the value of the group's last input row, also
// while the input has already read the next group's first row.
TEST_F(Grouping, OperandGroupKeepsTheLastRowOfEachGroup) {
  auto G = Group(*Sales, {"A"}, {aotest::Column("", "A"), Aggregate(doSUM, "B", "S")});
  G->Execute(false, nullptr);
  vdr::ao_table& Result = *G->ResultDataset();
  std::vector<int32_t> Columns;
  // Columns are found by name because the operand group also carries input columns that are not in
  // the select list, such as C, so select list positions do not apply.
  for (const std::string Name : {"A", "C", "S"}) {
    int32_t No = 0;
    while (No < Result.FieldCount() && Result.Field(No).Name != Name) ++No;
    // Stops the test when a name is not found, as No would then be past the last field and
    // unusable in GetFieldValue.
    ASSERT_LT(No, Result.FieldCount()) << Name;
    Columns.push_back(No);
  }
  std::vector<std::string> Rows;
  for (Result.First(); !Result.Eof(); Result.Next()) {
    std::string Row;
    for (const int32_t No : Columns) {
      TVDRVariant V;
      Result.GetFieldValue(No, V);
      Row += (Row.empty() ? "" : "|") + sqltest::Text(V);
    }
    Rows.push_back(Row);
  }
  // Input in group order: <null>: C 7, 3; 1: C 5, 6, 4; 2: C 10, 1.
  EXPECT_EQ(Rows, (std::vector<std::string>{"<null>|3|3", "1|4|4", "2|1|2"}));
}

TEST_F(Grouping, EmptyInput) {
  // With group columns, no input rows means no groups and so no result rows.
  auto Grouped = Group(*Empty, {"A"}, {aotest::Column("", "A"), Aggregate(doCOUNTALL, "", "N")});
  Grouped->Execute(true, nullptr);
  EXPECT_TRUE(aotest::Rows(*Grouped).empty());
  // Without group columns the one group exists even with no input: its row shows COUNT(*) as 0 and
  // SUM as null.
  auto Whole = Group(*Empty, {}, {Aggregate(doCOUNTALL, "", "N"), Aggregate(doSUM, "C", "S")});
  Whole->Execute(true, nullptr);
  EXPECT_EQ(aotest::Rows(*Whole), std::vector<std::string>{"0|<null>"});
}

TEST_F(Grouping, EveryCountOfAllRowsIsFilled) {
  // Two equal aggregates in one select list must each receive their value, not just the first of
  // them.
  auto G = Group(*Sales, {}, {Aggregate(doCOUNTALL, "", "N1"), Aggregate(doCOUNTALL, "", "N2")});
  G->Execute(true, nullptr);
  EXPECT_EQ(aotest::Rows(*G), std::vector<std::string>{"7|7"});
}

TEST_F(Grouping, DistinctRemovesRepeatedGroupRows) {
  for (const bool Distinct : {false, true}) {
    // Grouping by A and B makes five groups, but only A is selected, so null and 1 each appear
    // twice. DISTINCT works on these result rows, after grouping, and leaves three.
    auto G = Group(*Sales, {"A", "B"}, {aotest::Column("", "A")}, Distinct);
    G->Execute(true, nullptr);
    const std::vector<std::string> Expected = Distinct ? std::vector<std::string>{"<null>", "1", "2"}
                                                       : std::vector<std::string>{"<null>", "<null>", "1", "1", "2"};
    EXPECT_EQ(aotest::Rows(*G), Expected);
  }
}

TEST_F(Grouping, HavingTestsEachGroup) {
  auto G = Group(*Sales, {"A"}, {aotest::Column("", "A"), Aggregate(doSUM, "C", "S")});
  // The condition has its own SUM node, separate from the one in the select list, and it too must
  // be computed for each group.
  auto Sum = std::make_unique<TVDRExprNodeAggregated>(doSUM, std::make_unique<TVDRExprNodeField>(nullptr, "", "C"),
                                                      false);
  auto Limit = std::make_unique<TVDRExprNodeConst>();
  Limit->Value.SetAsInteger(10);
  // The comparison is strict, so the null group with a sum of exactly 10 is dropped while 15 and
  // 11 stay.
  G->SetFilter(std::make_unique<TVDRExpression>(
      std::make_unique<TVDRExprNodeComparison>(doGT, std::move(Sum), std::move(Limit), true, false, false)));
  G->Execute(true, nullptr);
  EXPECT_EQ(aotest::Rows(*G), (std::vector<std::string>{"1|15", "2|11"}));
}

TEST_F(Grouping, RefusedSelectLists) {
  struct row {
    std::vector<std::string> GroupBy;
    std::vector<TVDRSelectListItem> Select;
    int32_t Code;
  };
  // The first two lists select a column that is neither grouped nor aggregated, once beside a
  // group column and once with no grouping at all. The third groups by a column the table does not
  // have.
  const std::vector<row> Rows = {
      {{"A"}, {aotest::Column("", "A"), aotest::Column("", "B"), Aggregate(doSUM, "C", "S")}, 10342},
      {{}, {aotest::Column("", "A"), Aggregate(doSUM, "C", "S")}, 10342},
      {{"X"}, {Aggregate(doSUM, "C", "S")}, 20245},
  };
  // Execute is not called: the error must come while the operator is being built or given its
  // result fields.
  for (const row& R : Rows) EXPECT_EQ(sqltest::ErrorOf([&] { Group(*Sales, R.GroupBy, R.Select); }).first, R.Code);
}

TEST_F(Grouping, TopGivesNRowsFromRowM) {
  struct row {
    int64_t N, M;
    std::vector<std::string> Rows;
  };
  // M counts rows from 1, and -1 gives the same rows as 1. With N = 2 and M = 2 the first of the
  // three groups is skipped and the next two are returned. A start past the last row, or N = 0,
  // gives no rows and no error.
  const std::vector<row> Rows = {
      {2, -1, {"<null>|10", "1|15"}},
      {2, 1, {"<null>|10", "1|15"}},
      {2, 2, {"1|15", "2|11"}},
      {1, 3, {"2|11"}},
      {5, 3, {"2|11"}},
      {2, 4, {}},
      {0, 1, {}},
  };
  for (const row& R : Rows) {
    auto G = Group(*Sales, {"A"}, {aotest::Column("", "A"), Aggregate(doSUM, "C", "S")});
    TVDRAOSQLTopRowCount Top(std::move(G));
    // The start row comes first and the count second, the reverse of the order in the struct
    // above.
    Top.SetTopRowCount(R.M, R.N);
    Top.Execute(true, nullptr);
    EXPECT_EQ(aotest::Rows(Top), R.Rows) << "TOP " << R.N << ", " << R.M;
  }
  // Over a stored table streamed directly, in its stored order.
  auto Stored = aotest::Table({"C"}, {{10}, {5}, {7}, {6}, {1}});
  auto Table = std::make_unique<TVDRAOTable>("T", "", *Stored);
  // The Group helper is not used here, so the table operator needs its result fields set directly.
  Table->SetResultFields({aotest::Column("", "C")}, false);
  TVDRAOSQLTopRowCount Top(std::move(Table));
  // Starts at row 3 and takes two: from 10, 5, 7, 6, 1 that leaves 7 and 6.
  Top.SetTopRowCount(3, 2);
  Top.Execute(true, nullptr);
  EXPECT_EQ(aotest::Rows(Top), (std::vector<std::string>{"7", "6"}));
}

}  // namespace
