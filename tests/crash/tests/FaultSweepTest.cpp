// A workload of small transactions on a database file, run again and again
// with a fault at each of its writes, truncates, syncs, removes and renames
// in turn: an I/O error, a disk that fills up, and a crash in four ways the
// disk may have kept the unsynced writes. Afterwards the file opens without
// repair and holds exactly the acknowledged steps (after a crash the step
// under way may have landed whole).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/foundation/VDRError.h"
#include "engine/storage/testing/FaultEnv.h"
#include "platform/db/DBTypes.h"
#include "platform/os/TempFolder.h"
#include "tests/crash/CrashWorkload.h"
#include "tests/crash/Isolated.h"

namespace {

using storage_test::fault_kind;
using storage_test::fault_plan;

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct run_result {
  size_t acknowledged = 0;  // steps that returned
  std::string error;        // what the failing step threw ("" when none did)
  bool clean_error = true;  // an engine or database error, not a system one
  int64_t events = 0;
  bool fired = false;
};

class FaultSweep : public testing::Test {
 protected:
  void SetUp() override {
    steps_ = workload();
    path_ = folder_.path() + "/crash.vdr";
    crash::create_database(path_);
    pristine_ = read_bytes(path_);
    models_.emplace_back();
    for (const crash::step& s : steps_) {
      crash::db_model next = models_.back();
      s.apply(next);
      models_.push_back(std::move(next));
    }
  }

  virtual std::vector<crash::step> workload() const { return crash::standard_workload(); }

  // Runs the workload with the fault in a child process, so that an engine
  // that dies on a fault is a failure of that case only.
  run_result run(const fault_plan& plan) {
    write_bytes(path_, pristine_);
    std::filesystem::remove(path_ + "-journal");
    const crash::child_outcome child =
        crash::run_isolated([&](const crash::sender& send) { send("\n" + encode(run_here(plan, send))); });
    // One "+" for every acknowledged step, then a line with the result.
    const size_t end = child.sent.find('\n');
    if (!child.finished || end == std::string::npos) {
      run_result died;
      died.error = "the process died (status " + std::to_string(child.status) + ")";
      died.clean_error = false;
      died.fired = true;
      died.acknowledged = std::min(child.sent.size(), end);
      return died;
    }
    return decode(child.sent.substr(end + 1));
  }

  run_result run_here(const fault_plan& plan, const crash::sender& progress) {
    run_result result;
    storage_test::fault_env env(plan);
    {
      crash::engine_file f(path_, env);
      try {
        f.db().Open();
        for (const crash::step& s : steps_) {
          s.run(f);
          ++result.acknowledged;
          progress("+");
        }
      } catch (const EVDRException& e) {
        result.error = e.Message();
      } catch (const EDatabaseError& e) {
        result.error = e.Message();
      } catch (const std::exception& e) {
        result.error = std::string(typeid(e).name()) + ": " + e.what();
        result.clean_error = false;
      }
    }
    result.events = env.events();
    result.fired = env.fired();
    return result;
  }

  // Runs every step with the fault in a child process, going on after a
  // step that fails; one mark per step ("+" done, "-" refused), or nothing
  // when the child died.
  std::optional<std::string> run_continuing(const fault_plan& plan) {
    write_bytes(path_, pristine_);
    std::filesystem::remove(path_ + "-journal");
    const crash::child_outcome child = crash::run_isolated([&](const crash::sender& send) {
      storage_test::fault_env env(plan);
      crash::engine_file f(path_, env);
      f.db().Open();
      for (const crash::step& s : steps_) {
        try {
          s.run(f);
          send("+");
        } catch (const std::exception&) {
          // Also a row the step expects and cannot find: the check tells.
          send("-");
        }
      }
    });
    if (!child.finished || child.sent.size() != steps_.size()) {
      ADD_FAILURE() << "the process died (status " << child.status << ") after steps " << child.sent;
      return std::nullopt;
    }
    return child.sent;
  }

