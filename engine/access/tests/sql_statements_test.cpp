// The statements that change data, definitions and transactions, run by
// the query component on a database file and in the in-memory database.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/VDRQuery.h"
#include "engine/access/tests/engine_database.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/StringList.h"

using engine_test::native_error_of;

namespace {

using Lines = std::vector<std::string>;

class SqlStatements : public SqlDatabase {
 protected:
  Lines Indexes(const std::string& Table) {
    TVDRTable T;
    T.SetDatabaseName(database_name());
    T.SetTableName(Table);
    T.UpdateIndexDefs();
    Lines Result;
    for (int k = 0; k < T.IndexDefs().Count(); ++k)
      Result.push_back(T.IndexDefs()[k].Name() + "(" + T.IndexDefs()[k].Fields() + ")" +
                       std::to_string(T.IndexDefs()[k].Options()));
    return Result;
  }
  Lines Fields(const std::string& Table) {
    TVDRTable T;
    T.SetDatabaseName(database_name());
    T.SetTableName(Table);
    T.Open();
    Lines Result;
    for (int k = 0; k < T.FieldCount(); ++k)
      Result.push_back(T.Fields()[k].FieldName() + (T.Fields()[k].Required() ? "!" : ""));
    return Result;
  }
};

TEST_P(SqlStatements, DefinitionStatements) {
  const std::string T = Name("T"), U = Name("U");
  Run("CREATE TABLE " + T +
      " (id AUTOINC, name VARCHAR(40) NOT NULL DEFAULT 'x', Kunde INTEGER, Nr INTEGER, PRIMARY KEY (id),"
      " INDEX idxKundeNr (Kunde, Nr))");
  EXPECT_EQ(Fields(T), (Lines{"id", "name!", "Kunde", "Nr"}));
  EXPECT_EQ(native_error_of([&] { Run("CREATE TABLE " + T + " (a INTEGER)"); }), 30247);
  Run("CREATE TABLE IF NOT EXISTS " + T + " (a INTEGER)");
  EXPECT_EQ(Fields(T), (Lines{"id", "name!", "Kunde", "Nr"}));
  EXPECT_EQ(native_error_of([&] { Run("ALTER TABLE " + T + " ADD (Kunde INTEGER)"); }), 30265);

  // Unique (2) and descending (4).
  Run("CREATE UNIQUE INDEX ixName ON " + T + " (name DESC)");
  EXPECT_EQ(Indexes(T), (Lines{"C_PK$id(id)1", "idxKundeNr(Kunde;Nr)0", "ixName(name)6"}));
  Run("DROP INDEX " + T + ".ixName");
  EXPECT_EQ(Indexes(T), (Lines{"C_PK$id(id)1", "idxKundeNr(Kunde;Nr)0"}));
  Run("ALTER TABLE " + T + " RENAME Nr TO Pos");
  EXPECT_EQ(Fields(T), (Lines{"id", "name!", "Kunde", "Pos"}));

  EXPECT_EQ(Run("INSERT INTO " + T + " (Kunde) VALUES (1), (2)"), 2);
  EXPECT_EQ(Select("SELECT id, name, Kunde FROM " + T + " ORDER BY id"), (Lines{"1|x|1", "2|x|2"}));
  Run("TRUNCATE TABLE " + T);
  EXPECT_TRUE(Select("SELECT * FROM " + T).empty());
  Run("RENAME TABLE " + T + " TO " + U);
  EXPECT_EQ(Fields(U), (Lines{"id", "name!", "Kunde", "Pos"}));
  Run("DROP TABLE " + U + "; DROP TABLE " + U + "; DROP TABLE IF EXISTS " + U);
  EXPECT_EQ(native_error_of([&] { Run("TRUNCATE " + U); }), 30491);
}

TEST_P(SqlStatements, AlterTableRestructuresAndKeepsTheRows) {
  const std::string T = Name("T");
  Run("CREATE TABLE " + T + " (Kunde INTEGER, Nr INTEGER, Name VARCHAR(20))");
  Run("INSERT INTO " + T + " VALUES (1, 10, 'a'), (2, 20, 'b')");
  Run("ALTER TABLE " + T + " ADD (IF NOT EXISTS Name INTEGER, Menge INTEGER DEFAULT 3)");
  Run("ALTER TABLE " + T + " ADD (INDEX idxKundeNr (Kunde, Nr))");
  Run("ALTER TABLE " + T + " MODIFY (Name NOT NULL)");
  EXPECT_EQ(Fields(T), (Lines{"Kunde", "Nr", "Name!", "Menge"}));
  EXPECT_EQ(Indexes(T), (Lines{"idxKundeNr(Kunde;Nr)0"}));
  // An indexed column cannot go; the table stays as it was.
  EXPECT_EQ(native_error_of([&] { Run("ALTER TABLE " + T + " DROP COLUMN Nr"); }), 30265);
  Run("ALTER TABLE " + T + " DROP (Menge)");
  EXPECT_EQ(Select("SELECT * FROM " + T + " ORDER BY Kunde"), (Lines{"1|10|a", "2|20|b"}));
}

// The company open adds an index the table has at every open: refused,
// and the table keeps its stored name, definitions and rows, with nothing
// left under another name. A column that is there with IF NOT EXISTS and
// nothing else changes nothing.
TEST_P(SqlStatements, AlterThatCannotChangeAnythingLeavesTheTableAsItWas) {
  const std::string T = Name("VK");
  std::string lower = T;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Run("CREATE TABLE " + T + " (Kunde INTEGER, Nr INTEGER, INDEX idxKundeNr (Kunde, Nr))");
  Run("INSERT INTO " + T + " VALUES (1, 10), (2, 20)");
  const auto stored_names = [&] {
    TVDRDatabase memory;
    memory.SetDatabaseName("MEMORY");
    memory.SetTemporary(true);
    TStringList names;
    (on_file() ? *database_ : memory).GetTablesList(names);
    Lines Result;
    for (int k = 0; k < names.Count(); ++k)
      if (names[k].find(lower.substr(2)) != std::string::npos || names[k].find(T.substr(2)) != std::string::npos)
        Result.push_back(names[k]);
    return Result;
  };
  for (const std::string& Sql : {"ALTER TABLE " + lower + " ADD (INDEX idxKundeNr (Kunde, Nr))",
                                 "ALTER TABLE " + lower + " ADD (INDEX IDXKUNDENR (Nr))",
                                 "ALTER TABLE " + lower + " ADD (Menge INTEGER, INDEX idxKundeNr (Kunde))"}) {
    EXPECT_EQ(native_error_of([&] { Run(Sql); }), 30265) << Sql;
    EXPECT_EQ(stored_names(), Lines{T}) << Sql;
    EXPECT_EQ(Fields(T), (Lines{"Kunde", "Nr"})) << Sql;
    EXPECT_EQ(Indexes(T), (Lines{"idxKundeNr(Kunde;Nr)0"})) << Sql;
    EXPECT_EQ(Select("SELECT * FROM " + T + " ORDER BY Kunde"), (Lines{"1|10", "2|20"})) << Sql;
  }
  Run("ALTER TABLE " + lower + " ADD (IF NOT EXISTS Nr INTEGER)");
  EXPECT_EQ(stored_names(), Lines{T});
  EXPECT_EQ(Fields(T), (Lines{"Kunde", "Nr"}));
  Run("ALTER TABLE " + lower + " ADD (Menge INTEGER)");
  EXPECT_EQ(stored_names(), Lines{T}) << "a restructure keeps the stored spelling";
  EXPECT_EQ(Select("SELECT * FROM " + T + " ORDER BY Kunde"), (Lines{"1|10|null", "2|20|null"}));
}

// NOT NULL, declared at creation or added later, holds through every
// later restructure of the table.
TEST_P(SqlStatements, NotNullSurvivesLaterRestructures) {
  const std::string T = Name("T");
  Run("CREATE TABLE " + T + " (a INTEGER NOT NULL, b INTEGER, c INTEGER)");
  Run("ALTER TABLE " + T + " MODIFY (b NOT NULL)");
  Run("ALTER TABLE " + T + " ADD (d INTEGER)");
  EXPECT_EQ(Fields(T), (Lines{"a!", "b!", "c", "d"}));
  Run("ALTER TABLE " + T + " DROP (c)");
  EXPECT_EQ(Fields(T), (Lines{"a!", "b!", "d"}));
  for (const std::string Values : {"(a, b) VALUES (NULL, 1)", "(a, b) VALUES (1, NULL)", "(a, d) VALUES (1, 2)"})
    EXPECT_ANY_THROW(Run("INSERT INTO " + T + " " + Values)) << Values;
  EXPECT_EQ(Run("INSERT INTO " + T + " (a, b) VALUES (1, 2)"), 1);
  EXPECT_EQ(Select("SELECT * FROM " + T), (Lines{"1|2|null"}));
}

TEST_P(SqlStatements, RowsAndTheirCounts) {
  const std::string T = Name("T");
  Run("CREATE TABLE " + T + " (a INTEGER, b VARCHAR(20), INDEX ia (a))");
  EXPECT_EQ(Run("INSERT INTO " + T + " VALUES (1, 'x'), (7, 'y'), (9, 'z')"), 3);
  EXPECT_EQ(Run("INSERT INTO " + T + " (b, a) VALUES ('w', 4)"), 1);
  EXPECT_EQ(Run("INSERT INTO " + T + " SELECT * FROM " + T), 4);
  EXPECT_EQ(Select("SELECT a, b FROM " + T + " ORDER BY a, b"),
            (Lines{"1|x", "1|x", "4|w", "4|w", "7|y", "7|y", "9|z", "9|z"}));
  // Every changed row leaves the condition's index range.
  EXPECT_EQ(Run("UPDATE " + T + " SET a = 0, b = b || '!' WHERE a > 5"), 4);
  EXPECT_EQ(Run("DELETE FROM " + T + " WHERE a = 4"), 2);
  EXPECT_EQ(Select("SELECT a, b FROM " + T + " ORDER BY a, b"), (Lines{"0|y!", "0|y!", "0|z!", "0|z!", "1|x", "1|x"}));
  EXPECT_EQ(Run("INSERT INTO " + T + " VALUES (5, 'v'); UPDATE " + T + " SET a = 2 WHERE a = 1; DELETE FROM " + T +
                " WHERE a = 0"),
            1 + 2 + 4);
  EXPECT_EQ(Select("SELECT a, b FROM " + T + " WHERE a >= 2 ORDER BY a"), (Lines{"2|x", "2|x", "5|v"}));
  EXPECT_EQ(Run("DELETE FROM " + T), 3);
}

// A DELETE marks its rows in runs before it deletes them; rows beyond one
// run, a filter the index does not carry and a condition over the table
// itself each take exactly the rows that matched before the statement.
TEST_P(SqlStatements, DeleteTakesExactlyTheRowsThatMatchedAcrossRuns) {
  const std::string T = Name("T");
  Run("CREATE TABLE " + T + " (a INTEGER, b VARCHAR(4), INDEX ia (a))");
  constexpr int kRows = 10000;
  std::string Values;
  for (int k = 0; k < kRows; ++k) Values += (k ? ", (" : "(") + std::to_string(k) + (k % 3 == 0 ? ", 'x')" : ", 'y')");
  EXPECT_EQ(Run("INSERT INTO " + T + " VALUES " + Values), kRows);
  const auto Count = [&](const std::string& Where) {
    return Select("SELECT COUNT(*), SUM(a) FROM " + T + (Where.empty() ? "" : " WHERE " + Where)).at(0);
  };

  struct Case {
    std::string Where;
    int Deleted;
  };
  const Case Cases[] = {
      {"a >= 100 AND a < 9100", 9000},            // an index range over more than two runs
      {"b = 'x'", 34 + 300},                       // no index: every third row of the rest
      {"a = (SELECT MIN(a) FROM " + T + ")", 1},   // one row although each deletion moves the minimum
      {"a > 9990", 6},
  };
  int Left = kRows;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Where);
    const std::string Kept = Count("NOT (" + C.Where + ")");
    EXPECT_EQ(Run("DELETE FROM " + T + " WHERE " + C.Where), C.Deleted);
    Left -= C.Deleted;
    EXPECT_EQ(Count(""), Kept);
    EXPECT_EQ(Select("SELECT COUNT(*) FROM " + T), (Lines{std::to_string(Left)}));
  }
}

