// Queries that an index can answer faster (MIN and MAX, text patterns with a
// literal start, ORDER BY) give the rows they give without one: each query
// runs against indexed columns and against their unindexed twins holding
// the same values, on a database file and in the in-memory database.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/access/VDRQuery.h"
#include "engine/access/tests/engine_database.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/DateTime.h"

namespace {

using Lines = std::vector<std::string>;

// Texts with accents, case pairs, the pattern characters themselves, and
// neighbours of the prefixes asked for below.
const std::optional<std::string> kTexts[] = {
    "Müller", "Mueller", "Muller", "Mullers", "Müllers", "müller", "MÜLLER", "Mü_x", "Mü%y", "Zz",      "zeta",
    "Abc",    "abc",     "ab",     std::nullopt, "9er", "a9",     "Straße", "Strasse", "50%", "Mü",     std::nullopt,
    "Mv",     "Mü!"};
const std::optional<int> kNumbers[] = {std::nullopt, 7, -3, 12, std::nullopt, 0, 12, 5, -3, 40, 2, 8};

class IndexPaths : public SqlDatabase {
 protected:
  void SetUp() override {
    EngineDatabase::SetUp();
    w_ = Name("W");
    Run("CREATE TABLE " + w_ +
        " (Nr INTEGER, A INTEGER, AX INTEGER, D DATE, DX DATE, F DOUBLE, FX DOUBLE, E INTEGER, EX INTEGER, "
        "S VARCHAR(20), T VARCHAR(20), C VARCHAR(20), SX VARCHAR(20))");
    Run("CREATE INDEX " + w_ + "A ON " + w_ + " (A)");
    Run("CREATE INDEX " + w_ + "D ON " + w_ + " (D DESC)");
    Run("CREATE INDEX " + w_ + "F ON " + w_ + " (F)");
    Run("CREATE INDEX " + w_ + "E ON " + w_ + " (E)");
    Run("CREATE INDEX " + w_ + "S ON " + w_ + " (S)");
    Run("CREATE INDEX " + w_ + "T ON " + w_ + " (T DESC)");
    Run("CREATE INDEX " + w_ + "C ON " + w_ + " (C NOCASE)");
    const size_t rows = std::size(kTexts);
    for (size_t nr = 0; nr < rows; ++nr) {
      const std::optional<int> n = kNumbers[nr % std::size(kNumbers)];
      const std::string number = n ? std::to_string(*n) : "NULL";
      const std::string date = n ? vdr::sql_date_literal(EncodeDate(2024, 1, 1) + *n) : "NULL";
      const std::string real = n ? std::to_string(*n) + ".25" : "NULL";
      const std::string text = kTexts[nr] ? vdr::sql_string_literal(*kTexts[nr]) : "NULL";
      Run("INSERT INTO " + w_ + " VALUES (" + std::to_string(nr) + ", " + number + ", " + number + ", " + date + ", " +
          date + ", " + real + ", " + real + ", NULL, NULL, " + text + ", " + text + ", " + text + ", " + text + ")");
    }
  }

  // The text with every "{key}" replaced.
  static std::string Fill(std::string Text, const std::vector<std::pair<std::string, std::string>>& Values) {
    for (const auto& [Key, Value] : Values)
      for (size_t at; (at = Text.find("{" + Key + "}")) != std::string::npos;) Text.replace(at, Key.size() + 2, Value);
    return Text;
  }

