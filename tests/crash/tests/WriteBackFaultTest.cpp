// The memory-mode close writes each database file back as a copy that
// replaces the file only once it is whole and synced. A write that fails
// anywhere in the copy (on the engine's fault environment) leaves the
// company file byte for byte as it was opened and readable with its rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRLocalSession.h"
#include "engine/access/VDRSession.h"
#include "engine/access/VDRTable.h"
#include "engine/storage/database/VDRDatabaseData.h"
#include "engine/storage/testing/FaultEnv.h"

namespace {

using data::testing::company_fixture;

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Database files opened while it lives are on env.
class fault_scope {
 public:
  explicit fault_scope(storage_test::fault_env& env)
      : saved_(vdr::database_data_engines().create_file), saved_env_(vdr::database_data_engines().file_env) {
    vdr::database_data_engines().create_file = [&env](const TVDRLocalSession& session) {
      return vdr::file_database_data(session, env);
    };
    vdr::database_data_engines().file_env = &env;
  }
  ~fault_scope() {
    vdr::database_data_engines().create_file = saved_;
    vdr::database_data_engines().file_env = saved_env_;
  }
  fault_scope(const fault_scope&) = delete;
  fault_scope& operator=(const fault_scope&) = delete;

 private:
  decltype(vdr::database_data_engines().create_file) saved_;
  vdr::storage_env* saved_env_;
};

// The customers' names in the company file, read through a connection of its own.
std::vector<std::string> customers_in(const std::filesystem::path& file) {
  TVDRDatabase database;
  database.SetDatabaseName("PRUEFUNG");
  database.SetDatabaseFileName(file.string());
  database.SetReadOnly(true);
  database.Open();
  TVDRTable table;
  table.SetDatabaseName("PRUEFUNG");
  table.SetTableName("KK");
  table.Open();
  std::vector<std::string> names;
  for (table.First(); !table.Eof(); table.Next()) names.push_back(table.FieldByName("Name1").AsString());
  table.Close();
  database.Close();
  return names;
}

// A memory-mode company whose file holds customer 1 and whose session adds
// customer 2, closed with the write at `failing` failing once (-1: none).
// Either the close tells of the failure and the file is byte for byte as
// it was opened, or the engine got past the failure and the file is the
// new one; either way it opens with whole rows. Answers whether the close
// failed, and the writes the close made through the fault environment.
struct close_result {
  bool failed = false;
  int64_t writes = 0;
};

close_result close_with_failing_write(int64_t failing) {
  company_fixture::options how;
  how.datenbankmodus = 1;
  company_fixture company(how);
  const auto add_customer = [&](int nr) {
    company.c1().KK.Append();
    company.c1().KK.FieldByName("Nr").SetAsInteger(nr);
    company.c1().KK.FieldByName("Art").SetAsInteger(1);
    company.c1().KK.FieldByName("Name1").SetAsString("Kunde " + std::to_string(nr));
    company.c1().KK.Post();
  };
  add_customer(1);
  company.reopen();
  const std::filesystem::path file = company.folder() / "zr45v2.vdr";
  const std::string before = file_bytes(file);
  add_customer(2);
  const size_t messages = company.messages().size();
  storage_test::fault_env env(failing > 0 ? storage_test::failing_write(failing) : storage_test::fault_plan{});
  {
    fault_scope scope(env);
    company.close();
  }
  EXPECT_EQ(env.fired(), failing > 0);
  const close_result result{company.messages().size() > messages, env.writes()};
  if (result.failed) {
    EXPECT_TRUE(file_bytes(file) == before) << "the company file stays as it was opened";
    EXPECT_EQ(customers_in(file), std::vector<std::string>{"Kunde 1"});
  } else {
    EXPECT_EQ(customers_in(file), (std::vector<std::string>{"Kunde 1", "Kunde 2"}));
  }
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".schreiben")) << "no copy is left beside the file";
  return result;
}

TEST(WriteBack, AWriteFailingAnywhereInTheCopyLeavesTheOldFileOrTheNewOneWhole) {
  const close_result whole = close_with_failing_write(-1);
  ASSERT_FALSE(whole.failed);
  ASSERT_GT(whole.writes, 10) << "the close writes the tables into the copy";
  int failed = 0;
  constexpr int64_t kPoints = 8;
  for (int64_t point = 0; point <= kPoints; ++point) {
    const int64_t at = std::max<int64_t>(1, whole.writes * point / kPoints);
    SCOPED_TRACE("failing write " + std::to_string(at) + " of " + std::to_string(whole.writes));
    failed += close_with_failing_write(at).failed ? 1 : 0;
  }
  EXPECT_GT(failed, 0) << "some of the failures end the close";
}

}  // namespace
