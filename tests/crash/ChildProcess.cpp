/*
 * Starts a program with its standard output on a pipe and hands that output out as whole lines.
 * read_lines moves what the pipe holds into partial_ and cuts the finished lines from it;
 * kill_and_reap kills first, then reads to the end of the pipe and only then waits for the
 * process. A pid_ of -1 marks a child already reaped, so neither a second call nor the destructor
 * signals it again.
 */
#include "tests/crash/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace crash {

child_process::child_process(const std::string& program, const std::vector<std::string>& arguments) {
  int channel[2];
  if (::pipe(channel) != 0) throw std::runtime_error("cannot make a pipe");
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("cannot start " + program);
  if (pid_ == 0) {
    ::dup2(channel[1], STDOUT_FILENO);
    ::close(channel[0]);
    ::close(channel[1]);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(channel[1]);
  fd_ = channel[0];
}

child_process::~child_process() {
  if (pid_ > 0) kill_and_reap();
}

std::vector<std::string> child_process::read_lines(int timeout_ms) {
  std::vector<std::string> lines;
  char buffer[4096];
  for (int wait = timeout_ms; fd_ >= 0; wait = 0) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, wait) <= 0) break;
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
      ::close(fd_);
      fd_ = -1;
      break;
    }
    partial_.append(buffer, static_cast<size_t>(n));
  }
  // Text after the last newline stays in partial_ for the next call, so a line cut off by the kill
  // is never handed out.
  for (size_t end; (end = partial_.find('\n')) != std::string::npos; partial_.erase(0, end + 1))
    lines.push_back(partial_.substr(0, end));
  return lines;
}

std::vector<std::string> child_process::kill_and_reap() {
  if (pid_ <= 0) return {};
  ::kill(pid_, SIGKILL);
  std::vector<std::string> lines;
  while (fd_ >= 0)
    for (std::string& line : read_lines(-1)) lines.push_back(std::move(line));
  ::waitpid(pid_, &status_, 0);
  pid_ = -1;
  return lines;
}

}  // namespace crash
