/*
 * Parses the transaction statements in their constructors and leaves the work to ExecSQL, which
 * calls the matching operation of the query's database. A constructor first checks the leading
 * keyword through CheckFirstWord and raises syntax errors itself, so a malformed statement fails
 * before the database is touched.
 */
#include "engine/sql/statements/VDRSQLTransaction.h"

#include "engine/foundation/VDRError.h"

namespace {

// The statement's first token must be Word; BlankCode without any token.
void CheckFirstWord(const TToken& Token, TReservedWord Word, const char* Text, int32_t BlankCode, int32_t WrongCode) {
  // Tested before the word itself, so that blank text gets BlankCode and not a message quoting a
  // token that is not there.
  if (Token.TokenType == tktNone) throw EVDRException(BlankCode, "Blank SQL command");
  if (!TVDRLexer::IsReservedWord(Token, Word))
    throw EVDRException(WrongCode, "Token '%s' expected, but '%s' found at line %d, column %d", Text,
                        Token.MessageText(), Token.LineNum, Token.ColumnNum);
}

}  // namespace

TVDRSQLStartTransaction::TVDRSQLStartTransaction(TVDRLexer& Lexer, vdr::sql_components& Components,
                                                 bool QueryInMemory)
    : TVDRSQLCommand(Lexer, Components, QueryInMemory) {
  CheckFirstWord(Token, rwSTART, "START", 30457, 30458);
  if (!GetNextToken()) FailEnd(30459);
  if (!Is(rwTRANSACTION)) FailExpected(30460, "TRANSACTION");
}

void TVDRSQLStartTransaction::ExecSQL() { LComponents.Database().StartTransaction(); }

TVDRSQLCommit::TVDRSQLCommit(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory)
    : TVDRSQLCommand(Lexer, Components, QueryInMemory) {
  CheckFirstWord(Token, rwCOMMIT, "COMMIT", 30461, 30462);
  // Other words are passed over, so COMMIT WORK FLUSH sets FFlush and COMMIT WORK leaves it false.
  while (GetNextToken())
    if (Is(rwFLUSH)) FFlush = true;
}

void TVDRSQLCommit::ExecSQL() { LComponents.Database().Commit(FFlush); }

TVDRSQLRollback::TVDRSQLRollback(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory)
    : TVDRSQLCommand(Lexer, Components, QueryInMemory) {
  CheckFirstWord(Token, rwROLLBACK, "ROLLBACK", 30463, 30464);
}

void TVDRSQLRollback::ExecSQL() { LComponents.Database().Rollback(); }
