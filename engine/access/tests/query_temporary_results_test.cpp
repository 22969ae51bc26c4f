// Results of grouping, DISTINCT and ORDER BY that pass the memory share of
// the temporary database move into its tables, with an index for the order
// and a unique one for DISTINCT, and still give the rows, in the order,
// that a result held in memory gives.

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/access/VDRSession.h"
#include "engine/access/tests/engine_database.h"
#include "engine/storage/database/VDRTemporaryDatabaseData.h"

namespace {

using Lines = std::vector<std::string>;

TVDRTemporaryDatabaseData& temporary_database() {
  std::lock_guard guard(DBDataList().lock());
  for (const auto& data : DBDataList().items())
    if (auto* temporary = dynamic_cast<TVDRTemporaryDatabaseData*>(data.get())) return *temporary;
  throw std::logic_error("no temporary database");
}

// Case pairs, accents and nulls, so that the order of texts and the keys
// of DISTINCT depend on how values compare.
const std::optional<std::string> kNames[] = {"Müller", "mueller", "Muller", "MÜLLER", std::nullopt, "Abc",
                                             "abc",    "ab",      "Straße", "Strasse", "Zz",         "zeta"};
constexpr int kRows = 1500;

class TemporaryResults : public SqlDatabase {
 protected:
  void SetUp() override {
    EngineDatabase::SetUp();
    t_ = Name("T");
    u_ = Name("U");
    Run("CREATE TABLE " + t_ + " (Nr INTEGER, Gruppe VARCHAR(10), Name VARCHAR(20), Betrag DOUBLE, Datum DATE)");
    Run("CREATE TABLE " + u_ + " (Gruppe VARCHAR(10), Titel VARCHAR(20))");
    std::string rows;
    for (int i = 0; i < kRows; ++i) {
      const auto& name = kNames[(i * 7) % std::size(kNames)];
      const std::string group = i % 13 == 0 ? "NULL" : "'G" + std::to_string((i * 5) % 17) + "'";
      const std::string amount = i % 11 == 0 ? "NULL" : std::to_string((i * 37) % 101) + ".25";
      rows += (rows.empty() ? "" : ", ") + std::string("(") + std::to_string(i) + ", " + group + ", " +
              (name ? "'" + *name + "'" : "NULL") + ", " + amount + ", '2024-0" + std::to_string(1 + i % 9) + "-1" +
              std::to_string(i % 10) + "')";
    }
    Run("INSERT INTO " + t_ + " VALUES " + rows);
    Run("INSERT INTO " + u_ + " VALUES ('G1', 'eins'), ('G2', 'zwei'), ('G3', 'drei'), (NULL, 'leer')");
  }
  void TearDown() override {
    temporary_database().FMemoryShare = -1;
    EngineDatabase::TearDown();
  }
  // The rows of the query, and how many objects the temporary database
  // made for it: a result that moves into a table there makes more.
  struct run {
    Lines rows;
    int32_t objects;
  };
  run SelectWithShare(const std::string& Sql, int64_t Share) {
    TVDRTemporaryDatabaseData& temporary = temporary_database();
    temporary.FMemoryShare = Share;
    const int32_t before = temporary.FLastObjectID;
    Lines rows = Select(Sql);
    temporary.FMemoryShare = -1;
    return {rows, temporary.FLastObjectID - before};
  }

  std::string t_, u_;
};

TEST_P(TemporaryResults, ResultsAboveTheMemoryShareGiveTheRowsOfResultsInMemory) {
  struct Case {
    const char* what;
    std::string sql;
  };
  const std::string t = t_, u = u_;
  const Case cases[] = {
      {"group", "SELECT Gruppe, COUNT(*), SUM(Betrag), MIN(Name), MAX(Datum) FROM " + t + " GROUP BY Gruppe"},
      {"group by two columns, ordered by the aggregate",
       "SELECT Name, Gruppe, COUNT(*) AS N FROM " + t + " GROUP BY Name, Gruppe ORDER BY N DESC"},
      {"distinct computed", "SELECT DISTINCT Name, Nr / 100 AS H FROM " + t},
      {"distinct over a join", "SELECT DISTINCT " + t + ".Gruppe, Titel, Name FROM " + t + ", " + u + " WHERE " + t +
                                   ".Gruppe = " + u + ".Gruppe"},
      {"order with ties", "SELECT Nr, Name, Nr * 2 AS D FROM " + t + " ORDER BY Name"},
      {"order descending over two keys", "SELECT Nr, Name, Betrag, Nr + 1 AS N FROM " + t + " ORDER BY Betrag DESC, Name"},
      {"order of a join", "SELECT Nr, Titel FROM " + t + ", " + u + " WHERE " + t + ".Gruppe = " + u +
                              ".Gruppe ORDER BY Titel DESC, Nr"},
      {"distinct with order", "SELECT DISTINCT Name, Datum, Nr - Nr AS Z FROM " + t + " ORDER BY Datum DESC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const run in_memory = SelectWithShare(c.sql, -1);
    const run spilled = SelectWithShare(c.sql, 2048);
    EXPECT_GT(spilled.objects, in_memory.objects);
    EXPECT_FALSE(in_memory.rows.empty());
    EXPECT_EQ(spilled.rows, in_memory.rows);
  }
}

// Every distinct value once, also when its repeats are far apart and the
// first of them went to the table before the others came.
TEST_P(TemporaryResults, DistinctKeepsOneRowPerKeyAcrossTheMove) {
  const std::string sql = "SELECT DISTINCT Name, Nr - Nr AS Z FROM " + t_;
  const run spilled = SelectWithShare(sql, 512);
  EXPECT_GT(spilled.objects, SelectWithShare(sql, -1).objects);
  EXPECT_EQ(spilled.rows.size(), std::size(kNames));
}

// A share of nothing moves every result at its first row: an empty result
// and one row stay right.
TEST_P(TemporaryResults, EmptyAndSingleRowResults) {
  for (const auto& [sql, expected] : std::vector<std::pair<std::string, Lines>>{
           {"SELECT Gruppe, COUNT(*) FROM " + t_ + " WHERE Nr < 0 GROUP BY Gruppe", {}},
           {"SELECT DISTINCT Nr * 0 AS Z FROM " + t_, {"0"}},
           {"SELECT Nr, Nr + 1 AS N FROM " + t_ + " WHERE Nr = 7 ORDER BY N DESC", {"7|8"}}}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(SelectWithShare(sql, 0).rows, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, TemporaryResults, testing::Values(false), engine_name);

}  // namespace
