// kill -9 soak: a child process commits numbered rows and is killed at
// random times; after each kill the file opens without repair and holds
// every row the child acknowledged, whole transactions only. A few kills
// here; ZR_SOAK_KILLS sets how many (ZR_SOAK_SEED repeats a run).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/os/TempFolder.h"
#include "tests/crash/ChildProcess.h"
#include "tests/crash/Soak.h"

namespace {

int env_number(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atoi(value) : fallback;
}

struct child_run {
  int32_t acknowledged = 0;  // the highest row number acknowledged
  int status = 0;
};

// Starts the child on the file, lets it work for the given time and kills it.
child_run run_and_kill(const std::string& path, int32_t first_nr, std::chrono::milliseconds lifetime) {
  crash::child_process child(ZR_SOAK_CHILD, {path, std::to_string(first_nr)});
  std::vector<std::string> acks;
  const auto deadline = std::chrono::steady_clock::now() + lifetime;
  while (child.output_open() && std::chrono::steady_clock::now() < deadline)
    for (std::string& line : child.read_lines(5)) acks.push_back(std::move(line));
  for (std::string& line : child.kill_and_reap()) acks.push_back(std::move(line));
  child_run run;
  run.status = child.status();
  // Only complete lines were acknowledged.
  if (!acks.empty()) run.acknowledged = std::stoi(acks.back());
  return run;
}

TEST(KillSoak, EveryAcknowledgedCommitSurvivesKill9) {
  const int kills = env_number("ZR_SOAK_KILLS", 6);
  const auto seed = static_cast<uint32_t>(env_number("ZR_SOAK_SEED", static_cast<int>(std::random_device{}() >> 1)));
  SCOPED_TRACE("ZR_SOAK_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  os::TempFolder folder;
  const std::string path = folder.path() + "/soak.vdr";
  crash::create_soak_database(path);

  int32_t highest = 0;
  for (int k = 0; k < kills; ++k) {
    const auto lifetime = std::chrono::milliseconds((100 + random() % 500) * crash::kChildSlowdown);
    const child_run run = run_and_kill(path, highest + 1, lifetime);
    ASSERT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL)
        << "the child ended by itself (status " << run.status << ") before kill " << k;
    const crash::soak_state state = crash::read_soak_database(path);
    std::string listed;
    for (const std::string& p : state.problems) listed += "\n  " + p;
    ASSERT_TRUE(state.problems.empty()) << "after kill " << k << listed;
    ASSERT_GE(state.highest, std::max(run.acknowledged, highest)) << "acknowledged rows are missing after kill " << k;
    // At most the commit under way when the kill came landed as well.
    ASSERT_LE(state.highest, std::max(run.acknowledged, highest) + crash::kSoakRowsPerCommit) << "after kill " << k;
    highest = state.highest;
  }
  RecordProperty("rows", highest);
  EXPECT_GT(highest, 0) << "no commit was acknowledged in " << kills << " runs";
}

// Restructures killed at random moments: after every kill the file opens
// without repair and lists the table under its own name with every row;
// rounds go on from kill to kill. A few kills here, 200 with ZR_CRASH_FULL
// set (ZR_SOAK_KILLS sets how many).
TEST(KillSoak, EveryKilledRestructureLeavesTheTableWhole) {
  constexpr int32_t kRows = 45;
  const int kills = env_number("ZR_SOAK_KILLS", std::getenv("ZR_CRASH_FULL") != nullptr ? 200 : 8);
  const auto seed = static_cast<uint32_t>(env_number("ZR_SOAK_SEED", static_cast<int>(std::random_device{}() >> 1)));
  SCOPED_TRACE("ZR_SOAK_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  os::TempFolder folder;
  const std::string path = folder.path() + "/restructure.vdr";
  crash::create_restructure_soak_database(path, kRows);

  int rounds = 0;
  for (int k = 0; k < kills; ++k) {
    // A round takes a commit per row: kills land before, in and after rounds.
    const auto lifetime = std::chrono::milliseconds((20 + random() % 1200) * crash::kChildSlowdown);
    crash::child_process child(ZR_SOAK_CHILD, {path, "restructure"});
    const auto start = std::chrono::steady_clock::now();
    // On a slow or loaded machine no round may end in the random lifetimes:
    // the last child is then given until one does, so at least one kill
    // lands on a file that has been restructured whole.
    const auto patience = k + 1 == kills ? std::chrono::minutes(1) * crash::kChildSlowdown : lifetime;
    const auto waited = [&] { return std::chrono::steady_clock::now() - start; };
    while (child.output_open() && (waited() < lifetime || (rounds == 0 && waited() < patience)))
      rounds += static_cast<int>(child.read_lines(5).size());
    rounds += static_cast<int>(child.kill_and_reap().size());
    ASSERT_TRUE(WIFSIGNALED(child.status()) && WTERMSIG(child.status()) == SIGKILL)
        << "the child ended by itself (status " << child.status() << ") before kill " << k;
    const crash::soak_state state = crash::read_soak_database(path);
    std::string listed;
    for (const std::string& p : state.problems) listed += "\n  " + p;
    ASSERT_TRUE(state.problems.empty()) << "after kill " << k << listed;
    ASSERT_EQ(state.highest, kRows) << "rows are missing after kill " << k;
  }
  RecordProperty("rounds", rounds);
  EXPECT_GT(rounds, 0) << "no restructure finished in " << kills << " runs";
}

}  // namespace
