#pragma once
// The head lines of a printed document mix regular and bold runs on one
// line; these print a run in its weight at the current position, which the
// run moves on.

#include <string>

class TReportWorks;

namespace report {

void print_regular(TReportWorks& rw, const std::string& text);
void print_bold(TReportWorks& rw, const std::string& text);
// text at (x, y) in the current font.
void print_at(TReportWorks& rw, double x, double y, const std::string& text);

}  // namespace report
