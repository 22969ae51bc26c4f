/*
 * Gives statement parsers a one-token window on the lexer: Token holds a copy of the token the
 * lexer stands on, and the helpers test it and then step on. The parsing helpers expect Token to
 * be the first token of their construct and leave it on the first token after it, so they can be
 * called one after another. Errors leave as EVDRException with a code and the position taken from
 * Token.
 */
#include "engine/sql/parse/VDRSQLCommand.h"

#include "engine/foundation/VDRError.h"
#include "engine/sql/statements/VDRSQLFileNames.h"

TVDRSQLCommand::TVDRSQLCommand(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory)
    : LLex(Lexer), LComponents(Components), LQueryInMemory(QueryInMemory) {
  LLex.GetCurrentToken(Token);
}

bool TVDRSQLCommand::GetCurrentToken() { return LLex.GetCurrentToken(Token); }

bool TVDRSQLCommand::GetNextToken() {
  LLex.GetNextToken(Token);
  return Token.TokenType != tktNone;
}

void TVDRSQLCommand::GetNextToken(TTokenTypes TokenTypes, int32_t NativeErrorCode, const char* ErrorMsg) {
  const bool Read = GetNextToken();
  if (NativeErrorCode == -1) return;
  // The end is tested before the type, so a statement cut short reports 30161 and not the caller's
  // code.
  if (!Read) FailEnd(30161);
  if (!IsType(TokenTypes)) Fail(NativeErrorCode, ErrorMsg);
}

std::string TVDRSQLCommand::TokenText() const {
  // A parameter without a value falls through to its own text.
  if (Token.TokenType == tktParameter && Token.ParamValue) return Token.ParamValue->AsAnsiString();
  return std::string(Token.Text);
}

void TVDRSQLCommand::Fail(int32_t NativeErrorCode, const char* ErrorMsg) const {
  throw EVDRException(NativeErrorCode, ErrorMsg, Token.MessageText(), Token.LineNum, Token.ColumnNum);
}

void TVDRSQLCommand::FailExpected(int32_t NativeErrorCode, const char* Expected) const {
  throw EVDRException(NativeErrorCode, "Token '%s' expected, but '%s' found at line %d, column %d", Expected,
                      Token.MessageText(), Token.LineNum, Token.ColumnNum);
}

void TVDRSQLCommand::FailEnd(int32_t NativeErrorCode) const {
  throw EVDRException(NativeErrorCode, "Unexpected end of SQL command found at line %d, column %d", Token.LineNum,
                      Token.ColumnNum);
}

// Without AS a quoted string or reserved word is no alias and is left unread: in "t WHERE" the
// result is false with Token still on WHERE.
bool TVDRSQLCommand::CheckPseudonym(std::string& Pseudonym) {
  if (Is(rwAS)) {
    GetNextToken();
    if (!IsName() && Token.TokenType != tktParameter)
      Fail(30177, "Field pseudonym expected, but '%s' found at line %d, column %d");
  } else if (!IsType({tktString, tktBracketedString, tktParameter})) {
    return false;
  }
  Pseudonym = TokenText();
  GetNextToken();
  return true;
}

void TVDRSQLCommand::ParseTableNameToken(TVDRTableName& Name) {
  static constexpr const char* Expected = "Table name expected, but '%s' found at line %d, column %d";
  const TTokenTypes NameTypes{tktString, tktQuotedString, tktBracketedString, tktReservedWord, tktParameter};
  Name = TVDRTableName();
  if (!IsType(NameTypes)) Fail(30230, Expected);
  // MEMORY is taken as the prefix even where a table name was meant: "MEMORY.t" fails with 30231
  // at the dot.
  if (Is(rwMEMORY)) {
    Name.InMemory = true;
    GetNextToken();
    if (!IsType(NameTypes)) Fail(30231, Expected);
  }
  Name.TableName = TokenText();
  GetNextToken();
  if (Token.TokenType == tktDot) {
    GetNextToken();
    // The first name was stored as the table; only a dot shows it to be the database. For "db.t",
    // db moves over and t becomes the table.
    Name.DatabaseFileName = Name.TableName;
    Name.TableName = TokenText();
    GetNextToken();
  }
  if (!CheckPseudonym(Name.Pseudonym)) Name.Pseudonym.clear();
  // PASSWORD is a reserved word, so the alias check before leaves it here unless AS precedes it.
  if (Is(rwPASSWORD)) {
    GetNextToken();
    if (!IsType({tktQuotedString, tktParameter}))
      Fail(30238, "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d");
    Name.Password = TokenText();
    GetNextToken();
  }
}

// Appends to List without clearing it. "a, b)" adds a and b and stops on the parenthesis; "a,)"
// raises 10406.
void TVDRSQLCommand::ParseColumnList(std::vector<std::string>& List) {
  if (!IsName()) Fail(10408, "Field name expected, but expression '%s...' found at line %d, column %d");
  for (;;) {
    List.emplace_back(Token.Text);
    GetNextToken();
    if (Token.TokenType != tktComma) return;
    GetNextToken();
    if (!IsName()) Fail(10406, "Unexpected token '%s' found at line %d, column %d");
  }
}

std::filesystem::path TVDRSQLCommand::DatabaseFile(const std::string& DatabaseFileName) const {
  if (DatabaseFileName.empty()) return {};
  return vdr::resolve_sql_database_file(LComponents.DatabaseFolder(), DatabaseFileName);
}

std::unique_ptr<vdr::sql_table> TVDRSQLCommand::CreateTableComponent(const TVDRTableName& Name) const {
  return LComponents.CreateTableComponent(DatabaseFile(Name.DatabaseFileName), Name.TableName, Name.Password,
                                          Name.InMemory || LQueryInMemory);
}
