// Comma-separated FROM lists joined in an order the WHERE clause suggests:
// every order of the written list gives the same rows, the columns keep the
// written order, and a star of tables whose cross product no memory holds
// still runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "engine/sql/tests/ao_test_support.h"

namespace {

using aotest::cell;

// Each open reads a table of its own, so a table may stand twice in a query.
class own_cursors : public aotest::test_tables {
 public:
  struct definition {
    std::vector<std::string> Columns;
    std::vector<std::vector<cell>> Rows;
  };
  vdr::ao_table& OpenTable(const std::filesystem::path&, const std::string& TableName, const std::string&,
                           bool) override {
    const definition& D = Definitions.at(UpperCase(TableName));
    Cursors.push_back(aotest::Table(D.Columns, D.Rows));
    return *Cursors.back();
  }
  std::map<std::string, definition> Definitions;
  std::vector<std::unique_ptr<vdr::memory_result>> Cursors;
};

class FromList : public testing::Test {
 protected:
  FromList() {
    Db.Definitions["T1"] = {{"A1", "B1"}, {{1, 10}, {2, 20}, {3, 30}, {4, cell()}, {cell(), 50}}};
    Db.Definitions["T2"] = {{"A2", "B2"}, {{1, 5}, {1, 6}, {2, 7}, {3, cell()}, {6, 8}}};
    Db.Definitions["T3"] = {{"A3", "B3"},
                            {{5, cell("e")}, {6, cell("f")}, {7, cell("g")}, {8, cell("h")}, {cell(), cell("n")}}};
  }

  std::unique_ptr<TVDRAO> Run(const std::string& Sql) {
    Lexer = std::make_unique<TVDRLexer>(Sql, nullptr, false);
    Lexer->GetNextCommand();
    Expression = std::make_unique<TVDRSQLUnion>(*Lexer, &Db);
    return Expression->ExecSQL(Db, false);
  }

