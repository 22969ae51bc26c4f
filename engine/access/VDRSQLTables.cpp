#include "engine/access/VDRSQLTables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <chrono>
#include <stdexcept>
#include <unordered_set>
#include <thread>
#include <typeinfo>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDREngineError.h"
#include "engine/access/VDRLocalEngine.h"
#include "engine/access/VDRMain.h"
#include "engine/access/VDRSession.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/VDRVariant.h"
#include "engine/sql/statements/VDRSQLFieldValue.h"
#include "engine/storage/btree/VDRIndexManager.h"
#include "engine/storage/database/VDRTemporaryDatabaseData.h"
#include "engine/storage/file/VDRTableLocks.h"
#include "engine/storage/tables/VDRCursor.h"
#include "engine/storage/tables/VDRTableData.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace vdr {

namespace {

const TVDRFieldDef& stored_field(const TVDRTable& Table, int32_t FieldNo) {
  const TVDRCursor* cursor = Table.Handle();
  if (cursor == nullptr) throw EVDRException(10315, "Nil pointer occured");
  if (FieldNo < 0 || FieldNo >= cursor->FFieldDefs.GetCount())
    throw EVDRException(10307, "Invalid field number - FieldNo = %d, FieldCount = %d", FieldNo,
                        cursor->FFieldDefs.GetCount());
  return *cursor->FFieldDefs.GetFieldDef(FieldNo);
}

// The three lists of an order as the table component takes them.
struct order_lists {
  TStringList Fields, AscDesc, Case;
  order_lists(const std::vector<std::string>& Names, const std::vector<bool>& Descending) {
    for (size_t k = 0; k < Names.size(); ++k) {
      Fields.Add(Names[k]);
      AscDesc.Add(k < Descending.size() && Descending[k] ? "DESC" : "ASC");
      Case.Add("CASE");
    }
  }
};


// Calls Visit(link number, shown name) for the visible result columns in
// result order, as long as it returns true; false when it did not.
template <class Visit>
bool each_result_column(const TVDRAO& Result, Visit&& Found) {
  if (!Result.ResultFieldsOrder().empty()) {
    for (const int32_t No : Result.ResultFieldsOrder())
      if (!Found(No, Result.Link(No).DisplayName)) return false;
    return true;
  }
  for (int32_t No = 0; No < Result.FieldCount(); ++No) {
    const TVDRFieldLink& link = Result.Link(No);
    if (!link.IsHidden && !Found(No, link.DisplayName.empty() ? link.FieldName : link.DisplayName)) return false;
  }
  return true;
}

// The visible result columns in result order.
std::vector<int32_t> result_columns(const TVDRAO& Result) {
  if (!Result.ResultFieldsOrder().empty()) return Result.ResultFieldsOrder();
  std::vector<int32_t> columns;
  each_result_column(Result, [&](int32_t No, const std::string&) {
    columns.push_back(No);
    return true;
  });
  return columns;
}

// A few names are compared with those before them at less cost than an
// upper-cased key is made for each; the keys serve thousands of columns,
// which are not each compared with all before them.
constexpr size_t kComparedPairwise = 16;

// Result columns under their shown names; a name met before gets "_1",
// "_2", ... so that a table can hold them all.
std::vector<std::string> column_names(const TVDRAO& Result) {
  std::vector<std::string> names = Result.ResultColumnNames();
  if (names.size() <= kComparedPairwise) {
    for (auto at = names.begin(); at != names.end(); ++at) {
      const std::string base = *at;
      const auto taken = [&] {
        return std::any_of(names.begin(), at, [&](const std::string& before) { return SameText(before, *at); });
      };
      for (int n = 1; taken(); ++n) *at = base + "_" + std::to_string(n);
    }
    return names;
  }
  std::unordered_set<std::string> taken;
  for (std::string& name : names) {
    const std::string base = name;
    for (int n = 1; !taken.insert(UpperCase(name)).second; ++n) name = base + "_" + std::to_string(n);
  }
  return names;
}

}  // namespace

// Columns of a table holding a result; a result column of no known type
// holds text.
void define_columns(const std::vector<ao_table::column>& Columns, TVDRAdvFieldDefs& Fields) {
  Fields.Clear();
  for (const ao_table::column& column : Columns) {
    TVDRAdvancedFieldType type = column.Type == aftUnknown ? aftString : column.Type;
    if (type == aftAutoInc) type = aftInteger;
    const int32_t size = AdvancedFieldTypeHasSize(type) ? std::max(column.Size, 1) : column.Size;
    Fields.Add(column.Name, type, size, false);
  }
}

void define_columns(const std::vector<ao_table::column>& Columns, TVDRTable& Table) {
  define_columns(Columns, Table.AdvFieldDefs());
  Table.AdvIndexDefs().Clear();
}

std::vector<ao_table::column> result_definition(const TVDRAO& Result) {
  const std::vector<int32_t> columns = result_columns(Result);
  const std::vector<std::string> names = column_names(Result);
  std::vector<ao_table::column> definition;
  definition.reserve(columns.size());
  for (size_t k = 0; k < columns.size(); ++k) {
    const TVDRFieldLink& link = Result.Link(columns[k]);
    definition.push_back({names.at(k), link.FieldType, link.FieldSize});
  }
  return definition;
}

bool result_defined_as(const TVDRAO& Result, const std::vector<ao_table::column>& Definition) {
  size_t k = 0;
  return each_result_column(Result,
                            [&](int32_t No, const std::string& Shown) {
                              if (k == Definition.size()) return false;
                              const ao_table::column& column = Definition[k++];
                              const TVDRFieldLink& link = Result.Link(No);
                              return Shown == column.Name && link.FieldType == column.Type &&
                                     link.FieldSize == column.Size;
                            }) &&
         k == Definition.size();
}

bool unnamed_column(std::string_view Name) { return IsTemporaryName(Name, kUnnamedColumnPrefix); }

kept_column_fit fit_kept_column(const ao_table::column& Kept, bool Renamable, TVDRAdvancedFieldType Type, int32_t Size,
                                std::string_view Name) {
  if (Type != Kept.Type || Size != Kept.Size) return kept_column_fit::none;
  if (Name == Kept.Name) return kept_column_fit::same;
  return Renamable && unnamed_column(Name) ? kept_column_fit::renamed : kept_column_fit::none;
}

