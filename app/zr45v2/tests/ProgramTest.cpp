// The program ZR45V2 as a user starts it: scripts/run.sh from an empty data
// folder starts the stand-in data server and the program, which ends on the
// server's word with code 0 and leaves no stand-in behind; a second
// instance ends silently; the version the build stamps in.

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "app/session/Versions_.h"
#include "platform/net/Https.h"
#include "platform/os/Identity.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/Process.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/IniFile.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sets environment variables for the programs a test starts; puts the old
// values back at the end.
class ScopedEnv {
 public:
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("QT_QPA_PLATFORM", "offscreen");
    // The instance lock of this test's programs is theirs alone.
    env_.set("XDG_RUNTIME_DIR", runtime_.path());
  }

  ScopedEnv env_;
  os::TempFolder runtime_{"zr45-runtime"};
  os::TempFolder temp_{"zr45-programm"};
};

TEST_F(ProgramTest, RunScriptStartsTheStandInAndTheProgramWhichEndsOnTheServersWord) {
  const fs::path data = fs::path(temp_.path()) / "daten";
  env_.set("ZR45_DATA", data.string());
  env_.set("ZR45_RUN_NO_BUILD", "1");
  // This build's program, which need not be the default build's.
  env_.set("ZR45_PROGRAM", ZR_PROGRAM);
  os::Process run = os::Process::start({"bash", "scripts/run.sh"}, ZR_SOURCE_DIR);

  const fs::path ready = data / "dataserver" / "ready.json";
  ASSERT_TRUE(wait_for([&] { return fs::exists(ready) || !run.running(); }, 30s));
  ASSERT_TRUE(fs::exists(ready)) << read_all(data / "dataserver" / "dataserver.log");
  const std::string info = read_all(ready);
  std::smatch pid_match;
  ASSERT_TRUE(std::regex_search(info, pid_match, std::regex("\"pid\": *(\\d+)")));
  const pid_t standin = std::stoi(pid_match[1]);

  // The selection window makes the working folder after it has listed the
  // slots of its first poll.
  ASSERT_TRUE(wait_for([&] { return fs::exists(data / "Arbeit") || !run.running(); }, 30s));
  ASSERT_TRUE(run.running());
  const TIniFile ini((data / "ZR45.INI").string());
  const std::string section = os::computer_name() + "ZR45Server";
  EXPECT_EQ(ini.ReadString(section, "IP", ""), "127.0.0.1");
  const int http = ini.ReadInteger("Ports", "Http", 0);
  EXPECT_GT(http, 0);
  for (const char* key : {"Ftp1", "Ftp2", "Ftp3", "Ftp4"}) {
    EXPECT_GT(ini.ReadInteger("Ports", key, 0), 0) << key;
  }
  const std::string certificate = ini.ReadString(section, "Zertifikat", "");
  EXPECT_TRUE(fs::exists(certificate));

  net::HttpsOptions options;
  options.tls.ca_file = certificate;
  const std::string url =
      "https://127.0.0.1:" + std::to_string(http) + "/anforderung:beenden?user=test";
  EXPECT_EQ(net::https_post(url, options).status, 200);

  const std::optional<os::ExitStatus> ended = run.wait_for(20s);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->exit_code, 0);
  EXPECT_FALSE(fs::exists(ready));
  EXPECT_NE(::kill(standin, 0), 0);
}

TEST_F(ProgramTest, ASecondInstanceEndsAtOnceWithCodeZeroAndTouchesNothing) {
  const os::NamedMutex first("ZR45Mutex");
  ASSERT_FALSE(first.already_exists());
  const fs::path data = fs::path(temp_.path()) / "zweite";
  os::Process second = os::Process::start({ZR_PROGRAM, "--data=" + data.string()});
  const std::optional<os::ExitStatus> ended = second.wait_for(20s);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->exit_code, 0);
  EXPECT_EQ(ended->signal, 0);
  // No window was made: the selection window would have made "Arbeit".
  EXPECT_FALSE(fs::exists(data / "Arbeit"));
}

TEST(ProgramVersion, TheProgramReportsTheVersionItsBuildStamped) {
  EXPECT_EQ(getversioninfo(), ZR45_VERSION);
  EXPECT_TRUE(std::regex_match(getversioninfo(), std::regex("\\d+\\.\\d+\\.\\d+\\.\\d+")));
}

}  // namespace
