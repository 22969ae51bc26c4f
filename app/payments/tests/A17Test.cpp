// The cheque-submission form offscreen on the document company, its list
// recorded: foreign cheques alone open as "Auslandschecks", the count and
// total line, the cancelled print that still flags, and the form that
// closes when nothing is open.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/RunFormPort.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/Formulare.h"
#include "app/payments/A17_.h"
#include "app/payments/Payments.h"
#include "app/report/testing/DocumentCompany.h"
#include "app/session/Sitzungsmodule.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/print/RecordingCanvas.h"
#include "platform/rtl/Format.h"
#include "platform/ui/UiTest.h"

namespace {

using report_test::document_company;

// The tests expect a cheque with this eight-digit bank number to be handled as domestic, and one
// with a bank name like the next constant as foreign.
constexpr const char* kInlandBank = "68050101";
constexpr const char* kAuslandBank = "Bank Austria";

// Each test inserts its cheques first and then calls open, because the form picks up the open
// cheques when it is shown. The form's data module and the form belong to the fixture, and
// whatever was printed is read back through recording_.
class Scheckeinreichungen : public report_test::document_test<Scheckeinreichungen> {
 public:
  static void seed(TC1& c1) {
    document_company::seed(c1);
    c1.seteinstellung(92, Date(), "FALSE", "");
    // A factor of 1 keeps stored and displayed amounts equal, so 250 is expected as "250,00".
    c1.seteinstellung(42, EncodeDate(2025, 1, 1), "€|1", "Währung");
  }

 protected:
  void TearDown() override {
    // The form goes before b1_, since it works on the tables of that module.
    // NothingOpenClosesTheFormAtOnce has already destroyed its form, hence the check.
    if (form_) {
      form_->fenster().Hide();
      ui::test::settle();
      form_.reset();
    }
    b1_.reset();
    // Emptied after each test, so cheque numbers can start at 1 again and the counts on dse_st see
    // only the current test's submission.
    for (const char* table : {"vkzst", "dse", "dse_st"}) data::testing::run_sql(std::string("DELETE FROM ") + table);
    c1().seteinstellung(92, Date(), "FALSE", "");
  }

  // A cheque received and booked, not yet submitted.
  static void scheck(int nr, const std::string& bank, double betrag) {
    c1().VKZST.Append();
    c1().VKZST.FieldByName("Nr").SetAsInteger(nr);
    c1().VKZST.FieldByName("Kunde").SetAsInteger(document_company::kKundeMitMail);
    c1().VKZST.FieldByName("Datum").SetAsDateTime(Date() - 5);
    // Kind 4 is a cheque. Exported is not set here, which leaves the cheque open for submission.
    c1().VKZST.FieldByName("Art").SetAsInteger(4);
    c1().VKZST.FieldByName("Betrag").SetAsFloat(betrag);
    c1().VKZST.FieldByName("ZMbank").SetAsString(bank);
    c1().VKZST.FieldByName("ZMkto").SetAsString("4711");
    c1().VKZST.FieldByName("ZMnr").SetAsString("S" + IntToStr(nr));
    c1().VKZST.Post();
  }

  TA17& open() {
    // The data module must exist before the form is created.
    b1_ = std::make_unique<TB1>();
    b1_->B1Create();
    session::registrierung_sichern registry;
    payments::formulare_registrieren();
    form_ = mainwindow::erzeuge_formular(mainwindow::kTA17);
    EXPECT_NE(form_, nullptr);
    auto& form = dynamic_cast<TA17&>(form_->fenster());
    form.ReportWorks1.SetCanvasWrapper([this](std::unique_ptr<print::Canvas> inner) {
      auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
      // A plain pointer to a canvas owned by the report. It is set only when printing creates a
      // canvas, so null means that nothing was printed.
      recording_ = wrapped.get();
      return wrapped;
    });
    form.Show();
    ui::test::settle();
    return form;
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    if (recording_ == nullptr) return out;
    std::istringstream in(recording_->dump());
    for (std::string line; std::getline(in, line);) {
      // Keeps only the dump's text lines and cuts out the last quoted part: a line ending in text
      // "S2" yields S2.
      if (line.find(" text ") == std::string::npos) continue;
      const size_t last = line.rfind('"');
      const size_t first = line.rfind(" \"", last - 1);
      out.push_back(line.substr(first + 2, last - first - 2));
    }
    return out;
  }
  bool printed(const std::string& text) const {
    for (const std::string& t : texts())
      if (t == text) return true;
    return false;
  }
  static int flagged(const std::string& nummer) {
    const auto q = data::company_query("SELECT COUNT(*) FROM vkzst WHERE exported=" + vdr::sql_string_literal(nummer));
    q->Open();
    return q->Fields()[0].AsInteger();
  }
  void print_to_pdf() { report_test::printer_to_pdf(dir_.path().toStdString() + "/schecks.pdf", 100); }

