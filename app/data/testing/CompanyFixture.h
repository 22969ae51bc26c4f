#pragma once
// The company every app test starts from: a fresh working folder with the
// small reference files of testing/reserve, opened through TC1's own
// opening (both database files made, every table created through the
// schema writer), the clock held at a fixed day and every message of the
// dialog service recorded. A converted company is made by building the
// older version's tables in before_open.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/data/Datenbank.h"
#include "app/data/SessionPort.h"
#include "app/data/testing/MessageRecorder.h"
#include "platform/rtl/DateTime.h"

class TC1;

namespace data::testing {

// The day the fixture's clock stands on: 2026-03-02 10:00.
TDateTime fixture_now();

// Runs SQL on the company database (older tables are built this way,
// through the engine, as the conversion tool leaves them).
void run_sql(const std::string& sql);

// The module with the business rules. TC1 is abstract: its business
// methods are defined by the rules library, whose testing library defines
// this, so every test linking the fixture links that one too.
std::unique_ptr<TC1> make_company_module();

// A file the session port was asked to upload: its name and its bytes at
// that moment.
struct upload {
  std::string name;
  std::string bytes;
};

// A booking list the session port was asked to put on the server.
struct booking_list {
  int k = 0;
  std::vector<std::string> lines;
  bool operator==(const booking_list&) const = default;
};

class company_fixture {
 public:
  struct options {
    // Reference files written into "reserve" instead of the fixture's own
    // (upper-case table name -> Windows-1252 bytes), and names left out.
    std::map<std::string, std::string> reference_files;
    std::vector<std::string> missing_reference_files;
    // Runs on the company database file before the company is opened.
    std::function<void()> before_open;
    // The company's data were just converted from the older version.
    bool konvertiert = false;
    // Database mode of the slot in the program's INI file (1: memory).
    int datenbankmodus = 0;
    // False: the test opens the company itself through open().
    bool open = true;
    // Makes the module, for tests that derive from it; unset, the module
    // with the business rules.
    std::function<std::unique_ptr<TC1>()> make_module;
    // An existing folder the company lives in, kept when the fixture goes
    // (processes that open one company one after the other); empty: a new
    // folder of the fixture's own.
    std::filesystem::path folder;
  };

  company_fixture();
  explicit company_fixture(options how);
  ~company_fixture();
  company_fixture(const company_fixture&) = delete;
  company_fixture& operator=(const company_fixture&) = delete;

  TC1& c1() { return *c1_; }
  const std::filesystem::path& folder() const { return folder_; }
  // Messages shown through the dialog service.
  const std::vector<std::string>& messages() const;
  // Every upload handed to the session port, in order; while failing, the
  // port answers each as an unreachable server would.
  const std::vector<upload>& uploads() const;
  void fail_uploads(bool failing);
  // Every booking list handed to the session port, in order, empty ones
  // too; while failing, the port answers false as an unreachable server
  // would. An empty list answers false as the real port does.
  const std::vector<booking_list>& booking_lists() const;
  void fail_booking_lists(bool failing);
  // The port the company was opened with, as the exports are handed it.
  company_session& session_port();

  // Opens the company as a new session does.
  void open();
  // Ends the session (writing back in memory mode) and opens it again.
  void reopen();
  void close();

 private:
  class session;

  void write_reference_files();
  void prepare_database_file();

  options how_;
  std::filesystem::path folder_;
  std::unique_ptr<rtl::scoped_clock> clock_;
  std::unique_ptr<session> session_;
  std::unique_ptr<message_recorder> recorder_;
  std::unique_ptr<TC1> c1_;
};

// One company for all cases of a test suite, made before its first case and
// filled once by Suite::seed(c1); Base is the suite's test base class.
template <class Suite, class Base>
class shared_company : public Base {
 protected:
  static void SetUpTestSuite() {
    company_ = new company_fixture();
    Suite::seed(company_->c1());
  }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }

  static inline company_fixture* company_ = nullptr;
};

}  // namespace data::testing
