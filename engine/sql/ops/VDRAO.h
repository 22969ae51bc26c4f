#pragma once
// Relational operators of a query. Every operator has columns (field links)
// that read a stored table, an operand's column or an expression, streams
// its own rows, and is materialised into a result table with the requested
// order, DISTINCT and TOP limit; operators above and the query read that
// result. The leaf operator reads one stored table through `vdr::ao_table`,
// the few table-component operations the operators use.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/expr/VDRExpression.h"
#include "engine/sql/expr/VDRRowSource.h"
#include "engine/sql/ops/VDROperatorResult.h"

namespace vdr {

// The columns an operator compares pair by pair, named for the error Code
// that a pair of values which cannot be compared raises.
struct compared_columns {
  int32_t Code = 0;
  std::vector<std::string> Left;
  std::vector<std::string> Right;
  // As compare_rows.
  int Compare(const std::vector<TVDRVariant>& A, const std::vector<TVDRVariant>& B) const;
};

// As compare_rows, with two values of one integer type compared in place as
// compared_columns compares them: the keys of groups and joins.
int compare_keys(const std::vector<TVDRVariant>& A, const std::vector<TVDRVariant>& B);

// A computed column without an alias is named this and a GUID
// (GetTemporaryName).
inline constexpr char kUnnamedColumnPrefix[] = "Expr";
// The name of a select list's k-th computed column without an alias. The
// first few take the same names statement after statement, made once per
// thread: a query's kept result table and its dataset's definitions and
// fields then serve the next statement of a shape under the names they
// have, where renaming them cost a tenth of a one-row aggregate. Any
// further one is named by a new GUID.
inline constexpr size_t kSteadyUnnamedColumns = 32;
std::string unnamed_column_name(size_t k);
// Whether a column of this name is named anew by the next statement of its
// shape on this thread: an unnamed one past the steady names, or named on
// another thread.
bool named_anew(std::string_view Name);

}  // namespace vdr

struct TVDRSelectListItem {
  std::string TableName;
  bool AllFields = false;
  std::string FieldName;
  bool IsExpression = false;
  bool IsDuplicatedField = false;
  std::shared_ptr<TVDRExpression> ValueExpr;
  std::string Pseudonym;
};

struct TVDRFields {
  std::vector<TVDRSelectListItem> Items;
  int32_t ItemCount() const { return static_cast<int32_t>(Items.size()); }
  void Append(const TVDRSelectListItem& Item) { Items.push_back(Item); }
};

class TVDRAO;
class TVDRAOTable;

struct TVDRFieldLink {
  std::string FieldName;
  std::string DisplayName;
  TVDRAdvancedFieldType FieldType = aftUnknown;
  int32_t FieldSize = 0;
  TVDRAO* AO = nullptr;
  vdr::ao_table* Dataset = nullptr;
  bool IsHidden = false;
  int32_t FieldNo = -1;
  bool IsExpression = false;
  bool IsAggregate = false;
  std::shared_ptr<TVDRExpression> Expr;
  // What a qualified name must say to mean the column: the alias of the
  // table it comes from, else that table's name.
  std::string Qualifier;
  // The qualifiers under which a link further down the chain, or a derived
  // table it passes, answers: a qualified name none of them matches is not
  // looked for down the chain. Null where the chain is not known this way
  // (a UNION switches its operand): then the chain is walked. A list, where
  // there is one, always holds Qualifier unless that is empty.
  std::shared_ptr<const std::vector<std::string>> ChainQualifiers;
};

class TVDRAO : public vdr::column_source {
 public:
  TVDRAO(std::unique_ptr<TVDRAO> Left, std::unique_ptr<TVDRAO> Right);
  ~TVDRAO() override;

  // Streaming of the operator's own rows.
  virtual void InternalFirst() {}
  virtual void InternalNext() {}
  virtual bool InternalGetEof() { return false; }
  virtual int64_t InternalGetRecordCount();

  void First();
  void Next();
  bool GetEof();
  int64_t GetRecordCount();

  virtual void Execute(bool IsRootAO, vdr::column_source* ParentQueryAO);
  virtual void SetTopRowCount(int64_t FirstRowNo, int64_t TopRowCount);
  virtual void SetResultFields(const std::vector<TVDRSelectListItem>& FieldRefs, bool bDistinct);
  // Number of matching links; their numbers are appended to FieldNumbers.
  virtual int32_t FieldExists(const std::string& FieldName, const std::string& TableName, bool Unhide,
                              std::vector<int32_t>* FieldNumbers);
  virtual void SetIndex(const std::vector<std::string>& Fields, const std::vector<bool>& Descending);

