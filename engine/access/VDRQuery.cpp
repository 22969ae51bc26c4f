#include "engine/access/VDRQuery.h"

#include <memory>
#include <utility>

#include "engine/access/VDRLocalSQLProcessor.h"
#include "engine/access/VDRResultTable.h"
#include "engine/foundation/VDRCollation.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRTypes.h"
#include "engine/foundation/VDRVariant.h"
#include "engine/storage/tables/VDRCursor.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Strings.h"

namespace {

// A string literal of a lone colon is no parameter.
constexpr const char* kColonLiteral = "\":\"";
constexpr const char* kCutColon = "\"<cut colon>\"";

std::string replace_all(std::string Text, const std::string& From, const std::string& To) {
  for (size_t at = Text.find(From); at != std::string::npos; at = Text.find(From, at + To.size()))
    Text.replace(at, From.size(), To);
  return Text;
}

// A parameter as the engine value of its data type.
void assign_engine_value(const TParam& Param, TVDRVariant& Value) {
  if (Param.DataType() == ftUnknown) return;
  Value.SetNull(AdvancedFieldTypeToBaseFieldType(FieldTypeToVDRAdvFieldType(Param.DataType())));
  if (Param.IsNull()) return;
  switch (Param.DataType()) {
    case ftTime: Value.SetAsTTime(Param.AsDateTime()); break;
    case ftBlob:
    case ftGraphic: {
      // No bytes stay a null value, as an empty BLOB is stored. The bytes
      // are shared, not copied, by the lexer's token, the statement's value
      // and the row it posts: nobody changes them, and a large BLOB copied
      // at each of those steps cost more than writing it.
      std::shared_ptr<const TVariant::Bytes> bytes = Param.SharedBlob();
      if (!bytes) bytes = std::make_shared<const TVariant::Bytes>(Param.AsBlob());
      if (!bytes->empty()) Value.ShareData(bytes, bytes->data(), static_cast<int32_t>(bytes->size()), bftBlob);
      break;
    }
    case ftMemo:
    case ftFmtMemo: {
      Value.SetNull(bftVarchar);
      Value.SetAsAnsiString(rtl::utf8_to_cp1252(Param.AsString()));
      break;
    }
    case ftWideMemo: {
      Value.SetNull(bftWideVarchar);
      Value.SetAsWideString(Utf8ToWide(Param.AsString()));
      break;
    }
    default: Value.SetAsVariant(Param.Value());
  }
}

}  // namespace

// ---------------------------------------------------------------- data link

TDataSet* TVDRQueryDataLink::GetDetailDataSet() const { return &FQuery; }

void TVDRQueryDataLink::ActiveChanged() {
  if (FQuery.Active()) FQuery.RefreshParams();
}

void TVDRQueryDataLink::CheckBrowseMode() {
  if (FQuery.Active()) FQuery.CheckBrowseMode();
}

void TVDRQueryDataLink::RecordChanged(TField* Field) {
  if (Field == nullptr && FQuery.Active()) FQuery.RefreshParams();
}

// ---------------------------------------------------------------- query

TVDRQuery::TVDRQuery() : FKeptResults(std::make_unique<vdr::kept_results>()) {
  FSQL.OnChange = [this] { QueryChanged(); };
}

TVDRQuery::~TVDRQuery() {
  FSQL.OnChange = nullptr;
  // Each step on its own: the statement is let go even when closing failed.
  Quietly([this] { Close(); });
  Quietly([this] { UnPrepare(); });
}

void TVDRQuery::SetSQL(const TStrings& Value) {
  if (SQLText() == Value.Text()) return;
  Disconnect();
  FSQL.BeginUpdate();
  FSQL.Assign(Value);
  FSQL.EndUpdate();
}

// The text is joined once per change of the lines, not again for each use;
// the stamp also tells a change made within an update, before OnChange.
const std::string& TVDRQuery::SQLText() {
  if (FSQLTextStamp != FSQL.ChangeStamp()) {
    FSQL.WriteText(FSQLText);
    FSQLTextStamp = FSQL.ChangeStamp();
  }
  return FSQLText;
}

void TVDRQuery::QueryChanged() {
  Disconnect();
  const std::string& text = SQLText();
  if (FParamCheck && text.find(':') != std::string::npos) {
    TParams fresh;
    FText = replace_all(fresh.ParseSQL(replace_all(text, kColonLiteral, kCutColon), true), kCutColon, kColonLiteral);
    // Moved, not copied: the old list goes, and a BLOB parameter's bytes
    // are large.
    fresh.AssignValues(std::move(FParams));
    FParams = std::move(fresh);
  } else {
    // Most statements carry their values as literals: without a colon there
    // is no parameter to find, and the text stays as written.
    if (FParamCheck) FParams.Clear();
    FText = text;
  }
  DataEvent(dePropertyChange, 0);
}

void TVDRQuery::SetDataSource(TDataSource* Value) {
  if (IsLinkedTo(Value)) DatabaseError(db::msg::kCircularDataLink, this);
  FDataLink.SetDataSource(Value);
}