namespace {

// Whether each renamed column's new name differs, in any case, from the
// names all other columns have after the renames; the names before were
// unique so. Compared as column_names compares them.
bool renamed_names_unique(const std::vector<ao_table::column>& Definition, const std::vector<field_rename>& Renames) {
  if (Renames.empty() || Definition.size() == 1) return true;
  std::vector<std::string_view> names(Definition.size());
  std::transform(Definition.begin(), Definition.end(), names.begin(),
                 [](const ao_table::column& Column) -> std::string_view { return Column.Name; });
  for (const field_rename& rename : Renames) names[static_cast<size_t>(rename.FieldNo)] = rename.Name;
  if (names.size() > kComparedPairwise) {
    std::unordered_set<std::string> keys;
    for (const std::string_view name : names) keys.insert(UpperCase(name));
    return keys.size() == names.size();
  }
  for (const field_rename& rename : Renames)
    for (size_t k = 0; k < names.size(); ++k)
      if (k != static_cast<size_t>(rename.FieldNo) && SameText(names[k], rename.Name)) return false;
  return true;
}

}  // namespace

bool result_defined_as(const TVDRAO& Result, const std::vector<ao_table::column>& Definition,
                       const std::vector<bool>& Renamable, std::vector<field_rename>& Renames) {
  Renames.clear();
  size_t k = 0;
  const bool same_columns = each_result_column(Result, [&](int32_t No, const std::string& Shown) {
    if (k == Definition.size()) return false;
    const size_t at = k++;
    const TVDRFieldLink& link = Result.Link(No);
    const kept_column_fit fit =
        fit_kept_column(Definition[at], Renamable.at(at), link.FieldType, link.FieldSize, Shown);
    if (fit == kept_column_fit::renamed) Renames.push_back({static_cast<int32_t>(at), Shown});
    return fit != kept_column_fit::none;
  });
  return same_columns && k == Definition.size() && renamed_names_unique(Definition, Renames);
}

void define_result_fields(const TVDRAO& Result, TVDRAdvFieldDefs& Fields) {
  define_columns(result_definition(Result), Fields);
}

bool result_has_blob_columns(const TVDRAO& Result) {
  return !each_result_column(Result,
                             [&](int32_t No, const std::string&) { return !IsBLOBFieldType(Result.Link(No).FieldType); });
}

void define_result_table(const TVDRAO& Result, TVDRTable& Table) {
  define_result_fields(Result, Table.AdvFieldDefs());
  Table.AdvIndexDefs().Clear();
}

void copy_result_rows(TVDRAO& Result, result_row_sink& Sink) {
  // Each visible column in result order, with the place of its value in a
  // row the result holds (-1: none), in one list made once.
  struct shown_column {
    int32_t No;
    int32_t Held;
  };
  std::vector<shown_column> columns;
  columns.reserve(Result.ResultFieldsOrder().empty() ? static_cast<size_t>(Result.FieldCount())
                                                     : Result.ResultFieldsOrder().size());
  each_result_column(Result, [&](int32_t No, const std::string&) {
    columns.push_back({No, Result.HeldColumn(No)});
    return true;
  });
  // A value the result holds in memory goes to the sink from there; any
  // other is read into a value per column, one of a fixed size into the
  // buffer its column's value had in the row before.
  std::vector<TVDRVariant> values;
  for (Result.First(); !Result.GetEof(); Result.Next()) {
    Sink.BeginRow();
    const std::vector<TVDRVariant>* row = Result.HeldRow();
    for (size_t k = 0; k < columns.size(); ++k) {
      const int32_t held = columns[k].Held;
      const TVDRVariant* value = row != nullptr && held >= 0 ? &(*row)[static_cast<size_t>(held)] : nullptr;
      if (value == nullptr) {
        if (values.empty()) values.resize(columns.size());
        Result.GetFieldValue(values[k], columns[k].No, true);
        value = &values[k];
      }
      if (!value->IsNull()) Sink.SetValue(static_cast<int32_t>(k), *value);
    }
    Sink.EndRow();
  }
}

void fill_result_table(TVDRAO& Result, TVDRTable& Table) {
  struct appender final : result_row_sink {
    explicit appender(TVDRTable& Into) : Table(Into) {}
    void BeginRow() override { Table.Append(); }
    void SetValue(int32_t k, const TVDRVariant& Value) override { Table.SetFieldValue(Value, k, true); }
    void EndRow() override { Table.Post(); }
    TVDRTable& Table;
  };
  Table.Open();
  appender sink(Table);
  copy_result_rows(Result, sink);
}

// ---------------------------------------------------------------- scan_room

uint8_t* scan_room::Lend(const TVDRCursor& Cursor) {
  if (FLent || Cursor.FRecordBufferSize <= 0) return nullptr;
  const TVDRFieldDefs& fields = Cursor.FFieldDefs;
  for (int32_t i = 0; i < fields.GetCount(); ++i)
    if (fields.GetFieldDef(i)->IsBLOB()) return nullptr;
  // A buffer is a record's size of memory: any cursor of that size may read into it.
  if (!FBuffer || FSize != Cursor.FRecordBufferSize) {
    FBuffer.reset(Cursor.AllocateRecordBuffer());
    FSize = Cursor.FRecordBufferSize;
  } else {
    std::memset(FBuffer.get(), 0, static_cast<size_t>(FSize));
  }
  FLent = true;
  return FBuffer.get();
}

// ---------------------------------------------------------------- table_rows

int32_t table_rows::FieldCount() const {
  const TVDRCursor* cursor = FTable.Handle();
  return cursor == nullptr ? 0 : cursor->FFieldDefs.GetCount();
}

ao_table::column table_rows::Field(int32_t FieldNo) const {
  const TVDRFieldDef& def = stored_field(FTable, FieldNo);
  return {def.FName, def.FAdvancedFieldType, def.FFieldSize};
}

// The first record needs the component in no other place before.
void table_rows::First() {
  FMarkPending = false;
  FTable.First();
}

void table_rows::Next() {
  Positioned();
  FTable.Next();
}

bool table_rows::Eof() const {
  if (FMarkPending && ShownRead()) return false;
  Positioned();
  return FTable.Eof();
}

bool table_rows::IsEmpty() const {
  if (FMarkPending && ShownRead()) return false;
  Positioned();
  return FTable.IsEmpty();
}

int64_t table_rows::RecordCount() const { return FTable.RecordCount(); }

int64_t table_rows::StoredRecordCount() const {
  TVDRCursor* cursor = FTable.Handle();
  if (cursor == nullptr || cursor->FTableData == nullptr) return RecordCount();
  return cursor->FTableData->StoredRecordCount(*cursor);
}

