#pragma once
// Shared pieces of the copy, restructure and maintenance tests: a database
// file in a private folder (or the in-memory database), a small customer
// table, and a wait window that records what it is asked to do.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRTable.h"
#include "engine/access/VDRUIHooks.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"

using engine_test::native_error_of;

namespace copy_test {

namespace fs = std::filesystem;

// A private folder per test, removed afterwards.
class test_folder {
 public:
  // Must run inside a test, since the folder is named after the current one. Parameterized names
  // contain slashes, which would make nested folders: "Files/Copy" and "Runs/0" become
  // "Files_Copy_Runs_0".
  test_folder() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = fs::temp_directory_path() / ("zr_maint_" + std::to_string(::getpid()) + "_" + name);
    // A run that ended without the destructor may have left files under the same process id and
    // test name.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  // The error code overload keeps a failed removal from throwing out of a destructor. Declared
  // before its databases, the folder is removed after they are destroyed.
  ~test_folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::unique_ptr<TVDRDatabase> create_database(const std::string& alias, const std::string& path,
                                                     const std::string& password = "") {
  auto database = std::make_unique<TVDRDatabase>();
  database->SetDatabaseName(alias);
  database->SetDatabaseFileName(path);
  // Has to precede CreateDatabase, which makes the file with the password set by then.
  database->SetPassword(password);
  database->SetSilentMode(true);
  database->CreateDatabase();
  return database;
}

inline std::unique_ptr<TVDRTable> table_in(const std::string& database, const std::string& name) {
  auto table = std::make_unique<TVDRTable>();
  table->SetDatabaseName(database);
  table->SetTableName(name);
  return table;
}

// Kunden: Nr integer (primary), Name string(30), Betrag float; rows 1..count.
inline std::unique_ptr<TVDRTable> customers(const std::string& database, const std::string& name, int count,
                                            bool one_transaction = true) {
  auto table = table_in(database, name);
  table->AdvFieldDefs().Add("Nr", aftInteger, 0, true);
  table->AdvFieldDefs().Add("Name", aftString, 30, false);
  table->AdvFieldDefs().Add("Betrag", aftDouble, 0, false);
  table->AdvIndexDefs().Add("idxPrimaryKey", "Nr", ixPrimary);
  table->AdvIndexDefs().Add("ByName", "Name", 0);
  table->CreateTable();
  table->Open();
  TVDRDatabase* db = table->Database();
  // Outside a transaction each Post is a commit of its own, so 100 rows would cost 100 commits
  // instead of one. Passing false keeps them separate.
  const bool transaction = one_transaction && count > 0 && !table->InMemory();
  if (transaction) db->StartTransaction();
  for (int i = 1; i <= count; ++i) {
    table->Append();
    table->FieldByName("Nr").SetAsInteger(i);
    table->FieldByName("Name").SetAsString("Kunde " + std::to_string(i));
    // Multiples of 1.5 are exact in binary, so tests can compare them directly: row 3 holds 4.5.
    table->FieldByName("Betrag").SetAsFloat(i * 1.5);
    table->Post();
  }
  if (transaction) db->Commit();
  // Callers get the table filled but closed and open it themselves.
  table->Close();
  return table;
}

// Records the wait window's calls; presses Abort at a chosen position.
struct window_log {
  std::vector<std::string> calls;
  int abort_at = -1;
  bool aborted = false;
};

class recording_window : public vdr::wait_window {
 public:
  explicit recording_window(window_log& log) : log_(log) {}
  void show(const std::string& text) override { log_.calls.push_back("show " + text); }
  void show_now() override { log_.calls.push_back("show_now"); }
  void set_position(int percent) override {
    log_.calls.push_back("position " + std::to_string(percent));
    // Positions may skip the chosen value: with abort_at 50, the steps 40 and 60 abort at 60. The
    // first check keeps the default of -1 from aborting at once. The flag is not reset here, so a
    // later window on the same log starts out aborted.
    if (log_.abort_at >= 0 && percent >= log_.abort_at) log_.aborted = true;
  }
  void process_messages() override {}
  bool terminated() const override { return log_.aborted; }
  void close() override { log_.calls.push_back("close"); }

 private:
  window_log& log_;
};

// Installs the recording window for a test.
class window_scope {
 public:
  // The old hook is saved before the body replaces it, and the destructor puts it back, so nested
  // scopes unwind correctly.
  explicit window_scope(window_log& log) : saved_(vdr::ui_hooks().create_wait_window) {
    vdr::ui_hooks().create_wait_window = [&log] { return std::make_unique<recording_window>(log); };
  }
  ~window_scope() { vdr::ui_hooks().create_wait_window = saved_; }
  // A copy would restore the hook a second time, possibly over a newer one.
  window_scope(const window_scope&) = delete;
  window_scope& operator=(const window_scope&) = delete;

 private:
  decltype(vdr::ui_hooks().create_wait_window) saved_;
};

}  // namespace copy_test
