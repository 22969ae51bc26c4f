#pragma once
// Relational operators of a query. Every operator has columns (field links)
// that read a stored table, an operand's column or an expression, streams
// its own rows, and is materialised into a result table with the requested
// order, DISTINCT and TOP limit; operators above and the query read that
// result. The leaf operator reads one stored table through `vdr::ao_table`,
// the few table-component operations the operators use.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/sql/expr/VDRExpression.h"
#include "engine/sql/expr/VDRRowSource.h"

namespace vdr {

using bookmark = int64_t;

// A table as the operators use it: column definitions, a cursor over the
// rows in the current order, bookmarks, and an order by columns.
class ao_table {
 public:
  struct column {
    std::string Name;
    TVDRAdvancedFieldType Type = aftUnknown;
    int32_t Size = 0;
  };
  virtual ~ao_table() = default;
  virtual int32_t FieldCount() const = 0;
  virtual column Field(int32_t FieldNo) const = 0;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() const = 0;
  virtual bool IsEmpty() const = 0;
  virtual int64_t RecordCount() const = 0;
  virtual void GetFieldValue(int32_t FieldNo, TVDRVariant& Value) const = 0;
  virtual bookmark GetBookmark() const = 0;
  virtual void GotoBookmark(bookmark Mark) = 0;
  // Rows from now on in this order (case-sensitive): a stored table uses or
  // makes an index.
  virtual void SetOrder(const std::vector<std::string>& Fields, const std::vector<bool>& Descending) = 0;
  // A stored table may run the operator's WHERE conjuncts itself (with index
  // scans) and keep only the first row of each distinct key; true when it
  // took the work, which then also holds for a query showing the table.
  virtual bool TakeFilter(TVDRExpression& /*Filter*/, column_source* /*ParentQueryAO*/) { return false; }
  // The operator that read the table is gone.
  virtual void Released() {}
  // From now on only the rows whose order columns (the leading ones, as many
  // as Key holds) equal Key; nullptr shows every row again. False when the
  // table cannot seek, and nothing changed.
  virtual bool SetKeyRange(const std::vector<TVDRVariant>* /*Key*/) { return false; }
  // Whether an index gives the rows in this order (case-sensitive) without
  // a temporary one over the whole table.
  virtual bool HasIndexFor(const std::vector<std::string>& /*Fields*/, const std::vector<bool>& /*Descending*/) {
    return true;
  }
  // Onto the row with the lowest (Highest: the highest) non-null value of
  // the column, found through an index that leads with it; no_index when no
  // index does.
  enum class extreme { no_index, no_value, found };
  virtual extreme SeekExtreme(int32_t /*FieldNo*/, bool /*Highest*/) { return extreme::no_index; }
  // Keys: the order fields, then the distinct ones.
  virtual bool TakeDistinct(const std::vector<std::string>& /*Keys*/, const std::vector<bool>& /*Descending*/) {
    return false;
  }
};

// The result of a materialised operator: rows kept in memory.
class memory_result final : public ao_table {
 public:
  explicit memory_result(std::vector<column> Columns) : FColumns(std::move(Columns)) {}
  int32_t FieldCount() const override { return static_cast<int32_t>(FColumns.size()); }
  column Field(int32_t FieldNo) const override { return FColumns.at(FieldNo); }
  void First() override { FRow = FRangeBegin; }
  void Next() override {
    if (FRow < End()) ++FRow;
  }
  bool Eof() const override { return FRow >= End(); }
  bool IsEmpty() const override { return FRows.empty(); }
  int64_t RecordCount() const override { return static_cast<int64_t>(FRows.size()); }
  void GetFieldValue(int32_t FieldNo, TVDRVariant& Value) const override;
  bookmark GetBookmark() const override { return FRow; }
  void GotoBookmark(bookmark Mark) override { FRow = Mark; }
  void SetOrder(const std::vector<std::string>& Fields, const std::vector<bool>& Descending) override;
  bool SetKeyRange(const std::vector<TVDRVariant>* Key) override;

  void Append(std::vector<TVDRVariant> Row) { FRows.push_back(std::move(Row)); }

 private:
  std::vector<column> FColumns;
  int64_t End() const { return FRangeEnd < 0 ? RecordCount() : FRangeEnd; }

