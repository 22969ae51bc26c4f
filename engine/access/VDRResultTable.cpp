#include "engine/access/VDRResultTable.h"

#include "engine/access/VDREngineError.h"
#include "engine/access/VDRLocalEngine.h"
#include "engine/access/VDRLocalSession.h"
#include "engine/access/VDRMain.h"
#include "engine/access/VDRSQLTables.h"
#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/sql/ops/VDRAO.h"
#include "engine/storage/tables/VDRSchema.h"

namespace {

// The database stays connected while the table exists.
constexpr int kTableFlag = 3;

// Each row is made in one record buffer and appended from there.
class record_appender final : public vdr::result_row_sink {
 public:
  explicit record_appender(TVDRLocalCursor& Rows) : FRows(Rows), FBuffer(Rows.AllocateRecordBuffer()) {}
  ~record_appender() override {
    FRows.FCurrentRecordBuffer = nullptr;
    FRows.FreeRecordBuffer(FBuffer);
  }
  record_appender(const record_appender&) = delete;
  record_appender& operator=(const record_appender&) = delete;

  void BeginRow() override {
    FRows.InternalInitRecord(FBuffer, true);
    FRows.FCurrentRecordBuffer = FBuffer;
  }
  void SetValue(int32_t k, const TVDRVariant& Value) override { FRows.SetFieldValue(Value, k, true, FBuffer); }
  void EndRow() override {
    FRows.FCurrentRecordBuffer = FBuffer;
    FRows.FEditRecordBuffer = nullptr;
    FRows.InternalPost(true);
    Check(FRows.FErrorCode, FRows.FErrorMessage);
  }

 private:
  TVDRLocalCursor& FRows;
  uint8_t* FBuffer;
};

}  // namespace

TVDRResultTable::TVDRResultTable(const std::string& SessionName, const TVDRAO& Result) {
  SetSessionName(SessionName);
  SetDatabaseName("TEMP");
  const std::string name = GetTemporaryName("TEMPORARY_TABLE_");
  vdr::define_result_fields(Result, FAdvFieldDefs);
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
    FRows = std::move(rows);
  } catch (...) {
    SetDBFlag(kTableFlag, false);
    throw;
  }
}

TVDRResultTable::~TVDRResultTable() { Drop(); }

void TVDRResultTable::Drop() noexcept {
  FRows.reset();
  Quietly([this] { SetDBFlag(kTableFlag, false); });
}

void TVDRResultTable::Fill(TVDRAO& Result) {
  record_appender sink(*FRows);
  vdr::copy_result_rows(Result, sink);
}

TVDRCursor& TVDRResultTable::Rows() const {
  if (!FRows) throw EVDRException(10315, "Nil pointer occured");
  return *FRows;
}
