#include "engine/access/VDRResultTable.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "engine/access/VDREngineError.h"
#include "engine/access/VDRLocalEngine.h"
#include "engine/access/VDRLocalSession.h"
#include "engine/access/VDRMain.h"
#include "engine/access/VDRSQLTables.h"
#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRScopeExit.h"
#include "engine/storage/database/VDRDatabaseData.h"
#include "engine/storage/records/VDRFieldManager.h"
#include "engine/storage/tables/VDRTableData.h"
#include "engine/sql/ops/VDRAO.h"
#include "engine/storage/tables/VDRSchema.h"

namespace {

// The database stays connected while the table exists.
constexpr int kTableFlag = 3;

// Each row is made in one record buffer and appended from there.
class record_appender final : public vdr::result_row_sink {
 public:
  record_appender(TVDRLocalCursor& Rows, const std::vector<TVDRResultTable::append_slot>& Slots, uint8_t* Buffer)
      : FRows(Rows), FSlots(Slots), FBuffer(Buffer) {}
  ~record_appender() override { FRows.FCurrentRecordBuffer = nullptr; }
  record_appender(const record_appender&) = delete;
  record_appender& operator=(const record_appender&) = delete;

  void BeginRow() override {
    FRows.InternalInitRecord(FBuffer, true);
    FRows.FCurrentRecordBuffer = FBuffer;
  }
  // BeginRow cleared the row, so a value of its column's own type that fits
  // is all the column's bytes: it goes in with one copy, as the cursor would
  // store it. Any other value the cursor converts.
  void SetValue(int32_t k, const TVDRVariant& Value) override {
    const TVDRResultTable::append_slot& Slot = FSlots[static_cast<size_t>(k)];
    if (Value.IsNull() || Value.DataType() != Slot.Type || Value.DataSize() > Slot.Size) {
      FRows.SetFieldValue(Value, k, true, FBuffer);
      return;
    }
    SetNullFlag(false, k, FBuffer);
    std::memcpy(FBuffer + Slot.Offset, Value.pData(), static_cast<size_t>(Value.DataSize()));
  }
  void EndRow() override {
    FRows.FCurrentRecordBuffer = FBuffer;
    FRows.FEditRecordBuffer = nullptr;
    FRows.InternalPost(true);
    Check(FRows.FErrorCode, FRows.FErrorMessage);
  }

 private:
  TVDRLocalCursor& FRows;
  const std::vector<TVDRResultTable::append_slot>& FSlots;
  uint8_t* FBuffer;
};

}  // namespace

TVDRResultTable::TVDRResultTable(const std::string& SessionName, std::vector<vdr::ao_table::column> Definition)
    : FDefinition(std::move(Definition)) {
  for (const vdr::ao_table::column& column : FDefinition) FUnnamed.push_back(vdr::unnamed_column(column.Name));
  SetSessionName(SessionName);
  SetDatabaseName("TEMP");
  const std::string name = GetTemporaryName("TEMPORARY_TABLE_");
  vdr::define_columns(FDefinition, FAdvFieldDefs);
  for (int32_t i = 0; i < FAdvFieldDefs.GetCount(); ++i) {
    TVDRAdvFieldDef& def = FAdvFieldDefs.GetDef(i);
    if (def.FName.empty()) throw EVDRException(30499, "Missing field name. FieldNo=%d, table '%s'", i, name);
    AutoCorrectAdvFieldDef(def, kGuidFieldSize);
  }
  ConvertAdvFieldDefsToVDRFieldDefs(FAdvFieldDefs, *FVDRFieldDefs, *FVDRIndexDefs, true, *FVDRConstraintDefs);
  SetDBFlag(kTableFlag, true);
  try {
    auto rows = std::make_unique<TVDRLocalCursor>();
    rows->FSession = FDatabase->Handle();
    rows->FTableName = name;
    rows->FTemporary = true;
    rows->FDisableTempFiles = !FDatabase->Temporary() && FDatabase->DisableTempFiles();
    rows->CreateTable(*FVDRFieldDefs, *FVDRIndexDefs, *FVDRConstraintDefs);
    try {
      // A cursor in design mode drops its temporary table when it closes.
      rows->FIsDesignMode = true;
      rows->OpenTableByFieldDefs(*FVDRFieldDefs, *FVDRIndexDefs, *FVDRConstraintDefs);
      rows->InternalInitFieldDefs();
    } catch (...) {
      rows->FIsDesignMode = false;
      Quietly([&rows] { rows->DeleteTable(); });
      throw;
    }
    FStructureVersion = rows->FTableData->StructureVersion();
    FRows = std::move(rows);
  } catch (...) {
    SetDBFlag(kTableFlag, false);
    throw;
  }
}

TVDRResultTable::~TVDRResultTable() { Drop(); }

void TVDRResultTable::Drop() noexcept {
  FRows.reset();
  if (FParked) {
    TVDRDatabaseData& database = *FParked->FDatabaseData;
    vdr::lock_scope guard(database);
    FParked.reset();
  }
  Quietly([this] { SetDBFlag(kTableFlag, false); });
}