  // Conjuncts attached to this operator are and-ed into its filter.
  void SetFilter(std::unique_ptr<TVDRExpression> Filter);
  virtual void GetFieldValue(TVDRVariant& Value, int32_t FieldNo, bool AccessToHidden = false);
  // Once materialised: the value of the link in the current row as the
  // result holds it in memory, to be read in place rather than copied;
  // nullptr where GetFieldValue has to read it.
  const TVDRVariant* HeldValue(int32_t FieldNo) const;
  // Once materialised: where the link's value stands in HeldRow, or -1
  // when it is read otherwise. A copy of many rows asks this once per
  // column and HeldRow once per row, instead of HeldValue for each value.
  int32_t HeldColumn(int32_t FieldNo) const {
    if (!FOwnResult || FieldNo < 0 || FieldNo >= FieldCount()) return -1;
    const TVDRFieldLink& L = FFieldLinks[static_cast<size_t>(FieldNo)];
    return L.Dataset == FOwnResult.get() ? L.FieldNo : -1;
  }
  // The current row's values as the result holds them in memory, or
  // nullptr (then every link's value is read by GetFieldValue).
  const std::vector<TVDRVariant>* HeldRow() const { return FOwnResult ? FOwnResult->HeldRow() : nullptr; }
  // The link's value as its operand's result holds it, where GetFieldValue
  // of this class would copy it from there; else nullptr.
  const TVDRVariant* OperandHeldValue(int32_t FieldNo) const;
  // HeldColumnValue of each of Columns (link numbers) into Values, as many:
  // a row asks for all its values at once, not value by value.
  virtual void HeldColumnValues(const std::vector<int32_t>& Columns, std::vector<const TVDRVariant*>& Values) const;
  // A computed link's value as its expression leaves it, for a reader that
  // copies it at once; nullptr for any other link. Only where GetFieldValue
  // would compute it the same way, which holds for a join, not for a
  // grouping (its groups move its operand).
  const TVDRVariant* ComputedValue(int32_t FieldNo);
  // Rows distinct over these links.
  void ApplyDistinct(const std::vector<int32_t>& DistinctLinks);

  bool FindColumn(const std::string& TableName, const std::string& FieldName, bool OnlyVisible,
                  vdr::field_info& Column) const override;
  void GetColumnValue(int32_t ColumnNo, TVDRVariant& Value) override;

  int32_t FieldCount() const { return static_cast<int32_t>(FFieldLinks.size()); }
  const TVDRFieldLink& Link(int32_t FieldNo) const { return FFieldLinks.at(FieldNo); }
  // The name an operator reading this one gives the column.
  const std::string& OperandColumnName(int32_t FieldNo) const;
  // The name the table (or derived table) the column comes from gives it.
  std::string SourceColumnName(int32_t FieldNo) const;
  const std::vector<int32_t>& ResultFieldsOrder() const { return FResultFieldsOrder; }
  bool HasSetResultFields() const { return FHasSetResultFields; }
  // Names of the visible result columns in result order.
  std::vector<std::string> ResultColumnNames() const;
  // Link numbers of the visible result columns in result order.
  std::vector<int32_t> ResultColumns() const;
  vdr::ao_table* ResultDataset() const { return FResultDataset; }
  bool IsMaterialized() const { return FOwnResult != nullptr; }
  vdr::bookmark GetBookmark() const { return FResultDataset->GetBookmark(); }
  void GotoBookmark(vdr::bookmark Mark) { FResultDataset->GotoBookmark(Mark); }
  TVDRAO* LeftAO() const { return FLeftAO.get(); }
  TVDRAO* RightAO() const { return FRightAO.get(); }
  TVDRExpression* FilterExpr() const { return FFilterExpr.get(); }
  bool DistinctApplied() const { return FDistinctApplied; }
  const std::vector<std::string>& OrderFields() const { return FOrderFields; }
  const std::vector<bool>& OrderDescending() const { return FOrderDescending; }
  // The operator above sorts the rows instead.
  void DropOrder() { SetIndex({}, {}); }
  // Before Execute: the operator above reads only the links marked here once
  // the rows are materialised, so only those (and the order and distinct
  // keys) are copied; reading another then fails (10309). Empty: all.
  void ReadOnlyColumns(std::vector<bool> Read) { FColumnsRead = std::move(Read); }
  // Before Execute, for the root of a statement that shows its rows: where
  // they may go as they are made; the root then keeps none of its own.
  void SendRowsTo(vdr::result_row_sinks* Sinks) { FRowSinks = Sinks; }
  // Its rows went to the sink: the operator's own result is empty.
  bool SentRows() const { return FSentRows; }
  // Before Execute, asked by the operator above: it steps through the rows
  // First and Next give and reads each one's values as they stand, instead
  // of this operator keeping its rows, sorted, in a result of its own. The
  // order asked of this operator is dropped. False, with nothing changed,
  // where the rows cannot be given so (an order of their own, a distinct
  // key or a limit).
  bool StreamToParent();
  bool StreamedToParent() const { return FStreamedToParent; }
  // A streamed operator whose parent cannot take its rows as they come
  // after all: they go into a result of its own, sorted in Order.
  void MaterializeInstead(const std::vector<std::string>& Order);
  // While streamed: whether the current row passes this operator's
  // condition, which a result of its own would have dropped it for.
  bool RowAccepted() { return !FFilterExpr || FFilterExpr->GetResult(); }

