// SELECT statements parsed, built into operator trees and run over small
// stored tables.

#include <gtest/gtest.h>

#include "engine/sql/ops/VDRAOJoin.h"
#include "engine/sql/tests/ao_test_support.h"

namespace {

using aotest::cell;

using Tables = aotest::test_tables;

class Select : public testing::Test {
 protected:
  std::unique_ptr<TVDRAO> Run(const std::string& Sql, bool RequestLive = false) {
    Db.StatementDone();
    Lexer = std::make_unique<TVDRLexer>(Sql, nullptr, false);
    Lexer->GetNextCommand();
    Expression = std::make_unique<TVDRSQLUnion>(*Lexer, &Db);
    return Expression->ExecSQL(Db, RequestLive);
  }
  std::unique_ptr<TVDRAO> RunExpression(const std::string& Sql) { return Run(Sql); }

  // One case over ARTIKEL A LEFT JOIN LAGER L: what follows SELECT, what
  // follows the join, the rows it must give.
  struct join_case {
    const char* Select;
    const char* Rest;
    std::vector<std::string> Rows;
  };
  void ExpectJoinRows(const std::vector<join_case>& Cases) {
    for (const join_case& C : Cases) {
      const std::string Sql = std::string("SELECT ") + C.Select + " FROM ARTIKEL A LEFT JOIN LAGER L ON A.NR = L.NR " + C.Rest;
      SCOPED_TRACE(Sql);
      std::unique_ptr<TVDRAO> Root;
      ASSERT_NO_THROW(Root = Run(Sql));
      EXPECT_EQ(aotest::Rows(*Root), C.Rows);
    }
  }

