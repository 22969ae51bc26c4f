#pragma once
// What every printed sales document does around its body: the room the
// footer takes, the page change with its continuation head, the stamp, and
// the attachment page whose font shrinks until the text fits. Positions in
// centimetres from the margins; limits that other documents change are
// parameters.

#include <functional>
#include <string>

#include "platform/rtl/DateTime.h"

class TReportWorks;

namespace report {

// Starts the document in millimetre units, portrait, with 1 cm margins and
// the PDF resolution of setting 97 where it names one.
void start_document(TReportWorks& rw);

// The footer's height: the footer text (setting 41 on datum) in Arial 8
// wrapped at 19 cm in 0.4 steps, + 0.2, and 0.4 per company bank the footer
// prints (a bank counts by its account number or IBAN; the second only when
// setting 20 allows it; a document whose footer is never drawn counts no
// banks). The body ends at 27 − this.
double footer_reserve(TReportWorks& rw, TDateTime datum, bool banks = true);

struct page_change {
  int mode = 3;
  int sprache = 0;
  double fussy = 24;
  TDateTime datum = 0;
  // "Seite 2 Rechnung …": the continuation line at (1.5, 1.4).
  std::function<std::string(int page)> continuation;
  // The note at the foot of the page left, right-aligned; "..." when empty.
  std::function<std::string(int next_page)> more;
  // Documents whose letterhead draws no footer leave it off every page.
  bool footer = true;
  // The page's body starts here.
  double body_top = 3.4;
};
// Footer (when wanted and the letterhead mode is not 1), the note (or "...")
// right-aligned at 27.5, a
// new page with the company name (setting 1) and the date (setting 2) in
// Arial 10 bold and the continuation line; returns the body's top.
double change_page(TReportWorks& rw, const page_change& how);

// The stamp picture of setting 22, its height and width from the same
// setting (0 when not a number), stretched from (x, y) when it ends above
// limit − 0.4; nothing otherwise. True when drawn.
bool print_stamp(TReportWorks& rw, TDateTime datum, double x, double y, double limit);
// The stamp's height of setting 22 on datum; 0 when not a number.
double stamp_height(TDateTime datum);

struct attachment_layout {
  double left = 1.5;
  double width = 17;
  double fits = 24;    // the highest a text may be to take a size
  double limit = 27;
  double last_width = 17.5;  // of the smallest size, which continues
  double last_steps = 0.3;
  double continued_top = 1;
};
// The attachment text on the page begun by the caller at y: the first of
// Arial 10/0.5, 8/0.4, 6/0.35 whose height fits, from y − 1; otherwise
// Arial 6 in last_steps, continued on pages begun by new_page.
void print_attachment(TReportWorks& rw, const std::string& text, double y, const std::function<void()>& new_page,
                      const attachment_layout& layout = {});

}  // namespace report
