// Letters and mails from the notes page of the customer form: the text
// variables, the letter continued over pages, the PDF mailed with the
// session's mail, the plain mail, and when the mail buttons are offered.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/data/D1_.h"
#include "app/masterdata/tests/Briefe.h"
#include "app/report/Email_.h"
#include "app/report/testing/MailSink.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

namespace masterdata_test {
namespace {

namespace fs = std::filesystem;

constexpr int kHuber = 14;      // "Huber & Co", salutation "Herrn"
constexpr int kOhneAt = 15;     // an e-mail address without an at sign
constexpr const char* kHuberMail = "huber@co.example";

class Notices : public report::notice_port {
 public:
  void show_notice(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

class Schriftverkehr : public letter_test<Schriftverkehr> {
 public:
  static void seed(TC1& c1) {
    document_company::seed(c1);
    for (auto [nr, name, mail] : {std::tuple{kHuber, "Huber & Co", kHuberMail}, std::tuple{kOhneAt, "Ohne", "ohne.example"}}) {
      c1.KK.Append();
      c1.KK.FieldByName("Nr").SetAsInteger(nr);
      c1.KK.FieldByName("Art").SetAsInteger(1);
      c1.KK.FieldByName("Anrede").SetAsInteger(3);
      c1.KK.FieldByName("Name1").SetAsString(name);
      c1.KK.FieldByName("Email").SetAsString(mail);
      c1.KK.Post();
    }
  }

 protected:
  void SetUp() override {
    certificate_ = std::make_unique<report_test::sink_certificate>();
    sink_ = std::make_unique<report_test::MailSink>("starttls", certificate_->certificate(), certificate_->key(),
                                                    "konto:geheim");
    document_company::set(c1(), 168, IntToStr(sink_->port()));
    document_company::set(c1(), report::kMailZertifikatsdatei, certificate_->certificate().string());
    document_company::set(c1(), report::kMailAnmeldungOhneTls, "FALSE");
    mail_ = std::make_unique<TEmail>();
    mail_->SetNotice(&notices_);
    Email = mail_.get();
  }
  void TearDown() override {
    Email = nullptr;
    letter_test::TearDown();
  }

  // A note of party nr; the form shows it once opened on the party.
  void note(int nr, const std::string& subject, const std::string& text) {
    c1().KNOT.Append();
    c1().KNOT.FieldByName("KTONR").SetAsInteger(nr);
    c1().KNOT.FieldByName("GEGENSTAND").SetAsString(subject);
    c1().KNOT.FieldByName("DATUM").SetAsDateTime(data::testing::fixture_now());
    c1().KNOT.FieldByName("NOTIZ").SetAsString(text);
    c1().KNOT.Post();
    zaehler_ = c1().KNOT.FieldByName("ZAEHLER").AsInteger();
  }
  TKundenLieferanten& open_on_note(int nr) {
    TKundenLieferanten& form = open(nr);
    EXPECT_TRUE(b1_->KNOT.Locate("ZAEHLER", TVariant(zaehler_), {}));
    form.PageControl1.setCurrentIndex(3);
    ui::test::settle();
    return form;
  }
  std::string all_parts(int mail) const {
    std::string parts;
    for (int k = 0; k < 4; ++k) parts += sink_->part(mail, k);
    return parts;
  }

  int zaehler_ = 0;
  report_test::advancing_clock clock_{data::testing::fixture_now()};
  std::unique_ptr<report_test::sink_certificate> certificate_;
  std::unique_ptr<report_test::MailSink> sink_;
  Notices notices_;
  std::unique_ptr<TEmail> mail_;
};

TEST_F(Schriftverkehr, FillinReplacesTheVariablesOfTheNote) {
  note(kHuber, "Variablen", "");
  TKundenLieferanten& form = open_on_note(kHuber);
  const std::string anrede = c1().getBriefAnrede(kHuber, 0);
  const std::string datum = DateToStr(data::testing::fixture_now());
  struct row {
    const char* text;
    std::string expected;
  };
  const row rows[] = {
      {"ANREDE, ANREDE", anrede + ", ANREDE"},
      {"am DATUM und DATUM", "am " + datum + " und " + datum},
      {"Ihr EIGENERNAME", "Ihr Muster"},
      // Without an attachment the word stays.
      {"siehe ANHANG", "siehe ANHANG"},
      {"<html>ANREDE</html>", "<html>" + filterhtmlcontent(anrede) + "</html>"},
  };
  for (const row& r : rows) EXPECT_EQ(form.fillin(kHuber, r.text), r.expected) << r.text;
  EXPECT_NE(form.fillin(kHuber, "<HTML>ANREDE</HTML>").find("Huber &amp; Co"), std::string::npos);
  form.Edit5.setText("/tmp/Ordner/Preise 2026.pdf");
  EXPECT_EQ(form.fillin(kHuber, "siehe ANHANG"), "siehe Preise 2026.pdf");
}

TEST_F(Schriftverkehr, ALongNoteRunsOnOverNumberedPages) {
  std::string text;
  for (int i = 0; i < 700; ++i) text += "Wort" + std::to_string(i) + " ";
  note(document_company::kKundeOhneMail, "Lange Notiz", text);
  TKundenLieferanten& form = open_on_note(document_company::kKundeOhneMail);
  document_company::set(c1(), 92, "FALSE");
  const fs::path pdf = dir_.path().toStdString() + "/brief.pdf";
  report_test::printer_to_pdf(pdf.string(), 300);
  form.BitBtn44.click();
  ui::test::settle();
  EXPECT_TRUE(form.BitBtn44.isEnabled());
  ASSERT_TRUE(fs::exists(pdf));
  keep(pdf);

  const std::vector<run> all = runs();
  int pages = 0;
  for (const run& r : all) pages = std::max(pages, r.page);
  ASSERT_GE(pages, 3);
  const std::string datum = DateToStr(data::testing::fixture_now());
  for (int page = 1; page <= pages; ++page) {
    SCOPED_TRACE(page);
    const run* mark = nullptr;
    for (const run& r : all)
      if (r.page == page && r.text.rfind("/... ", 0) == 0) mark = &r;
    if (page < pages) {
      ASSERT_NE(mark, nullptr);
      EXPECT_EQ(mark->text, "/... " + std::to_string(page + 1));
    } else {
      EXPECT_EQ(mark, nullptr);
    }
    if (page == 1) continue;
    const run* name1 = find(all, "Muster Handel GmbH", page);
    const run* name2 = find(all, "Abt. Versand", page);
    const run* seite = find(all, "Seite " + std::to_string(page) + " zum Schreiben vom " + datum, page);
    ASSERT_NE(name1, nullptr);
    ASSERT_NE(name2, nullptr);
    ASSERT_NE(seite, nullptr);
    EXPECT_NEAR(name1->y, 1.0, 0.05);
    EXPECT_NEAR(name2->y, 1.5, 0.05);
    EXPECT_NEAR(seite->x, 2.5, 0.05);
    EXPECT_NEAR(seite->y, 2.4, 0.05);
  }
  // Every word of the note is printed once, in order.
  int next = 0;
  for (const run& r : all)
    for (size_t at = r.text.find("Wort"); at != std::string::npos; at = r.text.find("Wort", at + 1)) {
      const std::string word = r.text.substr(at, r.text.find(' ', at) - at);
      EXPECT_EQ(word, "Wort" + std::to_string(next));
      ++next;
    }
  EXPECT_EQ(next, 700);
  // The text words, as pdftotext reads them back.
  const std::vector<report_test::Word> words = report_test::pdf_words(pdf.string());
  bool continued = false;
  for (const report_test::Word& w : words) continued |= w.page == 2 && w.text == "Schreiben";
  EXPECT_TRUE(continued);
}

TEST_F(Schriftverkehr, ThePdfLetterGoesOutAsTheMailsAttachment) {
  note(kHuber, "Angebot: Sommer/Herbst", "ANREDE\r\nanbei unser Angebot.");
  TKundenLieferanten& form = open_on_note(kHuber);
  ASSERT_TRUE(form.BitBtn45.isEnabled());
  // The letterhead chosen is stored with the note.
  form.SpeedButton7.click();
  form.BitBtn45.click();
  ui::test::settle();

  const fs::path pdf = fs::path(c1().getpdfpath()) / "14 - Angebot  Sommer-Herbst.pdf";
  ASSERT_TRUE(fs::exists(pdf)) << form.myFilename;
  EXPECT_EQ(form.myFilename, pdf.string());
  keep(pdf);
  const std::string text = report_test::run("pdftotext -layout '" + pdf.string() + "' -");
  EXPECT_NE(text.find("Angebot: Sommer/Herbst"), std::string::npos) << text;
  EXPECT_NE(text.find("anbei unser Angebot."), std::string::npos);
  EXPECT_NE(text.find("Huber & Co,"), std::string::npos);

  ASSERT_EQ(sink_->count(), 1);
  EXPECT_EQ(sink_->with(1, "rcpt="), std::vector<std::string>{std::string("rcpt=") + kHuberMail});
  EXPECT_EQ(sink_->with(1, "header=Subject:"), std::vector<std::string>{"header=Subject: Angebot: Sommer/Herbst"});
  EXPECT_NE(all_parts(1).find(report_test::read_file(pdf)), std::string::npos);
  EXPECT_EQ(notices_.shown, std::vector<std::string>{std::string("Die Email an ") + kHuberMail + " wurde versandt."});
  // The attachment field is cleared and the PDF mail waits for the rule.
  EXPECT_TRUE(form.Edit5.text().isEmpty());
  EXPECT_FALSE(form.BitBtn45.isEnabled());
  EXPECT_TRUE(form.BitBtn44.isEnabled());
  const auto formular = data::company_query("SELECT formular FROM knot WHERE zaehler=" + IntToStr(zaehler_));
  formular->Open();
  EXPECT_EQ(formular->Fields()[0].AsInteger(), 2);
}

TEST_F(Schriftverkehr, TheNoteItselfGoesOutAsAnHtmlMailWithTheAttachmentKept) {
  note(kHuber, "Rückfrage", "ANREDE\r\nbitte rufen Sie zurück.");
  const fs::path anlage = dir_.path().toStdString() + "/Anlage.txt";
  std::ofstream(anlage) << "Anlage";
  TKundenLieferanten& form = open_on_note(kHuber);
  form.Edit5.setText(QString::fromStdString(anlage.string()));
  form.BitBtn48.click();
  ui::test::settle();
  ASSERT_EQ(sink_->count(), 1);
  EXPECT_EQ(sink_->with(1, "header=Subject:").size(), 1u);
  const std::string parts = all_parts(1);
  EXPECT_NE(parts.find("Huber &amp; Co,"), std::string::npos) << parts.substr(0, 600);
  EXPECT_NE(parts.find("bitte rufen Sie zur"), std::string::npos);
  EXPECT_NE(parts.find("Anlage"), std::string::npos);
  EXPECT_FALSE(form.BitBtn48.isEnabled());
  EXPECT_EQ(form.Edit5.text().toStdString(), anlage.string());
}

TEST_F(Schriftverkehr, MailIsOfferedOnlyForAnAddressWithAnAtSign) {
  struct row {
    int nr;
    bool offered;
  };
  for (const row& r : {row{kHuber, true}, row{kOhneAt, false}, row{document_company::kKundeOhneMail, false}}) {
    TKundenLieferanten& form = open(r.nr);
    EXPECT_EQ(form.BitBtn45.isEnabled(), r.offered) << r.nr;
    EXPECT_EQ(form.BitBtn48.isEnabled(), r.offered) << r.nr;
    TearDown();
  }
  // Without a mail server nothing is offered.
  document_company::set(c1(), 101, "");
  TKundenLieferanten& form = open(kHuber);
  EXPECT_FALSE(form.BitBtn45.isEnabled());
  EXPECT_FALSE(form.BitBtn48.isEnabled());
  document_company::set(c1(), 101, "localhost");
}

TEST_F(Schriftverkehr, TheStampIsPrintedOnlyWhenAskedFor) {
  document_company::set(c1(), 92, "FALSE");
  for (const bool stempel : {true, false}) {
    SCOPED_TRACE(stempel);
    note(document_company::kKundeOhneMail, "Stempel", "Kurzer Text.");
    TKundenLieferanten& form = open_on_note(document_company::kKundeOhneMail);
    ASSERT_FALSE(form.DBCheckBox20.isChecked());
    if (stempel) form.DBCheckBox20.click();
    report_test::printer_to_pdf(dir_.path().toStdString() + "/stempel.pdf", 150);
    form.BitBtn44.click();
    ui::test::settle();
    ASSERT_NE(recording_, nullptr);
    int pictures = 0;
    for (const print::RecordedCall& call : recording_->calls())
      pictures += call.kind == print::RecordedCall::Kind::image;
    EXPECT_EQ(pictures, stempel ? 1 : 0);
    const auto positionen = data::company_query("SELECT positionen FROM knot WHERE zaehler=" + IntToStr(zaehler_));
    positionen->Open();
    EXPECT_EQ(positionen->Fields()[0].AsInteger(), stempel ? 1024 : 0);
    TearDown();
  }
}

}  // namespace
}  // namespace masterdata_test
