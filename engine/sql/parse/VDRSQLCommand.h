#pragma once
// The base of the statements that change data, definitions and
// transactions: the token routines their parsers share and the table
// reference of DML and DDL. A command parses itself when it is made, so a
// syntax error raises out of its constructor, and runs in ExecSQL.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/parse/VDRLexer.h"
#include "engine/sql/statements/VDRSQLComponents.h"

// A table as DML and DDL statements name it.
struct TVDRTableName {
  std::string DatabaseFileName;
  std::string TableName;
  std::string Pseudonym;
  std::string Password;
  bool InMemory = false;
};

class TVDRSQLCommand {
 public:
  TVDRSQLCommand(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory);
  virtual ~TVDRSQLCommand() = default;
  TVDRSQLCommand(const TVDRSQLCommand&) = delete;
  TVDRSQLCommand& operator=(const TVDRSQLCommand&) = delete;

  virtual void ExecSQL() = 0;
  int32_t RowsAffected = 0;

 protected:
  // False at the end of the statement: the token is then tktNone at the
  // position of the statement's last token.
  bool GetCurrentToken();
  bool GetNextToken();
  // Advances; 30161 at the end, NativeErrorCode with ErrorMsg (text, line,
  // column) for a token not in TokenTypes. -1 switches both checks off.
  void GetNextToken(TTokenTypes TokenTypes, int32_t NativeErrorCode, const char* ErrorMsg);
  bool Is(TReservedWord Word) const { return TVDRLexer::IsReservedWord(Token, Word); }
  bool IsType(TTokenTypes Types) const { return Types.Contains(Token.TokenType); }
  bool IsName() const { return IsType({tktString, tktQuotedString, tktBracketedString}); }
  // The token's text; a parameter's value read as text.
  std::string TokenText() const;
  // ErrorMsg formatted with the token's text, line and column.
  [[noreturn]] void Fail(int32_t NativeErrorCode, const char* ErrorMsg) const;
  // "Token '%s' expected, but '%s' found at line %d, column %d".
  [[noreturn]] void FailExpected(int32_t NativeErrorCode, const char* Expected) const;
  // "Unexpected end of SQL command found at line %d, column %d".
  [[noreturn]] void FailEnd(int32_t NativeErrorCode) const;

  bool CheckPseudonym(std::string& Pseudonym);
  // [MEMORY] name [. name] [alias] [PASSWORD 'text']; leaves the token after.
  void ParseTableNameToken(TVDRTableName& Name);
  // Names separated by commas; stops at the first token after a name that
  // is no comma.
  void ParseColumnList(std::vector<std::string>& List);

  // The file of a database named in the statement, resolved inside the
  // query's folder; empty for the query's own database.
  std::filesystem::path DatabaseFile(const std::string& DatabaseFileName) const;
  // A closed component for the named table (CreateDbAndTableComponents).
  std::unique_ptr<vdr::sql_table> CreateTableComponent(const TVDRTableName& Name) const;

  TVDRLexer& LLex;
  vdr::sql_components& LComponents;
  const bool LQueryInMemory;
  TToken Token;
};
