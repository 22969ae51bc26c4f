/*
 * Draws the parts around a document's body through the report component, taking texts and sizes
 * from the settings of the open company, which must exist because C1 is used unchecked. A caller
 * starts the document, subtracts footer_reserve from the page to know where its body must end, and
 * calls change_page when that is reached. The stamp and the attachment text come where the caller
 * places them. These functions change the component's font, so the caller sets its own again
 * afterwards.
 */
#include "app/report/DocumentPages.h"

#include <QImage>

#include "app/data/C1_.h"
#include "app/report/Brief_.h"
#include "app/report/RptWorks.h"
#include "platform/rtl/Format.h"

namespace report {

namespace {

constexpr const char* kSchrift = "Arial";
constexpr int kFirmenname = 1, kFirmenzeile2 = 2, kKonto1 = 10, kIban1 = 14, kKonto2 = 15, kIban2 = 19;
constexpr int kZweiteBank = 20, kStempel = 22, kFusszeile = 41;
constexpr int kStempelBreite = 3, kStempelHoehe = 4;
constexpr int kPdfAufloesung = 97;

std::string setting(int number, TDateTime at, int part = 0) { return C1->geteinstellungstr(number, part, at); }

// Empty or non-numeric text gives 0, so a stamp without a stored size does not raise an error.
double number_or_zero(const std::string& text) {
  double value = 0;
  return TryStrToFloat(text, value) ? value : 0;
}

}  // namespace

void start_document(TReportWorks& rw) {
  rw.SetUnits(uMM);
  rw.SetOrientation(poPortrait);
  rw.SetTopMargin(1);
  rw.SetBottomMargin(1);
  rw.SetLeftMargin(1);
  rw.SetRightMargin(1);
  int resolution = 0;
  if (TryStrToInt(setting(kPdfAufloesung, Date()), resolution) && resolution > 0) rw.PDFResolution = resolution;
  rw.StartDoc();
}

// The font is set first because the wrapped height depends on it. A text 0.8 high with two banks
// gives 0.8 + 0.2 + 0.8 = 1.8, so the body ends at 25.2.
double footer_reserve(TReportWorks& rw, TDateTime datum, bool banks) {
  rw.SetFont(kSchrift, 8);
  double reserve = rw.getwrappedheight(setting(kFusszeile, datum), 19, 0.4) + 0.2;
  if (!banks) return reserve;
  const TDateTime today = Date();
  const bool eins = !setting(kKonto1, today).empty() || !setting(kIban1, today).empty();
  // The second bank counts unless the setting is exactly "FALSE"; an empty setting lets it
  // through.
  const bool zwei = (!setting(kKonto2, today).empty() || !setting(kIban2, today).empty()) &&
                    setting(kZweiteBank, today) != "FALSE";
  if (eins && zwei)
    reserve += 0.8;
  else if (eins || zwei)
    reserve += 0.4;
  return reserve;
}

double change_page(TReportWorks& rw, const page_change& how) {
  // The footer and the note belong to the page being left, so both are drawn before NewPage. The
  // note gets PageNum() + 1 as the coming page, whereas the continuation line below asks for
  // PageNum() after the change.
  if (how.footer && how.mode != 1) fussnote(rw, how.mode, how.sprache, static_cast<float>(how.fussy), true, how.datum);
  rw.SetFont(kSchrift, 10);
  rw.FontRegular();
  rw.GotoY(27.5);
  rw.PrintRight(how.more ? how.more(rw.PageNum() + 1) : std::string("..."));
  rw.NewPage();
  rw.FontBold();
  rw.GoToXY(1.5, 0);
  rw.Print(setting(kFirmenname, how.datum));
  rw.GoToXY(1.5, 0.5);
  rw.Print(setting(kFirmenzeile2, how.datum));
  rw.FontRegular();
  rw.GoToXY(1.5, 1.4);
  rw.Print(how.continuation ? how.continuation(rw.PageNum()) : std::string());
  return how.body_top;
}

double stamp_height(TDateTime datum) { return number_or_zero(setting(kStempel, datum, kStempelHoehe)); }

bool print_stamp(TReportWorks& rw, TDateTime datum, double x, double y, double limit) {
  const double h = stamp_height(datum);
  const double w = number_or_zero(setting(kStempel, datum, kStempelBreite));
  // With limit 27 and a stamp 3 high, y must lie below 23.6. The test comes before the picture is
  // loaded, so a stamp without room costs no read of the graphic.
  if (!(y < limit - h - 0.4)) return false;
  TVariant::Bytes bytes;
  C1->geteinstellunggraphic(kStempel, datum, bytes);
  if (bytes.empty()) return false;
  const QImage picture = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
  if (picture.isNull()) return false;
  rw.StretchGraphic(x, y, x + w, y + h, picture);
  return true;
}

void print_attachment(TReportWorks& rw, const std::string& text, double y, const std::function<void()>& new_page,
                      const attachment_layout& layout) {
  struct size_step {
    int size;
    double steps;
  };
  double last = 0;
  for (const size_step s : {size_step{10, 0.5}, size_step{8, 0.4}, size_step{6, 0.35}}) {
    rw.SetFont(kSchrift, s.size);
    if (rw.getwrappedheight(text, layout.width, s.steps) <= layout.fits) {
      rw.printwrapped(text, layout.left, layout.width, y - 1, s.steps, last, layout.limit);
      return;
    }
  }
  rw.SetFont(kSchrift, 6);
  // No size fitted, so the text runs on in the smallest one, with a wider column and closer lines
  // than were measured above. printwrapped returns what found no room above the limit; an empty
  // rest ends the work without a further page.
  std::string rest = rw.printwrapped(text, layout.left, layout.last_width, y - 1, layout.last_steps, last, layout.limit);
  while (!rest.empty()) {
    new_page();
    rw.SetFont(kSchrift, 6);
    const std::string before = rest;
    rest = rw.printwrapped(rest, layout.left, layout.last_width, layout.continued_top, layout.last_steps, last,
                           layout.limit);
    // A page that took nothing would leave the same rest for ever, so the loop stops instead of
    // adding pages endlessly.
    if (rest == before) break;
  }
}

}  // namespace report
