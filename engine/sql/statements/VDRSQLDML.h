#pragma once
// INSERT, UPDATE and DELETE. They change rows through table components;
// UPDATE and DELETE find their rows with an internal live SELECT over the
// target table, so WHERE works exactly as in a query.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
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

  // A literal of the text read into a value of the one VALUES row: the
  // row's value ValueNo itself, or the constant Node its expression is.
  // A constant keeps the type and nullness the parser gave it: planning
  // may have read them.
  struct value_slot {
    int32_t TokenNo;
    vdr::literal_kind Kind;
    size_t ValueNo;
    TVDRExprNode* Node;
    TVDRBaseFieldType Type;
    bool Null;
  };
  // Whether a text of the same tokens but for the literals these slots
  // read (Slots) runs on this parse once RenewValues read its literals: a
  // statement of one VALUES row whose every value is such a literal.
  bool Renewable() const { return FieldValues.size() == 1 && FSlots.size() == FieldValues.front().size(); }
  const std::vector<value_slot>& Slots() const { return FSlots; }
  // The values of Tokens' literals at the slots, as the parser reads them;
  // false when one cannot be read so (the text is for the parser to refuse).
  bool RenewValues(std::span<const TToken> Tokens);

 private:
  void Parse();
  void ParseValues();
  // The value just parsed at TokenNo into the last row is a slot when the
  // parser read it from that one literal.
  void NoteSlot(int32_t TokenNo, TTokenType Type, const std::vector<vdr::literal_origin>& Origins);
  // A VALUES row evaluated: each value with the number of its column.
  using value_row = std::vector<std::pair<int32_t, TVDRVariant>>;
  void InsertValues(vdr::sql_table& Table);
  // Evaluates and posts every VALUES row in order and counts them; each
  // posted row is appended to Posted where one is given. The failing row
  // is cancelled and its error passes on.
  int32_t PostValueRows(vdr::sql_table& Table, std::vector<value_row>* Posted);
  static void PostRow(vdr::sql_table& Table, const value_row& Row);
  static TField& FieldNamed(const TDataSet& Data, const std::string& Name, int& Next);
  void InsertSelected(vdr::sql_table& Table);
  int32_t AppendRows(vdr::sql_table& Table, const std::vector<std::vector<TVDRVariant>>& Rows);
  vdr::select_subquery_builder FSubqueries;
  std::vector<value_slot> FSlots;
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
