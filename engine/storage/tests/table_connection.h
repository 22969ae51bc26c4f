#pragma once
// One process's view of a database file for the tests that play two
// processes: its own database data and session, and where a table is
// named, an open cursor on it.

#include <memory>
#include <string>

#include "engine/storage/database/VDRDiskDatabaseData.h"
#include "engine/storage/tables/VDRDiskTableData.h"
#include "engine/storage/testing/FaultEnv.h"
#include "engine/storage/tests/db_cursor.h"

namespace {

struct file_connection {
  file_connection(const std::string& Path, bool MultiUser) : db(env) {
    db.FDatabaseName = Path;
    session.FMultiUser = MultiUser;
    db.ConnectSession(session);
  }
  ~file_connection() { db.DisconnectSession(session); }
  file_connection(const file_connection&) = delete;
  file_connection& operator=(const file_connection&) = delete;

  storage_test::fault_env env;
  TVDRDiskDatabaseData db;
  test_engine::Session session;
};

// The cursor goes before the session is disconnected: members of the
// derived part are destroyed first.
struct table_connection : file_connection {
  table_connection(const std::string& Path, const std::string& TableName, bool MultiUser)
      : file_connection(Path, MultiUser), cursor(std::make_unique<db_cursor>(db, session, TableName)) {
    cursor->Open();
  }

  TVDRDiskTableData& disk() const { return static_cast<TVDRDiskTableData&>(*cursor->FTableData); }

  std::unique_ptr<db_cursor> cursor;
};

}  // namespace
