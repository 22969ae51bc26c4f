// Adding an index to a filled table on a file commits it whole: a write or
// sync that fails, or a crash, anywhere in it leaves the table without the
// index or with all of it, as the addition reported, when the file is
// opened again.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRTable.h"
#include "engine/access/tests/fault_engine.h"
#include "engine/foundation/VDRError.h"
#include "engine/storage/testing/FaultEnv.h"

namespace {

namespace fs = std::filesystem;

constexpr char kAlias[] = "Verkauf";
constexpr int32_t kRows = 6000;

int32_t kunde_of(int32_t Nr) { return Nr * 7919 % 97; }

class AddedIndexFault : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zr_added_index_fault_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    path_ = (folder_ / "verkauf.vdr").string();
    {
      TVDRDatabase creator;
      creator.SetDatabaseName("Anlage");
      creator.SetDatabaseFileName(path_);
      creator.CreateDatabase();
    }
    database_.SetDatabaseName(kAlias);
    database_.SetDatabaseFileName(path_);
    database_.Open();
    const std::unique_ptr<TVDRTable> table = vk();
    table->AdvFieldDefs().Add("Nr", aftInteger, 0, true);
    table->AdvFieldDefs().Add("Kunde", aftInteger, 0, false);
    table->AdvIndexDefs().Add("ByNr", "Nr", TIndexOptions{ixPrimary});
    table->CreateTable();
    table->Open();
    database_.StartTransaction();
    for (int32_t nr = 0; nr < kRows; ++nr) {
      table->Append();
      table->FieldByName("Nr").SetAsInteger(nr);
      table->FieldByName("Kunde").SetAsInteger(kunde_of(nr));
      table->Post();
    }
    database_.Commit();
    table->Close();
    database_.Close();
    fs::copy_file(path_, path_ + ".before");
  }
  void TearDown() override {
    database_.Close();
    fs::remove_all(folder_);
  }

  static std::unique_ptr<TVDRTable> vk() {
    auto table = std::make_unique<TVDRTable>();
    table->SetDatabaseName(kAlias);
    table->SetTableName("vk");
    return table;
  }

  // Opens the file on env and adds the index; answers whether the
  // addition returned, and the changes before it.
  bool add_index(storage_test::fault_env& Env, int64_t& Before) {
    fault_engine_scope scope(Env);
    bool added = false;
    try {
      database_.Open();
      Before = Env.events();
      vk()->AddIndex("ByKunde", "Kunde;Nr", 0);
      added = true;
    } catch (const EVDRException&) {
    }
    try {
      database_.Close();
    } catch (const EVDRException&) {
    }
    return added;
  }

  // add_index in a child process, so that what a crash leaves in memory
  // dies with it: whether the addition returned.
  bool add_index_in_child(const storage_test::fault_plan& Plan) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) throw std::runtime_error("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_ends[0]);
      storage_test::fault_env env(Plan);
      int64_t ignored = 0;
      const char added = add_index(env, ignored) ? 1 : 0;
      (void)!::write(pipe_ends[1], &added, sizeof added);
      ::_exit(0);
    }
    ::close(pipe_ends[1]);
    char added = 0;
    // A child whose clean-up dies after the crash sends nothing: not added.
    if (::read(pipe_ends[0], &added, sizeof added) != sizeof added) added = 0;
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return added == 1;
  }

  // Whether the file opened afresh has the index, which then must give
  // every row in its order.
  bool has_whole_index() {
    database_.Open();
    const std::unique_ptr<TVDRTable> table = vk();
    table->UpdateIndexDefs();
    const bool present = table->IndexDefs().Count() == 2;
    std::vector<std::pair<int32_t, int32_t>> found;
    table->SetIndexName(present ? "ByKunde" : "ByNr");
    table->Open();
    for (table->First(); !table->Eof(); table->Next())
      found.emplace_back(table->FieldByName("Kunde").AsInteger(), table->FieldByName("Nr").AsInteger());
    table->Close();
    database_.Close();
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (int32_t nr = 0; nr < kRows; ++nr) expected.emplace_back(kunde_of(nr), nr);
    if (present) std::sort(expected.begin(), expected.end());
    if (!present) std::sort(found.begin(), found.end(), [](const auto& A, const auto& B) { return A.second < B.second; });
    EXPECT_EQ(found, expected);
    return present;
  }

  fs::path folder_;
  std::string path_;
  TVDRDatabase database_;
};

TEST_F(AddedIndexFault, AFailureOrCrashLeavesTheTableWithoutTheIndexOrWithAllOfIt) {
  storage_test::fault_env counter;
  int64_t before = 0;
  ASSERT_TRUE(add_index(counter, before));
  const int64_t total = counter.events();
  ASSERT_TRUE(has_whole_index());
  struct fault {
    const char* what;
    storage_test::fault_kind kind;
  };
  for (const fault& f : {fault{"failing change", storage_test::fault_kind::io_error},
                         fault{"crash", storage_test::fault_kind::crash}}) {
    int without = 0, with = 0;
    for (int64_t n = before + 1; n <= total; ++n) {
      SCOPED_TRACE(std::string(f.what) + " at change " + std::to_string(n - before) + " of " +
                   std::to_string(total - before));
      fs::copy_file(path_ + ".before", path_, fs::copy_options::overwrite_existing);
      fs::remove(path_ + "-journal");
      storage_test::fault_plan plan;
      plan.kind = f.kind;
      plan.at = n;
      const bool added = add_index_in_child(plan);
      bool present = false;
      try {
        present = has_whole_index();
      } catch (const EVDRException& e) {
        ADD_FAILURE() << e.what();
        return;
      }
      if (added) {
        EXPECT_TRUE(present) << "an acknowledged index was lost";
      }
      if (!added && f.kind == storage_test::fault_kind::io_error) {
        EXPECT_FALSE(present) << "a refused index landed";
      }
      ++(present ? with : without);
      if (HasFailure()) return;
    }
    // Both sides of the commit's point of no return are reached.
    EXPECT_GT(without, 0) << f.what;
    EXPECT_GT(with, 0) << f.what;
  }
}

}  // namespace
