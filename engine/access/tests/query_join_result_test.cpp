// A join that gives a query's rows without an order, a distinct key or a
// limit appends them to the result table as it makes them. The rows come
// in the order the join gives them, padded and filtered as before; a row
// that fails on the way leaves no table behind, and a text of several
// statements shows the last one's rows, however that one was made.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/access/tests/engine_database.h"

namespace {

class JoinResult : public SqlDatabase {
 protected:
  void SetUp() override {
    SqlDatabase::SetUp();
    k_ = Name("K");
    z_ = Name("Z");
    Run("CREATE TABLE " + k_ + " (Nr INTEGER NOT NULL, Name VARCHAR(40), PRIMARY KEY (Nr))");
    Run("CREATE TABLE " + z_ + " (Nr INTEGER NOT NULL, KNr INTEGER, Menge INTEGER, Wert DOUBLE, PRIMARY KEY (Nr))");
    Run("CREATE INDEX " + z_ + "K ON " + z_ + " (KNr)");
    // Heads inserted out of key order; lines of a head apart, one line of
    // no head and one without a head number.
    for (const char* row : {"3, 'Dritter mit einem langen Namen'", "1, 'Erster'", "2, NULL", "4, 'Vierter'"})
      Run("INSERT INTO " + k_ + " VALUES (" + row + ")");
    for (const char* row : {"10, 3, 1, 1.5", "11, 1, 2, 2.5", "12, 3, 3, 1E20", "13, 9, 4, 4.5", "14, NULL, 5, 5.5",
                            "15, 1, 6, 6.5"})
      Run("INSERT INTO " + z_ + " VALUES (" + row + ")");
  }

  std::string Sql(std::string Text) const {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"K ", k_ + " "}, {"Z ", z_ + " "}})
      for (size_t at = Text.find(from); at != std::string::npos; at = Text.find(from, at + to.size()))
        if (at == 0 || Text[at - 1] == ' ') Text.replace(at, from.size(), to);
    return Text;
  }

  std::string k_;
  std::string z_;
};

TEST_P(JoinResult, RowsComeAsTheJoinGivesThem) {
  const struct {
    const char* sql;
    Lines rows;
  } cases[] = {
      {"SELECT k.Nr, k.Name, z.Nr, z.Menge * 2 FROM K k JOIN Z z ON z.KNr = k.Nr",
       {"1|Erster|11|4", "1|Erster|15|12", "3|Dritter mit einem langen Namen|10|2",
        "3|Dritter mit einem langen Namen|12|6"}},
      {"SELECT k.Nr, k.Name, z.Nr FROM K k LEFT JOIN Z z ON z.KNr = k.Nr",
       {"1|Erster|11", "1|Erster|15", "2|null|null", "3|Dritter mit einem langen Namen|10",
        "3|Dritter mit einem langen Namen|12", "4|Vierter|null"}},
      // Computed from both sides, read where the join keeps their values;
      // a padded side makes the value null.
      {"SELECT k.Nr, z.Nr, z.Menge * k.Nr, z.Menge + z.Nr FROM K k LEFT JOIN Z z ON z.KNr = k.Nr",
       {"1|11|2|13", "1|15|6|21", "2|null|null|null", "3|10|3|11", "3|12|9|15", "4|null|null|null"}},
      {"SELECT z.Nr, z.Menge * k.Nr, k.Nr - z.Menge FROM K k RIGHT JOIN Z z ON z.KNr = k.Nr",
       {"11|2|-1", "15|6|-5", "10|3|2", "12|9|0", "14|null|null", "13|null|null"}},
      // A condition over both sides is the join's own to test.
      {"SELECT z.Nr, k.Nr FROM K k JOIN Z z ON z.KNr = k.Nr WHERE z.Menge + k.Nr > 5", {"15|1", "12|3"}},
      {"SELECT z.Nr, k.Nr FROM K k JOIN Z z ON z.KNr = k.Nr ORDER BY z.Nr DESC", {"15|1", "12|3", "11|1", "10|3"}},
      {"SELECT DISTINCT k.Nr FROM K k JOIN Z z ON z.KNr = k.Nr", {"1", "3"}},
      {"SELECT k.Nr FROM K k JOIN Z z ON z.KNr = k.Nr; SELECT Nr FROM Z WHERE KNr = 1 ORDER BY Nr DESC",
       {"15", "11"}},
      {"SELECT Nr FROM K WHERE Nr > 3; SELECT z.Nr FROM K k JOIN Z z ON z.KNr = k.Nr WHERE k.Nr = 1", {"11", "15"}},
  };
  for (const auto& c : cases) {
    const std::string sql = Sql(c.sql);
    SCOPED_TRACE(sql);
    EXPECT_EQ(Select(sql), c.rows);
  }
}

TEST_P(JoinResult, ARowThatFailsLeavesNoTableAndTheQueryRunsAgain) {
  const size_t before = temporary_tables();
  TVDRQuery query;
  query.SetDatabaseName(database_name());
  // The second line of head 3 overflows the rounded number.
  query.SQL().SetText(Sql("SELECT k.Nr, CEIL(z.Wert) FROM K k JOIN Z z ON z.KNr = k.Nr"));
  EXPECT_ANY_THROW(query.Open());
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(temporary_tables(), before);
  query.SQL().SetText(Sql("SELECT k.Nr, CEIL(z.Wert) FROM K k JOIN Z z ON z.KNr = k.Nr WHERE z.Nr < 12"));
  query.Open();
  Lines rows;
  for (query.First(); !query.Eof(); query.Next())
    rows.push_back(query.Fields()[0].AsString() + "|" + query.Fields()[1].AsString());
  EXPECT_EQ(rows, (Lines{"1|3", "3|2"}));
  query.Close();
  EXPECT_EQ(temporary_tables(), before);
}

INSTANTIATE_TEST_SUITE_P(Engines, JoinResult, testing::Values(true, false), engine_name);

}  // namespace
