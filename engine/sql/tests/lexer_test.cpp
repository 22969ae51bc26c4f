#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "engine/foundation/VDRError.h"
#include "engine/sql/parse/VDRLexer.h"
#include "engine/sql/tests/sql_test_support.h"
#include "platform/rtl/Strings.h"

namespace {

struct token_row {
  TTokenType Type;
  std::string Text;
};

std::vector<token_row> TokensOf(const std::string& Sql, const TVDRSQLParams* Params = nullptr,
                                bool NoParams = false) {
  TVDRLexer L(Sql, Params, NoParams);
  std::vector<token_row> Out;
  if (!L.GetNextCommand()) return Out;
  TToken T;
  for (bool Ok = L.GetCurrentToken(T); Ok; Ok = L.GetNextToken(T)) Out.push_back({T.TokenType, std::string(T.Text)});
  return Out;
}

std::string Describe(const std::vector<token_row>& Tokens) {
  std::string Out;
  for (const auto& T : Tokens) Out += TokenTypeName(T.Type) + ":" + T.Text + " ";
  return Out;
}

struct split_case {
  std::string Sql;
  std::string Expected;
};

class LexerSplit : public testing::TestWithParam<split_case> {};

TEST_P(LexerSplit, GivesTheTokensInOrder) { EXPECT_EQ(Describe(TokensOf(GetParam().Sql)), GetParam().Expected); }

INSTANTIATE_TEST_SUITE_P(
    Texts, LexerSplit,
    testing::Values(
        split_case{"'It''s'", "tktQuotedString:It's "},
        split_case{"\"a \"\"b\"\"\"", "tktQuotedString:a \"b\" "},
        split_case{"[my table]", "tktBracketedString:my table "},
        split_case{"[a]]b]", "tktBracketedString:a]b "},
        split_case{"`se\\`lect`", "tktString:se`lect "},
        // Escapes first, last, next to each other, alone; texts side by side.
        split_case{"'''a''' 'a''b''c' '''' '' 'x''''y'", "tktQuotedString:'a' tktQuotedString:a'b'c tktQuotedString:' "
                                                         "tktQuotedString: tktQuotedString:x''y "},
        split_case{"`a\\\\b` `\\x`[]]]", "tktString:a\\b tktString:x tktBracketedString:] "},
        split_case{"123.456e-7 1e5+2 1.e3", "tktFloat:123.456e-7 tktFloat:1e5 tktString:+ tktInt:2 tktFloat:1.e3 "},
        split_case{"1.5 .5 1E+3 12", "tktFloat:1.5 tktFloat:.5 tktFloat:1E+3 tktInt:12 "},
        split_case{"a<=b", "tktString:a tktString:<= tktString:b "},
        split_case{"a<>b>=c<d>e", "tktString:a tktString:<> tktString:b tktString:>= tktString:c tktString:< "
                                  "tktString:d tktString:> tktString:e "},
        split_case{"a||b|c", "tktString:a tktString:|| tktString:b tktString:| tktString:c "},
        split_case{"-5", "tktString:- tktInt:5 "},
        split_case{"a-b+1-2", "tktString:a tktString:- tktString:b tktString:+ tktInt:1 tktString:- tktInt:2 "},
        split_case{"t.f", "tktString:t tktDot:. tktString:f "},
        split_case{"f(x,y)", "tktString:f tktLeftParenthesis:( tktString:x tktComma:, tktString:y "
                             "tktRightParenthesis:) "},
        split_case{"a--hidden\nb", "tktString:a tktString:b "},
        split_case{"a/*x\ny*/b", "tktString:a tktString:b "},
        split_case{"a /* never closed", "tktString:a "},
        split_case{"Größe=1", "tktString:Größe tktString:= tktInt:1 "},
        split_case{"select [select] `select` absolute", "tktReservedWord:select tktBracketedString:select "
                                                         "tktString:select tktString:absolute "}));

// Type, text and position of each token: most tokens are made whole where
// they begin, the rest are read on character by character, and both must
// end at the same character and leave the next token's column right.
std::string Positioned(const std::string& Sql) {
  TVDRLexer L(Sql, nullptr, false);
  std::string Out;
  while (L.GetNextCommand()) {
    TToken T;
    for (bool Ok = L.GetCurrentToken(T); Ok; Ok = L.GetNextToken(T))
      Out += TokenTypeName(T.TokenType) + ":" + std::string(T.Text) + "@" + std::to_string(T.LineNum) + ":" +
             std::to_string(T.ColumnNum) + " ";
    Out += "; ";
  }
  return Out;
}

class LexerPositions : public testing::TestWithParam<split_case> {};

TEST_P(LexerPositions, GiveEachTokensTypeTextAndPlace) { EXPECT_EQ(Positioned(GetParam().Sql), GetParam().Expected); }

INSTANTIATE_TEST_SUITE_P(
    Texts, LexerPositions,
    testing::Values(
        split_case{"INSERT INTO t (a, b) VALUES (1.5, 'Müller', 1., .5)",
                   "tktReservedWord:INSERT@1:1 tktReservedWord:INTO@1:8 tktString:t@1:13 tktLeftParenthesis:(@1:15 "
                   "tktString:a@1:16 tktComma:,@1:17 tktString:b@1:19 tktRightParenthesis:)@1:20 "
                   "tktReservedWord:VALUES@1:22 tktLeftParenthesis:(@1:29 tktFloat:1.5@1:30 tktComma:,@1:33 "
                   "tktQuotedString:Müller@1:35 tktComma:,@1:43 tktFloat:1.@1:45 tktComma:,@1:47 tktFloat:.5@1:49 "
                   "tktRightParenthesis:)@1:51 ; "},
        // Names and numbers that go on past their run of letters or digits.
        split_case{"Größe#1 x'y' 12e3 a.b 1.5.2 1.e3 1.+2",
                   "tktString:Größe#1@1:1 tktString:x'y'@1:9 tktFloat:12e3@1:14 tktString:a@1:19 tktDot:.@1:20 "
                   "tktString:b@1:21 tktFloat:1.5.2@1:23 tktFloat:1.e3@1:29 tktFloat:1.@1:34 tktString:+@1:36 "
                   "tktInt:2@1:37 ; "},
        split_case{"x+1-2e-3*y", "tktString:x@1:1 tktString:+@1:2 tktInt:1@1:3 tktString:-@1:4 tktFloat:2e-3@1:5 "
                                 "tktString:*@1:9 tktString:y@1:10 ; "},
        // Quoted texts with escapes or over lines, empty ones, at the end.
        split_case{"'a''b' 'x\ny' z", "tktQuotedString:a'b@1:1 tktQuotedString:x\ny@1:8 tktString:z@2:4 ; "},
        split_case{"[a]]b] [] '' \"é\"", "tktBracketedString:a]b@1:1 tktBracketedString:@1:8 tktQuotedString:@1:11 "
                                       "tktQuotedString:é@1:14 ; "},
        split_case{"f(a --c\n)\r\n;\t g", "tktString:f@1:1 tktLeftParenthesis:(@1:2 tktString:a@1:3 "
                                          "tktRightParenthesis:)@2:1 ; tktString:g@3:4 ; "},
        // Same length and ends as a reserved word, a letter more or less.
        split_case{"SXLECT SELECT SELECTS selec sElEcT", "tktString:SXLECT@1:1 tktReservedWord:SELECT@1:8 "
                                                     "tktString:SELECTS@1:15 tktString:selec@1:23 "
                                                     "tktReservedWord:sElEcT@1:29 ; "},
        // A name's digit or underscore where a word has a letter or hyphen.
        split_case{"END_EXEC sq1 SqL _sql", "tktString:END_EXEC@1:1 tktString:sq1@1:10 tktReservedWord:SqL@1:14 "
                                            "tktString:_sql@1:18 ; "}));

// A command's tokens are kept in room reserved for a usual statement and
// grown beyond it; a lexer lexing script after script keeps the room. The
// token counts straddle the reserved room and its doublings.
TEST(Lexer, CommandsOfAnyLengthKeepEveryToken) {
  TVDRLexer Again(TVDRLexer::in_place{}, "", nullptr, false);
  std::vector<std::string> Scripts;
  for (const int Count : {1, 23, 24, 25, 26, 47, 48, 49, 97, 5, 200, 24}) {
    std::string Sql;
    for (int k = 0; k < Count; ++k) Sql += (k % 2 ? "x" : ",") + std::string(" ");
    Scripts.push_back(Sql + ";" + Sql);
  }
  for (const std::string& Sql : Scripts) {
    SCOPED_TRACE(Sql.size());
    const int Count = static_cast<int>(Sql.size() / 4);
    TVDRLexer Fresh(Sql, nullptr, false);
    Again.Relex(Sql);
    for (TVDRLexer* L : {&Fresh, &Again}) {
      ASSERT_EQ(L->NumCommands(), 2);
      while (L->GetNextCommand()) {
        int k = 0;
        TToken T;
        for (bool Ok = L->GetCurrentToken(T); Ok; Ok = L->GetNextToken(T), ++k) {
          ASSERT_EQ(T.Text, k % 2 ? "x" : ",");
          EXPECT_EQ(T.ColumnNum, 2 * k + 1 + (L->CurrentCommandNo() == 1 ? 2 * Count + 1 : 0));
        }
        EXPECT_EQ(k, Count);
      }
    }
  }
}

TEST(Lexer, ReservedWordsIgnoreCaseAndKeepTheirTableOrdinal) {
  TVDRLexer L("SeLeCt RndUp LastAutoInc END-EXEC", nullptr, false);
  ASSERT_TRUE(L.GetNextCommand());
  TToken T;
  L.GetCurrentToken(T);
  EXPECT_EQ(T.TokenType, tktReservedWord);
  EXPECT_EQ(T.ReservedWord, rwSELECT);
  L.GetNextToken(T);
  EXPECT_EQ(T.ReservedWord, rwRNDUP);
  EXPECT_EQ(T.ReservedWord, 291);
  L.GetNextToken(T);
  EXPECT_EQ(T.ReservedWord, rwLAST_AUTOINC);
  L.GetNextToken(T);
  EXPECT_EQ(T.ReservedWord, rwEND) << "a word ends at a hyphen";
  EXPECT_TRUE(TVDRLexer::IsReservedWord(T, rwNone));
  EXPECT_FALSE(TVDRLexer::IsReservedWord(T, rwSELECT));
  EXPECT_EQ(TVDRLexer::FindReservedWord("end-exec"), rwEND_EXEC);
  EXPECT_EQ(TVDRLexer::FindReservedWord("absolute"), 0);
  EXPECT_EQ(TVDRLexer::FindReservedWord("customer"), -1);
}

// Every word of the table is found in any case, and nothing else is: a
// prefix, a word with a letter more, a name longer than any word.
TEST(Lexer, ReservedWordLookUpFindsEachWordAndNoOther) {
  for (size_t k = 0; k < VDRReservedWords.size(); ++k) {
    const std::string Word(VDRReservedWords[k]);
    SCOPED_TRACE(Word);
    std::string Lower = Word, Mixed = Word;
    for (char& c : Lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (size_t i = 0; i < Mixed.size(); i += 2) Mixed[i] = Lower[i];
    EXPECT_EQ(TVDRLexer::FindReservedWord(Word), static_cast<int32_t>(k));
    EXPECT_EQ(TVDRLexer::FindReservedWord(Lower), static_cast<int32_t>(k));
    EXPECT_EQ(TVDRLexer::FindReservedWord(Mixed), static_cast<int32_t>(k));
    EXPECT_EQ(TVDRLexer::FindReservedWord(Word + "X"), -1);
    const std::string Prefix = Word.substr(0, Word.size() - 1);
    const bool PrefixIsWord =
        std::find(VDRReservedWords.begin(), VDRReservedWords.end(), Prefix) != VDRReservedWords.end();
    if (!PrefixIsWord) {
      EXPECT_EQ(TVDRLexer::FindReservedWord(Prefix), -1);
    }
    // Same length, first and last letter, one letter between them other.
    for (size_t i = 1; i + 1 < Word.size(); ++i) {
      std::string Other = Lower;
      Other[i] = Other[i] == 'q' ? 'j' : 'q';
      const bool OtherIsWord = std::any_of(VDRReservedWords.begin(), VDRReservedWords.end(),
                                           [&](std::string_view W) { return SameText(W, Other); });
      if (!OtherIsWord) {
        EXPECT_EQ(TVDRLexer::FindReservedWord(Other), -1) << Other;
      }
    }
  }
  EXPECT_EQ(TVDRLexer::FindReservedWord(""), -1);
  EXPECT_EQ(TVDRLexer::FindReservedWord("BLOBCOMPRESSIONALGORITHMS"), -1);
  EXPECT_EQ(TVDRLexer::FindReservedWord(std::string(100, 'A')), -1);
  EXPECT_EQ(TVDRLexer::FindReservedWord("S\xc3\x9cM"), -1);
}

TEST(Lexer, CommandsSplitAtSemicolonsAndDropEmptyStatements) {
  TVDRLexer L("SELECT a FROM t;;\n DELETE FROM t;", nullptr, false);
  EXPECT_EQ(L.NumCommands(), 2);
  ASSERT_TRUE(L.GetNextCommand());
  ASSERT_TRUE(L.GetNextCommand());
  TToken T;
  L.GetCurrentToken(T);
  EXPECT_EQ(T.ReservedWord, rwDELETE);
  EXPECT_EQ(T.LineNum, 2);
  EXPECT_EQ(T.ColumnNum, 2);
  EXPECT_FALSE(L.GetNextCommand());
  // Past the last command there is no token to be had, nor a place to move.
  EXPECT_FALSE(L.GetCurrentToken(T));
  EXPECT_EQ(T.TokenType, tktNone);
  EXPECT_FALSE(L.GetNextToken(T));
  EXPECT_EQ(L.GetCurrentTokenNo(), 0);
}

// Commands added one after another move the earlier ones in memory: the
// tokens read are always those of the command added last.
TEST(Lexer, TokensComeFromTheCommandAddedLast) {
  TVDRLexer L("", nullptr, false);
  for (int k = 0; k < 40; ++k) {
    L.AddCommand();
    TToken T;
    T.TokenType = tktString;
    const std::string Text = "c" + std::to_string(k);
    T.Text = Text;
    L.AddToken(T);
    L.AddToken(T);
    TToken Current;
    ASSERT_TRUE(L.SetCurrentTokenNo(0, Current));
    EXPECT_EQ(Current.Text, Text);
    EXPECT_TRUE(L.GetNextToken(Current));
    EXPECT_FALSE(L.GetNextToken(Current));
    EXPECT_EQ(L.CurrentCommandNo(), k);
  }
  EXPECT_EQ(L.NumCommands(), 40);
}

TEST(Lexer, PositionsCountLinesAndCharacters) {
  TVDRLexer L("a\r\n  'Größe' x\n\t/* c\nc */ y", nullptr, false);
  L.GetNextCommand();
  std::vector<std::pair<int, int>> Positions;
  TToken T;
  for (bool Ok = L.GetCurrentToken(T); Ok; Ok = L.GetNextToken(T)) Positions.emplace_back(T.LineNum, T.ColumnNum);
  const std::vector<std::pair<int, int>> Expected = {{1, 1}, {2, 3}, {2, 11}, {4, 6}};
  EXPECT_EQ(Positions, Expected);
}

// A lexer reading its owner's text in place sees only the text it is
// given, ends there like a copy would, and its tokens point into it.
TEST(Lexer, InPlaceReadsTheGivenTextWithoutACopy) {
  const std::string Buffer = "SELECT Nr FROM Kunde WHERE Nr = 12;3 more";
  const std::string_view Text = std::string_view(Buffer).substr(0, Buffer.find(';') - 1);
  TVDRLexer L(TVDRLexer::in_place{}, Text, nullptr, false);
  ASSERT_EQ(L.NumCommands(), 1);
  L.GetNextCommand();
  std::string Seen;
  TToken T;
  for (bool Ok = L.GetCurrentToken(T); Ok; Ok = L.GetNextToken(T)) {
    EXPECT_TRUE(T.Text.data() >= Buffer.data() && T.Text.data() + T.Text.size() <= Buffer.data() + Text.size())
        << T.Text;
    Seen += std::string(T.Text) + " ";
  }
  EXPECT_EQ(Seen, "SELECT Nr FROM Kunde WHERE Nr = 1 ");
}

// A lexer that lexes one script after another answers each as a lexer
// made for it does, whatever the scripts before it left (more or fewer
// tokens and commands, kept texts, parameter values, a lexical error).
TEST(Lexer, RelexAnswersAsAFreshLexer) {
  TVDRSQLParams Params;
  Params.AddCreated().Name = "p";
  Params.Items(0).SetAsInteger(7);
  const std::vector<std::string> Scripts = {
      "SELECT Nr, Name FROM Kunde WHERE Nr = 12",
      "a",
      "'It''s' [a]]b] `se\\`lect`; SELECT (1)\n  FROM t; x = :p AND y = ?",
      "SELECT 'abc",
      "1.5 .5 1E+3 12 a<=b",
      "SELECT (a",
      "SELECT\n 12abc",
      "",
      "Größe = ?",
      "SELECT Nr FROM Kunde WHERE Nr = 13"};
  std::string Kept;
  TVDRLexer L(TVDRLexer::in_place{}, "SELECT Nr FROM Kunde", &Params, false);
  for (const std::string& Script : Scripts) {
    std::string Fresh;
    const auto Expected = sqltest::ErrorOf([&] { Fresh = TVDRLexer(Script, &Params, false).Test(false, true); });
    Kept = Script;
    EXPECT_EQ(sqltest::ErrorOf([&] { L.Relex(Kept); }), Expected) << Script;
    if (Expected.first != 0) {
      EXPECT_EQ(L.NumCommands(), 0) << Script;
      continue;
    }
    EXPECT_EQ(L.Test(false, true), Fresh) << Script;
    // A word reads the given text, and the navigation starts afresh.
    EXPECT_EQ(L.CurrentCommandNo(), -1);
    TToken T;
    if (L.GetNextCommand() && L.GetCurrentToken(T) && (T.TokenType == tktString || T.TokenType == tktReservedWord)) {
      EXPECT_TRUE(T.Text.data() >= Kept.data() && T.Text.data() < Kept.data() + Kept.size()) << Script;
    }
  }
}

// A script that only writes other numbers or texts into literals of the one
// before takes its tokens, moved as a lex of it would place them; any other
// script is refused and leaves the lexer as it was.
struct literals_case {
  std::string Before;
  std::string After;
  bool Taken;
};

class LexerRelexLiterals : public testing::TestWithParam<literals_case> {};

TEST_P(LexerRelexLiterals, TakesOnlyOtherLiteralsAndAnswersAsAFreshLexer) {
  const literals_case& Case = GetParam();
  const std::string Before = Case.Before;
  const std::string After = Case.After;
  TVDRLexer L(TVDRLexer::in_place{}, Before, nullptr, false);
  const std::string Listed = L.Test(false, true);
  L.GetNextCommand();
  TToken T;
  L.GetNextToken(T);
  ASSERT_EQ(L.RelexLiterals(After), Case.Taken) << After;
  if (!Case.Taken) {
    EXPECT_EQ(L.Test(false, true), Listed);
    return;
  }
  EXPECT_EQ(L.Test(false, true), TVDRLexer(After, nullptr, false).Test(false, true)) << After;
  EXPECT_EQ(L.CurrentCommandNo(), -1);
  ASSERT_TRUE(L.GetNextCommand());
  EXPECT_EQ(L.GetCurrentTokenNo(), 0);
  for (const TToken& Token : L.CommandTokens())
    EXPECT_TRUE(Token.Text.data() >= After.data() && Token.Text.data() + Token.Text.size() <= After.data() + After.size())
        << Token.Text;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, LexerRelexLiterals,
    testing::Values(
        literals_case{"SELECT Name FROM Kunde WHERE Nr = 12", "SELECT Name FROM Kunde WHERE Nr = 12345", true},
        literals_case{"SELECT Name FROM Kunde WHERE Nr = 12345", "SELECT Name FROM Kunde WHERE Nr = 7", true},
        // Numbers shrinking and growing on one line, then on the lines after.
        literals_case{"SELECT a FROM t WHERE a BETWEEN 10 AND 200 AND b = 3", "SELECT a FROM t WHERE a BETWEEN 9 AND 2000 AND b = 31",
                      true},
        literals_case{"SELECT a\nFROM t WHERE a = 1 AND 'x\ny' = b\n  AND c = 22 ORDER BY a",
                      "SELECT a\nFROM t WHERE a = 100 AND 'x\ny' = b\n  AND c = 2 ORDER BY a", true},
        literals_case{"SELECT 'Müller 12', F01 FROM t WHERE x = 5 -- 7\n", "SELECT 'Müller 12', F01 FROM t WHERE x = 0050 -- 7\n",
                      true},
        literals_case{"x = 5", "x = 5", true},
        // Texts and numbers with a fraction, longer or shorter, wider
        // characters, empty texts; the rest of the line moves with them.
        literals_case{"INSERT INTO t (a, b, c) VALUES (1, 'Schraube M4', 12.50)",
                      "INSERT INTO t (a, b, c) VALUES (22, 'Dübel', 0.25)", true},
        literals_case{"SELECT 'a1', \"x\" FROM t WHERE x = '' AND\n y = 'Öl'",
                      "SELECT 'Straße 7', \"\" FROM t WHERE x = 'b' AND\n y = ''", true},
        literals_case{"x = 'a' + 1.5", "x = 'a%_*' + 10.125", true},
        // Other tokens, other kinds of literals, escapes, lines.
        literals_case{"SELECT a FROM F01 WHERE x = 5", "SELECT a FROM F02 WHERE x = 5", false},
        literals_case{"SELECT [a1] FROM t", "SELECT [a2] FROM t", false},
        literals_case{"x = 'a'", "x = 'It''s'", false},
        literals_case{"x = 'a'", "x = 'a\nb'", false},
        literals_case{"x = 'a'", "x = 'a\\b'", false},
        literals_case{"x = 'a'", "x = 'a", false},
        literals_case{"x = 'a\nb'", "x = 'a\nc'", false},
        literals_case{"x = 1.5", "x = 1.", false},
        literals_case{"x = 1.5", "x = 15", false},
        literals_case{"x = 1e5", "x = 2e5", false},
        literals_case{"x = 5", "x = 5.5", false},
        literals_case{"x = 5", "x = 5e3", false},
        literals_case{"x = 5", "x = 5a", false},
        literals_case{"x = 5", "x = -5", false},
        literals_case{"x = 5", "x = y", false},
        literals_case{"x = 5", "x = ", false},
        literals_case{"x = 5 AND y", "x = 5 AND y ", false},
        literals_case{"x = 5; y = 6", "x = 5; y = 7", false}));

TEST(Lexer, RelexLiteralsRefusesTokensKeptApart) {
  TVDRSQLParams Params;
  Params.AddCreated().Name = "p";
  Params.Items(0).SetAsInteger(7);
  for (const std::string& Before : {std::string("x = :p AND y = 1"), std::string("x = ? AND y = 1")}) {
    TVDRLexer L(TVDRLexer::in_place{}, Before, &Params, false);
    std::string After = Before;
    After.back() = '2';
    EXPECT_FALSE(L.RelexLiterals(After)) << Before;
  }
}

TEST(Lexer, NavigationBacktracksAndReportsTheEnd) {
  TVDRLexer L("a b c", nullptr, false);
  L.GetNextCommand();
  TToken T;
  EXPECT_TRUE(L.LookNextToken(T));
  EXPECT_EQ(T.Text, "b");
  EXPECT_EQ(L.GetCurrentTokenNo(), 0);
  EXPECT_TRUE(L.GetNextToken(T));
  EXPECT_TRUE(L.GetNextToken(T));
  EXPECT_EQ(T.Text, "c");
  EXPECT_FALSE(L.GetNextToken(T));
  EXPECT_EQ(T.TokenType, tktNone);
  EXPECT_EQ(T.Text, "");
  EXPECT_FALSE(L.SetCurrentTokenNo(3));
  EXPECT_TRUE(L.SetCurrentTokenNo(1, T));
  EXPECT_EQ(T.Text, "b");
  EXPECT_TRUE(L.SetCurrentTokenNo(0));
  EXPECT_TRUE(L.GetNextSpecifiedToken(T, {tktString}));
  EXPECT_EQ(T.Text, "b");
  EXPECT_FALSE(L.GetNextSpecifiedToken(T, {tktComma}));
}

TEST(Lexer, InternalCommandsAreBuiltTokenByToken) {
  TVDRLexer L("", nullptr, false);
  EXPECT_EQ(L.NumCommands(), 0);
  L.AddCommand();
  TToken T;
  T.TokenType = tktString;
  {
    // The lexer keeps its own copy of an added token's text.
    std::string Text = "x";
    T.Text = Text;
    L.AddToken(T);
    Text = "changed";
  }
  T.Text = "y";
  L.AddToken(T);
  TToken Current;
  L.GetCurrentToken(Current);
  EXPECT_EQ(Current.Text, "y");
  L.SetCurrentTokenNo(0, Current);
  EXPECT_EQ(Current.Text, "x");
  EXPECT_EQ(L.NumCommands(), 1);
}

// Texts that escapes change are kept apart from the script: the ones taken
// first are still there after many more were kept.
// The tokenizer asks the table for every word that can be one: each word of
// it, lexed in a statement, is that word (the table's first stays a name, as
// the look-up's ordinal 0 always has); operators and names beside it are not.
TEST(Lexer, EveryWordOfTheTableLexesAsThatWord) {
  for (size_t k = 0; k < VDRReservedWords.size(); ++k) {
    const std::string Word(VDRReservedWords[k]);
    if (Word.find('-') != std::string::npos) continue;  // a hyphen ends a word
    SCOPED_TRACE(Word);
    std::string Lower = Word;
    for (char& c : Lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    TVDRLexer L("x = " + Lower + " <> _" + Word, nullptr, false);
    ASSERT_TRUE(L.GetNextCommand());
    TToken T;
    L.GetNextToken(T);
    EXPECT_EQ(T.TokenType, tktString);
    L.GetNextToken(T);
    EXPECT_EQ(T.Text, Lower);
    EXPECT_EQ(T.TokenType, k == 0 ? tktString : tktReservedWord);
    EXPECT_EQ(T.ReservedWord, k == 0 ? rwNone : static_cast<TReservedWord>(k));
    L.GetNextToken(T);
    EXPECT_EQ(T.TokenType, tktString);
    L.GetNextToken(T);
    EXPECT_EQ(T.TokenType, tktString);
  }
}

TEST(Lexer, KeptTextsStayWhileMoreAreKept) {
  std::string Sql, Expected;
  for (int k = 0; k < 300; ++k) {
    Sql += "'Text " + std::to_string(k) + " it''s' ";
    Expected += "tktQuotedString:Text " + std::to_string(k) + " it's ";
  }
  EXPECT_EQ(Describe(TokensOf(Sql)), Expected);
}

TEST(Lexer, ParametersByNameAndByPosition) {
  TVDRSQLParams Params;
  Params.AddCreated().Name = "ID";
  Params.Items(0).SetAsInteger(42);
  TVDRSQLParam& Second = Params.AddCreated();
  Second.Name = "Kunde Name";
  Second.SetAsAnsiString("Meier");

  TVDRLexer L(":id = ? , ? :'Kunde Name'", &Params, false);
  L.GetNextCommand();
  TToken T;
  L.GetCurrentToken(T);
  EXPECT_EQ(T.TokenType, tktParameter);
  EXPECT_EQ(T.Text, "id");
  EXPECT_EQ(T.ParamValue->AsInteger(), 42);
  L.GetNextToken(T);
  L.GetNextToken(T);
  EXPECT_EQ(T.Text, "Param1");
  EXPECT_EQ(T.ParamValue->AsInteger(), 42);
  L.GetNextToken(T);
  L.GetNextToken(T);
  EXPECT_EQ(T.Text, "Param2");
  EXPECT_EQ(T.ParamValue->AsAnsiString(), "Meier");
  L.GetNextToken(T);
  EXPECT_EQ(T.TokenType, tktParameter);
  EXPECT_EQ(T.ParamValue->AsAnsiString(), "Meier");
  EXPECT_EQ(T.LineNum, 1);
  EXPECT_EQ(T.ColumnNum, 13);

  // The token holds its own copy: later changes to the list do not reach it.
  Params.Items(0).SetAsInteger(7);
  L.SetCurrentTokenNo(0, T);
  EXPECT_EQ(T.ParamValue->AsInteger(), 42);
}

// A statement built from another's tokens (an UPDATE's internal SELECT)
// outlives the lexer it took them from: the added parameter tokens keep
// their own values, and each of many parameters keeps its own.
TEST(Lexer, AddedParameterTokensOutliveTheirSource) {
  TVDRSQLParams Params;
  std::string Sql;
  for (int k = 0; k < 40; ++k) {
    Params.AddCreated().SetAsInteger(100 + k);
    Sql += "? ";
  }
  TVDRLexer Target("", nullptr, true);
  Target.AddCommand();
  {
    TVDRLexer Source(Sql, &Params, false);
    ASSERT_TRUE(Source.GetNextCommand());
    TToken T;
    for (bool Ok = Source.GetCurrentToken(T); Ok; Ok = Source.GetNextToken(T)) Target.AddToken(T);
  }
  Params.Clear();
  TToken T;
  for (int k = 0; k < 40; ++k) {
    Target.SetCurrentTokenNo(k, T);
    EXPECT_EQ(T.TokenType, tktParameter);
    EXPECT_EQ(T.Text, "Param" + std::to_string(k + 1));
    ASSERT_NE(T.ParamValue, nullptr);
    EXPECT_EQ(T.ParamValue->AsInteger(), 100 + k);
  }
}

TEST(Lexer, WithoutParameterRecognitionAColonWordStaysAWord) {
  EXPECT_EQ(Describe(TokensOf(":id", nullptr, true)), "tktString::id ");
}

TEST(Lexer, ParameterSearchIgnoresCaseAndFindsTheFirst) {
  TVDRSQLParams Params;
  Params.AddCreated().Name = "a";
  Params.AddCreated().Name = "A";
  EXPECT_EQ(Params.GetParamByName("A"), &Params.Items(0));
  EXPECT_EQ(Params.GetParamByName("b"), nullptr);
  Params.Clear();
  EXPECT_EQ(Params.Count(), 0);
}

struct lexer_error_case {
  std::string Sql;
  int32_t Code;
  std::string Message;
};

class LexerErrors : public testing::TestWithParam<lexer_error_case> {};

TEST_P(LexerErrors, RaiseTheirCodeWithThePosition) {
  TVDRSQLParams Params;
  Params.AddCreated().Name = "known";
  Params.Items(0).SetAsInteger(1);
  const auto [Code, Message] = sqltest::ErrorOf([&] { TVDRLexer L(GetParam().Sql, &Params, false); });
  EXPECT_EQ(Code, GetParam().Code);
  EXPECT_EQ(Message, GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LexerErrors,
    testing::Values(
        lexer_error_case{"SELECT (a", 30059, "Missing symbol ')' at line 1, column 8"},
        lexer_error_case{"SELECT a\n  FROM t)", 30060, "Unexpected symbol ')' found at line 2, column 9"},
        lexer_error_case{"SELECT 'abc", 30061, "Unterminated string at line 1, column 8"},
        lexer_error_case{"x = [abc", 30061, "Unterminated string at line 1, column 5"},
        lexer_error_case{"a\n 'b''c", 30061, "Unterminated string at line 2, column 2"},
        lexer_error_case{"SELECT\n 12abc", 30062, "Invalid numeric symbol 'a' at line 2, column 4"},
        lexer_error_case{"a = :unknown", 30358, "Value for parameter 'unknown' not found"},
        lexer_error_case{"a = ? + ?", 30358, "Value for parameter 'Param2' not found"},
        lexer_error_case{"SELECT 1; SELECT (", 30059, "Missing symbol ')' at line 1, column 18"}));

TEST(Lexer, DiagnosticListing) {
  TVDRLexer L("a 'b'", nullptr, false);
  EXPECT_EQ(L.Test(false, false), "Number of commands: 1\r\nCommand #1:\r\na\r\nb\r\n");
  TVDRLexer W("select", nullptr, false);
  EXPECT_EQ(W.Test(true, true),
            "Number of commands: 1\r\nCommand #1:\r\nselect\r\nType = tktReservedWord\r\nReservedWord = SELECT\r\n"
            "Line = 1\r\nColumn = 1\r\n");
}

}  // namespace
