#pragma once
// Tables as the query operators use them: the stored tables they read, and
// the tables of the temporary database that keep results too large for
// memory. The access components implement them; the operators know nothing
// else of tables.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expr/VDRExpression.h"
#include "engine/sql/expr/VDRRowSource.h"

class TVDRAO;

namespace vdr {

class temporary_tables;

using bookmark = int64_t;
// A row of a scan: its bookmark and the values read, which the visitor may
// take away: each record's are read anew.
using scanned_row = std::function<void(bookmark Mark, std::vector<TVDRVariant>& Values)>;

// The order a scan hands its rows over in: the table's, or any, for a
// visitor that sorts them by a key no two rows share, so that no order of
// theirs shows through.
enum class scan_order { shown, any };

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
  // Rows stored, also those a filter hides.
  virtual int64_t StoredRecordCount() const { return RecordCount(); }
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
  // Whether the filter taken has a conjunct an index answers; without one,
  // finding (or counting) the rows it lets through reads every row.
  virtual bool FilterUsesIndex() const { return false; }
  // The operator that read the table is gone.
  virtual void Released() {}
  // From now on only the rows whose order columns (the leading ones, as many
  // as Key holds) equal Key; nullptr shows every row again. False when the
  // table cannot seek, and nothing changed.
  virtual bool SetKeyRange(const std::vector<TVDRVariant>* /*Key*/) { return false; }
  // Whether FindKeyRows can answer: the order is an index and the table
  // shows all its rows, or hides some by a filter alone.
  virtual bool CanFindKeyRows() const { return false; }
  // With CanFindKeyRows: for each key in turn, appends the bookmarks of the
  // rows shown whose order columns (the leading ones, as many as the key
  // holds) equal it as values compare, in the order, and then where they
  // end in Found to Ends; a null or a value a column cannot hold exactly
  // finds none. A filter is tested on each row the key finds. The current
  // row is left undefined.
  virtual void FindKeyRows(const std::vector<const std::vector<TVDRVariant>*>& /*Keys*/,
                           std::vector<bookmark>& /*Found*/, std::vector<size_t>& /*Ends*/) {}
  // As FindKeyRows, and the values of Columns (stored columns, no BLOB) of
  // each row found, read from its record as the key finds it: a row's
  // values follow the row before's in Values, Columns.size() each. False
  // when the table cannot, and nothing was searched.
  virtual bool FindKeyRowValues(const std::vector<const std::vector<TVDRVariant>*>& /*Keys*/,
                                const std::vector<int32_t>& /*Columns*/, std::vector<bookmark>& /*Found*/,
                                std::vector<size_t>& /*Ends*/, std::vector<TVDRVariant>& /*Values*/) {
    return false;
  }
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
  // Every row the table shows, from its first in its order (or in any,
  // as Order allows): the values of Columns (stored columns, no BLOB) read
  // straight from each record as the table reads it, handed to Visit with
  // the row's bookmark. False when the table cannot, and nothing was read.
  // The current row is undefined afterwards.
  virtual bool ScanColumns(const std::vector<int32_t>& /*Columns*/, const scanned_row& /*Visit*/,
                           scan_order /*Order*/) {
    return false;
  }
  // Whether no two rows can hold equal values in all of Columns, so that
  // rows sorted by them come in one order whatever order they came in.
  virtual bool TellsRowsApart(const std::vector<int32_t>& /*Columns*/) const { return false; }
  // Keys: the order fields, then the distinct ones.
  virtual bool TakeDistinct(const std::vector<std::string>& /*Keys*/, const std::vector<bool>& /*Descending*/) {
    return false;
  }
  // Where results of the operators reading this table go when they pass
  // their memory share; nullptr keeps them in memory.
  virtual temporary_tables* TemporaryTables() const { return nullptr; }
};

// Where the rows of a result are copied to, value by value.
class result_row_sink {
 public:
  virtual ~result_row_sink() = default;
  virtual void BeginRow() = 0;
  // Only for the columns that hold a value; k counts the shown columns.
  virtual void SetValue(int32_t k, const TVDRVariant& Value) = 0;
  virtual void EndRow() = 0;
};

// Where a statement's shown rows end up, handed to its root operator: the
// rows can go there as the operator makes them, instead of being kept by it
// and copied after.
class result_row_sinks {
 public:
  virtual ~result_row_sinks() = default;
  // A sink for the root's shown columns in result order, valid until the
  // statement is done; nullptr when the rows cannot go there so.
  virtual result_row_sink* RowSinkFor(const TVDRAO& Root) = 0;
};

// One table of the temporary database holding a result.
class temporary_result {
 public:
  virtual ~temporary_result() = default;
  // Appends a row (values in column order); false when the table's unique
  // key holds the row's key already, and nothing was added.
  virtual bool Append(const std::vector<TVDRVariant>& Row) = 0;
  virtual ao_table& Rows() = 0;
};

// Makes result tables in the temporary database of a query's session.
class temporary_tables {
 public:
  virtual ~temporary_tables() = default;
  // Bytes of rows a result may hold in memory.
  virtual int64_t MemoryShare() = 0;
  // Columns have unique names; UniqueKey lists column numbers whose values
  // no two rows share (empty for none).
  virtual std::unique_ptr<temporary_result> CreateResult(const std::vector<ao_table::column>& Columns,
                                                         const std::vector<int32_t>& UniqueKey) = 0;
};

}  // namespace vdr