  own_cursors Db;
  std::unique_ptr<TVDRLexer> Lexer;
  std::unique_ptr<TVDRSQLUnion> Expression;
};

std::string Join(const std::vector<std::string>& Items) {
  std::string Text;
  for (const std::string& Item : Items) Text += (Text.empty() ? "" : ", ") + Item;
  return Text;
}

TEST_F(FromList, EveryWrittenOrderGivesTheSameRows) {
  struct row {
    const char* Columns;
    std::vector<std::string> Items;
    const char* Where;
    std::vector<std::string> Rows;
  };
  const std::vector<row> Rows = {
      {"A1, B2", {"T1", "T2"}, "A1 = A2", {"1|5", "1|6", "2|7", "3|<null>"}},
      {"A1, B2, B3", {"T1", "T2", "T3"}, "B2 = A3 AND A1 = A2", {"1|5|e", "1|6|f", "2|7|g"}},
      {"A1, B3", {"T1", "T2", "T3"}, "A1 = A2 AND B2 = A3 AND A1 = 1", {"1|e", "1|f"}},
      // One condition reads all three tables.
      {"A1, B2, A3", {"T1", "T2", "T3"}, "A1 = A2 AND A3 > B2 + A1", {"1|5|7", "1|5|8", "1|6|8"}},
      // Two of the tables meet through a comparison only.
      {"A1, A2, B3",
       {"T1", "T2", "T3"},
       "A1 < A2 AND B2 = A3",
       {"1|2|g", "1|6|h", "2|6|h", "3|6|h", "4|6|h"}},
      {"A1, A2", {"T1", "T2"}, "A1 = 4 AND A2 = 6 OR A1 = A2", {"1|1", "1|1", "2|2", "3|3", "4|6"}},
      {"A1, A3", {"T1", "T3"}, "A1 = 1", {"1|5", "1|6", "1|7", "1|8", "1|<null>"}},
      // The WHERE conjunct on the null-supplying side tests the padded rows.
      {"A1, B2, B3",
       {"T1 LEFT JOIN T2 ON A1 = A2", "T3"},
       "B2 IS NULL AND A3 = 5",
       {"3|<null>|e", "4|<null>|e", "<null>|<null>|e"}},
      {"X.A2, X.B2, Y.B2", {"T2 X", "T2 Y"}, "X.A2 = Y.A2 AND Y.B2 = 6", {"1|5|6", "1|6|6"}},
      {"X.A2, Y.B2, B3",
       {"T2 X", "T2 Y", "T3"},
       "X.A2 = Y.A2 AND X.B2 = A3 AND X.B2 <> Y.B2",
       {"1|6|e", "1|5|f"}},
  };
  for (const row& R : Rows) {
    std::vector<size_t> Order(R.Items.size());
    std::iota(Order.begin(), Order.end(), 0);
    do {
      std::vector<std::string> Items;
      for (const size_t i : Order) Items.push_back(R.Items[i]);
      const std::string Sql = std::string("SELECT ") + R.Columns + " FROM " + Join(Items) + " WHERE " + R.Where;
      SCOPED_TRACE(Sql);
      std::unique_ptr<TVDRAO> Root;
      ASSERT_NO_THROW(Root = Run(Sql));
      EXPECT_EQ(aotest::Sorted(aotest::Rows(*Root)), aotest::Sorted(R.Rows));
    } while (std::next_permutation(Order.begin(), Order.end()));
  }
}

TEST_F(FromList, AllColumnsComeInTheWrittenOrder) {
  struct row {
    const char* Sql;
    std::vector<std::string> Names;
    std::vector<std::string> Rows;
  };
  // The filtered table is joined first, yet shows last.
  for (const row& R : {row{"SELECT * FROM T3, T2, T1 WHERE A1 = 1 AND A1 = A2 AND B2 = A3",
                           {"A3", "B3", "A2", "B2", "A1", "B1"},
                           {"5|e|1|5|1|10", "6|f|1|6|1|10"}},
                       row{"SELECT * FROM T2 X, T2 Y WHERE X.A2 = Y.A2 AND Y.B2 = 6",
                           {"A2", "B2", "A2_1", "B2_1"},
                           {"1|5|1|6", "1|6|1|6"}}}) {
    SCOPED_TRACE(R.Sql);
    std::unique_ptr<TVDRAO> Root;
    ASSERT_NO_THROW(Root = Run(R.Sql));
    EXPECT_EQ(Root->ResultColumnNames(), R.Names);
    EXPECT_EQ(aotest::Sorted(aotest::Rows(*Root)), R.Rows);
  }
}

// The table a tree reads first, as planned (before operands are swapped
// by their sizes at run time).
std::string FirstTable(const TVDRAO& Root) {
  const TVDRAO* AO = &Root;
  while (AO->LeftAO()) AO = AO->LeftAO();
  return AO->FTableName;
}

// A FROM clause of INNER JOIN ... ON with qualified columns is planned as
// the comma list with the ON conditions in WHERE: the same rows and columns,
// and the table a constant narrows is read first. Outer joins, USING and
// unqualified ON columns keep the written order.
TEST_F(FromList, AChainOfInnerJoinsIsPlannedLikeTheList) {
  struct row {
    const char* Chain;
    const char* List;
    const char* FirstPlanned;
  };
  for (const row& R : {
           row{"SELECT * FROM T1 JOIN T2 ON T1.A1 = T2.A2 JOIN T3 ON T2.B2 = T3.A3 WHERE T3.B3 = 'f'",
               "SELECT * FROM T1, T2, T3 WHERE T1.A1 = T2.A2 AND T2.B2 = T3.A3 AND T3.B3 = 'f'", "T3"},
           row{"SELECT * FROM T1 INNER JOIN (T2 JOIN T3 ON T2.B2 = T3.A3) ON T1.A1 = T2.A2 AND T3.B3 = 'e'",
               "SELECT * FROM T1, T2, T3 WHERE T1.A1 = T2.A2 AND T2.B2 = T3.A3 AND T3.B3 = 'e'", "T3"},
           row{"SELECT X.A2, Y.B2 FROM T2 X JOIN T2 Y ON X.A2 = Y.A2 AND Y.B2 = 6",
               "SELECT X.A2, Y.B2 FROM T2 X, T2 Y WHERE X.A2 = Y.A2 AND Y.B2 = 6", "T2"},
           row{"SELECT A1, B3 FROM T1 JOIN T2 ON T1.A1 = T2.A2 JOIN T3 ON T2.B2 = T3.A3 AND T3.A3 > T1.A1 + 4",
               "SELECT A1, B3 FROM T1, T2, T3 WHERE T1.A1 = T2.A2 AND T2.B2 = T3.A3 AND T3.A3 > T1.A1 + 4", "T1"},
           // Kept as written: an outer join, USING, an unqualified ON column.
           row{"SELECT * FROM T1 LEFT JOIN T2 ON T1.A1 = T2.A2 JOIN T3 ON T2.B2 = T3.A3 WHERE T3.B3 = 'f'",
               "SELECT * FROM T1, T2, T3 WHERE T1.A1 = T2.A2 AND T2.B2 = T3.A3 AND T3.B3 = 'f'", "T1"},
           row{"SELECT * FROM T1 JOIN T2 ON A1 = A2 JOIN T3 ON T2.B2 = T3.A3 WHERE T3.B3 = 'f'",
               "SELECT * FROM T1, T2, T3 WHERE T1.A1 = T2.A2 AND T2.B2 = T3.A3 AND T3.B3 = 'f'", "T1"},
       }) {
    SCOPED_TRACE(R.Chain);
    std::unique_ptr<TVDRAO> Expected;
    ASSERT_NO_THROW(Expected = Run(R.List));
    const std::vector<std::string> Names = Expected->ResultColumnNames();
    const std::vector<std::string> Rows = aotest::Sorted(aotest::Rows(*Expected));
    std::unique_ptr<TVDRAO> Root;
    ASSERT_NO_THROW(Root = Run(R.Chain));
    EXPECT_EQ(Root->ResultColumnNames(), Names);
    EXPECT_EQ(aotest::Sorted(aotest::Rows(*Root)), Rows);
    Lexer = std::make_unique<TVDRLexer>(R.Chain, nullptr, false);
    Lexer->GetNextCommand();
    Expression = std::make_unique<TVDRSQLUnion>(*Lexer, &Db);
    EXPECT_EQ(FirstTable(*Expression->BuildAOTree(Db, false)), R.FirstPlanned);
  }
}

// An ON condition naming a table joined only later is refused as before,
// not taken into the WHERE of the whole list.
TEST_F(FromList, AnOnConditionSeesOnlyTheTablesOfItsJoin) {
  EXPECT_THROW(Run("SELECT * FROM T1 JOIN T2 ON T1.A1 = T3.A3 JOIN T3 ON T2.B2 = T3.A3"), std::exception);
}

// Written as it stands, the eleven spokes come before the hub that links
// them: 10^11 rows of cross product before the first condition applies.
TEST_F(FromList, StarOfTwelveTablesJoinsThroughItsHub) {
  std::vector<std::string> Items, Conditions, HubColumns;
  std::vector<std::vector<cell>> HubRows(10);
  for (int k = 1; k <= 11; ++k) {
    const std::string N = std::to_string(k);
    std::vector<std::vector<cell>> Rows;
    for (int r = 0; r < 10; ++r) Rows.push_back({r, k * 100 + r});
    Db.Definitions["P" + N] = {{"K" + N, "V" + N}, Rows};
    Items.push_back("P" + N);
    Conditions.push_back("K" + N + " = H" + N);
    HubColumns.push_back("H" + N);
    for (int r = 0; r < 10; ++r) HubRows[r].push_back((r + k) % 10);
  }
  Db.Definitions["HUB"] = {HubColumns, HubRows};
  Items.push_back("HUB");
  std::string Where;
  for (const std::string& C : Conditions) Where += (Where.empty() ? "" : " AND ") + C;

  std::unique_ptr<TVDRAO> Root;
  ASSERT_NO_THROW(Root = Run("SELECT H1, V1, V11 FROM " + Join(Items) + " WHERE " + Where + " AND H1 = 4"));
  EXPECT_EQ(aotest::Rows(*Root), (std::vector<std::string>{"4|104|1104"}));
  ASSERT_NO_THROW(Root = Run("SELECT COUNT(*) FROM " + Join(Items) + " WHERE " + Where));
  EXPECT_EQ(aotest::Rows(*Root), (std::vector<std::string>{"10"}));
}

}  // namespace
