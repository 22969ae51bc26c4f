// The memory-mode close writes each database file back as a copy that
// replaces the file only once it is whole and synced. A write that fails
// anywhere in the copy (on the engine's fault environment) leaves the
// company file byte for byte as it was opened and readable with its rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRTable.h"
#include "engine/access/tests/fault_engine.h"
#include "platform/rtl/StringList.h"

namespace {

using data::testing::company_fixture;

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
  int64_t changes = 0;
};

// The session's rows kept where the failed close put them, beside the file.
std::vector<std::string> customers_in_emergency_copy(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / "notkopie"))
    if (entry.path().filename() == "zr45v2.vdr") return customers_in(entry.path());
  return {};
}

close_result close_with_failure(const storage_test::fault_plan& plan) {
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
  storage_test::fault_env env(plan);
  {
    fault_engine_scope scope(env);
    company.close();
  }
  EXPECT_EQ(env.fired(), plan.at > 0);
  const close_result result{company.messages().size() > messages, env.writes(), env.events()};
  if (result.failed) {
    EXPECT_TRUE(file_bytes(file) == before) << "the company file stays as it was opened";
    EXPECT_EQ(customers_in(file), std::vector<std::string>{"Kunde 1"});
    EXPECT_EQ(customers_in_emergency_copy(company.folder()), (std::vector<std::string>{"Kunde 1", "Kunde 2"}))
        << "the session's rows are whole in the emergency copy";
  } else {
    EXPECT_EQ(customers_in(file), (std::vector<std::string>{"Kunde 1", "Kunde 2"}));
  }
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".schreiben")) << "no copy is left beside the file";
  return result;
}

close_result close_with_failing_write(int64_t failing) {
  return close_with_failure(failing > 0 ? storage_test::failing_write(failing) : storage_test::fault_plan{});
}

TEST(WriteBack, AWriteFailingAnywhereInTheCopyLeavesTheOldFileOrTheNewOneWhole) {
  const close_result whole = close_with_failing_write(-1);
  ASSERT_FALSE(whole.failed);
  ASSERT_GT(whole.writes, 10) << "the close writes the tables into the copy";
  // Every write of the close: the copy's writes wait in memory and go in a
  // few runs, and a group the file refused is written again by the next,
  // so that only some of the writes can end the close.
  int failed = 0;
  for (int64_t at = 1; at <= whole.writes; ++at) {
    SCOPED_TRACE("failing write " + std::to_string(at) + " of " + std::to_string(whole.writes));
    failed += close_with_failing_write(at).failed ? 1 : 0;
  }
  EXPECT_GT(failed, 0) << "some of the failures end the close";
}

// Each table of a database file with the rows it reads through to the end.
std::map<std::string, int> rows_of_tables(const std::filesystem::path& file) {
  TVDRDatabase database;
  database.SetDatabaseName("PRUEFUNG");
  database.SetDatabaseFileName(file.string());
  database.SetReadOnly(true);
  database.Open();
  TStringList names;
  database.GetTablesList(names);
  std::map<std::string, int> rows;
  for (int i = 0; i < names.Count(); ++i) {
    TVDRTable table;
    table.SetDatabaseName("PRUEFUNG");
    table.SetTableName(names[i]);
    table.Open();
    int& count = rows[names[i]];
    for (table.First(); !table.Eof(); table.Next()) ++count;
    table.Close();
  }
  database.Close();
  return rows;
}

// The copy is written without a journal and synced once at its end; the
// workstation file is written last, so the last changes of a close are the
// end of its copy. When one of them fails, the copy may hold part of a
// group: it never replaces the file, and the emergency copy that keeps the
// session's tables is made anew, whole, rather than from it.
TEST(WriteBack, AFailureAtTheEndOfTheCopyKeepsTheTablesInAWholeEmergencyCopy) {
  const auto close_failing_at = [](int64_t at) {
    company_fixture::options how;
    how.datenbankmodus = 1;
    company_fixture company(how);
    // Closed once without faults, the file holds the tables the session has.
    company.reopen();
    const std::filesystem::path file = company.folder() / "zr45v2u.vdr";
    const std::string before = file_bytes(file);
    std::map<std::string, int> rows = rows_of_tables(file);
    EXPECT_FALSE(rows.empty());
    // Only a changed table is written: the session adds a workstation setting.
    TVDRTable& eud = company.c1().EUD;
    eud.Append();
    eud.FieldByName("Art").SetAsInteger(9999);
    eud.FieldByName("Inhalt").SetAsString("Sitzung");
    eud.Post();
    EXPECT_TRUE(rows.contains(eud.TableName()));
    ++rows[eud.TableName()];
    const size_t messages = company.messages().size();
    storage_test::fault_plan plan;
    plan.kind = at > 0 ? storage_test::fault_kind::io_error : storage_test::fault_kind::none;
    plan.at = at;
    storage_test::fault_env env(plan);
    {
      fault_engine_scope scope(env);
      company.close();
    }
    const bool failed = company.messages().size() > messages;
    if (failed) {
      EXPECT_NE(company.messages().back().find("zr45v2u.vdr"), std::string::npos) << company.messages().back();
      EXPECT_TRUE(file_bytes(file) == before) << "the workstation file stays as it was opened";
      std::filesystem::path emergency;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(company.folder() / "notkopie"))
        if (entry.path().filename() == "zr45v2u.vdr") emergency = entry.path();
      EXPECT_FALSE(emergency.empty()) << "an emergency copy keeps the tables";
      if (!emergency.empty()) {
        EXPECT_EQ(rows_of_tables(emergency), rows);
      }
    }
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".schreiben")) << "no copy is left beside the file";
    return std::pair{failed, env.events()};
  };
  const auto [whole_failed, changes] = close_failing_at(-1);
  ASSERT_FALSE(whole_failed);
  int failed = 0;
  constexpr int64_t kLast = 8;
  for (int64_t back = 0; back < kLast; ++back) {
    SCOPED_TRACE("failing change " + std::to_string(changes - back) + " of " + std::to_string(changes));
    failed += close_failing_at(changes - back).first ? 1 : 0;
  }
  EXPECT_GT(failed, 0) << "some of the failures end the close";
}

}  // namespace
