// The processor runs a text statement by statement and keeps the last
// statement's result.

#include <gtest/gtest.h>

#include "engine/sql/statements/VDRSQLProcessor.h"
#include "engine/sql/tests/ao_test_support.h"

namespace {

TEST(Processor, LastStatementGivesTheResult) {
  aotest::test_tables Db;
  TVDRSQLProcessor P(Db);
  P.PrepareStatement("SELECT NR FROM ARTIKEL WHERE NR = 1; SELECT MENGE FROM LAGER WHERE NR = 1 ORDER BY MENGE");
  TVDRAO* Result = P.OpenQuery();
  ASSERT_NE(Result, nullptr);
  EXPECT_EQ(aotest::Rows(*Result), (std::vector<std::string>{"20", "100"}));
  EXPECT_TRUE(P.ReadOnly());
  EXPECT_EQ(P.RowsAffected(), 0);

  P.RequestLive = true;
  P.PrepareStatement("(SELECT NR, NAME FROM ARTIKEL ORDER BY NAME)");
  Result = P.OpenQuery();
  ASSERT_NE(Result, nullptr);
  EXPECT_FALSE(P.ReadOnly());
  EXPECT_EQ(Result->ResultDataset(), Db.Stored["ARTIKEL"].get());
}

TEST(Processor, DispatchErrors) {
  aotest::test_tables Db;
  struct row {
    const char* Sql;
    int32_t Code;
    std::string Message;
  };
  for (const row& R :
       {row{"", 30145, "Blank SQL command"},
        row{"CREATE VIEW v", 30147, "Object type keyword expected, but 'VIEW' found at line 1, column 8"},
        row{"DROP", 30150, "Unexpected end of SQL command found at line 1, column 1"},
        row{"ALTER INDEX i", 30151, "Object type keyword expected, but 'INDEX' found at line 1, column 7"},
        row{"WHERE x", 30153, "SQL token expected, but 'WHERE' found at line 1, column 1"},
        row{"abc", 30154, "SQL token expected, but 'abc' found at line 1, column 1"},
        row{"SELECT NR FROM ARTIKEL A B", 20260, "End of SQL command expected, but 'B' found at line 1, column 26"}}) {
    TVDRSQLProcessor P(Db);
    P.PrepareStatement(R.Sql);
    EXPECT_EQ(sqltest::ErrorOf([&] { P.OpenQuery(); }), std::make_pair(R.Code, R.Message)) << R.Sql;
  }
}

// One processor runs text after text with one lexer: a text that does not
// lex raises its error each time it runs, and never leaves the tokens of
// the text before it to run instead.
TEST(Processor, EachTextRunsAsItselfAfterAnyBefore) {
  aotest::test_tables Db;
  TVDRSQLProcessor P(Db);
  const auto Run = [&](const std::string& Sql) {
    P.PrepareStatement(Sql);
    std::vector<std::string> Rows;
    const auto Error = sqltest::ErrorOf([&] { Rows = aotest::Rows(*P.OpenQuery()); });
    return std::make_pair(Error, Rows);
  };
  const auto Ok = [](std::vector<std::string> Rows) { return std::make_pair(std::make_pair(0, std::string()), Rows); };
  const auto Failed = [](int32_t Code, std::string Message) {
    return std::make_pair(std::make_pair(Code, std::move(Message)), std::vector<std::string>());
  };
  EXPECT_EQ(Run("SELECT NR FROM ARTIKEL WHERE NR = 1"), Ok({"1"}));
  EXPECT_EQ(Run("SELECT NR FROM ARTIKEL WHERE NR = (1"), Failed(30059, "Missing symbol ')' at line 1, column 35"));
  EXPECT_EQ(Run("SELECT NR FROM ARTIKEL WHERE NR = (1"), Failed(30059, "Missing symbol ')' at line 1, column 35"));
  EXPECT_EQ(Run("SELECT MENGE FROM LAGER WHERE NR = 1"), Ok({"100", "20"}));
  EXPECT_EQ(Run("SELECT MENGE FROM LAGER WHERE NR = 1"), Ok({"100", "20"}));
  EXPECT_EQ(Run("SELECT NR FROM ARTIKEL WHERE NR = 2; SELECT 'x"), Failed(30061, "Unterminated string at line 1, column 45"));
  EXPECT_EQ(Run("SELECT NR FROM ARTIKEL WHERE NR = 2"), Ok({"2"}));
  // The same text lexes anew while a parameter's value is in its tokens.
  P.SQLParams().AddCreated().Name = "p";
  P.SQLParams().Items(0).SetAsInteger(1);
  EXPECT_EQ(Run("SELECT NR FROM ARTIKEL WHERE NR = :p"), Ok({"1"}));
  P.SQLParams().Items(0).SetAsInteger(2);
  EXPECT_EQ(Run("SELECT NR FROM ARTIKEL WHERE NR = :p"), Ok({"2"}));
  P.SQLParams().Clear();
  EXPECT_EQ(Run("SELECT NR FROM ARTIKEL WHERE NR = :p"), Failed(30358, "Value for parameter 'p' not found"));
  EXPECT_EQ(Run("SELECT NR FROM ARTIKEL WHERE NR = :p"), Failed(30358, "Value for parameter 'p' not found"));
}

// Texts taking turns among more statements than the processor keeps lexed,
// each time with other numbers and texts (longer, shorter, of another
// kind), answer as each does in a processor of its own: a text takes the
// tokens of a text before it only where it writes nothing but its literals
// otherwise.
TEST(Processor, TextsTakingTurnsAnswerAsInAProcessorOfTheirOwn) {
  aotest::test_tables Db;
  const auto Run = [&](TVDRSQLProcessor& P, const std::string& Sql) {
    P.PrepareStatement(Sql);
    std::vector<std::string> Rows;
    const auto Error = sqltest::ErrorOf([&] { Rows = aotest::Rows(*P.OpenQuery()); });
    return std::make_pair(Error, Rows);
  };
  const std::vector<std::vector<std::string>> Turns = {
      {"SELECT NR FROM ARTIKEL WHERE NR = 1", "SELECT NR FROM ARTIKEL WHERE NR = 10", "SELECT NR FROM ARTIKEL WHERE NR = 2"},
      {"SELECT MENGE FROM LAGER WHERE NR = 1", "SELECT MENGE FROM LAGER WHERE NR = 9", "SELECT MENGE FROM LAGER WHERE NR = 1.5"},
      {"SELECT NR FROM ARTIKEL WHERE NAME = 'x'", "SELECT NR FROM ARTIKEL WHERE NAME = 'Schraube'",
       "SELECT NR FROM ARTIKEL WHERE NAME = 'x"},
      {"SELECT NR FROM LAGER WHERE MENGE < 20.5", "SELECT NR FROM LAGER WHERE MENGE < 100.25",
       "SELECT NR FROM LAGER WHERE MENGE < 2"},
      {"SELECT NR FROM ARTIKEL WHERE NR = (1", "SELECT NR FROM ARTIKEL WHERE NR = (2", "SELECT NR FROM ARTIKEL WHERE NR = (2)"},
      {"SELECT MENGE FROM LAGER WHERE NR = 2 ORDER BY MENGE", "SELECT MENGE FROM LAGER WHERE NR = 1 ORDER BY MENGE",
       "SELECT MENGE FROM LAGER WHERE NR = 1 ORDER BY NR"}};
  // A few statements in turn, then more than are kept, then the first again.
  const std::vector<size_t> Order = {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 4, 5, 0, 4, 5, 1, 2, 3, 2, 3, 0, 1, 4, 5};
  std::vector<size_t> Next(Turns.size(), 0);
  TVDRSQLProcessor P(Db);
  for (const size_t Turn : Order) {
    const std::string& Sql = Turns[Turn][Next[Turn]++ % Turns[Turn].size()];
    TVDRSQLProcessor Fresh(Db);
    EXPECT_EQ(Run(P, Sql), Run(Fresh, Sql)) << Sql;
  }
}

TEST(Processor, DatabaseFilesOutsideTheFolderAreRefusedBeforeAnythingOpens) {
  aotest::test_tables Db;
  for (const char* Sql : {"SELECT * FROM \"../other.vdr\".t", "SELECT * FROM \"/srv/other.vdr\".t"}) {
    TVDRSQLProcessor P(Db);
    P.PrepareStatement(Sql);
    EXPECT_EQ(sqltest::ErrorOf([&] { P.OpenQuery(); }).first, 30610) << Sql;
    EXPECT_TRUE(Db.Opened.empty()) << Sql;
  }
}

}  // namespace
