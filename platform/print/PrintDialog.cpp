/*
 * Fills in the dialog's printer and file only where they are empty, and after OK hands the choice
 * to the shared system printer.
 */
#include "platform/print/PrintDialog.h"

#include "platform/print/PrinterList.h"
#include "platform/print/SystemPrinter.h"
#include "platform/ui/Dialogs.h"

namespace print {

namespace {

// The file proposed when no job title is known yet.
constexpr const char* kProposedTitle = "Ausdruck";

}  // namespace

bool execute(TPrintDialog& dialog) {
  SystemPrinter& printer = SystemPrinter::instance();
  if (dialog.PrinterName.empty()) dialog.PrinterName = printer.printer_name();
  if (dialog.FileName.empty() && dialog.PrinterName == pdf_printer_name) {
    dialog.FileName = printer.pdf_file(kProposedTitle);
  }
  if (!dialog.Execute()) return false;
  // A file name wins over the printer name, whose choice is then not applied.
  if (dialog.FileName.empty()) {
    printer.set_printer_name(dialog.PrinterName);
  } else {
    printer.set_output_file(dialog.FileName);
  }
  printer.set_copies(dialog.Copies);
  return true;
}

}  // namespace print