void table_rows::GetFieldValue(int32_t FieldNo, TVDRVariant& Value) const {
  if (FMarkPending && ReadShownField(FieldNo, Value)) return;
  Positioned();
  FTable.GetFieldValue(Value, FieldNo, true);
}

void table_rows::Positioned() const {
  Settle();
  if (FTable.PositionPending()) FTable.First();
}

void table_rows::Settle() const {
  if (!FMarkPending) return;
  FMarkPending = false;
  FTable.GotoBookmark(FMark);
}

// A dataset bookmark (the record id and its flag) fits in seven bytes; the
// eighth keeps its length.
constexpr size_t kPackedBytes = sizeof(bookmark) - 1;
constexpr size_t kRecordIDBytes = 6;

namespace {

bookmark pack(const uint8_t* Mark, size_t Size) {
  if (Size > kPackedBytes) throw std::logic_error("dataset bookmark too long to pack");
  uint8_t bytes[sizeof(bookmark)] = {};
  std::memcpy(bytes, Mark, Size);
  bytes[kPackedBytes] = static_cast<uint8_t>(Size);
  bookmark packed = 0;
  std::memcpy(&packed, bytes, sizeof packed);
  return packed;
}

// The bookmark the dataset gives for the record: its id, then a zero byte.
bookmark record_bookmark(const TVDRPageItemID& RecordID) {
  uint8_t mark[kPackedBytes] = {};
  std::memcpy(mark, &RecordID.PageNo, 4);
  std::memcpy(mark + 4, &RecordID.ItemNo, 2);
  return pack(mark, sizeof mark);
}

// The record id a dataset bookmark starts with.
TVDRPageItemID bookmarked_record(const TBookmark& Mark) {
  TVDRPageItemID id{};
  std::memcpy(&id.PageNo, Mark.data(), 4);
  std::memcpy(&id.ItemNo, Mark.data() + 4, 2);
  return id;
}

// The cursor reads into a buffer of the scan until the scan ends, then into
// the component's buffers again; a buffer not lent by the room is freed as
// the cursor frees a record buffer, with what a record read leaves in it.
class scan_buffer {
 public:
  scan_buffer(TVDRCursor& Cursor, scan_room* Room)
      : FCursor(Cursor),
        FSaved(Cursor.FCurrentRecordBuffer),
        FRoom(Room),
        FBuffer(Room != nullptr ? Room->Lend(Cursor) : nullptr) {
    if (FBuffer == nullptr) {
      FRoom = nullptr;
      FBuffer = Cursor.AllocateRecordBuffer();
    }
    Cursor.FCurrentRecordBuffer = FBuffer;
  }
  ~scan_buffer() {
    FCursor.FCurrentRecordBuffer = FSaved;
    if (FRoom != nullptr)
      FRoom->Return();
    else
      FCursor.FreeRecordBuffer(FBuffer);
  }
  scan_buffer(const scan_buffer&) = delete;
  scan_buffer& operator=(const scan_buffer&) = delete;
  // The room's values while it lent the buffer, else Own.
  std::vector<TVDRVariant>& Values(std::vector<TVDRVariant>& Own) const {
    return FRoom != nullptr ? FRoom->Values() : Own;
  }

 private:
  TVDRCursor& FCursor;
  uint8_t* FSaved;
  scan_room* FRoom;
  uint8_t* FBuffer;
};

// The cursor on another record and buffer for a while; its position and
// buffer are given back afterwards.
class cursor_visit {
 public:
  cursor_visit(TVDRCursor& Cursor, uint8_t* Buffer)
      : FCursor(Cursor), FPosition(Cursor.SavePosition()), FBuffer(Cursor, Buffer) {}
  ~cursor_visit() { FCursor.RestorePosition(FPosition); }
  cursor_visit(const cursor_visit&) = delete;
  cursor_visit& operator=(const cursor_visit&) = delete;

 private:
  TVDRCursor& FCursor;
  std::array<uint8_t, 8> FPosition;
  vdr::lent_record_buffer FBuffer;
};

}  // namespace

bookmark table_rows::GetBookmark() const {
  Positioned();
  const TBookmark mark = FTable.GetBookmark();
  return pack(mark.data(), mark.size());
}

void table_rows::GotoBookmark(bookmark Mark) {
  uint8_t bytes[sizeof(bookmark)];
  std::memcpy(bytes, &Mark, sizeof bytes);
  FMark.assign(bytes, bytes + std::min<size_t>(bytes[kPackedBytes], kPackedBytes));
  FMarkPending = false;
  // An edit is posted and a record filter event asked by the component's
  // own move: that one is made at once.
  const TVDRCursor* cursor = FTable.Handle();
  if (FMark.size() < kRecordIDBytes || cursor == nullptr || FTable.State() != dsBrowse || cursor->FilterRecord) {
    FTable.GotoBookmark(FMark);
    return;
  }
  FMarkPending = true;
  FMarkRead = false;
}

bool table_rows::ShownRead() const {
  if (!FMarkRead) FMarkRead = ReadShown();
  if (!FMarkRead) Settle();
  return FMarkRead;
}

bool table_rows::ReadShown() const {
  TVDRCursor* cursor = FTable.Handle();
  if (!FShown || FShownCursor != cursor) {
    FShown.reset(cursor->AllocateRecordBuffer());
    FShownCursor = cursor;
  }
  const cursor_visit visit(*cursor, FShown.get());
  cursor->CurrentRecordID = bookmarked_record(FMark);
  cursor->FirstPosition = false;
  cursor->LastPosition = false;
  return cursor->GetRecordBuffer(grmCurrent) == grrOK;
}

bool table_rows::ReadShownField(int32_t FieldNo, TVDRVariant& Value) const {
  TVDRCursor* cursor = FTable.Handle();
  if (FieldNo < 0 || FieldNo >= cursor->FFieldDefs.GetCount() || cursor->FFieldDefs.GetFieldDef(FieldNo)->IsBLOB() ||
      !ShownRead())
    return false;
  const vdr::lent_record_buffer lent(*cursor, FShown.get());
  cursor->GetFieldValue(Value, FieldNo, true);
  return true;
}

void table_rows::SetOrder(const std::vector<std::string>& Fields, const std::vector<bool>& Descending) {
  // A new order keeps the current record.
  Positioned();
  const order_lists lists(Fields, Descending);
  std::string index;
  bool created = false;
  FTable.FindOrCreateIndex(lists.Fields, lists.AscDesc, index, created, lists.Case);
  FTable.SetIndexName(index);
}

