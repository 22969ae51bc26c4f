#pragma once
// The access side of the SQL engine's table seams: stored tables opened for
// a query's statements through private table (and database) components,
// and read by the query operators through their datasets.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/statements/VDRSQLComponents.h"
#include "engine/sql/statements/VDRSQLSelect.h"
#include "engine/storage/tables/VDRCursor.h"
#include "engine/storage/tables/VDRSchema.h"

class TVDRDataSet;
class TVDRDatabase;
class TVDRLocalCursor;
class TVDRTable;
class TVDRExpression;

namespace vdr {

struct field_rename;

// A query result as a stored table: the definition of a new table (the
// shown column names, made unique); then, once the table is created, every
// row appended to it opened.
void define_result_table(const TVDRAO& Result, TVDRTable& Table);
void fill_result_table(TVDRAO& Result, TVDRTable& Table);
// The declared fields of such a table, made from the result's columns as
// result_definition gives them (shown names made unique, types, sizes).
void define_result_fields(const TVDRAO& Result, TVDRAdvFieldDefs& Fields);
void define_columns(const std::vector<ao_table::column>& Columns, TVDRAdvFieldDefs& Fields);
std::vector<ao_table::column> result_definition(const TVDRAO& Result);
// Whether result_definition would give Definition, whose names no two
// share (in any case): every shown name is the one there as it stands.
bool result_defined_as(const TVDRAO& Result, const std::vector<ao_table::column>& Definition);
// Whether the name is one a computed column without an alias gets, new in
// every statement: it tells nothing of the result's shape.
bool unnamed_column(std::string_view Name);
// How a column of a kept result table serves a result column of that type
// and size under Name: not at all, under its own name, or renamed to Name,
// which only a column made for a computed column without an alias
// (Renamable) may be, and only to such a column's name.
enum class kept_column_fit { none, same, renamed };
kept_column_fit fit_kept_column(const ao_table::column& Kept, bool Renamable, TVDRAdvancedFieldType Type, int32_t Size,
                                std::string_view Name);
// Whether result_definition would give Definition once its columns that
// Renamable marks took other names: a column so marked may show under an
// unnamed column's name instead, as long as no other column's name is the
// same in any case. Those columns and their shown names go into Renames
// (cleared first), in column order.
bool result_defined_as(const TVDRAO& Result, const std::vector<ao_table::column>& Definition,
                       const std::vector<bool>& Renamable, std::vector<field_rename>& Renames);
bool result_has_blob_columns(const TVDRAO& Result);

// Every row of the result from its first, its shown columns in result order.
void copy_result_rows(TVDRAO& Result, result_row_sink& Sink);

// The index table_rows::SeekExtreme reads a column through: the first of
// an ascending and a descending one that leads with it, as ExistingIndex
// names it. Stamp is not 0 when the answer came from the cursor's copy of
// the index definitions as it stood before and after: that copy answers the
// same for the same cursor, session and column. Kept with a pooled table
// component, it serves the same MAX statement after statement.
struct extreme_index {
  const TVDRLocalCursor* Cursor = nullptr;
  uint64_t Stamp = 0;
  int32_t Session = -1;
  int32_t FieldNo = -1;
  std::optional<std::string> Name;
  bool Descending = false;
};

// The record buffer the scans of one table component read into, and the
// values they hand over, kept with the pooled component: a scan per
// statement allocated, cleared and freed them, and freeing a file's record
// buffer takes its table's lock. Lent only to a cursor whose records hold no
// BLOB value (those only freeing lets go) and to one scan at a time.
class scan_room {
 public:
  // Zeroed room for a record of Cursor, as a fresh buffer is, or nullptr
  // when it cannot be lent; Return before it is lent again.
  uint8_t* Lend(const TVDRCursor& Cursor);
  void Return() { FLent = false; }
  // For the scan it is lent to: each value is set anew for every record.
  std::vector<TVDRVariant>& Values() { return FValues; }

 private:
  TVDRRecordBuffer FBuffer;
  std::vector<TVDRVariant> FValues;
  int32_t FSize = 0;
  bool FLent = false;
};

// An open table component as the operators read it: all stored fields,
// the dataset's current order, bookmarks of the dataset.
class table_rows final : public ao_table {
 public:
  // Results: where the operators reading the table keep large results.
  // Kept: where the index of SeekExtreme is kept beyond this object (with
  // the table component), else it is this object's own, made when asked.
  // Room: the buffer scans read into, kept likewise, else one per scan.
  explicit table_rows(TVDRTable& Table, temporary_tables* Results = nullptr, extreme_index* Kept = nullptr,
                      scan_room* Room = nullptr)
      : FTable(Table), FResults(Results), FExtreme(Kept), FScanRoom(Room) {}

