#include "app/report/TotalsBox.h"

#include <algorithm>

#include "app/data/D1_.h"
#include "app/report/RptWorks.h"
#include "platform/rtl/Format.h"

namespace report {

totals_box::totals_box(TReportWorks& rw, const table_column& price, TDateTime datum, double& y,
                       const totals_geometry& geometry)
    : rw_(rw), price_(price), datum_(datum), y_(y), geometry_(geometry), top_(y - 0.1) {}

void totals_box::caption(const std::string& text) {
  rw_.FontBold();
  rw_.GoToXY(geometry_.caption_x, y_);
  rw_.Print(text);
  rw_.FontRegular();
}

void totals_box::line(const std::string& label, double amount) {
  rw_.FontRegular();
  rw_.GoToXY(geometry_.label_x, y_);
  rw_.Print(label);
  rw_.GotoY(y_);
  rw_.PrintTab(price_.tab, formfloat(amount, datum_));
  y_ += geometry_.step;
}

void totals_box::close(const std::string& text, double gross, bool bold_amount) {
  rw_.GoToXY(price_.x, y_);
  rw_.LineTo(price_.x + price_.width, y_);
  y_ += 0.2;
  caption(text);
  if (bold_amount) rw_.FontBold();
  rw_.GotoY(y_);
  rw_.PrintTab(price_.tab, formfloat(gross, datum_));
  // The frame goes round the totals already printed: drawn hollow.
  rw_.SetBrush(Qt::white, Qt::NoBrush);
  rw_.Rectangle(geometry_.frame_left, top_, price_.x + price_.width, y_ + 0.5);
  rw_.SetBrushDefault();
}

double widest_text(TReportWorks& rw, const std::vector<std::string>& texts) {
  double widest = 0;
  for (const std::string& text : texts) widest = std::max(widest, rw.GetTextLength(text));
  return widest;
}

std::string rate_text(double satz) { return FloatToStr(satz * 100); }

double gross_total(const Tgposarray& su) {
  double gross = 0;
  for (const Tgpos& entry : su) gross += entry.g + entry.u;
  return gross;
}

void net_lines(totals_box& box, const Tgposarray& su, const std::string& caption, const std::string& extra_caption,
               const std::function<std::string(int code)>& label) {
  box.caption(caption);
  for (int code = 0; code <= 10; ++code)
    if (su[code].g > 0) box.line(label(code), su[code].g);
  if (su[11].g > 0) {
    box.caption(extra_caption);
    box.line(label(11), su[11].g);
  }
}

void vat_lines_with_shipping(totals_box& box, const Tgposarray& su, const std::string& vat_caption) {
  bool first = true;
  for (int code = 0; code <= 10; ++code) {
    const double vat = su[code].u + (code == 1 ? su[11].u : 0);
    const double satz = code == 1 && su[code].s == 0 ? su[11].s : su[code].s;
    if (!(vat > 0)) continue;
    if (first) box.caption(vat_caption);
    first = false;
    box.line("(" + rate_text(satz) + "%)", vat);
  }
}

}  // namespace report
