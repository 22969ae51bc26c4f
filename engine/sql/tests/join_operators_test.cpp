// Joins of two stored tables: merge over the join columns, nested loops
// without them, the outer kinds padding with nulls, and conjuncts settling
// on the operators that can test them.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <iterator>
#include <vector>

#include "engine/sql/expr/VDRExprPlanning.h"
#include "engine/sql/ops/VDRAOJoin.h"
#include "engine/sql/tests/ao_test_support.h"

namespace {

using aotest::cell;

// Join and group keys order as their values, whatever way the values are
// compared: signs, both ends of a type, dates, nulls first, two integer
// types.
TEST(JoinKeys, CompareAsTheirValues) {
  using setter = std::function<void(TVDRVariant&)>;
  const auto integer = [](int32_t v) { return setter([v](TVDRVariant& x) { x.SetAsInteger(v); }); };
  const auto large = [](int64_t v) { return setter([v](TVDRVariant& x) { x.SetAsInt64(v); }); };
  const auto date = [](int32_t v) {
    return setter([v](TVDRVariant& x) { x.SetData(&v, sizeof v, bftDate, true); });
  };
  const setter null = [](TVDRVariant& x) { x.SetNull(bftSignedInt32); };
  struct Case {
    setter A, B;
    int Order;
  };
  const Case cases[] = {
      {integer(-5), integer(3), -1},
      {integer(3), integer(-5), 1},
      {integer(7), integer(7), 0},
      {integer(INT32_MIN), integer(INT32_MAX), -1},
      {large(INT64_MAX), large(-1), 1},
      {large(1LL << 40), large(1LL << 40), 0},
      {date(738000), date(737999), 1},
      {integer(-1), large(-1), 0},
      {integer(2), large(1LL << 40), -1},
      {null, integer(-7), -1},
      {null, null, 0},
  };
  const vdr::compared_columns Compared{10328, {"A"}, {"B"}};
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    std::vector<TVDRVariant> A(1), B(1);
    cases[k].A(A[0]);
    cases[k].B(B[0]);
    EXPECT_EQ(Compared.Compare(A, B), cases[k].Order);
    EXPECT_EQ(Compared.Compare(B, A), -cases[k].Order);
    EXPECT_EQ(vdr::compare_keys(A, B), cases[k].Order);
  }
}

class Joins : public testing::Test {
 protected:
  std::unique_ptr<TVDRAOJoin> Join(TVDRJoinType Type, bool Keyed, std::unique_ptr<TVDRExpression> On = nullptr) {
    auto Left = std::make_unique<TVDRAOTable>("L", "", *LeftTable);
    auto Right = std::make_unique<TVDRAOTable>("R", "", *RightTable);
    const TVDRFields Keys1 = aotest::Fields({aotest::Column("L", "ID")});
    const TVDRFields Keys2 = aotest::Fields({aotest::Column("R", "ID")});
    auto J = std::make_unique<TVDRAOJoin>(std::move(Left), std::move(Right), Type, false, Keyed ? &Keys1 : nullptr,
                                          Keyed ? &Keys2 : nullptr, std::move(On));
    J->SetResultFields({}, false);
    return J;
  }

  // A key join of SMALL and BIG on ID, SMALL on the side the case says; the
  // rows sorted.
  struct key_join_case {
    TVDRJoinType Type;
    bool SmallOnLeft;
    const char* On;
    std::vector<std::string> Rows;
  };
  static std::vector<std::string> KeyJoinRows(const key_join_case& R, const std::vector<std::vector<cell>>& SmallRows,
                                              const std::vector<std::vector<cell>>& BigRows) {
    auto Small = aotest::Table({"ID", "A"}, SmallRows);
    auto Big = aotest::Table({"ID", "B"}, BigRows);
    auto SmallAO = std::make_unique<TVDRAOTable>("SMALL", "", *Small);
    auto BigAO = std::make_unique<TVDRAOTable>("BIG", "", *Big);
    const TVDRFields Keys1 = aotest::Fields({aotest::Column(R.SmallOnLeft ? "SMALL" : "BIG", "ID")});
    const TVDRFields Keys2 = aotest::Fields({aotest::Column(R.SmallOnLeft ? "BIG" : "SMALL", "ID")});
    TVDRAOJoin J(R.SmallOnLeft ? std::move(SmallAO) : std::move(BigAO),
                 R.SmallOnLeft ? std::move(BigAO) : std::move(SmallAO), R.Type, false, &Keys1, &Keys2,
                 R.On ? aotest::Condition(R.On) : nullptr);
    J.SetResultFields({}, false);
    J.Execute(true, nullptr);
    return aotest::Sorted(aotest::Rows(J));
  }

