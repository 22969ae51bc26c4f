// An index added to a table that already holds rows (CREATE INDEX, ALTER
// TABLE ... ADD INDEX) beside one of the same columns that the rows were
// inserted into, on a database file (read back after reopening it) and in
// the memory database: both give the same order both ways and in ranges,
// before and after later changes. A unique index over rows that share a key
// is refused and leaves the table without it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "engine/access/tests/engine_database.h"
#include "engine/foundation/testing/NativeError.h"
#include "platform/db/Variant.h"

using engine_test::native_error_of;

namespace {

class AddedIndex : public SqlDatabase {
 protected:
  void SetUp() override {
    SqlDatabase::SetUp();
    table_ = Name("T");
  }

  // Rows First to Last - 1: Nr spread over the range, Kunde of 17 values
  // and null in every tenth row, a memo of a few hundred characters.
  void insert_rows(int First, int Last) {
    std::string values;
    for (int k = First; k < Last; ++k) {
      const int nr = k < kRows ? k * 1237 % kRows : k;
      const std::string kunde = k % 10 == 0 ? "NULL" : std::to_string(k % 17);
      values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(nr) + ", " + kunde + ", '" +
                std::string(200 + k % 300, 'm') + "')";
    }
    Run("INSERT INTO " + table_ + " (Nr, Kunde, Notiz) VALUES " + values);
  }

  void reopen() {
    if (!on_file()) return;
    database_->Close();
    database_->Open();
  }

  // Nr of each row in the order of Index, forward or backward, within a
  // range of its first column when given.
  Lines order(const std::string& Index, bool Forward, std::optional<std::pair<int, int>> Range = std::nullopt) {
    TVDRTable table;
    table.SetDatabaseName(database_name());
    table.SetTableName(table_);
    table.SetIndexName(Index);
    table.Open();
    if (Range) table.SetRange({TVariant(Range->first)}, {TVariant(Range->second)});
    Lines numbers;
    if (Forward)
      for (table.First(); !table.Eof(); table.Next()) numbers.push_back(table.FieldByName("Nr").AsString());
    else
      for (table.Last(); !table.Bof(); table.Prior()) numbers.push_back(table.FieldByName("Nr").AsString());
    return numbers;
  }

  void expect_same_orders() {
    for (const bool forward : {true, false}) {
      SCOPED_TRACE(forward ? "forward" : "backward");
      const Lines all = order("ByKundeBuilt", forward);
      EXPECT_EQ(all.size(), static_cast<size_t>(std::stoi(Select("SELECT COUNT(*) FROM " + table_).front())));
      EXPECT_EQ(all, order("ByKunde", forward));
      EXPECT_EQ(order("ByNrBuilt", forward), order("ByNr", forward));
      // Kunde descends in both: the range runs from 5 down to 3.
      const Lines some = order("ByKundeBuilt", forward, std::make_pair(5, 3));
      EXPECT_FALSE(some.empty());
      EXPECT_EQ(some, order("ByKunde", forward, std::make_pair(5, 3)));
    }
  }

  static constexpr int kRows = 3000;
  std::string table_;
};

TEST_P(AddedIndex, GivesTheOrderOfTheIndexTheRowsWereInsertedInto) {
  Run("CREATE TABLE " + table_ +
      " (Nr INTEGER NOT NULL, Kunde INTEGER, Notiz MEMO, UNIQUE INDEX ByNr (Nr DESC), INDEX ByKunde (Kunde DESC, Nr))");
  for (int k = 0; k < kRows; k += 500) insert_rows(k, k + 500);
  Run("ALTER TABLE " + table_ + " ADD (INDEX ByKundeBuilt (Kunde DESC, Nr))");
  Run("CREATE UNIQUE INDEX ByNrBuilt ON " + table_ + " (Nr DESC)");
  reopen();
  expect_same_orders();

  Run("DELETE FROM " + table_ + " WHERE Nr < 700 OR Kunde = 4");
  insert_rows(kRows, kRows + 400);
  reopen();
  expect_same_orders();
}

TEST_P(AddedIndex, AUniqueIndexOverSharedKeysIsRefusedAndNotKept) {
  Run("CREATE TABLE " + table_ + " (Nr INTEGER NOT NULL, Kunde INTEGER, Notiz MEMO)");
  insert_rows(0, 200);
  EXPECT_EQ(native_error_of([&] { Run("CREATE UNIQUE INDEX ByKunde ON " + table_ + " (Kunde)"); }), 30320);
  EXPECT_EQ(native_error_of([&] { Run("ALTER TABLE " + table_ + " ADD (UNIQUE INDEX ByKunde (Kunde))"); }), 30265);
  reopen();
  TVDRTable table;
  table.SetDatabaseName(database_name());
  table.SetTableName(table_);
  table.UpdateIndexDefs();
  EXPECT_EQ(table.IndexDefs().Count(), 0);
  EXPECT_EQ(Select("SELECT COUNT(*) FROM " + table_), Lines{"200"});
  // The name is free, the rows as they were: the plain index is built.
  Run("CREATE INDEX ByKunde ON " + table_ + " (Kunde)");
  EXPECT_EQ(order("ByKunde", true).size(), 200u);
}

INSTANTIATE_TEST_SUITE_P(Engines, AddedIndex, testing::Bool(), engine_name);

}  // namespace
