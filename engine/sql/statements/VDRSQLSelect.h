#pragma once
// One SELECT: parsed from the statement's tokens into its clauses, then
// built into a tree of relational operators and run.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expr/VDRSubquery.h"
#include "engine/sql/ops/VDRAO.h"
#include "engine/sql/ops/VDRAOJoin.h"
#include "engine/sql/ops/VDRAOUnion.h"
#include "engine/sql/parse/VDRLexer.h"

namespace vdr {

// Opens the stored tables a statement names (the table and database
// components of the query). Names of database files reach it only after
// they were resolved inside DatabaseFolder.
class table_opener {
 public:
  virtual ~table_opener() = default;
  virtual std::filesystem::path DatabaseFolder() const = 0;
  // DatabaseFile is empty for the query's own database.
  virtual ao_table& OpenTable(const std::filesystem::path& DatabaseFile, const std::string& TableName,
                              const std::string& Password, bool InMemory) = 0;
  // The statement that opened tables so far is gone: they may close.
  virtual void StatementDone() {}
  // Shared locks on the tables opened so far while a statement runs; 20225
  // when they cannot all be had.
  virtual void LockTables() {}
  virtual void UnlockTables() {}
  // SELECT ... INTO: a new table TableName in the query's database (or the
  // in-memory one) receives the executed result's columns and rows. The
  // base refuses.
  virtual void CopyResultInto(const std::string& TableName, bool InMemory, TVDRAO& Result);
};

}  // namespace vdr

class TVDRSQLUnion;

enum TVDRTableType : uint8_t { attTable, attJoinedTable, attSubQuery };

struct TVDRTableReference {
  TVDRTableReference();
  ~TVDRTableReference();

  TVDRTableType TableType = attTable;
  std::string DatabaseName;
  std::string TableName;
  std::string Pseudonym;
  std::string Password;
  bool InMemory = false;
  bool NaturalJoin = false;
  TVDRJoinType JoinType = ajtCross;
  std::unique_ptr<TVDRTableReference> LeftTable;
  std::unique_ptr<TVDRTableReference> RightTable;
  std::vector<std::string> UsingFields;
  std::unique_ptr<TVDRExpression> SearchCondition;
  std::unique_ptr<TVDRSQLUnion> SubQuery;
};

struct TVDRSortSpecification {
  std::string TableName;
  std::string ColumnName;
  bool Descending = false;
};

class TVDRSQLSelect {
 public:
  // Parses the statement at the lexer's current token; subqueries in it
  // open their tables through Tables. Literals: where the constant nodes
  // made from literals are noted, when given.
  explicit TVDRSQLSelect(TVDRLexer& Lexer, vdr::table_opener* Tables = nullptr,
                         std::vector<vdr::literal_origin>* Literals = nullptr);
  // A fresh copy of the statement as parsed and not yet built, as the parse
  // of the same text would give it, when its clauses hold only plain tables
  // and joins and expressions that TVDRExpression::CopyParsed copies;
  // nullptr for anything else.
  std::unique_ptr<TVDRSQLSelect> CopyParsed() const;
  // Makes a statement that CopyParsed made from From, and that may have
  // been built and run since, what From->CopyParsed() would give anew:
  // building a statement moves parts of its expressions into the operators
  // and running them binds and fills them, while the rest of it (names,
  // lists, joins) stays as parsed. Each expression is replaced by a copy of
  // From's. False when From is not of the same parse or an expression cannot
  // be copied; the statement is then to be dropped.
  bool RenewExpressions(const TVDRSQLSelect& From);
  // Every expression of the statement's clauses, each once.
  std::vector<const TVDRExpression*> Expressions() const;

  bool Distinct = false;
  int32_t TopRowCount = -1;
  // INTO [MEMORY [IMMEDIATE]] [database .] table; the database is read but
  // the table goes to the query's own database or the in-memory one.
  std::string IntoDatabase;
  std::string IntoTable;
  bool IntoMemory = false;
  bool IntoImmediate = false;
  int32_t FirstRowNo = -1;
  bool AllFields = false;
  std::vector<TVDRSelectListItem> SelectList;
  std::vector<std::unique_ptr<TVDRTableReference>> FromTables;
  std::unique_ptr<TVDRExpression> SearchCondition;
  TVDRFields GroupByFields;
  std::unique_ptr<TVDRExpression> HavingCondition;
  std::vector<TVDRSortSpecification> OrderBySpecs;

