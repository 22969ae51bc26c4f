#pragma once
// The system printer every report prints to: one per process, like the
// default printer of a desktop session. Its orientation and copies are set
// by the report engine and the printer dialog before a job starts.

#include <QPoint>
#include <QPrinter>
#include <QSize>
#include <string>

#include "platform/print/Canvas.h"

namespace print {

struct PrinterGeometry {
  int dpi_x = 0;
  int dpi_y = 0;
  int width_mm = 0;
  int height_mm = 0;
  QSize physical;  // device units
  QPoint offset;   // printable area's origin from the physical corner
};

class SystemPrinter {
 public:
  static SystemPrinter& instance();

  QPrinter& printer() { return printer_; }
  PrinterGeometry geometry() const;
  void set_orientation(Orientation orientation);
  Orientation orientation() const;
  std::string printer_name() const { return printer_.printerName().toStdString(); }
  void set_printer_name(const std::string& name) { printer_.setPrinterName(QString::fromStdString(name)); }
  int copies() const { return printer_.copyCount(); }
  void set_copies(int copies) { printer_.setCopyCount(copies); }
  // True while a job is being printed.
  bool printing() const { return printer_.printerState() == QPrinter::Active; }

 private:
  SystemPrinter();
  QPrinter printer_;
};

}  // namespace print