  Tables Db;
  std::unique_ptr<TVDRLexer> Lexer;
  std::unique_ptr<TVDRSQLUnion> Expression;
};

TEST_F(Select, RowsOfStatements) {
  struct row {
    const char* Sql;
    std::vector<std::string> Rows;
  };
  const std::vector<row> Rows = {
      {"SELECT NR, NAME FROM ARTIKEL WHERE GRUPPE = 1 ORDER BY NR", {"1|Schraube", "3|Mutter"}},
      {"SELECT NAME FROM ARTIKEL ORDER BY NR DESC", {"Anker", "Mutter", "Scheibe", "Schraube"}},
      {"SELECT NR FROM ARTIKEL ORDER BY NAME", {"4", "3", "2", "1"}},
      {"SELECT NR, NR FROM ARTIKEL WHERE NR < 3 ORDER BY 1", {"1|1", "2|2"}},
      {"SELECT DISTINCT GRUPPE FROM ARTIKEL ORDER BY GRUPPE", {"<null>", "1", "2"}},
      {"SELECT GRUPPE FROM ARTIKEL GROUP BY GRUPPE", {"<null>", "1", "2"}},
      {"SELECT TOP 2, 2 NR FROM ARTIKEL ORDER BY NR", {"2", "3"}},
      {"SELECT A.NAME, L.MENGE FROM ARTIKEL A, LAGER L WHERE A.NR = L.NR AND L.MENGE > 10 ORDER BY 2",
       {"Schraube|20", "Schraube|100"}},
      {"SELECT A.NR, L.MENGE FROM ARTIKEL A LEFT JOIN LAGER L ON A.NR = L.NR ORDER BY 1, 2",
       {"1|20", "1|100", "2|5", "3|<null>", "4|<null>"}},
      {"SELECT A.NR, L.MENGE FROM ARTIKEL A RIGHT OUTER JOIN LAGER L USING (NR) WHERE L.MENGE < 10 ORDER BY 2",
       {"<null>|1", "2|5"}},
      {"SELECT * FROM LAGER WHERE MENGE * 2 = 10", {"2|5"}},
      // Sorted on a column that is not shown, beside a computed one.
      {"SELECT NR + 0 AS K, GRUPPE FROM ARTIKEL ORDER BY GRUPPE, NAME DESC", {"4|<null>", "1|1", "3|1", "2|2"}},
      {"SELECT NR * 2, GRUPPE FROM ARTIKEL WHERE NR > 1 ORDER BY NAME", {"8|<null>", "6|1", "4|2"}},
      // The alias of a plain column stands for the column in WHERE.
      {"SELECT NR AS N FROM ARTIKEL WHERE N > 2 ORDER BY N", {"3", "4"}},
      // A result column's name wins over a stored column of that name; a
      // qualified name still means the stored column.
      {"SELECT NAME AS NR FROM ARTIKEL ORDER BY NR", {"Anker", "Mutter", "Scheibe", "Schraube"}},
      {"SELECT 10 - NR AS NR FROM ARTIKEL ORDER BY NR DESC", {"9", "8", "7", "6"}},
      // The same among more computed columns than are compared one by one.
      {"SELECT 10 - NR AS NR, NR + 1, NR + 2, NR + 3, NR + 4, NR + 5, NR + 6, NR + 7, NR + 8, NR + 9, "
       "NR + 10, NR + 11, NR + 12, NR + 13, NR + 14, NR + 15, NR + 16 FROM ARTIKEL WHERE NR < 3 ORDER BY NR DESC",
       {"9|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17", "8|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18"}},
      {"SELECT NR AS GRUPPE, GRUPPE AS NR FROM ARTIKEL ORDER BY NR, GRUPPE", {"4|<null>", "1|1", "3|1", "2|2"}},
      {"SELECT NAME AS NR FROM ARTIKEL A ORDER BY A.NR", {"Schraube", "Scheibe", "Mutter", "Anker"}},
      // Two columns that swap their names show their own values.
      {"SELECT NR AS GRUPPE, GRUPPE AS NR FROM ARTIKEL ORDER BY 1", {"1|1", "2|2", "3|1", "4|<null>"}},
      // Derived tables, joined like stored ones.
      {"SELECT D.NR FROM (SELECT NR FROM LAGER WHERE MENGE > 10) D ORDER BY NR", {"1", "1"}},
      {"SELECT A.NAME FROM ARTIKEL A, (SELECT NR FROM LAGER UNION SELECT 9 FROM ARTIKEL) D WHERE A.NR = D.NR "
       "ORDER BY 1",
       {"Scheibe", "Schraube"}},
      // Both operands are results of their own: each column, and what is
      // computed from both, reads the row of its own side.
      {"SELECT G.GRUPPE, G.C, L.S, G.C * 1000 + L.S FROM (SELECT GRUPPE, COUNT(*) AS C FROM ARTIKEL GROUP BY GRUPPE) "
       "G JOIN (SELECT NR, SUM(MENGE) AS S FROM LAGER GROUP BY NR) L ON G.GRUPPE = L.NR ORDER BY 1",
       {"1|2|120|2120", "2|1|5|1005"}},
      {"SELECT L.S, G.GRUPPE, G.C FROM (SELECT NR, SUM(MENGE) AS S FROM LAGER GROUP BY NR) L RIGHT JOIN "
       "(SELECT GRUPPE, COUNT(*) AS C FROM ARTIKEL GROUP BY GRUPPE) G ON G.GRUPPE = L.NR ORDER BY 2",
       {"<null>|<null>|1", "120|1|2", "5|2|1"}},
  };
  for (const row& R : Rows) {
    SCOPED_TRACE(R.Sql);
    std::unique_ptr<TVDRAO> Root;
    ASSERT_NO_THROW(Root = Run(R.Sql));
    EXPECT_EQ(aotest::Rows(*Root), R.Rows) << R.Sql;
  }
}

TEST_F(Select, GroupedQueries) {
  struct row {
    const char* Sql;
    std::vector<std::string> Rows;
  };
  const std::vector<row> Rows = {
      {"SELECT GRUPPE, COUNT(*) AS N, SUM(NR) AS S FROM ARTIKEL GROUP BY GRUPPE", {"<null>|1|4", "1|2|4", "2|1|2"}},
      {"SELECT SUM(MENGE) FROM LAGER WHERE NR = 1", {"120"}},
      {"SELECT COUNT(*), COUNT(*) FROM LAGER", {"4|4"}},
      {"SELECT COUNT(*) FROM LAGER WHERE NR > 100", {"0"}},
      {"SELECT COUNT(DISTINCT NR), COUNT(NR) FROM LAGER", {"3|4"}},
      {"SELECT DISTINCT COUNT(*) FROM LAGER GROUP BY NR", {"2", "1"}},
      {"SELECT NR, COUNT(*) FROM LAGER GROUP BY NR HAVING COUNT(*) > 1", {"1|2"}},
      {"SELECT TOP 2, 2 NR, SUM(MENGE) FROM LAGER GROUP BY NR", {"2|5", "9|1"}},
      {"SELECT NR, MAX(MENGE) AS M FROM LAGER GROUP BY NR ORDER BY M DESC", {"1|100", "2|5", "9|1"}},
      {"SELECT SUM(MENGE) FROM LAGER GROUP BY NR ORDER BY NR DESC", {"1", "5", "120"}},
      // Grouped by the alias of a computed column, in any case.
      {"SELECT NR % 2 AS G, SUM(MENGE) FROM LAGER GROUP BY g", {"0|5", "1|121"}},
      {"SELECT NR % 2 AS G, SUM(MENGE) AS S FROM LAGER GROUP BY G ORDER BY S DESC", {"1|121", "0|5"}},
      {"SELECT NR % 2 AS G, COUNT(*) FROM LAGER WHERE MENGE > 1 GROUP BY G HAVING COUNT(*) > 1", {"1|2"}},
      {"SELECT GRUPPE, NR % 2 AS P, COUNT(*) FROM ARTIKEL GROUP BY GRUPPE, P", {"<null>|0|1", "1|1|2", "2|0|1"}},
  };
  for (const row& R : Rows) {
    SCOPED_TRACE(R.Sql);
    std::unique_ptr<TVDRAO> Root;
    ASSERT_NO_THROW(Root = Run(R.Sql));
    EXPECT_EQ(aotest::Rows(*Root), R.Rows);
  }
  struct error_row {
    const char* Sql;
    int32_t Code;
  };
  for (const error_row& R : {error_row{"SELECT COUNT(* + 1) FROM LAGER", 30073}, error_row{"SELECT SUM() FROM LAGER", 30102},
                             error_row{"SELECT SUM MENGE FROM LAGER", 30074},
                             error_row{"SELECT NR, MENGE, SUM(MENGE) FROM LAGER GROUP BY NR", 10342},
                             error_row{"SELECT NR, SUM(MENGE) FROM LAGER", 10342},
                             error_row{"SELECT NR % 2 AS G, MENGE, SUM(MENGE) FROM LAGER GROUP BY G", 10342},
                             error_row{"SELECT NR % 2 AS G, MENGE + 1 AS H, SUM(MENGE) FROM LAGER GROUP BY G", 20269},
                             error_row{"SELECT NR % 2 AS G, SUM(MENGE) FROM LAGER GROUP BY H", 20245}})
    EXPECT_EQ(sqltest::ErrorOf([&] { Run(R.Sql); }).first, R.Code) << R.Sql;
}

// Grouping over a join copies only the join's columns it reads: keys, the
// aggregates' operands, HAVING and ORDER BY. The join's five rows: (1,
// Schraube, 1, 1, 100), (1, Schraube, 1, 1, 20), (2, Scheibe, 2, 2, 5), (3,
// Mutter, 1, -, -), (4, Anker, -, -, -).
TEST_F(Select, GroupedJoinsReadTheColumnsTheyNeed) {
  const std::vector<join_case> Rows = {
      {"A.GRUPPE, COUNT(*), SUM(L.MENGE)", "GROUP BY A.GRUPPE", {"<null>|1|<null>", "1|3|120", "2|1|5"}},
      // A column only HAVING reads.
      {"A.GRUPPE, COUNT(*)", "GROUP BY A.GRUPPE HAVING MIN(A.NR) > 1", {"<null>|1", "2|1"}},
      {"A.GRUPPE, SUM(L.MENGE) AS S", "GROUP BY A.GRUPPE ORDER BY S DESC", {"1|120", "2|5", "<null>|<null>"}},
      {"SUM(L.MENGE)", "GROUP BY A.GRUPPE ORDER BY A.GRUPPE DESC", {"5", "120", "<null>"}},
      {"A.GRUPPE, COUNT(DISTINCT L.NR)", "GROUP BY A.GRUPPE", {"<null>|0", "1|1", "2|1"}},
      {"A.GRUPPE, SUM(L.MENGE) + MAX(A.NR)", "GROUP BY A.GRUPPE", {"<null>|<null>", "1|123", "2|7"}},
      {"SUM(A.NR)", "GROUP BY L.NR", {"7", "2", "2"}},
      {"A.NAME, SUM(L.MENGE)", "GROUP BY A.NAME", {"Anker|<null>", "Mutter|<null>", "Scheibe|5", "Schraube|120"}},
      {"DISTINCT COUNT(*)", "GROUP BY A.GRUPPE", {"1", "3"}},
      {"COUNT(*), MAX(L.MENGE), MIN(A.NAME)", "", {"5|100|Anker"}},
      {"COUNT(*), SUM(L.MENGE)", "WHERE L.MENGE > 1000", {"0|<null>"}},
      {"A.GRUPPE, COUNT(*)", "WHERE L.MENGE > 1000 GROUP BY A.GRUPPE", {}},
      {"A.GRUPPE, (SELECT COUNT(*) FROM LAGER U WHERE U.NR = A.GRUPPE)", "GROUP BY A.GRUPPE",
       {"<null>|0", "1|2", "2|1"}},
      // A subquery reads a column of the group's last row (Mutter for group 1).
      {"A.GRUPPE, (SELECT COUNT(*) FROM LAGER U WHERE U.NR = A.NR)", "GROUP BY A.GRUPPE", {"<null>|0", "1|0", "2|1"}},
  };
  ExpectJoinRows(Rows);
  // A group below another operator keeps every column of its operand.
  std::unique_ptr<TVDRAO> Root;
  ASSERT_NO_THROW(Root = Run("SELECT TOP 2 A.GRUPPE, SUM(L.MENGE) + MAX(A.NR) FROM ARTIKEL A LEFT JOIN LAGER L ON "
                             "A.NR = L.NR GROUP BY A.GRUPPE"));
  EXPECT_EQ(aotest::Rows(*Root), (std::vector<std::string>{"<null>|<null>", "1|123"}));
}

// Grouping over a join takes the rows as the join gives them, in the order
// of its own key: the groups of A.GRUPPE come in turns (1, 1, 2, 1, null).
// Each group still gathers its own values, and the groups come in the order
// of their keys, a null first, as sorted rows would give them.
TEST_F(Select, GroupsOfAJoinGatherTheirRowsInTurns) {
  const std::vector<join_case> Rows = {
      {"A.GRUPPE, L.NR, COUNT(*)", "GROUP BY A.GRUPPE, L.NR", {"<null>|<null>|1", "1|<null>|1", "1|1|2", "2|2|1"}},
      {"A.GRUPPE, COUNT(DISTINCT A.NR), SUM(A.NR), MIN(L.MENGE), MAX(A.NAME)",
       "GROUP BY A.GRUPPE",
       {"<null>|1|4|<null>|Anker", "1|2|5|20|Schraube", "2|1|2|5|Scheibe"}},
      // A condition on both tables stays with the join, which drops its rows.
      {"A.GRUPPE, COUNT(*)", "WHERE A.NR + L.MENGE > 50 GROUP BY A.GRUPPE", {"1|1"}},
      {"A.GRUPPE, SUM(L.MENGE) AS S, SUM(L.MENGE) * 2", "GROUP BY A.GRUPPE ORDER BY S DESC",
       {"1|120|240", "2|5|10", "<null>|<null>|<null>"}},
      {"A.GRUPPE + 1, COUNT(*)", "GROUP BY A.GRUPPE HAVING SUM(L.MENGE) > 10", {"2|3"}},
  };
  ExpectJoinRows(Rows);
}

// A join below another one copies only the columns read above it: shown,
// computed from, sorted on, compared by a condition or a key, made distinct.
// Each case reads a column of the lower join that no other part of the
// statement reads. A at 1 has L at 100 and 20, each with U at 100 and 20; A
// at 2 has L and U at 5.
TEST_F(Select, NestedJoinsReadTheColumnsTheyNeed) {
  struct row {
    std::string Sql;
    std::vector<std::string> Rows;
    bool Ordered;
  };
  const std::string Three = " FROM ARTIKEL A, LAGER L, LAGER U WHERE A.NR = L.NR AND L.NR = U.NR";
  const std::vector<row> Rows = {
      {"SELECT A.NAME, L.MENGE + U.MENGE" + Three + " ORDER BY 1, 2",
       {"Scheibe|10", "Schraube|40", "Schraube|120", "Schraube|120", "Schraube|200"}, true},
      {"SELECT U.MENGE" + Three + " ORDER BY A.NAME, L.MENGE DESC, U.MENGE", {"5", "20", "100", "20", "100"}, true},
      {"SELECT A.NR" + Three + " AND L.MENGE > U.MENGE + A.GRUPPE", {"1"}, false},
      {"SELECT DISTINCT A.GRUPPE" + Three, {"1", "2"}, false},
      {"SELECT A.NR, (SELECT COUNT(*) FROM LAGER X WHERE X.MENGE < L.MENGE)" + Three,
       {"1|2", "1|2", "1|3", "1|3", "2|1"}, false},
      {"SELECT A.GRUPPE, SUM(L.MENGE * U.MENGE)" + Three + " GROUP BY A.GRUPPE", {"1|14400", "2|25"}, true},
      {"SELECT *" + Three + " AND A.GRUPPE = 2", {"2|Scheibe|2|2|5|2|5"}, false},
      {"SELECT V.MENGE FROM ARTIKEL A, LAGER L, LAGER U, LAGER V WHERE A.NR = L.NR AND L.NR = U.NR AND "
       "U.MENGE = V.MENGE AND A.GRUPPE = 2",
       {"5"}, false},
      {"SELECT A.NAME, U.MENGE FROM ARTIKEL A JOIN LAGER L ON L.NR = A.NR JOIN LAGER U ON U.MENGE = L.MENGE "
       "WHERE A.GRUPPE = 1",
       {"Schraube|100", "Schraube|20"}, false},
      // The outer join's ON keeps a comparison with a column of the inner
      // join that nothing shows.
      {"SELECT A.NAME, U.MENGE FROM ARTIKEL A JOIN LAGER L ON A.NR = L.NR LEFT JOIN LAGER U ON U.NR = L.NR AND "
       "U.MENGE < L.MENGE ORDER BY 1, 2",
       {"Scheibe|<null>", "Schraube|<null>", "Schraube|20"}, true},
  };
  for (const row& R : Rows) {
    SCOPED_TRACE(R.Sql);
    std::unique_ptr<TVDRAO> Root;
    ASSERT_NO_THROW(Root = Run(R.Sql));
    EXPECT_EQ(R.Ordered ? aotest::Rows(*Root) : aotest::Sorted(aotest::Rows(*Root)), R.Rows);
  }
}

// Aliases that are also names of stored columns, and a table listed twice:
// each name means what SQL says it means (the rows are compared sorted).
TEST_F(Select, NamesOfAliasesAndRepeatedTables) {
  struct row {
    const char* Sql;
    std::vector<std::string> Rows;
  };
  const std::vector<row> Rows = {
      // DISTINCT over the computed value, not over the stored column of the
      // alias's name.
      {"SELECT DISTINCT 7 AS NR FROM LAGER", {"7"}},
      {"SELECT DISTINCT 7 AS NR FROM LAGER GROUP BY NR", {"7"}},
      {"SELECT DISTINCT NR + 0 AS MENGE FROM LAGER", {"1", "2", "9"}},
      // GROUP BY a name that is a stored column groups by that column, also
      // when an item is called so.
      {"SELECT - NR AS NR FROM LAGER GROUP BY LAGER.NR", {"-1", "-2", "-9"}},
      {"SELECT - NR AS NR FROM LAGER GROUP BY NR", {"-1", "-2", "-9"}},
      {"SELECT 7 AS NR FROM LAGER GROUP BY LAGER.NR, NR", {"7", "7", "7"}},
      {"SELECT NR * 10 AS MENGE, COUNT(*) FROM LAGER GROUP BY NR", {"10|2", "20|1", "90|1"}},
      // Columns of the second item of a self-join carry repeated names.
      {"SELECT - U.NR FROM LAGER, LAGER AS U GROUP BY U.NR", {"-1", "-2", "-9"}},
      {"SELECT U.NR + 1, COUNT(*) FROM LAGER L, LAGER AS U WHERE L.NR = U.NR GROUP BY U.NR",
       {"2|4", "3|1", "10|1"}},
      // A table listed under its own name and under an alias: the name means
      // the item without an alias.
      {"SELECT LAGER.NR FROM LAGER, LAGER AS U GROUP BY LAGER.NR", {"1", "2", "9"}},
      {"SELECT U.MENGE FROM LAGER, LAGER U WHERE LAGER.MENGE = 1", {"1", "100", "20", "5"}},
      {"SELECT LAGER.MENGE, U.MENGE FROM LAGER, LAGER U WHERE LAGER.MENGE = U.NR", {"1|100", "1|20"}},
      // Inside a subquery over the table under an alias, its name is the
      // enclosing query's row.
      {"SELECT NR FROM LAGER WHERE EXISTS (SELECT NR FROM LAGER AS X WHERE X.MENGE < LAGER.MENGE)", {"1", "1", "2"}},
      // A derived table is named by its alias; its own conditions still name
      // the tables inside it.
      {"SELECT D.NR FROM (SELECT L.NR FROM LAGER L, ARTIKEL A WHERE L.NR = A.NR AND L.MENGE > A.GRUPPE * 10) D",
       {"1", "1"}},
      // A qualified ORDER BY key means the stored column, never an alias.
      {"SELECT NR AS MENGE FROM LAGER L ORDER BY L.MENGE", {"1", "1", "2", "9"}},
      // Qualified names reach through a derived table that holds a UNION or
      // a join of its own, and through a column renamed for its repetition.
      {"SELECT D.NR, L.MENGE FROM (SELECT NR FROM LAGER WHERE MENGE < 10 UNION SELECT NR FROM ARTIKEL WHERE "
       "GRUPPE = 2) D, LAGER L WHERE D.NR = L.NR",
       {"2|5", "9|1"}},
      {"SELECT D.N, A.NAME FROM (SELECT L.NR AS N FROM LAGER L, LAGER M WHERE L.NR = M.NR AND M.MENGE = 5) D, "
       "ARTIKEL A WHERE D.N = A.NR",
       {"2|Scheibe"}},
      {"SELECT U.NR, V.MENGE FROM LAGER, LAGER U, LAGER V WHERE LAGER.MENGE = 5 AND U.NR = LAGER.NR AND V.NR = U.NR",
       {"2|5"}},
  };
  for (const row& R : Rows) {
    SCOPED_TRACE(R.Sql);
    std::unique_ptr<TVDRAO> Root;
    EXPECT_NO_THROW(Root = Run(R.Sql));
    if (Root) {
      EXPECT_EQ(aotest::Sorted(aotest::Rows(*Root)), aotest::Sorted(R.Rows));
    }
  }
  // The order itself, where the sorted comparison cannot see it.
  EXPECT_EQ(aotest::Rows(*Run("SELECT NR AS MENGE FROM LAGER L ORDER BY L.MENGE")),
            (std::vector<std::string>{"9", "2", "1", "1"}));
  EXPECT_EQ(aotest::Rows(*Run("SELECT NR AS MENGE, MENGE AS NR FROM LAGER L ORDER BY L.NR, NR")),
            (std::vector<std::string>{"1|20", "1|100", "2|5", "9|1"}));
  EXPECT_EQ(aotest::Rows(*Run("SELECT NR AS MENGE FROM LAGER L, ARTIKEL A WHERE L.NR = A.NR ORDER BY L.MENGE")),
            (std::vector<std::string>{"2", "1", "1"}));
}

// A plain column selected again, in any case, becomes a copy named after it
// with the smallest number no listed name has; a qualified or computed
// column is no repetition of an unqualified one.
TEST_F(Select, RepeatedColumnsGetNamesOfTheirOwn) {
  struct row {
    const char* Sql;
    std::vector<std::string> Names;
  };
  const std::vector<row> Rows = {
      {"SELECT NR, NAME, nr FROM ARTIKEL", {"NR", "NAME", "nr_1"}},
      {"SELECT NR, NR, NR FROM ARTIKEL", {"NR", "NR_1", "NR_2"}},
      {"SELECT NAME AS nr_1, NR, NR FROM ARTIKEL", {"nr_1", "NR", "NR_2"}},
      {"SELECT NR, NR, GRUPPE AS NR_3, NR FROM ARTIKEL", {"NR", "NR_1", "NR_3", "NR_2"}},
      {"SELECT NR AS X, NR FROM ARTIKEL", {"X", "NR_1"}},
      {"SELECT ARTIKEL.NR, NR, ARTIKEL.nr FROM ARTIKEL", {"NR", "NR", "nr_1"}},
      {"SELECT NR + 0 AS NR, NR FROM ARTIKEL", {"NR", "NR"}},
      {"SELECT NR, NR AS Y FROM ARTIKEL", {"NR", "Y"}},
  };
  for (const row& R : Rows) {
    SCOPED_TRACE(R.Sql);
    std::unique_ptr<TVDRAO> Root;
    ASSERT_NO_THROW(Root = Run(R.Sql));
    EXPECT_EQ(Root->ResultColumnNames(), R.Names);
  }
}

// An unqualified name finds a column of a stored table by the table's name
// for it or by the name the select list shows, in any case; a hidden column
// is found but not among the visible ones.
TEST(TableColumns, UnqualifiedNamesFindOwnAndShownNames) {
  const auto Stored = aotest::Table({"NR", "NAME", "GRUPPE"}, {{1, cell("Schraube"), 1}});
  TVDRAOTable Table("ARTIKEL", "A", *Stored);
  Table.SetResultFields({aotest::Column("", "nr", "K"), aotest::Column("", "Name")}, false);
  struct row {
    const char* Name;
    const char* Table;
    int32_t Found;
    int32_t Visible;
  };
  for (const row& R : {row{"NR", "", 0, 0}, row{"k", "", 0, 0}, row{"NAME", "", 1, 1}, row{"gruppe", "", 2, -1},
                       row{"Nr", "A", 0, 0}, row{"K", "A", -1, -1}, row{"NR", "LAGER", -1, -1},
                       row{"N", "", -1, -1}, row{"NAMEN", "", -1, -1}}) {
    SCOPED_TRACE(std::string(R.Table) + "." + R.Name);
    std::vector<int32_t> Numbers;
    EXPECT_EQ(Table.FieldExists(R.Name, R.Table, false, &Numbers), R.Found < 0 ? 0 : 1);
    EXPECT_EQ(Numbers, R.Found < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{R.Found});
    vdr::field_info Column;
    EXPECT_EQ(Table.FindColumn(R.Table, R.Name, true, Column), R.Visible >= 0);
    if (R.Visible >= 0) EXPECT_EQ(Column.FieldNo, R.Visible);
  }
  EXPECT_EQ(Table.ResultColumnNames(), (std::vector<std::string>{"K", "Name"}));
  TVDRAOTable Again("ARTIKEL", "", *Stored);
  EXPECT_EQ(sqltest::ErrorOf([&] { Again.SetResultFields({aotest::Column("", "PREIS")}, false); }).first, 10305);
}

// Every item of a long FROM list of one table under aliases still answers
// to its own alias alone, wherever the joins put it.
TEST_F(Select, LongListOfAliasesOfOneTable) {
  constexpr int kItems = 300;
  std::string From, Where = "L0.MENGE = 5";
  for (int k = 0; k < kItems; ++k) {
    From += (k ? ", LAGER L" : "LAGER L") + std::to_string(k);
    if (k) Where += " AND L" + std::to_string(k - 1) + ".NR = L" + std::to_string(k) + ".NR";
  }
  EXPECT_EQ(aotest::Rows(*Run("SELECT L0.MENGE, L150.NR, L299.MENGE FROM " + From + " WHERE " + Where)),
            (std::vector<std::string>{"5|2|5"}));
  EXPECT_EQ(aotest::Rows(*Run("SELECT COUNT(*), MIN(L299.MENGE) FROM " + From + " WHERE " + Where +
                              " AND L298.MENGE > 5")),
            (std::vector<std::string>{"0|<null>"}));
}

TEST_F(Select, SetOperations) {
  struct row {
    const char* Sql;
    std::vector<std::string> Rows;
  };
  const std::vector<row> Rows = {
      {"SELECT NR FROM ARTIKEL UNION SELECT NR FROM LAGER ORDER BY NR", {"1", "2", "3", "4", "9"}},
      {"SELECT NR FROM ARTIKEL UNION ALL SELECT NR FROM LAGER ORDER BY NR", {"1", "1", "1", "2", "2", "3", "4", "9"}},
      {"SELECT NR FROM ARTIKEL EXCEPT SELECT NR FROM LAGER ORDER BY NR", {"3", "4"}},
      {"SELECT NR FROM LAGER MINUS ALL SELECT NR FROM ARTIKEL", {"9"}},
      {"SELECT NR FROM ARTIKEL INTERSECT SELECT NR FROM LAGER ORDER BY NR", {"1", "2"}},
      {"SELECT NR FROM ARTIKEL INTERSECT SELECT NR FROM LAGER WHERE NR > 5", {}},
      // Pairing by position up to the shorter list, or by name.
      {"SELECT NR, NAME FROM ARTIKEL WHERE NR = 1 UNION ALL SELECT MENGE FROM LAGER WHERE NR = 2", {"1", "5"}},
      {"SELECT NAME, NR FROM ARTIKEL WHERE NR = 2 UNION CORRESPONDING SELECT MENGE, NR FROM LAGER WHERE NR = 9 ORDER BY NR",
       {"2", "9"}},
      {"(SELECT NR FROM ARTIKEL WHERE NR < 3) UNION SELECT NR FROM LAGER WHERE NR > 5 ORDER BY 1 DESC", {"9", "2", "1"}},
  };
  for (const row& R : Rows) {
    SCOPED_TRACE(R.Sql);
    std::unique_ptr<TVDRAO> Root;
    ASSERT_NO_THROW(Root = RunExpression(R.Sql));
    std::vector<std::string> Got = aotest::Rows(*Root);
    EXPECT_EQ(Got, R.Rows);
  }
}

// Without ORDER BY the rows show how the result was made: UNION ALL gives
// the left rows, then the right ones; the other set operations merge both
// operands sorted on the paired columns.
TEST_F(Select, SetOperationsMergeSortedOperands) {
  struct row {
    const char* Sql;
    std::vector<std::string> Rows;
  };
  const std::vector<row> Rows = {
      {"SELECT NR FROM LAGER UNION ALL SELECT NR FROM ARTIKEL", {"1", "2", "1", "9", "3", "1", "2", "4"}},
      {"SELECT NR FROM LAGER UNION SELECT NR FROM ARTIKEL", {"1", "2", "3", "4", "9"}},
      {"SELECT NR, MENGE FROM LAGER UNION SELECT NR, GRUPPE FROM ARTIKEL",
       {"1|1", "1|20", "1|100", "2|2", "2|5", "3|1", "4|<null>", "9|1"}},
      // Columns of the same name are still two columns of the distinct key.
      {"SELECT NR AS X, MENGE AS X FROM LAGER UNION SELECT NR, NR FROM LAGER",
       {"1|1", "1|20", "1|100", "2|2", "2|5", "9|1", "9|9"}},
      {"SELECT NAME FROM ARTIKEL EXCEPT SELECT NAME FROM ARTIKEL WHERE NR = 1", {"Anker", "Mutter", "Scheibe"}},
      {"SELECT NR FROM LAGER EXCEPT ALL SELECT NR FROM ARTIKEL WHERE NR > 1", {"1", "1", "9"}},
      {"SELECT NR FROM LAGER INTERSECT ALL SELECT NR FROM ARTIKEL", {"1", "1", "2"}},
      {"SELECT NR FROM LAGER INTERSECT SELECT NR FROM ARTIKEL", {"1", "2"}},
      {"SELECT NR FROM LAGER INTERSECT SELECT NR FROM ARTIKEL WHERE NR > 5", {}},
  };
  for (const row& R : Rows) {
    SCOPED_TRACE(R.Sql);
    std::unique_ptr<TVDRAO> Root;
    EXPECT_NO_THROW(Root = RunExpression(R.Sql));
    if (Root) {
      EXPECT_EQ(aotest::Rows(*Root), R.Rows);
    }
  }
}

// An inner or full outer join reads its smaller operand as the outer one;
// a left join keeps its written left side. The order within a run of equal
// keys shows which side was outer.
TEST_F(Select, JoinReadsTheSmallerOperandFirst) {
  struct row {
    const char* Sql;
    std::vector<std::string> Rows;
  };
  const std::vector<row> Rows = {
      {"SELECT L.MENGE, A.NAME FROM LAGER L JOIN ARTIKEL A ON L.NR = A.GRUPPE WHERE A.NR < 4",
       {"100|Mutter", "20|Mutter", "100|Schraube", "20|Schraube", "5|Scheibe"}},
      {"SELECT L.MENGE, A.NAME FROM LAGER L FULL JOIN (SELECT NAME, GRUPPE FROM ARTIKEL WHERE NR < 4) A "
       "ON L.NR = A.GRUPPE",
       {"100|Mutter", "20|Mutter", "100|Schraube", "20|Schraube", "5|Scheibe", "1|<null>"}},
      {"SELECT L.MENGE, A.NAME FROM LAGER L LEFT JOIN (SELECT NAME, GRUPPE FROM ARTIKEL WHERE NR < 4) A "
       "ON L.NR = A.GRUPPE",
       {"100|Mutter", "100|Schraube", "20|Mutter", "20|Schraube", "5|Scheibe", "1|<null>"}},
      // Of two operands of one size the written left one stays outer.
      {"SELECT L.MENGE, A.NAME FROM LAGER L JOIN ARTIKEL A ON L.NR = A.GRUPPE",
       {"100|Mutter", "100|Schraube", "20|Mutter", "20|Schraube", "5|Scheibe"}},
  };
  for (const row& R : Rows) {
    SCOPED_TRACE(R.Sql);
    std::unique_ptr<TVDRAO> Root;
    EXPECT_NO_THROW(Root = Run(R.Sql));
    if (Root) {
      EXPECT_EQ(aotest::Rows(*Root), R.Rows);
    }
  }
}

TEST_F(Select, LiveResultOfOneTableIsTheOrderedTableItself) {
  std::unique_ptr<TVDRAO> Root = Run("SELECT NR, NAME FROM ARTIKEL WHERE GRUPPE = 1 ORDER BY NAME", true);
  ASSERT_TRUE(Root->FIsAOTable);
  EXPECT_FALSE(Root->IsMaterialized());
  EXPECT_EQ(Root->ResultDataset(), Db.Stored["ARTIKEL"].get());
  ASSERT_NE(Root->FilterExpr(), nullptr);
  EXPECT_EQ(aotest::Rows(*Root), (std::vector<std::string>{"3|Mutter", "1|Schraube"}));
  // DISTINCT keeps the view, showing the first row of each value.
  Root = Run("SELECT DISTINCT GRUPPE FROM ARTIKEL ORDER BY GRUPPE", true);
  EXPECT_FALSE(Root->IsMaterialized());
  EXPECT_EQ(aotest::Rows(*Root), (std::vector<std::string>{"<null>", "1", "2"}));
  EXPECT_EQ(Root->GetRecordCount(), 3);
  // Without RequestLive the same query gives a copy.
  EXPECT_TRUE(Run("SELECT NR, NAME FROM ARTIKEL ORDER BY NAME")->IsMaterialized());
}

TEST_F(Select, WhereConjunctsGoToTheirTables) {
  std::unique_ptr<TVDRAO> Root =
      Run("SELECT * FROM ARTIKEL A, LAGER L WHERE A.NR = L.NR AND A.GRUPPE = 1 AND L.MENGE > 10", true);
  auto* Join = dynamic_cast<TVDRAOJoin*>(Root.get());
  ASSERT_NE(Join, nullptr);
  EXPECT_EQ(Join->KeyFields1().size(), 1u);
  EXPECT_TRUE(Expression->FRootNode->SelectCommand->SearchCondition->Root() == nullptr);
  EXPECT_EQ(aotest::Rows(*Root), (std::vector<std::string>{"1|Schraube|1|1|100", "1|Schraube|1|1|20"}));
}

TEST_F(Select, DatabaseFilesOutsideTheDatabaseFolderAreRefused) {
  for (const char* Sql : {"SELECT * FROM \"../other.vdr\".t", "SELECT * FROM \"/etc/other.vdr\".t",
                          "SELECT * FROM ARTIKEL, \"sub/x.vdr\".LAGER"}) {
    Db.Opened.clear();
    EXPECT_EQ(sqltest::ErrorOf([&] { Run(Sql); }).first, 30610) << Sql;
    EXPECT_TRUE(std::none_of(Db.Opened.begin(), Db.Opened.end(),
                             [](const std::string& O) { return O.find('/') != std::string::npos && O[0] != '/'; }));
  }
  Db.Opened.clear();
  Run("SELECT * FROM \"other.vdr\".LAGER");
  EXPECT_EQ(Db.Opened, std::vector<std::string>{"/data/firma/other.vdr:LAGER"});
}

TEST_F(Select, ParseErrors) {
  struct row {
    const char* Sql;
    int32_t Code;
  };
  for (const row& R : {row{"SELECT NR ARTIKEL", 30184}, row{"SELECT NR FROM ARTIKEL GROUP NR", 30185},
                       row{"SELECT NR FROM ARTIKEL ORDER NR", 30188}, row{"SELECT TOP x NR FROM ARTIKEL", 30158},
                       row{"SELECT NR FROM ARTIKEL LEFT WHERE NR = 1", 30175},
                       row{"SELECT NR FROM ARTIKEL ORDER BY GEWICHT", 30195},
                       row{"SELECT NR, NAME FROM ARTIKEL GROUP BY NR", 10342},
                       row{"SELECT NR INTO , FROM ARTIKEL", 30165}, row{"SELECT NR INTO DB. , FROM ARTIKEL", 30166},
                       // A name the list cannot take, first and later.
                       row{"SELECT A.*.X FROM ARTIKEL A", 30164}, row{"SELECT NR, A.*.X FROM ARTIKEL A", 30163},
                       row{"SELECT NR FROM ARTIKEL UNION SELECT NR INTO T FROM ARTIKEL", 20272},
                       // The tables of these tests take no INTO target.
                       row{"SELECT NR INTO MEMORY IMMEDIATE T FROM ARTIKEL", 30612}})
    EXPECT_EQ(sqltest::ErrorOf([&] { Run(R.Sql); }).first, R.Code) << R.Sql;
}

// Each condition with a code of its own, whether the parser or an operator
// finds it.
TEST_F(Select, ConditionsWithCodesOfTheirOwn) {
  struct row {
    const char* Sql;
    int32_t Code;
  };
  const row Rows[] = {
      // Join words must be followed by another reserved word.
      {"SELECT NR FROM ARTIKEL CROSS LAGER", 30168},
      {"SELECT NR FROM ARTIKEL NATURAL LAGER", 30169},
      {"SELECT NR FROM ARTIKEL INNER LAGER", 30170},
      {"SELECT NR FROM ARTIKEL LEFT LAGER", 30171},
      {"SELECT NR FROM ARTIKEL RIGHT LAGER", 30172},
      {"SELECT NR FROM ARTIKEL FULL LAGER", 30173},
      {"SELECT NR FROM ARTIKEL LEFT OUTER LAGER", 30174},
      // A FROM item that is no table, first or later; a join's right side.
      {"SELECT NR FROM MEMORY 5", 30183},
      {"SELECT A.NR FROM ARTIKEL A, MEMORY 5", 30182},
      {"SELECT A.NR FROM ARTIKEL A JOIN MEMORY 5", 30176},
      // GROUP BY and ORDER BY lists.
      {"SELECT GRUPPE FROM ARTIKEL GROUP BY GRUPPE, 5", 10410},
      {"SELECT NR FROM ARTIKEL A ORDER BY A.,", 30186},
      {"SELECT NR FROM ARTIKEL ORDER BY NR, (NR)", 30189},
      // A qualifier that names neither the table nor its alias; a table
      // listed under an alias answers to the alias only.
      {"SELECT X.NR FROM ARTIKEL", 30327},
      {"SELECT ARTIKEL.NR FROM ARTIKEL A WHERE NR > 1", 10305},
      {"SELECT A.NR, X.NAME FROM ARTIKEL A", 30327},
      {"SELECT X.NR FROM ARTIKEL A, LAGER L", 10305},
      // Values that cannot be compared where a set operation or a join
      // compares its columns.
      {"SELECT CURRENT_DATE FROM ARTIKEL INTERSECT SELECT NAME FROM ARTIKEL", 10335},
      {"SELECT CURRENT_DATE FROM ARTIKEL EXCEPT SELECT NAME FROM ARTIKEL", 10335},
      {"SELECT A.NR FROM (SELECT NAME AS K, NR FROM ARTIKEL) A JOIN (SELECT CURRENT_DATE AS K FROM LAGER) L USING (K)",
       10328},
  };
  for (const row& R : Rows) EXPECT_EQ(sqltest::ErrorOf([&] { Run(R.Sql); }).first, R.Code) << R.Sql;
}

// A name with nothing after it that goes on a value is a column; a name that
// an operator, a dot or a parenthesis follows starts an expression. A column
// listed twice becomes a computed copy under a new name.
TEST_F(Select, SelectListItemsAreColumnsOrExpressions) {
  struct item {
    std::string Table, Field, Pseudonym;
    bool IsExpression;
  };
  const std::string Sql =
      "SELECT NR, A.NAME, [Gross Name], NR + 1, A.NR||'x', UPPER(NAME), NAME N, A.NR AS K, NR, NR*2, "
      "A.NR-1 FROM ARTIKEL A";
  const std::vector<item> Expected = {
      {"", "NR", "", false},   {"A", "NAME", "", false}, {"", "Gross Name", "", false},
      {"", "", "", true},      {"", "", "", true},       {"", "", "", true},
      {"", "NAME", "N", false}, {"A", "NR", "K", false},  {"", "NR", "NR_1", true},
      {"", "", "", true},      {"", "", "", true}};
  Lexer = std::make_unique<TVDRLexer>(Sql, nullptr, false);
  Lexer->GetNextCommand();
  TVDRSQLUnion Expression(*Lexer, &Db);
  const TVDRSQLSelect& Select = *Expression.FRootNode->SelectCommand;
  ASSERT_EQ(Select.SelectList.size(), Expected.size());
  for (size_t k = 0; k < Expected.size(); ++k) {
    const TVDRSelectListItem& Got = Select.SelectList[k];
    SCOPED_TRACE(k);
    EXPECT_EQ(Got.TableName, Expected[k].Table);
    EXPECT_EQ(Got.FieldName, Expected[k].Field);
    EXPECT_EQ(Got.Pseudonym, Expected[k].Pseudonym);
    EXPECT_EQ(Got.IsExpression, Expected[k].IsExpression);
    EXPECT_EQ(Got.ValueExpr != nullptr, Expected[k].IsExpression);
  }
  TToken Rest;
  Lexer->GetCurrentToken(Rest);
  EXPECT_EQ(Rest.TokenType, tktNone);
}

TEST_F(Select, IntoTargetOfOneSelect) {
  Lexer = std::make_unique<TVDRLexer>("SELECT NR INTO MEMORY \"archiv.vdr\".T FROM ARTIKEL", nullptr, false);
  Lexer->GetNextCommand();
  TVDRSQLUnion Expression(*Lexer, &Db);
  EXPECT_EQ(Expression.IntoTable, "T");
  EXPECT_TRUE(Expression.IntoMemory);
  const TVDRSQLSelect& Select = *Expression.FRootNode->SelectCommand;
  EXPECT_EQ(Select.IntoDatabase, "archiv.vdr");
  EXPECT_FALSE(Select.IntoImmediate);
}

}  // namespace
