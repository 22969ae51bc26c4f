/*
 * Connects sessions under id 0, makes tables with the memory share set at that moment, and numbers
 * objects from a counter kept only in this instance.
 */
#include "engine/storage/database/VDRTemporaryDatabaseData.h"

#include "engine/storage/database/VDRBaseSession.h"
#include "engine/storage/tables/VDRCursor.h"
#include "engine/storage/tables/VDRTemporaryTableData.h"

namespace {
constexpr int32_t kAllocRecordsBy = 1000;
constexpr int32_t kRecordsPerPage = 10;
}  // namespace

TVDRTemporaryDatabaseData::TVDRTemporaryDatabaseData() { FDatabaseName = "TEMP"; }

// Tables were created with a pointer to this database, so they go while its members still exist.
TVDRTemporaryDatabaseData::~TVDRTemporaryDatabaseData() { FTableDataList.clear(); }

void TVDRTemporaryDatabaseData::ConnectSession(TVDRBaseSession& Session) {
  Session.FSessionID = 0;
  TVDRDatabaseData::ConnectSession(Session);
}

std::unique_ptr<TVDRTableData> TVDRTemporaryDatabaseData::CreateTableData(TVDRCursor& Cursor) {
  return std::make_unique<TVDRTemporaryTableData>(this, Cursor.FTableName, kAllocRecordsBy, kRecordsPerPage,
                                                  FMemoryShare);
}

int32_t TVDRTemporaryDatabaseData::GetNewObjectId() {
  // The increment and the read of its result stay one step: after 7, two callers get 8 and 9.
  vdr::lock_scope guard(*this);
  return ++FLastObjectID;
}
