// Pens, brushes, lines, shapes and pictures of TReportWorks.

#include "app/report/RptWorks.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/Rounding.h"

namespace {

int rounded(double value) { return static_cast<int>(Round(value)); }

// The document resolution the PDF writer measures ruled lines against.
constexpr int kPdfDocumentResolution = 75;

}  // namespace

// The pen and brush setters do not ask page_wanted(), unlike the drawing methods below, so a
// choice made while a page is left out is still passed on.
void TReportWorks::SetPenDefault() { guarded([&] { canvas().set_pen(print::Pen{}); }); }

void TReportWorks::SetBrushDefault() { guarded([&] { canvas().set_brush(print::Brush{}); }); }

void TReportWorks::SetPen(const QColor& pColor, int pWidth, Qt::PenStyle pStyle,
                          QPainter::CompositionMode pMode) {
  guarded([&] { canvas().set_pen({pColor, pWidth, pStyle, pMode}); });
}

void TReportWorks::SetBrush(const QColor& bColor, Qt::BrushStyle bStyle) {
  guarded([&] { canvas().set_brush({bColor, bStyle}); });
}

// Rules a line from the left to the right margin at YPos. XPos and the pen move to the left margin
// before the page check, so the position afterwards is the same whether or not the page is wanted.
void TReportWorks::DrawLine() {
  XPos = FMarginLP;
  move_pen();
  if (!page_wanted()) return;
  // The reference is a resolution, so each width below is a fraction of an inch. A 600 dpi printer
  // gives 6, 12, 24, 40 and 60 dots from lwFine to lwHeavy.
  int reference = kPdfDocumentResolution;
  if (Destination == dPreview) reference = Zoom(print::screen_dpi());
  if (Destination == dPrinter) reference = print::SystemPrinter::instance().geometry().dpi_y;
  guarded([&] {
    // The pen is put back after the line, so a width chosen here does not leak into later drawing;
    // lwDefault draws with the current width.
    const print::Pen saved = canvas_->pen();
    print::Pen pen = saved;
    switch (LineWidth) {
      case lwDefault:
        break;
      case lwFine:
        pen.width = rounded(reference / 100.0);
        break;
      case lwNormal:
        pen.width = rounded(reference / 50.0);
        break;
      case lwDouble:
        pen.width = rounded(reference / 25.0);
        break;
      case lwThick:
        pen.width = rounded(reference / 15.0);
        break;
      case lwHeavy:
        pen.width = rounded(reference / 10.0);
        break;
    }
    canvas_->set_pen(pen);
    canvas_->line(pen_position_, canvas_point(FMarginRP, YPos));
    canvas_->set_pen(saved);
  });
}

// The height of the band is found by stepping to the next line and back, so the two calls must
// stay paired.
void TReportWorks::ShadeLine(const QColor& bColor) {
  LineStart();
  if (!page_wanted()) return;
  const int top = YPos;
  NextLine();
  const int bottom = YPos;
  PreviousLine();
  guarded([&] {
    canvas_->fill(QRect(canvas_point(FMarginLP, top), QSize(FMarginRP - FMarginLP, bottom - top)), bColor);
  });
}

void TReportWorks::LineTo(double x, double y) {
  if (!page_wanted()) return;
  // GoToXY overwrites pen_position_, so the start has to be copied first.
  const QPoint from = pen_position_;
  GoToXY(x, y);
  guarded([&] { canvas_->line(from, pen_position_); });
}

void TReportWorks::Rectangle(double x1, double y1, double x2, double y2) {
  if (!page_wanted()) return;
  GoToXY(x1, y1);
  // The second GoToXY would overwrite this corner; the pen is left at the second one.
  const QPoint a = pen_position_;
  GoToXY(x2, y2);
  guarded([&] { canvas_->rectangle(a, pen_position_); });
}

void TReportWorks::Ellipse(double x1, double y1, double x2, double y2) {
  if (!page_wanted()) return;
  GoToXY(x1, y1);
  const QPoint a = pen_position_;
  GoToXY(x2, y2);
  guarded([&] { canvas_->ellipse(a, pen_position_); });
}

QRect TReportWorks::picture_area(const QImage& picture) const {
  // Picture pixels count as screen pixels.
  if (Destination == dPreview) {
    return QRect(pen_position_, QSize(Zoom(picture.width()), Zoom(picture.height())));
  }
  const double dpi = print::screen_dpi();
  // A picture 192 pixels wide on a 96 dpi screen covers 1200 dots where IX is 600.
  return QRect(pen_position_, QSize(rounded(picture.width() * IX / dpi), rounded(picture.height() * IY / dpi)));
}

void TReportWorks::DrawGraphic(const QImage& APicture) {
  if (!page_wanted() || APicture.isNull()) return;
  guarded([&] { canvas_->draw_image(picture_area(APicture), APicture); });
}

void TReportWorks::PositionGraphic(TJustify AJustify, const QImage& APicture) {
  // The width does not depend on the pen, so it can be measured before the position is known.
  const int width = picture_area(APicture).width();
  switch (AJustify) {
    case jLeft:
      XPos = FMarginLP;
      break;
    case jRight:
      XPos = FMarginRP - width;
      break;
    case jCenter:
      // Margins 100 and 1100 with width 400 give 400; a width of 1200 gives 0, left of the margin.
      XPos = FMarginLP + (FMarginRP - FMarginLP - width) / 2;
      break;
  }
  move_pen();
  DrawGraphic(APicture);
}

void TReportWorks::StretchGraphic(double x1, double y1, double x2, double y2, const QImage& APicture) {
  if (!page_wanted()) return;
  // The far corner is visited first so that the pen ends at the near one, even for a null picture.
  GoToXY(x2, y2);
  const QPoint far_corner = pen_position_;
  GoToXY(x1, y1);
  const QPoint near_corner = pen_position_;
  if (APicture.isNull()) return;
  guarded([&] {
    // Built from a size because a QRect made of two points counts the far one as inside and would
    // be a pixel larger.
    canvas_->draw_image(QRect(near_corner, QSize(far_corner.x() - near_corner.x(), far_corner.y() - near_corner.y())),
                        APicture);
  });
}

// Callers must expect null on a page that is not wanted; canvas_ keeps ownership of the object.
print::Canvas* TReportWorks::PageCanvas() { return page_wanted() ? canvas_.get() : nullptr; }