  // Key 1 twice on the left and three times on the right; nulls on both sides.
  std::unique_ptr<vdr::memory_result> LeftTable = aotest::Table(
      {"ID", "A"}, {{1, cell("l1")}, {cell(), cell("lnull")}, {3, cell("l3")}, {1, cell("l1b")}, {2, cell("l2")}});
  std::unique_ptr<vdr::memory_result> RightTable = aotest::Table(
      {"ID", "B"},
      {{4, cell("r4")}, {1, cell("r1")}, {1, cell("r1b")}, {cell(), cell("rnull")}, {2, cell("r2")}, {1, cell("r1c")}});
};

// The columns of a table operator answer to its alias, or to its name when
// it has none, as written: the operators above prune their search for a
// qualified name by these lists, whichever statement made one before.
TEST_F(Joins, TableColumnsAnswerToTheirOwnQualifier) {
  struct qualifier_case {
    const char* Name;
    const char* Alias;
    std::vector<std::string> Expected;
  };
  const std::vector<qualifier_case> Cases = {{"L", "a", {"a"}}, {"L", "b", {"b"}}, {"L", "", {"L"}},
                                             {"R", "", {"R"}},  {"L", "a", {"a"}}, {"L", "A", {"A"}}};
  for (const qualifier_case& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + " " + C.Alias);
    const TVDRAOTable Table(C.Name, C.Alias, *LeftTable);
    for (int32_t k = 0; k < Table.FieldCount(); ++k) {
      ASSERT_TRUE(Table.Link(k).ChainQualifiers);
      EXPECT_EQ(*Table.Link(k).ChainQualifiers, C.Expected);
    }
  }
}

TEST_F(Joins, KindsOfJoinOverKeyColumns) {
  const std::vector<std::string> Matched = {"1|l1|1|r1",   "1|l1|1|r1b",  "1|l1|1|r1c", "1|l1b|1|r1",
                                            "1|l1b|1|r1b", "1|l1b|1|r1c", "2|l2|2|r2"};
  const auto With = [&](std::vector<std::string> Extra) {
    Extra.insert(Extra.end(), Matched.begin(), Matched.end());
    return aotest::Sorted(Extra);
  };
  struct row {
    TVDRJoinType Type;
    std::vector<std::string> Rows;
  };
  for (const row& R : {row{ajtInner, With({})},
                       row{ajtLeftOuter, With({"<null>|lnull|<null>|<null>", "3|l3|<null>|<null>"})},
                       row{ajtRightOuter, With({"<null>|<null>|<null>|rnull", "<null>|<null>|4|r4"})},
                       row{ajtFullOuter, With({"<null>|lnull|<null>|<null>", "3|l3|<null>|<null>",
                                               "<null>|<null>|<null>|rnull", "<null>|<null>|4|r4"})}}) {
    auto J = Join(R.Type, true);
    J->Execute(true, nullptr);
    EXPECT_EQ(aotest::Sorted(aotest::Rows(*J)), R.Rows) << int(R.Type);
  }
}

TEST_F(Joins, RepeatedNamesOfTheSecondTableGetASuffix) {
  auto J = Join(ajtInner, true);
  EXPECT_EQ(J->ResultColumnNames(), (std::vector<std::string>{"ID", "A", "ID_1", "B"}));
}

