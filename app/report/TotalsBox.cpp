/*
 * Prints document totals from the per-code sums and works out the figures for them. The box writes
 * through a reference to the caller's line position, so captions, lines and the caller's own
 * output share one running height. The frame's top is fixed at construction and its bottom when
 * the box is closed, which therefore comes last.
 */
#include "app/report/TotalsBox.h"

#include <algorithm>
#include <utility>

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

// With y_ at 12.0 the rule is drawn at 12.0, the gross amount at 12.2 and the frame's bottom at
// 12.7; y_ itself stays at 12.2.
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
  // The caption stands on its first line: with no net line the next
  // caption would take its place.
  bool captioned = false;
  for (int code = 0; code <= 10; ++code) {
    if (su[code].g == 0) continue;
    if (!std::exchange(captioned, true)) box.caption(caption);
    box.line(label(code), su[code].g);
  }
  if (su[11].g != 0) {
    box.caption(extra_caption);
    box.line(label(11), su[11].g);
  }
}

std::vector<vat_line> vat_lines(const Tgposarray& su) {
  std::vector<vat_line> out;
  for (int code = 0; code <= 10; ++code)
    if (su[code].u != 0) out.push_back({su[code].s, su[code].u});
  for (const size_t extra : {size_t{11}, size_t{12}}) {
    if (su[extra].u == 0) continue;
    const auto own = std::find_if(out.begin(), out.end(), [&](const vat_line& l) { return l.satz == su[extra].s; });
    if (own != out.end())
      own->betrag += su[extra].u;
    else
      out.insert(out.begin(), {su[extra].s, su[extra].u});
  }
  return out;
}

void vat_lines_with_shipping(totals_box& box, const Tgposarray& su, const std::string& vat_caption) {
  const std::vector<vat_line> lines = vat_lines(su);
  if (!lines.empty()) box.caption(vat_caption);
  for (const vat_line& l : lines) box.line("(" + rate_text(l.satz) + "%)", l.betrag);
}

}  // namespace report
