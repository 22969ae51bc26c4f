#pragma once
// Runs a piece of a test in a child process, so that an engine that dies
// (a signal, an exception out of a destructor) fails that case only. The
// child sends text back as it goes; what it sent before dying arrives too.

#include <functional>
#include <string>

namespace crash {

struct child_outcome {
  bool finished = false;  // the child returned from its body and exited 0
  int status = 0;         // as waitpid gives it
  std::string sent;       // everything the child sent
};

using sender = std::function<void(const std::string&)>;

child_outcome run_isolated(const std::function<void(const sender& send)>& body);

}  // namespace crash