TEST_F(Joins, WithoutKeysEveryRowMeetsEveryRow) {
  auto Cross = Join(ajtInner, false);
  EXPECT_TRUE(Cross->IsCross());
  Cross->LeftAO()->Execute(false, nullptr);
  Cross->RightAO()->Execute(false, nullptr);
  EXPECT_EQ(Cross->GetRecordCount(), 30);
  Cross->Execute(true, nullptr);
  EXPECT_EQ(aotest::Rows(*Cross).size(), 30u);

  // Only a non-equality in ON: nested loops, each unmatched left row once.
  auto Left = Join(ajtLeftOuter, false, aotest::Condition("L.ID > R.ID"));
  Left->Execute(true, nullptr);
  const std::vector<std::string> Rows = aotest::Rows(*Left);
  EXPECT_EQ(std::count(Rows.begin(), Rows.end(), "<null>|lnull|<null>|<null>"), 1);
  EXPECT_EQ(std::count(Rows.begin(), Rows.end(), "1|l1|<null>|<null>"), 1);
  EXPECT_EQ(std::count(Rows.begin(), Rows.end(), "3|l3|2|r2"), 1);
  EXPECT_EQ(Rows.size(), 3u + 3u + 4u);  // l1, lnull, l1b padded; l2 with three ones; l3 with three ones and 2
}

TEST_F(Joins, RightJoinMirrorsLeftJoin) {
  auto Right = Join(ajtRightOuter, true);
  Right->Execute(true, nullptr);
  auto Mirrored = std::make_unique<TVDRAOJoin>(
      std::make_unique<TVDRAOTable>("R", "", *RightTable), std::make_unique<TVDRAOTable>("L", "", *LeftTable),
      ajtLeftOuter, false, &static_cast<const TVDRFields&>(aotest::Fields({aotest::Column("R", "ID")})),
      &static_cast<const TVDRFields&>(aotest::Fields({aotest::Column("L", "ID")})), nullptr);
  Mirrored->SetResultFields({aotest::Column("L", "ID"), aotest::Column("L", "A"), aotest::Column("R", "ID"),
                             aotest::Column("R", "B")},
                            false);
  Mirrored->Execute(true, nullptr);
  EXPECT_EQ(aotest::Sorted(aotest::Rows(*Right)), aotest::Sorted(aotest::Rows(*Mirrored)));
}

TEST_F(Joins, RefusedPairs) {
  const TVDRFields Same1 = aotest::Fields({aotest::Column("L", "ID")});
  const TVDRFields Same2 = aotest::Fields({aotest::Column("L", "A")});
  const TVDRFields Missing = aotest::Fields({aotest::Column("R", "NOPE")});
  const TVDRFields Two = aotest::Fields({aotest::Column("R", "ID"), aotest::Column("R", "B")});
  struct row {
    const TVDRFields* Fields1;
    const TVDRFields* Fields2;
    int32_t Code;
  };
  for (const row& R : {row{&Same1, &Same2, 10334}, row{&Same1, &Missing, 10332}, row{&Same1, &Two, 10330}}) {
    EXPECT_EQ(sqltest::ErrorOf([&] {
                TVDRAOJoin(std::make_unique<TVDRAOTable>("L", "", *LeftTable),
                           std::make_unique<TVDRAOTable>("R", "", *RightTable), ajtInner, false, R.Fields1, R.Fields2,
                           nullptr);
              }).first,
              R.Code);
  }
}

TEST_F(Joins, ConjunctsSettleOnTheLowestOperatorThatCanTestThem) {
  struct row {
    TVDRJoinType Type;
    const char* Where;
    std::string OnLeft, OnRight, OnJoin, Left;
  };
  // Operator names of the filter roots, "" for none.
  const auto RootOf = [](const TVDRAO* AO) {
    return AO->FilterExpr() && AO->FilterExpr()->Root() ? GetOperatorName(AO->FilterExpr()->Root()->Operator)
                                                        : std::string();
  };
  for (const row& R : {row{ajtInner, "L.A = 'l1' AND R.B > 'r1'", "=", ">", "", ""},
                       row{ajtInner, "L.A = 'l1' AND L.ID < R.ID", "=", "", "<", ""},
                       row{ajtLeftOuter, "R.B = 'r1'", "", "", "=", ""},
                       row{ajtInner, "ID = 1", "", "", "", "="}}) {
    auto J = Join(R.Type, true);
    auto Where = aotest::Condition(R.Where);
    ApplyFilterParts(*Where, *J, nullptr, true);
    EXPECT_EQ(RootOf(J->LeftAO()), R.OnLeft) << R.Where;
    EXPECT_EQ(RootOf(J->RightAO()), R.OnRight) << R.Where;
    EXPECT_EQ(RootOf(J.get()), R.OnJoin) << R.Where;
    EXPECT_EQ(Where->Root() ? GetOperatorName(Where->Root()->Operator) : std::string(), R.Left) << R.Where;
  }
  // The pushed conditions hold in the rows.
  auto J = Join(ajtInner, true);
  auto Where = aotest::Condition("L.A = 'l1' AND R.B > 'r1'");
  ApplyFilterParts(*Where, *J, nullptr, true);
  J->Execute(true, nullptr);
  EXPECT_EQ(aotest::Sorted(aotest::Rows(*J)), (std::vector<std::string>{"1|l1|1|r1b", "1|l1|1|r1c"}));
}

