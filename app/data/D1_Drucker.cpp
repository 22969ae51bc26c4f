/*
 * Applies the check by name to the printer that SystemPrinter reports.
 */
#include "app/data/D1_.h"
#include "platform/print/SystemPrinter.h"

bool nureinekopie() { return nureinekopie(print::SystemPrinter::instance().printer_name()); }
