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

#include "engine/storage/file/VDRStorageEnv.h"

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
  std::vector<std::string> added_fields;  // after Nr, Name, Preis and Bild
  std::map<int32_t, row> rows;
  bool operator==(const table_model&) const = default;
};

using db_model = std::map<std::string, table_model>;

// The database component "Crash" on a file; every database data the engine
// makes for a file while it lives goes through env. Or a component on the
// built-in in-memory database, whose tables outlive it in the process.
class engine_file {
 public:
  struct in_memory_t {};
  static constexpr in_memory_t in_memory{};

  engine_file(const std::string& path, vdr::storage_env& env);
  explicit engine_file(in_memory_t);
  ~engine_file();
  engine_file(const engine_file&) = delete;
  engine_file& operator=(const engine_file&) = delete;

  TVDRDatabase& db() { return *db_; }
  // A closed table component on the database.
  std::unique_ptr<TVDRTable> table(const std::string& name) const;
  // Whether opening asked for a repair.
  bool repair_needed() const;

 private:
  std::string alias_;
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
  // A restructure whose old version is gone when a fault stops it is
  // finished by the next open: it may land although it reported an error.
  bool may_land_on_error = false;
  // What it leaves on the in-memory database where that differs: a
  // rollback does not undo record changes there.
  std::function<void(db_model&)> apply_in_memory = {};

  void leave(db_model& model, bool in_memory) const { (in_memory && apply_in_memory ? apply_in_memory : apply)(model); }
};

// The standard sequence: every step is one commit (or one DDL operation).
std::vector<step> standard_workload();

// A table restructured under its rows: a field added, an index that is
// there added again (refused, changing nothing), rows added, the field
// dropped again.
std::vector<step> restructure_workload();

// Reads every table in natural order and in every index order, looks every
// row up by its key, and compares with the model; returns the differences
// (empty when the database holds the model).
std::vector<std::string> compare_with_model(engine_file& file, const db_model& model);

// A failed step on a database whose record changes are not undone (the
// in-memory one) may leave any of its rows changed: before, with every row
// that the database holds as after has it (or lacks, where after lacks it)
// taken from after.
db_model partly_applied(engine_file& file, const db_model& before, const db_model& after);

// The pattern of a BLOB of a given size.
std::string blob_bytes(size_t size, uint8_t seed);

}  // namespace crash