bool table_rows::TakeFilter(TVDRExpression& Filter, column_source* ParentQueryAO) {
  Settle();
  FTable.SetSQLFilter(&Filter, ParentQueryAO, nullptr);
  FFilterUsesIndex.reset();
  return true;
}

bool table_rows::FilterUsesIndex() const {
  if (!FFilterUsesIndex) {
    TVDRCursor* cursor = FTable.Handle();
    FFilterUsesIndex =
        cursor != nullptr && cursor->FTableData != nullptr && cursor->FTableData->FilterUsesIndex(*cursor);
  }
  return *FFilterUsesIndex;
}

bool table_rows::TakeDistinct(const std::vector<std::string>& Keys, const std::vector<bool>& Descending) {
  Settle();
  const order_lists lists(Keys, Descending);
  FTable.ApplyDistinct(lists.Fields, lists.AscDesc, lists.Case);
  return true;
}

bool table_rows::SetKeyRange(const std::vector<TVDRVariant>* Key) {
  if (!Key) {
    // Cancelling drops the records a filter found, even with no range to
    // cancel: a join that asks whether a filtered table can seek would have
    // the filter run again over the whole table. Nor does a table move to
    // its first row when there is nothing to cancel: on a filtered table
    // that step alone searched (and costed) the filter's first row.
    const TVDRCursor* cursor = FTable.Handle();
    if (cursor != nullptr && !cursor->IsRangeApplied()) return true;
    // Cancelling a range keeps the current record.
    Positioned();
    FTable.CancelRange();
    return true;
  }
  Positioned();
  std::vector<TVariant> values;
  for (const TVDRVariant& value : *Key) values.push_back(value.AsVariant());
  FTable.SetRange(values, values);
  return true;
}

// A filter event of the component would read the component's buffers.
bool table_rows::CanFindKeyRows() const {
  const TVDRCursor* cursor = FTable.Handle();
  return cursor != nullptr && cursor->FTableData != nullptr && cursor->IsIndexApplied() &&
         !cursor->IsRangeApplied() && !cursor->IsDistinctApplied() && !cursor->FilterRecord &&
         FTable.State() == dsBrowse;
}

void table_rows::FindKeyRows(const std::vector<const std::vector<TVDRVariant>*>& Keys, std::vector<bookmark>& Found,
                             std::vector<size_t>& Ends) {
  FindKeyRecords(Keys, Found, Ends, nullptr);
}

bool table_rows::FindKeyRowValues(const std::vector<const std::vector<TVDRVariant>*>& Keys,
                                  const std::vector<int32_t>& Columns, std::vector<bookmark>& Found,
                                  std::vector<size_t>& Ends, std::vector<TVDRVariant>& Values) {
  for (const int32_t No : Columns)
    if (No < 0 || No >= FieldCount() || stored_field(FTable, No).IsBLOB()) return false;
  const TVDRCursor* cursor = FTable.Handle();
  // Every id is found before the first record is handed over: room for
  // the values of all is made once.
  bool First = true;
  const std::function<void()> Keep = [&] {
    if (First) Values.reserve(Values.size() + FFoundIDs.size() * Columns.size());
    First = false;
    for (const int32_t No : Columns) cursor->GetFieldValue(Values.emplace_back(), No, true);
  };
  FindKeyRecords(Keys, Found, Ends, &Keep);
  return true;
}

void table_rows::FindKeyRecords(const std::vector<const std::vector<TVDRVariant>*>& Keys, std::vector<bookmark>& Found,
                                std::vector<size_t>& Ends, const std::function<void()>* Keep) {
  Settle();
  TVDRCursor* cursor = FTable.Handle();
  FFoundIDs.clear();
  const size_t Before = Found.size();
  const size_t Runs = Ends.size();
  if (!CanFindKeyRows()) throw std::logic_error("key rows asked of a table that cannot find them");
  const bool Filtered = cursor->IsFilterApplied();
  // The records are read into a buffer of the search, as a scan reads.
  std::optional<scan_buffer> Buffer;
  if (Keep != nullptr || Filtered) Buffer.emplace(*cursor, FScanRoom);
  if (!cursor->FTableData->FindKeyRecords(*cursor, Keys, FFoundIDs, Ends, Filtered ? nullptr : Keep))
    throw std::logic_error("key rows asked of a table that cannot find them");
  if (Filtered) KeepShownRecords(Ends, Runs, Keep);
  for (const TVDRPageItemID& id : FFoundIDs) Found.push_back(record_bookmark(id));
  for (size_t k = Runs; k < Ends.size(); ++k) Ends[k] += Before;
}

bool table_rows::HasIndexFor(const std::vector<std::string>& Fields, const std::vector<bool>& Descending) {
  const order_lists lists(Fields, Descending);
  return FTable.IndexExists(lists.Fields, lists.AscDesc, lists.Case);
}

const extreme_index& table_rows::ExtremeIndex(int32_t FieldNo) {
  const auto* cursor = dynamic_cast<const TVDRLocalCursor*>(FTable.Handle());
  const uint64_t stamp = cursor != nullptr ? cursor->CurrentIndexDefsStamp() : 0;
  const int32_t session = cursor != nullptr ? cursor->GetSessionID() : -1;
  if (FExtreme == nullptr) {
    FOwnExtreme = std::make_unique<extreme_index>();
    FExtreme = FOwnExtreme.get();
  }
  extreme_index& kept = *FExtreme;
  if (stamp != 0 && kept.Stamp == stamp && kept.Cursor == cursor && kept.Session == session && kept.FieldNo == FieldNo)
    return kept;
  extreme_index found{cursor, 0, session, FieldNo, std::nullopt, false};
  const std::string name = Field(FieldNo).Name;
  for (const bool descending : {false, true}) {
    const order_lists lists({name}, {descending});
    found.Name = FTable.ExistingIndex(lists.Fields, lists.AscDesc, lists.Case);
    found.Descending = descending;
    if (found.Name) break;
  }
  if (stamp != 0 && cursor->CurrentIndexDefsStamp() == stamp) found.Stamp = stamp;
  kept = std::move(found);
  return kept;
}

namespace {

// The cursor in another index for a while; its own comes back afterwards.
class index_visit {
 public:
  index_visit(TVDRCursor& Cursor, const std::string& IndexName)
      : FCursor(Cursor), FName(Cursor.FIndexName), FID(Cursor.FIndexID) {
    Cursor.SetIndexName(IndexName);
  }
  ~index_visit() {
    FCursor.FIndexName = std::move(FName);
    FCursor.FIndexID = FID;
  }
  index_visit(const index_visit&) = delete;
  index_visit& operator=(const index_visit&) = delete;

