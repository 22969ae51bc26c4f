#pragma once
// The head lines of a printed document mix regular and bold runs on one
// line; these print a run in its weight at the current position, which the
// run moves on.

#include <array>
#include <string>

class TDataSet;
class TReportWorks;

namespace report {

void print_regular(TReportWorks& rw, const std::string& text);
void print_bold(TReportWorks& rw, const std::string& text);
// text at (x, y) in the current font.
void print_at(TReportWorks& rw, double x, double y, const std::string& text);
// The address a document row holds in four fields (name, second name,
// street, town), one line each from (1.5, 4.7) down in steps of 0.4.
void print_address(TReportWorks& rw, TDataSet& row, const std::array<const char*, 4>& fields);

}  // namespace report
