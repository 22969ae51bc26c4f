// The payment-list form offscreen on the document company, its prints
// recorded: the sections of the four kinds, the page break, the cover
// letters of cheques, the flags set by printing (also when the print is
// cancelled) and cleared by deleting an entry, and the tenth list of a day.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/Formulare.h"
#include "app/payments/A21_.h"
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

// Prints payment lists through the real form and compares what reached the canvas and the database
// with what was due. A test adds rows to ekz with pay(), builds the form with open(), clicks
// BitBtn20 to print, then reads runs(), documents_ and flagged(). Scripted dialog answers have to
// be in place before the step that raises the dialog. Rows added after open() need a new list, as
// the tenth-list test shows with BitBtn7.
constexpr int kLieferant = 21001;
constexpr const char* kNeunLaeufe =
    "Heute wurden bereits neun Läufe dieser Art angelegt. Ein weiterer Lauf ist erst morgen möglich.";
// Supplier payment kinds: transfer and cheque on bank 1, on bank 2.
constexpr int kUe1 = 2, kS1 = 3, kUe2 = 6, kS2 = 7;

class Zahlungslisten : public report_test::document_test<Zahlungslisten> {
 public:
  // Settings 15 and 17 supply the account number and bank name that the bank 2 sections print.
  // Setting 92 is FALSE here; the cancel test turns it to TRUE, and that is where a print dialog
  // is scripted.
  static void seed(TC1& c1) {
    document_company::seed(c1);
    c1.seteinstellung(15, Date(), "9876543210", "");
    c1.seteinstellung(17, Date(), "Volksbank", "");
    c1.seteinstellung(92, Date(), "FALSE", "");
    // The supplier gets no bank code, so a transfer to it prints "Bank eingeben!", the text the
    // page-break test counts.
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(kLieferant);
    c1.KK.FieldByName("Art").SetAsInteger(2);
    c1.KK.FieldByName("Name1").SetAsString("Holz AG");
    c1.KK.Post();
  }

 protected:
  // The form goes before b1_, whose tables it works on. Emptying the three tables lets the next
  // test start with nothing due and with the day's first list number again.
  void TearDown() override {
    if (form_) {
      form_->fenster().Hide();
      ui::test::settle();
      form_.reset();
    }
    b1_.reset();
    for (const char* table : {"ekz", "dzl", "dzl_st"}) data::testing::run_sql(std::string("DELETE FROM ") + table);
    // Undoes the TRUE of the cancel test, which would otherwise reach the tests after it.
    c1().seteinstellung(92, Date(), "FALSE", "");
  }

  // A supplier payment due today.
  static void pay(int art, double betrag) {
    // Datum and Faellig are both the current day, so the row is already due when the form opens.
    c1().EKZ.Append();
    c1().EKZ.FieldByName("Rechnung").SetAsInteger(100);
    c1().EKZ.FieldByName("Lieferant").SetAsInteger(kLieferant);
    c1().EKZ.FieldByName("Zahlung").SetAsFloat(betrag);
    c1().EKZ.FieldByName("Art").SetAsInteger(art);
    c1().EKZ.FieldByName("Datum").SetAsDateTime(Date());
    c1().EKZ.FieldByName("Faellig").SetAsDateTime(Date());
    c1().EKZ.Post();
  }

  // Creates the data module first, then the form through the registry. The reference returned
  // belongs to form_ and is valid until TearDown() resets it.
  TA21& open() {
    b1_ = std::make_unique<TB1>();
    b1_->B1Create();
    session::registrierung_sichern registry;
    payments::formulare_registrieren();
    form_ = mainwindow::erzeuge_formular(mainwindow::kTA21);
    EXPECT_NE(form_, nullptr);
    auto& form = dynamic_cast<TA21&>(form_->fenster());
    // Runs once per printed document, so documents_ counts the list and every letter. recording_
    // is a plain pointer that moves on to the newest canvas, while the wrapper itself is owned by
    // whoever receives the return value.
    form.ReportWorks1.SetCanvasWrapper([this](std::unique_ptr<print::Canvas> inner) {
      auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
      recording_ = wrapped.get();
      ++documents_;
      return wrapped;
    });
    form.Show();
    ui::test::settle();
    return form;
  }