  std::unique_ptr<TB1> b1_;
  std::unique_ptr<mainwindow::formular> form_;
  print::RecordingCanvas* recording_ = nullptr;
};

TEST_F(Scheckeinreichungen, ForeignChequesAloneOpenAsForeignAndPrintOneScheck) {
  scheck(1, kAuslandBank, 250);
  TA17& form = open();
  // A17 points to the form through its run_form_port base, so the cast makes both sides the same
  // pointer type.
  EXPECT_EQ(A17, static_cast<data::run_form_port*>(&form));
  ASSERT_TRUE(form.neu());
  EXPECT_EQ(form.RadioGroup1.text(), "Auslandschecks");
  const std::string nummer = b1_->DSE_ST.FieldByName("Nummer").AsString();
  EXPECT_EQ(nummer, "260302S1");
  EXPECT_EQ(b1_->DSE.RecordCount(), 1);
  // The cheque grid shows the amount in the form's currency.
  EXPECT_EQ(b1_->DSE.FieldByName("Betrag").DisplayText(), "250,00 " + form.waehrung);

  print_to_pdf();
  form.BitBtn20.click();
  ui::test::settle();
  EXPECT_TRUE(printed("1 Scheck")) << ::testing::PrintToString(texts());
  EXPECT_TRUE(printed("***" + formfloatA(250) + " " + form.waehrung));
  EXPECT_EQ(flagged(nummer), 1);
  // Printing ends the new state and locks the choice between domestic and foreign cheques.
  EXPECT_FALSE(form.neu());
  EXPECT_FALSE(form.RadioGroup1.isEnabled());
}

TEST_F(Scheckeinreichungen, ThreeChequesAreCountedAndTotalled) {
  scheck(1, kInlandBank, 100);
  scheck(2, kInlandBank, 20.5);
  scheck(3, kInlandBank, 3);
  // A foreign cheque beside domestic ones must stay out: three records remain, and the total is
  // 100 + 20.5 + 3 = 123.5 without the 999.
  scheck(4, kAuslandBank, 999);
  TA17& form = open();
  EXPECT_EQ(form.RadioGroup1.text(), "Inlandschecks");
  EXPECT_EQ(b1_->DSE.RecordCount(), 3);
  print_to_pdf();
  form.BitBtn20.click();
  ui::test::settle();
  EXPECT_TRUE(printed("3 Schecks"));
  EXPECT_TRUE(printed("***" + formfloatA(123.5) + " " + form.waehrung)) << ::testing::PrintToString(texts());
  EXPECT_TRUE(printed("S2"));
  EXPECT_FALSE(printed("S4"));
}

TEST_F(Scheckeinreichungen, ACancelledPrintStillFlagsAndStores) {
  scheck(1, kInlandBank, 100);
  // TRUE brings up the print dialog, which the other tests avoid by keeping this setting at FALSE.
  c1().seteinstellung(92, Date(), "TRUE", "");
  TA17& form = open();
  const std::string nummer = b1_->DSE_ST.FieldByName("Nummer").AsString();
  // An empty choice stands for cancelling. It has to be queued before the click that opens the
  // dialog.
  dialogs_.choose(ui::DialogKind::print, std::nullopt);
  form.BitBtn20.click();
  ui::test::settle();
  EXPECT_TRUE(dialogs_.done());
  // No canvas was ever created, yet the flag and the stored submission checked below are there.
  EXPECT_EQ(recording_, nullptr);
  EXPECT_EQ(flagged(nummer), 1);
  const auto q = data::company_query("SELECT COUNT(*) FROM dse_st");
  q->Open();
  EXPECT_EQ(q->Fields()[0].AsInteger(), 1);
}

// A cheque of a stored submission made a direct debit and collected by a
// bank run: printing the submission leaves the run's flag, lists only the
// other cheque and names the collected one.
TEST_F(Scheckeinreichungen, AChequeABankRunCollectedIsNeitherPrintedNorFlagged) {
  scheck(1, kInlandBank, 100);
  scheck(2, kInlandBank, 20.5);
  TA17& form = open();
  const std::string nummer = b1_->DSE_ST.FieldByName("Nummer").AsString();
  b1_->DSE_ST.Post();  // stored unprinted, as the cheque dialog stores it
  // Changes the cheque behind the form's back, after it was already taken into the submission.
  data::testing::run_sql("UPDATE vkzst SET art=5, exported='260302L1' WHERE nr=1");
  print_to_pdf();
  dialogs_.answer("Schon mit einem anderen Lauf ausgeführt, nicht eingereicht und nicht markiert:\r\n"
                  "Scheck S1: Lauf 260302L1",
                  mrOk);
  form.BitBtn20.click();
  ui::test::settle();
  EXPECT_TRUE(dialogs_.done());
  EXPECT_TRUE(printed("1 Scheck")) << ::testing::PrintToString(texts());
  EXPECT_TRUE(printed("S2"));
  EXPECT_FALSE(printed("S1"));
  EXPECT_TRUE(printed("***" + formfloatA(20.5) + " " + form.waehrung));
  // Only cheque 2 carries the submission's number, while cheque 1 keeps that of the bank run.
  EXPECT_EQ(flagged(nummer), 1);
  EXPECT_EQ(flagged("260302L1"), 1);
}

TEST_F(Scheckeinreichungen, NothingOpenClosesTheFormAtOnce) {
  TA17& form = open();
  EXPECT_FALSE(form.isVisible());
  const auto q = data::company_query("SELECT COUNT(*) FROM dse_st");
  q->Open();
  EXPECT_EQ(q->Fields()[0].AsInteger(), 0);
  // Destroyed here rather than in TearDown, to show that the form clears the global A17 when it
  // goes.
  form_.reset();
  EXPECT_EQ(A17, nullptr);
}

}  // namespace
