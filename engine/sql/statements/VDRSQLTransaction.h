/*
 * Declares one command class for each transaction statement. Construction parses the text and
 * ExecSQL then acts on the database, so nothing happens to a transaction until the command is run.
 */
#pragma once
// START TRANSACTION, COMMIT [FLUSH] and ROLLBACK on the query's database.

#include "engine/sql/parse/VDRSQLCommand.h"

class TVDRSQLStartTransaction : public TVDRSQLCommand {
 public:
  TVDRSQLStartTransaction(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory);
  void ExecSQL() override;
};

class TVDRSQLCommit : public TVDRSQLCommand {
 public:
  TVDRSQLCommit(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory);
  void ExecSQL() override;
  bool Flush() const { return FFlush; }

 private:
  // Set while parsing and handed to the database's Commit.
  bool FFlush = false;
};

class TVDRSQLRollback : public TVDRSQLCommand {
 public:
  TVDRSQLRollback(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory);
  void ExecSQL() override;
};
