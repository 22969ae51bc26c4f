#pragma once
// The framed totals of a printed document: bold captions, labelled amounts
// in the price column, a rule, the gross amount and a hollow frame round all
// of it. Each document keeps its own choice and order of lines; the box only
// draws them the same way.

#include <functional>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/report/DocumentTable.h"
#include "platform/rtl/DateTime.h"

namespace report {

struct totals_geometry {
  double caption_x = 1.8;
  // Where the labels start, right of the widest caption.
  double label_x = 0;
  // The frame's left edge; it ends with the price column.
  double frame_left = 1.5;
  // One line of amounts.
  double step = 0.5;
};

class totals_box {
 public:
  // y is the document's line position, moved on by every line drawn; the
  // frame starts 0.1 above where it stands now.
  totals_box(TReportWorks& rw, const table_column& price, TDateTime datum, double& y, const totals_geometry& geometry);

  // A caption in bold; the font is regular afterwards.
  void caption(const std::string& text);
  // A label with its amount; the next line starts one step lower.
  void line(const std::string& label, double amount);
  // The rule over the amounts, the caption of the gross amount and the
  // amount itself (in bold when asked), then the frame. The font is left as
  // the amount was printed.
  void close(const std::string& caption, double gross, bool bold_amount);

 private:
  TReportWorks& rw_;
  const table_column& price_;
  const TDateTime datum_;
  double& y_;
  const totals_geometry geometry_;
  const double top_;
};

// The widest of the texts in the current font.
double widest_text(TReportWorks& rw, const std::vector<std::string>& texts);
// A rate (0.19) as the percent the totals print ("19").
std::string rate_text(double satz);
// The gross amount of the per-code totals: every code's net and VAT.
double gross_total(const Tgposarray& su);
// The net amounts: those of the codes 0 … 10 under caption, the taxed extra
// costs (code 11) under extra_caption, each line labelled by label(code).
// Every group with an amount is printed, a credit's too, so that the lines
// add up to the gross total; a caption without a line is left out.
void net_lines(totals_box& box, const Tgposarray& su, const std::string& caption, const std::string& extra_caption,
               const std::function<std::string(int code)>& label);
// One printed VAT line: its rate and amount.
struct vat_line {
  double satz = 0;
  double betrag = 0;
};
// The VAT lines of the codes 0 … 10 in code order, each with VAT; the VAT
// of the extra costs (code 11: shipping, on invoices also packaging; code
// 12 on a purchase invoice that taxed it) joins the first line of its own
// rate, or has a line of its own first, where the main rate's would be.
std::vector<vat_line> vat_lines(const Tgposarray& su);
// The VAT lines under vat_caption, one line "(19%)" a rate, so the lines
// add up to the gross total.
void vat_lines_with_shipping(totals_box& box, const Tgposarray& su, const std::string& vat_caption);

}  // namespace report