  int32_t FieldCount() const override;
  column Field(int32_t FieldNo) const override;
  void First() override;
  void Next() override;
  bool Eof() const override;
  bool IsEmpty() const override;
  int64_t RecordCount() const override;
  int64_t StoredRecordCount() const override;
  void GetFieldValue(int32_t FieldNo, TVDRVariant& Value) const override;
  bookmark GetBookmark() const override;
  void GotoBookmark(bookmark Mark) override;
  void SetOrder(const std::vector<std::string>& Fields, const std::vector<bool>& Descending) override;
  bool TakeFilter(TVDRExpression& Filter, column_source* ParentQueryAO) override;
  bool FilterUsesIndex() const override;
  bool TakeDistinct(const std::vector<std::string>& Keys, const std::vector<bool>& Descending) override;
  bool SetKeyRange(const std::vector<TVDRVariant>* Key) override;
  bool CanFindKeyRows() const override;
  void FindKeyRows(const std::vector<const std::vector<TVDRVariant>*>& Keys, std::vector<bookmark>& Found,
                   std::vector<size_t>& Ends) override;
  bool FindKeyRowValues(const std::vector<const std::vector<TVDRVariant>*>& Keys, const std::vector<int32_t>& Columns,
                        std::vector<bookmark>& Found, std::vector<size_t>& Ends,
                        std::vector<TVDRVariant>& Values) override;
  extreme SeekExtreme(int32_t FieldNo, bool Highest) override;
  // Through the table's cursor into a record buffer of its own: the
  // component's buffers, calculated fields and events are passed by.
  bool ScanColumns(const std::vector<int32_t>& Columns, const scanned_row& Visit, scan_order Order) override;
  // Columns holding all those of the table's primary key or of a unique
  // constraint, whole numbers, dates or times each: both the constraint
  // and a sort tell such values apart alike, a null from a number too.
  bool TellsRowsApart(const std::vector<int32_t>& Columns) const override;
  bool HasIndexFor(const std::vector<std::string>& Fields, const std::vector<bool>& Descending) override;
  // The opener may close and free the table from now on.
  void Released() override;
  bool IsReleased() const { return FReleased; }
  temporary_tables* TemporaryTables() const override { return FResults; }

  TVDRTable& Table() const { return FTable; }
  // The component itself on the row the operators last moved to, for what
  // uses it directly.
  void Settle() const;

 private:
  // A table resumed from the pool has read no record yet: what reads the
  // current record or moves from it starts from the first record, as on a
  // table just opened. What positions the table itself (First, a bookmark,
  // a filter, DISTINCT, MAX's seek) needs no read before.
  void Positioned() const;
  // A bookmark moved to is only noted: the component would read that record
  // and its neighbours into its buffers (a join moves for every pair). Its
  // columns are read by the cursor into a buffer of its own instead; what
  // else needs the component on the row moves it there first (Settle).
  // Whether the noted record is read into FShown, as far as that can be done
  // past the component: it must be browsing without a record filter of its
  // own, and the record must be one the cursor shows. Otherwise it is
  // settled, and so fails as moving the component there fails.
  bool ShownRead() const;
  bool ReadShown() const;
  // A stored column but a BLOB, read from FShown.
  bool ReadShownField(int32_t FieldNo, TVDRVariant& Value) const;
  // FindKeyRows, and with Keep each record found and shown handed to it,
  // read into the cursor's current record buffer.
  void FindKeyRecords(const std::vector<const std::vector<TVDRVariant>*>& Keys, std::vector<bookmark>& Found,
                      std::vector<size_t>& Ends, const std::function<void()>* Keep);
  // Drops from FFoundIDs the records the cursor's filter hides; Ends from
  // Runs on count in FFoundIDs and are moved with it. Keep is handed each
  // record kept, read as above.
  void KeepShownRecords(std::vector<size_t>& Ends, size_t Runs, const std::function<void()>* Keep);
  // SeekExtreme on the cursor alone, in the index for the while: the
  // component keeps its order and position, and the record found is noted
  // as a bookmark moved to is, its values read from FShown. Nullopt, with
  // nothing done, when the cursor shows a restricted view (filter, range,
  // DISTINCT), the component is not browsing, the column is a BLOB, the
  // index was not named by the cursor's copy of the definitions as it is,
  // or a record cannot be read.
  std::optional<extreme> SeekExtremeByCursor(const extreme_index& Index, int32_t FieldNo, bool Backwards);
  // The index SeekExtreme reads a column through, found again or kept.
  const extreme_index& ExtremeIndex(int32_t FieldNo);

