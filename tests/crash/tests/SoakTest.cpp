// kill -9 soak: a child process commits numbered rows and is killed at
// random times; after each kill the file opens without repair and holds
// every row the child acknowledged, whole transactions only. A few kills
// here; ZR_SOAK_KILLS sets how many (ZR_SOAK_SEED repeats a run).

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

#include "platform/os/TempFolder.h"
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
  int channel[2];
  if (::pipe(channel) != 0) throw std::runtime_error("pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(channel[1], STDOUT_FILENO);
    ::close(channel[0]);
    ::close(channel[1]);
    const std::string first = std::to_string(first_nr);
    ::execl(ZR_SOAK_CHILD, ZR_SOAK_CHILD, path.c_str(), first.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(channel[1]);
  child_run run;
  std::string acks;
  const auto deadline = std::chrono::steady_clock::now() + lifetime;
  bool open = true;
  char buffer[4096];
  auto drain = [&](int timeout_ms) {
    pollfd p{channel[0], POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return;
    const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
    if (n <= 0) open = false;
    if (n > 0) acks.append(buffer, static_cast<size_t>(n));
  };
  while (open && std::chrono::steady_clock::now() < deadline) drain(5);
  ::kill(child, SIGKILL);
  while (open) drain(-1);
  ::close(channel[0]);
  ::waitpid(child, &run.status, 0);
  // Only complete lines were acknowledged.
  const size_t end = acks.rfind('\n');
  if (end != std::string::npos) {
    const size_t start = acks.rfind('\n', end - 1);
    run.acknowledged = std::stoi(acks.substr(start == std::string::npos ? 0 : start + 1, end));
  }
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
    const auto lifetime = std::chrono::milliseconds(100 + random() % 500);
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

}  // namespace
