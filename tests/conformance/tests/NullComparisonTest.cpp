// How the dialect compares a column that holds NULLs with a constant: a
// text, wide text or date-time constant orders NULL first (so "<", "<=" and
// "<>" take the NULL rows), a number leaves NULL out of every comparison.
// The rows must not depend on an index, on the database (file or MEMORY),
// or on whether the rows are a stored table or a result held in TEMP.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"

namespace conformance {
namespace {

using Rows = std::vector<std::string>;

enum class Storage { File, Memory };

std::string unique_suffix() {
  static std::atomic<int> counter{0};
  return std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

// A fresh database file, or the in-memory database whose table the test
// drops again.
class NullComparisons : public testing::TestWithParam<Storage> {
 protected:
  void SetUp() override {
    table_ = "NULLCMP_" + unique_suffix();
    if (GetParam() == Storage::Memory) {
      database_name_ = "MEMORY";
      return;
    }
    folder_ = std::filesystem::temp_directory_path() / ("zr_nullcmp_" + unique_suffix());
    std::filesystem::create_directories(folder_);
    database_name_ = "NULLCMP_" + unique_suffix();
    database_ = std::make_unique<TVDRDatabase>();
    database_->SetDatabaseName(database_name_);
    database_->SetDatabaseFileName((folder_ / "nullcmp.vdr").string());
    database_->CreateDatabase();
    database_->Open();
  }

  void TearDown() override {
    if (database_) {
      database_.reset();
      std::filesystem::remove_all(folder_);
      return;
    }
    TVDRTable table;
    table.SetDatabaseName(database_name_);
    table.SetTableName(table_);
    if (table.Exists()) table.DeleteTable();
  }

  int32_t run(const std::string& sql) {
    TVDRQuery query;
    query.SetDatabaseName(database_name_);
    query.SQL().SetText(sql);
    query.ExecSQL();
    return query.RowsAffected();
  }

  void make_table();

  static Rows numbers(TVDRQuery& query) {
    Rows rows;
    for (query.First(); !query.Eof(); query.Next()) rows.push_back(query.FieldByName("Nr").AsString());
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // Nr of the rows the condition takes, as the WHERE of a query on the
  // stored table.
  Rows where(const std::string& condition) {
    TVDRQuery query;
    query.SetDatabaseName(database_name_);
    query.SQL().SetText("SELECT Nr FROM " + table_ + " WHERE " + condition);
    query.Open();
    return numbers(query);
  }

  // The same as a filter on a result the engine copied into TEMP (DISTINCT
  // is never shown live).
  Rows filtered(const std::string& condition) {
    TVDRQuery query;
    query.SetDatabaseName(database_name_);
    query.SQL().SetText("SELECT DISTINCT * FROM " + table_);
    query.Open();
    query.SetFilterText(condition);
    query.SetFiltered(true);
    return numbers(query);
  }

  std::string table_;

 private:
  std::filesystem::path folder_;
  std::unique_ptr<TVDRDatabase> database_;
  std::string database_name_;
};

struct column_type {
  const char* column;  // without the prefix of its copy (below)
  const char* type;
  std::vector<std::string> values;  // literals of rows 1..4, ascending; rows 5 and 6 are NULL
  std::vector<std::string> pivots;  // the constants compared, each meaning the value of row 2
  bool nulls_first;                 // the dialect orders NULL before the constant
};

const column_type kTypes[] = {
    {"D", "DATE", {"'2024-01-10'", "'2024-02-10'", "'2024-03-10'", "'2024-04-10'"},
     {"'2024-02-10'", "DATE '2024-02-10'"}, true},
    {"T", "TIME", {"'08:00:00'", "'09:30:00'", "'10:00:00'", "'23:59:59'"}, {"'09:30:00'", "TIME '09:30:00'"}, true},
    {"S", "TIMESTAMP",
     {"'2024-01-10 08:00:00'", "'2024-01-10 09:00:00'", "'2024-02-01 00:00:00'", "'2025-01-01 12:00:00'"},
     {"'2024-01-10 09:00:00'", "TIMESTAMP '2024-01-10 09:00:00'"}, true},
    {"V", "VARCHAR(10)", {"'Anton'", "'Berta'", "'Cäsar'", "'Dora'"}, {"'Berta'"}, true},
    // The constant holds characters the code page lacks: a wide-string one.
    {"W", "WIDEVARCHAR(10)", {"'Adam'", "'Błażej'", "'Cezary'", "'Dorota'"}, {"'Błażej'"}, true},
    {"I", "INTEGER", {"-5", "0", "3", "400"}, {"0"}, false},
    {"F", "FLOAT", {"-1.5", "0.25", "2.5", "1000.75"}, {"0.25"}, false},
};

struct comparison {
  const char* op;
  const char* mirrored;        // the operator with the constant on the left
  Rows values;                 // Nr of the rows with a value that the comparison takes
  bool takes_nulls;            // whether NULL, sorted first, satisfies it
};

const comparison kComparisons[] = {
    {"=", "=", {"2"}, false},           {"<>", "<>", {"1", "3", "4"}, true}, {"<", ">", {"1"}, true},
    {"<=", ">=", {"1", "2"}, true},     {">", "<", {"3", "4"}, false},       {">=", "<=", {"2", "3", "4"}, false},
};

const Rows kAllRows = {"1", "2", "3", "4", "5", "6"};

Rows expected_rows(const column_type& type, const comparison& c) {
  Rows rows = c.values;
  if (type.nulls_first && c.takes_nulls) rows.insert(rows.end(), {"5", "6"});
  return rows;
}

Rows complement(const Rows& rows) {
  Rows rest;
  std::set_difference(kAllRows.begin(), kAllRows.end(), rows.begin(), rows.end(), std::back_inserter(rest));
  return rest;
}

// Each type three times: without an index (U_), with an ascending (I_) and
// with a descending one (X_); rows 1..4 hold the values, 5 and 6 NULL in
// every column.
struct copy_of_column {
  const char* prefix;
  const char* index;  // nullptr: no index
};

const copy_of_column kCopies[] = {{"U_", nullptr}, {"I_", ""}, {"X_", " DESC"}};

void NullComparisons::make_table() {
  std::string columns = "Nr INTEGER";
  for (const column_type& c : kTypes)
    for (const copy_of_column& copy : kCopies) columns += std::string(", ") + copy.prefix + c.column + " " + c.type;
  run("CREATE TABLE " + table_ + " (" + columns + ")");
  for (const column_type& c : kTypes)
    for (const copy_of_column& copy : kCopies)
      if (copy.index)
        run(std::string("CREATE INDEX ix_") + copy.prefix + c.column + " ON " + table_ + " (" + copy.prefix +
            c.column + copy.index + ")");
  for (int row = 1; row <= 6; ++row) {
    std::string names = "Nr", values = std::to_string(row);
    for (const column_type& c : kTypes) {
      const std::string value = row <= 4 ? c.values[static_cast<size_t>(row - 1)] : "NULL";
      for (const copy_of_column& copy : kCopies) {
        names += std::string(", ") + copy.prefix + c.column;
        values += ", " + value;
      }
    }
    run("INSERT INTO " + table_ + " (" + names + ") VALUES (" + values + ")");
  }
}

TEST_P(NullComparisons, TakeTheRowsTheDialectOrders) {
  make_table();
  for (const column_type& c : kTypes)
    for (const copy_of_column& copy : kCopies)
      for (const comparison& k : kComparisons)
        for (const std::string& pivot : c.pivots) {
          const std::string column = copy.prefix + std::string(c.column);
          const Rows expected = expected_rows(c, k);
          for (const std::string& condition :
               {column + " " + k.op + " " + pivot, pivot + " " + k.mirrored + " " + column}) {
            EXPECT_EQ(where(condition), expected) << condition;
            // A comparison is never NULL itself: its negation takes the rest.
            EXPECT_EQ(where("NOT (" + condition + ")"), complement(expected)) << condition;
            if (!copy.index) {
              EXPECT_EQ(filtered(condition), expected) << condition;
            }
          }
        }
}

// The word NULL and the empty text as constants: "= NULL" and "<> NULL"
// answer as IS NULL and IS NOT NULL do, NULL being equal to NULL and
// lower than every value.
TEST_P(NullComparisons, NullAndEmptyConstantsCompareAsTheLowestValue) {
  make_table();
  struct null_case {
    const char* op;
    Rows rows;
  };
  const null_case cases[] = {
      {"=", {"5", "6"}},           {"<>", {"1", "2", "3", "4"}}, {"<", {}},
      {"<=", {"5", "6"}},          {">", {"1", "2", "3", "4"}},  {">=", kAllRows},
  };
  for (const column_type& c : kTypes)
    for (const copy_of_column& copy : kCopies)
      for (const null_case& k : cases) {
        const std::string condition = copy.prefix + std::string(c.column) + " " + k.op + " NULL";
        EXPECT_EQ(where(condition), k.rows) << condition;
        if (!copy.index) {
          EXPECT_EQ(filtered(condition), k.rows) << condition;
        }
      }
  for (const char* column : {"U_V", "I_V", "X_V", "U_W", "I_W", "X_W"}) {
    EXPECT_EQ(where(std::string(column) + " = ''"), (Rows{"5", "6"})) << column;
    EXPECT_EQ(where(std::string(column) + " <> ''"), (Rows{"1", "2", "3", "4"})) << column;
  }
}

// Changing statements pick their rows as a query does.
TEST_P(NullComparisons, UpdateAndDeleteTakeTheSameRows) {
  make_table();
  EXPECT_EQ(run("UPDATE " + table_ + " SET U_I = 7 WHERE I_V <> 'Berta'"), 5);
  EXPECT_EQ(where("U_I = 7"), (Rows{"1", "3", "4", "5", "6"}));
  EXPECT_EQ(run("DELETE FROM " + table_ + " WHERE U_D < DATE '2024-03-01'"), 4);
  EXPECT_EQ(where("Nr > 0"), (Rows{"3", "4"}));
  EXPECT_EQ(run("DELETE FROM " + table_ + " WHERE I_F < 2.5"), 0);
}

INSTANTIATE_TEST_SUITE_P(Storage, NullComparisons, testing::Values(Storage::File, Storage::Memory),
                         [](const testing::TestParamInfo<Storage>& info) {
                           return info.param == Storage::File ? "File" : "Memory";
                         });

}  // namespace
}  // namespace conformance
