// An operator's result stays in memory up to its memory share and moves
// into a table of the temporary database beyond it; the table here is a
// stand-in that keeps the rows it is given and checks its unique key.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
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

// A sort reads numeric keys of one storage type out of the rows before it
// compares them; it must order exactly as comparing the rows' values does,
// ties kept in the order the rows came. Each case fills the first column
// from its own maker (null for a zero draw); the second column is a text
// with case differences, the third a small integer with nulls and the
// fourth numbers the row. Rows come by the few hundred, and by the
// thousand, where integer keys of few values are sorted a byte at a time.
TEST(OperatorResult, ASortOrdersAsComparingTheValuesDoes) {
  using maker = std::function<void(TVDRVariant&, int)>;
  struct Case {
    const char* name;
    maker make;
  };
  const Case Cases[] = {
      {"int8", [](TVDRVariant& V, int n) { V.SetAsShortint(static_cast<int8_t>(n * 37 - 100)); }},
      {"int16", [](TVDRVariant& V, int n) { V.SetAsSmallint(static_cast<int16_t>(n * -1000)); }},
      {"int32", [](TVDRVariant& V, int n) { V.SetAsInteger(n % 3 - 1); }},
      {"int64 beyond 32 bits", [](TVDRVariant& V, int n) { V.SetAsInt64((int64_t{n} << 40) - (int64_t{1} << 42)); }},
      {"int64 at the ends of 32 bits",
       [](TVDRVariant& V, int n) {
         const int64_t Ends[] = {INT32_MIN, int64_t{INT32_MIN} + 1, 0, int64_t{UINT32_MAX} - 1, UINT32_MAX};
         V.SetAsInt64(Ends[n - 1]);
       }},
      {"int64 below 32 bits",
       [](TVDRVariant& V, int n) {
         const int64_t Below[] = {int64_t{INT32_MIN} - 1, INT32_MIN, 0, 5, -7};
         V.SetAsInt64(Below[n - 1]);
       }},
      {"int64 far above 32 bits",
       [](TVDRVariant& V, int n) {
         const int64_t Above[] = {0, int64_t{UINT32_MAX} + 1, int64_t{1} << 34, (int64_t{1} << 34) + 1, -5};
         V.SetAsInt64(Above[n - 1]);
       }},
      {"uint8", [](TVDRVariant& V, int n) { V.SetAsByte(static_cast<uint8_t>(n * 60)); }},
      {"uint16", [](TVDRVariant& V, int n) { V.SetAsWord(static_cast<uint16_t>(n * 20000)); }},
      {"uint32 past the sign bit", [](TVDRVariant& V, int n) { V.SetAsCardinal(0x7FFFFFF0u + 8u * static_cast<uint32_t>(n)); }},
      {"single", [](TVDRVariant& V, int n) { V.SetAsSingle(static_cast<float>(n) * -0.25f); }},
      {"double", [](TVDRVariant& V, int n) { V.SetAsDouble(n == 3 ? -0.0 : n == 4 ? 0.0 : 1e300 / (n - 2.5)); }},
      {"currency", [](TVDRVariant& V, int n) { V.SetAsCurrency(n * 0.01 - 0.02); }},
      {"date", [](TVDRVariant& V, int n) { V.SetAsVDRDate(n % 2 ? 738000 - n : 738000 + n); }},
      {"time", [](TVDRVariant& V, int n) { V.SetAsVDRTime(n * 3600000); }},
      {"integers and reals mixed",
       [](TVDRVariant& V, int n) { n % 2 ? V.SetAsInteger(n) : V.SetAsDouble(n - 2.5); }},
      {"int32 and int64 mixed", [](TVDRVariant& V, int n) { n % 2 ? V.SetAsInteger(-n) : V.SetAsInt64(int64_t{n} << 33); }},
      {"text", [](TVDRVariant& V, int n) { V.SetAsAnsiString(std::string(1, static_cast<char>(n % 2 ? 'a' + n : 'A' + n))); }},
  };
  const std::vector<vdr::ao_table::column> Definition = {
      {"K", aftInteger, 0}, {"T", aftString, 4}, {"G", aftInteger, 0}, {"Nr", aftInteger, 0}};
  // Orders by column numbers: one key, a key and a text, and two or three
  // integer keys (packed with the row number into one number where they fit
  // in 32 bits, else compared from their arrays); the row number alone,
  // whose values differ in more than one byte.
  struct Order {
    std::vector<int32_t> columns;
    std::vector<bool> descending;
  };
  const Order Orders[] = {{{0}, {false}},          {{0}, {true}},           {{0, 1}, {true, false}},
                          {{0, 1}, {false, true}}, {{0, 2}, {false, false}}, {{0, 2}, {true, false}},
                          {{2, 0}, {false, true}}, {{2, 0, 1}, {true, true, false}}, {{0, 2, 3}, {true, false, true}},
                          {{3}, {true}}};
  for (const int32_t RowCount : {300, 2100}) {
    for (const Case& c : Cases) {
      SCOPED_TRACE(std::string(c.name) + ", rows " + std::to_string(RowCount));
      std::mt19937 Random(7);
      std::vector<std::vector<TVDRVariant>> Rows;
      for (int32_t Nr = 0; Nr < RowCount; ++Nr) {
        std::vector<TVDRVariant> Row(4);
        if (const int Draw = static_cast<int>(Random() % 6); Draw > 0) c.make(Row[0], Draw);
        Row[1].SetAsAnsiString(Random() % 2 ? "x" : "X");
        if (const int Group = static_cast<int>(Random() % 4); Group > 0) Row[2].SetAsInteger(Group - 2);
        Row[3].SetAsInteger(Nr);
        Rows.push_back(std::move(Row));
      }
      for (const Order& o : Orders) {
        std::vector<std::string> Names;
        for (const int32_t Column : o.columns) Names.push_back(Definition[Column].Name);
        SCOPED_TRACE(::testing::PrintToString(Names) + ::testing::PrintToString(o.descending));
        std::vector<std::vector<TVDRVariant>> Expected;
        for (const auto& Row : Rows) Expected.push_back(Copy(Row, {0, 1, 2, 3}));
        std::stable_sort(Expected.begin(), Expected.end(), [&](const auto& A, const auto& B) {
          for (size_t k = 0; k < o.columns.size(); ++k) {
            const TVDRCompareResult R = A[o.columns[k]].Compare(B[o.columns[k]], false, false, false);
            if (R != cmprEqual) return (R == cmprLower) != o.descending[k];
          }
          return false;
        });
        vdr::memory_result Result(Definition);
        for (const auto& Row : Rows) Result.Append(Copy(Row, {0, 1, 2, 3}));
        Result.SetOrder(Names, o.descending);
        std::vector<int32_t> Seen;
        for (Result.First(); !Result.Eof(); Result.Next()) {
          TVDRVariant V;
          Result.GetFieldValue(3, V);
          Seen.push_back(V.AsInteger());
        }
        std::vector<int32_t> Want;
        for (const auto& Row : Expected) Want.push_back(Row[3].AsInteger());
        EXPECT_EQ(Seen, Want);
      }
    }
  }
}