  TVDRTable& FTable;
  temporary_tables* FResults;
  bool FReleased = false;
  // Worked out when first asked: most statements on one table never ask,
  // and the search reads the filter's conjuncts again anyway.
  mutable std::optional<bool> FFilterUsesIndex;
  // Room for the dataset bookmark of a GotoBookmark and the record ids of a
  // FindKeyRows, filled anew by each: a join moves to a bookmark per pair,
  // and a fresh one cost an allocation each.
  TBookmark FMark;
  std::vector<TVDRPageItemID> FFoundIDs;
  std::unique_ptr<extreme_index> FOwnExtreme;
  extreme_index* FExtreme;
  scan_room* FScanRoom;
  // FMark is noted and the component not moved there yet; FMarkRead: its
  // record is in FShown, a buffer of the cursor FShownCursor. No BLOB is read
  // through it, so the cursor has nothing of its own to clear in it.
  mutable bool FMarkPending = false;
  mutable bool FMarkRead = false;
  mutable TVDRRecordBuffer FShown;
  mutable const TVDRCursor* FShownCursor = nullptr;
};

// Result tables in the temporary database of the query's session; a result
// may hold the memory share of that database in memory.
class temporary_result_tables final : public temporary_tables {
 public:
  explicit temporary_result_tables(TVDRDataSet& Query) : FQuery(Query) {}
  int64_t MemoryShare() override;
  std::unique_ptr<temporary_result> CreateResult(const std::vector<ao_table::column>& Columns,
                                                 const std::vector<int32_t>& UniqueKey) override;

 private:
  TVDRDataSet& FQuery;
};

class table_component;
class component_pool;

// The tables the statements of one query open. They stay open until the
// statement that opened them is done (the query may show the last one).
class sql_tables : public sql_components {
 public:
  // Query: the dataset whose database, session and in-memory setting the
  // statements run in; it outlives this object.
  explicit sql_tables(TVDRDataSet& Query);
  ~sql_tables() override;

  std::filesystem::path DatabaseFolder() const override;
  ao_table& OpenTable(const std::filesystem::path& DatabaseFile, const std::string& TableName,
                      const std::string& Password, bool InMemory) override;
  void StatementDone() override;
  void CopyResultInto(const std::string& TableName, bool InMemory, TVDRAO& Result) override;
  void LockTables() override;
  void UnlockTables() override;
  std::unique_ptr<sql_table> CreateTableComponent(const std::filesystem::path& DatabaseFile,
                                                  const std::string& TableName, const std::string& Password,
                                                  bool InMemory) override;
  // The query's database component, connected while the query runs.
  sql_database& Database() override;
  sql_table& OpenedComponent(const ao_table& Opened) override;
  // Also a record or table another user holds, as the cursor reports it.
  bool IsLockConflict(const std::exception& Error) const override;

  // The table component behind rows OpenTable gave out; the query shows
  // it, so it is not parked when the statement is done.
  TVDRTable& Component(const ao_table& Opened) const;
  // The pool of the query's database component while the query runs, else
  // nullptr.
  component_pool* Pool() const;
  // A parked component of the query's database for the table, resumed, or
  // nullptr.
  struct component;
  std::unique_ptr<component> TakeParked(const std::string& TableName, bool InMemory) const;
  // A component a statement is done with: parked in the pool when it can
  // be, else freed (closed).
  void Leave(std::unique_ptr<component> Made) const;
  // A new, closed table component on the query's database or, with a
  // DatabaseFile, on a private database component made for it.
  std::unique_ptr<component> MakeComponent(const std::filesystem::path& DatabaseFile, const std::string& TableName,
                                           const std::string& Password, bool InMemory) const;

 private:
  component& Opened(const ao_table& Rows) const;

  TVDRDataSet& FQuery;
  temporary_result_tables FResults;
  // Statements inside a running statement (subqueries) find the tables
  // locked already.
  int FLockDepth = 0;
  std::vector<std::unique_ptr<component>> FOpened;
  std::unique_ptr<sql_database> FDatabase;
};

// A table component with the private database component it may need; the
// table is freed first.
struct sql_tables::component {
  component();
  ~component();
  std::unique_ptr<TVDRDatabase> Database;
  std::unique_ptr<TVDRTable> Table;
  std::unique_ptr<table_rows> Rows;
  extreme_index Extreme;
  scan_room ScanRoom;
  std::unique_ptr<table_component> Statements;
  bool Locked = false;
  bool Shown = false;
};

// The table components of one database component that statements opened
// and left, kept parked (TVDRTable::Park) so that the next statement on the
// same table takes one as it stands instead of building its fields,
// definitions and buffers again. A few per database, the least recently
// parked go first; the database frees them when it closes, rolls back or
// goes away.
class component_pool {
 public:
  static constexpr size_t kCapacity = 8;

