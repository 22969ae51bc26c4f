#pragma once
// Pages sent to the system printer as one job.

#include "platform/print/PainterCanvas.h"
#include "platform/print/SystemPrinter.h"

namespace print {

class PrinterCanvas : public PainterCanvas {
 public:
  explicit PrinterCanvas(SystemPrinter& printer) : PainterCanvas(true), printer_(printer) {}
  // A job left open ends with its surface, so that the printer takes the next.
  ~PrinterCanvas() override { end_document(); }

  int units_per_inch_x() const override { return printer_.geometry().dpi_x; }
  int units_per_inch_y() const override { return printer_.geometry().dpi_y; }
  QPoint origin_offset() const override { return printer_.geometry().offset; }

  void begin_document(const Job& job) override;
  void new_page(Orientation orientation) override;
  void end_document() override;

 protected:
  QPaintDevice& metric_device() override { return printer_.printer(); }

 private:
  SystemPrinter& printer_;
  bool open_ = false;
};

}  // namespace print
