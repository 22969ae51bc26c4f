#pragma once
// This system's own engine, reached through its query component: a fresh
// database file per script in a private folder, or the in-memory database
// (whose tables are dropped when the backend goes).

#include <filesystem>
#include <memory>
#include <string>

#include "tests/conformance/SltBackend.h"

class TVDRDatabase;

namespace conformance {

// The statement with the column types the scripts spell in another dialect
// renamed to this engine's names; other statements stay as they are.
std::string zr45_dialect_sql(const std::string& sql);

class SltZr45Backend : public SltBackend {
 public:
  enum class Storage { File, Memory };

  explicit SltZr45Backend(Storage storage);
  ~SltZr45Backend() override;
  SltZr45Backend(const SltZr45Backend&) = delete;
  SltZr45Backend& operator=(const SltZr45Backend&) = delete;

  std::string_view name() const override { return "zr45"; }
  SltOutcome execute(const std::string& sql) override;
  SltOutcome query(const std::string& sql) override;

 private:
  SltOutcome run(const std::string& sql, bool with_rows);
  void drop_memory_tables();

  std::filesystem::path folder_;
  std::unique_ptr<TVDRDatabase> database_;
  std::string database_name_;
};

}  // namespace conformance
