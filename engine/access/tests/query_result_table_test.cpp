// A read-only result is a table of the temporary database made for the
// query: it holds every value as the stored table gives it, stays as it
// was when the query opened, and is gone once the query closes or runs
// again, whether it was filled through a table component (BLOB columns)
// or straight through its cursor.

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/access/VDRSession.h"
#include "engine/access/tests/engine_database.h"

namespace {

class ResultTable : public SqlDatabase {
 protected:
  void SetUp() override {
    SqlDatabase::SetUp();
    t_ = Name("T");
    Run("CREATE TABLE " + t_ +
        " (Nr INTEGER, Kurz CHAR(4), Name VARCHAR(12), Breit WIDEVARCHAR(6), Klein SMALLINT, Gross LARGEINT, "
        "Wert DOUBLE, Einfach SINGLE, Betrag CURRENCY, Ja BOOLEAN, Tag DATE, Zeit TIME, Stempel TIMESTAMP, "
        "Kennung GUID, Lauf AUTOINC, Notiz MEMO)");
    // Texts at their full length, non-ASCII text, extremes and nulls in
    // every column.
    Run("INSERT INTO " + t_ +
        " VALUES (1, 'abcd', 'Müller-Lüdenscheid', 'Größe', -32768, 9223372036854775807, -1.5e300, 0.25, "
        "1234.5678, TRUE, '2024-02-29', '23:59:58', '2024-12-31 08:15:30', "
        "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}', 1, 'eine Notiz')");
    Run("INSERT INTO " + t_ + " (Nr, Lauf) VALUES (2, 2)");
    Run("INSERT INTO " + t_ +
        " VALUES (3, '', '', '', 0, -9223372036854775807, 0, -0.5, -0.01, FALSE, '1900-01-01', '00:00:00', "
        "'1970-01-01 00:00:00', '{00000000-0000-0000-0000-000000000000}', 3, '')");
  }

