/*
 * Starts the helper processes and gives the tests their folders and file access. A helper is
 * started through start_and_wait(), which polls for a ready file; the helper picks its own free
 * ports and reports them in that file. DataServer puts a TempDir and a Subprocess together this
 * way and offers the ports, paths and URLs that follow from them. Owners declare the folder before
 * the process, so the process is stopped before its folder is deleted.
 */
#pragma once
// Peers for the network tests, all on loopback: the stand-in data server,
// a local SMTP sink and a TLS server that never answers, each run as a
// subprocess in a private temporary folder and always stopped.

#include <signal.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace net_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const fs::path kTestsDir = ZR_NET_TESTS_DIR;

class TempDir {
 public:
  TempDir() {
    // mkdtemp() replaces the six X in place, so it needs a writable string and not a temporary
    // path.
    std::string pattern = (fs::temp_directory_path() / "zr-net-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    // The overload with an error code does not throw when a file cannot be removed, as a throw
    // from a destructor would end the test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

// Waits a bounded time for a file to appear.
inline bool wait_for_file(const fs::path& path, std::chrono::milliseconds limit = 20s) {
  // The steady clock keeps the limit right when the system time is changed. Only the existence of
  // the file is tested, not its content.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A child process, ended with SIGTERM (then SIGKILL) when this goes away.
class Subprocess {
 public:
  // argv[0] must be a path, since execv() does not search PATH. Only a failed fork() throws; a
  // program that cannot be started shows up later, when running() returns false.
  Subprocess(const std::vector<std::string>& argv,
             const std::vector<std::pair<std::string, std::string>>& env = {},
             const fs::path& log = {}) {
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // no helper outlives a killed test
      for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
      if (!log.empty()) {
        FILE* out = freopen(log.c_str(), "a", stderr);
        (void)out;
        dup2(2, 1);
      }
      std::vector<char*> args;
      // The pointers lead into the strings of argv, which live until execv() replaces the process.
      // The cast only satisfies its signature, and the null pointer ends the list.
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      // Reached only if execv() failed. _exit() leaves without running the destructors and exit
      // handlers copied from the test, which could otherwise delete the parent's folders.
      _exit(127);
    }
  }
  ~Subprocess() { stop(); }
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;

  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    // waitpid() gives 0 while the child runs and its pid once it has ended, which also clears it
    // from the process table. From then on the number may belong to another process, so pid_ is
    // reset and stop() sends no signal.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }

  // Waits up to ten seconds after each signal. It may be called again, as a child that has ended
  // makes it return at once.
  void stop() {
    if (!running()) return;
    kill(pid_, SIGTERM);
    if (!wait_for_exit(10s)) {
      kill(pid_, SIGKILL);
      wait_for_exit(10s);
    }
  }

 private:
  bool wait_for_exit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  pid_t pid_ = -1;
};

// Starts a helper that writes its ready file, and waits for that file.
inline std::unique_ptr<Subprocess> start_and_wait(const std::vector<std::string>& argv,
                                                  const fs::path& ready_file,
                                                  const fs::path& log,
                                                  const std::vector<std::pair<std::string, std::string>>& env = {}) {
  auto process = std::make_unique<Subprocess>(argv, env, log);
  // The second test catches a helper that wrote its file and then ended. The error text takes the
  // script name from argv.at(1), so argv needs at least two entries, and it adds the log, since
  // the folder is usually gone afterwards.
  if (!wait_for_file(ready_file) || !process->running())
    throw std::runtime_error("helper did not start: " + argv.at(1) + "\n" + read_file(log));
  return process;
}

inline int json_int(const std::string& json, const std::string& key) {
  std::smatch m;
  // Expects exactly one blank after the colon, as in "http": 8080. The key goes into the pattern
  // as it is, so it must not hold characters with a meaning in a regex.
  if (!std::regex_search(json, m, std::regex("\"" + key + "\": (\\d+)")))
    throw std::runtime_error("no " + key + " in " + json);
  return std::stoi(m[1]);
}

// The stand-in data server on free ports with its own data folder.
struct DataServer {
  TempDir dir;
  std::unique_ptr<Subprocess> process;
  int http = 0;
  std::vector<int> ftp;
  fs::path certificate;

  DataServer() {
    const fs::path ready = dir.path() / "ready.json";
    // Port 0 lets the server take free ports, so several test runs can go on side by side; the
    // real numbers are read from the ready file below.
    process = start_and_wait({ZR_SYSTEM_PYTHON, ZR_DATASERVER, "--data", (dir.path() / "data").string(),
                              "--http-port", "0", "--ftp-ports", "0,0,0,0", "--ready-file",
                              ready.string()},
                             ready, dir.path() / "server.log");
    const std::string info = read_file(ready);
    http = json_int(info, "http");
    std::smatch m;
    std::regex_search(info, m, std::regex("\"ftp\": \\[(\\d+), (\\d+), (\\d+), (\\d+)\\]"));
    // m[0] is the whole match, so the ports are groups 1 to 4 and land at ftp[0] to ftp[3].
    for (int i = 1; i <= 4; ++i) ftp.push_back(std::stoi(m[i]));
    certificate = dir.path() / "data" / "tls" / "server.crt";
  }

  fs::path data(const fs::path& relative) const { return dir.path() / "data" / relative; }
  fs::path key() const { return dir.path() / "data" / "tls" / "server.key"; }
  std::string url(const std::string& target) const {
    return "https://localhost:" + std::to_string(http) + target;
  }
};

}  // namespace net_test
