#pragma once
// The process's temporary database "TEMP": results and other short-lived
// tables that are written once and then read. Every session has id 0.

#include <cstdint>
#include <memory>

#include "engine/storage/database/VDRDatabaseData.h"

class TVDRTemporaryDatabaseData final : public TVDRDatabaseData {
 public:
  TVDRTemporaryDatabaseData();
  ~TVDRTemporaryDatabaseData() override;

  void ConnectSession(TVDRBaseSession& Session) override;
  std::unique_ptr<TVDRTableData> CreateTableData(TVDRCursor& Cursor) override;
  int32_t GetNewObjectId() override;

  int32_t FLastObjectID = 0;
  // Bytes of records and of index pages each table keeps in memory before it
  // spills; negative takes a tenth of the free memory when a table is made.
  int64_t FMemoryShare = -1;
};
