/*
 * Runs a query's statements and turns the root of the last one into a cursor. A root that is a
 * stored table is shown live through a projection. The rows of any other root are appended to a
 * result table while it runs or copied there afterwards, and BLOB columns call for a temporary
 * table component instead. DropResultTable ends the previous result, so a result table's cursor
 * must not be used after the next OpenQuery or Release.
 */
#include "engine/access/VDRLocalSQLProcessor.h"

#include "engine/access/VDRLocalEngine.h"
#include "engine/access/VDRResultTable.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRArrays.h"
#include "engine/storage/tables/VDRCursor.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

TVDRLocalSQLProcessor::TVDRLocalSQLProcessor(TVDRDataSet& Query, vdr::kept_results* Kept)
    : vdr::query_tables(Query), TVDRSQLProcessor(Tables, this), FQuery(Query), FKept(Kept) {}

TVDRLocalSQLProcessor::~TVDRLocalSQLProcessor() { DropResultTable(); }

void TVDRLocalSQLProcessor::Release() noexcept {
  DropResultTable();
  ClearQueries();
}

void TVDRLocalSQLProcessor::DropResultTable() {
  // The sink appends to FSentRows, so it goes first.
  FSentSink.reset();
  FSentRows.reset();
  if (FKept != nullptr) FKept->Park(std::move(FResultRows));
  FResultRows.reset();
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
  TVDRAO* root = nullptr;
  try {
    root = TVDRSQLProcessor::OpenQuery();
  } catch (...) {
    // Rows sent so far belong to no result: the table is not kept.
    FSentSink.reset();
    FSentRows.reset();
    throw;
  }
  if (root == nullptr) return nullptr;
  TVDRCursor& cursor = root->FIsAOTable ? ShowLive(*root) : CopyToTemporaryTable(*root);
  cursor.InternalFirst();
  // Read-only adds up: a cursor that is already read-only stays so even when the statement would
  // allow edits.
  cursor.FReadOnly = cursor.FReadOnly || ReadOnly();
  return &cursor;
}

TVDRCursor& TVDRLocalSQLProcessor::ShowLive(TVDRAO& Root) {
  TVDRTable& table = Tables.Component(*Root.ResultDataset());
  TStringList fields, aliases;
  for (const int32_t no : Root.ResultFieldsOrder()) {
    const TVDRFieldLink& link = Root.Link(no);
    fields.Add(link.FieldName);
    // An empty alias stands for no renaming: a column NAME shown as "Name" gets one, shown as
    // "Title" it gets "Title".
    aliases.Add(SameText(link.DisplayName, link.FieldName) ? std::string() : link.DisplayName);
  }
  if (fields.Count() > 0) table.ApplyProjection(fields, aliases);
  return *table.Handle();
}

std::unique_ptr<TVDRResultTable> TVDRLocalSQLProcessor::NewResultRows(const TVDRAO& Root) {
  return FKept != nullptr ? FKept->Take(FQuery.SessionName(), Root)
                          : std::make_unique<TVDRResultTable>(FQuery.SessionName(), vdr::result_definition(Root));
}

vdr::result_row_sink* TVDRLocalSQLProcessor::RowSinkFor(const TVDRAO& Root) {
  if (vdr::result_has_blob_columns(Root)) return nullptr;
  // Of a text's statements only the last one's rows are shown.
  FSentSink.reset();
  FSentRows = NewResultRows(Root);
  FSentSink = FSentRows->Appender();
  return FSentSink.get();
}

TVDRCursor& TVDRLocalSQLProcessor::CopyToTemporaryTable(TVDRAO& Root) {
  FSentSink.reset();
  if (Root.SentRows()) {
    // The root has already appended its rows while running, so the table changes owner and nothing
    // is copied.
    FResultRows = std::move(FSentRows);
    return FResultRows->Rows();
  }
  FSentRows.reset();
  if (!vdr::result_has_blob_columns(Root)) {
    // Kept only once filled: a value that cannot be stored takes the table with it.
    auto rows = NewResultRows(Root);
    rows->Fill(Root);
    FResultRows = std::move(rows);
    return FResultRows->Rows();
  }
  auto table = std::make_unique<TVDRTable>();
  table->SetSessionName(FQuery.SessionName());
  table->SetTemporary(true);
  table->SetTableName(GetTemporaryName("TEMPORARY_TABLE_"));
  vdr::define_result_table(Root, *table);
  table->CreateTable();
  // Handed to the member before filling, so that DropResultTable still deletes the created table
  // when the fill throws.
  FResultTable = std::move(table);
  vdr::fill_result_table(Root, *FResultTable);
  return *FResultTable->Handle();
}
