#pragma once
// INSERT, UPDATE and DELETE. They change rows through table components;
// UPDATE and DELETE find their rows with an internal live SELECT over the
// target table, so WHERE works exactly as in a query.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expr/VDRExpression.h"
#include "engine/sql/expr/VDRSubquery.h"
#include "engine/sql/parse/VDRSQLCommand.h"
#include "engine/sql/statements/VDRSQLSelect.h"

namespace vdr {
// The waits between lock attempts and statement attempts go through here;
// tests replace them. Nullptr restores the real sleep.
void set_statement_sleep(std::function<void(int32_t Milliseconds)> Sleep);
}  // namespace vdr

class TVDRSQLInsert : public TVDRSQLCommand {
 public:
  TVDRSQLInsert(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory);
  void ExecSQL() override;

  // A value of a VALUES row. A lone number or quoted text, the usual
  // value, is kept as it stands, without an expression and a node.
  struct value_item {
    TVDRVariant Literal;
    std::unique_ptr<TVDRExpression> Expression;
    TVDRVariant* Get() { return Expression ? Expression->GetValue(true) : &Literal; }
  };

  TVDRTableName Target;
  std::vector<std::string> FieldNames;
  std::vector<std::vector<value_item>> FieldValues;
  std::unique_ptr<TVDRSQLSelect> InternalSelecter;

 private:
  void Parse();
  void ParseValues();
  // A VALUES row evaluated: each value with the number of its column.
  using value_row = std::vector<std::pair<int32_t, TVDRVariant>>;
  void InsertValues(vdr::sql_table& Table);
  // Evaluates and posts every VALUES row in order and counts them; each
  // posted row is appended to Posted where one is given. The failing row
  // is cancelled and its error passes on.
  int32_t PostValueRows(vdr::sql_table& Table, std::vector<value_row>* Posted);
  static void PostRow(vdr::sql_table& Table, const value_row& Row);
  void InsertSelected(vdr::sql_table& Table);
  int32_t AppendRows(vdr::sql_table& Table, const std::vector<std::vector<TVDRVariant>>& Rows);
  vdr::select_subquery_builder FSubqueries;
};

class TVDRSQLUpdate : public TVDRSQLCommand {
 public:
  TVDRSQLUpdate(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory);
  void ExecSQL() override;

  TVDRTableName Target;
  std::vector<std::string> FieldNames;
  std::vector<std::unique_ptr<TVDRExpression>> FieldValues;
  bool IsFieldValuesSubquery = false;
  std::unique_ptr<TVDRExpression> FieldValuesSubqueryExpr;
  std::unique_ptr<TVDRSQLSelect> InternalSelecter;

 private:
  void Parse();
  std::string ColumnName();
  std::unique_ptr<TVDRExpression> NewExpression();
  // The new values of the row the operator stands on.
  std::vector<TVDRVariant> NewValues();
  int32_t UpdateRows(TVDRAO& Rows, vdr::sql_table& Table);
  vdr::select_subquery_builder FSubqueries;
  std::unique_ptr<TVDRLexer> FSelectLexer;
};

class TVDRSQLDelete : public TVDRSQLCommand {
 public:
  TVDRSQLDelete(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory);
  void ExecSQL() override;

  std::unique_ptr<TVDRSQLSelect> InternalSelecter;

 private:
  std::unique_ptr<TVDRLexer> FSelectLexer;
};
