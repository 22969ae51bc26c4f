// "EMail (PDF)": the PDF under the invoice's name in the PDF folder, signed
// by the workstation's signing program and mailed with the accompanying
// text; the series runs that print twice, or mail and print once.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QListWidget>

#include "app/data/CompanyData.h"
#include "app/mainwindow/A1_.h"
#include "app/report/Email_.h"
#include "app/report/testing/MailSink.h"
#include "app/report/testing/SignerStandIn.h"
#include "app/rules/testing/SalesRows.h"
#include "app/sales/tests/N1Test.h"
#include "engine/access/VDRQuery.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/Format.h"

namespace sales_test {
namespace {

namespace fs = std::filesystem;
using report_test::MailSink;

// Keeps the mailer's notices in order instead of showing them. The fixture hands it to TEmail, and
// a test compares the whole list, so an additional notice fails as much as a missing one.
class Notices : public report::notice_port {
 public:
  void show_notice(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

// A desktop opener that records what it was asked to open.
class recording_opener {
 public:
  // Puts a script named xdg-open into a temporary folder and that folder at the front of PATH, so
  // a lookup by name finds the script first. The script appends its first argument as a line to
  // opened.txt beside itself. PATH belongs to the whole process, which is why the old value is
  // kept for the destructor.
  recording_opener() : path_(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "") {
    const fs::path opener = fs::path(dir_.path().toStdString()) / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened.txt\"\n";
    // Without the execute permission a PATH search would pass over the script and go on to a real
    // xdg-open.
    fs::permissions(opener, fs::perms::owner_all);
    setenv("PATH", (dir_.path().toStdString() + ":" + path_).c_str(), 1);
  }
  ~recording_opener() { setenv("PATH", path_.c_str(), 1); }
  std::vector<std::string> opened() const {
    return report_test::lines_of(report_test::read_file(fs::path(dir_.path().toStdString()) / "opened.txt"));
  }

 private:
  QTemporaryDir dir_;
  std::string path_;
};

// Both invoice forms mail alike; Form and its first text usage tell them apart.
template <class Suite, class Form, int kVerwendung>
class invoice_output : public n1_test<Suite, Form, kVerwendung> {
  using base = n1_test<Suite, Form, kVerwendung>;

 public:
  static void seed(TC1& c1) {
    document_company::seed(c1);
    // The last arguments are the offsets added to the stored numbers: invoice 5 is shown as 1005
    // and operation 12 as 512, which gives the "1005-512" the tests expect.
    c1.setStandard(TN1::kArtRechnung, 0, 0, 0, 0, 3, 1, 1000);
    c1.setStandard(TN1::kArtVorgang, 0, 0, 0, 0, 3, 1, 500);
    // Invoice numbers run on from the highest: the next one is 5.
    document_company::add_operation(c1, 11, document_company::kKundeOhneMail, document_company::kZahlungRechnung);
    c1.VKRECH.Append();
    c1.VKRECH.FieldByName("Vorgang").SetAsInteger(11);
    c1.VKRECH.FieldByName("Nr").SetAsInteger(4);
    c1.VKRECH.Post();
  }

 protected:
  using base::c1;

  void SetUp() override {
    base::SetUp();
    certificate_ = std::make_unique<report_test::sink_certificate>();
    sink_ = std::make_unique<MailSink>("starttls", certificate_->certificate(), certificate_->key(), "konto:geheim");
    document_company::set(c1(), 168, IntToStr(sink_->port()));
    document_company::set(c1(), report::kMailZertifikatsdatei, certificate_->certificate().string());
    document_company::set(c1(), report::kMailAnmeldungOhneTls, "FALSE");
    document_company::set(c1(), 110, "TRUE");
    document_company::set(c1(), 111, signer_.program().string());
    mail_ = std::make_unique<TEmail>();
    mail_->SetNotice(&notices_);
    Email = mail_.get();
  }
  // The global is cleared first because mail_ is destroyed with the fixture and the pointer would
  // otherwise outlive it. A form still open is closed by the base afterwards, when Email is
  // already null.
  void TearDown() override {
    Email = nullptr;
    base::TearDown();
  }
  void operation(int vg) {
    document_company::add_operation(c1(), vg, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    document_company::add_position(c1(), vg, document_company::kArtikelA, 2, 10, 1);
  }
  // Joins parts 0 to 3 of a mail, so a test can look for a text or the attachment without knowing
  // which part carries it. Mails are counted from 1, parts from 0.
  std::string all_parts(int mail) const {
    std::string parts;
    for (int k = 0; k < 4; ++k) parts += sink_->part(mail, k);
    return parts;
  }

  report_test::advancing_clock clock_{data::testing::fixture_now()};
  std::unique_ptr<report_test::sink_certificate> certificate_;
  std::unique_ptr<MailSink> sink_;
  report_test::signer_stand_in signer_;
  Notices notices_;
  // Declared after notices_ and therefore destroyed before it, so the mailer does not outlive the
  // port it was given.
  std::unique_ptr<TEmail> mail_;
};

// The number is the usage of the form's first text list; open() counts up from it, so this form's
// lists take usages 13, 14 and so on, those of L1Output 10, 11 and so on.
class N1Output : public invoice_output<N1Output, TN1, 13> {};
class L1Output : public invoice_output<L1Output, TL1, 10> {
 protected:
  // The positions still to bill are chosen in the picker.
  void choose_all() {
    // The answer has to be registered before the click that brings up the picker. Call this only
    // after open(), since it works on form_.
    this->dialogs_.form("ARP", [](TForm& picker) {
      static_cast<TPositionsauswahl&>(picker).ListBox1.selectAll();
      picker.SetModalResult(mrOk);
    });
    form_->BitBtn2.click();
    ui::test::settle();
  }
};

TEST_F(N1Output, TheInvoiceGoesOutAsASignedPdfUnderItsNumbers) {
  operation(12);
  TN1& form = open(12);
  ASSERT_TRUE(form.BitBtn1.isEnabled());
  form.BitBtn1.click();
  ui::test::settle();
  EXPECT_EQ(form.ModalResult(), mrOk);

  const fs::path pdf = fs::path(c1().getpdfpath()) / "Rechnung 1005-512.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(form.myFilename, pdf.string());
  // Written under a temporary name, which is gone once it is complete.
  for (const auto& entry : fs::directory_iterator(pdf.parent_path()))
    EXPECT_EQ(entry.path().extension(), ".pdf") << entry.path();
  EXPECT_NE(report_test::pdf_info(pdf.string(), "Pages"), "");

  // Exactly one run with the PDF's path as its only argument; a second signing or a further
  // argument would break the equality.
  ASSERT_EQ(signer_.runs(), (std::vector<std::vector<std::string>>{{pdf.string()}}));
  EXPECT_EQ(fs::path(signer_.folders().at(0)), signer_.program().parent_path());

  ASSERT_EQ(sink_->count(), 1);
  EXPECT_EQ(sink_->with(1, "rcpt="), std::vector<std::string>{std::string("rcpt=") + document_company::kMailKunde});
  EXPECT_EQ(sink_->with(1, "header=Subject:"), std::vector<std::string>{"header=Subject: Rechnung 1005-512"});
  // The file is read back after the whole run, so the attachment must equal, byte for byte, what
  // finally lies in the folder.
  EXPECT_NE(all_parts(1).find(report_test::read_file(pdf)), std::string::npos);
  EXPECT_NE(all_parts(1).find("anbei Rechnung Nr. 1005-512 als Rechnung 1005-512.pdf"), std::string::npos)
      << all_parts(1).substr(0, 400);
  EXPECT_EQ(notices_.shown,
            std::vector<std::string>{std::string("Die Email an ") + document_company::kMailKunde + " wurde versandt."});
}

// Swaps the stored mail text for an HTML one and gives the operation an order number made of
// markup characters. BESTELLNR is replaced by "Nr." and the number, so "<b>&" has to arrive as
// "&lt;b&gt;&amp;" and must not appear raw in the parts searched.
TEST_F(N1Output, AnOrderNumberArrivesEscapedInAnHtmlMail) {
  operation(13);
  c1().VK.Locate("Nr", TVariant(13), {});
  c1().VK.Edit();
  c1().VK.FieldByName("BestNummer").SetAsString("<b>&");
  c1().VK.Post();
  ASSERT_TRUE(c1().ITXT.FindKey({TVariant("ZR45V2(10)")}));
  const std::string plain = c1().ITXT.Fields()[3].AsString();
  c1().ITXT.Edit();
  c1().ITXT.Fields()[3].SetAsString("<HTML><body>Ihre BESTELLNR</body></HTML>");
  c1().ITXT.Post();
  TN1& form = open(13);
  form.BitBtn1.click();
  ui::test::settle();
  // Edit and Fields work on the current record, so the text is looked up again after the form has
  // run. It is put back before the mail is checked, because a failing ASSERT leaves the test at
  // once and would leave the HTML text behind.
  ASSERT_TRUE(c1().ITXT.FindKey({TVariant("ZR45V2(10)")}));
  c1().ITXT.Edit();
  c1().ITXT.Fields()[3].SetAsString(plain);
  c1().ITXT.Post();
  ASSERT_EQ(sink_->count(), 1);
  EXPECT_NE(all_parts(1).find("Ihre Nr.&lt;b&gt;&amp;"), std::string::npos) << all_parts(1);
  EXPECT_EQ(all_parts(1).find("<b>&"), std::string::npos);
}

// In a series, opening the form is enough: no button is clicked, and the form ends with mrOk by
// itself. Kind 1 prints two copies and mails nothing; kind 2 mails once and prints one copy. The
// final operation runs outside a series and shows that the opener does record a file when one is
// opened.
TEST_F(N1Output, ASeriesPrintsTwiceOrMailsWithoutOpeningAndPrintsOnce) {
  struct Case {
    int serie;
    int mails;
    int copies;
  };
  recording_opener opener;
  document_company::set(c1(), 96, "TRUE");
  const auto window = CreateForm<TA1>();
  int vg = 20;
  for (const Case& c : {Case{1, 0, 2}, Case{2, 1, 1}}) {
    SCOPED_TRACE(c.serie);
    operation(++vg);
    window->serienauftrag_art = c.serie;
    const std::string printed = path("gedruckt-" + IntToStr(c.serie) + ".pdf");
    report_test::printer_to_pdf(printed, 300);
    // Starts each case from one copy, so the 2 of the first case must come from the form and the
    // second case does not inherit it.
    print::SystemPrinter::instance().set_copies(1);
    const int mails = sink_->count();
    TN1& form = open(vg);
    ui::test::settle();
    EXPECT_EQ(form.ModalResult(), mrOk);
    EXPECT_EQ(sink_->count() - mails, c.mails);
    EXPECT_EQ(print::SystemPrinter::instance().copies(), c.copies);
    EXPECT_TRUE(fs::exists(printed));
    EXPECT_TRUE(opener.opened().empty());
    close();
  }
  // Left at 2, the next open() would run as a series again instead of waiting for the click.
  window->serienauftrag_art = 0;
  // Outside a series the mailed PDF is opened.
  operation(++vg);
  TN1& form = open(vg);
  form.BitBtn1.click();
  ui::test::settle();
  EXPECT_EQ(opener.opened().size(), 1u);
}

TEST_F(N1Output, AMailingSeriesWithStockShortPrintsTheMailedInvoiceAndBooksItOnce) {
  const auto window = CreateForm<TA1>();
  constexpr int vg = 30;
  // Three ordered, one on stock: a new invoice is still to come afterwards.
  document_company::add_operation(c1(), vg, document_company::kKundeMitMail, document_company::kZahlungBar);
  document_company::add_position(c1(), vg, document_company::kArtikelKnapp, 3, 10, 1);
  const std::string printed = path("serie-knapp.pdf");
  report_test::printer_to_pdf(printed, 300);
  dialogs_.answer("Achtung. Es sind nicht alle bestellten Artikel lieferbar!", mrOk);
  // Counted beforehand so that only this run's receipts matter. Mailing and printing are two
  // outputs of one invoice; booking with each of them would show up as two receipts or two invoice
  // rows.
  const double receipts = field("SELECT COUNT(*) FROM vkzst");
  window->serienauftrag_art = 2;
  TN1& form = open(vg);
  ui::test::settle();
  window->serienauftrag_art = 0;
  EXPECT_EQ(form.ModalResult(), mrOk);
  EXPECT_EQ(sink_->count(), 1);
  EXPECT_EQ(field("SELECT COUNT(*) FROM vkrech WHERE vorgang=" + IntToStr(vg)), 1);
  EXPECT_EQ(field("SELECT COUNT(*) FROM vkzst"), receipts + 1) << "one cash receipt";
  // The print is the mailed invoice: its position and its total, 5,11 net
  // and 0,97 VAT.
  std::string words;
  for (const report_test::Word& w : report_test::pdf_words(printed)) words += w.text + " ";
  // One piece at 10 is 5,11 in Euro, and with 0,97 VAT 6,08. Billing all three ordered pieces
  // would start from 15,34 net, so this total also proves the quantity.
  EXPECT_NE(words.find("6,08"), std::string::npos) << words;
}

TEST_F(L1Output, TheInvoiceGoesOutUnderItsNumbersWithItsOwnMailText) {
  operation(12);
  TL1& form = open(12);
  choose_all();
  ASSERT_TRUE(form.BitBtn1.isEnabled());
  form.BitBtn1.click();
  ui::test::settle();
  EXPECT_EQ(form.ModalResult(), mrOk);

  const fs::path pdf = fs::path(c1().getpdfpath()) / "Rechnung 1005-512.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(form.myFilename, pdf.string());
  EXPECT_EQ(form.RW.Title, "Rechnung 1005-512-" + IntToStr(document_company::kKundeMitMail));
  ASSERT_EQ(signer_.runs(), (std::vector<std::vector<std::string>>{{pdf.string()}}));
  ASSERT_EQ(sink_->count(), 1);
  EXPECT_EQ(sink_->with(1, "header=Subject:"), std::vector<std::string>{"header=Subject: Rechnung 1005-512"});
  EXPECT_NE(all_parts(1).find(report_test::read_file(pdf)), std::string::npos);
  EXPECT_NE(all_parts(1).find("Ihre Rechnung Nr. 1005-512 liegt als Rechnung 1005-512.pdf bei."), std::string::npos)
      << all_parts(1).substr(0, 400);
  // The title at 9.5 below the margin names the invoice alone, no delivery.
  std::string title;
  // Collects the page 1 words whose top lies within 0.05 of 10.5, each followed by a blank. The
  // comparison is with the whole line, hence the trailing blank, and one more word in the title
  // would fail it. The title separates the numbers with a slash, the file name with a hyphen.
  for (const report_test::Word& w : report_test::pdf_words(pdf.string()))
    if (w.page == 1 && std::abs(w.y_min - (1 + 9.5)) < 0.05) title += w.text + " ";
  EXPECT_EQ(title, "Rechnung 1005/512 ") << title;
}

TEST_F(L1Output, ASeriesPassesOverAnUndeliveredOperationWithALineAndBillsTheNext) {
  const auto window = CreateForm<TA1>();
  const int kunde = document_company::kKundeMitMail;
  // 40 is ordered and not delivered; 41 is delivered in full.
  operation(40);
  document_company::add_operation(c1(), 41, kunde, document_company::kZahlungRechnung);
  const int index = document_company::add_position(c1(), 41, document_company::kArtikelA, 2, 10, 1);
  rules::testing::set_current_quantity(c1(), 41, index, 2);
  rules::testing::add_delivery_note(c1(), 41, 1, Now());
  c1().VKaddBestellung(41);
  c1().VKaddLieferung(41, 1);
  const std::string saldo_sql = "SELECT saldo FROM kk WHERE nr=" + IntToStr(kunde);
  // Read after the order and the delivery are booked, so a later change can only come from opening
  // the forms.
  const double saldo = field(saldo_sql);
  const std::string printed = path("serie-ungeliefert.pdf");
  report_test::printer_to_pdf(printed, 300);
  window->serienauftrag_art = 1;

  TL1& passed = open(40);
  ui::test::settle();
  EXPECT_EQ(passed.ModalResult(), mrOk) << "the run goes on";
  // Ends the life of the form behind passed, so its result is checked before this. Both operations
  // share one print file; its absence up to here shows that the later print belongs to 41.
  close();
  EXPECT_EQ(field("SELECT COUNT(*) FROM vkrech WHERE vorgang=40"), 0);
  EXPECT_FALSE(fs::exists(printed)) << "nothing printed";
  EXPECT_EQ(field(saldo_sql), saldo);
  ASSERT_GT(window->Serienmeldungen.count(), 0);
  // The newest message is the last item. With the offset of 500 it names operation 40 as 540.
  EXPECT_EQ(window->Serienmeldungen.item(window->Serienmeldungen.count() - 1)->text().toStdString(),
            "Vorgang " + IntToStr(40 + c1().getOffset(TN1::kArtVorgang)) +
                ": nichts zu berechnen, keine Rechnung erstellt");

  TL1& billed = open(41);
  ui::test::settle();
  window->serienauftrag_art = 0;
  EXPECT_EQ(billed.ModalResult(), mrOk);
  EXPECT_EQ(field("SELECT COUNT(*) FROM vkrech WHERE vorgang=41"), 1);
  EXPECT_TRUE(fs::exists(printed));
  EXPECT_NE(field(saldo_sql), saldo) << "booked";
}

}  // namespace
}  // namespace sales_test