// A table four times larger than the other operand is not read whole: each
// key of the small one is looked up in it. The rows are those of the merge.
TEST_F(Joins, KeysOfASmallOperandAreLookedUpInALargeTable) {
  std::vector<std::vector<cell>> BigRows = {{cell(), cell("bnull")}};
  for (int k = 0; k < 30; ++k) BigRows.push_back({k % 10, cell("b" + std::to_string(k))});
  using row = key_join_case;
  const std::vector<std::string> Pairs = {"1|s1|1|b1",  "1|s1|1|b11",  "1|s1|1|b21",
                                          "1|s1b|1|b1", "1|s1b|1|b11", "1|s1b|1|b21"};
  const std::vector<std::string> Mirrored = {"1|b1|1|s1",  "1|b11|1|s1",  "1|b21|1|s1",
                                             "1|b1|1|s1b", "1|b11|1|s1b", "1|b21|1|s1b"};
  const auto With = [](std::vector<std::string> Rows, const std::vector<std::string>& Extra) {
    Rows.insert(Rows.end(), Extra.begin(), Extra.end());
    return aotest::Sorted(Rows);
  };
  for (const row& R :
       {row{ajtInner, true, nullptr, aotest::Sorted(Pairs)}, row{ajtInner, false, nullptr, aotest::Sorted(Mirrored)},
        row{ajtLeftOuter, true, nullptr, With(Pairs, {"<null>|snull|<null>|<null>", "12|s12|<null>|<null>"})},
        row{ajtRightOuter, false, nullptr, With(Mirrored, {"<null>|<null>|<null>|snull", "<null>|<null>|12|s12"})},
        row{ajtLeftOuter,
            true,
            "BIG.B <> 'b11' AND SMALL.A <> 's1b'",
            {"1|s1|1|b1", "1|s1|1|b21", "1|s1b|<null>|<null>", "12|s12|<null>|<null>", "<null>|snull|<null>|<null>"}}}) {
    SCOPED_TRACE(std::to_string(R.Type) + (R.SmallOnLeft ? " small left " : " small right ") + (R.On ? R.On : ""));
    EXPECT_EQ(KeyJoinRows(R, {{1, cell("s1")}, {cell(), cell("snull")}, {12, cell("s12")}, {1, cell("s1b")}}, BigRows),
              aotest::Sorted(R.Rows));
  }
}

