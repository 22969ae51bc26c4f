#include "platform/print/PrintDialog.h"

#include "platform/print/SystemPrinter.h"
#include "platform/ui/Dialogs.h"

namespace print {

bool execute(TPrintDialog& dialog) {
  SystemPrinter& printer = SystemPrinter::instance();
  if (dialog.PrinterName.empty()) dialog.PrinterName = printer.printer_name();
  if (!dialog.Execute()) return false;
  printer.set_printer_name(dialog.PrinterName);
  printer.set_copies(dialog.Copies);
  return true;
}

}  // namespace print
