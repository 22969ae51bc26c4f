/*
 * Turns Qt's printer names into UTF-8 strings and adds the PDF entry.
 */
#include "platform/print/PrinterList.h"

#include <algorithm>

#include <QPrinterInfo>
#include <QStringList>

namespace print {

std::vector<std::string> printer_names() {
  std::vector<std::string> names;
  for (const QString& queue : QPrinterInfo::availablePrinterNames()) {
    names.push_back(queue.toUtf8().toStdString());
  }
  // A queue of that name fills the entry; adding another would list it twice.
  if (std::find(names.begin(), names.end(), pdf_printer_name) == names.end()) {
    names.emplace_back(pdf_printer_name);
  }
  return names;
}

std::string default_printer_name() { return QPrinterInfo::defaultPrinterName().toUtf8().toStdString(); }

}  // namespace print