  std::string w_;
};

TEST_P(IndexPaths, MinAndMaxAgreeWithTheUnindexedTwin) {
  const char* const queries[] = {
      "SELECT MIN({c}) FROM {w}",
      "SELECT MAX({c}) FROM {w}",
      "SELECT MAX({c}), MIN({c}), COUNT({c}) FROM {w}",
      "SELECT MIN({c}), MAX({c}) FROM {w} WHERE {c} > {lo}",
      "SELECT MIN({c}), MAX({c}) FROM {w} WHERE {c} >= {lo} AND {c} < {hi}",
      "SELECT MIN({c}), MAX({c}) FROM {w} WHERE {c} > {hi} AND {c} < {lo}",
      "SELECT MIN({c}) FROM {w} WHERE {c} IS NULL",
      "SELECT MAX({c}) FROM {w} WHERE Nr > 5",
      "SELECT MIN({c}) AS Low, MAX({c}) AS High FROM {w} HAVING MAX({c}) > {lo}",
  };
  struct column {
    const char* Indexed;
    const char* Twin;
    std::string Low, High;
  };
  const column columns[] = {
      {"A", "AX", "0", "8"},
      {"D", "DX", vdr::sql_date_literal(EncodeDate(2024, 1, 1)), vdr::sql_date_literal(EncodeDate(2024, 1, 9))},
      {"F", "FX", "0.25", "8.25"},
      {"E", "EX", "0", "8"},  // only nulls
  };
  for (const column& c : columns) {
    for (const char* query : queries) {
      const auto text = [&](const char* Column) {
        return Fill(query, {{"c", Column}, {"w", w_}, {"lo", c.Low}, {"hi", c.High}});
      };
      SCOPED_TRACE(text(c.Indexed));
      EXPECT_EQ(Select(text(c.Indexed)), Select(text(c.Twin)));
    }
  }
  EXPECT_EQ(Select("SELECT MIN(A), MAX(A), MIN(F), MAX(F), MIN(E) FROM " + w_), Lines{"-3|40|-3,25|40,25|null"});
  EXPECT_EQ(Select("SELECT MIN(A), MAX(F), MAX(A) + 1 FROM " + w_ + " WHERE A < 10"), Lines{"-3|8,25|9"});
  // Two indexed columns at once, and an indexed one beside its twin.
  EXPECT_EQ(Select("SELECT MAX(A), MIN(D), MIN(AX) FROM " + w_),
            Select("SELECT MAX(AX), MIN(DX), MIN(A) FROM " + w_));
}

TEST_P(IndexPaths, MinAndMaxOfAnEmptyOrChangedTable) {
  const std::string e = Name("Leer");
  Run("CREATE TABLE " + e + " (Nr INTEGER, A INTEGER, PRIMARY KEY (Nr))");
  Run("CREATE INDEX " + e + "A ON " + e + " (A DESC)");
  EXPECT_EQ(Select("SELECT MIN(Nr), MAX(Nr), MIN(A), MAX(A) FROM " + e), Lines{"null|null|null|null"});
  Run("INSERT INTO " + e + " VALUES (4, NULL)");
  EXPECT_EQ(Select("SELECT MIN(Nr), MAX(Nr), MIN(A), MAX(A) FROM " + e), Lines{"4|4|null|null"});
  Run("INSERT INTO " + e + " VALUES (9, -1)");
  Run("INSERT INTO " + e + " VALUES (1, 3)");
  EXPECT_EQ(Select("SELECT MIN(Nr), MAX(Nr), MIN(A), MAX(A) FROM " + e), Lines{"1|9|-1|3"});
  Run("DELETE FROM " + e + " WHERE Nr = 9");
  EXPECT_EQ(Select("SELECT MIN(Nr), MAX(Nr), MIN(A), MAX(A) FROM " + e), Lines{"1|4|3|3"});
}

// The index MIN and MAX read through is kept with the pooled table between
// statements: a statement after its index went, came back the other way
// round or on the column of another name, reads the indexes as they are.
TEST_P(IndexPaths, MinAndMaxAfterTheIndexesChanged) {
  const std::string e = Name("Wechsel");
  Run("CREATE TABLE " + e + " (Nr INTEGER, A INTEGER, B INTEGER, PRIMARY KEY (Nr))");
  Run("INSERT INTO " + e + " VALUES (1, 5, 50)");
  Run("INSERT INTO " + e + " VALUES (2, NULL, NULL)");
  Run("INSERT INTO " + e + " VALUES (3, -2, -20)");
  const std::string query = "SELECT MIN(A), MAX(A), MAX(B) FROM " + e;
  struct step {
    const char* Change;
    Lines Expected;
  };
  const step steps[] = {
      {"CREATE INDEX {e}A ON {e} (A)", {"-2|5|50"}},
      {"INSERT INTO {e} VALUES (4, 9, 90)", {"-2|9|90"}},
      {"DROP INDEX {e}.{e}A", {"-2|9|90"}},
      {"CREATE INDEX {e}B ON {e} (A DESC)", {"-2|9|90"}},
      {"INSERT INTO {e} VALUES (5, 11, NULL)", {"-2|11|90"}},
      {"DROP INDEX {e}.{e}B", {"-2|11|90"}},
      {"CREATE INDEX {e}A ON {e} (B)", {"-2|11|90"}},
  };
  EXPECT_EQ(Select(query), Lines{"-2|5|50"});
  for (const step& s : steps) {
    Run(Fill(s.Change, {{"e", e}}));
    // Twice: the second statement finds the table as the first left it.
    EXPECT_EQ(Select(query), s.Expected) << s.Change;
    EXPECT_EQ(Select(query), s.Expected) << s.Change;
  }
}

// LIKE tells case and matches character by character; a literal start gives
// an index range, the pattern still decides each row.
TEST_P(IndexPaths, TextPatternsAgreeWithTheUnindexedTwin) {
  const char* const conditions[] = {
      "{c} LIKE 'Mü%'",
      "{c} LIKE 'Mu%'",
      "{c} LIKE 'mü%'",
      "{c} LIKE 'M%'",
      "{c} LIKE 'Mü_%'",
      "{c} LIKE 'Mü\\_%' ESCAPE '\\'",
      "{c} LIKE 'Mü!%%' ESCAPE '!'",
      "{c} LIKE 'Mü!!' ESCAPE '!'",
      "{c} LIKE '%ller'",
      "{c} LIKE '_ü%'",
      "{c} LIKE 'Z%'",
      "{c} LIKE 'z%'",
      "{c} LIKE 'ab%'",
      "{c} LIKE 'abc'",
      "{c} LIKE 'Stra%'",
      "{c} LIKE 'Straß%'",
      "{c} LIKE '9%'",
      "{c} LIKE '5%'",
      "{c} LIKE 'Müllers%'",
      "{c} LIKE 'Müllerss%'",
      "{c} LIKE '%'",
      "{c} NOT LIKE 'Mü%'",
      "{c} LIKE 'Mü%' AND Nr > 3",
      "{c} LIKE 'M%' AND {c} LIKE 'Mü%'",
      "{c} LIKE 'Mü%' AND {c} < 'Mv'",
      "{c} LIKE 'Mü%' AND {c} < 'Mu'",
      "{c} LIKE 'Mu%' AND {c} >= 'Mullers'",
      "{c} LIKE 'Mü%' OR {c} LIKE 'Z%'",
  };
  for (const char* column : {"S", "T", "C"}) {
    for (const char* condition : conditions) {
      const auto text = [&](const char* Column) {
        return "SELECT Nr, " + std::string(Column) + " FROM " + w_ + " WHERE " + Fill(condition, {{"c", Column}}) +
               " ORDER BY Nr";
      };
      SCOPED_TRACE(text(column));
      const Lines indexed = Select(text(column));
      Lines twin = Select(text("SX"));
      EXPECT_EQ(indexed, twin);
    }
  }
  EXPECT_EQ(Select("SELECT S FROM " + w_ + " WHERE S LIKE 'Mü%' ORDER BY Nr"),
            (Lines{"Müller", "Müllers", "Mü_x", "Mü%y", "Mü", "Mü!"}));
  EXPECT_EQ(Select("SELECT S FROM " + w_ + " WHERE S LIKE 'Mü\\%%' ESCAPE '\\' ORDER BY Nr"), Lines{"Mü%y"});
}

// An index keeps the first 20 bytes of a longer text. A pattern's hit may
// be taken from its index entry alone only where the entry holds all of the
// pattern's literal start; a longer start, accent and case variants of it,
// and texts that differ from it only past the stored bytes must come out
// as a full scan gives them, read-only and live.
TEST_P(IndexPaths, PatternsLongerThanTheIndexedTextAgreeWithTheUnindexedTwin) {
  const std::string l = Name("Lang");
  Run("CREATE TABLE " + l + " (Nr INTEGER, L VARCHAR(40), LD VARCHAR(40), LC VARCHAR(40), LX VARCHAR(40))");
  Run("CREATE INDEX " + l + "L ON " + l + " (L)");
  Run("CREATE INDEX " + l + "LD ON " + l + " (LD DESC)");
  Run("CREATE INDEX " + l + "LC ON " + l + " (LC NOCASE)");
  const std::optional<std::string> texts[] = {
      "Abcdefghijklmnopqrst",   "Abcdefghijklmnopqrstu",  "Abcdefghijklmnopqrstü",       "Abcdefghijklmnopqrstuv",
      "abcdefghijklmnopqrstu",  "ABCDEFGHIJKLMNOPQRSTU",  "Äbcdefghijklmnopqrstu",       "Abcdefghijklmnopqrs",
      "Abcdefghijklmnopqrsß",   "Abcdefghijklmnopqrsss",  "Abcdefghijklmnopqrstuvwxyz12", "Abcdefghijklmnopqrst%x",
      "Abcdefghijklmnopqrst_v", std::nullopt,             "Abcdefghijklmnopqrstü",       "B",
  };
  for (size_t nr = 0; nr < std::size(texts); ++nr) {
    const std::string text = texts[nr] ? vdr::sql_string_literal(*texts[nr]) : "NULL";
    Run("INSERT INTO " + l + " VALUES (" + std::to_string(nr) + ", " + text + ", " + text + ", " + text + ", " + text +
        ")");
  }
  const char* const conditions[] = {
      "{c} LIKE 'Abcdefghijklmnopqrs%'",
      "{c} LIKE 'Abcdefghijklmnopqrst%'",
      "{c} LIKE 'Abcdefghijklmnopqrstu%'",
      "{c} LIKE 'Abcdefghijklmnopqrstü%'",
      "{c} LIKE 'abcdefghijklmnopqrstu%'",
      "{c} LIKE 'Abcdefghijklmnopqrstuvwxyz%'",
      "{c} LIKE 'Abcdefghijklmnopqrsß%'",
      "{c} LIKE 'Abcdefghijklmnopqrst_v%'",
      "{c} LIKE 'Abcdefghijklmnopqrst\\_v%' ESCAPE '\\'",
      "{c} LIKE 'Abcdefghijklmnopqrst!%%' ESCAPE '!'",
      "{c} LIKE 'Abcdefghijklmnopqrstü'",
      "{c} LIKE 'A%'",
      "{c} LIKE 'Ä%'",
      "{c} LIKE 'Abcdefghijklmnopqrstu%' AND Nr > 2",
      "{c} NOT LIKE 'Abcdefghijklmnopqrst%'",
      "{c} LIKE 'Abcdefghijklmnopqrst%' OR {c} IS NULL",
  };
  for (const char* column : {"L", "LD", "LC"}) {
    for (const char* condition : conditions) {
      const auto text = [&](const char* Column) {
        return "SELECT Nr, " + std::string(Column) + " FROM " + l + " WHERE " + Fill(condition, {{"c", Column}}) +
               " ORDER BY Nr";
      };
      SCOPED_TRACE(text(column));
      const Lines twin = Select(text("LX"));
      EXPECT_EQ(Select(text(column)), twin);
      EXPECT_EQ(Select(text(column), true), twin);
    }
  }
  EXPECT_EQ(Select("SELECT Nr FROM " + l + " WHERE L LIKE 'Abcdefghijklmnopqrstu%' ORDER BY Nr"),
            (Lines{"1", "3", "10"}));
  EXPECT_EQ(Select("SELECT Nr FROM " + l + " WHERE L LIKE 'Abcdefghijklmnopqrst%' ORDER BY Nr"),
            (Lines{"0", "1", "2", "3", "10", "11", "12", "14"}));
}

// An order no index serves is sorted from the rows the conditions leave
// (or, for a live result, by a temporary index); it equals the order an
// index gives.
TEST_P(IndexPaths, OrderAgreesWithTheOrderOfAnIndex) {
  Run("CREATE INDEX " + w_ + "AN ON " + w_ + " (A, Nr)");
  Run("CREATE INDEX " + w_ + "DN ON " + w_ + " (D DESC, Nr DESC)");
  Run("CREATE INDEX " + w_ + "SN ON " + w_ + " (S, Nr)");
  const char* const queries[] = {
      "SELECT Nr, {c} FROM {w} ORDER BY {c}, Nr",
      "SELECT Nr FROM {w} ORDER BY {c}, Nr",
      "SELECT Nr, {c} FROM {w} WHERE {c} IS NOT NULL ORDER BY {c}, Nr",
      "SELECT Nr, {c} FROM {w} ORDER BY {c} DESC, Nr DESC",
      "SELECT Nr AS N, {c} AS V FROM {w} ORDER BY V, N",
      "SELECT {c}, Nr FROM {w} ORDER BY 1, 2",
      "SELECT DISTINCT {c} FROM {w} ORDER BY {c}",
      "SELECT TOP 5 Nr, {c} FROM {w} ORDER BY {c}, Nr",
      "SELECT Nr, {c} FROM {w} WHERE Nr < 10 ORDER BY {c}, Nr",
  };
  const std::pair<const char*, const char*> columns[] = {{"A", "AX"}, {"D", "DX"}, {"S", "SX"}};
  for (const auto& [indexed, twin] : columns) {
    for (const char* query : queries) {
      const auto text = [&](const char* Column) { return Fill(query, {{"c", Column}, {"w", w_}}); };
      SCOPED_TRACE(text(indexed));
      const Lines expected = Select(text(indexed));
      EXPECT_EQ(Select(text(twin)), expected);
      EXPECT_EQ(Select(text(twin), true), expected);
    }
  }
  EXPECT_EQ(Select("SELECT Nr FROM " + w_ + " WHERE A > 5 ORDER BY AX DESC, Nr"),
            (Lines{"9", "21", "3", "6", "15", "18", "11", "23", "1", "13"}));
}

TEST_P(IndexPaths, OrderFollowsChangesBetweenStatements) {
  const std::string first = "SELECT Nr, AX FROM " + w_ + " WHERE Nr < 12 ORDER BY AX DESC, Nr";
  EXPECT_EQ(Select(first), (Lines{"9|40", "3|12", "6|12", "11|8", "1|7", "7|5", "10|2", "5|0", "2|-3", "8|-3", "0|null",
                                  "4|null"}));
  Run("UPDATE " + w_ + " SET AX = 100 WHERE Nr = 2");
  Run("DELETE FROM " + w_ + " WHERE Nr = 9");
  Run("INSERT INTO " + w_ + " (Nr, AX) VALUES (11, 6)");
  EXPECT_EQ(Select(first), (Lines{"2|100", "3|12", "6|12", "11|8", "1|7", "11|6", "7|5", "10|2", "5|0", "8|-3", "0|null",
                                  "4|null"}));
  EXPECT_EQ(Select(first, true), Select(first));
}

// Whether a condition is answered from an index range or from the whole
// table depends on how many rows the range holds (none, a few, all of
// them); the rows and their order without ORDER BY never do, read-only or
// live.
TEST_P(IndexPaths, ConditionsGiveTheRowsOfTheUnindexedTwinInItsOrder) {
  const char* const conditions[] = {
      "{c} = 12",       "{c} = -3",          "{c} = 99",         "{c} IS NULL",     "{c} >= -3",
      "{c} < 100",      "{c} BETWEEN 0 AND 8", "{c} > 40",       "{c} = 12 AND Nr > 3",
      "{c} >= 0 AND Nr < 20", "{c} IS NULL AND Nr <> 4",
  };
  const std::pair<const char*, const char*> columns[] = {{"A", "AX"}, {"E", "EX"}};
  for (const auto& [indexed, twin] : columns) {
    for (const char* condition : conditions) {
      const auto text = [&](const char* Column) {
        return "SELECT Nr, " + std::string(Column) + " FROM " + w_ + " WHERE " + Fill(condition, {{"c", Column}});
      };
      SCOPED_TRACE(text(indexed));
      const Lines expected = Select(text(twin));
      EXPECT_EQ(Select(text(indexed)), expected);
      EXPECT_EQ(Select(text(indexed), true), expected);
    }
  }
}

// Bounds on a number or date that the index range answers alone are not
// tested again on each row; a bound open towards the nulls (below, in an
// ascending or descending index) is, unless the other end of the range
// keeps them out. The rows come as from the unindexed twin, in its order,
// read-only and live.
TEST_P(IndexPaths, BoundsGiveTheRowsOfTheUnindexedTwin) {
  const char* const conditions[] = {
      "{c} BETWEEN {lo} AND {hi}",
      "{c} > {lo}",
      "{c} >= {lo}",
      "{c} < {hi}",
      "{hi} > {c}",
      "{c} <= {hi}",
      "{c} < {lo}",
      "{lo} >= {c}",
      "{c} >= {lo} AND {c} < {hi}",
      "{c} < {hi} AND {lo} <= {c}",
      "{c} <= {hi} AND {c} IS NOT NULL",
      "{c} < {hi} AND {c} BETWEEN {lo} AND {top}",
      "{c} BETWEEN {lo} AND {top} AND {c} <> {hi}",
      "{c} > NULL",
      "{c} < {hi} AND {c} > NULL",
      "{c} BETWEEN {hi} AND {lo}",
  };
  struct column {
    const char* Indexed;
    const char* Twin;
    std::string Low, High, Top;
  };
  const auto day = [](int n) { return vdr::sql_date_literal(EncodeDate(2024, 1, 1) + n); };
  const column columns[] = {
      {"A", "AX", "0", "8", "12"},
      {"D", "DX", day(0), day(8), day(12)},  // a descending index
      {"F", "FX", "0.25", "8.25", "12.25"},
  };
  for (const column& c : columns) {
    for (const char* condition : conditions) {
      const auto text = [&](const char* Column) {
        return "SELECT Nr, " + std::string(Column) + " FROM " + w_ + " WHERE " +
               Fill(condition, {{"c", Column}, {"lo", c.Low}, {"hi", c.High}, {"top", c.Top}});
      };
      SCOPED_TRACE(text(c.Indexed));
      const Lines expected = Select(text(c.Twin));
      EXPECT_EQ(Select(text(c.Indexed)), expected);
      EXPECT_EQ(Select(text(c.Indexed), true), expected);
    }
  }
  EXPECT_EQ(Select("SELECT Nr FROM " + w_ + " WHERE A < 2 ORDER BY Nr"), (Lines{"2", "5", "8", "14", "17", "20"}));
}

// An equality read off the index as one run of equal keys: runs long
// enough to span several leaves, a unique key, keys missing, NULL, a
// descending and a case-blind index, and the leading field of two. The rows
// are those of the unindexed twin, in its order, read-only and live.
TEST_P(IndexPaths, EqualKeyRunsAcrossLeavesGiveTheRowsOfTheUnindexedTwin) {
  const std::string r = Name("R");
  Run("CREATE TABLE " + r +
      " (Nr INTEGER NOT NULL, K INTEGER, KX INTEGER, C VARCHAR(12), CX VARCHAR(12), PRIMARY KEY (Nr))");
  Run("CREATE INDEX " + r + "K ON " + r + " (K)");
  Run("CREATE INDEX " + r + "D ON " + r + " (KX DESC, Nr)");
  Run("CREATE INDEX " + r + "C ON " + r + " (C NOCASE)");
  const char* const names[] = {"Otto", "OTTO", "otto", "Anna", "Zoe"};
  constexpr int kRows = 1500;
  // Keys 0 to 4 each on a fifth of the rows, inserted out of key order;
  // every 50th row without a key. One commit: a file's commit per row
  // would take seconds.
  if (database_) database_->StartTransaction();
  for (int nr = 0; nr < kRows; ++nr) {
    const std::string k = nr % 50 == 7 ? "NULL" : std::to_string(nr * 7 % 5);
    const std::string c = nr % 50 == 7 ? "NULL" : vdr::sql_string_literal(names[nr * 3 % 5]);
    Run("INSERT INTO " + r + " VALUES (" + std::to_string(kRows - nr) + ", " + k + ", " + k + ", " + c + ", " + c +
        ")");
  }
  if (database_) database_->Commit(true);
  struct equality {
    std::string Indexed, Twin;
  };
  const equality equalities[] = {
      {"K = 3", "KX + 0 = 3"},          {"K = 0", "KX + 0 = 0"},       {"K = 9", "KX + 0 = 9"},
      {"K IS NULL", "KX + 0 IS NULL"},  {"KX = 4", "K + 0 = 4"},       {"KX = -1", "K + 0 = -1"},
      {"C = 'otto'", "CX = 'otto'"},     {"C = 'OTTO'", "CX = 'OTTO'"}, {"C = 'Bert'", "CX = 'Bert'"},
      {"Nr = 750", "Nr + 0 = 750"},      {"Nr = 1501", "Nr + 0 = 1501"},
  };
  for (const equality& e : equalities) {
    const std::string indexed = "SELECT Nr, K, C FROM " + r + " WHERE " + e.Indexed;
    SCOPED_TRACE(indexed);
    const Lines expected = Select("SELECT Nr, K, C FROM " + r + " WHERE " + e.Twin);
    EXPECT_EQ(Select(indexed), expected);
    EXPECT_EQ(Select(indexed, true), expected);
  }
  EXPECT_EQ(Select("SELECT COUNT(*) FROM " + r + " WHERE K = 3"), (Lines{"300"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, IndexPaths, testing::Values(true, false), engine_name);

}  // namespace