  std::string FTableName;
  std::string FTableAlias;
  // The tree of a derived table: its alias names the columns its result
  // shows.
  bool FIsDerivedTable = false;
  bool FIsAOTable = false;
  bool FIsAOGroupBy = false;
  bool FLeftAONull = false;
  bool FRightAONull = false;

 protected:
  // The result columns Links show a table's star: under its own names.
  void ShowOwnColumnNames(const std::vector<int32_t>& Links);
  // The filter is offered to a stored table, which binds it to its own
  // records: the operator binds it to its columns only when refused.
  virtual bool OffersFilterToTable() const { return false; }
  // Filter bound, operands not run yet: the moment to tell them what is read.
  virtual void OperandsToExecute() {}
  // Both operands have run; their results are not read yet.
  virtual void OperandsExecuted() {}
  // A link to column FieldNo of Operand (the left one by default).
  void AddFieldLink(int32_t FieldNo, TVDRAO* Operand = nullptr);
  void DoMaterialize();
  // The operator's rows, the values of Columns (link numbers) each, appended
  // to Result in one pass over the stored table below it, read straight from
  // its records; false when this operator cannot give its rows so, and
  // nothing was appended. Only asked when no condition and no TOP limit are
  // left to this operator.
  virtual bool AppendScannedRows(vdr::operator_result& /*Result*/, const std::vector<int32_t>& /*Columns*/) {
    return false;
  }
  // Whether AppendScannedRows may give the rows for Columns, as far as this
  // operator can tell before the table is asked.
  virtual bool MayScanRows(const std::vector<int32_t>& /*Columns*/) const { return false; }
  // As AppendScannedRows, each row handed to Sink instead (values in the
  // order of Columns); false when the table refused, and nothing was handed.
  virtual bool SendScannedRows(vdr::result_row_sink& /*Sink*/, const std::vector<int32_t>& /*Columns*/) {
    return false;
  }
  // The one operand when it is a stored table whose values are not padded.
  TVDRAOTable* TableOperand() const;
  // Row by row through First and Next, with this operator's condition and
  // TOP limit.
  void AppendRows(vdr::operator_result& Result, const std::vector<int32_t>& Columns);
  // Once First has run: how many rows the operator gives at most, where it
  // knows that before giving them; else 0.
  virtual int64_t RowsAtMostFromFirst() const { return 0; }
  // The current row's values of Columns.
  void AppendRow(vdr::operator_result& Result, const std::vector<int32_t>& Columns);
  // Whether First and Next give the rows from what the operator worked out
  // once, each row's values read in place: a result of its own would only
  // hold a copy of them on the way to where they are shown.
  virtual bool StreamsRows() const { return false; }
  // Whether the root may hand the rows First and Next give to a sink as it
  // goes, each value read as AppendRow reads it, instead of keeping them.
  virtual bool SendsRowsAsItGoes() const { return StreamsRows(); }
  // The root's rows, the values of Columns (its shown columns) each, handed
  // to the sink FRowSinks gives, with this operator's condition; false when
  // they cannot go there so, and nothing was handed on.
  bool SendRows(const std::vector<int32_t>& Columns);
  // The links DoMaterialize copies before NewResult adds the order and
  // distinct keys.
  std::vector<int32_t> MaterializedColumns() const;
  // An empty result over Columns (link numbers), to which the columns of the
  // order and of the distinct key are added when missing.
  std::unique_ptr<vdr::operator_result> NewResult(std::vector<int32_t>& Columns);
  bool HasOrder() const { return !FOrderFields.empty(); }
  // The links read to give the rows: Links, the links the computed ones
  // among them read, and those the Conditions read; nothing when that cannot
  // be known (a subquery may read any column, a link that is no column of an
  // operand).
  std::optional<std::vector<bool>> LinksRead(const std::vector<int32_t>& Links,
                                             std::initializer_list<const TVDRExpression*> Conditions) const;
  // The columns of Operand that the Read links take.
  std::vector<bool> OperandColumnsRead(const std::vector<bool>& Read, const TVDRAO& Operand) const;
  // The link whose own name this is (not the name it shows).
  int32_t FindLink(const std::string& FieldName) const;
  // Shown here and by every operator below that it reads through: an
  // operator materializes only the columns it shows.
  void UnhideLink(int32_t FieldNo);
  // By its own name, or as the operand column it reads. A qualifier is the
  // alias of a FROM item, or the table name of one without an alias (FROM
  // t, t AS u: t.a is the first item's column, u.a the second's).
  bool LinkMatches(int32_t FieldNo, const std::string& FieldName, const std::string& TableName) const;
  // What a link made from Source (a link of this operator) records as
  // ChainQualifiers.
  std::shared_ptr<const std::vector<std::string>> ChainQualifiersBelow(const TVDRFieldLink& Source) const;
  // Calls Found(k) for each link k the name matches, in link order, until
  // it returns false; no list is made, as most names match one link.
  template <class Visit>
  void VisitMatchingLinks(const std::string& FieldName, const std::string& TableName, bool OnlyVisible,
                          Visit&& Found) const;