// An UPDATE marks its rows with their new values in runs (of rows, and of
// bytes for large values) before it changes them: every matching row
// changes exactly once, also when its new key lies ahead of the walk.
TEST_P(SqlStatements, UpdateChangesEachMatchingRowOnceAcrossRuns) {
  const std::string T = Name("T");
  Run("CREATE TABLE " + T + " (a INTEGER, b VARCHAR(1200), INDEX ia (a))");
  constexpr int kRows = 10000;
  std::string Values;
  for (int k = 0; k < kRows; ++k) Values += (k ? ", (" : "(") + std::to_string(k) + ", 'x')";
  EXPECT_EQ(Run("INSERT INTO " + T + " VALUES " + Values), kRows);
  const std::string Long(1000, 'L');
  struct Case {
    std::string Set;
    std::string Where;
    int Changed;
    std::string Check;
    std::string Expected;
  };
  const Case Cases[] = {
      // Keys move ahead of the walk along the index it walks.
      {"a = a + 20000", "a >= 100 AND a < 9100", 9000, "SELECT COUNT(*), SUM(a) FROM " + T + " WHERE a >= 20000",
       "9000|221395500"},
      // About a megabyte of new values every thousand rows.
      {"b = '" + Long + "'", "a >= 20000", 9000, "SELECT COUNT(*) FROM " + T + " WHERE b = '" + Long + "'", "9000"},
      {"b = b || '!'", "a < 100 OR (a >= 9100 AND a < 20000)", 1000,
       "SELECT COUNT(*) FROM " + T + " WHERE b = 'x!'", "1000"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Set.substr(0, 20) + " WHERE " + C.Where);
    EXPECT_EQ(Run("UPDATE " + T + " SET " + C.Set + " WHERE " + C.Where), C.Changed);
    EXPECT_EQ(Select(C.Check), (Lines{C.Expected}));
  }
  EXPECT_EQ(Select("SELECT COUNT(*), SUM(a) FROM " + T), (Lines{"10000|229995000"}));
}

