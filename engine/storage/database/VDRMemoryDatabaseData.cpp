/*
 * Supplies an in-memory database's session id, table objects and object ids, the last from a
 * counter that starts anew with each instance.
 */
#include "engine/storage/database/VDRMemoryDatabaseData.h"

#include "engine/storage/database/VDRBaseSession.h"
#include "engine/storage/tables/VDRCursor.h"
#include "engine/storage/tables/VDRMemoryTableData.h"

namespace {
constexpr int32_t kMemoryAllocRecordsBy = 1000;
}

TVDRMemoryDatabaseData::TVDRMemoryDatabaseData() { FDatabaseName = "MEMORY"; }

// Runs until the list is empty, so each FreeTableData call must take its table out of it.
TVDRMemoryDatabaseData::~TVDRMemoryDatabaseData() {
  while (!FTableDataList.empty()) FreeTableData(FTableDataList.back().get());
}

void TVDRMemoryDatabaseData::ConnectSession(TVDRBaseSession& Session) {
  Session.FSessionID = 0;
  TVDRDatabaseData::ConnectSession(Session);
}

std::unique_ptr<TVDRTableData> TVDRMemoryDatabaseData::CreateTableData(TVDRCursor& Cursor) {
  return std::make_unique<TVDRMemoryTableData>(this, Cursor.FTableName, kMemoryAllocRecordsBy);
}

int32_t TVDRMemoryDatabaseData::GetNewObjectId() {
  // Two threads counting at once could otherwise get the same id; the first id is 1.
  vdr::lock_scope<TVDRDatabaseData> guard(*this);
  return ++FLastObjectID;
}
