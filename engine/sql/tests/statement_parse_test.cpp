// Syntax errors of the statements that change data, definitions and
// transactions: native code, message and position.

#include <gtest/gtest.h>

#include "engine/sql/tests/statement_test_support.h"

namespace {

// Runs malformed statements one by one and compares the error each raises with an expected code
// and message text. Each row gets its own test_components holding one table, so nothing carries
// over from one statement to the next. After the error the component log must still be empty,
// which shows that the statement was turned down before a table component was created or a
// transaction started. A new case needs only a row with the SQL, the code and the full message, in
// that order.
TEST(StatementSyntax, ErrorsNameTheirCodeTextAndPosition) {
  // An aggregate filled by position in the rows below, so reordering its fields means reordering
  // every row.
  struct row {
    // Columns in the messages count from 1 within this text, so an extra space here shifts the
    // expected column. In INSERT t VALUES (1) the keyword takes columns 1 to 6 and the space
    // column 7, which puts the offending 't' at 8.
    const char* Sql;
    // The code tells apart places that share one wording: an unexpected end is 30205 after INSERT
    // alone, 30209 after the table name and 30211 after the password. One code can also serve two
    // statements, as 30246 does for a surplus token after CREATE TABLE and after DROP TABLE.
    int32_t Code;
    // Compared in full, quotes and punctuation included. Some errors carry no position, such as
    // the blank command and the column with two defaults.
    const char* Message;
  };
  // When the text ends too early, the position is the start of the last token, not the column past
  // the end: INSERT INTO t PASSWORD 'x' is 26 characters long and the error points at 24, where
  // 'x' begins. A surplus word may be taken as a name first, which moves the error on: in UPDATE t
  // x = 1 the x passes and the '=' at column 12 is reported. The count mismatch 2 <> 1 is placed
  // at column 31, the parenthesis that closes the values.
  const row Rows[] = {
      {"INSERT", 30205, "Unexpected end of SQL command found at line 1, column 1"},
      {"INSERT t VALUES (1)", 30206, "Token 'INTO' expected, but 't' found at line 1, column 8"},
      {"INSERT INTO (a)", 30207, "Table name expected, but '(' found at line 1, column 13"},
      {"INSERT INTO MEMORY (1)", 30208, "Table name expected, but '(' found at line 1, column 20"},
      {"INSERT INTO d.(1)", 30493, "Table name expected, but '(' found at line 1, column 15"},
      {"INSERT INTO t", 30209, "Unexpected end of SQL command found at line 1, column 13"},
      {"INSERT INTO t PASSWORD x", 30210,
       "Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 24"},
      {"INSERT INTO t PASSWORD 'x'", 30211, "Unexpected end of SQL command found at line 1, column 24"},
      {"INSERT INTO t (a, 5) VALUES (1)", 2156, "Field name expected, but '5' found at line 1, column 19"},
      {"INSERT INTO t (a b) VALUES (1)", 30212, "')' or ',' symbol expected, but 'b' found at line 1, column 18"},
      {"INSERT INTO t (a)", 30213, "Unexpected end of SQL command found at line 1, column 17"},
      {"INSERT INTO t WHERE a = 1", 30213, "Unexpected end of SQL command found at line 1, column 15"},
      {"INSERT INTO t VALUES 1", 30214, "'(' symbol expected, but '1' found at line 1, column 22"},
      {"INSERT INTO t VALUES (1), 2", 30214, "'(' symbol expected, but '2' found at line 1, column 27"},
      {"INSERT INTO t VALUES (, 1)", 30357, "Error parsing parameter ',' at line 1, column 23"},
      {"INSERT INTO t (a, b) VALUES (1)", 20259,
       "Number of field names does not equal the number of field values: 2 <> 1. Found at line 1, column 31"},
      {"INSERT INTO t (SELECT a FROM t x y)", 20256, "Missing symbol ')' at line 1, column 34"},
      {"UPDATE", 30217, "Table name expected, but '' found at line 1, column 1"},
      {"UPDATE t x = 1", 30220, "Token 'SET' expected, but '=' found at line 1, column 12"},
      {"UPDATE t SET a 1", 30221, "Token '=' expected, but '1' found at line 1, column 16"},
      {"UPDATE t x SET x.a = 1", 30221, "Token '=' expected, but '.' found at line 1, column 17"},
      {"UPDATE t SET a = 1 b = 2", 30222, "Token ',' expected, but 'b' found at line 1, column 20"},
      {"UPDATE t SET a = 1,", 30223, "Unexpected end of SQL command found at line 1, column 19"},
      {"UPDATE t SET (a, b = (SELECT a, b FROM t))", 30494, "Token ')' expected, but '=' found at line 1, column 20"},
      {"UPDATE t SET (a, b) (SELECT a, b FROM t)", 30495, "Token '=' expected, but '(' found at line 1, column 21"},
      {"DELETE", 30224, "Unexpected end of SQL command found at line 1, column 1"},
      {"DELETE t", 30184, "Token 'FROM' expected, but 't' found at line 1, column 8"},
      {"START", 30459, "Unexpected end of SQL command found at line 1, column 1"},
      {"START WORK", 30460, "Token 'TRANSACTION' expected, but 'WORK' found at line 1, column 7"},
      {"CREATE TABLE", 30249, "Blank SQL command"},
      {"CREATE TABLE t a INTEGER", 30226, "Token '(' expected, but 'INTEGER' found at line 1, column 18"},
      {"CREATE TABLE t (5 INTEGER)", 30227, "Field name expected, but '5' found at line 1, column 17"},
      {"CREATE TABLE t (a 5)", 30228, "Field type expected, but '5' found at line 1, column 19"},
      {"CREATE TABLE t (a FOO)", 30232, "Unknown field type 'FOO' at line 1, column 19"},
      {"CREATE TABLE t (a VARCHAR)", 30233, "'(' symbol expected, but ')' found at line 1, column 26"},
      {"CREATE TABLE t (a VARCHAR(x))", 30235, "Decimal constant expected, but 'x' found at line 1, column 27"},
      {"CREATE TABLE t (a INTEGER NOT 5)", 30237, "'NULL' expected (for NOT NULL), but '5' found at line 1, column 31"},
      {"CREATE TABLE t (a INTEGER NOT DEFAULT)", 2011,
       "'NULL' expected (for NOT NULL), but 'DEFAULT' found at line 1, column 31"},
      {"CREATE TABLE t (a INTEGER NULL 5)", 30229, "')' or ',' symbol expected, but '5' found at line 1, column 32"},
      {"CREATE TABLE t (a INTEGER DEFAULT 1 DEFAULT 2)", 30299, "Default value for column 'a' declared twice"},
      {"CREATE TABLE t (a INTEGER DEFAULT )", 30297, "Error parsing parameter ')' at line 1, column 35"},
      {"CREATE TABLE t (a AUTOINC(FLOAT))", 30295, "Unsupported Autoinc DataType (FLOAT) found at line 1, column 27"},
      {"CREATE TABLE t (a AUTOINC(SMALLINT, INTEGER))", 30294, "Unexpected token 'INTEGER' found at line 1, column 37"},
      {"CREATE TABLE t (a AUTOINC(INCREMENT x))", 30292, "Integer expected, but 'x' found at line 1, column 37"},
      {"CREATE TABLE t (a AUTOINC(INCREMENT 99999999999999999999))", 30291,
       "Integer expected, but '99999999999999999999' found at line 1, column 37"},
      {"CREATE TABLE t (IF EXISTS a INTEGER)", 30488, "Token 'NOT' expected, but 'EXISTS' found at line 1, column 20"},
      {"CREATE TABLE t (IF NOT a INTEGER)", 30489, "Token 'EXISTS' expected, but 'a' found at line 1, column 24"},
      {"CREATE TABLE t (UNIQUE (a))", 30267, "'INDEX' keyword expected, but '(' found at line 1, column 24"},
      {"CREATE TABLE t (UNIQUE KEY (a))", 30268, "'INDEX' keyword expected, but 'KEY' found at line 1, column 24"},
      {"CREATE TABLE t (INDEX 5 (a))", 30269, "index name expected, but '5' found at line 1, column 23"},
      {"CREATE TABLE t (INDEX (5))", 30274, "Field name expected, but '5' found at line 1, column 24"},
      {"CREATE TABLE t (a INTEGER) x", 30246, "Unexpected token 'x' found at line 1, column 28"},
      {"DROP TABLE t x y", 30246, "Unexpected token 'y' found at line 1, column 16"},
      {"TRUNCATE", 30490, "Blank SQL command"},
      {"ALTER TABLE t SELECT", 30252, "ADD, DROP or MODIFY keyword expected, but 'SELECT' found at line 1, column 15"},
      {"ALTER TABLE t (a)", 30253, "ADD, DROP or MODIFY keyword expected, but '(' found at line 1, column 15"},
      {"ALTER TABLE t RENAME a b", 30352, "Token 'TO' expected, but 'b' found at line 1, column 24"},
      {"RENAME t (u)", 30355, "Token 'TO' expected, but '(' found at line 1, column 10"},
      {"RENAME TABLE", 30354, "Blank SQL command"},
      {"CREATE UNIQUE (a)", 30267, "'INDEX' keyword expected, but '(' found at line 1, column 15"},
      {"CREATE UNIQUE TABLE t", 30268, "'INDEX' keyword expected, but 'TABLE' found at line 1, column 15"},
      {"CREATE INDEX (a)", 30269, "index name expected, but '(' found at line 1, column 14"},
      {"CREATE INDEX i t (a)", 30270, "'ON' keyword expected, but 't' found at line 1, column 16"},
      {"CREATE INDEX i FROM t (a)", 30271, "'ON' keyword expected, but 'FROM' found at line 1, column 16"},
      {"CREATE INDEX i ON t 5", 30273, "'(' symbol expected, but '5' found at line 1, column 21"},
      {"CREATE INDEX i ON t (5)", 30274, "Field name expected, but '5' found at line 1, column 22"},
      {"CREATE INDEX i ON t (a, PASSWORD x)", 30275,
       "Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 34"},
      {"CREATE INDEX i ON t (PASSWORD 'x' a)", 30276, "')' or ',' symbol expected, but 'a' found at line 1, column 35"},
      {"DROP INDEX i", 30498, "Table name expected, but 'i' found at line 1, column 12"},
      {"DROP INDEX d.t.", 30281, "Unexpected end of SQL command found at line 1, column 15"},
      {"DROP INDEX t.i PASSWORD x", 30238,
       "Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 25"},
      {"DROP INDEX d.t.i PASSWORD x", 30282,
       "Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 27"},
  };
  // Both checks are EXPECT, so a row that fails does not stop the rows after it, and the appended
  // SQL tells which row it was.
  for (const row& R : Rows) {
    // Built anew in each pass: the log grows for as long as the object lives, so a shared one
    // would blame a later row for what an earlier statement wrote.
    stmttest::test_components Db;
    // The lookup puts names in upper case, so the t of the statements finds this table. A
    // statement that gets as far as opening it then does not fail with 10303 in place of the
    // expected error.
    Db.Add("T", {"A", "B"});
    // Run prepares and executes, so the error may come from either step. The std::string makes the
    // message compare by its characters and not by the address of the literal.
    EXPECT_EQ(sqltest::ErrorOf([&] { Db.Run(R.Sql); }), std::make_pair(R.Code, std::string(R.Message))) << R.Sql;
    // Creating a table component, starting a transaction, committing and rolling back each write a
    // line, so an empty log rules them out. Opening a table for reading writes none and would not
    // show here.
    EXPECT_EQ(Db.Log, std::vector<std::string>()) << R.Sql;
  }
}

}  // namespace
