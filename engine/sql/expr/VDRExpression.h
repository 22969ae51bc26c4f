#pragma once
// TVDRExpression: parses SQL text into an expression tree, owns the tree and
// evaluates it. One parser serves statement clauses, dataset filters, Locate,
// single-field record tests and default values. The grammar is a recursive
// descent with backtracking: a production that has alternatives tries them
// in a fixed order from the same token position.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/sql/expr/VDRCursorRows.h"
#include "engine/sql/expr/VDRExprNode.h"
#include "engine/sql/parse/VDRLexer.h"
#include "platform/db/Variant.h"

class TVDRCursor;
class TVDRExpression;

namespace vdr {

// The query dataset that owns a statement, as the parser sees it.
class query_owner {
 public:
  virtual ~query_owner() = default;
  virtual std::string DatabaseName() const = 0;
  virtual std::string SessionName() const = 0;
};

// Makes the node of a subquery whose SELECT is the lexer's current token and
// leaves the lexer after the query. The query layer provides it; an
// expression without one refuses subqueries.
class subquery_builder {
 public:
  virtual ~subquery_builder() = default;
  virtual TVDRExprNodePtr BuildSubquery(TVDRExpression& Expression, TVDRLexer& Lexer, bool OneRow,
                                        bool OneField) = 0;
};

// The literals the parser turns into a constant node: as they are written,
// or (prefix_pattern) a LIKE pattern that asks only for a prefix, "ab%",
// held as that prefix.
enum class literal_kind : uint8_t { integer, decimal, text, date, time, timestamp, prefix_pattern };
// The constant node the parser made for the literal at a token of the
// command (a date's, time's or timestamp's is the quoted text after the
// word). A node may be dropped again when the parser backs up.
struct literal_origin {
  int32_t TokenNo;
  TVDRExprNode* Node;
  literal_kind Kind;
};
// The value the parser gives the literal of that kind written as Text (a
// number token's digits, a quoted text's characters); false when Text is
// none (or no prefix pattern), with Value to be dropped.
bool literal_value(literal_kind Kind, std::string_view Text, TVDRVariant& Value);

}  // namespace vdr

class TVDRExpression {
 public:
  TVDRExpression();
  explicit TVDRExpression(TVDRExprNodePtr Root);
  TVDRExpression(const TVDRExpression&) = delete;
  TVDRExpression& operator=(const TVDRExpression&) = delete;
  ~TVDRExpression();

  void Clear();
  TVDRExprNode* Root() const { return FRootExprNode.get(); }
  // Query planning moves whole trees and conjuncts between expressions.
  TVDRExprNodePtr ReleaseRoot() { return std::move(FRootExprNode); }
  void SetRoot(TVDRExprNodePtr Root) { FRootExprNode = std::move(Root); }
  // When this expression goes, its tree goes back to Home if Home has none
  // then: the copy of a kept parse takes back the condition an operator
  // took whole, and the next statement of its shape renews those nodes
  // where they stand instead of copying them. Home must outlive this.
  void ReturnRootTo(TVDRExpression& Home) { FRootHome = &Home; }

  // The entry points replace the current tree. Statement parsers hand over
  // their lexer positioned on the expression's first token; the parse stops
  // at the first token that continues no production and leaves it current.
  void ParseForBooleanExpression(vdr::query_owner* Dataset, TVDRLexer& Lexer);
  void ParseForValueExpression(vdr::query_owner* Dataset, TVDRLexer& Lexer);
  // The column name that ParseForValueExpression would take as the whole
  // value ("name" or "name.name", no operator after it), read without
  // making a tree: false, and the lexer where it was, for any other value.
  // Raises what ParseForValueExpression raises at that token.
  bool ParseForPlainColumn(TVDRLexer& Lexer, std::string& TableName, std::string& FieldName);
  // The number or quoted text that ParseForValueExpression would take as
  // the whole value (no operator after it), read into Value, which must be
  // new, without making a tree: false, and the lexer where it was, for any
  // other value (Value is then to be dropped). Raises what
  // ParseForValueExpression raises at that token.
  bool ParseForLiteral(TVDRLexer& Lexer, TVDRVariant& Value);
  // A subquery in parentheses with no restriction on its rows or fields;
  // needs the subquery builder of the query layer.
  void ParseForRowSubqueryExpression(vdr::query_owner& Dataset, TVDRLexer& Lexer);
  // A filter reads only its own table: subqueries are refused (30507), and
  // so is text after the condition (30064).
  void ParseForFilter(vdr::record_source* Cursor, const std::string& FilterText, bool CaseInsensitive,
                      bool PartialKey);
  void ParseForLocate(vdr::record_source* Cursor, const std::string& KeyFields, const TVariant& KeyValues,
                      bool CaseInsensitive, bool PartialKey);
  void ParseForIsAnyRecordMatchCondition(vdr::record_source* Cursor, const std::string& FieldName,
                                         TVDRDataOperator Operator, const TVDRVariant& Value);
  // True when the text is exactly one value expression; never raises.
  bool ParseForDefaultValueExpression(const std::string& DefaultValue);

