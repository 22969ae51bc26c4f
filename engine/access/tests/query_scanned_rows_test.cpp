// The rows of a query straight over one stored table, grouped or not, are
// read from the table's records in one pass when the operator holds no
// condition and no limit of its own. Each query is checked against its twin
// that takes the rows one by one through the operators: a condition with a
// subquery (which the table cannot take) or a HAVING that holds for every
// group.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/access/tests/engine_database.h"

namespace {

class ScannedRows : public SqlDatabase {
 protected:
  void SetUp() override {
    EngineDatabase::SetUp();
    g_ = Name("G");
    Run("CREATE TABLE " + g_ +
        " (Nr INTEGER NOT NULL, K INTEGER, S VARCHAR(10), F DOUBLE, D DATE, Txt VARCHAR(60), PRIMARY KEY (Nr))");
    Run("CREATE INDEX " + g_ + "K ON " + g_ + " (K)");
    Run("CREATE INDEX " + g_ + "D ON " + g_ + " (D)");
    // Keys repeat, some are null; texts differ only in case; some texts are
    // longer than a value holds in place.
    const char* const texts[] = {"a", "A", "b", "B", "c"};
    std::string values;
    for (int nr = 0; nr < 40; ++nr) {
      const std::string k = nr % 9 == 4 ? "NULL" : std::to_string(nr % 5);
      const std::string s = nr % 11 == 3 ? "NULL" : std::string("'") + texts[nr % 5] + "'";
      const std::string f = nr % 7 == 2 ? "NULL" : std::to_string(nr % 13) + ".25";
      const std::string txt = nr % 3 == 0 ? "'kurz " + std::to_string(nr) + "'"
                                          : "'ein Text, der laenger ist als ein Wert in sich haelt " +
                                                std::to_string(nr % 4) + "'";
      values += (values.empty() ? "" : ", ") + std::string("(") + std::to_string(nr) + ", " + k + ", " + s + ", " +
                f + ", '2024-01-" + (nr % 28 < 9 ? "0" : "") + std::to_string(nr % 28 + 1) + "', " + txt + ")";
    }
    Run("INSERT INTO " + g_ + " VALUES " + values);
  }

  // The plain query's rows, and the same rows taken one by one.
  Lines Rows(const std::string& Columns, const std::string& Where, const std::string& Rest) {
    const std::string Each = "Nr IN (SELECT Nr FROM " + g_ + ")";
    const Lines Scanned =
        Select("SELECT " + Columns + " FROM " + g_ + (Where.empty() ? "" : " WHERE " + Where) + " " + Rest);
    EXPECT_EQ(Scanned, Select("SELECT " + Columns + " FROM " + g_ + " WHERE " + Each +
                              (Where.empty() ? "" : " AND " + Where) + " " + Rest));
    return Scanned;
  }

  // The grouped query's rows, and the same with every group taken through
  // the operators.
  Lines Groups(const std::string& Columns, const std::string& Where, const std::string& GroupBy,
               const std::string& Rest = "") {
    const std::string From = " FROM " + g_ + (Where.empty() ? "" : " WHERE " + Where) + " GROUP BY " + GroupBy;
    const Lines Scanned = Select("SELECT " + Columns + From + " " + Rest);
    EXPECT_EQ(Scanned, Select("SELECT " + Columns + From + " HAVING COUNT(*) >= 0 " + Rest));
    return Scanned;
  }

