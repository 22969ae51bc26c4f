#include "engine/storage/database/VDRDatabaseData.h"

#include <algorithm>

#include "engine/storage/database/VDRBaseSession.h"
#include "engine/storage/pages/VDRPageTransactions.h"
#include "engine/storage/tables/VDRCursor.h"
#include "engine/storage/tables/VDRTableData.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

TVDRDatabaseData::~TVDRDatabaseData() {
  while (!FTableDataList.empty()) FTableDataList.erase(FTableDataList.begin());
}

void TVDRDatabaseData::ConnectSession(TVDRBaseSession& Session) {
  vdr::lock_scope guard(*this);
  FSessionList.push_back(&Session);
  Session.FSessionID = 0;
}

void TVDRDatabaseData::DisconnectSession(TVDRBaseSession& Session) {
  vdr::lock_scope guard(*this);
  std::erase(FSessionList, &Session);
}

bool TVDRDatabaseData::FreeIfNoSessionsConnected() {
  vdr::lock_scope guard(*this);
  return FSessionList.empty();
}

std::unique_ptr<TVDRTableData> TVDRDatabaseData::ReleaseTableData(TVDRTableData* TableData) {
  vdr::lock_scope guard(*this);
  const auto at = std::find_if(FTableDataList.begin(), FTableDataList.end(),
                               [TableData](const auto& table) { return table.get() == TableData; });
  if (at == FTableDataList.end()) return nullptr;
  std::unique_ptr<TVDRTableData> released = std::move(*at);
  FTableDataList.erase(at);
  return released;
}

bool TVDRDatabaseData::AdoptTableData(std::unique_ptr<TVDRTableData>& TableData) {
  vdr::lock_scope guard(*this);
  for (const auto& table : FTableDataList)
    if (vdr::same_name(table->FTableName, TableData->FTableName)) return false;
  // Back under a name: no stamp taken of the table that had it before may match.
  TableData->ContentChanged();
  FTableDataList.push_back(std::move(TableData));
  return true;
}

void TVDRDatabaseData::GetTablesList(TStrings& List) {
  vdr::lock_scope guard(*this);
  for (const auto& table : FTableDataList) List.Add(table->FTableName);
}

TVDRTableData* TVDRDatabaseData::FindTableData(const TVDRCursor& Cursor) {
  vdr::lock_scope guard(*this);
  // A name is mostly spelt as its table was made: the same bytes are looked
  // for first, at less cost than comparing each name of a long list (a new
  // company's) without regard to case. One table data stands for all
  // spellings of a name, so that the first pass finds the one the second would.
  for (const auto& table : FTableDataList)
    if (table->FTableName == Cursor.FTableName) return table.get();
  for (const auto& table : FTableDataList)
    if (vdr::same_name(table->FTableName, Cursor.FTableName)) return table.get();
  return nullptr;
}

TVDRTableData* TVDRDatabaseData::FindTableDataAgain(const TVDRCursor& Cursor, const TVDRTableData* Last) {
  vdr::lock_scope guard(*this);
  const auto last = std::find_if(FTableDataList.begin(), FTableDataList.end(),
                                 [Last](const auto& Table) { return Table.get() == Last; });
  // A table data made since may have taken a freed one's address, or the
  // table a new name: the name decides, mostly spelt as the cursor spells it.
  if (last != FTableDataList.end() && ((*last)->FTableName == Cursor.FTableName ||
                                       vdr::same_name((*last)->FTableName, Cursor.FTableName)))
    return last->get();
  return FindTableData(Cursor);
}

void TVDRDatabaseData::CloseOpenCursors() {
  vdr::lock_scope guard(*this);
  // Closing a cursor may free its table data: the list is taken first.
  std::vector<TVDRCursor*> open;
  for (const auto& table : FTableDataList) open.insert(open.end(), table->FCursorList.begin(), table->FCursorList.end());
  for (TVDRCursor* cursor : open) {
    try {
      cursor->CloseTable();
    } catch (...) {
      // The file closes whatever a table answers.
    }
  }
}

TVDRTableData* TVDRDatabaseData::FindOrCreateTableData(TVDRCursor& Cursor) {
  vdr::lock_scope guard(*this);
  if (TVDRTableData* found = FindTableData(Cursor)) return found;
  FTableDataList.push_back(CreateTableData(Cursor));
  return FTableDataList.back().get();
}

void TVDRDatabaseData::Commit(int32_t SessionID, bool) {
  vdr::lock_scope guard(*this);
  if (FPageManager != nullptr) FPageManager->ApplyChanges(SessionID);
}

void TVDRDatabaseData::Rollback(int32_t SessionID) {
  vdr::lock_scope guard(*this);
  if (FPageManager != nullptr) FPageManager->CancelChanges(SessionID);
  for (const auto& table : FTableDataList) table->Rollback(SessionID);
}

uint64_t TVDRDatabaseData::TableChangeStamp(const std::string& TableName) {
  vdr::lock_scope guard(*this);
  for (const auto& table : FTableDataList)
    if (vdr::same_name(table->FTableName, TableName)) return table->ChangeStamp();
  return 0;
}

bool TVDRDatabaseData::TableExists(const std::string& TableName) {
  vdr::lock_scope guard(*this);
  TStringList names;
  GetTablesList(names);
  for (int i = 0; i < names.Count(); ++i)
    if (AnsiSameText(names[i], TableName)) return true;
  return false;
}

void TVDRDatabaseData::FreeTableData(TVDRTableData* TableData) {
  vdr::lock_scope guard(*this);
  std::erase_if(FTableDataList, [TableData](const auto& table) { return table.get() == TableData; });
}
