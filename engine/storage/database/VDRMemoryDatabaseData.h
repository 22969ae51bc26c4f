#pragma once
// The process's in-memory database "MEMORY": every session has id 0, every
// table is a memory table.

#include <cstdint>
#include <memory>

#include "engine/storage/database/VDRDatabaseData.h"

class TVDRMemoryDatabaseData : public TVDRDatabaseData {
 public:
  TVDRMemoryDatabaseData();
  ~TVDRMemoryDatabaseData() override;

  void ConnectSession(TVDRBaseSession& Session) override;
  std::unique_ptr<TVDRTableData> CreateTableData(TVDRCursor& Cursor) override;
  int32_t GetNewObjectId() override;

  int32_t FLastObjectID = 0;
};