  std::string g_;
};

TEST_P(ScannedRows, PlainRowsAgreeWithTheRowByRowPath) {
  const struct {
    std::string Columns, Where, Rest;
    size_t Count;
  } cases[] = {
      {"Nr, K, S, F, D, Txt", "D BETWEEN '2024-01-05' AND '2024-01-12'", "ORDER BY D, Nr", 16},
      {"*", "", "ORDER BY S DESC, Nr", 40},
      {"Txt, K", "K = 2", "", 7},
      // An index range finds its records in the index's order: they come in
      // the records' order all the same.
      {"Nr, K", "K BETWEEN 1 AND 3", "", 21},
      {"DISTINCT S, K", "", "ORDER BY K, S", 13},
      {"Nr, F", "F > 100", "", 0},
      // No order, no condition of the operator's own: the rows go from the
      // records to the shown result, nulls and all.
      {"F, S, D, Nr", "", "", 40},
      // Null values, a name of its own and the columns in another order
      // than the table's.
      {"F AS Wert, S, Txt, Nr", "K = 4 OR K IS NULL", "", 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Columns + " / " + c.Where + " / " + c.Rest);
    EXPECT_EQ(Rows(c.Columns, c.Where, c.Rest).size(), c.Count);
  }
  EXPECT_EQ(Rows("Nr, S, Txt", "Nr < 3", "ORDER BY Nr"),
            (Lines{"0|a|kurz 0", "1|A|ein Text, der laenger ist als ein Wert in sich haelt 1",
                   "2|b|ein Text, der laenger ist als ein Wert in sich haelt 2"}));
}

TEST_P(ScannedRows, GroupsAgreeWithTheRowByRowPath) {
  const struct {
    std::string Columns, Where, GroupBy, Rest;
  } cases[] = {
      {"K, SUM(F), COUNT(*), COUNT(F)", "", "K", ""},
      // Text keys that differ in case are groups of their own.
      {"S, COUNT(*), MIN(Txt), MAX(D), AVG(F)", "", "S", ""},
      {"K, S, SUM(F), MAX(Txt)", "", "K, S", "ORDER BY K DESC, S"},
      // Columns computed from the keys and the aggregates.
      {"K * 2 AS Doppelt, SUM(F) + K, COUNT(DISTINCT S), MAX(F) - MIN(F)", "", "K", ""},
      // Aggregates of the key itself.
      {"S, MIN(S), COUNT(S), K, SUM(K)", "", "S, K", ""},
      // A condition the table takes, through an index and without.
      {"K, SUM(F), MIN(S)", "D > '2024-01-20'", "K", ""},
      {"S, COUNT(*)", "F < 5 OR S = 'c'", "S", "ORDER BY 2 DESC, S"},
      {"DISTINCT COUNT(*)", "", "K", ""},
      {"K, COUNT(*)", "Nr > 100", "K", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Columns + " / " + c.Where + " / " + c.GroupBy);
    EXPECT_FALSE(Groups(c.Columns, c.Where, c.GroupBy, c.Rest).empty() && c.Where.empty());
  }
  EXPECT_EQ(Groups("K, COUNT(*), SUM(F)", "", "K"),
            (Lines{"null|4|19", "0|8|46,75", "1|7|37,5", "2|7|31,25", "3|7|38,5", "4|7|30,5"}));
}

TEST_P(ScannedRows, ChangesOfTheOpenTransactionAreSeen) {
  if (!GetParam()) GTEST_SKIP() << "the in-memory database has no transactions";
  const Lines Before = Groups("K, COUNT(*), SUM(F)", "", "K");
  database_->StartTransaction();
  Run("INSERT INTO " + g_ + " (Nr, K, F) VALUES (100, 7, 1)");
  Run("UPDATE " + g_ + " SET K = 7 WHERE Nr = 5");
  Run("DELETE FROM " + g_ + " WHERE K = 0");
  const Lines During = Groups("K, COUNT(*), SUM(F)", "", "K");
  EXPECT_EQ(During.size(), Before.size());
  EXPECT_EQ(During.back(), "7|2|6,25");
  EXPECT_EQ(Rows("Nr, K", "K = 7", "ORDER BY Nr"), (Lines{"5|7", "100|7"}));
  database_->Rollback();
  EXPECT_EQ(Groups("K, COUNT(*), SUM(F)", "", "K"), Before);
}

// A table of many record pages, some emptied and some thinned out by
// deletes: a whole-table read goes page by page and must give every row
// left, in the order stepping from record to record gives them.
TEST_P(ScannedRows, AWholeTableOfManyPagesIsReadAsSteppingReadsIt) {
  const std::string big = Name("Viele");
  Run("CREATE TABLE " + big + " (Nr INTEGER NOT NULL, F DOUBLE, Txt VARCHAR(200), PRIMARY KEY (Nr))");
  constexpr int kRows = 1200;
  for (int from = 0; from < kRows; from += 100) {
    std::string values;
    for (int nr = from; nr < from + 100; ++nr)
      values += (values.empty() ? "" : ", ") + std::string("(") + std::to_string(nr) + ", " +
                std::to_string(nr % 17) + ".5, '" + std::string(150, static_cast<char>('a' + nr % 26)) + "')";
    Run("INSERT INTO " + big + " VALUES " + values);
  }
  // A run long enough to empty whole pages, and every third row elsewhere.
  Run("DELETE FROM " + big + " WHERE (Nr >= 300 AND Nr < 700) OR Nr - (Nr / 3) * 3 = 1");
  const std::string each = " WHERE Nr IN (SELECT Nr FROM " + big + ")";
  const Lines rows = Select("SELECT Nr, Txt FROM " + big);
  EXPECT_EQ(rows, Select("SELECT Nr, Txt FROM " + big + each));
  EXPECT_EQ(rows.size(), 533u);
  const Lines totals = Select("SELECT COUNT(*), SUM(F), MIN(Nr), MAX(Txt) FROM " + big);
  EXPECT_EQ(totals, Select("SELECT COUNT(*), SUM(F), MIN(Nr), MAX(Txt) FROM " + big + each));
  EXPECT_EQ(totals.at(0).substr(0, 4), "533|");
}

// An order over a key no two rows share (the primary key, a unique index
// whose column may be null) needs no order of the records its range found;
// any other order keeps rows of equal keys as the records come. The
// records come in an order of their own: inserted scrambled, with dates
// repeated, null and descending in their index, and the table changed
// between statements.
TEST_P(ScannedRows, AnOrderOverAUniqueKeyGivesTheRowsAsEveryOtherPathDoes) {
  const std::string o = Name("O");
  Run("CREATE TABLE " + o + " (Nr INTEGER NOT NULL, A INTEGER, K INTEGER, D DATE, PRIMARY KEY (Nr))");
  Run("CREATE INDEX " + o + "D ON " + o + " (D DESC)");
  Run("CREATE UNIQUE INDEX " + o + "AK ON " + o + " (A, K)");
  const auto Insert = [&](int From, int To) {
    std::string values;
    for (int n = From; n < To; ++n) {
      const int nr = (n * 37) % 97;
      const std::string d = nr % 11 == 5 ? "NULL" : "'2024-02-" + std::to_string(10 + nr % 9) + "'";
      const std::string k = nr % 7 == 3 ? "NULL" : std::to_string(nr % 5);
      values += (values.empty() ? "" : ", ") + std::string("(") + std::to_string(nr) + ", " +
                std::to_string(nr / 5) + ", " + k + ", " + d + ")";
    }
    Run("INSERT INTO " + o + " (Nr, A, K, D) VALUES " + values);
  };
  const auto Agree = [&](const std::string& Where, const std::string& OrderBy) {
    SCOPED_TRACE(Where + " " + OrderBy);
    const std::string Columns = "SELECT Nr, A, K, D FROM " + o + " WHERE ";
    const Lines Found = Select(Columns + Where + " ORDER BY " + OrderBy);
    EXPECT_EQ(Found, Select(Columns + "Nr IN (SELECT Nr FROM " + o + ") AND " + Where + " ORDER BY " + OrderBy));
    return Found.size();
  };
  const auto AgreeAll = [&] {
    const char* const wheres[] = {"D BETWEEN '2024-02-11' AND '2024-02-15'", "D < '2024-02-13'"};
    // The first ones hold a unique key, the last ones tie.
    const char* const orders[] = {"D, Nr", "D DESC, Nr DESC", "K, Nr", "Nr DESC", "A, K, D",
                                  "K DESC, A", "K", "A DESC", "D", "K, D"};
    size_t rows = 0;
    for (const char* where : wheres)
      for (const char* order : orders) rows += Agree(where, order);
    return rows;
  };
  Insert(0, 60);
  EXPECT_GT(AgreeAll(), 0u);
  Run("DELETE FROM " + o + " WHERE Nr - (Nr / 4) * 4 = 1");
  Insert(60, 97);
  Run("UPDATE " + o + " SET D = '2024-02-12' WHERE Nr - (Nr / 6) * 6 = 2");
  EXPECT_GT(AgreeAll(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Engines, ScannedRows, testing::Values(true, false), engine_name);

}  // namespace
