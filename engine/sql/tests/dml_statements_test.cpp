// INSERT, UPDATE and DELETE on in-test table components: rows, counts,
// locks, batches and the retries of UPDATE.

#include <gtest/gtest.h>

#include "engine/sql/statements/VDRSQLDML.h"
#include "engine/sql/tests/statement_test_support.h"

namespace {

using stmttest::test_components;
using Lines = std::vector<std::string>;

// Sleeps are recorded instead of waited.
class Statements : public ::testing::Test {
 protected:
  void SetUp() override {
    vdr::set_statement_sleep([this](int32_t Ms) { Sleeps.push_back(Ms); });
    // A column name ending in $ makes a text column, which the SQL names without the sign.
    Db.Add("T", {"A", "B$"}, {{1, "x"}, {7, "y"}, {9, "z"}});
  }
  // The hook holds this fixture's address, so it must be taken out before the fixture is
  // destroyed.
  void TearDown() override { vdr::set_statement_sleep(nullptr); }

  // The log lines that Keep accepts.
  Lines LogOf(const std::vector<std::string>& Prefixes) const {
    // Lines keep their log order. Only the beginning is compared, so "lock" does not take in
    // "unlock RW", and a line that two prefixes fit would be listed twice.
    Lines Result;
    for (const std::string& Line : Db.Log)
      for (const std::string& P : Prefixes)
        if (Line.rfind(P, 0) == 0) Result.push_back(Line);
    return Result;
  }

