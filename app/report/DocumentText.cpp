#include "app/report/DocumentText.h"

#include "app/report/RptWorks.h"

namespace report {

void print_regular(TReportWorks& rw, const std::string& text) {
  rw.FontRegular();
  rw.Print(text);
}

void print_bold(TReportWorks& rw, const std::string& text) {
  rw.FontBold();
  rw.Print(text);
}

void print_at(TReportWorks& rw, double x, double y, const std::string& text) {
  rw.GoToXY(x, y);
  rw.Print(text);
}

}  // namespace report
