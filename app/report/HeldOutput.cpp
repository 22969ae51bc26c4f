/*
 * Wraps one output run in a scope guard that sets the hold flag and clears the stored error, then
 * undoes both on the way out, even when the output throws.
 */
#include "app/report/HeldOutput.h"

#include "app/report/RptWorks.h"

namespace report {

std::string held_output_failure(TReportWorks& rw, const std::function<void()>& output) {
  struct holding {
    TReportWorks& rw;
    bool before;
    explicit holding(TReportWorks& r) : rw(r), before(r.HoldOutputErrors) {
      rw.HoldOutputErrors = true;
      rw.ClearOutputError();
    }
    ~holding() {
      rw.HoldOutputErrors = before;
      rw.ClearOutputError();
    }
    holding(const holding&) = delete;
    holding& operator=(const holding&) = delete;
  } held(rw);
  output();
  // Read while the guard still lives, since its destructor clears the error.
  std::string failure = rw.OutputError();
  return failure;
}

}  // namespace report
