/*
 * Runs a SQL text of one or more commands and returns the result of the last one, placed on its
 * first row. OpenQuery creates the lexer and loops: ParseNextCommand checks a command's leading
 * tokens and builds its query tree, then the tree is executed at once. FQuery, FResult and FTables
 * serve one command at a time, so each command must be executed before the next is parsed.
 * Statements other than queries end in an exception that tells malformed ones from those that
 * cannot be run.
 */
#include "sql/VDRSQLProcessor.h"

#include <algorithm>
#include <vector>

#include "foundation/VDRError.h"

namespace {

[[noreturn]] void Fail(int Code, const char* Message, const TToken& Token) {
  throw EVDRException(Code, Message, Token.Text.c_str(), Token.LineNum, Token.ColumnNum);
}

// CREATE, DROP, ALTER and RENAME name their object in the second token.
void CheckObjectKeyword(TVDRLexer& Lexer, const TToken& First) {
  struct rule {
    TReservedWord Word;
    std::vector<TReservedWord> Objects;
    int WrongCode, MissingCode;
  };
  static const std::vector<rule> Rules = {{rwCREATE, {rwTABLE, rwUNIQUE, rwINDEX}, 30147, 30148},
                                          {rwDROP, {rwTABLE, rwINDEX}, 30149, 30150},
                                          {rwALTER, {rwTABLE}, 30151, 30152},
                                          {rwRENAME, {}, 0, 30353}};
  for (const rule& R : Rules) {
    if (!TVDRLexer::IsReservedWord(First, R.Word)) continue;
    TToken Second;
    // With no second token to point at, the error carries the position of the first. A lone CREATE
    // gives 30148, while CREATE followed by a wrong word gives 30147 at that word.
    if (!Lexer.LookNextToken(Second) || Second.TokenType == tktNone)
      throw EVDRException(R.MissingCode, "Unexpected end of SQL command found at line %d, column %d", First.LineNum,
                          First.ColumnNum);
    // An empty list accepts whatever follows, so RENAME only needs some second token.
    if (R.Objects.empty()) return;
    for (const TReservedWord W : R.Objects)
      if (TVDRLexer::IsReservedWord(Second, W)) return;
    Fail(R.WrongCode, "Object type keyword expected, but '%s' found at line %d, column %d", Second);
  }
}

}  // namespace

void TVDRSQLProcessor::ClearQueries() {
  FResult.reset();
  FQuery.reset();
  FTables.StatementDone();
}

bool TVDRSQLProcessor::ParseNextCommand(TVDRLexer& Lexer) {
  // A text without commands is an error, but running out of commands after the last one is the
  // normal end of the caller's loop.
  if (Lexer.NumCommands() == 0) throw EVDRException(30145, "Blank SQL command");
  if (!Lexer.GetNextCommand()) return false;
  ClearQueries();
  TToken First;
  Lexer.GetCurrentToken(First);
  if (First.TokenType == tktNone) throw EVDRException(30146, "Blank SQL command");
  const bool Query = TVDRLexer::IsReservedWord(First, rwSELECT) || First.TokenType == tktLeftParenthesis;
  if (!Query) {
    if (First.TokenType != tktReservedWord) Fail(30154, "SQL token expected, but '%s' found at line %d, column %d", First);
    static const std::vector<TReservedWord> Statements = {rwINSERT, rwUPDATE, rwDELETE, rwCREATE, rwDROP, rwALTER,
                                                          rwRENAME, rwTRUNCATE, rwSTART, rwCOMMIT, rwROLLBACK};
    if (std::none_of(Statements.begin(), Statements.end(),
                     [&](TReservedWord W) { return TVDRLexer::IsReservedWord(First, W); }))
      Fail(30153, "SQL token expected, but '%s' found at line %d, column %d", First);
    // Comes before the general refusal so that a malformed CREATE or DROP gets its own error code;
    // a well-formed one goes on to 30611.
    CheckObjectKeyword(Lexer, First);
    // Only queries run through this processor so far.
    Fail(30611, "Statement '%s' at line %d, column %d cannot be run by the SQL processor", First);
  }
  FQuery = std::make_unique<TVDRSQLUnion>(Lexer, &FTables);
  TToken Rest;
  Lexer.GetCurrentToken(Rest);
  // The tree's constructor reads as far as its grammar goes. A token left over means the command
  // as a whole was not understood.
  if (Rest.TokenType != tktNone) Fail(20260, "End of SQL command expected, but '%s' found at line %d, column %d", Rest);
  return true;
}

TVDRAO* TVDRSQLProcessor::OpenQuery() {
  FRowsAffected = 0;
  ClearQueries();
  FLex = std::make_unique<TVDRLexer>(FSqlText, &FSQLParams, false);
  while (ParseNextCommand(*FLex)) {
    FResult = FQuery->ExecSQL(FTables, RequestLive);
    // Overwritten for each command, so the flag describes the last result.
    FReadOnly = !RequestLive || !FResult->FIsAOTable;
  }
  if (!FResult) return nullptr;
  FResult->First();
  // FResult keeps ownership: the pointer is good only until ClearQueries runs again, at the latest
  // in the next OpenQuery.
  return FResult.get();
}
