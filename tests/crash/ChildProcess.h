#pragma once
// A child program started with its standard output on a pipe, read line by
// line without blocking; killed with SIGKILL and reaped when asked or when
// the object goes.

#include <sys/types.h>

#include <string>
#include <vector>

namespace crash {

// Children of a sanitized build start and work several times slower: the
// time a test gives them stretches by this factor.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kChildSlowdown = 8;
#else
inline constexpr int kChildSlowdown = 1;
#endif

class child_process {
 public:
  child_process(const std::string& program, const std::vector<std::string>& arguments);
  ~child_process();
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  // The complete lines the child wrote since the last call; waits up to
  // timeout_ms for the first byte (-1: until the pipe closes).
  std::vector<std::string> read_lines(int timeout_ms);
  // Until the child closed its output (or was reaped).
  bool output_open() const { return fd_ >= 0; }
  // Kills the child, reads what it wrote before and reaps it; answers the
  // complete lines not yet read.
  std::vector<std::string> kill_and_reap();
  // As waitpid gives it, once reaped.
  int status() const { return status_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string partial_;
  int status_ = 0;
};

}  // namespace crash