  std::string t_;
};

TEST_P(ResultTable, EveryValueReadsAsTheStoredTableGivesIt) {
  const std::string columns =
      "Nr, Kurz, Name, Breit, Klein, Gross, Wert, Einfach, Betrag, Ja, Tag, Zeit, Stempel, Kennung, Lauf";
  for (const std::string& list : {columns, columns + ", Notiz"}) {
    SCOPED_TRACE(list);
    const std::string sql = "SELECT " + list + " FROM " + t_ + " ORDER BY Nr";
    const Lines stored = Select(sql, true);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(Select(sql, false), stored);
  }
}

// A computed column's values need not come in the column's own type, nor
// fit its size: each is stored converted as the column holds it.
TEST_P(ResultTable, AComputedValueOfAnotherTypeIsStoredAsTheColumnHoldsIt) {
  const struct {
    const char* sql;
    Lines rows;
  } cases[] = {
      {"SELECT COALESCE(Klein, Wert, Nr) AS V FROM T ORDER BY Nr", {"-32768", "2", "0"}},
      {"SELECT CASE WHEN Nr = 1 THEN Name ELSE Kurz END AS V FROM T ORDER BY Nr", {"Müller-Lüden", "null", "null"}},
      {"SELECT Nr FROM T WHERE Nr = 3 UNION ALL SELECT Klein FROM T WHERE Nr = 1", {"3", "-32768"}},
      {"SELECT Gross FROM T WHERE Nr = 3 UNION ALL SELECT Klein FROM T WHERE Nr = 1",
       {"-9223372036854775807", "-32768"}},
  };
  for (const auto& c : cases) {
    std::string sql = c.sql;
    for (size_t at = sql.find(" T "); at != std::string::npos; at = sql.find(" T ", at + 1)) sql.replace(at + 1, 1, t_);
    SCOPED_TRACE(sql);
    EXPECT_EQ(Select(sql), c.rows);
  }
}

TEST_P(ResultTable, TheTableGoesWithTheQuery) {
  const struct {
    const char* what;
    std::string sql;
  } cases[] = {
      {"filled through its cursor", "SELECT Nr, Name FROM " + t_ + " WHERE Nr > 1"},
      {"computed columns", "SELECT Nr * 2 AS Doppelt, UPPER(Name) AS Gross FROM " + t_},
      {"grouped", "SELECT Ja, COUNT(*) AS Anzahl FROM " + t_ + " GROUP BY Ja"},
      {"with a BLOB column", "SELECT Nr, Notiz FROM " + t_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = temporary_tables();
    {
      TVDRQuery query;
      query.SetDatabaseName(database_name());
      query.SQL().SetText(c.sql);
      query.Open();
      ASSERT_TRUE(query.ReadOnly());
      EXPECT_EQ(temporary_tables(), before + 1);
      // Running it again replaces the table.
      query.Close();
      EXPECT_EQ(temporary_tables(), before);
      query.Open();
      query.Close();
      query.Open();
      EXPECT_EQ(temporary_tables(), before + 1);
    }
    EXPECT_EQ(temporary_tables(), before);
  }
}

TEST_P(ResultTable, ChangesAfterOpeningLeaveTheResultAsItWas) {
  TVDRQuery query;
  query.SetDatabaseName(database_name());
  query.SQL().SetText("SELECT Nr, Name, Gross FROM " + t_ + " ORDER BY Nr");
  query.Open();
  // As Select shows them.
  const auto rows = [&] {
    Lines seen;
    for (query.First(); !query.Eof(); query.Next()) {
      std::string row;
      for (int k = 0; k < 3; ++k)
        row += (k ? "|" : "") + (query.Fields()[k].IsNull() ? std::string("null") : query.Fields()[k].AsString());
      seen.push_back(row);
    }
    return seen;
  };
  const Lines opened = rows();
  ASSERT_EQ(opened, Select("SELECT Nr, Name, Gross FROM " + t_ + " ORDER BY Nr", true));
  ASSERT_EQ(opened.size(), 3u);
  Run("INSERT INTO " + t_ + " (Nr, Name, Lauf) VALUES (0, 'neu', 4)");
  Run("UPDATE " + t_ + " SET Name = 'anders', Gross = 5 WHERE Nr = 1");
  Run("DELETE FROM " + t_ + " WHERE Nr = 3");
  EXPECT_EQ(rows(), opened);
  EXPECT_EQ(query.RecordCount(), 3);
  query.Close();
  query.Open();
  EXPECT_EQ(rows(), (Lines{"0|neu|null", "1|anders|5", "2|null|null"}));
}

// A name shown twice is told apart by "_1", "_2", ... as the table holds
// each once; case does not tell names apart, and a name made so may itself
// be taken by a later column.
TEST_P(ResultTable, RepeatedShownNamesBecomeNamesOfTheirOwn) {
  std::string wide = "SELECT ";
  std::vector<std::string> wide_names;
  for (int k = 0; k < 18; ++k) {
    wide += std::string(k ? ", " : "") + (k % 2 ? "Nr" : "Name") + " AS " + (k == 17 ? "a_1" : "A");
    wide_names.push_back(k == 0 ? "A" : k == 17 ? "a_1_1" : "A_" + std::to_string(k));
  }
  const struct {
    const char* what;
    std::string sql;
    std::vector<std::string> names;
  } cases[] = {
      {"no repeats", "SELECT Nr, Name AS Wer FROM " + t_, {"Nr", "Wer"}},
      {"a repeat in another case and a made name taken", "SELECT Nr AS X, Name AS x, Kurz AS X_1 FROM " + t_,
       {"X", "x_1", "X_1_1"}},
      {"a column twice", "SELECT Nr, Name, nr FROM " + t_, {"Nr", "Name", "nr_1"}},
      {"many columns", wide + " FROM " + t_, wide_names},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TVDRQuery query;
    query.SetDatabaseName(database_name());
    query.SQL().SetText(c.sql);
    query.Open();
    ASSERT_TRUE(query.ReadOnly());
    std::vector<std::string> names;
    for (int k = 0; k < query.FieldCount(); ++k) names.push_back(query.Fields()[k].FieldName());
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(query.RecordCount(), 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, ResultTable, testing::Values(true, false), engine_name);

}  // namespace