  // The same on the records of a storage cursor, which must outlive the
  // expression.
  void ParseForFilter(TVDRCursor& Cursor, const std::string& FilterText, bool CaseInsensitive, bool PartialKey);
  void ParseForLocate(TVDRCursor& Cursor, const std::string& KeyFields, const TVariant& KeyValues,
                      bool CaseInsensitive, bool PartialKey);
  void ParseForIsAnyRecordMatchCondition(TVDRCursor& Cursor, const std::string& FieldName,
                                         TVDRDataOperator Operator, const TVDRVariant& Value);

  // Null when the tree is empty. A null result reads as False unless
  // TrueFalseNullLogic is set.
  TVDRVariant* GetValue(bool TrueFalseNullLogic);
  // 30110 for an empty tree.
  bool GetResult();

  void AssignAO(vdr::column_source* AO, vdr::column_source* ParentQueryAO, vdr::record_source* ParentCursor);
  void AssignCursor(vdr::record_source* Cursor, vdr::column_source* ParentQueryAO, vdr::record_source* ParentCursor);
  void AssignCursorBuffer(const uint8_t* RecordBuffer, bool ApplyToParentQueryFields);
  bool IsAggregated() const { return FRootExprNode && FRootExprNode->IsAggregated(); }
  bool IsAggregatedCountAll() const { return FRootExprNode && FRootExprNode->IsAggregatedCountAll(); }
  void Init();
  void Accumulate();
  void SetCountAll(int64_t RecordCount);
  TVDRAdvancedFieldType GetDataType();
  int32_t GetDataSize();
  int32_t GetPrecision();

  // Nested AND nodes below an AND root become children of the root; the
  // first FlatChildren children are known to be no AND nodes already.
  void MoveAndNodesToRoot(size_t FlatChildren = 0);

  // A fresh copy of a statement's expression as parsed and not yet bound,
  // when its tree holds only constants, columns, comparisons, Boolean and
  // arithmetic operators and set functions; nullptr for anything else
  // (subqueries, functions, a bound tree, a filter's or Locate's).
  std::unique_ptr<TVDRExpression> CopyParsed() const;
  // This expression made what From.CopyParsed() gives, in place: a kept
  // parse renews the expressions of the copy its last run used without
  // making them again. False, and this expression as it was, when From
  // cannot be copied.
  bool RenewParsed(const TVDRExpression& From);

  bool FCaseInsensitive = false;
  bool FPartialKey = false;
  bool F3ValueLogic = true;
  bool FInMemory = false;
  std::string FDatabaseName;
  std::string FSessionName;
  vdr::subquery_builder* FSubqueryBuilder = nullptr;
  // Where the parser notes the constant nodes it makes from literals, when
  // set.
  std::vector<vdr::literal_origin>* FLiteralOrigins = nullptr;

 private:
  class parser;
  void TakeOwner(vdr::query_owner* Dataset);
  vdr::record_source* RowsOf(TVDRCursor& Cursor);

  TVDRLexer* LLex = nullptr;
  vdr::record_source* LCursor = nullptr;
  vdr::query_owner* LDataset = nullptr;
  TVDRExprNodePtr FRootExprNode;
  // The token stream of a filter, which belongs to the filter.
  std::unique_ptr<TVDRLexer> FOwnLexer;
  std::unique_ptr<vdr::cursor_rows> FCursorRows;
  bool FInFilter = false;
  TVDRExpression* FRootHome = nullptr;
};

// Declared type of a type name of the SQL type table, aftUnknown when none.
TVDRAdvancedFieldType GetFieldType(const std::string& Name);

namespace vdr {
// Puts the SQL parser behind the computed defaults of fields: a default text
// that is one value expression without fields and yields another text than
// its own (CURRENT_DATE, for one) is evaluated for each new record. Called
// once at start by the layer that opens databases.
void install_default_value_parser();
}  // namespace vdr
