// The output frame: the PDF named in the PDF folder, replaced only by a
// complete file, the signing program started without a shell; an output
// that failed or was cancelled is reported once, as taking the bookings back.

#include "app/report/DocumentOutput.h"

#include <fstream>

#include "app/report/HeldOutput.h"

#include "app/report/testing/MailSink.h"
#include "app/report/testing/ReportTest.h"
#include "app/report/testing/SignerStandIn.h"
#include "platform/ui/Dialogs.h"

namespace {

namespace fs = std::filesystem;
using report_test::ReportTest;

class DocumentOutputTest : public ReportTest {};

TEST_F(DocumentOutputTest, ThePdfPathIgnoresATrailingSeparator) {
  EXPECT_EQ(report::pdf_path("/daten/pdf/", "Rechnung 1005-512"), fs::path("/daten/pdf/Rechnung 1005-512.pdf"));
  EXPECT_EQ(report::pdf_path("/daten/pdf", "Rechnung 1005-512"), fs::path("/daten/pdf/Rechnung 1005-512.pdf"));
}

// The order of the cases matters: the one that writes nothing must run while the target still
// holds "alt", as the second one replaces it.
TEST_F(DocumentOutputTest, OnlyACompletePdfReplacesTheTarget) {
  const fs::path target = path("Rechnung 7-1.pdf");
  std::ofstream(target) << "alt";
  struct Case {
    const char* name;
    bool draws;
    bool written;
  };
  for (const Case& c : {Case{"nothing written", false, false}, Case{"a document", true, true}}) {
    SCOPED_TRACE(c.name);
    const bool written = report::write_pdf(target, [&](const std::string& file) {
      // The writer is handed another file name than the target, so a half-drawn document cannot
      // damage the old PDF.
      EXPECT_NE(file, target.string());
      if (!c.draws) return;
      setup(dFile);
      rw.SetFilename(file);
      rw.StartDoc();
      rw.GoToXY(1, 1);
      rw.Print("Rechnung");
      rw.EndDoc();
    });
    EXPECT_EQ(written, c.written);
    // Compares two truths: the old text is still there exactly when nothing was written.
    EXPECT_EQ(report_test::read_file(target) == "alt", !c.written);
    // Looks for leftovers after each case: a working file with another extension that stayed in
    // the folder fails here.
    for (const auto& entry : fs::directory_iterator(target.parent_path()))
      EXPECT_EQ(entry.path().extension(), ".pdf") << entry.path();
  }
  EXPECT_EQ(report_test::pdf_info(target.string(), "Pages"), "1");
}

TEST_F(DocumentOutputTest, TheSignerGetsThePathAsOneArgumentInItsFolder) {
  report_test::signer_stand_in signer;
  const fs::path pdf = path("Rechnung 1005-512.pdf");
  report::sign_pdf(signer.program().string(), pdf);
  // Both the program's folder and the PDF's name hold blanks. A command line split at blanks would
  // log "Rechnung" and "1005-512.pdf" as two arguments; the expected log is one run with one
  // argument.
  EXPECT_EQ(signer.runs(), (std::vector<std::vector<std::string>>{{pdf.string()}}));
  EXPECT_EQ(fs::path(signer.folders().at(0)), signer.program().parent_path());
  // A program that cannot start is ignored.
  EXPECT_NO_THROW(report::sign_pdf((signer.program().parent_path() / "fehlt").string(), pdf));
  // Still the one run from before: the failed start reached no program.
  EXPECT_EQ(signer.runs().size(), 1u);
}

TEST_F(DocumentOutputTest, AFailedOutputIsKeptUntilTheGuardReportsIt) {
  {
    // While the guard lives, rw keeps its failure instead of showing a box, so no dialog is
    // scripted for this block. The block's end destroys the guard before the checks that follow
    // it.
    report::output_guard guard(rw);
    setup(dFile);
    rw.SetFilename(path("fehlt/x.pdf"));
    rw.StartDoc();
    rw.Print("nichts");
    rw.EndDoc();
    try {
      guard.check();
      // Reached only when check() did not throw. ADD_FAILURE records the failure without throwing,
      // so the catch below does not see it.
      ADD_FAILURE() << "the failed output passed the check";
    } catch (const report::output_failed& failed) {
      EXPECT_EQ(std::string(failed.what()),
                "Das Dokument konnte nicht ausgegeben werden: Die Ausgabe kann nicht begonnen werden. "
                "Es wurde nichts gebucht.");
    }
  }
  // Without a guard the component shows its failures itself again.
  EXPECT_FALSE(rw.HoldOutputErrors);
  EXPECT_TRUE(rw.OutputError().empty());
  // rw still has the file name in the missing folder, so the next StartDoc fails in the same way.
  // This time the text comes up in a box, which needs a scripted answer.
  dialogs_.answer("Die Ausgabe kann nicht begonnen werden.", mrOk);
  rw.StartDoc();
  rw.EndDoc();
}

TEST_F(DocumentOutputTest, AGuardOverAGoodOutputLetsItPass) {
  report::output_guard guard(rw);
  setup(dFile);
  rw.SetFilename(path("gut.pdf"));
  rw.StartDoc();
  rw.Print("gut");
  rw.EndDoc();
  EXPECT_NO_THROW(guard.check());
}

// An output no booking depends on: its failure is answered, not shown,
// and the component shows its failures itself again afterwards.
TEST_F(DocumentOutputTest, AHeldOutputAnswersItsFailureAndNothingWhenItCameOut) {
  // Runs one output to the given name through the same rw, so the second call also shows that the
  // first one's failure is not carried over. An empty answer means the file came out.
  const auto output_to = [&](const std::string& file) {
    return report::held_output_failure(rw, [&] {
      setup(dFile);
      rw.SetFilename(path(file));
      rw.StartDoc();
      rw.Print("Liste");
      rw.EndDoc();
    });
  };
  EXPECT_EQ(output_to("fehlt/liste.pdf"), "Die Ausgabe kann nicht begonnen werden.");
  EXPECT_FALSE(rw.HoldOutputErrors);
  EXPECT_TRUE(rw.OutputError().empty());
  EXPECT_EQ(output_to("liste.pdf"), "");
  EXPECT_TRUE(fs::exists(path("liste.pdf")));
  dialogs_.answer("Die Ausgabe kann nicht begonnen werden.", mrOk);
  rw.SetFilename(path("fehlt/wieder.pdf"));
  rw.StartDoc();
  rw.EndDoc();
}

TEST_F(DocumentOutputTest, ACancelledPrinterDialogBooksNothing) {
  // An empty choice stands for the user cancelling the dialog; choose_printer turns that into
  // output_failed.
  dialogs_.choose(ui::DialogKind::print, std::nullopt);
  TPrintDialog dialog;
  try {
    report::choose_printer(dialog);
    ADD_FAILURE() << "the cancelled dialog went on";
  } catch (const report::output_failed& failed) {
    EXPECT_EQ(std::string(failed.what()), "Der Druck wurde abgebrochen. Es wurde nichts gebucht.");
  }
}

// Only while a document's bookings depend on it does a PDF that was not
// written or a mail that was not sent stop the output.
TEST_F(DocumentOutputTest, APdfOrMailThatFailedIsNotedByTheRunningGuard) {
  const fs::path target = path("fehlt/Rechnung 7-1.pdf");
  const auto nothing = [](const std::string&) {};
  // With no guard alive, both failures are just a false result that the caller may ignore.
  EXPECT_FALSE(report::write_pdf(target, nothing));
  report::document_mail mail;
  mail.address = "kunde@example.org";
  EXPECT_FALSE(report::send_document(mail));
  {
    // This guard watches no component; it learns of failures through write_pdf and send_document
    // alone. The mail fails first and the PDF second, and the message names the mail, so the first
    // failure noted is the one reported.
    report::output_guard guard;
    EXPECT_FALSE(report::send_document(mail));
    EXPECT_FALSE(report::write_pdf(target, nothing));
    try {
      guard.check();
      ADD_FAILURE() << "the mail that was not sent passed the check";
    } catch (const report::output_failed& failed) {
      EXPECT_EQ(std::string(failed.what()),
                "Die E-Mail an \"kunde@example.org\" wurde nicht versandt. Es wurde nichts gebucht.");
    }
  }
  {
    report::output_guard guard(rw);
    EXPECT_FALSE(report::write_pdf(target, nothing));
    // A new guard starts afresh, and a PDF that was not written is enough to make its check throw.
    EXPECT_THROW(guard.check(), report::output_failed);
  }
  // Both guards have signed off at the end of their blocks, so later outputs are not held to a
  // check.
  EXPECT_EQ(report::output_guard::active(), nullptr);
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
