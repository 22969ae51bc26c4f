// A new company's database files are built where the company does not look
// for them and take their names only when whole. A failure at any change of
// the creation (an I/O error, or the machine stopping) leaves each file
// absent or whole, never one the next opening takes for made although
// tables are missing; that opening then makes the company whole and leaves
// nothing of the failed one beside it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "engine/access/VDRDatabase.h"
#include "engine/access/tests/fault_engine.h"
#include "platform/rtl/StringList.h"
#include "tests/crash/Isolated.h"

namespace {

namespace fs = std::filesystem;
using data::testing::company_fixture;

constexpr const char* kFiles[] = {"zr45v2.vdr", "zr45v2u.vdr"};

std::set<std::string> tables_in(const fs::path& file) {
  TVDRDatabase database;
  database.SetDatabaseName("PRUEFUNG");
  database.SetDatabaseFileName(file.string());
  database.SetReadOnly(true);
  database.Open();
  TStringList names;
  database.GetTablesList(names);
  database.Close();
  std::set<std::string> tables;
  for (int i = 0; i < names.Count(); ++i) tables.insert(names[i]);
  return tables;
}

// Everything in the folder but the reference files and the program's INI.
std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) names.insert(entry.path().filename().string());
  return names;
}

company_fixture::options not_opened() {
  company_fixture::options how;
  how.open = false;
  return how;
}

struct whole_company {
  std::set<std::string> tables[std::size(kFiles)];
  std::set<std::string> files;
  int64_t changes = 0;
};

whole_company created_without_fault() {
  company_fixture company(not_opened());
  storage_test::fault_env env;
  {
    fault_engine_scope scope(env);
    company.open();
    company.close();
  }
  // Each file is synced once, when whole, before it takes its name.
  EXPECT_EQ(env.syncs(), static_cast<int64_t>(std::size(kFiles)));
  whole_company whole;
  for (size_t i = 0; i < std::size(kFiles); ++i) whole.tables[i] = tables_in(company.folder() / kFiles[i]);
  whole.files = files_in(company.folder());
  whole.changes = env.events();
  return whole;
}

// Creates a company with the plan's fault in a child process, which ends
// as a stopped machine would leave it; answers whether the creation failed.
bool create_with_fault(const storage_test::fault_plan& plan, const whole_company& whole) {
  company_fixture company(not_opened());
  const crash::child_outcome creation = crash::run_isolated([&](const crash::sender& send) {
    storage_test::fault_env env(plan);
    fault_engine_scope scope(env);
    try {
      company.open();
      company.close();
      send("created");
    } catch (const std::exception&) {
      send("failed");
    }
    send(env.fired() ? " fired" : "");
  });
  EXPECT_TRUE(creation.finished);
  EXPECT_NE(creation.sent.find("fired"), std::string::npos) << "the fault came during the creation";
  for (size_t i = 0; i < std::size(kFiles); ++i) {
    const fs::path file = company.folder() / kFiles[i];
    if (fs::exists(file)) {
      EXPECT_EQ(tables_in(file), whole.tables[i]) << kFiles[i] << " is there, so it is whole";
    }
  }
  try {
    company.open();
    company.close();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "the next opening: " << e.what();
    return true;
  }
  for (size_t i = 0; i < std::size(kFiles); ++i)
    EXPECT_EQ(tables_in(company.folder() / kFiles[i]), whole.tables[i]) << "the next opening makes " << kFiles[i];
  EXPECT_EQ(files_in(company.folder()), whole.files) << "nothing of the failed creation is left";
  return creation.sent.starts_with("failed");
}

TEST(NewCompany, AFailureAnywhereInItsCreationLeavesEachFileAbsentOrWhole) {
  const whole_company whole = created_without_fault();
  ASSERT_GT(whole.tables[0].size(), 60u);
  ASSERT_EQ(whole.tables[1], std::set<std::string>{"EUD"});
  ASSERT_GT(whole.changes, 20) << "the creation writes its tables through the fault environment";
  ASSERT_EQ(whole.files, std::set<std::string>(std::begin(kFiles), std::end(kFiles)))
      << "nothing but the two files is left beside them";
  struct fault {
    const char* what;
    storage_test::fault_kind kind;
    storage_test::crash_mode mode;
  };
  const fault faults[] = {
      {"I/O error", storage_test::fault_kind::io_error, storage_test::crash_mode::lose_unsynced},
      {"crash losing unsynced writes", storage_test::fault_kind::crash, storage_test::crash_mode::lose_unsynced},
      {"crash keeping unsynced writes", storage_test::fault_kind::crash, storage_test::crash_mode::keep_unsynced},
  };
  constexpr int64_t kPoints = 8;
  for (const fault& f : faults) {
    int failed = 0;
    for (int64_t point = 0; point <= kPoints; ++point) {
      storage_test::fault_plan plan;
      plan.kind = f.kind;
      plan.mode = f.mode;
      plan.at = std::max<int64_t>(1, whole.changes * point / kPoints);
      SCOPED_TRACE(std::string(f.what) + " at change " + std::to_string(plan.at) + " of " +
                   std::to_string(whole.changes));
      failed += create_with_fault(plan, whole) ? 1 : 0;
    }
    EXPECT_GT(failed, 0) << f.what << ": some of the faults end the creation";
  }
}

}  // namespace