 private:
  TVDRCursor& FCursor;
  std::string FName;
  int32_t FID;
};

}  // namespace

// Nulls sit at one end of the index; they are stepped over from either end.
ao_table::extreme table_rows::SeekExtreme(int32_t FieldNo, bool Highest) {
  Settle();
  const extreme_index& index = ExtremeIndex(FieldNo);
  if (!index.Name) return extreme::no_index;
  const bool backwards = Highest != index.Descending;
  if (const std::optional<extreme> sought = SeekExtremeByCursor(index, FieldNo, backwards)) return *sought;
  // A new order keeps the current record: the component needs one.
  Positioned();
  FTable.SetIndexName(*index.Name);
  if (backwards) FTable.Last();
  else FTable.First();
  if (FTable.IsEmpty()) return extreme::no_value;
  TVDRVariant value(bftUnknown);
  while (!(backwards ? FTable.Bof() : FTable.Eof())) {
    FTable.GetFieldValue(value, FieldNo, true);
    if (!value.IsNull()) return extreme::found;
    if (backwards) FTable.Prior();
    else FTable.Next();
  }
  return extreme::no_value;
}

std::optional<ao_table::extreme> table_rows::SeekExtremeByCursor(const extreme_index& Index, int32_t FieldNo,
                                                                 bool Backwards) {
  TVDRCursor* cursor = FTable.Handle();
  // The index is looked up by name in the cursor's copy of the definitions:
  // only a copy that is the table's names the very index.
  if (cursor == nullptr || cursor != Index.Cursor || Index.Stamp == 0 ||
      Index.Cursor->CurrentIndexDefsStamp() != Index.Stamp || FTable.State() != dsBrowse ||
      cursor->IsViewRestricted() || FieldNo < 0 || FieldNo >= cursor->FFieldDefs.GetCount() ||
      cursor->FFieldDefs.GetFieldDef(FieldNo)->IsBLOB())
    return std::nullopt;
  if (!FShown || FShownCursor != cursor) {
    FShown.reset(cursor->AllocateRecordBuffer());
    FShownCursor = cursor;
  }
  std::optional<TVDRPageItemID> found;
  {
    const cursor_visit visit(*cursor, FShown.get());
    const index_visit in_index(*cursor, *Index.Name);
    if (!cursor->IsIndexApplied()) return std::nullopt;
    cursor->FirstPosition = !Backwards;
    cursor->LastPosition = Backwards;
    TVDRVariant value(bftUnknown);
    TVDRGetRecordResult read = grrOK;
    while (!found && (read = cursor->GetRecordBuffer(Backwards ? grmPrior : grmNext)) == grrOK) {
      cursor->GetFieldValue(value, FieldNo, true);
      if (!value.IsNull()) found = cursor->CurrentRecordID;
    }
    // A record that cannot be read is left to the component to report.
    if (read == grrError) return std::nullopt;
  }
  if (!found) return extreme::no_value;
  GotoBookmark(record_bookmark(*found));
  // The record is in FShown already.
  FMarkRead = FMarkPending;
  return extreme::found;
}

bool table_rows::ScanColumns(const std::vector<int32_t>& Columns, const scanned_row& Visit, scan_order Order) {
  Settle();
  TVDRCursor* cursor = FTable.Handle();
  // A filter event of the component would read the component's buffers.
  if (cursor == nullptr || FTable.State() != dsBrowse || cursor->FilterRecord) return false;
  for (const int32_t No : Columns)
    if (stored_field(FTable, No).IsBLOB()) return false;
  const scan_buffer buffer(*cursor, FScanRoom);
  std::vector<TVDRVariant> own_values;
  std::vector<TVDRVariant>& values = buffer.Values(own_values);
  const auto visit_current = [&] {
    values.resize(Columns.size());
    for (size_t k = 0; k < Columns.size(); ++k) cursor->GetFieldValue(values[k], Columns[k], true);
    Visit(record_bookmark(cursor->CurrentRecordID), values);
  };
  cursor->InternalFirst();
  // A filtered view hands over its records at once where it can; a step
  // would search for each next one. Handed by reference, the visit needs no
  // heap block of its own for what it refers to.
  const visit_order visits = Order == scan_order::any ? visit_order::any : visit_order::shown;
  if (cursor->FTableData != nullptr && cursor->FTableData->VisitVisibleRecords(*cursor, std::ref(visit_current), visits))
    return true;
  for (;;) {
    const TVDRGetRecordResult read = cursor->GetRecordBuffer(grmNext);
    if (read == grrEOF || read == grrBOF) break;
    if (read != grrOK) throw EVDRException(10026, "Cannot retrieve record");
    visit_current();
  }
  return true;
}

bool table_rows::TellsRowsApart(const std::vector<int32_t>& Columns) const {
  const TVDRCursor* cursor = FTable.Handle();
  // A temporary table's records are posted without their constraints.
  if (cursor == nullptr || cursor->FTableData == nullptr || cursor->FTemporary) return false;
  const TVDRFieldDefs& fields = cursor->FFieldDefs;
  const auto among_columns = [&](const TVDRConstraintColumn& Column) {
    const int32_t no = fields.GetDefNumberByObjectId(Column.ColumnObjectID);
    if (no < 0 || std::find(Columns.begin(), Columns.end(), no) == Columns.end()) return false;
    const TVDRBaseFieldType type = fields.GetFieldDef(no)->FBaseFieldType;
    return IsIntegerFieldType(type) || type == bftDate || type == bftTime;
  };
  const TVDRConstraintDefs& constraints = cursor->FTableData->FConstraintManager->FConstraintDefs;
  for (int32_t k = 0; k < constraints.GetCount(); ++k) {
    const TVDRConstraintDef& constraint = *constraints.GetConstraintDef(k);
    if (constraint.FConstraintType != ctPK && constraint.FConstraintType != ctUnique) continue;
    const auto& unique = static_cast<const TVDRConstraintDefUnique&>(constraint);
    if (!unique.Columns.empty() && std::all_of(unique.Columns.begin(), unique.Columns.end(), among_columns))
      return true;
  }
  return false;
}

