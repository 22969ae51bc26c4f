// An operator's result stays in memory up to its memory share and moves
// into a table of the temporary database beyond it; the table here is a
// stand-in that keeps the rows it is given and checks its unique key.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/ops/VDROperatorResult.h"
#include "engine/sql/tests/sql_test_support.h"

namespace {

std::vector<TVDRVariant> Copy(const std::vector<TVDRVariant>& Values, const std::vector<int32_t>& Columns) {
  std::vector<TVDRVariant> Copied(Columns.size());
  for (size_t k = 0; k < Columns.size(); ++k) Copied[k].Assign(Values[Columns[k]], true);
  return Copied;
}

class stand_in_table final : public vdr::temporary_result {
 public:
  stand_in_table(std::vector<vdr::ao_table::column> Columns, std::vector<int32_t> UniqueKey)
      : FRows(std::move(Columns)), FUniqueKey(std::move(UniqueKey)) {}
  bool Append(const std::vector<TVDRVariant>& Row) override {
    if (!FUniqueKey.empty()) {
      std::vector<TVDRVariant> Key = Copy(Row, FUniqueKey);
      for (const auto& Seen : FKeys)
        if (vdr::compare_rows(Seen, Key) == 0) return false;
      FKeys.push_back(std::move(Key));
    }
    std::vector<int32_t> All(Row.size());
    for (size_t k = 0; k < All.size(); ++k) All[k] = static_cast<int32_t>(k);
    FRows.Append(Copy(Row, All));
    return true;
  }
  vdr::ao_table& Rows() override { return FRows; }

  vdr::memory_result FRows;

 private:
  std::vector<int32_t> FUniqueKey;
  std::vector<std::vector<TVDRVariant>> FKeys;
};

class stand_in_database final : public vdr::temporary_tables {
 public:
  explicit stand_in_database(int64_t Share) : FShare(Share) {}
  int64_t MemoryShare() override { return FShare; }
  std::unique_ptr<vdr::temporary_result> CreateResult(const std::vector<vdr::ao_table::column>& Columns,
                                                      const std::vector<int32_t>& UniqueKey) override {
    for (const auto& C : Columns) Names.push_back(C.Name);
    auto Table = std::make_unique<stand_in_table>(Columns, UniqueKey);
    Made = Table.get();
    return Table;
  }

  std::vector<std::string> Names;
  stand_in_table* Made = nullptr;

 private:
  int64_t FShare;
};

// Two columns named alike, as operators may hold them.
std::vector<vdr::ao_table::column> Columns() { return {{"Nr", aftInteger, 0}, {"Name", aftString, 10}, {"nr", aftInteger, 0}}; }

std::vector<TVDRVariant> Row(int32_t Nr, const std::string& Name, int32_t Second) {
  std::vector<TVDRVariant> Values(3);
  Values[0].SetAsInteger(Nr);
  Values[1].SetAsAnsiString(Name);
  Values[2].SetAsInteger(Second);
  return Values;
}

std::vector<std::string> Walk(vdr::ao_table& Rows) {
  std::vector<std::string> Seen;
  for (Rows.First(); !Rows.Eof(); Rows.Next()) {
    std::string Line;
    for (int32_t k = 0; k < Rows.FieldCount(); ++k) {
      TVDRVariant V;
      Rows.GetFieldValue(k, V);
      Line += (k ? "|" : "") + sqltest::Text(V);
    }
    Seen.push_back(Line);
  }
  return Seen;
}

TEST(OperatorResult, StaysInMemoryWithinTheShareAndMovesBeyondItKeepingTheRowOrder) {
  struct Case {
    int64_t share;
    bool moved;
  };
  for (const Case c : {Case{1 << 20, false}, Case{600, true}, Case{0, true}}) {
    SCOPED_TRACE(c.share);
    stand_in_database Database(c.share);
    vdr::operator_result Result(Columns(), {}, &Database);
    for (int32_t i = 0; i < 6; ++i) ASSERT_TRUE(Result.Append(Row(i % 3, "N" + std::to_string(5 - i), i)));
    EXPECT_EQ(Database.Made != nullptr, c.moved);
    EXPECT_EQ(Result.RecordCount(), 6);
    EXPECT_EQ(Walk(Result), (std::vector<std::string>{"0|N5|0", "1|N4|1", "2|N3|2", "0|N2|3", "1|N1|4", "2|N0|5"}));
    if (c.moved) {
      EXPECT_EQ(Database.Names, (std::vector<std::string>{"Nr", "Name", "nr_1"}));
      EXPECT_EQ(Walk(Database.Made->FRows).size(), 6u);
    }
  }
}

// A row whose key came before is dropped, whether the first one is still
// in memory or went to the table already.
TEST(OperatorResult, TheUniqueKeyHoldsAcrossTheMove) {
  stand_in_database Database(700);
  vdr::operator_result Result(Columns(), {0}, &Database);
  std::vector<bool> Kept;
  for (const int32_t Nr : {1, 2, 1, 3, 4, 5, 2, 6, 1, 7, 3})
    Kept.push_back(Result.Append(Row(Nr, "x", Nr)));
  ASSERT_NE(Database.Made, nullptr);
  EXPECT_EQ(Kept, (std::vector<bool>{true, true, false, true, true, true, false, true, false, true, false}));
  EXPECT_EQ(Result.RecordCount(), 7);
}

// An order names the columns as the operator does: a name two columns share
// stands for the first, in memory and in the table alike.
TEST(OperatorResult, AnOrderByANameTwoColumnsShareSortsByTheFirst) {
  for (const int64_t Share : {int64_t{1} << 20, int64_t{0}}) {
    SCOPED_TRACE(Share);
    stand_in_database Database(Share);
    vdr::operator_result Result(Columns(), {}, &Database);
    Result.Append(Row(2, "b", 1));
    Result.Append(Row(1, "a", 3));
    Result.Append(Row(3, "c", 2));
    if (Share == 0) {
      EXPECT_THROW(Result.SetOrder({"Fehlt"}, {false}), EVDRException);
    }
    Result.SetOrder({"NR"}, {true});
    EXPECT_EQ(Walk(Result), (std::vector<std::string>{"3|c|2", "2|b|1", "1|a|3"}));
  }
}

}  // namespace
