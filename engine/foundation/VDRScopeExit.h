#pragma once
// Runs a clean-up when a scope is left, by return or by exception, so that
// it is written once. Only for clean-ups that cannot fail: a destructor
// that throws while an exception is under way ends the program.

#include <utility>

namespace vdr {

template <class Action>
class scope_exit {
 public:
  explicit scope_exit(Action OnExit) : on_exit_(std::move(OnExit)) {}
  ~scope_exit() { on_exit_(); }
  scope_exit(const scope_exit&) = delete;
  scope_exit& operator=(const scope_exit&) = delete;

 private:
  Action on_exit_;
};

}  // namespace vdr