  // ParentQueryAO: the enclosing query's operator, whose current row outer
  // references read. With AllowNotAppliedConditions, conditions that find
  // no operator are left over (see AllConditionsApplied) instead of refused.
  std::unique_ptr<TVDRAO> BuildAOTree(vdr::table_opener& Tables, bool RequestLive, TVDRAO* ParentQueryAO = nullptr,
                                      bool AllowNotAppliedConditions = false);
  bool AllConditionsApplied() const { return FAllConditionsApplied; }

 private:
  class parser;
  explicit TVDRSQLSelect(vdr::table_opener* Tables) : FSubqueries(Tables) {}
  vdr::select_subquery_builder FSubqueries;
  std::vector<vdr::literal_origin>* FLiterals = nullptr;
  TVDRAO* FParentQueryAO = nullptr;
  bool FAllowNotApplied = false;
  bool FAllConditionsApplied = true;
  std::unique_ptr<TVDRAO> CreateAO(TVDRTableReference& Reference, vdr::table_opener& Tables);
  std::unique_ptr<TVDRAO> CreateJoinedTableAO(TVDRTableReference& Reference, vdr::table_opener& Tables);
  // The items of the FROM list joined in the order of vdr::join_order, the
  // columns in the written order.
  std::unique_ptr<TVDRAO> JoinFromList(vdr::table_opener& Tables);
};

// The sort keys as the operator's index order; 30195 for a key that names
// no column.
void ApplyOrderBy(TVDRAO& AO, const std::vector<TVDRSortSpecification>& OrderBySpecs);

enum TVDRQueryExprType : uint8_t { qetSelect, qetUnion, qetExcept, qetIntersect };

struct TVDRQueryExprNode {
  TVDRQueryExprType NodeType = qetSelect;
  std::unique_ptr<TVDRQueryExprNode> Left;
  std::unique_ptr<TVDRQueryExprNode> Right;
  bool All = false;
  bool Corresponding = false;
  std::unique_ptr<std::vector<std::string>> CorrespondingFields;
  std::unique_ptr<TVDRSQLSelect> SelectCommand;
};

// A query expression: SELECTs combined by UNION, EXCEPT (MINUS) and
// INTERSECT, with an ORDER BY for the whole.
class TVDRSQLUnion {
 public:
  explicit TVDRSQLUnion(TVDRLexer& Lexer, vdr::table_opener* Tables = nullptr,
                        std::vector<vdr::literal_origin>* Literals = nullptr);
  // As TVDRSQLSelect::CopyParsed, for every SELECT of the expression.
  std::unique_ptr<TVDRSQLUnion> CopyParsed() const;
  // As TVDRSQLSelect::RenewExpressions, for every SELECT of the expression.
  bool RenewExpressions(const TVDRSQLUnion& From);
  // Every expression of every SELECT's clauses.
  std::vector<const TVDRExpression*> Expressions() const;

  std::unique_ptr<TVDRAO> BuildAOTree(vdr::table_opener& Tables, bool RequestLive, TVDRAO* ParentQueryAO = nullptr,
                                      bool AllowNotAppliedConditions = false);
  // The WHERE of a query over one table that planning handed whole to the
  // table's operator of Root comes back to this query when that operator
  // goes (TVDRExpression::ReturnRootTo).
  void TakeBackCondition(TVDRAO& Root);
  // The tree, executed; its root holds the rows.
  // Sinks: where the rows may go as the root makes them (a statement's
  // shown result), else nullptr.
  std::unique_ptr<TVDRAO> ExecSQL(vdr::table_opener& Tables, bool RequestLive, TVDRAO* ParentQueryAO = nullptr,
                                  vdr::result_row_sinks* Sinks = nullptr);
  bool AllConditionsApplied() const;

  std::unique_ptr<TVDRQueryExprNode> FRootNode;
  std::vector<TVDRSortSpecification> OrderBySpecs;
  // The INTO target of a single SELECT.
  std::string IntoTable;
  bool IntoMemory = false;
  // Which lending of a kept parse this query is (0: none). A query freed
  // and another made at its address must not pass for it.
  uint64_t LendNo = 0;

 private:
  class parser;
  TVDRSQLUnion() = default;
  std::unique_ptr<TVDRAO> Build(TVDRQueryExprNode& Node, vdr::table_opener& Tables, bool RequestLive,
                                TVDRAO* ParentQueryAO, bool AllowNotAppliedConditions);
  static bool AllApplied(const TVDRQueryExprNode& Node);
  static bool HasInto(const TVDRQueryExprNode& Node);
};