  std::unique_ptr<TVDRAO> FLeftAO;
  std::unique_ptr<TVDRAO> FRightAO;
  std::vector<TVDRFieldLink> FFieldLinks;
  std::vector<int32_t> FResultFieldsOrder;
  bool FHasSetResultFields = false;
  std::unique_ptr<TVDRExpression> FFilterExpr;
  int64_t FTopRowCount = -1;
  int64_t FFirstRowNo = -1;
  bool FIsRootAO = false;
  vdr::ao_table* FResultDataset = nullptr;
  vdr::result_row_sinks* FRowSinks = nullptr;
  bool FSentRows = false;
  bool FStreamedToParent = false;
  std::unique_ptr<vdr::operator_result> FOwnResult;
  // Where the result goes once it passes its memory share: the temporary
  // database of the tables below.
  vdr::temporary_tables* FTemporaryTables = nullptr;
  bool FDistinctApplied = false;
  std::vector<int32_t> FDistinctFieldsMap;
  std::vector<std::string> FOrderFields;
  std::vector<bool> FOrderDescending;
  vdr::column_source* FParentQueryAO = nullptr;
  std::vector<bool> FColumnsRead;

 private:
  // 10307 for a number that is no link, else 10310 for a hidden link.
  [[noreturn]] void RefuseFieldNo(int32_t FieldNo) const;
  // Marks the link and what it reads; false when that cannot be known.
  bool MarkRead(int32_t FieldNo, std::vector<bool>& Read) const;
  bool MarkRead(const TVDRExprNode& Node, std::vector<bool>& Read) const;
};

// The leaf over one stored table: its result is the table itself, filtered,
// ordered and projected, never copied.
class TVDRAOTable final : public TVDRAO {
 public:
  // With DISTINCT the rows shown are the first of each distinct key.
  TVDRAOTable(const std::string& TableName, const std::string& TableAlias, vdr::ao_table& Table);
  ~TVDRAOTable() override;

