// Each step of the crash workload, run again and again with the engine's
// memory limit set ever higher above what the database holds open, so that
// allocation after allocation fails: every failure ends in an engine error,
// all engine memory is given back once the database is closed, and the
// file holds the state before the step (or after it, when the step ran
// through).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "access/VDRDatabase.h"
#include "crash/CrashWorkload.h"
#include "crash/Isolated.h"
#include "db/DBTypes.h"
#include "foundation/VDRError.h"
#include "foundation/VDRMemoryManager.h"
#include "os/TempFolder.h"

namespace {

const std::vector<crash::step>& workload() {
  static const std::vector<crash::step> steps = crash::standard_workload();
  return steps;
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Lifts the limit again however the step ends.
class memory_limit {
 public:
  explicit memory_limit(int64_t bytes) { MemoryManager.SetMaxMemorySize(bytes); }
  ~memory_limit() { MemoryManager.SetMaxMemorySize(0); }
  memory_limit(const memory_limit&) = delete;
  memory_limit& operator=(const memory_limit&) = delete;
};

struct attempt {
  bool done = false;
  std::string error;
  bool clean_error = true;
  int64_t leaked = 0;

  std::string encode() const {
    return std::to_string(done) + " " + std::to_string(clean_error) + " " + std::to_string(leaked) + " " + error;
  }
  static attempt decode(const crash::child_outcome& child) {
    attempt a;
    if (!child.finished) {
      a.error = "the process died (status " + std::to_string(child.status) + ")";
      a.clean_error = false;
      return a;
    }
    std::istringstream in(child.sent);
    in >> a.done >> a.clean_error >> a.leaked;
    std::getline(in >> std::ws, a.error);
    return a;
  }
};

class AllocSweep : public testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    path_ = folder_.path() + "/alloc.vdr";
    crash::create_database(path_);
    crash::engine_file f(path_, vdr::storage_env::system());
    f.db().Open();
    for (size_t k = 0; k < GetParam(); ++k) {
      workload()[k].apply(before_);
      workload()[k].run(f);
    }
    after_ = before_;
    workload()[GetParam()].apply(after_);
    f.db().Close();
    snapshot_ = read_bytes(path_);
  }

  // Runs the step in a child process with room for budget bytes more than
  // the open database holds (none: no limit).
  attempt run(int64_t budget) {
    write_bytes(path_, snapshot_);
    std::filesystem::remove(path_ + "-journal");
    return attempt::decode(
        crash::run_isolated([&](const crash::sender& send) { send(run_here(budget).encode()); }));
  }

  attempt run_here(int64_t budget) {
    attempt a;
    const int64_t at_start = MemoryManager.TotalMemAllocated();
    {
      crash::engine_file f(path_, vdr::storage_env::system());
      f.db().Open();
      try {
        const memory_limit limit(budget < 0 ? 0 : MemoryManager.TotalMemAllocated() + budget);
        workload()[GetParam()].run(f);
        a.done = true;
      } catch (const EVDRException& e) {
        a.error = e.Message();
      } catch (const EDatabaseError& e) {
        a.error = e.Message();
      } catch (const std::exception& e) {
        a.error = std::string(typeid(e).name()) + ": " + e.what();
        a.clean_error = false;
      }
    }
    a.leaked = MemoryManager.TotalMemAllocated() - at_start;
    return a;
  }

  std::vector<std::string> check(const crash::db_model& model) {
    crash::engine_file f(path_, vdr::storage_env::system());
    f.db().Open();
    if (f.repair_needed()) return {"the file needs repair"};
    return crash::compare_with_model(f, model);
  }

  os::TempFolder folder_;
  std::string path_;
  std::string snapshot_;
  crash::db_model before_, after_;
};

TEST_P(AllocSweep, EveryFailedAllocationEndsCleanly) {
  const attempt unlimited = run(-1);
  ASSERT_TRUE(unlimited.done) << unlimited.error;
  EXPECT_EQ(unlimited.leaked, 0) << "engine memory kept after closing";

  // The smallest budget the step runs through with.
  int64_t enough = 1;
  while (!run(enough).done) {
    ASSERT_LT(enough, int64_t{1} << 30) << "the step never runs through";
    enough *= 2;
  }
  int64_t low = enough / 2;  // fails, or 0
  while (enough - low > 1) {
    const int64_t middle = (low + enough) / 2;
    (run(middle).done ? enough : low) = middle;
  }

  // Budgets below that, 150 of them at most, each failing somewhere else.
  const int64_t step = std::max<int64_t>(1, enough / 150);
  int failures = 0;
  for (int64_t budget = 0; budget < enough && failures < 3; budget += step) {
    const attempt a = run(budget);
    const std::string where = "'" + workload()[GetParam()].name + "' with " + std::to_string(budget) + " of " +
                              std::to_string(enough) + " bytes";
    bool ok = a.clean_error && a.leaked == 0;
    EXPECT_TRUE(a.clean_error) << where << ": " << a.error;
    EXPECT_EQ(a.leaked, 0) << where << ": engine memory kept after " << (a.done ? "success" : a.error);
    const std::vector<std::string> problems = check(a.done ? after_ : before_);
    std::string listed;
    for (const std::string& p : problems) listed += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << where << (a.done ? " (ran through)" : " (" + a.error + ")") << listed;
    ok = ok && problems.empty();
    if (!ok) ++failures;
  }
}

std::string step_name(const testing::TestParamInfo<size_t>& info) {
  std::string name = "Step" + std::to_string(info.param) + "_";
  for (char c : workload()[info.param].name)
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Workload, AllocSweep, testing::Range(size_t{0}, workload().size()), step_name);

}  // namespace
