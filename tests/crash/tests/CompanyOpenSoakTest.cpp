// kill -9 soak of the company open: a writer of sales and purchase
// operation headers is killed at a random moment, then a process opening
// the company again and again; after every round a complete open finds
// every acknowledged header. 10 rounds here, 100 with ZR_CRASH_FULL set;
// ZR_SOAK_KILLS sets how many (ZR_SOAK_SEED repeats a run).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/os/TempFolder.h"
#include "tests/crash/ChildProcess.h"

namespace {

int env_number(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atoi(value) : fallback;
}

using headers = std::set<std::string>;

// Lets the child run for the time given and kills it; answers whether
// SIGKILL ended it (and not an error first), with the lines it wrote.
bool run_and_kill(crash::child_process& child, std::chrono::milliseconds lifetime, std::vector<std::string>& lines) {
  const auto deadline = std::chrono::steady_clock::now() + lifetime;
  while (std::chrono::steady_clock::now() < deadline)
    for (std::string& line : child.read_lines(2)) lines.push_back(std::move(line));
  for (std::string& line : child.kill_and_reap()) lines.push_back(std::move(line));
  return WIFSIGNALED(child.status()) && WTERMSIG(child.status()) == SIGKILL;
}

// What a complete open of the company finds.
headers read_company(const std::string& folder) {
  crash::child_process reader(ZR_COMPANY_CHILD, {"read", folder});
  std::vector<std::string> lines;
  while (reader.output_open())
    for (std::string& line : reader.read_lines(-1)) lines.push_back(std::move(line));
  reader.kill_and_reap();
  headers found;
  bool done = false;
  for (const std::string& line : lines) {
    if (line == "done") done = true;
    if (line.starts_with("VK ") || line.starts_with("EK ")) found.insert(line);
  }
  EXPECT_TRUE(done) << "the company did not open";
  return found;
}

TEST(CompanyOpenKillSoak, EveryAcknowledgedOperationHeaderSurvivesOpensKilledAfterAWriterKill) {
  const int rounds = env_number("ZR_SOAK_KILLS", std::getenv("ZR_CRASH_FULL") != nullptr ? 100 : 10);
  const auto seed = static_cast<uint32_t>(env_number("ZR_SOAK_SEED", static_cast<int>(std::random_device{}() >> 1)));
  SCOPED_TRACE("ZR_SOAK_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  os::TempFolder folder;
  const std::string company = folder.path() + "/firma";
  {
    crash::child_process creator(ZR_COMPANY_CHILD, {"create", company});
    while (creator.output_open()) creator.read_lines(-1);
    creator.kill_and_reap();
    ASSERT_TRUE(WIFEXITED(creator.status()) && WEXITSTATUS(creator.status()) == 0);
  }

  headers acknowledged;
  int next = 1;
  int opens_completed = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      crash::child_process writer(ZR_COMPANY_CHILD, {"write", company, std::to_string(next)});
      std::vector<std::string> lines;
      const auto lifetime = std::chrono::milliseconds((300 + random() % 900) * crash::kChildSlowdown);
      ASSERT_TRUE(run_and_kill(writer, lifetime, lines)) << "the writer ended by itself";
      // The number after the last acknowledged one is in doubt: whether
      // its header landed is not known, so it is never used again.
      int highest = next - 1;
      for (const std::string& line : lines) {
        acknowledged.insert(line);
        highest = std::max(highest, std::stoi(line.substr(3)));
      }
      next = highest + 2;
    }
    {
      crash::child_process opener(ZR_COMPANY_CHILD, {"open", company});
      std::vector<std::string> lines;
      const auto lifetime = std::chrono::milliseconds((random() % 1200) * crash::kChildSlowdown);
      ASSERT_TRUE(run_and_kill(opener, lifetime, lines)) << "the open failed";
      opens_completed += static_cast<int>(lines.size());
    }
    const headers found = read_company(company);
    std::vector<std::string> lost;
    for (const std::string& header : acknowledged)
      if (!found.contains(header)) lost.push_back(header);
    ASSERT_TRUE(lost.empty()) << lost.size() << " of " << acknowledged.size() << " acknowledged headers lost, first "
                              << lost.front();
  }
  EXPECT_FALSE(acknowledged.empty());
  RecordProperty("acknowledged", static_cast<int>(acknowledged.size()));
  RecordProperty("opens_completed", opens_completed);
}

}  // namespace
