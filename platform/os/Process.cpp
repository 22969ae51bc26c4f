/*
 * Starts programs with posix_spawn and collects their exit status. SpawnSetup prepares signals and
 * working folder, start passes them on with the arguments, and the resulting Process owns the
 * child's pid. wait and wait_for reap the child once and keep its status, so later calls answer
 * from that. A Process given up earlier leaves the program running and hands the reaping to a
 * background thread.
 */
#include "platform/os/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <thread>
#include <utility>

#include "platform/os/OsError.h"

extern char** environ;

namespace os {

namespace {

// posix_spawn's attribute and file-action objects, freed on every path.
class SpawnSetup {
 public:
  explicit SpawnSetup(const std::string& working_folder) {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
    // Signals we ignore or block (SIGPIPE for the network code, say) must not
    // reach the program that way.
    sigset_t all;
    sigfillset(&all);
    // The handling of these two signals cannot be changed, so they are left out of the set to
    // reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setsigmask(&attr_, &none);
    // The set and the mask take effect only with these flags.
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (!working_folder.empty()) {
      posix_spawn_file_actions_addchdir_np(&actions_, working_folder.c_str());
    }
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  const posix_spawnattr_t* attr() const { return &attr_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

// The two results exclude each other: a normal end fills the exit code, a fatal signal fills the
// signal number, and the other field keeps its default.
ExitStatus decode(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) {
    status.exit_code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.signal = WTERMSIG(raw);
  }
  return status;
}

}  // namespace

Process Process::start(const std::vector<std::string>& argv, const std::string& working_folder) {
  if (argv.empty() || argv.front().empty()) throw OsError(EINVAL, "start", "");
  // A relative program path means ours, not the one in the new working folder.
  const std::string& name = argv.front();
  // With a slash in it, "bin/tool" is resolved against our current folder before the child changes
  // its own. A bare "tool" stays as it is, for posix_spawnp to search in PATH.
  const std::string program = name.find('/') != std::string::npos && name.front() != '/'
                                  ? std::filesystem::absolute(name).string()
                                  : name;
  // Holds borrowed pointers into program and argv, which must both outlive the spawn call. The
  // list has to end with a null pointer.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  args.push_back(const_cast<char*>(program.c_str()));
  for (auto arg = argv.begin() + 1; arg != argv.end(); ++arg) args.push_back(const_cast<char*>(arg->c_str()));
  args.push_back(nullptr);

  const SpawnSetup setup(working_folder);
  pid_t pid = -1;
  const int code = ::posix_spawnp(&pid, args[0], setup.actions(), setup.attr(), args.data(), environ);
  // posix_spawnp returns its error code, so errno is not consulted here.
  if (code != 0) throw OsError(code, "start", argv.front());
  return Process(pid);
}

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::exchange(other.status_, std::nullopt)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // The child held so far must be handed over before its pid is overwritten, or nothing would
    // reap it.
    detach();
    pid_ = std::exchange(other.pid_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

Process::~Process() { detach(); }

// An ended child stays a zombie until someone waits for it. A destructor must not block on that,
// so a detached thread does the waiting, with its own copy of the pid because this object may be
// gone by then.
void Process::detach() noexcept {
  if (!running()) return;
  const pid_t pid = pid_;
  try {
    std::thread([pid] {
      int raw = 0;
      while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // Without a thread the program is still left running; only its exit
    // status stays unreaped.
  }
  pid_ = -1;
}

ExitStatus Process::wait() {
  // The pid can be waited for only once; afterwards the system may give it to another process, so
  // the stored status answers.
  if (status_) return *status_;
  if (pid_ <= 0) throw OsError(ECHILD, "wait", "");
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0) {
    if (errno != EINTR) throw_errno("wait", std::to_string(pid_));
  }
  status_ = decode(raw);
  return *status_;
}

std::optional<ExitStatus> Process::wait_for(std::chrono::milliseconds limit) {
  if (status_) return status_;
  if (pid_ <= 0) throw OsError(ECHILD, "wait", "");
  // A steady clock keeps the limit right when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  constexpr std::chrono::milliseconds poll_step{5};
  for (;;) {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      status_ = decode(raw);
      return status_;
    }
    if (done < 0 && errno != EINTR) throw_errno("wait", std::to_string(pid_));
    const auto now = std::chrono::steady_clock::now();
    // Tested after the check of the child, so a limit of 0 still looks once. No value means it is
    // still running and may be waited for again.
    if (now >= deadline) return std::nullopt;
    // The last sleep is cut to what remains: a limit of 12 ms sleeps about 5, 5 and 2 ms.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(poll_step, deadline - now));
  }
}

void Process::kill() const {
  // Sends the signal without reaping, so a wait is still needed to get the status.
  if (running()) ::kill(pid_, SIGKILL);
}

ExitStatus run_and_wait(const std::vector<std::string>& argv, const std::string& working_folder) {
  return Process::start(argv, working_folder).wait();
}

}  // namespace os
