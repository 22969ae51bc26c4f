#pragma once
// One statement's result as a table of the temporary database, made and
// filled on an engine cursor of its own. No table component is opened on
// it: the query shows the cursor, and the table goes with the cursor when
// this object is freed (or when the temporary database is closed), without
// a lookup of its name. A result with BLOB columns is not made here: its
// values are copied through the BLOB streams of a table component.
//
// A query keeps the tables of its last few results (vdr::kept_results):
// once its statement is done, a table is emptied and taken out of the
// temporary database's list, and the next result of the same columns, in
// the same session, fills it again instead of making a table. Making and
// dropping the table was a sixth of a one-row SELECT.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/VDRDataSet.h"
#include "engine/sql/ops/VDRAOTables.h"
#include "engine/storage/tables/VDRCursor.h"

class TVDRAO;
class TVDRCursor;
class TVDRLocalCursor;
class TVDRTableData;
namespace vdr {
struct field_rename;
}

class TVDRResultTable final : public TVDRDataSet {
 public:
  // The table has the result's shown columns (vdr::result_definition: shown
  // names made unique, types, sizes); it is empty and open.
  TVDRResultTable(const std::string& SessionName, std::vector<vdr::ao_table::column> Definition);
  ~TVDRResultTable() override;

  // Appends every row of the result from its first.
  void Fill(TVDRAO& Result);
  // What appends rows value by value, for a table without BLOB columns; it
  // has to go before the table does and before the cursor is read.
  std::unique_ptr<vdr::result_row_sink> Appender();
  // The table's cursor; it belongs to this object.
  TVDRLocalCursor& Rows() const;

  // Whether a parked table serves this result as it was made for the one
  // before: the same session and the very names, types and sizes.
  bool Serves(const std::string& SessionName, const TVDRAO& Result) const;
  // Whether a parked table serves this result in that session once the
  // columns it holds for computed columns without an alias took the names
  // the result gives them (new in every statement), which go into Renames;
  // all other names, the types and the sizes as they are.
  bool Fits(const std::string& SessionName, const TVDRAO& Result, std::vector<vdr::field_rename>& Renames) const;
  // As Fits, for the result's columns as result_definition gives them:
  // where shown names repeat, they are made unique first.
  bool Fits(const std::string& SessionName, const std::vector<vdr::ao_table::column>& Definition,
            std::vector<vdr::field_rename>& Renames) const;
  // Empties the table and takes it out of the temporary database's list;
  // its cursor stays on it when the cursor is plain (TVDRLocalCursor::
  // Plain), else it is closed. False, with the table dropped, when it
  // cannot serve again as it was made (its cursor changed its definitions
  // or another cursor has it open).
  bool Park() noexcept;
  // Renames the columns of a parked table that Fits, puts it back into the
  // list and restarts the kept cursor on it (or opens a new one), empty;
  // false, with the table dropped, when that fails.
  bool Resume(const std::vector<vdr::field_rename>& Renames) noexcept;
  // As Resume, for a table that Serves the result under the names it has.
  bool Resume() noexcept;

  // Where a column's value stands in an appended record; no room (-1) for a
  // value of a BLOB column, whose record holds a reference to it.
  struct append_slot {
    TVDRBaseFieldType Type;
    int32_t Offset;
    int32_t Size;
  };

 protected:
  void Disconnect() override { Drop(); }

 private:
  void Drop() noexcept;
  // Takes Table out of its database's list into FParked, emptied; false
  // when that failed.
  bool ReleaseAndEmpty(TVDRTableData& Table) noexcept;
  void TakeNames(const std::vector<vdr::field_rename>& Renames);
  // FAppendSlots for the table's fields; true when one is a BLOB.
  bool MakeAppendSlots();
  // Appends through the record kept for that, made anew when the cursor's
  // record size changed; FAppendSlots made.
  std::unique_ptr<vdr::result_row_sink> KeptRecordAppender();

  std::vector<vdr::ao_table::column> FDefinition;
  // Per column: made for a computed column without an alias, whose name
  // the next such result may change.
  std::vector<bool> FUnnamed;
  uint64_t FStructureVersion = 0;
  // Parked: the table, out of the temporary database's list.
  std::unique_ptr<TVDRTableData> FParked;
  std::unique_ptr<TVDRLocalCursor> FRows;
  // What Fill appends rows through, kept from one statement to the next:
  // the slots, and the record of a table without BLOB columns, made at the
  // record size of the cursor.
  std::vector<append_slot> FAppendSlots;
  // The definitions the slots were made from, shared: the same ones give
  // the same slots, as nobody changes a shared definition in place.
  TVDRFieldDefs FAppendSlotsFrom;
  bool FAppendBLOBs = false;
  TVDRRecordBuffer FAppendRecord;
  int32_t FAppendRecordSize = 0;
};

namespace vdr {

// The result tables a query keeps between its statements, the most
// recently parked last; at most kKept.
class kept_results {
 public:
  static constexpr size_t kKept = 4;

  kept_results() = default;
  ~kept_results();
  kept_results(const kept_results&) = delete;
  kept_results& operator=(const kept_results&) = delete;

  // A kept table that fits the result, open and empty, or a new one.
  std::unique_ptr<TVDRResultTable> Take(const std::string& SessionName, const TVDRAO& Result);
  // Keeps the table when it can serve again, else drops it.
  void Park(std::unique_ptr<TVDRResultTable> Table);
  size_t Count() const { return FTables.size(); }

 private:
  std::vector<std::unique_ptr<TVDRResultTable>> FTables;
};

}  // namespace vdr
