// kill -9 soak of two writers sharing a file in multi-user mode: one of
// them is killed at random times and restarted while the other goes on;
// afterwards the file holds every acknowledged transaction whole, its
// counters count exactly the committed ones and both indexes show every row
// in order. 30 kills here, 300 with ZR_CRASH_FULL set; ZR_SOAK_KILLS sets
// how many (ZR_SOAK_SEED repeats a run).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "platform/os/TempFolder.h"
#include "tests/crash/ChildProcess.h"
#include "tests/crash/MultiUserSoak.h"

namespace {

constexpr int kWriters = 2;

int env_number(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atoi(value) : fallback;
}

struct writer_slot {
  crash::multi_soak_writer_log log;
  int32_t next = 1;  // the transaction under way
  std::unique_ptr<crash::child_process> process;

  void start(const std::string& path, int writer) {
    process = std::make_unique<crash::child_process>(
        ZR_MULTI_SOAK_CHILD, std::vector<std::string>{path, std::to_string(writer), std::to_string(next)});
  }
  void take(const std::vector<std::string>& acks) {
    for (const std::string& ack : acks) {
      const int32_t seq = std::stoi(ack);
      log.acknowledged.insert(seq);
      next = seq + 1;
    }
  }
  // Kills the writer; answers whether SIGKILL ended it (and not an error first).
  bool kill() {
    take(process->kill_and_reap());
    const int status = process->status();
    process.reset();
    log.in_doubt.insert(next);
    next += crash::kMultiSoakRestartGap;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
};

TEST(KillSoak, TwoWritersOfASharedFileKeepEveryAcknowledgedTransaction) {
  const int kills = env_number("ZR_SOAK_KILLS", std::getenv("ZR_CRASH_FULL") != nullptr ? 300 : 30);
  const auto seed = static_cast<uint32_t>(env_number("ZR_SOAK_SEED", static_cast<int>(std::random_device{}() >> 1)));
  SCOPED_TRACE("ZR_SOAK_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  os::TempFolder folder;
  const std::string path = folder.path() + "/shared.vdr";
  crash::create_multi_soak_database(path, kWriters);

  writer_slot writers[kWriters];
  for (int w = 0; w < kWriters; ++w) writers[w].start(path, w);
  for (int k = 0; k < kills; ++k) {
    const auto lifetime = std::chrono::milliseconds((200 + random() % 800) * crash::kChildSlowdown);
    const auto deadline = std::chrono::steady_clock::now() + lifetime;
    while (std::chrono::steady_clock::now() < deadline)
      for (writer_slot& w : writers) w.take(w.process->read_lines(2));
    const int victim = static_cast<int>(random() % kWriters);
    ASSERT_TRUE(writers[victim].kill()) << "writer " << victim << " ended by itself before kill " << k;
    writers[victim].start(path, victim);
  }
  for (int w = 0; w < kWriters; ++w) ASSERT_TRUE(writers[w].kill()) << "writer " << w << " ended by itself";

  std::vector<crash::multi_soak_writer_log> logs;
  for (const writer_slot& w : writers) logs.push_back(w.log);
  const std::vector<std::string> problems = crash::check_multi_soak_database(path, logs);
  std::string listed;
  for (size_t i = 0; i < problems.size() && i < 40; ++i) listed += "\n  " + problems[i];
  EXPECT_TRUE(problems.empty()) << problems.size() << " differences after " << kills << " kills and "
                                << logs[0].acknowledged.size() + logs[1].acknowledged.size()
                                << " acknowledged transactions:" << listed;
  for (int w = 0; w < kWriters; ++w) {
    RecordProperty("writer" + std::to_string(w), static_cast<int>(logs[w].acknowledged.size()));
    EXPECT_FALSE(logs[w].acknowledged.empty()) << "writer " << w << " acknowledged nothing";
  }
}

}  // namespace