  void InternalFirst() override;
  void InternalNext() override;
  bool InternalGetEof() override { return FTable.Eof(); }
  int64_t InternalGetRecordCount() override;
  void Execute(bool IsRootAO, vdr::column_source* ParentQueryAO) override;
  // A filter without a subquery, which runs again for each row against
  // this operator's columns.
  bool OffersFilterToTable() const override;
  // 30327 for an item whose table part names neither the table nor its alias.
  void SetResultFields(const std::vector<TVDRSelectListItem>& FieldRefs, bool bDistinct) override;
  // Rows are dropped here, not by the table: the table alone shows more.
  bool FiltersOwnRows() const { return (FFilterExpr && !FFilterTaken) || (FDistinctApplied && !FDistinctTaken); }
  // The order asked for would need a temporary index over every row.
  bool OrderWantsTemporaryIndex() const {
    return HasOrder() && !FDistinctApplied && !FTable.HasIndexFor(FOrderFields, FOrderDescending);
  }
  // Rows limited to those whose order key equals Key (nullptr: all again);
  // false when the table cannot seek.
  bool SetKeyRange(const std::vector<TVDRVariant>* Key);
  // Whether FindKeyRows can answer: every row the operator would show is
  // one the table shows.
  bool CanFindKeyRows() const;
  // With CanFindKeyRows: the bookmarks of the rows whose order key equals
  // each of Keys (as the table's FindKeyRows); the current row is undefined.
  void FindKeyRows(const std::vector<const std::vector<TVDRVariant>*>& Keys, std::vector<vdr::bookmark>& Found,
                   std::vector<size_t>& Ends);
  // As FindKeyRows, and the values of Links (its columns) of each row found,
  // as the table's FindKeyRowValues; false when a link is no stored column
  // or the table cannot, and nothing was searched.
  bool FindKeyRowValues(const std::vector<const std::vector<TVDRVariant>*>& Keys, const std::vector<int32_t>& Links,
                        std::vector<vdr::bookmark>& Found, std::vector<size_t>& Ends, std::vector<TVDRVariant>& Values);
  // Rows stored, before any filter.
  int64_t StoredRowCount() const { return FTable.StoredRecordCount(); }
  // The table finds the rows of the filter through an index.
  bool FilterUsesIndex() const { return FFilterExpr && FFilterTaken && FTable.FilterUsesIndex(); }
  // Counting the rows shown reads every stored row: a filter no index
  // answers, or rows the operator drops itself.
  bool CountReadsEveryRow() const { return FiltersOwnRows() || (FFilterExpr && !FilterUsesIndex()); }
  // The rows shown where counting them is cheap, else the rows stored.
  int64_t RowsAtMost() { return CountReadsEveryRow() ? StoredRowCount() : GetRecordCount(); }
  // Every row the operator shows: the values of Links (its columns) read
  // straight from the table's records, as the table's ScanColumns. False
  // when the operator drops rows itself or a link is no stored column.
  bool ScanColumns(const std::vector<int32_t>& Links, const vdr::scanned_row& Visit,
                   vdr::scan_order Order = vdr::scan_order::shown);
  // Whether no two rows of the table can hold equal values in all of Links
  // (its columns); false where a link is no stored column.
  bool TellsRowsApart(const std::vector<int32_t>& Links) const;

 private:
  void SkipFilteredRows();
  bool IsRepeat();
  // The table's columns of Links, or nothing when one is no stored column.
  std::optional<std::vector<int32_t>> StoredColumns(const std::vector<int32_t>& Links) const;

  vdr::ao_table& FTable;
  bool FFilterTaken = false;
  bool FDistinctTaken = false;
  std::set<std::vector<TVDRVariant>, bool (*)(const std::vector<TVDRVariant>&, const std::vector<TVDRVariant>&)> FSeen{
      [](const std::vector<TVDRVariant>& A, const std::vector<TVDRVariant>& B) { return vdr::compare_rows(A, B) < 0; }};
};

// The operator as the leaf over a stored table, or nullptr: statements ask
// this of their trees several times each, and the flag answers it without
// the search of the class tree a dynamic_cast makes.
inline TVDRAOTable* AsAOTable(TVDRAO* AO) { return AO && AO->FIsAOTable ? static_cast<TVDRAOTable*>(AO) : nullptr; }
inline const TVDRAOTable* AsAOTable(const TVDRAO* AO) {
  return AO && AO->FIsAOTable ? static_cast<const TVDRAOTable*>(AO) : nullptr;
}
