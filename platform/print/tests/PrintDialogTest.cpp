// The printer dialog hands its choice to the system printer; a cancelled
// dialog changes nothing. Jobs on the system printer: each goes to the file
// chosen for it, a refused job leaves the printer ready for the next, and
// PDF output that no dialog named a file for lands in the PDF folder.

#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/print/PrintDialog.h"
#include "platform/print/PrintError.h"
#include "platform/print/PrinterCanvas.h"
#include "platform/print/PrinterList.h"
#include "platform/print/SystemPrinter.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/UiTest.h"

namespace {

// Runs pdftotext on the file and gathers its standard output in blocks of up to 4096 bytes. When
// the pipe does not open or the tool writes nothing, the result is empty, so a search for expected
// text fails.
std::string pdf_text(const std::string& file) {
  std::string out;
  FILE* pipe = popen(("pdftotext -q '" + file + "' -").c_str(), "r");
  char buffer[4096];
  for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pipe) pclose(pipe);
  return out;
}

class PrintDialogTest : public ui::test::FormTest {
 protected:
  // The printer is a shared instance that outlives the test, so name, folder and copies are put
  // back. This body runs before the members are destroyed, so the printer leaves the PDF folder
  // before dir deletes it.
  ~PrintDialogTest() override {
    printer.set_printer_name(print::default_printer_name().empty() ? print::pdf_printer_name
                                                                    : print::default_printer_name());
    printer.set_pdf_folder({});
    printer.set_copies(1);
  }

  // Only builds a path below dir; it creates nothing.
  std::string file(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

  // One job of one line on the system printer.
  void print_line(const std::string& title, const std::u32string& text) {
    print::PrinterCanvas canvas(printer);
    canvas.begin_document({title, 1, print::Orientation::portrait});
    QPoint at(300, 300);
    // draw_char returns the advance of the character just drawn; adding it to x places the next
    // one to its right.
    for (const char32_t c : text) at.rx() += canvas.draw_char(at, c);
    canvas.end_document();
  }

  print::SystemPrinter& printer = print::SystemPrinter::instance();
  ui::DialogScript dialogs;
  QTemporaryDir dir;
};

// Printer, dialog and scripted answer hold 1, 2 and 3 copies, so a final 3 can only come from the
// answer.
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
  // The cancelled answer carries 7 copies, so a value taken over despite the cancel would show
  // against the 4 set above.
  dialogs.choose(ui::DialogKind::print, std::nullopt, 7);
  TPrintDialog dialog;
  EXPECT_FALSE(print::execute(dialog));
  EXPECT_EQ(printer.copies(), 4);
}

TEST_F(PrintDialogTest, EveryPrintToAChosenFileWritesThatFile) {
  for (const int n : {1, 2, 3}) {
    const std::string pdf = file("druck" + std::to_string(n) + ".pdf");
    dialogs.print_to_file(pdf);
    TPrintDialog dialog;
    ASSERT_TRUE(print::execute(dialog));
    // The digit is made by adding n to U'0', which works for one-digit numbers: n = 2 prints
    // "Seite2". Text that landed in another round's file would not match.
    print_line("Druck " + std::to_string(n), U"Seite" + std::u32string(1, U'0' + n));
    EXPECT_NE(pdf_text(pdf).find("Seite" + std::to_string(n)), std::string::npos) << pdf;
  }
  EXPECT_FALSE(printer.printing());
}

TEST_F(PrintDialogTest, ARefusedJobLeavesThePrinterReadyForTheNext) {
  // The folder "fehlt" is never created inside dir, so a PDF cannot be opened there.
  const std::string refused = file("fehlt/druck.pdf");
  dialogs.print_to_file(refused);
  TPrintDialog dialog;
  ASSERT_TRUE(print::execute(dialog));
  try {
    print_line("Druck", U"abgelehnt");
    // Reached only when nothing was thrown; FAIL also returns from the test.
    FAIL() << "the job started on a file that cannot be written";
  } catch (const print::PrintError& error) {
    EXPECT_EQ(error.code(), print::PrintError::Code::cannot_start);
    EXPECT_EQ(std::string(error.what()), "Die PDF-Datei \"" + refused + "\" kann nicht geschrieben werden.");
  }
  EXPECT_FALSE(printer.printing());
  const std::string pdf = file("danach.pdf");
  dialogs.print_to_file(pdf);
  ASSERT_TRUE(print::execute(dialog));
  print_line("Druck", U"danach");
  EXPECT_NE(pdf_text(pdf).find("danach"), std::string::npos);
}

TEST_F(PrintDialogTest, PdfOutputWithoutAChosenFileLandsInThePdfFolderByTitle) {
  printer.set_printer_name(print::pdf_printer_name);
  // Stops the test if the name was not taken, so its jobs do not go to some other printer.
  ASSERT_EQ(printer.printer_name(), print::pdf_printer_name);
  printer.set_pdf_folder(dir.path().toStdString());
  print_line("Lieferschein 7/2", U"ohne Dialog");
  print_line("Lieferschein 8", U"zweiter");
  // The slash of the title would separate folders in a path, so the file name is expected to have
  // an underscore there.
  EXPECT_NE(pdf_text(file("Lieferschein 7_2.pdf")).find("ohne Dialog"), std::string::npos);
  EXPECT_NE(pdf_text(file("Lieferschein 8.pdf")).find("zweiter"), std::string::npos);
}

TEST_F(PrintDialogTest, TheDialogProposesAFileInThePdfFolderForPdfOutput) {
  printer.set_printer_name(print::pdf_printer_name);
  printer.set_pdf_folder(dir.path().toStdString());
  struct Recorder : ui::DialogHandler {
    ui::DialogRequest seen;
    ui::DialogAnswer answer(const ui::DialogRequest& request) override {
      // Keeps a copy, because the request is examined after the dialog has closed.
      seen = request;
      return {mrCancel, request.value, request.copies, request.file};
    }
  } recorder;
  ui::DialogHandler* previous = ui::set_dialog_handler(&recorder);
  TPrintDialog dialog;
  // EXPECT rather than ASSERT: an early return would skip the next line and leave the handler
  // pointing at the destroyed local recorder.
  EXPECT_FALSE(print::execute(dialog));
  ui::set_dialog_handler(previous);
  EXPECT_EQ(recorder.seen.file, file("Ausdruck.pdf"));
}

}  // namespace
