#pragma once
// Runs a piece of a test in a child process that may map only so many bytes
// more than the test already does and counts as hung after so many seconds,
// so that a test shows what hostile input costs without timing assertions.
// Under AddressSanitizer, whose shadow memory needs terabytes of address
// space, only the hang guard applies.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>

namespace test_bounds {

struct child_result {
  bool finished = false;  // Work returned true and the child exited normally
  int status = 0;         // as waitpid gives it
};

inline int64_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0;
  statm >> pages;
  return pages * ::sysconf(_SC_PAGESIZE);
}

inline child_result run_bounded(const std::function<bool()>& Work, int64_t MoreBytes, unsigned HangSeconds) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
#ifndef __SANITIZE_ADDRESS__
    const auto limit = static_cast<rlim_t>(mapped_bytes() + MoreBytes);
    const rlimit bound{limit, limit};
    ::setrlimit(RLIMIT_AS, &bound);
#endif
    ::alarm(HangSeconds);
    bool done = false;
    try {
      done = Work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "child: an exception of no standard type\n");
    }
    std::fflush(nullptr);
    // No exit handlers: they belong to the parent's state.
    ::_exit(done ? 0 : 1);
  }
  child_result result;
  if (child < 0) return result;
  ::waitpid(child, &result.status, 0);
  result.finished = WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0;
  return result;
}

}  // namespace test_bounds
