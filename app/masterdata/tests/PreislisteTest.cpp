// The price list form on a seeded company: the gross price at the rate of
// the "Stand" date, the dated texts, masters left out of the list or
// deselected, the PDF in the PDF folder mailed to a party, the printer,
// pages and the registry.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/masterdata/A39_.h"
#include "app/masterdata/Formulare.h"
#include "app/masterdata/tests/Aufzeichnung.h"
#include "app/report/Email_.h"
#include "app/report/testing/DocumentCompany.h"
#include "app/report/testing/MailSink.h"
#include "platform/rtl/Format.h"

namespace {

namespace fs = std::filesystem;
using masterdata_test::aufzeichnung;
using report_test::document_company;

constexpr int kPartei = 1000;
constexpr const char* kParteiMail = "preise@kunde.example";

// Collects the mailer's notices in order instead of showing them, so a test can compare the whole
// list. The fixture declares it before the mailer that points to it, so it is destroyed after it.
class Notices : public report::notice_port {
 public:
  void show_notice(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

void master(TC1& c1, const std::string& nr, const std::string& name, double preis, bool in_liste) {
  c1.AST.Append();
  c1.AST.FieldByName("Artikelnummer").SetAsString(nr);
  c1.AST.FieldByName("Kurzbezeichnung").SetAsString(name);
  c1.AST.FieldByName("Beschreibung").SetAsString("Beschreibung von " + name);
  c1.AST.FieldByName("Liefereinheit").SetAsString("Stk");
  c1.AST.FieldByName("VKPreis").SetAsFloat(preis);
  c1.AST.FieldByName("Steuersatz").SetAsInteger(1);
  c1.AST.Post();
  // The flag for the list sits on the AEI row and not on the master. That row must be there after
  // this call, or the Locate below fails; the ASSERT then leaves only this function, and the
  // seeding goes on with the next master.
  c1.ArtikelAktualisiere(nr);
  ASSERT_TRUE(c1.AEI.Locate("Artikelstamm", TVariant(nr), {}));
  c1.AEI.Edit();
  c1.AEI.FieldByName("Preisliste").SetAsBoolean(in_liste);
  c1.AEI.Post();
}

class PriceList : public report_test::document_test<PriceList> {
 public:
  static void seed(TC1& c1) {
    document_company::seed(c1);
    // The company's currency since 2002, also for the old "Stand".
    c1.seteinstellung(42, EncodeDate(2002, 1, 1), "EUR|1", "");
    // Two rates with their first days: a "Stand" of 31.12.2006 still falls under 0,16, one from
    // 1.1.2007 on under 0,19.
    c1.seteinstellung(51, EncodeDate(1993, 1, 1), "0,16", "");
    c1.seteinstellung(51, EncodeDate(2007, 1, 1), "0,19", "");
    // An older company name, valid from 2000, so that a text printed for 2006 can be told from one
    // printed for today.
    c1.seteinstellung(32, EncodeDate(2000, 1, 1), "Altname", "");
    document_company::text_block(c1, "Preisliste Anfang", 910, 1, "ANREDE\r\nPreise vom DATUM, Ihr EIGENERNAME.");
    document_company::text_block(c1, "Preisliste Ende", 911, 2, "Mit freundlichen Grüßen");
    // The body of the mail. ANHANG becomes the name of the attached file and ABSENDER must be
    // replaced as well; the PDF test checks both.
    document_company::text_block(c1, "ZR45V2(14)", 912, 0, "ANREDE\r\nanbei ANHANG.\r\nABSENDER");
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(kPartei);
    c1.KK.FieldByName("Art").SetAsInteger(1);
    c1.KK.FieldByName("Anrede").SetAsInteger(3);
    c1.KK.FieldByName("Name1").SetAsString("Preis");
    c1.KK.FieldByName("Email").SetAsString(kParteiMail);
    c1.KK.Post();
    // P1 and P2 are in the list, P3 is not. With the fourteen Q masters below, sixteen of the
    // seventeen are listed.
    master(c1, "P1", "Schraube", 10, true);
    master(c1, "P2", "Mutter", 2, true);
    master(c1, "P3", "Unsichtbar", 5, false);
    // Enough masters for more than one page.
    for (int i = 10; i < 24; ++i) master(c1, "Q" + std::to_string(i), "Scheibe " + std::to_string(i), 1, true);
  }

 protected:
  void SetUp() override {
    certificate_ = std::make_unique<report_test::sink_certificate>();
    // The sink needs the certificate first, and its port is known only once it exists, so the
    // settings that lead the mailer to it are written afterwards.
    sink_ = std::make_unique<report_test::MailSink>("starttls", certificate_->certificate(), certificate_->key(),
                                                    "konto:geheim");
    document_company::set(c1(), 168, IntToStr(sink_->port()));
    document_company::set(c1(), report::kMailZertifikatsdatei, certificate_->certificate().string());
    document_company::set(c1(), report::kMailAnmeldungOhneTls, "FALSE");
    // With "FALSE" a print starts without the printer dialog; the cancelling test switches it to
    // "TRUE" to get the dialog.
    document_company::set(c1(), 92, "FALSE");
    mail_ = std::make_unique<TEmail>();
    mail_->SetNotice(&notices_);
    // The global pointer borrows the fixture's mailer. TearDown sets it back to null before the
    // member is destroyed, so it doesn't dangle after the test.
    Email = mail_.get();
    b1_ = std::make_unique<TB1>();
    b1_->B1Create();
  }
  void TearDown() override {
    if (form_) {
      form_->Hide();
      ui::test::settle();
    }
    form_.reset();
    b1_.reset();
    Email = nullptr;
  }

  TA39& open() {
    form_ = CreateForm<TA39>();
    // The recorder is attached before Show, so that it also catches the first rendering. The text
    // lists are filled before Show too; their kinds 1 and 2 match those of the opening and closing
    // blocks in seed.
    recorded_ = std::make_unique<aufzeichnung>(form_->RW);
    c1().MakeTextItemsDB(form_->Eroeffnungstexte, 1);
    c1().MakeTextItemsDB(form_->Schlusstexte, 2);
    form_->Show();
    ui::test::settle();
    return *form_;
  }
  void set_stand(const std::string& text) {
    form_->Edit4.setText(QString::fromStdString(text));
    // setText alone doesn't emit editingFinished in Qt; the signal is sent by hand to stand for
    // the user leaving the field.
    emit form_->Edit4.editingFinished();
    ui::test::settle();
  }
  // Gives the row of a line that matches exactly, or -1 if there is none, which is how a test sees
  // that a master isn't offered.
  int entry(const std::string& text) const {
    const auto found = form_->ListBox1.findItems(QString::fromStdString(text), Qt::MatchExactly);
    return found.isEmpty() ? -1 : form_->ListBox1.row(found.front());
  }

  report_test::advancing_clock clock_{data::testing::fixture_now()};
  std::unique_ptr<report_test::sink_certificate> certificate_;
  std::unique_ptr<report_test::MailSink> sink_;
  Notices notices_;
  std::unique_ptr<TEmail> mail_;
  std::unique_ptr<TB1> b1_;
  std::unique_ptr<TA39> form_;
  std::unique_ptr<aufzeichnung> recorded_;
};

TEST_F(PriceList, TheGrossPriceAndTheTextsFollowTheStandDate) {
  TA39& form = open();
  ASSERT_GE(form.ComboBox1.findText("Preisliste Anfang"), 0);
  form.ComboBox1.setCurrentText("Preisliste Anfang");
  ui::test::settle();
  // Today: the rate of 2007 on.
  EXPECT_FALSE(recorded_->with("(11,90 EUR)", 1).empty());
  set_stand("31.12.2006");
  EXPECT_EQ(form.Edit4.text(), "31.12.2006");
  EXPECT_FALSE(recorded_->with("10,00 EUR", 1).empty());
  // The net price 10 at 0,16 gives 10 * 1.16 = 11,60; before, at 0,19, it was 11,90. That the old
  // amount is no longer found shows that the record holds the new rendering only.
  EXPECT_FALSE(recorded_->with("(11,60 EUR)", 1).empty());
  EXPECT_TRUE(recorded_->with("(11,90 EUR)", 1).empty());
  EXPECT_FALSE(recorded_->with("Preise vom 31.12.2006, Ihr Altname.", 1).empty());
  EXPECT_FALSE(recorded_->with("Stand: 31.12.2006; gültig bis zum", 1).empty());
  EXPECT_FALSE(recorded_->with("Preisliste ", 1).empty());
  // A date that is none falls back to today.
  set_stand("kein Datum");
  EXPECT_EQ(form.Edit4.text().toStdString(), datetostring(Date()));
  EXPECT_FALSE(recorded_->with("(11,90 EUR)", 1).empty());
}

TEST_F(PriceList, OnlyFlaggedAndSelectedMastersArePrinted) {
  TA39& form = open();
  EXPECT_GE(entry("P1 - Schraube"), 0);
  EXPECT_GE(entry("P2 - Mutter"), 0);
  EXPECT_EQ(entry("P3 - Unsichtbar"), -1);
  // Everything offered starts out selected, so the full list is printed until the user deselects
  // something.
  EXPECT_EQ(form.ListBox1.selectedItems().size(), form.ListBox1.count());
  EXPECT_FALSE(recorded_->with("P2*0000*0000", 1).empty());
  form.ListBox1.item(entry("P2 - Mutter"))->setSelected(false);
  ui::test::settle();
  // Searched without a page number, as the deselected master must be missing from the whole list
  // and not just from page 1.
  EXPECT_TRUE(recorded_->with("Mutter").empty());
  EXPECT_TRUE(recorded_->with("P2*0000*0000").empty());
  EXPECT_FALSE(recorded_->with("P1*0000*0000", 1).empty());
  EXPECT_TRUE(recorded_->with("Unsichtbar").empty());
}

TEST_F(PriceList, ThePdfLandsInThePdfFolderAndIsMailedToTheParty) {
  // The name holds characters that a file name should not carry. "/" becomes "-" and ":" a blank,
  // which next to the blank already there makes two: "Muster-Handel  GmbH".
  document_company::set(c1(), 1, "Muster/Handel: GmbH");
  TA39& form = open();
  form.Edit5.setText(QString::number(kPartei));
  ASSERT_TRUE(form.BitBtn1.isEnabled());
  form.BitBtn1.click();
  ui::test::settle();
  // The name is put back once the click is done; the file name built from the other one is already
  // fixed in myfilename.
  document_company::set(c1(), 1, "Muster Handel GmbH");
  const fs::path pdf = fs::path(c1().getpdfpath()) / "Preisliste Muster-Handel  GmbH.pdf";
  ASSERT_TRUE(fs::exists(pdf)) << form.myfilename;
  EXPECT_EQ(form.myfilename, pdf.string());
  EXPECT_EQ(form.ModalResult(), mrOk);
  // A copy is kept in the artefact folder for a look after the run. Without overwrite_existing the
  // copy would fail on a second run.
  const fs::path kept = fs::path(ZR_ARTEFACTS) / "Preisliste.pdf";
  fs::create_directories(kept.parent_path());
  fs::copy_file(pdf, kept, fs::copy_options::overwrite_existing);
  // The quotes are needed because the path contains blanks; the final "-" makes pdftotext write to
  // standard output.
  const std::string text = report_test::run("pdftotext -layout '" + pdf.string() + "' -");
  for (const char* line : {"P1*0000*0000", "P2*0000*0000", "Schraube", "Liefereinheit: Stk"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(text.find("P3*0000*0000"), std::string::npos);

  ASSERT_EQ(sink_->count(), 1);
  EXPECT_EQ(sink_->with(1, "rcpt="), std::vector<std::string>{std::string("rcpt=") + kParteiMail});
  EXPECT_EQ(sink_->with(1, "header=Subject:"),
            std::vector<std::string>{"header=Subject: Preisliste Muster-Handel  GmbH"});
  std::string parts;
  // The first four parts are joined, so the check doesn't depend on which of them holds the body
  // text.
  for (int k = 0; k < 4; ++k) parts += sink_->part(1, k);
  EXPECT_NE(parts.find("anbei Preisliste Muster-Handel  GmbH.pdf."), std::string::npos);
  EXPECT_EQ(parts.find("ABSENDER"), std::string::npos);
  EXPECT_EQ(notices_.shown, std::vector<std::string>{std::string("Die Email an ") + kParteiMail + " wurde versandt."});
}

TEST_F(PriceList, PrintingClosesAndPagesAreChosenByNumber) {
  TA39& form = open();
  ASSERT_GE(form.RW.PageTotal(), 2);
  // Edit2 shows page and total as "1/n"; the tests type the same form back.
  const std::string pages = "/" + std::to_string(form.RW.PageTotal());
  EXPECT_EQ(form.Edit2.text().toStdString(), "1" + pages);
  form.Edit2.setText(QString::fromStdString("2" + pages));
  ui::test::settle();
  EXPECT_EQ(form.RW.CurrentPage(), 2);
  // Page 99 lies beyond the total, so the form stays on page 2 instead of jumping to the last
  // page.
  form.Edit2.setText(QString::fromStdString("99" + pages));
  ui::test::settle();
  EXPECT_EQ(form.RW.CurrentPage(), 2);

  const std::string pdf = dir_.path().toStdString() + "/preisliste.pdf";
  report_test::printer_to_pdf(pdf, 150);
  form.BitBtn20.click();
  ui::test::settle();
  EXPECT_EQ(form.ModalResult(), mrOk);
  ASSERT_TRUE(fs::exists(pdf));
  // The printed file must have as many pages as the form counted for its view.
  EXPECT_EQ(report_test::pdf_info(pdf, "Pages"), std::to_string(form.RW.PageTotal()));
  EXPECT_FALSE(recorded_->with("Seite 2 zur Preisliste vom " + datetostring(Date()), 2).empty());
  EXPECT_FALSE(recorded_->with("/...2", 1).empty());
}

TEST_F(PriceList, APrintThePrinterRefusesSaysSoAndStays) {
  TA39& form = open();
  // The folder "fehlt" is never created here, so the PDF can't be written. The message must be
  // scripted before the click that brings it up.
  const std::string refused = dir_.path().toStdString() + "/fehlt/preisliste.pdf";
  report_test::printer_to_pdf(refused, 150);
  dialogs_.answer("Die Preisliste wurde nicht gedruckt: Die PDF-Datei \"" + refused +
                      "\" kann nicht geschrieben werden.",
                  mrOk);
  form.BitBtn20.click();
  ui::test::settle();
  EXPECT_TRUE(dialogs_.done());
  // After a failed print the form stays open and its button usable, so the user can try again.
  EXPECT_NE(form.ModalResult(), mrOk);
  EXPECT_TRUE(form.BitBtn20.isEnabled());
}

TEST_F(PriceList, CancellingThePrinterDialogPrintsNothingAndStays) {
  document_company::set(c1(), 92, "TRUE");
  TA39& form = open();
  const std::string pdf = dir_.path().toStdString() + "/abgebrochen.pdf";
  report_test::printer_to_pdf(pdf, 150);
  // An empty choice stands for cancelling the dialog. No file may appear, and the modal result
  // stays mrNone, so the form isn't closed.
  dialogs_.choose(ui::DialogKind::print, std::nullopt);
  form.BitBtn20.click();
  ui::test::settle();
  document_company::set(c1(), 92, "FALSE");
  EXPECT_TRUE(dialogs_.done());
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_EQ(form.ModalResult(), mrNone);
  EXPECT_TRUE(form.BitBtn20.isEnabled());
}

TEST_F(PriceList, TheRegistryMakesTheFormWithItsTwoTextLists) {
  // The classes must be registered before the registry can make one by its key. This test doesn't
  // call open(), so form_ stays null and TearDown skips the hiding.
  masterdata::formulare_registrieren();
  auto form = mainwindow::erzeuge_formular(mainwindow::kTA39);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->textlisten().size(), 2u);
  EXPECT_EQ(form->fenster().Caption(), "Preisliste");
}

}  // namespace
