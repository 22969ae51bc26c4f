/*
 * Paints pages into an in-memory image that exists, white and at least one pixel large, from
 * construction on, so that text can be measured before a document begins.
 */
#include "platform/print/PreviewCanvas.h"

#include <QPainter>

#include "platform/rtl/Rounding.h"

namespace print {

PreviewCanvas::PreviewCanvas(QSize size, int units_per_inch, int font_dpi)
    : image_(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32), units_per_inch_(units_per_inch) {
  // 96 dpi gives 96 / 0.0254 = 3779.5, stored as 3780.
  const int dots_per_metre = static_cast<int>(Round(font_dpi / 0.0254));
  image_.setDotsPerMeterX(dots_per_metre);
  image_.setDotsPerMeterY(dots_per_metre);
  image_.fill(Qt::white);
}

void PreviewCanvas::keep_drawn(const QImage& drawn) {
  QPainter painter(&image_);
  painter.drawImage(QPoint(0, 0), drawn);
}

void PreviewCanvas::begin_document(const Job&) { begin_painting(image_); }

void PreviewCanvas::new_page(Orientation) {}

void PreviewCanvas::end_document() { end_painting(); }

}  // namespace print
