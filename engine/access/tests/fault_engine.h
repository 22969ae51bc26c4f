#pragma once
// The disk engine of the components' database files on a fault
// environment, for the tests that make I/O fail under a component.

#include "engine/access/VDRLocalSession.h"
#include "engine/access/VDRSession.h"
#include "engine/storage/database/VDRDatabaseData.h"
#include "engine/storage/testing/FaultEnv.h"

// Puts the disk engine on env in place of the real one for a test.
class fault_engine_scope {
 public:
  explicit fault_engine_scope(storage_test::fault_env& env)
      : saved_(vdr::database_data_engines().create_file), saved_env_(vdr::database_data_engines().file_env) {
    vdr::database_data_engines().create_file = [&env](const TVDRLocalSession& session) {
      return vdr::file_database_data(session, env);
    };
    vdr::database_data_engines().file_env = &env;
  }
  ~fault_engine_scope() {
    vdr::database_data_engines().create_file = saved_;
    vdr::database_data_engines().file_env = saved_env_;
  }
  fault_engine_scope(const fault_engine_scope&) = delete;
  fault_engine_scope& operator=(const fault_engine_scope&) = delete;

 private:
  decltype(vdr::database_data_engines().create_file) saved_;
  vdr::storage_env* saved_env_;
};

