// The output frame: the PDF named in the PDF folder, replaced only by a
// complete file, the signing program started without a shell.

#include "app/report/DocumentOutput.h"

#include <fstream>

#include "app/report/testing/MailSink.h"
#include "app/report/testing/ReportTest.h"
#include "app/report/testing/SignerStandIn.h"

namespace {

namespace fs = std::filesystem;
using report_test::ReportTest;

class DocumentOutputTest : public ReportTest {};

TEST_F(DocumentOutputTest, ThePdfPathIgnoresATrailingSeparator) {
  EXPECT_EQ(report::pdf_path("/daten/pdf/", "Rechnung 1005-512"), fs::path("/daten/pdf/Rechnung 1005-512.pdf"));
  EXPECT_EQ(report::pdf_path("/daten/pdf", "Rechnung 1005-512"), fs::path("/daten/pdf/Rechnung 1005-512.pdf"));
}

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
    EXPECT_EQ(report_test::read_file(target) == "alt", !c.written);
    for (const auto& entry : fs::directory_iterator(target.parent_path()))
      EXPECT_EQ(entry.path().extension(), ".pdf") << entry.path();
  }
  EXPECT_EQ(report_test::pdf_info(target.string(), "Pages"), "1");
}

TEST_F(DocumentOutputTest, TheSignerGetsThePathAsOneArgumentInItsFolder) {
  report_test::signer_stand_in signer;
  const fs::path pdf = path("Rechnung 1005-512.pdf");
  report::sign_pdf(signer.program().string(), pdf);
  EXPECT_EQ(signer.runs(), (std::vector<std::vector<std::string>>{{pdf.string()}}));
  EXPECT_EQ(fs::path(signer.folders().at(0)), signer.program().parent_path());
  // A program that cannot start is ignored.
  EXPECT_NO_THROW(report::sign_pdf((signer.program().parent_path() / "fehlt").string(), pdf));
  EXPECT_EQ(signer.runs().size(), 1u);
}

}  // namespace
