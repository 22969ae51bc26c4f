// A join whose one side is small looks each of its keys up in the other
// side's index. The rows must be those of the same join done without
// lookups: a comma list whose condition is an expression (p.c + 0 = k.c),
// which no index serves. Keys of another numeric type than the column they
// are looked up in compare as values: 3.5 finds no integer, 5000000000 no
// SMALLINT, 3 finds the DOUBLE 3.0.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/tests/engine_database.h"
#include "engine/sql/parse/VDRSQLQuote.h"

namespace {

class JoinLookUp : public SqlDatabase {
 protected:
  void SetUp() override {
    EngineDatabase::SetUp();
    k_ = Name("K");
    p_ = Name("P");
    Run("CREATE TABLE " + k_ + " (Nr INTEGER, I INTEGER, F DOUBLE, S SMALLINT, L LARGEINT, G INTEGER)");
    Run("CREATE TABLE " + p_ + " (Nr INTEGER, I INTEGER, F DOUBLE, S SMALLINT, L LARGEINT)");
    for (const char* column : {"I", "F", "S", "L"})
      Run("CREATE INDEX " + p_ + column + " ON " + p_ + " (" + column + ")");
    // G = 1 marks the few rows that drive the lookups.
    for (const char* row : {"0, 3, 3.0, 3, 3, 1", "1, 3, 3.5, 7, 4294967299, 1", "2, NULL, NULL, NULL, NULL, 1",
                            "3, 7, 7.0, -2, 7, 1", "4, 100, 2.25, 100, -4294967289, 1", "5, 3, 3, 3, 3, 0",
                            "6, -2, -2.0, -2, -2, 0", "7, 9, 9.25, 9, 9, 0"})
      Run("INSERT INTO " + k_ + " VALUES (" + row + ")");
    // 60 rows: every integer key -2..9 five times, some nulls, doubles
    // integral in every other dozen, else a quarter above.
    for (int nr = 0; nr < 60; ++nr) {
      const int i = nr % 12 - 2;
      const std::string n = nr % 13 == 0 ? "NULL" : std::to_string(i);
      const std::string f = nr % 13 == 0 ? "NULL" : std::to_string(i) + (nr / 12 % 2 == 0 ? ".0" : ".25");
      Run("INSERT INTO " + p_ + " VALUES (" + std::to_string(nr) + ", " + n + ", " + f + ", " + n + ", " + n + ")");
    }
  }

  static Lines Sorted(Lines Rows) {
    std::sort(Rows.begin(), Rows.end());
    return Rows;
  }

  // The join with lookups and its twin without, for every pair of a probed
  // column and a key column; Probed ("" or a condition on p) is added to
  // the inner joins' WHERE and to the outer join's ON.
  void ExpectJoinsAgree(const std::string& Probed) {
    const std::string also = Probed.empty() ? "" : " AND " + Probed;
    const char* const columns[] = {"I", "F", "S", "L"};
    for (const char* probed : columns) {
      for (const char* key : columns) {
        const std::string on = std::string("p.") + probed + " = k." + key;
        const std::string joined = "SELECT k.Nr, p.Nr FROM " + k_ + " k JOIN " + p_ + " p ON " + on +
                                   " WHERE k.G = 1" + also + " ORDER BY k.Nr, p.Nr";
        SCOPED_TRACE(joined);
        const Lines twin = Select("SELECT k.Nr, p.Nr FROM " + k_ + " k, " + p_ + " p WHERE p." + probed + " + 0 = k." +
                                  key + " AND k.G = 1" + also + " ORDER BY k.Nr, p.Nr");
        EXPECT_EQ(Select(joined), twin);
        // The kept side's rows without a partner come once with nulls.
        Lines outer = twin;
        for (const std::string nr : {"0", "1", "2", "3", "4"})
          if (std::none_of(twin.begin(), twin.end(), [&](const std::string& Row) { return Row.starts_with(nr + "|"); }))
            outer.push_back(nr + "|null");
        EXPECT_EQ(Sorted(Select("SELECT k.Nr, p.Nr FROM " + k_ + " k LEFT JOIN " + p_ + " p ON " + on + also +
                                " WHERE k.G = 1")),
                  Sorted(outer));
      }
    }
  }

