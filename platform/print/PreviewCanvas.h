#pragma once
// A page drawn into an image for the screen. The image holds one page;
// further pages of a document paint over it.

#include <QImage>

#include "platform/print/PainterCanvas.h"

namespace print {

class PreviewCanvas : public PainterCanvas {
 public:
  // units_per_inch: the layout scale (zoom included); font_dpi: the
  // resolution fonts are drawn at (the screen's).
  PreviewCanvas(QSize size, int units_per_inch, int font_dpi);

  // The painter must stop before the device it paints on goes.
  ~PreviewCanvas() override { end_painting(); }

  int units_per_inch_x() const override { return units_per_inch_; }
  int units_per_inch_y() const override { return units_per_inch_; }
  QPoint origin_offset() const override { return {0, 0}; }

  void begin_document(const Job& job) override;
  void new_page(Orientation orientation) override;
  void end_document() override;

  const QImage& image() const { return image_; }
  // Puts an earlier page image into the top-left corner, as far as it fits;
  // only before the document begins.
  void keep_drawn(const QImage& drawn);

 protected:
  QPaintDevice& metric_device() override { return image_; }

 private:
  QImage image_;
  int units_per_inch_;
};

}  // namespace print