  test_components Db;
  std::vector<int32_t> Sleeps;
};

TEST_F(Statements, InsertValuesRowsByPositionAndByName) {
  EXPECT_EQ(Db.Run("INSERT INTO t VALUES (2, 'a'), (3, 'b' || 'c')"), 2);
  EXPECT_EQ(Db.Run("INSERT INTO t (b, a) VALUES ('n', 4)"), 1);
  // A row with fewer values than names fills the first columns.
  EXPECT_EQ(Db.Run("INSERT INTO t (b, a) VALUES ('p', 5), (6)"), 2);
  // The names (b, a) turn ('n', 4) into 4|n. The single value of (6) goes to A, the first column
  // of the table and not the first one named, and B stays null.
  EXPECT_EQ(Db.Rows("T"), (Lines{"1|x", "7|y", "9|z", "2|a", "3|bc", "4|n", "5|p", "6|null"}));
  // The rows of a statement go in under the table lock as one batch.
  EXPECT_EQ(LogOf({"component", "lock", "unlock", "begin", "end", "cancel"}),
            (Lines{"component T", "lock RW 1125x80", "lock XIRW 1x0", "begin batch", "end batch", "unlock XIRW",
                   "unlock RW", "component T", "lock RW 1125x80", "lock XIRW 1x0", "begin batch", "end batch",
                   "unlock XIRW", "unlock RW", "component T", "lock RW 1125x80", "lock XIRW 1x0", "begin batch",
                   "end batch", "unlock XIRW", "unlock RW"}));
}

// The batch is undone whole where it can be (the failing row may have left
// part of itself in it) and the rows before are posted again; where it
// cannot, the batch ends with them.
TEST_F(Statements, AFailedValuesRowKeepsTheRowsBefore) {
  for (const bool Undoable : {true, false}) {
    SCOPED_TRACE(Undoable);
    Db.BatchUndoable = Undoable;
    // Replaces the table of the previous pass, so both start from one row.
    Db.Add("T", {"A", "B$"}, {{1, "x"}});
    Db.Log.clear();
    // The rows 2 and 3 are posted and row 4 fails. That uses up the one failure, so posting the
    // first two again succeeds; row 5 is never reached.
    Db.GoodBeforeFailures = 2;
    Db.Failures = 1;
    Db.FailureCode = 30001;
    EXPECT_EQ(sqltest::ErrorOf([&] { Db.Run("INSERT INTO t VALUES (2, 'a'), (3, UPPER('b')), (4, 'c'), (5, 'd')"); })
                  .first,
              30001);
    EXPECT_EQ(Db.Rows("T"), (Lines{"1|x", "2|a", "3|B"}));
    // When the batch can be undone, a second one holds the rows posted again. Otherwise the first
    // batch is simply ended. The table lock is let go last either way.
    const Lines Batches = Undoable ? Lines{"begin batch", "cancel batch", "begin batch", "end batch", "unlock RW"}
                                   : Lines{"begin batch", "end batch", "unlock RW"};
    EXPECT_EQ(LogOf({"begin", "end", "cancel", "unlock RW"}), Batches);
  }
}

TEST_F(Statements, ValuesInATransactionTakeNoLockAndNoBatch) {
  // Marks the database as being in a transaction, which then takes the place of the statement's
  // own locks and batch.
  Db.Db.Active = true;
  EXPECT_EQ(Db.Run("INSERT INTO t VALUES (2, 'a'), (3, 'b')"), 2);
  EXPECT_EQ(Db.Rows("T"), (Lines{"1|x", "7|y", "9|z", "2|a", "3|b"}));
  EXPECT_EQ(LogOf({"lock", "unlock", "begin", "end", "cancel"}), Lines{});
}

// Named columns are looked up once for all rows of a statement; a failed
// row in a transaction leaves the rows before it posted, the caller decides.
TEST_F(Statements, ValuesInATransactionFillTheNamedColumnsAndKeepTheRowsBeforeAFailure) {
  Db.Db.Active = true;
  EXPECT_EQ(Db.Run("INSERT INTO t (b, a) VALUES ('p', 5), ('q', 6)"), 2);
  // Row 7 is posted, row 8 fails and row 9 is not tried.
  Db.GoodBeforeFailures = 1;
  Db.Failures = 1;
  Db.FailureCode = 30001;
  EXPECT_EQ(sqltest::ErrorOf([&] { Db.Run("INSERT INTO t (b, a) VALUES ('s', 7), ('u', 8), ('v', 9)"); }).first,
            30001);
  // There is no column c, and the lookup fails before the first row, so neither 10 nor 11 appears
  // below.
  EXPECT_ANY_THROW(Db.Run("INSERT INTO t (b, c) VALUES ('w', 10), ('x', 11)"));
  EXPECT_EQ(Db.Rows("T"), (Lines{"1|x", "7|y", "9|z", "5|p", "6|q", "7|s"}));
  EXPECT_EQ(LogOf({"lock", "unlock", "begin", "end", "cancel"}), Lines{});
}

TEST_F(Statements, InsertSelectOfTheSameTableDoublesItOnce) {
  // The rows to insert are those the table had before the statement; reading its own new rows
  // would give more than three.
  EXPECT_EQ(Db.Run("INSERT INTO t SELECT * FROM t"), 3);
  EXPECT_EQ(Db.Rows("T"), (Lines{"1|x", "7|y", "9|z", "1|x", "7|y", "9|z"}));
  EXPECT_EQ(LogOf({"lock", "unlock", "begin", "end", "cancel"}),
            (Lines{"lock RW 1125x80", "lock XIRW 1x0", "begin batch", "end batch", "unlock XIRW", "unlock RW"}));
}

TEST_F(Statements, InsertSelectFillsTheNamedColumnsInTheirOrder) {
  Db.Add("U", {"N$", "M"});
  EXPECT_EQ(Db.Run("INSERT INTO u (m, n) (SELECT a, b FROM t WHERE a > 5)"), 2);
  // The values a and b go to M and N, but the table lists N first, so 7 and y read y|7.
  EXPECT_EQ(Db.Rows("U"), (Lines{"y|7", "z|9"}));
}

TEST_F(Statements, InsertSelectThatCannotLockTheTableChangesNothing) {
  // The refused lock does not end the statement, which goes on under the read-write lock alone. It
  // is the failing post that cancels the batch.
  Db.ExclusiveInsertFree = false;
  Db.Failures = 2;
  Db.FailureCode = 30001;
  EXPECT_EQ(sqltest::ErrorOf([&] { Db.Run("INSERT INTO t SELECT a + 10, b FROM t"); }).first, 30001);
  EXPECT_EQ(Db.Rows("T"), (Lines{"1|x", "7|y", "9|z"}));
  // Without the exclusive-insert lock only the read-write lock is let go.
  EXPECT_EQ(LogOf({"lock", "unlock", "begin", "end", "cancel"}),
            (Lines{"lock RW 1125x80", "lock XIRW 1x0 refused", "begin batch", "cancel batch", "unlock RW"}));
}

TEST_F(Statements, UpdateChangesEachMatchingRowOnce) {
  // Every changed row leaves the filter; the walk has passed it by then.
  EXPECT_EQ(Db.Run("UPDATE t SET a = 0, b = b || '!' WHERE a > 5"), 2);
  EXPECT_EQ(Db.Rows("T"), (Lines{"1|x", "0|y!", "0|z!"}));
  // The target column may carry the table's name, and without a WHERE each of the three rows is
  // changed.
  EXPECT_EQ(Db.Run("UPDATE t SET t.a = a + 1"), 3);
  EXPECT_EQ(Db.Rows("T"), (Lines{"2|x", "1|y!", "1|z!"}));
  EXPECT_EQ(LogOf({"lock", "unlock", "begin", "end", "cancel"}),
            (Lines{"lock data", "lock RW 1x0", "lock XIRW 1x0", "begin batch", "end batch", "unlock XIRW",
                   "unlock RW", "unlock data", "lock data", "lock RW 1x0", "lock XIRW 1x0", "begin batch",
                   "end batch", "unlock XIRW", "unlock RW", "unlock data"}));
}

TEST_F(Statements, UpdateValuesReadTheRowBeforeItChanges) {
  // Both values are taken from the old row: a becomes 14, while b gets the 7 from before and not
  // the 14.
  EXPECT_EQ(Db.Run("UPDATE t SET a = a * 2, b = a WHERE a = 7"), 1);
  EXPECT_EQ(Db.Rows("T"), (Lines{"1|x", "14|7", "9|z"}));
}

TEST_F(Statements, UpdateFromARowSubqueryOfEachRow) {
  Db.Add("U", {"ID", "X", "Y$"}, {{7, 70, "s"}, {1, 10, "r"}});
  // The subquery runs with the current row's a: 1 finds 10 and r, 7 finds 70 and s. Row 9 has no
  // partner in U, but the WHERE keeps it out.
  EXPECT_EQ(Db.Run("UPDATE t SET (a, b) = (SELECT x, y FROM u WHERE u.id = t.a) WHERE a < 9"), 2);
  EXPECT_EQ(Db.Rows("T"), (Lines{"10|r", "70|s", "9|z"}));
}

TEST_F(Statements, UpdateWaitsForTheReadWriteLockWithoutTheDataLock) {
  // Two refusals and then success. The data lock is given up after each refusal, so that it is not
  // held during the sleep, and taken again for the next try.
  Db.LockFailures = 2;
  EXPECT_EQ(Db.Run("UPDATE t SET a = 5 WHERE a = 1"), 1);
  EXPECT_EQ(LogOf({"lock RW", "lock data", "unlock data"}),
            (Lines{"lock data", "lock RW 1x0 refused", "unlock data", "lock data", "lock RW 1x0 refused", "unlock data",
                   "lock data", "lock RW 1x0", "unlock data"}));
  EXPECT_EQ(Sleeps, (std::vector<int32_t>{80, 80}));
}

TEST_F(Statements, UpdateGivesUpWhenTheTableStaysLocked) {
  // More refusals than the statement makes tries. There is a sleep of 80 between tries and none
  // after the last, so 1125 tries give 1124 sleeps.
  Db.LockFailures = 2000;
  EXPECT_EQ(sqltest::ErrorOf([&] { Db.Run("UPDATE t SET a = 5"); }), std::make_pair(20223, std::string("Table is locked")));
  EXPECT_EQ(Sleeps.size(), 1124u);
  EXPECT_EQ(Db.Rows("T"), (Lines{"1|x", "7|y", "9|z"}));
}

TEST_F(Statements, UpdateRetriesOnlyLockConflicts) {
  struct row {
    int32_t Failures;
    int32_t Code;
    int32_t Error;       // 0: the statement succeeds
    size_t Attempts;
  };
  // Two conflicts are outlasted by a third attempt, twenty are more than the fifteen attempts
  // made, and 30001 is no lock conflict and is not retried.
  for (const row& R : {row{2, 20205, 0, 3}, row{20, 20205, 20205, 15}, row{1, 30001, 30001, 1}}) {
    // Hides the fixture's components to give each case a new table and log. The sleeps still go to
    // the fixture's list, which is why that one is cleared.
    test_components Db;
    Db.Add("T", {"A", "B$"}, {{1, "x"}, {7, "y"}, {9, "z"}});
    Sleeps.clear();
    Db.GoodBeforeFailures = 1;
    Db.Failures = R.Failures;
    Db.FailureCode = R.Code;
    // The second row's post fails: the first row's change must be undone.
    EXPECT_EQ(sqltest::ErrorOf([&] { Db.Run("UPDATE t SET a = a + 100"); }).first, R.Error) << R.Code;
    const Lines Batches = [&] {
      Lines B;
      for (const std::string& L : Db.Log)
        if (L == "begin batch") B.push_back(L);
      return B;
    }();
    // Each attempt begins one batch, so counting these lines counts the attempts.
    EXPECT_EQ(Batches.size(), R.Attempts) << R.Code;
    // The pause falls between attempts, so fifteen attempts give fourteen pauses and a single one
    // gives none.
    EXPECT_EQ(Sleeps, std::vector<int32_t>(R.Attempts - 1, 100)) << R.Code;
    // A change left over from a failed attempt would be added to again and show 201 or more in the
    // first row instead of 101.
    const Lines Expected = R.Error ? Lines{"1|x", "7|y", "9|z"} : Lines{"101|x", "107|y", "109|z"};
    EXPECT_EQ(Db.Rows("T"), Expected) << R.Code;
  }
}

TEST_F(Statements, UpdateInATransactionTakesNoLocksAndNoBatch) {
  Db.Db.Active = true;
  EXPECT_EQ(Db.Run("UPDATE t SET a = 1"), 3);
  // The data lock is taken even in a transaction; only the table locks and the batch are left out.
  EXPECT_EQ(LogOf({"lock", "unlock", "begin", "end"}), (Lines{"lock data", "unlock data"}));
}

TEST_F(Statements, DeleteCountsTheRowsItDeletes) {
  EXPECT_EQ(Db.Run("DELETE FROM t WHERE a > 5"), 2);
  EXPECT_EQ(Db.Rows("T"), (Lines{"1|x"}));
  EXPECT_EQ(Db.Run("DELETE FROM t"), 1);
  EXPECT_TRUE(Db.Rows("T").empty());
  EXPECT_EQ(Db.Run("DELETE FROM t"), 0);
}

TEST_F(Statements, DeleteThatFailsUndoesItsBatch) {
  Db.Add("U", {"A"}, {{1}, {2}});
  // Makes the failures strike deletions. The first row is deleted and the second fails, so the
  // first must come back.
  Db.FailOn = "delete";
  Db.GoodBeforeFailures = 1;
  Db.Failures = 1;
  // UPDATE would try again after this code, but DELETE passes it on at the first failure.
  EXPECT_EQ(sqltest::ErrorOf([&] { Db.Run("DELETE FROM u"); }).first, 20205);
  EXPECT_EQ(Db.Rows("U"), (Lines{"1", "2"}));
}

TEST_F(Statements, RowsAffectedSumsTheStatementsOfOneText) {
  TVDRSQLProcessor P(Db);
  P.PrepareStatement("SELECT * FROM t; INSERT INTO t VALUES (4, 'w'), (5, 'v'); UPDATE t SET b = 'q' WHERE a < 6; "
                     "DELETE FROM t WHERE a = 9");
  EXPECT_EQ(P.OpenQuery(), nullptr) << "the last statement gives no rows";
  // Two rows are inserted, three have a below 6 by then (1, 4 and 5), and one is deleted. The
  // SELECT adds nothing.
  EXPECT_EQ(P.RowsAffected(), 2 + 3 + 1);
  EXPECT_EQ(Db.Rows("T"), (Lines{"1|q", "7|y", "4|q", "5|q"}));
  // A second run starts from nothing; a failing statement keeps the rows
  // of the statements before it.
  P.PrepareStatement("DELETE FROM t WHERE a = 7; UPDATE t SET a = 'x'");
  EXPECT_NE(sqltest::ErrorOf([&] { P.OpenQuery(); }).first, 0);
  EXPECT_EQ(P.RowsAffected(), 1);
  EXPECT_EQ(Db.Rows("T"), (Lines{"1|q", "4|q", "5|q"}));
}

TEST_F(Statements, StatementsOnADatabaseFileOfTheFolder) {
  Db.Add("archiv.vdr:T", {"A"});
  EXPECT_EQ(Db.Run("INSERT INTO \"archiv.vdr\".t PASSWORD 'geheim' VALUES (3)"), 1);
  EXPECT_EQ(Db.Run("UPDATE \"archiv.vdr\".t SET a = 4"), 1);
  EXPECT_EQ(Db.Rows("archiv.vdr:T"), (Lines{"4"}));
  // The password belongs to the statement that gives it; the UPDATE that follows asks for the
  // table without one.
  EXPECT_EQ(LogOf({"component"}), (Lines{"component ARCHIV.VDR:T password geheim", "component ARCHIV.VDR:T"}));
  Db.Log.clear();
  // These paths lead out of the database folder and are refused before a component is asked for,
  // hence the empty log at the end.
  for (const char* Sql : {"INSERT INTO \"../archiv.vdr\".t VALUES (1)", "DELETE FROM \"/tmp/a.vdr\".t",
                          "UPDATE \"../a.vdr\".t SET a = 1", "DROP TABLE \"../a.vdr\".t"}) {
    EXPECT_EQ(sqltest::ErrorOf([&] { Db.Run(Sql); }).first, 30610) << Sql;
  }
  EXPECT_TRUE(Db.Log.empty());
}

}  // namespace
