#pragma once
// An output no booking depends on (labels, lists, a voucher already
// stored): the component's printer and PDF failures are kept while it
// runs, so that the form says what did not come out and stays open rather
// than closing as if it had.

#include <functional>
#include <string>

class TReportWorks;

namespace report {

// Runs output with rw's output failures held; answers the first of them,
// empty when everything came out. rw shows failures again afterwards.
std::string held_output_failure(TReportWorks& rw, const std::function<void()>& output);

}  // namespace report