  component_pool();
  ~component_pool();
  component_pool(const component_pool&) = delete;
  component_pool& operator=(const component_pool&) = delete;

  // The component last parked for the table, resumed on Owner; nullptr when
  // none is parked or the one parked cannot serve as it was (it is freed:
  // the caller opens a new one, which says why a table cannot be opened).
  std::unique_ptr<sql_tables::component> Take(const std::string& TableName, bool InMemory, TVDRDatabase& Owner);
  // Parks an open component of Owner's; one that cannot be parked is freed.
  void Put(std::unique_ptr<sql_tables::component> Made, TVDRDatabase& Owner);
  void Clear();
  size_t Size() const { return FParked.size(); }

 private:
  std::vector<std::unique_ptr<sql_tables::component>> FParked;
};

// A table component as the data-changing, definition and transaction
// statements use it; it may own the component (and its private database).
class table_component final : public sql_table {
 public:
  explicit table_component(TVDRTable& Table) : FTable(&Table), FRows(std::make_unique<table_rows>(Table)) {}
  explicit table_component(std::unique_ptr<sql_tables::component> Owned);
  // A component of the query's own database, which comes from and goes
  // back to its database's component pool. It is made only when Open finds
  // none parked or another use needs the table closed: most statements
  // take a parked one, and a component built to be dropped costs as much
  // as the statement's own work on a small table. A parked one stands on
  // no record until the statement positions its dataset (an append, a
  // bookmark) or reads a value.
  table_component(sql_tables& Tables, std::string TableName, bool InMemory);
  ~table_component() override;

  TDataSet& DataSet() override;
  void Open() override;
  void Close() override;
  bool TableExists() override;
  bool InTransaction() override;
  TVDRAdvFieldDefs& AdvFieldDefs() override;
  TVDRAdvIndexDefs& AdvIndexDefs() override;
  TVDRAdvFieldDefs& RestructureFieldDefs() override;
  TVDRAdvIndexDefs& RestructureIndexDefs() override;
  void ClearIndexDefs() override;
  void CreateTable() override;
  void DeleteTable() override;
  void EmptyTable() override;
  bool RestructureTable(std::string& Log) override;
  void RenameTable(const std::string& NewTableName) override;
  void RenameField(const std::string& FieldName, const std::string& NewFieldName) override;
  void AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                const std::string& DescFields, const std::string& CaseInsFields) override;
  void DeleteIndex(const std::string& Name) override;
  bool LockTable(TVDRLockType LockType, int32_t Tries, int32_t Delay, bool AllowXIRWAfterSIRW) override;
  void UnlockTable(TVDRLockType LockType) override;
  void LockTableData() override;
  void UnlockTableData() override;
  void BeginBatchUpdate() override;
  void EndBatchUpdate() override;
  void CancelBatchUpdate() override;
  bool BatchUndoable() override;
  int32_t FieldCount() override { return Rows().FieldCount(); }
  ao_table::column Field(int32_t FieldNo) override { return Rows().Field(FieldNo); }
  void GetFieldValue(int32_t FieldNo, TVDRVariant& Value) override { Rows().GetFieldValue(FieldNo, Value); }
  void SetFieldValue(TField& Field, const TVDRVariant& Value) override;
  // The component moves: the statement changes the row through it.
  void GotoBookmark(bookmark Mark) override {
    Rows().GotoBookmark(Mark);
    Rows().Settle();
  }

 private:
  TVDRCursor& OpenCursor();
  // The table for any use but Open and Close, made when there is none yet:
  // a table Close left open for the pool is closed first.
  TVDRTable& Table();
  table_rows& Rows();
  void Own(std::unique_ptr<sql_tables::component> Made);

  std::unique_ptr<sql_tables::component> FOwned;
  sql_tables* FTables = nullptr;
  // What a component of the query's own database is made for.
  std::string FTableName;
  bool FInMemory = false;
  TVDRTable* FTable = nullptr;
  std::unique_ptr<table_rows> FRows;
  // Closed by the statement, still open: parked in the pool when this
  // component goes.
  bool FForPool = false;
};

}  // namespace vdr