  std::vector<std::vector<TVDRVariant>> FRows;
  int64_t FRow = 0;
  // Columns of an ascending order; a key range is seekable only then.
  std::vector<int32_t> FOrderColumns;
  int64_t FRangeBegin = 0;
  int64_t FRangeEnd = -1;
};

// Values of one row compared column by column; a null sorts first, two nulls
// are equal.
int compare_rows(const std::vector<TVDRVariant>& A, const std::vector<TVDRVariant>& B);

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
  // The table name and alias the column comes from, for qualified names.
  std::string TableName;
  std::string TableAlias;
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
  void GetFieldValue(TVDRVariant& Value, int32_t FieldNo, bool AccessToHidden = false);
  // Rows distinct over these links.
  void ApplyDistinct(const std::vector<int32_t>& DistinctLinks);

  bool FindColumn(const std::string& TableName, const std::string& FieldName, bool OnlyVisible,
                  vdr::field_info& Column) const override;
  void GetColumnValue(int32_t ColumnNo, TVDRVariant& Value) override;

  int32_t FieldCount() const { return static_cast<int32_t>(FFieldLinks.size()); }
  const TVDRFieldLink& Link(int32_t FieldNo) const { return FFieldLinks.at(FieldNo); }
  // The name an operator reading this one gives the column.
  const std::string& OperandColumnName(int32_t FieldNo) const;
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
  // Both operands have run; their results are not read yet.
  virtual void OperandsExecuted() {}
  // A link to column FieldNo of Operand (the left one by default).
  void AddFieldLink(int32_t FieldNo, TVDRAO* Operand = nullptr);
  void DoMaterialize();
  bool HasOrder() const { return !FOrderFields.empty(); }
  // The link whose own name this is (not the name it shows).
  int32_t FindLink(const std::string& FieldName) const;
  // Shown here and by every operator below that it reads through: an
  // operator materializes only the columns it shows.
  void UnhideLink(int32_t FieldNo);
  // By its own name, or as the operand column it reads. A qualifier is the
  // alias of a FROM item, or the table name of one without an alias (FROM
  // t, t AS u: t.a is the first item's column, u.a the second's).
  bool LinkMatches(int32_t FieldNo, const std::string& FieldName, const std::string& TableName) const;
  // The links the name matches, in link order.
  std::vector<int32_t> MatchingLinks(const std::string& FieldName, const std::string& TableName,
                                     bool OnlyVisible) const;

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
  std::unique_ptr<vdr::memory_result> FOwnResult;
  bool FDistinctApplied = false;
  std::vector<int32_t> FDistinctFieldsMap;
  std::vector<std::string> FOrderFields;
  std::vector<bool> FOrderDescending;
  vdr::column_source* FParentQueryAO = nullptr;
};

// The leaf over one stored table: its result is the table itself, filtered,
// ordered and projected, never copied.
class TVDRAOTable : public TVDRAO {
 public:
  // With DISTINCT the rows shown are the first of each distinct key.
  TVDRAOTable(const std::string& TableName, const std::string& TableAlias, vdr::ao_table& Table);
  ~TVDRAOTable() override;

  void InternalFirst() override;
  void InternalNext() override;
  bool InternalGetEof() override { return FTable.Eof(); }
  int64_t InternalGetRecordCount() override;
  void Execute(bool IsRootAO, vdr::column_source* ParentQueryAO) override;
  // Rows are dropped here, not by the table: the table alone shows more.
  bool FiltersOwnRows() const { return (FFilterExpr && !FFilterTaken) || (FDistinctApplied && !FDistinctTaken); }
  // The order asked for would need a temporary index over every row.
  bool OrderWantsTemporaryIndex() const {
    return HasOrder() && !FDistinctApplied && !FTable.HasIndexFor(FOrderFields, FOrderDescending);
  }
  // Rows limited to those whose order key equals Key (nullptr: all again);
  // false when the table cannot seek.
  bool SetKeyRange(const std::vector<TVDRVariant>* Key);
  // Rows stored, before any filter.
  int64_t StoredRowCount() const { return FTable.RecordCount(); }

 private:
  void SkipFilteredRows();
  bool IsRepeat();

  vdr::ao_table& FTable;
  bool FFilterTaken = false;
  bool FDistinctTaken = false;
  std::set<std::vector<TVDRVariant>, bool (*)(const std::vector<TVDRVariant>&, const std::vector<TVDRVariant>&)> FSeen{
      [](const std::vector<TVDRVariant>& A, const std::vector<TVDRVariant>& B) { return vdr::compare_rows(A, B) < 0; }};
};
