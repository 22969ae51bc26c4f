#pragma once
// Where a materialised operator keeps its rows: in memory while they fit
// the memory share of the temporary database, beyond it in a table of that
// database, with an index for the order and a unique index for DISTINCT.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/ops/VDRAOTables.h"

namespace vdr {

// Values of one row compared column by column; a null sorts first, two nulls
// are equal.
int compare_rows(const std::vector<TVDRVariant>& A, const std::vector<TVDRVariant>& B);

// Whether a sort orders the values of a column of this type by the numbers
// integer_sort_key gives them: integers, dates and times.
bool sorts_as_integer(TVDRBaseFieldType Type);
// Such a value as a sort orders it: {false, 0} for a null, which comes
// first, else {true, its number}; nothing for a value of another type.
std::optional<std::pair<bool, int64_t>> integer_sort_key(const TVDRVariant& Value);
// The order of rows by such keys, Integers[k][row] the k-th of a row, each
// descending where Down[k] is set, rows of equal keys as they came; empty
// when the rows are in that order already. Integers holds at least one key.
std::vector<size_t> integer_key_order(const std::vector<const std::vector<std::pair<bool, int64_t>>*>& Integers,
                                      const std::vector<char>& Down);

// Rows kept in memory.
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
  void Reserve(size_t Rows) { FRows.reserve(Rows); }
  // The current row's values as held, or nullptr past the end.
  const std::vector<TVDRVariant>* HeldRow() const { return Eof() ? nullptr : &FRows[static_cast<size_t>(FRow)]; }
  // The value of the current row as held, or nullptr past the end.
  const TVDRVariant* HeldValue(int32_t FieldNo) const {
    const std::vector<TVDRVariant>* Row = HeldRow();
    return Row ? &Row->at(static_cast<size_t>(FieldNo)) : nullptr;
  }
  // Hands the rows over in their order and keeps none.
  std::vector<std::vector<TVDRVariant>> TakeRows();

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

// The result of a materialised operator. Rows are appended in the order the
// operator gives them; a unique key drops each row whose key came before.
// Once the rows held in memory pass the memory share of the temporary
// database they move into a table there, and so do all later rows.
class operator_result final : public ao_table {
 public:
  // UniqueKey: column numbers; Tables: nullptr keeps every row in memory.
  operator_result(std::vector<column> Columns, std::vector<int32_t> UniqueKey, temporary_tables* Tables);
  ~operator_result() override;

  // False when the row repeats the key of a row kept before.
  bool Append(std::vector<TVDRVariant> Row);
  // Room for Rows rows to come, as far as the memory share holds them.
  void Reserve(int64_t Rows);

  int32_t FieldCount() const override { return FMemory.FieldCount(); }
  column Field(int32_t FieldNo) const override { return FMemory.Field(FieldNo); }
  void First() override { Rows().First(); }
  void Next() override { Rows().Next(); }
  bool Eof() const override { return Rows().Eof(); }
  bool IsEmpty() const override { return Rows().IsEmpty(); }
  int64_t RecordCount() const override { return Rows().RecordCount(); }
  void GetFieldValue(int32_t FieldNo, TVDRVariant& Value) const override;
  bookmark GetBookmark() const override { return Rows().GetBookmark(); }
  void GotoBookmark(bookmark Mark) override { Rows().GotoBookmark(Mark); }
  void SetOrder(const std::vector<std::string>& Fields, const std::vector<bool>& Descending) override;
  // The value of the current row as held in memory, or nullptr when the
  // rows went to a table (GetFieldValue reads it then).
  const TVDRVariant* HeldValue(int32_t FieldNo) const { return FTable ? nullptr : FMemory.HeldValue(FieldNo); }
  // As HeldValue, the current row's values.
  const std::vector<TVDRVariant>* HeldRow() const { return FTable ? nullptr : FMemory.HeldRow(); }

 private:
  using row_set = std::set<std::vector<TVDRVariant>, bool (*)(const std::vector<TVDRVariant>&,
                                                               const std::vector<TVDRVariant>&)>;
  ao_table& Rows();
  const ao_table& Rows() const;
  std::vector<TVDRVariant> KeyOf(const std::vector<TVDRVariant>& Row) const;
  void Spill();

  memory_result FMemory;
  std::vector<int32_t> FUniqueKey;
  row_set FSeen;
  temporary_tables* FTables;
  int64_t FMemoryShare = -1;
  int64_t FBytesHeld = 0;
  // The table's own column names: the operator's, made unique.
  std::vector<std::string> FTableNames;
  std::unique_ptr<temporary_result> FTable;
};

}  // namespace vdr
