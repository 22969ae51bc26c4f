// Each step of the crash workload, run again and again with the engine's
// memory limit set ever higher above what the database holds open, so that
// allocation after allocation fails: every failure ends in an engine error,
// all engine memory is given back once the database is closed (for the
// in-memory database: once its tables are dropped), and the database holds
// the state before the step (or after it, when the step ran through).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "platform/db/DBTypes.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/StringList.h"
#include "tests/crash/CrashWorkload.h"
#include "tests/crash/Isolated.h"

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
  std::string problems;  // how the stored data differs from the expected state

  static constexpr char kSeparator = '\x1f';

  std::string encode() const {
    return std::to_string(done) + " " + std::to_string(clean_error) + " " + std::to_string(leaked) + kSeparator +
           error + kSeparator + problems;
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
    in.ignore(1);
    std::getline(in, a.error, kSeparator);
    std::getline(in, a.problems, '\0');
    return a;
  }
};

// Runs the step with room for budget bytes more than the engine holds
// (below zero: no limit) and records how it ended.
void run_step(crash::engine_file& f, size_t step, int64_t budget, attempt& a) {
  try {
    const memory_limit limit(budget < 0 ? 0 : MemoryManager.TotalMemAllocated() + budget);
    workload()[step].run(f);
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

std::string compare(crash::engine_file& f, const crash::db_model& model) {
  std::string listed;
  try {
    if (f.repair_needed()) return "\n  the file needs repair";
    for (const std::string& p : crash::compare_with_model(f, model)) listed += "\n  " + p;
  } catch (const std::exception& e) {
    listed += std::string("\n  reading failed: ") + e.what();
  }
  return listed;
}

void drop_tables(crash::engine_file& f) {
  TStringList tables;
  f.db().GetTablesList(tables);
  for (int k = 0; k < tables.Count(); ++k) f.table(tables[k])->DeleteTable();
}

struct sweep_case {
  bool in_memory;
  size_t step;
};

void PrintTo(const sweep_case& c, std::ostream* out) {
  *out << (c.in_memory ? "in-memory database" : "file") << ", step " << c.step;
}

class AllocSweep : public testing::TestWithParam<sweep_case> {
 protected:
  void SetUp() override {
    const bool in_memory = GetParam().in_memory;
    for (size_t k = 0; k < step(); ++k) workload()[k].leave(before_, in_memory);
    after_ = before_;
    workload()[step()].leave(after_, in_memory);
    if (in_memory) return;
    path_ = folder_.path() + "/alloc.vdr";
    crash::create_database(path_);
    crash::engine_file f(path_, vdr::storage_env::system());
    f.db().Open();
    for (size_t k = 0; k < step(); ++k) workload()[k].run(f);
    f.db().Close();
    snapshot_ = read_bytes(path_);
  }

  size_t step() const { return GetParam().step; }

  // Runs the step in a child process (budget as run_step takes it) and
  // checks the stored data.
  attempt run(int64_t budget) {
    if (GetParam().in_memory)
      return attempt::decode(
          crash::run_isolated([&](const crash::sender& send) { send(run_in_memory(budget).encode()); }));
    write_bytes(path_, snapshot_);
    std::filesystem::remove(path_ + "-journal");
    attempt a = attempt::decode(
        crash::run_isolated([&](const crash::sender& send) { send(run_on_file(budget).encode()); }));
    crash::engine_file f(path_, vdr::storage_env::system());
    f.db().Open();
    a.problems = compare(f, a.done ? after_ : before_);
    return a;
  }

  attempt run_on_file(int64_t budget) {
    attempt a;
    const int64_t at_start = MemoryManager.TotalMemAllocated();
    {
      crash::engine_file f(path_, vdr::storage_env::system());
      f.db().Open();
      run_step(f, step(), budget, a);
    }
    a.leaked = MemoryManager.TotalMemAllocated() - at_start;
    return a;
  }

  // The in-memory database lives in this process only: the steps before
  // run here first, and the data is checked here.
  attempt run_in_memory(int64_t budget) {
    attempt a;
    const int64_t at_start = MemoryManager.TotalMemAllocated();
    {
      crash::engine_file f(crash::engine_file::in_memory);
      f.db().Open();
      for (size_t k = 0; k < step(); ++k) workload()[k].run(f);
      run_step(f, step(), budget, a);
      try {
        a.problems = compare(f, a.done ? after_ : crash::partly_applied(f, before_, after_));
        drop_tables(f);
      } catch (const std::exception& e) {
        a.problems += std::string("\n  reading or dropping the tables failed: ") + e.what();
      }
    }
    a.leaked = MemoryManager.TotalMemAllocated() - at_start;
    return a;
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
  EXPECT_EQ(unlimited.problems, "");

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
    const std::string where = "'" + workload()[GetParam().step].name + "' with " + std::to_string(budget) +
                              " of " + std::to_string(enough) + " bytes";
    EXPECT_TRUE(a.clean_error) << where << ": " << a.error;
    EXPECT_EQ(a.leaked, 0) << where << ": engine memory kept after " << (a.done ? "success" : a.error);
    EXPECT_EQ(a.problems, "") << where << (a.done ? " (ran through)" : " (" + a.error + ")");
    if (!a.clean_error || a.leaked != 0 || !a.problems.empty()) ++failures;
  }
}

std::vector<sweep_case> cases(bool in_memory) {
  std::vector<sweep_case> all;
  for (size_t k = 0; k < workload().size(); ++k) all.push_back({in_memory, k});
  return all;
}

std::string step_name(const testing::TestParamInfo<sweep_case>& info) {
  std::string name = "Step" + std::to_string(info.param.step) + "_";
  for (char c : workload()[info.param.step].name)
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Workload, AllocSweep, testing::ValuesIn(cases(false)), step_name);
INSTANTIATE_TEST_SUITE_P(MemoryWorkload, AllocSweep, testing::ValuesIn(cases(true)), step_name);

}  // namespace
