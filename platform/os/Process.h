#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace os {

// How a program ended: its exit code, or the signal that ended it.
struct ExitStatus {
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;      // 0 when it exited
};

// A started program. The arguments reach it exactly as given: no shell, no
// splitting, no expansion. The program is looked up in PATH when its name
// holds no "/".
class Process {
 public:
  // Throws OsError when the program cannot be started (missing, not
  // executable, working folder missing). An empty `working_folder` keeps ours.
  static Process start(const std::vector<std::string>& argv, const std::string& working_folder = {});

  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // A program still running keeps running; it is reaped in the background.
  ~Process();

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !status_; }

  // Waits without a time limit.
  ExitStatus wait();
  // Waits at most `limit`; no value when the program is still running.
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit);
  // Ends the program at once (SIGKILL); wait() then reports the signal.
  void kill() const;

 private:
  explicit Process(pid_t pid) : pid_(pid) {}
  void detach() noexcept;

  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
};

// Starts the program and waits for its end without a time limit.
ExitStatus run_and_wait(const std::vector<std::string>& argv, const std::string& working_folder = {});

}  // namespace os
