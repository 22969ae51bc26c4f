/*
 * Starts a Python server process in a temporary folder and blocks until its ready file appears,
 * then reads the ports from that file. Callers connect through the ports and certificate path and
 * reach the server's files under data(). Destruction ends the process.
 */
#pragma once
// The stand-in data server on free loopback ports for the session
// benchmarks, stopped at the end.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Process.h"
#include "platform/os/TempFolder.h"

namespace bench {

struct DataServer {
  os::TempFolder dir{"zr45-bench-"};
  std::optional<os::Process> process;
  int http = 0;
  std::vector<int> ftp;
  std::string certificate;

  DataServer() {
    const std::filesystem::path ready = std::filesystem::path(dir.path()) / "ready.json";
    // Port 0 leaves the choice to the server, so the real numbers come only from the ready file.
    process = os::Process::start({ZR_SYSTEM_PYTHON, ZR_DATASERVER, "--data", dir.path() + "/data", "--http-port",
                                  "0", "--ftp-ports", "0,0,0,0", "--ready-file", ready.string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(ready)) {
      // A process that exits early ends the wait at once instead of using up the 30 seconds.
      if (std::chrono::steady_clock::now() > deadline || !process->running())
        throw std::runtime_error("stand-in did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(ready);
    const std::string info((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch m;
    if (!std::regex_search(info, m, std::regex("\"http\": (\\d+)"))) throw std::runtime_error(info);
    http = std::stoi(m[1]);
    if (!std::regex_search(info, m, std::regex("\"ftp\": \\[(\\d+), (\\d+), (\\d+), (\\d+)\\]")))
      throw std::runtime_error(info);
    // Group 0 is the whole match, so groups 1 to 4 become ftp[0] to ftp[3].
    for (int i = 1; i <= 4; ++i) ftp.push_back(std::stoi(m[i]));
    certificate = dir.path() + "/data/tls/server.crt";
  }
  ~DataServer() {
    ::kill(process->pid(), SIGTERM);
    // Waiting here keeps dir alive until the server has ended.
    process->wait();
  }

  std::string data() const { return dir.path() + "/data"; }
};

}  // namespace bench
