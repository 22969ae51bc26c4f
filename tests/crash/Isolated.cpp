/*
 * Runs body in a forked child whose send writes to a pipe, while the parent reads that pipe to its
 * end and only then waits; waiting first could hang both once the pipe is full. finished means
 * that body returned and each send was written whole.
 */
#include "tests/crash/Isolated.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace crash {

child_outcome run_isolated(const std::function<void(const sender& send)>& body) {
  int channel[2];
  if (::pipe(channel) != 0) throw std::runtime_error("cannot make a pipe");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot start a child process");
  if (child == 0) {
    ::close(channel[0]);
    bool sent_all = true;
    const sender send = [&](const std::string& text) {
      // After one short or failed write nothing more is sent; body runs on and the child then
      // exits with 1.
      sent_all = sent_all && ::write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    };
    try {
      body(send);
    } catch (...) {
      sent_all = false;
    }
    // No exit handlers: they belong to the parent's state.
    ::_exit(sent_all ? 0 : 1);
  }
  ::close(channel[1]);
  child_outcome outcome;
  char buffer[4096];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) outcome.sent.append(buffer, static_cast<size_t>(n));
  ::close(channel[0]);
  ::waitpid(child, &outcome.status, 0);
  outcome.finished = WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0;
  return outcome;
}

}  // namespace crash