void TVDRQuery::GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields) {
  MasterFields.clear();
  DetailFields.clear();
  TDataSet* master = DataSource() != nullptr ? DataSource()->DataSet() : nullptr;
  if (master == nullptr) return;
  for (const TParam& param : FParams) {
    TField* field = master->FindField(param.Name());
    if (field == nullptr) continue;
    MasterFields.push_back(field);
    if (TField* own = FindField(param.Name())) DetailFields.push_back(own);
  }
}

// ---------------------------------------------------------------- preparation

void TVDRQuery::SetPrepared(bool Value) {
  if (Handle() != nullptr && Value) throw EVDRException(30141, "Cannot perform this operation on an open dataset");
  // The processor owns the result cursor: the dataset lets go of it first.
  if (Handle() != nullptr) Close();
  if (Value == FPrepared) return;
  if (Value) {
    FRowsAffected = -1;
    FCheckRowsAffected = true;
    const std::string& text = SQLText();
    if (text.size() < 2) throw EVDRException(30142, "No SQL statement available");
    if (!FStmtHandle) FStmtHandle = std::make_unique<TVDRLocalSQLProcessor>(*this, FKeptResults.get());
    FStmtHandle->RequestLive = FRequestLive;
    FStmtHandle->InMemory = InMemory();
    FStmtHandle->PrepareStatement(text);
  } else {
    if (FCheckRowsAffected) FRowsAffected = static_cast<int32_t>(FStmtHandle->RowsAffected());
    FStmtHandle->Release();
  }
  FPrepared = Value;
}

void TVDRQuery::Prepare() {
  SetDBFlag(1, true);
  try {
    SetPrepared(true);
  } catch (...) {
    SetDBFlag(1, false);
    throw;
  }
}

void TVDRQuery::UnPrepare() {
  SetPrepared(false);
  SetDBFlag(1, false);
}

void TVDRQuery::SetDBFlag(int Flag, bool Value) {
  // The statement goes with the last use of the database.
  if (!Value && DBFlag(Flag) && (DBFlags() & ~(1u << Flag)) == 0) SetPrepared(false);
  TVDRDataSet::SetDBFlag(Flag, Value);
}

int32_t TVDRQuery::RowsAffected() const {
  if (FPrepared && FCheckRowsAffected) return static_cast<int32_t>(FStmtHandle->RowsAffected());
  return FRowsAffected;
}

void TVDRQuery::Disconnect() {
  Close();
  UnPrepare();
}

// ---------------------------------------------------------------- running

void TVDRQuery::ExecSQL() {
  CheckInactive();
  SetDBFlag(2, true);
  try {
    CreateCursor(false);
  } catch (...) {
    SetDBFlag(2, false);
    throw;
  }
  SetDBFlag(2, false);
}

std::unique_ptr<TVDRCursor> TVDRQuery::CreateHandle() {
  if (FExternalHandle != nullptr) return nullptr;
  TVDRDatabase& database = *Database();
  const bool silent = database.SilentMode();
  database.SetSilentMode(true);
  try {
    TVDRCursor* cursor = CreateCursor(true);
    if (cursor != nullptr) {
      // The dataset copies and checks a projection's fields; a result
      // table's own it takes as they are.
      cursor->FSettingProjection = !FStmtHandle->ShowsResultTable();
      FExternalHandle = cursor;
      SetReadOnly(cursor->FReadOnly || database.ReadOnly());
    }
  } catch (...) {
    database.SetSilentMode(silent);
    throw;
  }
  database.SetSilentMode(silent);
  return nullptr;
}

TVDRCursor* TVDRQuery::CreateCursor(bool GenHandle) {
  if (FSQL.Count() == 0) throw EVDRException(20034, "No SQL statement available");
  SetPrepared(true);
  if (DataSource() != nullptr) SetParamsFromCursor();
  return GetQueryCursor(GenHandle);
}

TVDRCursor* TVDRQuery::GetQueryCursor(bool GenHandle) {
  TVDRSQLParams& params = FStmtHandle->SQLParams();
  params.Clear();
  for (const TParam& param : FParams) {
    TVDRSQLParam& value = params.AddCreated();
    value.Name = param.Name();
    assign_engine_value(param, value);
  }
  TVDRCursor* cursor = FStmtHandle->OpenQuery();
  FCheckRowsAffected = cursor == nullptr;
  return GenHandle ? cursor : nullptr;
}

void TVDRQuery::SetParamsFromCursor() {
  TDataSet* master = DataSource()->DataSet();
  if (master == nullptr) return;
  for (TParam& param : FParams) {
    if (param.Bound()) continue;
    const TField& field = master->FieldByName(param.Name());
    param.SetDataType(field.DataType());
    param.SetValue(field.Value());
    if (param.IsNull()) param.SetDataType(ftInteger);
    param.SetBound(false);
  }
}

void TVDRQuery::RefreshParams() {
  DisableControls();
  try {
    TDataSet* master = DataSource() != nullptr ? DataSource()->DataSet() : nullptr;
    if (master != nullptr && master->Active() && master->State() != dsSetKey) {
      Close();
      Open();
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

// A result copied for the query is the query's own: no other component
// reaches its rows.
bool TVDRQuery::RowsStayAsRead() const { return FPrepared && FStmtHandle->ShowsResultTable(); }

void TVDRQuery::InternalRefresh() {
  if (!ReadOnly()) {
    TVDRDataSet::InternalRefresh();
    return;
  }
  Close();
  Open();
}
