/*
 * Prints single runs of text through the report component; the weight a run sets stays in force
 * for whatever is printed next.
 */
#include "app/report/DocumentText.h"

#include "app/report/RptWorks.h"
#include "platform/db/DB.h"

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

// The order of fields is the order of the lines, which lie at 4.7, 5.1, 5.5 and 5.9.
void print_address(TReportWorks& rw, TDataSet& row, const std::array<const char*, 4>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    print_at(rw, 1.5, 4.7 + 0.4 * i, row.FieldByName(fields[i]).AsString());
}

}  // namespace report
