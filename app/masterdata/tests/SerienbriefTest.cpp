// The mail merge: its text variables, which entries of the recipient list
// get printed letters, HTML mails and PDF mails, the PDF's file-safe name,
// a letter running over pages, and the recipients the customer picker
// hands over.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/mainwindow/F1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/mainwindow/PickerCaller.h"
#include "app/masterdata/A34_.h"
#include "app/masterdata/Formulare.h"
#include "app/report/Email_.h"
#include "app/report/testing/DocumentCompany.h"
#include "app/report/testing/MailSink.h"
#include "platform/print/RecordingCanvas.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/UiTest.h"

namespace {

namespace fs = std::filesystem;
using report_test::document_company;

constexpr int kKraus = 601;  // "Groß & Klein", salutation "Frau", with e-mail
constexpr const char* kKrausMail = "kraus@gross.example";

class Notices : public report::notice_port {
 public:
  void show_notice(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

class Serienbrief : public report_test::document_test<Serienbrief> {
 public:
  static void seed(TC1& c1) {
    document_company::seed(c1);
    document_company::set(c1, 32, "Muster & Co");
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(kKraus);
    c1.KK.FieldByName("Art").SetAsInteger(1);
    c1.KK.FieldByName("Anrede").SetAsInteger(3);
    c1.KK.FieldByName("Name1").SetAsString("Groß & Klein");
    c1.KK.FieldByName("Email").SetAsString(kKrausMail);
    c1.KK.Post();
  }

 protected:
  void SetUp() override {
    certificate_ = std::make_unique<report_test::sink_certificate>();
    sink_ = std::make_unique<report_test::MailSink>("starttls", certificate_->certificate(), certificate_->key(),
                                                    "konto:geheim");
    document_company::set(c1(), 168, IntToStr(sink_->port()));
    document_company::set(c1(), report::kMailZertifikatsdatei, certificate_->certificate().string());
    document_company::set(c1(), report::kMailAnmeldungOhneTls, "FALSE");
    document_company::set(c1(), 92, "FALSE");
    mail_ = std::make_unique<TEmail>();
    mail_->SetNotice(&notices_);
    Email = mail_.get();
    b1_ = std::make_unique<TB1>();
    b1_->B1Create();
    masterdata::formulare_registrieren();
  }
  void TearDown() override {
    if (form_) {
      form_->Hide();
      ui::test::settle();
      form_.reset();
    }
    b1_.reset();
    Email = nullptr;
  }

  // A letter to the recipients, one party number per line.
  void letter(const std::string& betreff, const std::string& text, const std::string& empfaenger) {
    TVDRTable& sbr = b1_->SBR;
    sbr.Append();
    sbr.FieldByName("Datum").SetAsDateTime(data::testing::fixture_now());
    sbr.FieldByName("Betreff").SetAsString(betreff);
    sbr.FieldByName("Text").SetAsString(text);
    sbr.FieldByName("Empfaenger").SetAsString(empfaenger);
    sbr.Post();
  }

  TA34& open() {
    auto form = mainwindow::erzeuge_formular<mainwindow::formular>(mainwindow::kTA34);
    EXPECT_NE(form, nullptr);
    form_.reset(dynamic_cast<TA34*>(form.release()));
    EXPECT_NE(form_, nullptr);
    form_->RW.SetCanvasWrapper([this](std::unique_ptr<print::Canvas> inner) {
      if (recording_ != nullptr) dumps_.push_back(recording_->dump());
      auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
      recording_ = wrapped.get();
      return wrapped;
    });
    form_->Show();
    ui::test::settle();
    return *form_;
  }

  // The recording of every document laid out so far, one per letter.
  std::vector<std::string> documents() {
    std::vector<std::string> all = dumps_;
    if (recording_ != nullptr) all.push_back(recording_->dump());
    return all;
  }
  static bool holds(const std::string& dump, const std::string& text) {
    return dump.find("\"" + text + "\"") != std::string::npos;
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (int row = 0; row < form_->ListBox1.count(); ++row) out.push_back(form_->ListBox1.item(row)->text().toStdString());
    return out;
  }
  std::string all_parts(int mail) const {
    std::string parts;
    for (int k = 0; k < 4; ++k) parts += sink_->part(mail, k);
    return parts;
  }

  report_test::advancing_clock clock_{data::testing::fixture_now()};
  std::unique_ptr<report_test::sink_certificate> certificate_;
  std::unique_ptr<report_test::MailSink> sink_;
  Notices notices_;
  std::unique_ptr<TEmail> mail_;
  std::unique_ptr<TB1> b1_;
  std::unique_ptr<TA34> form_;
  print::RecordingCanvas* recording_ = nullptr;
  std::vector<std::string> dumps_;
};

TEST_F(Serienbrief, OnlyTheFirstSalutationIsFilledAndHtmlValuesAreEscapedButNotTheDate) {
  letter("Einladung", "", std::to_string(kKraus));
  TA34& form = open();
  EXPECT_EQ(A34, &form);
  const std::string anrede = c1().getBriefAnrede(kKraus, 0);
  ASSERT_NE(anrede.find("Groß & Klein"), std::string::npos) << anrede;
  EXPECT_EQ(form.fillin(kKraus, "ANREDE und ANREDE"), anrede + " und ANREDE");
  form.Edit1.setText("/ablage/Preise <2026>.txt");
  const std::string datum = DateToStr(data::testing::fixture_now());
  const std::string html = form.fillin(kKraus, "<html><p>ANREDE</p><p>EIGENERNAME</p><p>ANHANG</p><p>DATUM</p></html>");
  EXPECT_NE(html.find("Gro&szlig; &amp; Klein"), std::string::npos) << html;
  EXPECT_NE(html.find("<p>Muster &amp; Co</p>"), std::string::npos) << html;
  EXPECT_NE(html.find("<p>Preise &lt;2026&gt;.txt</p>"), std::string::npos) << html;
  EXPECT_NE(html.find("<p>" + datum + "</p>"), std::string::npos) << html;
  // In a plain text the same values stay as they are.
  EXPECT_EQ(form.fillin(kKraus, "EIGENERNAME"), "Muster & Co");
  form_.reset();
  EXPECT_EQ(A34, nullptr);
}

TEST_F(Serienbrief, MailGoesToEveryEntryWithAnAddressWhilePrintingTakesTheSelectedOnly) {
  const int meier = document_company::kKundeMitMail, schulz = document_company::kKundeOhneMail;
  letter("Rundschreiben", "ANREDE\r\nunser Lager zieht um.",
         std::to_string(kKraus) + "\r\n" + std::to_string(meier) + "\r\n" + std::to_string(schulz) + "\r\n");
  TA34& form = open();
  const std::vector<std::string> liste = entries();
  ASSERT_EQ(liste.size(), 3u);
  EXPECT_EQ(liste[0].rfind(std::to_string(kKraus) + "  Groß & Klein", 0), 0u) << liste[0];
  EXPECT_EQ(form.ListBox1.selectedItems().size(), 3);
  form.ListBox1.item(1)->setSelected(false);

  form.BitBtn5.click();
  ui::test::settle();
  ASSERT_EQ(sink_->count(), 2);
  EXPECT_EQ(sink_->with(1, "rcpt="), std::vector<std::string>{std::string("rcpt=") + kKrausMail});
  EXPECT_EQ(sink_->with(2, "rcpt="), std::vector<std::string>{std::string("rcpt=") + document_company::kMailKunde});
  EXPECT_EQ(sink_->with(1, "header=Subject:"), std::vector<std::string>{"header=Subject: Rundschreiben"});
  // A plain text goes out as HTML, its values escaped.
  EXPECT_NE(all_parts(1).find("Gro&szlig; &amp; Klein"), std::string::npos);
  EXPECT_FALSE(form.BitBtn5.isEnabled());

  report_test::printer_to_pdf(path("serienbrief.pdf"), 300);
  form.BitBtn45.click();
  ui::test::settle();
  std::vector<std::string> gedruckt;
  for (const std::string& dump : documents()) {
    if (holds(dump, "Groß & Klein")) gedruckt.push_back("Kraus");
    if (holds(dump, "Meier")) gedruckt.push_back("Meier");
    if (holds(dump, "Schulz KG")) gedruckt.push_back("Schulz");
  }
  EXPECT_EQ(gedruckt, (std::vector<std::string>{"Kraus", "Schulz"}));
  // The selected recipients are what the letter keeps.
  EXPECT_EQ(b1_->SBR.FieldByName("Empfaenger").AsString(),
            std::to_string(kKraus) + "\r\n" + std::to_string(schulz) + "\r\n");
}

TEST_F(Serienbrief, ThePdfOfASubjectWithSlashAndColonHasAFileSafeName) {
  letter("A/B:C", "ANREDE\r\nanbei die Unterlagen.", std::to_string(kKraus));
  document_company::text_block(c1(), "ZR45V2(01)", 906, 0, "ANREDE\r\nanbei ANHANG.");
  TA34& form = open();
  form.BitBtn4.click();
  ui::test::settle();
  const fs::path pdf = fs::path(c1().getpdfpath()) / (std::to_string(kKraus) + " - A-B C.pdf");
  ASSERT_TRUE(fs::exists(pdf));
  fs::create_directories(ZR_ARTEFACTS);
  fs::copy_file(pdf, fs::path(ZR_ARTEFACTS) / "Serienbrief.pdf", fs::copy_options::overwrite_existing);
  const std::string text = report_test::run("pdftotext -layout '" + pdf.string() + "' -");
  EXPECT_NE(text.find("A/B:C"), std::string::npos) << text;
  EXPECT_NE(text.find("anbei die Unterlagen."), std::string::npos) << text;
  ASSERT_EQ(sink_->count(), 1);
  EXPECT_EQ(sink_->with(1, "header=Subject:"), std::vector<std::string>{"header=Subject: A/B:C"});
  const std::string parts = all_parts(1);
  EXPECT_NE(parts.find(report_test::read_file(pdf)), std::string::npos);
  EXPECT_NE(parts.find(std::to_string(kKraus) + " - A-B C.pdf"), std::string::npos);
  EXPECT_TRUE(form.Edit1.text().isEmpty());
}

TEST_F(Serienbrief, ALongLetterRunsOnOverPagesWithTheirHeads) {
  std::string text = "ANREDE\r\n";
  for (int i = 1; i <= 90; ++i) text += "Zeile " + std::to_string(i) + " des langen Rundschreibens.\r\n";
  letter("Lang", text, std::to_string(kKraus));
  TA34& form = open();
  report_test::printer_to_pdf(path("lang.pdf"), 300);
  form.BitBtn45.click();
  ui::test::settle();
  const std::vector<std::string> docs = documents();
  ASSERT_FALSE(docs.empty());
  const std::string& dump = docs.back();
  const std::string datum = datetostring(data::testing::fixture_now());
  EXPECT_TRUE(holds(dump, "/... 2")) << dump.substr(0, 400);
  EXPECT_TRUE(holds(dump, "Seite 2 zum Schreiben vom " + datum));
  EXPECT_TRUE(holds(dump, "Zeile 90 des langen Rundschreibens."));
  EXPECT_NE(dump.find("p2 "), std::string::npos);
}

TEST_F(Serienbrief, ThePreviewShowsTheFirstEntrySelectedOrNot) {
  letter("Vorschau", "ANREDE", std::to_string(document_company::kKundeOhneMail) + "\r\n" + std::to_string(kKraus));
  TA34& form = open();
  EXPECT_FALSE(form.ScrollBox1.isVisible());
  form.ListBox1.item(0)->setSelected(false);
  form.BitBtn2.click();
  ui::test::settle();
  EXPECT_TRUE(form.ScrollBox1.isVisible());
  EXPECT_EQ(form.BitBtn2.text().toStdString(), "Schliessen");
  EXPECT_EQ(form.RW.Title, std::to_string(document_company::kKundeOhneMail) + " - Vorschau");
  EXPECT_TRUE(holds(documents().back(), "Schulz KG"));
  fs::create_directories(ZR_ARTEFACTS);
  EXPECT_TRUE(ui::test::save_png(form, std::string(ZR_ARTEFACTS) + "/Serienbrief.png"));
  form.BitBtn2.click();
  EXPECT_FALSE(form.ScrollBox1.isVisible());
  EXPECT_EQ(form.BitBtn2.text().toStdString(), "Vorschau");
}

TEST_F(Serienbrief, ThePickersFindingsBecomeSelectedRecipients) {
  letter("Neu", "Text", "");
  TA34& form = open();
  dialogs_.form("F1", [](TForm& shown) {
    auto& picker = dynamic_cast<TF1&>(shown);
    EXPECT_EQ(picker.EnthaltenIndex(), 0);
    EXPECT_EQ(picker.Caption(), "Kunden und Lieferanten");
    picker.Edit1.setText(QString::number(kKraus));
    picker.Button1.click();
    picker.BitBtn1.click();
  });
  form.BitBtn3.click();
  ui::test::settle();
  const std::vector<std::string> liste = entries();
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0].rfind(std::to_string(kKraus) + "  ", 0), 0u) << liste[0];
  EXPECT_TRUE(form.ListBox1.item(0)->isSelected());
  EXPECT_EQ(b1_->SBR.FieldByName("Empfaenger").AsString(), std::to_string(kKraus) + "\r\n");
}

}  // namespace
