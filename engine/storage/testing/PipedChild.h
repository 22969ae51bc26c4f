#pragma once
// A child process that a test drives over two pipes, the way another
// program on the same database file would act: the test sends orders, the
// child answers each. The child is started before the test holds anything,
// so it shares no lock or handle with it.

#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace storage_test {

class piped_child {
 public:
  // Serve runs in the child on the read end of the orders and the write end
  // of the answers; the child ends when it returns. Closing the orders pipe
  // (at destruction) is the child's sign to stop.
  explicit piped_child(const std::function<void(int Orders, int Answers)>& Serve) {
    // A child that died must fail the test's Send, not kill the test.
    signal(SIGPIPE, SIG_IGN);
    int orders[2], answers[2];
    if (pipe(orders) != 0 || pipe(answers) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      close(orders[1]);
      close(answers[0]);
      Serve(orders[0], answers[1]);
      _exit(0);
    }
    close(orders[0]);
    close(answers[1]);
    orders_ = orders[1];
    answers_ = answers[0];
  }
  piped_child(const piped_child&) = delete;
  piped_child& operator=(const piped_child&) = delete;
  ~piped_child() {
    close(orders_);
    close(answers_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  bool Send(const void* Data, size_t Size) const { return write(orders_, Data, Size) == static_cast<ssize_t>(Size); }
  bool Receive(void* Data, size_t Size) const { return read(answers_, Data, Size) == static_cast<ssize_t>(Size); }

 private:
  pid_t pid_ = -1;
  int orders_ = -1;
  int answers_ = -1;
};

}  // namespace storage_test