  struct run {
    int page = 0;
    double y = 0;
    std::string text;
  };
  // The text runs of the last document.
  std::vector<run> runs() const {
    // Without a printed document the result is empty, so a loop over it checks nothing; the tests
    // therefore also compare counts or found texts.
    std::vector<run> out;
    if (recording_ == nullptr) return out;
    std::istringstream in(recording_->dump());
    for (std::string line; std::getline(in, line);) {
      if (line.find(" text ") == std::string::npos) continue;
      run r;
      std::istringstream fields(line);
      std::string page, kind;
      double x = 0;
      fields >> page >> kind >> x >> r.y;
      // The page field is one character followed by the number, so dropping the first character
      // leaves the digits for stoi.
      r.page = std::stoi(page.substr(1));
      // The text is the last quoted part of the line. With the blank before the opening quote at
      // 10 and the closing quote at 14, the text starts at 12 and has 14 - 10 - 2 = 2 characters.
      const size_t last = line.rfind('"');
      const size_t first = line.rfind(" \"", last - 1);
      r.text = line.substr(first + 2, last - first - 2);
      out.push_back(r);
    }
    return out;
  }
  // Printing writes the list's number into exported, and bank runs use the same column, so one
  // query serves both kinds of number.
  static int flagged(const std::string& nummer) {
    const auto q = data::company_query("SELECT COUNT(*) FROM ekz WHERE exported=" + vdr::sql_string_literal(nummer));
    q->Open();
    return q->Fields()[0].AsInteger();
  }
  void print_to_pdf() { report_test::printer_to_pdf(dir_.path().toStdString() + "/liste.pdf", 100); }

  // Declared before form_, so that the form is also destroyed first when the members go.
  std::unique_ptr<TB1> b1_;
  std::unique_ptr<mainwindow::formular> form_;
  print::RecordingCanvas* recording_ = nullptr;
  int documents_ = 0;
};

TEST_F(Zahlungslisten, NothingDueSaysSoAndCloses) {
  // The script has to exist before open(), because the message appears while the form is opening.
  ui::DialogScript script;
  script.answer("Es sind keine Überweisungen oder Scheckzahlungen fällig; es gibt keine Zahlungsliste.", mrOk);
  TA21& form = open();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(form.isVisible());
}

TEST_F(Zahlungslisten, FourKindsPrintInFourSectionsAndFlagTheirPayments) {
  // The kinds go in as 7, 6, 3, 2, the reverse of the expected sections, so the order on paper
  // cannot come from the order of entry.
  for (int art : {kS2, kUe2, kS1, kUe1}) pay(art, 10 * art);
  TA21& form = open();
  ASSERT_TRUE(form.neu());
  const std::string nummer = b1_->DZL_ST.FieldByName("Nummer").AsString();
  // The number is made of the day as year, month and day, a Z and the day's running number: 2
  // March 2026, first list.
  EXPECT_EQ(nummer, "260302Z1");
  // Unticked, the cheques get no letters and the list stays the only document.
  form.CheckBox1.setChecked(false);
  print_to_pdf();
  form.BitBtn20.click();
  ui::test::settle();
  EXPECT_EQ(documents_, 1);
  std::vector<std::string> sections;
  for (const run& r : runs())
    if (r.text.find(" auf Konto ") != std::string::npos || r.text.find(" von Konto ") != std::string::npos)
      sections.push_back(r.text);
  const std::vector<std::string> expected = {
      "Überweisung(en) von Konto 1234567890 Sparkasse Freiburg:", "Scheck(s) auf Konto 1234567890 Sparkasse Freiburg:",
      "Überweisung(en) von Konto 9876543210 Volksbank:", "Scheck(s) auf Konto 9876543210 Volksbank:"};
  EXPECT_EQ(sections, expected);
  EXPECT_EQ(flagged(nummer), 4);
  EXPECT_FALSE(form.neu()) << "printing stores the list";
  EXPECT_FALSE(form.DBEdit5.isEnabled());

  // Deleting an entry of the printed list makes its payment due again.
  b1_->DZL.First();
  // Referenz holds the nr of the payment in ekz. It is read before MinusClick() removes the entry
  // it stands in.
  const int referenz = b1_->DZL.FieldByName("Referenz").AsInteger();
  form.MinusClick();
  EXPECT_EQ(flagged(nummer), 3);
  const auto q = data::company_query("SELECT exported FROM ekz WHERE nr=" + IntToStr(referenz));
  q->Open();
  EXPECT_EQ(q->Fields()[0].AsString(), "");
}

