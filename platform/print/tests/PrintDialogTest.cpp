// The printer dialog hands its choice to the system printer; a cancelled
// dialog changes nothing.

#include <gtest/gtest.h>

#include "platform/print/PrintDialog.h"
#include "platform/print/SystemPrinter.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/UiTest.h"

namespace {

class PrintDialogTest : public ui::test::FormTest {
 protected:
  print::SystemPrinter& printer = print::SystemPrinter::instance();
  ui::DialogScript dialogs;
};

TEST_F(PrintDialogTest, ChosenCopiesReachTheSystemPrinter) {
  printer.set_copies(1);
  const std::string name = printer.printer_name();
  dialogs.choose(ui::DialogKind::print, name, 3);
  TPrintDialog dialog;
  dialog.Copies = 2;
  EXPECT_TRUE(print::execute(dialog));
  EXPECT_EQ(printer.copies(), 3);
  EXPECT_EQ(printer.printer_name(), name);
  EXPECT_TRUE(dialogs.done());
}

TEST_F(PrintDialogTest, CancelLeavesThePrinterAlone) {
  printer.set_copies(4);
  dialogs.choose(ui::DialogKind::print, std::nullopt, 7);
  TPrintDialog dialog;
  EXPECT_FALSE(print::execute(dialog));
  EXPECT_EQ(printer.copies(), 4);
  printer.set_copies(1);
}

}  // namespace
