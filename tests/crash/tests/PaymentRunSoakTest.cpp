// kill -9 soak of the SEPA and the DTAUS run, in file and in memory mode: a
// process finishing runs one after the other is killed at a random moment,
// then a check finishes what the runs' window finishes at its opening and
// looks at every run: never a file in place whose payments are open, never
// flagged payments without their file, every acknowledged run whole. In
// memory mode a kill loses what the session had not written back, but a
// run's bookings reach the company file before its file goes into place.
// 10 kills each here, 150 with ZR_CRASH_FULL set; ZR_SOAK_KILLS sets how
// many (ZR_SOAK_SEED repeats a run).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/os/TempFolder.h"
#include "tests/crash/ChildProcess.h"

namespace {

int env_number(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atoi(value) : fallback;
}

std::vector<std::string> run_to_end(const std::vector<std::string>& arguments, int& status) {
  crash::child_process child(ZR_PAYMENT_CHILD, arguments);
  std::vector<std::string> lines;
  while (child.output_open())
    for (std::string& line : child.read_lines(-1)) lines.push_back(std::move(line));
  for (std::string& line : child.kill_and_reap()) lines.push_back(std::move(line));
  status = child.status();
  return lines;
}

struct soak_case {
  const char* art;
  const char* database_mode;
};

class PaymentRunKillSoak : public ::testing::TestWithParam<soak_case> {};

TEST_P(PaymentRunKillSoak, NoFileWithOpenPaymentsAndNoFlaggedPaymentsWithoutFile) {
  const std::string art = GetParam().art;
  const std::string mode = GetParam().database_mode;
  const int kills = env_number("ZR_SOAK_KILLS", std::getenv("ZR_CRASH_FULL") != nullptr ? 150 : 10);
  const auto seed = static_cast<uint32_t>(env_number("ZR_SOAK_SEED", static_cast<int>(std::random_device{}() >> 1)));
  SCOPED_TRACE("ZR_SOAK_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  os::TempFolder folder;
  const std::string company = folder.path() + "/firma";
  int status = 0;
  run_to_end({"create", art, mode, company}, status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  int next = 1;
  int acknowledged_runs = 0;
  for (int kill = 0; kill < kills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    std::vector<std::string> acknowledged;
    {
      crash::child_process runner(ZR_PAYMENT_CHILD, {"run", art, mode, company, std::to_string(next)});
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::milliseconds((300 + random() % 900) * crash::kChildSlowdown);
      std::vector<std::string> lines;
      while (std::chrono::steady_clock::now() < deadline)
        for (std::string& line : runner.read_lines(2)) lines.push_back(std::move(line));
      for (std::string& line : runner.kill_and_reap()) lines.push_back(std::move(line));
      ASSERT_TRUE(WIFSIGNALED(runner.status()) && WTERMSIG(runner.status()) == SIGKILL) << "the runs ended by themselves";
      // The run after the last acknowledged one is in doubt: its number and
      // payments are never used again.
      int highest = next - 1;
      for (const std::string& line : lines) {
        acknowledged.push_back(line.substr(4));
        highest = std::max(highest, std::stoi(line.substr(4)));
      }
      next = highest + 2;
    }
    acknowledged_runs += static_cast<int>(acknowledged.size());
    std::vector<std::string> arguments = {"check", art, mode, company};
    arguments.insert(arguments.end(), acknowledged.begin(), acknowledged.end());
    const std::vector<std::string> found = run_to_end(arguments, status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the check failed";
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.back(), "done");
    for (const std::string& line : found) ASSERT_FALSE(line.starts_with("FAULT")) << line;
  }
  EXPECT_GT(acknowledged_runs, 0);
  RecordProperty("acknowledged", acknowledged_runs);
}

INSTANTIATE_TEST_SUITE_P(Runs, PaymentRunKillSoak,
                         ::testing::Values(soak_case{"sepa", "0"}, soak_case{"dtaus", "0"}, soak_case{"sepa", "1"},
                                           soak_case{"dtaus", "1"}),
                         [](const ::testing::TestParamInfo<soak_case>& info) {
                           return std::string(info.param.art) +
                                  (std::string(info.param.database_mode) == "1" ? "InMemoryMode" : "InFileMode");
                         });

}  // namespace