  static std::string encode(const run_result& r) {
    return std::to_string(r.acknowledged) + " " + std::to_string(r.events) + " " + (r.clean_error ? "1" : "0") +
           (r.fired ? "1" : "0") + " " + r.error;
  }
  static run_result decode(const std::string& text) {
    run_result r;
    std::istringstream in(text);
    std::string flags;
    in >> r.acknowledged >> r.events >> flags;
    r.clean_error = flags.size() == 2 && flags[0] == '1';
    r.fired = flags.size() == 2 && flags[1] == '1';
    std::getline(in >> std::ws, r.error);
    return r;
  }

  // The problems of the stored state against each candidate model; empty
  // when one of them is what the file holds.
  std::vector<std::string> check(const std::vector<const crash::db_model*>& candidates) {
    std::vector<std::string> problems;
    try {
      crash::engine_file f(path_, vdr::storage_env::system());
      f.db().Open();
      if (f.repair_needed()) return {"the file needs repair"};
      for (const crash::db_model* model : candidates) {
        std::vector<std::string> these = crash::compare_with_model(f, *model);
        if (these.empty()) {
          problems.clear();
          break;
        }
        problems.insert(problems.end(), these.begin(), these.end());
      }
    } catch (const Exception& e) {
      return {"the file cannot be read: " + e.Message()};
    }
    const std::string journal = path_ + "-journal";
    if (std::filesystem::exists(journal) && std::filesystem::file_size(journal) != 0)
      problems.push_back("a journal is left after closing");
    return problems;
  }

  static std::string join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
  }

  os::TempFolder folder_;
  std::string path_;
  std::string pristine_;
  std::vector<crash::step> steps_;
  std::vector<crash::db_model> models_;  // models_[k]: after k acknowledged steps
};

TEST_F(FaultSweep, WorkloadWithoutFaultsLeavesTheModel) {
  const run_result r = run({});
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.acknowledged, steps_.size());
  EXPECT_GT(r.events, 50);
  const std::vector<std::string> problems = check({&models_.back()});
  EXPECT_TRUE(problems.empty()) << join(problems);
}

// The check finds a state that differs from the model.
TEST_F(FaultSweep, CheckSeesAStateThatIsNotTheModel) {
  ASSERT_EQ(run({}).acknowledged, steps_.size());
  for (size_t k : {size_t{2}, steps_.size() - 1}) {
    EXPECT_FALSE(check({&models_[k]}).empty()) << "model after " << k << " steps";
  }
}

// After a refused step the database goes on working in the same process:
// the later steps land, and the file holds them and none of the refused
// ones.
TEST_F(FaultSweep, WorkGoesOnAfterARefusedStep) {
  const int64_t total = run({}).events;
  int failures = 0;
  for (int64_t n = 1; n <= total && failures < 10; ++n) {
    const std::optional<std::string> marks = run_continuing({fault_kind::io_error, n});
    const std::string where = "I/O error at event " + std::to_string(n);
    if (!marks) {
      ADD_FAILURE() << where;
      ++failures;
      continue;
    }
    // What the acknowledged steps leave; a step that cannot apply to it
    // (it changes a row the model lacks) means no model fits.
    crash::db_model model;
    std::vector<std::string> problems;
    try {
      for (size_t k = 0; k < steps_.size(); ++k)
        if ((*marks)[k] == '+') steps_[k].apply(model);
      problems = check({&model});
    } catch (const std::out_of_range&) {
      problems = {"no model fits the acknowledged steps"};
    }
    EXPECT_TRUE(problems.empty()) << where << ", steps " << *marks << join(problems);
    if (!problems.empty()) ++failures;
  }
}

struct fault_case {
  const char* name;
  fault_kind kind;
  storage_test::crash_mode mode;
  int64_t stride;  // of the sweep in CI; every event with ZR_CRASH_FULL set
};