  std::string k_, p_;
};

TEST_P(JoinLookUp, RowsEqualThoseOfTheJoinWithoutLookUps) {
  ExpectJoinsAgree("");
  // A condition on the looked-up side too: its rows are filtered.
  ExpectJoinsAgree("p.Nr > 20");
}

TEST_P(JoinLookUp, KeysOfAnotherNumericTypeCompareAsValues) {
  const auto partners = [&](const char* Probed, const char* Key) {
    return Select("SELECT k.Nr, p.Nr FROM " + k_ + " k JOIN " + p_ + " p ON p." + std::string(Probed) + " = k." + Key +
                  " WHERE k.G = 1 AND p.Nr < 24 ORDER BY k.Nr, p.Nr");
  };
  // 3.0 finds the integer 3 (rows 5, 17), 7.0 the 7 (rows 9, 21); 3.5 and
  // 2.25 find nothing.
  EXPECT_EQ(partners("I", "F"), (Lines{"0|5", "0|17", "3|9", "3|21"}));
  // The integer 3 finds 3.0 (row 5), not 3.25 (row 17).
  EXPECT_EQ(partners("F", "I"), (Lines{"0|5", "1|5", "3|9"}));
  // 2^32 + 3 and -(2^32 - 7) are beyond SMALLINT and INTEGER: cut to the
  // column they would be 3 and 7.
  EXPECT_EQ(partners("S", "L"), (Lines{"0|5", "0|17", "3|9", "3|21"}));
  EXPECT_EQ(partners("I", "L"), (Lines{"0|5", "0|17", "3|9", "3|21"}));
}

// Rows the session inserted or deleted in its open transaction are those
// the lookups find; after the rollback the stored ones again.
TEST_P(JoinLookUp, LookUpsSeeTheSessionsOwnChanges) {
  if (!GetParam()) GTEST_SKIP() << "the in-memory database has no transactions";
  const std::string joined = "SELECT k.Nr, p.Nr FROM " + k_ + " k JOIN " + p_ + " p ON p.I = k.I WHERE k.G = 1 ORDER BY k.Nr, p.Nr";
  const Lines before = Select(joined);
  database_->StartTransaction();
  Run("INSERT INTO " + p_ + " (Nr, I) VALUES (100, 7), (101, 100)");
  Run("DELETE FROM " + p_ + " WHERE Nr = 9 OR Nr = 5");
  EXPECT_EQ(Select(joined), (Lines{"0|17", "0|29", "0|41", "0|53", "1|17", "1|29", "1|41", "1|53", "3|21", "3|33",
                                   "3|45", "3|57", "3|100", "4|101"}));
  database_->Rollback();
  EXPECT_EQ(Select(joined), before);
  EXPECT_EQ(before.size(), 15u);
}

// A whole key of a unique index finds one row; the leading column of a
// two-column primary key finds every row that starts with it.
TEST_P(JoinLookUp, UniqueKeysFindOneRowAndTheirLeadingPartAll) {
  const std::string u = Name("U");
  Run("CREATE TABLE " + u + " (A INTEGER NOT NULL, B INTEGER NOT NULL, C INTEGER, PRIMARY KEY (A, B))");
  Run("CREATE UNIQUE INDEX " + u + "C ON " + u + " (C)");
  for (int nr = 0; nr < 40; ++nr)
    Run("INSERT INTO " + u + " VALUES (" + std::to_string(nr % 10 - 2) + ", " + std::to_string(nr) + ", " +
        (nr == 0 ? std::string("NULL") : std::to_string(nr - 2)) + ")");
  for (const char* probed : {"A", "C"}) {
    const std::string joined = "SELECT k.Nr, u.B FROM " + k_ + " k JOIN " + u + " u ON u." + probed +
                               " = k.I WHERE k.G = 1 ORDER BY k.Nr, u.B";
    SCOPED_TRACE(joined);
    const Lines twin = Select("SELECT k.Nr, u.B FROM " + k_ + " k, " + u + " u WHERE u." + probed +
                              " + 0 = k.I AND k.G = 1 ORDER BY k.Nr, u.B");
    EXPECT_EQ(Select(joined), twin);
    EXPECT_FALSE(twin.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, JoinLookUp, testing::Values(true, false), engine_name);

// Text keys are looked up where both columns have one type; the join asks
// a case-sensitive order of the looked-up side, so a column indexed without
// case (N) is looked up in an index with case. A key longer than a column
// (S holds 4 characters) finds nothing there.
class JoinLookUpTexts : public SqlDatabase {
 protected:
  void SetUp() override {
    EngineDatabase::SetUp();
    k_ = Name("KT");
    p_ = Name("PT");
    Run("CREATE TABLE " + k_ + " (Nr INTEGER, T VARCHAR(40), C CHAR(8), W WIDESTRING(40), G INTEGER)");
    Run("CREATE TABLE " + p_ +
        " (Nr INTEGER, T VARCHAR(40), S VARCHAR(4), C CHAR(8), N VARCHAR(40), W WIDESTRING(40))");
    for (const char* index : {"T", "S", "C", "N NOCASE", "W"})
      Run("CREATE INDEX " + p_ + std::string(index).substr(0, 1) + " ON " + p_ + " (" + index + ")");
    const std::vector<std::string> texts = {"Müller", "müller", "MÜLLER", "Mueller", "Müller ", "ab", "abcd",
                                            "abcdef", "ein Text von mehr als zwanzig Bytes 1",
                                            "ein Text von mehr als zwanzig Bytes 2", "", "Straße"};
    for (size_t nr = 0; nr < 3 * texts.size() + 2; ++nr) {
      const std::string text = nr < 3 * texts.size() ? vdr::sql_string_literal(texts[nr % texts.size()]) : "NULL";
      Run("INSERT INTO " + p_ + " VALUES (" + std::to_string(nr) + ", " + text + ", " + text + ", " + text + ", " +
          text + ", " + text + ")");
    }
    const std::vector<std::string> keys = {"Müller", "abcdef", "ein Text von mehr als zwanzig Bytes 2", "Müller ", "",
                                           "MÜLLER", "abcd", "nirgends"};
    for (size_t nr = 0; nr <= keys.size(); ++nr) {
      const std::string text = nr < keys.size() ? vdr::sql_string_literal(keys[nr]) : "NULL";
      Run("INSERT INTO " + k_ + " VALUES (" + std::to_string(nr) + ", " + text + ", " + text + ", " + text + ", 1)");
    }
  }

  std::string k_, p_;
};

TEST_P(JoinLookUpTexts, RowsEqualThoseOfTheJoinWithoutLookUps) {
  for (const char* probed : {"T", "S", "C", "N", "W"}) {
    for (const char* key : {"T", "C", "W"}) {
      const std::string joined = "SELECT k.Nr, p.Nr FROM " + k_ + " k JOIN " + p_ + " p ON p." + probed + " = k." +
                                 key + " WHERE k.G = 1 ORDER BY k.Nr, p.Nr";
      SCOPED_TRACE(joined);
      const Lines twin = Select("SELECT k.Nr, p.Nr FROM " + k_ + " k, " + p_ + " p WHERE p." + probed + " || '' = k." +
                                key + " AND k.G = 1 ORDER BY k.Nr, p.Nr");
      EXPECT_EQ(Select(joined), twin);
    }
  }
  // Case and accents tell texts apart; "abcdef" is no 4-character text.
  EXPECT_EQ(Select("SELECT k.Nr, p.Nr FROM " + k_ + " k JOIN " + p_ + " p ON p.N = k.T WHERE k.Nr = 5 ORDER BY p.Nr"),
            (Lines{"5|2", "5|14", "5|26"}));
  EXPECT_EQ(Select("SELECT k.Nr, p.Nr FROM " + k_ + " k JOIN " + p_ + " p ON p.S = k.T WHERE k.Nr < 3 ORDER BY p.Nr"),
            Lines{});
}

// A text a join hands on, and what is computed from it, is the stored
// text: its own length, not its column's width, whether it came from the
// side read, the side looked up or merged, or through a join below.
TEST_P(JoinLookUpTexts, TextsPassedOnByJoinsAreThoseOfTheirTable) {
  const std::string columns = "p.T, LENGTH(p.T), p.C || '#', LENGTH(p.C), p.W || '#', LENGTH(p.W), p.T || UPPER(p.N)";
  const Lines model = Select("SELECT p.Nr, " + columns + " FROM " + p_ + " p");
  const auto expected = [&](const Lines& Rows) {
    Lines Wanted;
    for (const std::string& Row : Rows) {
      const std::string nr = Row.substr(Row.rfind('|') + 1);
      const auto Found = std::find_if(model.begin(), model.end(), [&](const std::string& M) { return M.starts_with(nr + "|"); });
      Wanted.push_back(Found == model.end() ? "missing " + nr : *Found);
    }
    return Wanted;
  };
  for (const std::string from :
       {k_ + " k JOIN " + p_ + " p ON p.T = k.T", k_ + " k JOIN " + p_ + " p ON p.Nr = k.Nr",
        p_ + " p JOIN " + k_ + " k ON k.T = p.T",
        k_ + " k JOIN " + p_ + " p ON p.T = k.T JOIN " + k_ + " k2 ON k2.Nr = k.Nr",
        k_ + " k2 JOIN " + k_ + " k ON k.Nr = k2.Nr JOIN " + p_ + " p ON p.C = k.C",
        p_ + " q JOIN " + p_ + " p ON p.Nr = q.Nr JOIN " + k_ + " k ON k.Nr = q.Nr + 0"}) {
    SCOPED_TRACE(from);
    const Lines rows = Select("SELECT p.Nr, " + columns + ", p.Nr FROM " + from + " ORDER BY 1");
    ASSERT_FALSE(rows.empty());
    Lines shown;
    for (const std::string& Row : rows) shown.push_back(Row.substr(0, Row.rfind('|')));
    EXPECT_EQ(shown, expected(rows));
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, JoinLookUpTexts, testing::Values(true, false), engine_name);

// A join whose one side an index filters (a customer's operations) reads
// that side and looks its keys up in the other table, whose own condition
// (open invoices) is then tested on the rows found only. The rows must be
// those a model of the tables gives, whichever side carries which kind of
// condition, with nulls in keys and conditions, written in either order.
class SelectiveSideJoin : public SqlDatabase {
 protected:
  struct head {
    int Nr;
    std::optional<int> Kunde, Retoure;
  };
  struct line {
    int Nr;
    std::optional<int> Vorgang;
    std::optional<double> Forderung, Bezahlt;
  };
  using pairs = std::function<bool(const head&, const line&)>;

  void SetUp() override {
    EngineDatabase::SetUp();
    h_ = Name("H");
    l_ = Name("L");
    u_ = Name("U");
    Run("CREATE TABLE " + h_ + " (Nr INTEGER NOT NULL, Kunde INTEGER, Retoure INTEGER, PRIMARY KEY (Nr))");
    Run("CREATE INDEX " + h_ + "K ON " + h_ + " (Kunde)");
    Run("CREATE TABLE " + l_ +
        " (Vorgang INTEGER, Nr INTEGER NOT NULL, Forderung DOUBLE, Bezahlt DOUBLE, PRIMARY KEY (Vorgang, Nr))");
    Run("CREATE INDEX " + l_ + "N ON " + l_ + " (Nr)");
    Run("CREATE TABLE " + u_ + " (Nr INTEGER NOT NULL, Netto INTEGER, PRIMARY KEY (Nr))");
    const auto text = [](const auto& Value) { return Value ? std::to_string(*Value) : std::string("NULL"); };
    for (int nr = 0; nr < 30; ++nr) {
      head& h = heads_.emplace_back(head{nr, nr / 5, 0});
      if (nr % 7 == 6) h.Kunde.reset();
      if (nr % 10 == 9) h.Retoure = 1;
      else if (nr % 4 == 2) h.Retoure.reset();
      Run("INSERT INTO " + h_ + " VALUES (" + std::to_string(nr) + ", " + text(h.Kunde) + ", " + text(h.Retoure) + ")");
    }
    // Operation 30 has no head; most heads have two lines, some none.
    for (int nr = 0; nr < 60; ++nr) {
      line& l = lines_.emplace_back(line{1000 + nr, nr % 31, 100 + nr % 5, 0});
      if (nr % 13 == 12) l.Vorgang.reset();
      if (nr % 11 == 10) l.Forderung.reset();
      if (nr % 2 == 1) l.Bezahlt = l.Forderung;
      if (nr % 17 == 16) l.Bezahlt.reset();
      Run("INSERT INTO " + l_ + " VALUES (" + text(l.Vorgang) + ", " + std::to_string(l.Nr) + ", " + text(l.Forderung) +
          ", " + text(l.Bezahlt) + ")");
      if (nr % 3 != 0) Run("INSERT INTO " + u_ + " VALUES (" + std::to_string(l.Nr) + ", " + std::to_string(nr) + ")");
    }
  }

  // "line|head" of every pair the model joins, in that order.
  Lines Expected(const pairs& Keeps) const {
    Lines Rows;
    for (const line& l : lines_)
      for (const head& h : heads_)
        if (l.Vorgang == h.Nr && Keeps(h, l)) Rows.push_back(std::to_string(l.Nr) + "|" + std::to_string(h.Nr));
    return Rows;
  }

  static bool Open(const line& L) { return L.Forderung && L.Bezahlt && *L.Forderung - *L.Bezahlt > 0.004; }
  static bool NoReturn(const head& H) { return !H.Retoure || *H.Retoure < 1; }

  std::string h_, l_, u_;
  std::vector<head> heads_;
  std::vector<line> lines_;
};

TEST_P(SelectiveSideJoin, RowsAreThoseOfTheModelWhicheverSideTheConditionsAreOn) {
  struct join_case {
    const char* Where;  // h: heads, l: lines
    pairs Keeps;
  };
  const join_case cases[] = {
      // The customer's open invoices: an index on the heads, none on the lines.
      {"(l.Forderung - l.Bezahlt) > 0.004 AND h.Kunde = 3",
       [](const head& H, const line& L) { return H.Kunde == 3 && Open(L); }},
      {"h.Kunde = 1 AND (h.Retoure IS NULL OR h.Retoure < 1) AND l.Bezahlt = 0",
       [](const head& H, const line& L) { return H.Kunde == 1 && NoReturn(H) && L.Bezahlt == 0.0; }},
      // The index on the lines' side, the head's condition without one.
      {"l.Nr BETWEEN 1003 AND 1040 AND h.Retoure = 0",
       [](const head& H, const line& L) { return L.Nr >= 1003 && L.Nr <= 1040 && H.Retoure == 0; }},
      {"l.Nr = 1035 AND h.Kunde IS NULL", [](const head& H, const line& L) { return L.Nr == 1035 && !H.Kunde; }},
      // No index for either condition, or for none at all.
      {"h.Retoure = 0 AND l.Forderung > 102",
       [](const head& H, const line& L) { return H.Retoure == 0 && L.Forderung > 102.0; }},
      {"h.Nr + 0 >= 0", [](const head&, const line&) { return true; }},
      // Nulls: a customer's key that is null, conditions on null columns.
      {"h.Kunde IS NULL AND l.Bezahlt IS NULL",
       [](const head& H, const line& L) { return !H.Kunde && !L.Bezahlt; }},
      {"h.Kunde = 2 AND l.Forderung IS NULL", [](const head& H, const line& L) { return H.Kunde == 2 && !L.Forderung; }},
      // A customer without open invoices and one without operations.
      {"h.Kunde = 0 AND (l.Forderung - l.Bezahlt) > 1000", [](const head&, const line&) { return false; }},
      {"h.Kunde = 99 AND (l.Forderung - l.Bezahlt) > 0.004", [](const head&, const line&) { return false; }},
  };
  for (const join_case& c : cases) {
    const Lines expected = Expected(c.Keeps);
    for (const std::string& from : {l_ + " l, " + h_ + " h", h_ + " h, " + l_ + " l"}) {
      const std::string sql = "SELECT l.Nr, h.Nr FROM " + from + " WHERE l.Vorgang = h.Nr AND " + c.Where +
                              " ORDER BY l.Nr, h.Nr";
      SCOPED_TRACE(sql);
      EXPECT_EQ(Select(sql), expected);
    }
    const std::string joined = "SELECT l.Nr, h.Nr FROM " + h_ + " h JOIN " + l_ + " l ON h.Nr = l.Vorgang WHERE " +
                               c.Where + " ORDER BY l.Nr, h.Nr";
    SCOPED_TRACE(joined);
    EXPECT_EQ(Select(joined), expected);
  }
}

// An outer join keeps every head of the customer, with the lines its ON
// condition lets through or with nulls; a third table joins on the lines.
TEST_P(SelectiveSideJoin, OuterJoinsAndAThirdTableKeepTheirRows) {
  for (const int kunde : {1, 3, 5}) {
    Lines outer;
    for (const head& h : heads_) {
      if (h.Kunde != kunde) continue;
      bool matched = false;
      for (const line& l : lines_)
        if (l.Vorgang == h.Nr && Open(l)) {
          outer.push_back(std::to_string(h.Nr) + "|" + std::to_string(l.Nr));
          matched = true;
        }
      if (!matched) outer.push_back(std::to_string(h.Nr) + "|null");
    }
    const std::string sql = "SELECT h.Nr, l.Nr FROM " + h_ + " h LEFT JOIN " + l_ +
                            " l ON l.Vorgang = h.Nr AND (l.Forderung - l.Bezahlt) > 0.004 WHERE h.Kunde = " +
                            std::to_string(kunde) + " ORDER BY h.Nr, l.Nr";
    SCOPED_TRACE(sql);
    EXPECT_EQ(Select(sql), outer);

    Lines third;
    for (const line& l : lines_)
      for (const head& h : heads_)
        if (l.Vorgang == h.Nr && h.Kunde == kunde && NoReturn(h) && l.Nr >= 1010 && (l.Nr - 1000) % 3 != 0)
          third.push_back(std::to_string(l.Nr - 1000));
    const std::string three = "SELECT u.Netto FROM " + u_ + " u, " + h_ + " h, " + l_ + " l WHERE (h.Nr = l.Vorgang) AND (h.Kunde = " +
                              std::to_string(kunde) +
                              ") AND (u.Nr = l.Nr) AND ((h.Retoure IS NULL) OR (h.Retoure < 1)) AND (l.Nr >= 1010) "
                              "ORDER BY u.Netto";
    SCOPED_TRACE(three);
    EXPECT_EQ(Select(three), third);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, SelectiveSideJoin, testing::Values(true, false), engine_name);

}  // namespace