TEST_F(Zahlungslisten, SixtyTransfersFillTheFirstPageWithFortyThreeLines) {
  for (int i = 0; i < 60; ++i) pay(kUe1, 10 + i);
  TA21& form = open();
  form.CheckBox1.setChecked(false);
  print_to_pdf();
  form.BitBtn20.click();
  ui::test::settle();
  // page2 also takes lines from later pages; the count of two headings is what rules out a third
  // page.
  int page1 = 0, page2 = 0, heads = 0;
  for (const run& r : runs()) {
    // A transfer to a supplier without bank code names the missing bank.
    if (r.text == "Bank eingeben!") (r.page == 1 ? page1 : page2)++;
    // A search that may only match at position 0 tests for the beginning of the text, so the rest
    // of the heading line is free to vary.
    heads += r.text.rfind("Liste zu leistender Zahlungen - Muster Handel GmbH", 0) == 0;
  }
  EXPECT_EQ(page1, 43);
  EXPECT_EQ(page2, 17);
  EXPECT_EQ(heads, 2);
}

TEST_F(Zahlungslisten, ChequesGetACoverLetterEach) {
  // Two of the five payments are cheques, kinds 3 and 7, which gives one list and two letters.
  for (int art : {kS1, kUe1, kS2, kUe1, kUe2}) pay(art, 50);
  TA21& form = open();
  ASSERT_TRUE(form.CheckBox1.isChecked());
  print_to_pdf();
  form.BitBtn20.click();
  ui::test::settle();
  EXPECT_EQ(documents_, 3) << "one list, two letters";
  // runs() sees the last document only, so the word is looked for in the second letter and not in
  // the list.
  bool letter = false;
  for (const run& r : runs()) letter |= r.text.find("Verrechnungsscheck") != std::string::npos;
  EXPECT_TRUE(letter);
}

// A stored list's transfer paid by a bank run before the list was printed:
// the print leaves the run's flag, lists and flags only the cheque and
// names the transfer.
TEST_F(Zahlungslisten, APaymentABankRunPaidIsNeitherListedNorFlagged) {
  pay(kUe1, 30);
  pay(kS1, 40);
  TA21& form = open();
  const std::string nummer = b1_->DZL_ST.FieldByName("Nummer").AsString();
  // Stores the list while both payments are still unflagged, so the bank run below comes after it.
  b1_->DZL_ST.Post();
  // Goes straight to the database behind the open form. The print has to notice the flag there,
  // not rely on what was due at opening.
  data::testing::run_sql("UPDATE ekz SET exported='260302U1' WHERE art=" + IntToStr(kUe1));
  form.CheckBox1.setChecked(true);
  print_to_pdf();
  dialogs_.answer("Schon mit einem anderen Lauf ausgeführt, nicht in die Liste übernommen und nicht markiert:\r\n"
                  "Holz AG (KU N.N.): Lauf 260302U1",
                  mrOk);
  form.BitBtn20.click();
  ui::test::settle();
  EXPECT_TRUE(dialogs_.done());
  EXPECT_EQ(documents_, 2) << "the list and the cheque's letter";
  // The two payments end with one flag each: the cheque has the list's number, the transfer keeps
  // the run's.
  EXPECT_EQ(flagged(nummer), 1);
  EXPECT_EQ(flagged("260302U1"), 1);
}

TEST_F(Zahlungslisten, ACancelledPrintStillFlagsAndATenthListIsRefused) {
  pay(kUe1, 30);
  // Must be set before the click so that the print asks for a printer; print_to_pdf() is left out
  // here for the same reason.
  c1().seteinstellung(92, Date(), "TRUE", "");
  TA21& form = open();
  const std::string nummer = b1_->DZL_ST.FieldByName("Nummer").AsString();
  form.CheckBox1.setChecked(false);
  // An empty choice stands for cancelling the dialog. No document is made, yet the payment is
  // flagged.
  dialogs_.choose(ui::DialogKind::print, std::nullopt);
  form.BitBtn20.click();
  ui::test::settle();
  EXPECT_TRUE(dialogs_.done());
  EXPECT_EQ(documents_, 0);
  EXPECT_EQ(flagged(nummer), 1);

  // Nine lists today: a new one is refused with the numbering's message.
  for (int i = 2; i <= 9; ++i)
    data::testing::run_sql("INSERT INTO dzl_st (nummer, datum) VALUES ('260302Z" + IntToStr(i) + "', " +
                           vdr::sql_date_literal(Date()) + ")");
  // The rows were inserted by SQL, so the open table has to be read again to know them.
  b1_->refresh("DZL_ST");
  // Something must be due again, or the refusal could not be told from the message that nothing is
  // due.
  pay(kUe1, 40);
  dialogs_.answer(kNeunLaeufe, mrOk);
  form.BitBtn7.click();
  ui::test::settle();
  EXPECT_TRUE(dialogs_.done());
  EXPECT_FALSE(form.neu());
  const auto q = data::company_query("SELECT COUNT(*) FROM dzl_st");
  q->Open();
  EXPECT_EQ(q->Fields()[0].AsInteger(), 9);
}

}  // namespace