// Two operands of like size are merged: each left row of a repeated key
// pairs with the whole run of that key again, also right after a key that
// found no run, and a refused pair leaves only its own left row unmatched.
// The rows are those of every pair of equal non-null keys the condition
// accepts, worked out here pair by pair.
TEST_F(Joins, RepeatedKeysPairWithTheirWholeRunWhenMerged) {
  const std::vector<int32_t> SmallKeys = {1, 1, 1, 2, 2, 4, 5, 5, 7, 7, 9};
  const std::vector<int32_t> BigKeys = {0, 1, 1, 3, 5, 5, 5, 7, 8, 9, 9};
  std::vector<std::vector<cell>> SmallRows, BigRows;
  for (size_t k = 0; k < SmallKeys.size(); ++k) SmallRows.push_back({SmallKeys[k], cell("s" + std::to_string(k))});
  for (size_t k = 0; k < BigKeys.size(); ++k) BigRows.push_back({BigKeys[k], cell("b" + std::to_string(k))});
  SmallRows.push_back({cell(), cell("snull")});
  BigRows.push_back({cell(), cell("bnull")});
  struct on_case {
    const char* On;
    std::function<bool(size_t Small, size_t Big)> Accepts;
  };
  const std::vector<on_case> Ons = {
      {nullptr, [](size_t, size_t) { return true; }},
      {"SMALL.A <> 's1' AND BIG.B <> 'b5'", [](size_t Small, size_t Big) { return Small != 1 && Big != 5; }}};
  for (const TVDRJoinType Type : {ajtInner, ajtLeftOuter, ajtRightOuter, ajtFullOuter}) {
    for (const on_case& On : Ons) {
      const bool KeepSmall = Type == ajtLeftOuter || Type == ajtFullOuter;
      const bool KeepBig = Type == ajtRightOuter || Type == ajtFullOuter;
      std::vector<std::string> Expected;
      std::vector<bool> BigMatched(BigKeys.size(), false);
      for (size_t s = 0; s < SmallKeys.size(); ++s) {
        const std::string Small = std::to_string(SmallKeys[s]) + "|s" + std::to_string(s);
        bool Matched = false;
        for (size_t b = 0; b < BigKeys.size(); ++b) {
          if (SmallKeys[s] != BigKeys[b] || !On.Accepts(s, b)) continue;
          Expected.push_back(Small + "|" + std::to_string(BigKeys[b]) + "|b" + std::to_string(b));
          Matched = true;
          BigMatched[b] = true;
        }
        if (KeepSmall && !Matched) Expected.push_back(Small + "|<null>|<null>");
      }
      if (KeepSmall) Expected.push_back("<null>|snull|<null>|<null>");
      for (size_t b = 0; KeepBig && b < BigKeys.size(); ++b)
        if (!BigMatched[b]) Expected.push_back("<null>|<null>|" + std::to_string(BigKeys[b]) + "|b" + std::to_string(b));
      if (KeepBig) Expected.push_back("<null>|<null>|<null>|bnull");
      SCOPED_TRACE(std::to_string(Type) + " " + (On.On ? On.On : ""));
      EXPECT_EQ(KeyJoinRows({Type, true, On.On, {}}, SmallRows, BigRows), aotest::Sorted(Expected));
    }
  }
}

// Consecutive pairs that share a row of one side leave that side where it
// is; a pair whose row building the pairs moved away from (a key looked up
// after the last pair was tested) is shown on its own row again.
TEST_F(Joins, PairsSharingARowShowEachPairsOwnValues) {
  std::vector<std::vector<cell>> BigRows;
  for (int k = 1; k <= 20; ++k) BigRows.push_back({k, cell("b" + std::to_string(k))});
  using row = key_join_case;
  // s99 finds nothing: its look-up leaves the big side past its last row.
  const std::string None = "99|s99|<null>|<null>";
  for (const row& R :
       {row{ajtInner, true, nullptr, {"1|s1|1|b1", "1|s1b|1|b1", "12|s12|12|b12"}},
        row{ajtInner, false, nullptr, {"1|b1|1|s1", "1|b1|1|s1b", "12|b12|12|s12"}},
        row{ajtLeftOuter, true, "BIG.B = 'b1'", {"1|s1|1|b1", "1|s1b|1|b1", "12|s12|<null>|<null>", None}},
        row{ajtLeftOuter, true, "BIG.B <> 'b1'", {"1|s1|<null>|<null>", "1|s1b|<null>|<null>", "12|s12|12|b12", None}},
        row{ajtLeftOuter, true, "SMALL.A = 's1b'", {"1|s1|<null>|<null>", "1|s1b|1|b1", "12|s12|<null>|<null>", None}}}) {
    SCOPED_TRACE(std::to_string(R.Type) + (R.SmallOnLeft ? " small left " : " small right ") + (R.On ? R.On : ""));
    EXPECT_EQ(KeyJoinRows(R, {{1, cell("s1")}, {1, cell("s1b")}, {12, cell("s12")}, {99, cell("s99")}}, BigRows),
              aotest::Sorted(R.Rows));
  }
}

TEST_F(Joins, OrderOnATableIsServedByTheTableWithoutCopyingRows) {
  TVDRAOTable Table("L", "", *LeftTable);
  Table.SetResultFields({aotest::Column("", "ID"), aotest::Column("", "A")}, false);
  Table.SetIndex({"A"}, {true});
  Table.Execute(true, nullptr);
  EXPECT_FALSE(Table.IsMaterialized());
  EXPECT_EQ(Table.ResultDataset(), LeftTable.get());
  EXPECT_EQ(aotest::Rows(Table),
            (std::vector<std::string>{"<null>|lnull", "3|l3", "2|l2", "1|l1b", "1|l1"}));
}

}  // namespace