// Each record is read as a step of the cursor onto it reads it, which tests
// the filter; into a buffer of the search, as a scan reads.
void table_rows::KeepShownRecords(std::vector<size_t>& Ends, size_t Runs, const std::function<void()>* Keep) {
  TVDRCursor* cursor = FTable.Handle();
  size_t Kept = 0;
  size_t From = 0;
  for (size_t k = Runs; k < Ends.size(); ++k) {
    for (size_t f = From; f < Ends[k]; ++f) {
      cursor->CurrentRecordID = FFoundIDs[f];
      cursor->FirstPosition = false;
      cursor->LastPosition = false;
      if (cursor->GetRecordBuffer(grmCurrent) != grrOK) continue;
      FFoundIDs[Kept++] = FFoundIDs[f];
      if (Keep != nullptr) (*Keep)();
    }
    From = Ends[k];
    Ends[k] = Kept;
  }
  FFoundIDs.resize(Kept);
}

void table_rows::Released() { FReleased = true; }

// ---------------------------------------------------------------- temporary results

namespace {

// A result table of the temporary database, deleted with this object. Rows
// are appended through the dataset; the unique index, when there is one,
// keeps the first row of each key: a row its key is found in is not posted.
class result_table final : public temporary_result {
 public:
  result_table(std::unique_ptr<TVDRTable> Table, std::string UniqueIndex)
      : FTable(std::move(Table)), FRows(*FTable), FUniqueIndex(std::move(UniqueIndex)) {}
  ~result_table() override {
    try {
      FTable->Close();
      FTable->DeleteTable();
    } catch (const std::exception&) {
      // A temporary table that cannot be deleted goes with the process.
    }
  }
  bool Append(const std::vector<TVDRVariant>& Row) override {
    FTable->Append();
    for (size_t k = 0; k < Row.size(); ++k) FTable->SetFieldValue(Row[k], static_cast<int32_t>(k), true);
    if (!FUniqueIndex.empty() && Repeats()) {
      FTable->Cancel();
      return false;
    }
    FTable->Post();
    return true;
  }
  ao_table& Rows() override { return FRows; }

 private:
  bool Repeats() const {
    TVDRCursor& cursor = *FTable->Handle();
    TVDRTableData& data = *cursor.FTableData;
    const TVDRIndexDef* index = data.FIndexManager->FIndexDefs.GetIndexDefByName(FUniqueIndex);
    if (index == nullptr) throw EVDRException(20018, "Index not found");
    return !data.IndexByID(index->FObjectID).CanInsertRecord(cursor.GetSessionID(), cursor.FCurrentRecordBuffer);
  }

  std::unique_ptr<TVDRTable> FTable;
  table_rows FRows;
  std::string FUniqueIndex;
};

}  // namespace

int64_t temporary_result_tables::MemoryShare() {
  std::lock_guard guard(DBDataList().lock());
  // Every statement with an operator result asks: the class being final,
  // its type is told by comparing, at a fraction of a cast's cost.
  for (const auto& data : DBDataList().items()) {
    const TVDRDatabaseData& database = *data;
    if (typeid(database) != typeid(TVDRTemporaryDatabaseData)) continue;
    const auto& temporary = static_cast<const TVDRTemporaryDatabaseData&>(database);
    if (temporary.FMemoryShare >= 0) return temporary.FMemoryShare;
  }
  return MemoryManager.GetFreeMemorySize() / 10;
}

std::unique_ptr<temporary_result> temporary_result_tables::CreateResult(const std::vector<ao_table::column>& Columns,
                                                                        const std::vector<int32_t>& UniqueKey) {
  auto table = std::make_unique<TVDRTable>();
  table->SetSessionName(FQuery.SessionName());
  table->SetTemporary(true);
  table->SetTableName(GetTemporaryName("TEMPORARY_TABLE_"));
  define_columns(Columns, *table);
  std::string unique_index;
  if (!UniqueKey.empty()) {
    std::string fields;
    for (const int32_t no : UniqueKey) fields += (fields.empty() ? "" : ";") + Columns.at(no).Name;
    unique_index = GetTemporaryName("TEMPORARY_INDEX_");
    table->AdvIndexDefs().Add(unique_index, fields, ixUnique);
  }
  table->CreateTable();
  table->Open();
  return std::make_unique<result_table>(std::move(table), unique_index);
}

// ---------------------------------------------------------------- component_pool

component_pool::component_pool() = default;

component_pool::~component_pool() = default;

std::unique_ptr<sql_tables::component> component_pool::Take(const std::string& TableName, bool InMemory,
                                                             TVDRDatabase& Owner) {
  for (auto parked = FParked.rbegin(); parked != FParked.rend(); ++parked) {
    const TVDRTable& table = *(*parked)->Table;
    if (table.TableName() != TableName || table.InMemory() != InMemory) continue;
    std::unique_ptr<sql_tables::component> made = std::move(*parked);
    FParked.erase(std::next(parked).base());
    bool resumed = false;
    try {
      resumed = made->Table->Resume(Owner);
    } catch (const std::exception&) {
      // Freed below; a new component opens the table and says what fails.
    }
    if (!resumed) return nullptr;
    return made;
  }
  return nullptr;
}

void component_pool::Put(std::unique_ptr<sql_tables::component> Made, TVDRDatabase& Owner) {
  try {
    if (Made->Database || Made->Table->Database() != &Owner || !Made->Table->Park()) return;
  } catch (...) {
    // Freed, that is closed, as without a pool.
    return;
  }
  // Ending the table's use may have closed a database nobody else used.
  if (!Owner.Connected()) return;
  FParked.push_back(std::move(Made));
  if (FParked.size() > kCapacity) FParked.erase(FParked.begin());
}

void component_pool::Clear() { FParked.clear(); }

// ---------------------------------------------------------------- sql_tables

sql_tables::component::component() = default;

sql_tables::component::~component() {
  Statements.reset();
  Rows.reset();
  Table.reset();
}

sql_tables::sql_tables(TVDRDataSet& Query) : FQuery(Query), FResults(Query) {}

// The statements are gone before their tables: what they opened is parked
// as after any statement.
sql_tables::~sql_tables() { StatementDone(); }

std::filesystem::path sql_tables::DatabaseFolder() const {
  const TVDRDatabase* database = FQuery.Database();
  if (database == nullptr || database->DatabaseFileName().empty()) return std::filesystem::current_path();
  return std::filesystem::absolute(database->DatabaseFileName()).parent_path();
}

