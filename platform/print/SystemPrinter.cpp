#include "platform/print/SystemPrinter.h"

#include <QPageLayout>
#include <QPageSize>

#include "platform/rtl/Rounding.h"

namespace print {

SystemPrinter& SystemPrinter::instance() {
  static SystemPrinter printer;
  return printer;
}

SystemPrinter::SystemPrinter() : printer_(QPrinter::HighResolution) {
  // Documents are laid out for A4 whatever the locale says.
  printer_.setPageSize(QPageSize(QPageSize::A4));
}

PrinterGeometry SystemPrinter::geometry() const {
  PrinterGeometry g;
  g.dpi_x = printer_.logicalDpiX();
  g.dpi_y = printer_.logicalDpiY();
  const QPageLayout layout = printer_.pageLayout();
  const QSizeF mm = layout.fullRect(QPageLayout::Millimeter).size();
  g.width_mm = static_cast<int>(Round(mm.width()));
  g.height_mm = static_cast<int>(Round(mm.height()));
  const int resolution = printer_.resolution();
  g.physical = layout.fullRectPixels(resolution).size();
  g.offset = printer_.fullPage() ? QPoint(0, 0) : layout.paintRectPixels(resolution).topLeft();
  return g;
}

void SystemPrinter::set_orientation(Orientation orientation) {
  printer_.setPageOrientation(orientation == Orientation::landscape ? QPageLayout::Landscape
                                                                    : QPageLayout::Portrait);
}

Orientation SystemPrinter::orientation() const {
  return printer_.pageLayout().orientation() == QPageLayout::Landscape ? Orientation::landscape
                                                                       : Orientation::portrait;
}

}  // namespace print
