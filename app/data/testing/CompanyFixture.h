#pragma once
// The company every app test starts from: a fresh working folder, both
// database files, and every table of TC1 made through the schema writer,
// with the small reference files of testing/reserve loaded and the clock
// held at a fixed day. Tests that need a converted company first build the
// older version's settings tables with older_tables.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/Z1_.h"
#include "platform/rtl/DateTime.h"

namespace data::testing {

// The day the fixture's clock stands on: 2026-03-02 10:00.
TDateTime fixture_now();

// Runs SQL on the company database of the context (older tables are built
// this way, through the engine, as the conversion tool leaves them).
void run_sql(const schema_context& context, const std::string& sql);

class company_fixture {
 public:
  struct options {
    // Reference files written into "reserve" instead of the fixture's own
    // (upper-case table name -> Windows-1252 bytes), and names left out.
    std::map<std::string, std::string> reference_files;
    std::vector<std::string> missing_reference_files;
    // Runs after the database files exist and before any table is made:
    // the place to build older tables.
    std::function<void(const schema_context&)> before_tables;
    // False: the test makes the tables itself through open_tables().
    bool make_tables = true;
  };

  company_fixture();
  explicit company_fixture(const options& how);
  ~company_fixture();
  company_fixture(const company_fixture&) = delete;
  company_fixture& operator=(const company_fixture&) = delete;

  TC1& c1() { return *c1_; }
  const std::filesystem::path& folder() const { return folder_; }
  const schema_context& context() const { return context_; }
  // Messages the schema writer showed.
  const std::vector<std::string>& messages() const { return messages_; }

  // Closes every table and both databases and opens them again, creating
  // whatever is missing, as a new session of the company would.
  void reopen();
  // Creates every missing table of TC1 in component order and opens the
  // others; then GETTEMP and SBR, which TC1 has no components for.
  void open_tables();
  void close();

 private:
  void open_databases();
  void write_reference_files(const options& how);

  std::filesystem::path folder_;
  std::unique_ptr<rtl::scoped_clock> clock_;
  std::unique_ptr<TC1> c1_;
  schema_context context_;
  std::vector<std::string> messages_;
  TVDRTable gettemp_, sbr_;
};

}  // namespace data::testing