std::unique_ptr<sql_tables::component> sql_tables::MakeComponent(const std::filesystem::path& DatabaseFile,
                                                                 const std::string& TableName,
                                                                 const std::string& Password, bool InMemory) const {
  auto made = std::make_unique<component>();
  std::string database_name = FQuery.DatabaseName();
  if (!DatabaseFile.empty()) {
    made->Database = std::make_unique<TVDRDatabase>();
    TVDRDatabase& database = *made->Database;
    if (const TVDRDatabase* own = FQuery.Database()) {
      database.SetMultiUser(own->MultiUser());
      database.SetDisableTempFiles(own->DisableTempFiles());
    }
    database.SetDatabaseFileName(DatabaseFile.string());
    database.SetSessionName(FQuery.SessionName());
    // A name taken by chance gets another one; a few tries settle it, a
    // failure of another kind would fail every time.
    for (int tries = 1;; ++tries) {
      try {
        database.SetDatabaseName(GetTemporaryName("TEMP_DB"));
        break;
      } catch (const std::exception&) {
        if (tries == 8) throw;
      }
    }
    database.SetPassword(Password);
    database.SetSilentMode(true);
    database_name = database.DatabaseName();
  }
  made->Table = std::make_unique<TVDRTable>();
  TVDRTable& table = *made->Table;
  table.SetSessionName(FQuery.SessionName());
  table.SetDatabaseName(database_name);
  table.SetTableName(TableName);
  if (InMemory || FQuery.InMemory()) table.SetInMemory(true);
  return made;
}

component_pool* sql_tables::Pool() const {
  TVDRDatabase* database = FQuery.Database();
  return database != nullptr && database->Connected() ? &database->ComponentPool() : nullptr;
}

std::unique_ptr<sql_tables::component> sql_tables::TakeParked(const std::string& TableName, bool InMemory) const {
  component_pool* pool = Pool();
  if (pool == nullptr) return nullptr;
  return pool->Take(TableName, InMemory || FQuery.InMemory(), *FQuery.Database());
}

void sql_tables::Leave(std::unique_ptr<component> Made) const {
  component_pool* pool = Pool();
  if (pool == nullptr || Made->Database || Made->Shown || Made->Locked) return;
  Made->Statements.reset();
  Made->Rows.reset();
  pool->Put(std::move(Made), *FQuery.Database());
}

ao_table& sql_tables::OpenTable(const std::filesystem::path& DatabaseFile, const std::string& TableName,
                                const std::string& Password, bool InMemory) {
  // Tables of operators already gone (subqueries run again per row) go now.
  for (auto& opened : FOpened)
    if (!opened->Locked && opened->Rows->IsReleased()) Leave(std::move(opened));
  std::erase(FOpened, nullptr);
  std::unique_ptr<component> made;
  if (DatabaseFile.empty()) made = TakeParked(TableName, InMemory);
  if (!made) {
    made = MakeComponent(DatabaseFile, TableName, Password, InMemory);
    try {
      made->Table->Open();
    } catch (const Exception& e) {
      throw EVDRException(10303, "Error on opening table \"%s\" (InMemory = %d) in SQL query: %s", TableName,
                          static_cast<int32_t>(made->Table->InMemory()), e.Message());
    }
  }
  made->Rows = std::make_unique<table_rows>(*made->Table, &FResults, &made->Extreme, &made->ScanRoom);
  FOpened.push_back(std::move(made));
  return *FOpened.back()->Rows;
}

void sql_tables::StatementDone() {
  for (auto& opened : FOpened) Leave(std::move(opened));
  FOpened.clear();
}

namespace {

constexpr int kLockAttempts = 900;
constexpr int kLockPauseMs = 100;

bool release(sql_tables::component& Made) {
  if (!Made.Locked) return true;
  Made.Locked = !Made.Table->Handle()->UnlockTable(ltS, true);
  return !Made.Locked;
}

}  // namespace

// All or none: a table that is locked by another user releases what was
// taken, and the whole set is tried again a little later.
void sql_tables::LockTables() {
  if (FLockDepth++ > 0) return;
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    bool all = true;
    for (const auto& made : FOpened) {
      if (made->Locked || made->Rows->IsReleased()) continue;
      made->Locked = made->Table->Handle()->LockTable(ltS, 2, 20, true);
      if (!made->Locked) {
        all = false;
        break;
      }
    }
    if (all) return;
    for (const auto& made : FOpened)
      if (!release(*made)) throw EVDRException(20226, "Cannot unlock table");
    std::this_thread::sleep_for(std::chrono::milliseconds(kLockPauseMs));
  }
  FLockDepth = 0;
  throw EVDRException(20225, "Table is locked");
}

void sql_tables::UnlockTables() {
  if (FLockDepth == 0 || --FLockDepth > 0) return;
  bool all = true;
  for (const auto& made : FOpened) all = release(*made) && all;
  if (!all) throw EVDRException(20227, "Cannot unlock table");
}

void sql_tables::CopyResultInto(const std::string& TableName, bool InMemory, TVDRAO& Result) {
  std::unique_ptr<component> made = MakeComponent({}, TableName, "", InMemory);
  TVDRTable& table = *made->Table;
  define_result_table(Result, table);
  const auto failed = [&](const char* Step, const Exception& e) {
    const std::string log = std::string("Error importing table. Cannot ") + Step + " due to error: " + e.Message() + "\r\n";
    return EVDRException(10403, "Error importing table. Cannot copy data due to error: %s\r\n", log.c_str());
  };
  try {
    table.CreateTable();
  } catch (const Exception& e) {
    throw failed("create table", e);
  }
  try {
    fill_result_table(Result, table);
  } catch (const Exception& e) {
    table.Close();
    throw failed("copy data", e);
  }
  table.Close();
}

sql_tables::component& sql_tables::Opened(const ao_table& Rows) const {
  for (const auto& made : FOpened)
    if (made->Rows.get() == &Rows) return *made;
  throw std::logic_error("rows of a table this query did not open");
}

TVDRTable& sql_tables::Component(const ao_table& Rows) const {
  component& made = Opened(Rows);
  made.Shown = true;
  made.Rows->Settle();
  return *made.Table;
}

sql_table& sql_tables::OpenedComponent(const ao_table& Rows) {
  component& made = Opened(Rows);
  if (!made.Statements) made.Statements = std::make_unique<table_component>(*made.Table);
  return *made.Statements;
}

bool sql_tables::IsLockConflict(const std::exception& Error) const {
  if (const auto* Cursor = dynamic_cast<const EVDREngineError*>(&Error))
    return Cursor->ErrorCode() == EVDREngineError::kRecordLocked ||
           Cursor->ErrorCode() == EVDREngineError::kTableLocked;
  return sql_components::IsLockConflict(Error);
}