const fault_case kCases[] = {
    {"IoError", fault_kind::io_error, storage_test::crash_mode::lose_unsynced, 1},
    {"DiskFull", fault_kind::disk_full, storage_test::crash_mode::lose_unsynced, 4},
    {"CrashUnsyncedLost", fault_kind::crash, storage_test::crash_mode::lose_unsynced, 1},
    {"CrashUnsyncedKept", fault_kind::crash, storage_test::crash_mode::keep_unsynced, 4},
    {"CrashTornWrite", fault_kind::crash, storage_test::crash_mode::torn_write, 4},
    {"CrashSomeUnsyncedKept", fault_kind::crash, storage_test::crash_mode::reorder, 4},
};

void PrintTo(const fault_case& c, std::ostream* out) { *out << c.name; }

class EveryFault : public FaultSweep, public testing::WithParamInterface<fault_case> {
 protected:
  // How much sparser than the case's own stride the sweep samples in CI.
  virtual int64_t ci_stride_factor() const { return 1; }

  // The workload with the fault at every event (every stride-th in CI).
  void sweep(const fault_case& c) {
    const int64_t total = run({}).events;
    const int64_t stride = std::getenv("ZR_CRASH_FULL") != nullptr ? 1 : c.stride * ci_stride_factor();
    // Sampled sweeps of different modes start at different events.
    const int64_t first = 1 + static_cast<int64_t>(c.mode) % stride;
    const bool crashed = c.kind == fault_kind::crash;
    int failures = 0;
    for (int64_t n = first; n <= total && failures < 3; n += stride) {
      const run_result r = run({c.kind, n, c.mode, static_cast<uint32_t>(n)});
      const std::string where = std::string(c.name) + " at event " + std::to_string(n) + " of " +
                                std::to_string(total) + ", " + std::to_string(r.acknowledged) + " steps acknowledged";
      if (!r.fired) {
        // A full disk that nothing grows into fails nothing.
        EXPECT_EQ(c.kind, fault_kind::disk_full) << where;
        EXPECT_EQ(r.acknowledged, steps_.size()) << where;
        continue;
      }
      // A fault while closing after the last step has no caller to tell; any
      // other fault, a crashed disk too, must end in an engine error.
      const bool closing = r.acknowledged == steps_.size() && r.error.empty();
      const bool ok = closing || (!r.error.empty() && r.clean_error);
      EXPECT_TRUE(ok) << where << ": the fault was not reported as an engine error: " << r.error;
      const size_t under_way = std::min(r.acknowledged, steps_.size() - 1);
      std::vector<std::string> problems = check({&models_[r.acknowledged]});
      if (!problems.empty() && r.acknowledged < steps_.size() && (crashed || steps_[r.acknowledged].may_land_on_error) &&
          check({&models_[r.acknowledged + 1]}).empty()) {
        // A crash after the step's journal was synced (or a step that
        // finishes at the next open): the step landed without being
        // acknowledged, one of the two right answers.
        problems.clear();
      }
      EXPECT_TRUE(problems.empty()) << where << " (in step '" << steps_[under_way].name << "', " << r.error << ")"
                                    << join(problems);
      if (!ok || !problems.empty()) ++failures;
    }
    EXPECT_EQ(failures, 0);
  }
};

TEST_P(EveryFault, LeavesOnlyAcknowledgedSteps) { sweep(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Modes, EveryFault, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<fault_case>& info) { return std::string(info.param.name); });

// A restructure under a fault at any of its events: the table is there
// under its own name with every row and either definitions, nothing is left
// under another name, and a refused one changes nothing.
class EveryRestructureFault : public EveryFault {
 protected:
  std::vector<crash::step> workload() const override { return crash::restructure_workload(); }
  // Every row of a restructure is a commit of its own: hundreds of events.
  int64_t ci_stride_factor() const override { return 12; }
};

TEST_P(EveryRestructureFault, LeavesTheTableWhole) { sweep(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Modes, EveryRestructureFault, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<fault_case>& info) { return std::string(info.param.name); });

}  // namespace
