#include "access/VDRLocalSQLProcessor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "access/VDRTable.h"
#include "foundation/VDRArrays.h"
#include "foundation/VDRVariant.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"

namespace {

bool sized_type(TVDRAdvancedFieldType Type) {
  switch (Type) {
    case aftChar:
    case aftString:
    case aftWideChar:
    case aftWideString:
    case aftGuid:
    case aftBytes:
    case aftVarBytes: return true;
    default: return false;
  }
}

// Result columns under their shown names; a name met before gets "_1",
// "_2", ... so that the table can hold them all.
std::vector<std::string> column_names(TVDRAO& Root, const vdr::ao_table& Rows) {
  std::vector<std::string> names = Root.ResultColumnNames();
  if (static_cast<int32_t>(names.size()) != Rows.FieldCount()) {
    names.clear();
    for (int32_t k = 0; k < Rows.FieldCount(); ++k) names.push_back(Rows.Field(k).Name);
  }
  for (size_t k = 1; k < names.size(); ++k) {
    const auto taken = [&](const std::string& name) {
      return std::any_of(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(k),
                         [&](const std::string& other) { return SameText(other, name); });
    };
    const std::string base = names[k];
    for (int n = 1; taken(names[k]); ++n) names[k] = base + "_" + std::to_string(n);
  }
  return names;
}

}  // namespace

TVDRLocalSQLProcessor::TVDRLocalSQLProcessor(TVDRDataSet& Query)
    : vdr::query_tables(Query), TVDRSQLProcessor(Tables), FQuery(Query) {}

TVDRLocalSQLProcessor::~TVDRLocalSQLProcessor() { DropResultTable(); }

void TVDRLocalSQLProcessor::DropResultTable() {
  if (!FResultTable) return;
  try {
    FResultTable->DeleteTable();
  } catch (const std::exception&) {
    // A temporary table that cannot be deleted goes with the process.
  }
  FResultTable.reset();
}

TVDRCursor* TVDRLocalSQLProcessor::OpenQuery() {
  DropResultTable();
  TVDRAO* root = TVDRSQLProcessor::OpenQuery();
  if (root == nullptr) return nullptr;
  TVDRTable& table = root->FIsAOTable ? ShowLive(*root) : CopyToTemporaryTable(*root);
  TVDRCursor* cursor = table.Handle();
  cursor->InternalFirst();
  cursor->FReadOnly = ReadOnly();
  return cursor;
}

TVDRTable& TVDRLocalSQLProcessor::ShowLive(TVDRAO& Root) {
  TVDRTable& table = Tables.Component(*Root.ResultDataset());
  TStringList fields, aliases;
  for (const int32_t no : Root.ResultFieldsOrder()) {
    const TVDRFieldLink& link = Root.Link(no);
    fields.Add(link.FieldName);
    aliases.Add(SameText(link.DisplayName, link.FieldName) ? std::string() : link.DisplayName);
  }
  if (fields.Count() > 0) table.ApplyProjection(fields, aliases);
  return table;
}

TVDRTable& TVDRLocalSQLProcessor::CopyToTemporaryTable(TVDRAO& Root) {
  vdr::ao_table& rows = *Root.ResultDataset();
  auto table = std::make_unique<TVDRTable>();
  table->SetSessionName(FQuery.SessionName());
  table->SetTemporary(true);
  table->SetTableName(GetTemporaryName("TEMPORARY_TABLE_"));
  const std::vector<std::string> names = column_names(Root, rows);
  for (int32_t k = 0; k < rows.FieldCount(); ++k) {
    const vdr::ao_table::column column = rows.Field(k);
    TVDRAdvancedFieldType type = column.Type == aftUnknown ? aftString : column.Type;
    if (type == aftAutoInc) type = aftInteger;
    const int32_t size = sized_type(type) ? std::max(column.Size, 1) : column.Size;
    table->AdvFieldDefs().Add(names[static_cast<size_t>(k)], type, size, false);
  }
  table->CreateTable();
  FResultTable = std::move(table);
  TVDRTable& result = *FResultTable;
  result.Open();
  TVDRVariant value(bftUnknown);
  for (rows.First(); !rows.Eof(); rows.Next()) {
    result.Append();
    for (int32_t k = 0; k < rows.FieldCount(); ++k) {
      rows.GetFieldValue(k, value);
      if (!value.IsNull()) result.SetFieldValue(value, k, true);
    }
    result.Post();
  }
  return result;
}
