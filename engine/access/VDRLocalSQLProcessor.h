#pragma once
// The SQL processor of one query component: runs the query's text on the
// tables of the query's database and hands back the last statement's result
// as a cursor the query shows. A result that is the stored table itself
// (live) is that table's cursor, projected to the selected columns; any
// other result is copied into a table of the temporary database, made for
// the result and dropped with it, or kept by the query for its next result
// of the same columns.

#include <memory>

#include "engine/access/VDRSQLTables.h"
#include "engine/sql/statements/VDRSQLProcessor.h"

class TVDRCursor;
class TVDRDataSet;
class TVDRResultTable;
class TVDRTable;

namespace vdr {
class kept_results;
// Made before the processor that runs on them.
struct query_tables {
  explicit query_tables(TVDRDataSet& Query) : Tables(Query) {}
  sql_tables Tables;
};
}  // namespace vdr

class TVDRLocalSQLProcessor : private vdr::query_tables, private vdr::result_row_sinks, public TVDRSQLProcessor {
 public:
  // Kept: where result tables wait between statements; nullptr makes and
  // drops one per result.
  explicit TVDRLocalSQLProcessor(TVDRDataSet& Query, vdr::kept_results* Kept = nullptr);
  ~TVDRLocalSQLProcessor();

  // Lets go of the last statements' result, operators and tables as
  // destroying the processor would, so that the query prepares its next
  // text on this one instead of making a processor per statement.
  void Release() noexcept;

  // The cursor of the last statement's result on its first record, or
  // nullptr; it belongs to the processor. Its FReadOnly tells whether the
  // result may be edited.
  TVDRCursor* OpenQuery();
  void ExecuteQuery() { OpenQuery(); }
  // The cursor OpenQuery gave is a result table's own: its fields are the
  // table's as stored, under names made unique, not a projection.
  bool ShowsResultTable() const { return FResultRows != nullptr; }

 private:
  TVDRCursor& ShowLive(TVDRAO& Root);
  TVDRCursor& CopyToTemporaryTable(TVDRAO& Root);
  void DropResultTable();
  // A result table whose rows the root appends as it makes them.
  vdr::result_row_sink* RowSinkFor(const TVDRAO& Root) override;
  // A new or kept table for the root's shown columns, empty.
  std::unique_ptr<TVDRResultTable> NewResultRows(const TVDRAO& Root);

  TVDRDataSet& FQuery;
  vdr::kept_results* FKept;
  // The result: a table component when it has BLOB columns, else a table on
  // a cursor of its own.
  std::unique_ptr<TVDRTable> FResultTable;
  std::unique_ptr<TVDRResultTable> FResultRows;
  // The table a root appends its rows to while its statement runs, and how.
  std::unique_ptr<TVDRResultTable> FSentRows;
  std::unique_ptr<vdr::result_row_sink> FSentSink;
};