// Rows an index found come in the order's sequence or close to it: rows in
// order keep their places, ties included, and one pair out of place
// anywhere, in a first key or only in a later one, is still sorted.
TEST(OperatorResult, RowsCloseToTheirOrderAreSortedAsAnyOthers) {
  const std::vector<vdr::ao_table::column> Definition = {{"D", aftDate, 0}, {"K", aftInteger, 0}, {"Nr", aftInteger, 0}};
  struct Case {
    const char* name;
    std::vector<bool> descending;
    // The pair of neighbours swapped after sorting, none when negative.
    int swapped;
  };
  const Case Cases[] = {
      {"in order", {false, false}, -1},     {"in order, first key down", {true, false}, -1},
      {"in order, second key down", {false, true}, -1}, {"a pair near the end swapped", {false, false}, 297},
      {"first pair swapped", {true, false}, 0},          {"pair of one date swapped", {false, true}, 101},
  };
  std::vector<std::vector<TVDRVariant>> Rows;
  for (int32_t Nr = 0; Nr < 300; ++Nr) {
    std::vector<TVDRVariant> Row(3);
    if (Nr % 17 != 3) Row[0].SetAsVDRDate(738000 + Nr / 7);
    if (Nr % 5 != 1) Row[1].SetAsInteger(Nr % 4);
    Row[2].SetAsInteger(Nr);
    Rows.push_back(std::move(Row));
  }
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    const auto Before = [&](const std::vector<TVDRVariant>& A, const std::vector<TVDRVariant>& B) {
      for (size_t k = 0; k < c.descending.size(); ++k) {
        const TVDRCompareResult R = A[k].Compare(B[k], false, false, false);
        if (R != cmprEqual) return (R == cmprLower) != c.descending[k];
      }
      return false;
    };
    std::vector<std::vector<TVDRVariant>> Given;
    for (const auto& Row : Rows) Given.push_back(Copy(Row, {0, 1, 2}));
    std::stable_sort(Given.begin(), Given.end(), Before);
    if (c.swapped >= 0) {
      std::swap(Given[c.swapped], Given[c.swapped + 1]);
      ASSERT_TRUE(Before(Given[c.swapped + 1], Given[c.swapped]));
    }
    std::vector<std::vector<TVDRVariant>> Expected;
    for (const auto& Row : Given) Expected.push_back(Copy(Row, {0, 1, 2}));
    std::stable_sort(Expected.begin(), Expected.end(), Before);
    vdr::memory_result Result(Definition);
    for (const auto& Row : Given) Result.Append(Copy(Row, {0, 1, 2}));
    Result.SetOrder({"D", "K"}, c.descending);
    std::vector<int32_t> Seen;
    for (Result.First(); !Result.Eof(); Result.Next()) {
      TVDRVariant V;
      Result.GetFieldValue(2, V);
      Seen.push_back(V.AsInteger());
    }
    std::vector<int32_t> Want;
    for (const auto& Row : Expected) Want.push_back(Row[2].AsInteger());
    EXPECT_EQ(Seen, Want);
  }
}

}  // namespace