std::unique_ptr<sql_table> sql_tables::CreateTableComponent(const std::filesystem::path& DatabaseFile,
                                                            const std::string& TableName,
                                                            const std::string& Password, bool InMemory) {
  if (DatabaseFile.empty()) return std::make_unique<table_component>(*this, TableName, InMemory);
  return std::make_unique<table_component>(MakeComponent(DatabaseFile, TableName, Password, InMemory));
}

namespace {

class database_component final : public sql_database {
 public:
  explicit database_component(TVDRDataSet& Query) : FQuery(Query) {}
  void StartTransaction() override { Connected().StartTransaction(); }
  void Commit(bool DoFlushBuffers) override { Connected().Commit(DoFlushBuffers); }
  void Rollback() override { Connected().Rollback(); }
  bool InTransaction() override { return Connected().InTransaction(); }

 private:
  TVDRDatabase& Connected() const {
    TVDRDatabase* database = FQuery.Database();
    if (database == nullptr) throw EVDRException(10300, "Nil pointer occured");
    return *database;
  }
  TVDRDataSet& FQuery;
};

}  // namespace

sql_database& sql_tables::Database() {
  if (!FDatabase) FDatabase = std::make_unique<database_component>(FQuery);
  return *FDatabase;
}

// ---------------------------------------------------------------- table_component

table_component::table_component(std::unique_ptr<sql_tables::component> Owned) { Own(std::move(Owned)); }

table_component::table_component(sql_tables& Tables, std::string TableName, bool InMemory)
    : FTables(&Tables), FTableName(std::move(TableName)), FInMemory(InMemory) {}

table_component::~table_component() {
  if (!FForPool) return;
  FRows.reset();
  FTables->Leave(std::move(FOwned));
}

void table_component::Own(std::unique_ptr<sql_tables::component> Made) {
  FRows.reset();
  FOwned = std::move(Made);
  FTable = FOwned->Table.get();
  FRows = std::make_unique<table_rows>(*FTable);
}

TVDRTable& table_component::Table() {
  if (FTable == nullptr) Own(FTables->MakeComponent({}, FTableName, "", FInMemory));
  if (FForPool) {
    FForPool = false;
    FTable->Close();
  }
  return *FTable;
}

table_rows& table_component::Rows() {
  Table();
  return *FRows;
}

TVDRCursor& table_component::OpenCursor() {
  TVDRCursor* cursor = Table().Handle();
  if (cursor == nullptr) throw EVDRException(10300, "Nil pointer occured");
  return *cursor;
}

TDataSet& table_component::DataSet() { return Table(); }

// A large BLOB bound as a parameter goes to the table's record as the bytes
// the parameter holds, not through a stream that copies it twice.
void table_component::SetFieldValue(TField& Field, const TVDRVariant& Value) {
  if (StoresSharedBytes(Value, Field) && Field.DataSet() == &Table())
    Table().SetFieldValue(Value, Field.Index(), false);
  else
    SetVDRVariantIntoField(&Value, Field);
}

// A component of the query's own database may be one a statement before
// left parked; it stands as a new one would.
void table_component::Open() {
  if (FTables != nullptr && (FTable == nullptr || !Table().Active())) {
    const std::string& name = FTable != nullptr ? FTable->TableName() : FTableName;
    if (std::unique_ptr<sql_tables::component> parked = FTables->TakeParked(name, FInMemory)) {
      Own(std::move(parked));
      return;
    }
  }
  Table().Open();
}

// Left open for the pool until this component goes; any other use closes it.
void table_component::Close() {
  if (FTable == nullptr) return;
  if (FTables != nullptr && FTable->Active() && FTable->MayPark()) {
    FForPool = true;
    return;
  }
  Table().Close();
}

bool table_component::TableExists() { return Table().Exists(); }

bool table_component::InTransaction() {
  TVDRTable& table = Table();
  if (const TVDRDatabase* open = table.Database()) return open->InTransaction();
  const TVDRDatabase* database = table.DBSession().FindDatabase(table.DatabaseName());
  return database != nullptr && database->Connected() && database->InTransaction();
}

TVDRAdvFieldDefs& table_component::AdvFieldDefs() { return Table().AdvFieldDefs(); }
TVDRAdvIndexDefs& table_component::AdvIndexDefs() { return Table().AdvIndexDefs(); }
TVDRAdvFieldDefs& table_component::RestructureFieldDefs() { return Table().RestructureFieldDefs(); }
TVDRAdvIndexDefs& table_component::RestructureIndexDefs() { return Table().RestructureIndexDefs(); }
void table_component::ClearIndexDefs() { Table().IndexDefs().Clear(); }
void table_component::CreateTable() { Table().CreateTable(); }
void table_component::DeleteTable() { Table().DeleteTable(); }
void table_component::EmptyTable() { Table().EmptyTable(); }

bool table_component::RestructureTable(std::string& Log) { return Table().RestructureTable(Log); }

void table_component::RenameTable(const std::string& NewTableName) { Table().RenameTable(NewTableName); }

void table_component::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  Table().RenameField(FieldName, NewFieldName);
}

void table_component::AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                               const std::string& DescFields, const std::string& CaseInsFields) {
  Table().AddIndex(Name, Fields, Options, DescFields, CaseInsFields);
}

void table_component::DeleteIndex(const std::string& Name) { Table().DeleteIndex(Name); }

bool table_component::LockTable(TVDRLockType LockType, int32_t Tries, int32_t Delay, bool AllowXIRWAfterSIRW) {
  return OpenCursor().LockTable(LockType, Tries, Delay, AllowXIRWAfterSIRW);
}

void table_component::UnlockTable(TVDRLockType LockType) { OpenCursor().UnlockTable(LockType, true); }
void table_component::LockTableData() { OpenCursor().LockTableData(); }
void table_component::UnlockTableData() { OpenCursor().UnlockTableData(); }
void table_component::BeginBatchUpdate() { OpenCursor().BeginBatchUpdate(); }
void table_component::EndBatchUpdate() { OpenCursor().EndBatchUpdate(); }
void table_component::CancelBatchUpdate() { OpenCursor().CancelBatchUpdate(); }
bool table_component::BatchUndoable() {
  const TVDRTableData* Data = OpenCursor().FTableData;
  return Data != nullptr && Data->IsDiskTable();
}

}  // namespace vdr
