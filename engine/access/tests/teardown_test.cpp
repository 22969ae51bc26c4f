// Components that go away after the storage under them failed: their
// destructors close quietly and the program goes on, while an explicit
// close still reports the failure. Each case runs in a child process, as
// the failed file stays behind in the engine for the rest of the process.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "access/VDRQuery.h"
#include "copy_fixture.h"
#include "fault_engine.h"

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

class Teardown : public testing::TestWithParam<open_component> {
 protected:
  void SetUp() override {
    database_ = create_database("Firma", folder_.file("firma.vdr"));
    // The last component to close closes the file too.
    database_->SetKeepConnection(false);
    customers("Firma", "Kunden", 3);
  }
  // The open component, with every later call to the storage failing.
  std::unique_ptr<TVDRDataSet> open_then_fail() {
    std::unique_ptr<TVDRDataSet> component = GetParam().open();
    env_.crashed = true;
    return component;
  }

  test_folder folder_;
  storage_test::fault_env env_;
  fault_engine_scope scope_{env_};
  std::unique_ptr<TVDRDatabase> database_;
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

INSTANTIATE_TEST_SUITE_P(Components, Teardown,
                         testing::Values(open_component{"Table", open_table}, open_component{"Query", open_query}),
                         [](const testing::TestParamInfo<open_component>& Info) { return std::string(Info.param.kind); });

}  // namespace
