// Components and sessions that go away after the storage under them failed:
// their destructors close quietly and the program goes on, while an explicit
// close still reports the failure. Each case runs in a child process, as
// the failed file stays behind in the engine for the rest of the process.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "engine/access/VDRQuery.h"
#include "engine/access/VDRSession.h"
#include "engine/access/tests/copy_fixture.h"
#include "engine/access/tests/fault_engine.h"

namespace {

using namespace copy_test;

// An open component on the database "Firma".
struct open_component {
  const char* kind;
  std::function<std::unique_ptr<TVDRDataSet>()> open;
};

void PrintTo(const open_component& Component, std::ostream* Out) { *Out << Component.kind; }

std::unique_ptr<TVDRDataSet> open_table() {
  auto table = table_in("Firma", "Kunden");
  table->Open();
  return table;
}

std::unique_ptr<TVDRDataSet> open_query() {
  auto query = std::make_unique<TVDRQuery>();
  query->SetDatabaseName("Firma");
  query->SQL().SetText("SELECT Nr, Name FROM Kunden WHERE Nr > 1");
  query->Open();
  return query;
}

// A database file with a small table, closed again, on a storage that can
// be made to fail.
class FailingFile : public testing::Test {
 protected:
  void SetUp() override {
    database_ = create_database("Firma", folder_.file("firma.vdr"));
    // The last component to close closes the file too.
    database_->SetKeepConnection(false);
    customers("Firma", "Kunden", 3);
  }

  test_folder folder_;
  storage_test::fault_env env_;
  fault_engine_scope scope_{env_};
  std::unique_ptr<TVDRDatabase> database_;
};

class Teardown : public FailingFile, public testing::WithParamInterface<open_component> {
 protected:
  // The open component, with every later call to the storage failing.
  std::unique_ptr<TVDRDataSet> open_then_fail() {
    std::unique_ptr<TVDRDataSet> component = GetParam().open();
    env_.crash();
    return component;
  }
};

TEST_P(Teardown, DestroyedAfterTheFileFailedTheProgramGoesOn) {
  EXPECT_EXIT(
      {
        open_then_fail().reset();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_P(Teardown, ExplicitCloseReportsTheFailure) {
  EXPECT_EXIT(
      {
        std::unique_ptr<TVDRDataSet> component = open_then_fail();
        bool reported = false;
        try {
          component->Close();
        } catch (const std::exception&) {
          reported = true;
        }
        std::exit(reported && !component->Active() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// A second session with the file open in it and a table on it.
class SessionTeardown : public FailingFile {
 protected:
  void open_then_fail() {
    session_ = std::make_unique<TVDRSession>();
    session_->SetSessionName("Zweig");
    session_->Open();
    branch_.SetSessionName("Zweig");
    branch_.SetDatabaseName("Filiale");
    branch_.SetDatabaseFileName(folder_.file("firma.vdr"));
    branch_.Open();
    table_.SetSessionName("Zweig");
    table_.SetDatabaseName("Filiale");
    table_.SetTableName("Kunden");
    table_.Open();
    env_.crash();
  }

  TVDRDatabase branch_;
  TVDRTable table_;
  std::unique_ptr<TVDRSession> session_;
};

TEST_F(SessionTeardown, DestroyedAfterTheFileFailedTheProgramGoesOn) {
  EXPECT_EXIT(
      {
        open_then_fail();
        session_.reset();
        std::exit(branch_.Connected() || table_.Active() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(SessionTeardown, ExplicitCloseReportsTheFailureAndEndsTheSession) {
  EXPECT_EXIT(
      {
        open_then_fail();
        bool reported = false;
        try {
          session_->Close();
        } catch (const std::exception&) {
          reported = true;
        }
        std::exit(reported && !session_->GetActive() && !branch_.Connected() && !table_.Active() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Components, Teardown,
                         testing::Values(open_component{"Table", open_table}, open_component{"Query", open_query}),
                         [](const testing::TestParamInfo<open_component>& Info) { return std::string(Info.param.kind); });

}  // namespace