bool TVDRResultTable::MakeAppendSlots() {
  const TVDRFieldDefs& defs = Rows().FFieldDefs;
  if (!FAppendSlots.empty() && FAppendSlotsFrom.SharesAll(defs)) return FAppendBLOBs;
  FAppendSlots.clear();
  bool blobs = false;
  for (int32_t k = 0; k < defs.GetCount(); ++k) {
    const TVDRFieldDef& def = *defs.GetFieldDef(k);
    blobs = blobs || def.IsBLOB();
    FAppendSlots.push_back({def.FBaseFieldType, def.FMemoryOffset, def.IsBLOB() ? -1 : def.FMemoryDataSize});
  }
  FAppendSlotsFrom.Share(defs);
  FAppendBLOBs = blobs;
  return blobs;
}

void TVDRResultTable::Fill(TVDRAO& Result) {
  if (!MakeAppendSlots()) {
    vdr::copy_result_rows(Result, *KeptRecordAppender());
    return;
  }
  // Its table data lets go of the values such a record refers to.
  TVDRLocalCursor& rows = Rows();
  uint8_t* record = rows.AllocateRecordBuffer();
  const vdr::scope_exit freed([&] { rows.FreeRecordBuffer(record); });
  record_appender sink(rows, FAppendSlots, record);
  vdr::copy_result_rows(Result, sink);
}

std::unique_ptr<vdr::result_row_sink> TVDRResultTable::Appender() {
  if (MakeAppendSlots()) throw std::logic_error("a result table with BLOB columns appends through its cursor");
  return KeptRecordAppender();
}

std::unique_ptr<vdr::result_row_sink> TVDRResultTable::KeptRecordAppender() {
  TVDRLocalCursor& rows = Rows();
  // Each row clears what it uses of the record: one of the size the cursor
  // reads serves every statement.
  if (!FAppendRecord || FAppendRecordSize != rows.FRecordBufferSize) {
    FAppendRecord.reset(rows.AllocateRecordBuffer());
    FAppendRecordSize = rows.FRecordBufferSize;
  }
  return std::make_unique<record_appender>(rows, FAppendSlots, FAppendRecord.get());
}

TVDRLocalCursor& TVDRResultTable::Rows() const {
  if (!FRows) throw EVDRException(10315, "Nil pointer occured");
  return *FRows;
}

// The parked table has the result's columns in their order, no index and
// no cursor; the new names are unique.
void TVDRResultTable::TakeNames(const std::vector<vdr::field_rename>& Renames) {
  if (Renames.empty()) return;
  TVDRTableData& table = *FParked;
  vdr::lock_scope guard(*table.FDatabaseData);
  const TVDRFieldDefs& fields = table.FFieldManager->FFieldDefs;
  if (fields.GetCount() != static_cast<int32_t>(FDefinition.size())) throw EVDRException(10315, "Nil pointer occured");
  for (const vdr::field_rename& rename : Renames) {
    const std::string& name = FDefinition.at(static_cast<size_t>(rename.FieldNo)).Name;
    if (fields.GetFieldDef(rename.FieldNo)->FName != name) throw EVDRException(30343, "Field '%s' not found", name);
  }
  // Resume restarts the cursor, which takes the renamed definitions then.
  if (FRows) FRows->ReleaseFieldDefs();
  table.RenameFields(Renames);
  for (const vdr::field_rename& rename : Renames) FDefinition[static_cast<size_t>(rename.FieldNo)].Name = rename.Name;
  FStructureVersion = table.StructureVersion();
}

bool TVDRResultTable::Serves(const std::string& SessionName, const TVDRAO& Result) const {
  return FParked && SessionName == this->SessionName() && vdr::result_defined_as(Result, FDefinition);
}

bool TVDRResultTable::Fits(const std::string& SessionName, const TVDRAO& Result,
                           std::vector<vdr::field_rename>& Renames) const {
  return FParked && SessionName == this->SessionName() &&
         vdr::result_defined_as(Result, FDefinition, FUnnamed, Renames);
}

bool TVDRResultTable::Fits(const std::string& SessionName, const std::vector<vdr::ao_table::column>& Definition,
                           std::vector<vdr::field_rename>& Renames) const {
  Renames.clear();
  if (!FParked || SessionName != this->SessionName() || Definition.size() != FDefinition.size()) return false;
  for (size_t k = 0; k < Definition.size(); ++k) {
    const vdr::ao_table::column& column = Definition[k];
    const vdr::kept_column_fit fit =
        vdr::fit_kept_column(FDefinition[k], FUnnamed[k], column.Type, column.Size, column.Name);
    if (fit == vdr::kept_column_fit::none) return false;
    if (fit == vdr::kept_column_fit::renamed) Renames.push_back({static_cast<int32_t>(k), column.Name});
  }
  return true;
}

bool TVDRResultTable::Park() noexcept {
  TVDRTableData* table = FRows ? FRows->FTableData : nullptr;
  // Only the table as it was made serves again: an index made for a view
  // of it, or another cursor on it, would go along into the next result.
  if (table == nullptr || table->StructureVersion() != FStructureVersion || table->FCursorList.size() != 1 ||
      table->FIndexManager->FIndexDefs.GetCount() != 0) {
    Drop();
    return false;
  }
  if (!ReleaseAndEmpty(*table)) {
    Drop();
    return false;
  }
  return true;
}

