#pragma once
// A PDF file of A4 pages, written when the document ends.

#include <QPdfWriter>
#include <string>

#include "platform/print/PainterCanvas.h"

namespace print {

class PdfCanvas : public PainterCanvas {
 public:
  PdfCanvas(const std::string& file_name, int units_per_inch, const std::string& creator);

  // The painter must stop before the device it paints on goes.
  ~PdfCanvas() override { end_painting(); }

  int units_per_inch_x() const override { return units_per_inch_; }
  int units_per_inch_y() const override { return units_per_inch_; }
  QPoint origin_offset() const override { return {0, 0}; }

  void begin_document(const Job& job) override;
  void new_page(Orientation orientation) override;
  void end_document() override;

 protected:
  QPaintDevice& metric_device() override { return writer_; }

 private:
  void set_page(Orientation orientation);

  QPdfWriter writer_;
  int units_per_inch_;
};

}  // namespace print
