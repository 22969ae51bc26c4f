/*
 * Starts the data server for a test and ends it again. The constructor prepares the state folder,
 * launches the process, polls for its ready file and only then writes the INI from that file. Both
 * a failed start and the destructor go through stop.
 */
#include "tests/endtoend/StandIn.h"

#include <signal.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace endtoend {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kPython = "/usr/bin/python3";

void run_script(const fs::path& source, const std::vector<std::string>& args) {
  std::vector<std::string> argv{kPython};
  argv.insert(argv.end(), args.begin(), args.end());
  const os::ExitStatus status = os::run_and_wait(argv, source.string());
  if (status.exit_code != 0) throw std::runtime_error("script failed: " + args.front());
}

// The server's errors go to its log, as scripts/run.sh appends them.
os::Process start_server(const fs::path& source, const fs::path& state, const fs::path& ready) {
  // The first argument after the command text becomes $0, here the log path, and the rest become
  // "$@". Because of exec the server replaces the shell and keeps its process id, so SIGTERM
  // reaches the server itself.
  return os::Process::start({"/bin/sh", "-c", "exec \"$@\" 2>>\"$0\"", (state / "dataserver.log").string(), kPython,
                             "tools/dataserver/dataserver.py", "--data", state.string(), "--host", "127.0.0.1",
                             "--http-port", "0", "--ftp-ports", "0,0,0,0", "--ready-file", ready.string()},
                            source.string());
}

}  // namespace

StandIn::StandIn(const fs::path& source, const fs::path& data)
    : state_(data / "dataserver"), process_([&] {
        fs::create_directories(data / "dataserver");
        run_script(source, {"scripts/vorlage.py", (data / "dataserver").string()});
        return start_server(source, data / "dataserver", data / "dataserver" / "ready.json");
      }()) {
  const fs::path ready = state_ / "ready.json";
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!fs::exists(ready)) {
    if (!process_.running() || std::chrono::steady_clock::now() > deadline) {
      // The destructor does not run for an object whose constructor throws, so the process has to
      // be ended here.
      stop();
      throw std::runtime_error("the stand-in did not start (see " + (state_ / "dataserver.log").string() + ")");
    }
    std::this_thread::sleep_for(50ms);
  }
  run_script(source, {"scripts/zr45ini.py", "standin", (data / "ZR45.INI").string(), ready.string()});
}

StandIn::~StandIn() { stop(); }

void StandIn::stop() {
  // A process that has already ended gets no signal.
  if (!process_.running()) return;
  ::kill(process_.pid(), SIGTERM);
  if (!process_.wait_for(10s)) {
    // After ten seconds without an exit the process is killed, and wait collects it.
    process_.kill();
    process_.wait();
  }
}

}  // namespace endtoend