// Mostly the cursor is plain: the table leaves the list and is emptied
// under one taking of the database's lock, not one per step. A cursor that
// carries more than a new one would is made again, outside the lock, as its
// closing may reach beyond this database.
bool TVDRResultTable::ReleaseAndEmpty(TVDRTableData& Table) noexcept {
  TVDRDatabaseData& database = *Table.FDatabaseData;
  try {
    {
      vdr::lock_scope guard(database);
      FParked = database.ReleaseTableData(&Table);
      if (!FParked) return false;
      if (FRows->Plain()) {
        FParked->EmptyTable(nullptr);
        return true;
      }
    }
    FRows->FIsDesignMode = false;
    FRows.reset();
    FParked->EmptyTable(nullptr);
  } catch (...) {
    return false;
  }
  return true;
}

bool TVDRResultTable::Resume(const std::vector<vdr::field_rename>& Renames) noexcept {
  if (!FParked || FDatabase == nullptr) {
    Drop();
    return false;
  }
  try {
    TakeNames(Renames);
  } catch (...) {
    Drop();
    return false;
  }
  return Resume();
}

bool TVDRResultTable::Resume() noexcept {
  if (!FParked || FDatabase == nullptr) {
    Drop();
    return false;
  }
  TVDRTableData* table = FParked.get();
  TVDRDatabaseData& database = *table->FDatabaseData;
  const bool restart = FRows && FRows->FSession == FDatabase->Handle() && FRows->FTableData == table;
  // Back in the list and restarted under one taking of the database's lock.
  std::optional<vdr::lock_scope<TVDRDatabaseData>> guard;
  if (restart) guard.emplace(database);
  if (!database.AdoptTableData(FParked)) {
    guard.reset();
    Drop();
    return false;
  }
  try {
    if (restart) {
      FRows->Restart();
      return true;
    }
    if (FRows) FRows->FIsDesignMode = false;
    FRows.reset();
    auto rows = std::make_unique<TVDRLocalCursor>();
    rows->FSession = FDatabase->Handle();
    rows->FTableName = table->FTableName;
    rows->FTemporary = true;
    rows->FDisableTempFiles = table->FDisableTempFiles;
    // As made: the table goes with the cursor unless it is parked again.
    rows->FIsDesignMode = true;
    FRows = std::move(rows);
    FRows->OpenTable(*table);
  } catch (...) {
    // Dropping the table ends its use of the database, which takes the
    // session's lock: never under the database's.
    guard.reset();
    // A cursor that did not reach the table leaves it in the list.
    if (!FRows || FRows->FTableData == nullptr) FParked = database.ReleaseTableData(table);
    Drop();
    return false;
  }
  return true;
}

namespace vdr {

kept_results::~kept_results() = default;

namespace {

// The most recently parked table that fits, out of the list and resumed;
// nullptr when none fits, or when the one that fits cannot serve (it is
// dropped then).
template <class Fits, class Resume>
std::unique_ptr<TVDRResultTable> take_fitting(std::vector<std::unique_ptr<TVDRResultTable>>& Tables, Fits&& Fitting,
                                              Resume&& Resumed) {
  const auto at = std::find_if(Tables.rbegin(), Tables.rend(), [&](const auto& Table) { return Fitting(*Table); });
  if (at == Tables.rend()) return nullptr;
  std::unique_ptr<TVDRResultTable> table = std::move(*at);
  Tables.erase(std::next(at).base());
  if (!Resumed(*table)) return nullptr;
  return table;
}

}  // namespace

std::unique_ptr<TVDRResultTable> kept_results::Take(const std::string& SessionName, const TVDRAO& Result) {
  // Mostly the statement before again: a table made for the very names
  // serves before the result's definition is made to compare.
  if (auto table = take_fitting(
          FTables, [&](const TVDRResultTable& Kept) { return Kept.Serves(SessionName, Result); },
          [](TVDRResultTable& Kept) { return Kept.Resume(); }))
    return table;
  // Then one whose unnamed computed columns only take the result's names;
  // the result's definition, repeated names made unique, only after that.
  std::vector<field_rename> renames;
  const auto resume = [&](TVDRResultTable& Kept) { return Kept.Resume(renames); };
  if (auto table = take_fitting(
          FTables, [&](const TVDRResultTable& Kept) { return Kept.Fits(SessionName, Result, renames); }, resume))
    return table;
  std::vector<ao_table::column> definition = result_definition(Result);
  if (auto table = take_fitting(
          FTables, [&](const TVDRResultTable& Kept) { return Kept.Fits(SessionName, definition, renames); }, resume))
    return table;
  return std::make_unique<TVDRResultTable>(SessionName, std::move(definition));
}

void kept_results::Park(std::unique_ptr<TVDRResultTable> Table) {
  if (!Table || !Table->Park()) return;
  if (FTables.size() >= kKept) FTables.erase(FTables.begin());
  FTables.push_back(std::move(Table));
}

}  // namespace vdr