TEST_P(SqlStatements, LiteralsCarryAnyTextIntoTheTable) {
  const std::string T = Name("T");
  Run("CREATE TABLE " + T + " (a INTEGER, b WIDEVARCHAR(60))");
  const std::string Text = "O'Brien sagt \"Grüß Gott\" \\ C:\\temp\r\nΩμέγα; -- /*";
  EXPECT_EQ(Run("INSERT INTO " + T + " VALUES (1, " + vdr::sql_string_literal(Text) + ")"), 1);
  EXPECT_EQ(Select("SELECT a, b FROM " + T + " WHERE b = " + vdr::sql_string_literal(Text)), (Lines{"1|" + Text}));
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlStatements, testing::Values(true, false), engine_name);

// Transactions of a database file (memory tables are changed at once).
class SqlTransactions : public EngineDatabase {};

TEST_P(SqlTransactions, RollbackRestoresRowsAndIndexesCommitPersists) {
  TVDRTable Binder;
  bind(Binder, "T");
  const std::string T = Binder.TableName();
  const auto Run = [&](const std::string& Sql) {
    TVDRQuery Query;
    Query.SetDatabaseName("Firma");
    Query.SQL().SetText(Sql);
    Query.ExecSQL();
    return Query.RowsAffected();
  };
  const auto Keys = [&](const std::string& Condition) {
    TVDRQuery Query;
    Query.SetDatabaseName("Firma");
    Query.SQL().SetText("SELECT a FROM " + T + " WHERE " + Condition + " ORDER BY a");
    Query.Open();
    Lines Rows;
    for (Query.First(); !Query.Eof(); Query.Next()) Rows.push_back(Query.Fields()[0].AsString());
    return Rows;
  };
  Run("CREATE TABLE " + T + " (a INTEGER, PRIMARY KEY (a))");
  Run("INSERT INTO " + T + " VALUES (1), (2), (3)");
  Run("START TRANSACTION; INSERT INTO " + T + " VALUES (4); UPDATE " + T + " SET a = 20 WHERE a = 2; DELETE FROM " +
      T + " WHERE a = 3");
  EXPECT_EQ(Keys("a > 0"), (Lines{"1", "4", "20"}));
  try {
    Run("START TRANSACTION");
    ADD_FAILURE() << "a second transaction started";
  } catch (const std::exception& E) {
    EXPECT_NE(std::string(E.what()).find("Database is already within a transaction"), std::string::npos) << E.what();
  }
  Run("ROLLBACK");
  // The primary index finds the old keys again and none of the new ones.
  EXPECT_EQ(Keys("a > 0"), (Lines{"1", "2", "3"}));
  EXPECT_EQ(Keys("a = 2"), (Lines{"2"}));
  EXPECT_TRUE(Keys("a = 20").empty());

  Run("START TRANSACTION; INSERT INTO " + T + " VALUES (5); COMMIT FLUSH");
  database_->Close();
  database_->Open();
  EXPECT_EQ(Keys("a >= 3"), (Lines{"3", "5"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlTransactions, testing::Values(true), engine_name);

}  // namespace
