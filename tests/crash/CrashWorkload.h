#pragma once
// A workload of small transactions on a database file through the table
// and database components (inserts, updates, deletes, BLOB writes, table
// and index DDL), a model of what each acknowledged step leaves stored, and
// the check that a database holds exactly one model state.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/VDRStorageEnv.h"

class TVDRDatabase;
class TVDRDatabaseData;
class TVDRLocalSession;
class TVDRTable;

namespace crash {

struct row {
  int32_t nr = 0;
  std::string name;
  double preis = 0;
  std::optional<std::string> bild;  // BLOB bytes; none = null
  bool operator==(const row&) const = default;
};

struct table_model {
  std::vector<std::string> indexes;  // names, each of a known index below
  std::map<int32_t, row> rows;
  bool operator==(const table_model&) const = default;
};

using db_model = std::map<std::string, table_model>;

// The database component "Crash" on a file; every database data the engine
// makes for a file while it lives goes through env.
class engine_file {
 public:
  engine_file(const std::string& path, vdr::storage_env& env);
  ~engine_file();
  engine_file(const engine_file&) = delete;
  engine_file& operator=(const engine_file&) = delete;

  TVDRDatabase& db() { return *db_; }
  // A closed table component on the database.
  std::unique_ptr<TVDRTable> table(const std::string& name) const;
  // Whether opening asked for a repair.
  bool repair_needed() const;

 private:
  std::unique_ptr<TVDRDatabase> db_;
  std::function<std::unique_ptr<TVDRDatabaseData>(const TVDRLocalSession&)> previous_;
};

// Makes an empty database file.
void create_database(const std::string& path);

struct step {
  std::string name;
  std::function<void(engine_file&)> run;
  std::function<void(db_model&)> apply;  // what the step leaves when acknowledged
  bool writes_blobs = false;
};

// The standard sequence: every step is one commit (or one DDL operation).
std::vector<step> standard_workload();

// Reads every table in natural order and in every index order, looks every
// row up by its key, and compares with the model; returns the differences
// (empty when the database holds the model).
std::vector<std::string> compare_with_model(engine_file& file, const db_model& model);

// The pattern of a BLOB of a given size.
std::string blob_bytes(size_t size, uint8_t seed);

}  // namespace crash
