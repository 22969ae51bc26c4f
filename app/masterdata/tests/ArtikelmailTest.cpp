// The online-delivery mail of an article not kept in stock: the party is
// chosen in the customer picker, the mail goes out through the session's
// mail with the article's text unchanged.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/mainwindow/F1_.h"
#include "app/masterdata/Artikelverwaltung_.h"
#include "app/report/Email_.h"
#include "app/report/testing/DocumentCompany.h"
#include "app/report/testing/MailSink.h"
#include "platform/rtl/Format.h"
#include "platform/ui/UiTest.h"

namespace {

using report_test::document_company;

// Party number the picker looks up and the mail subject repeats.
constexpr int kKunde = 1000;
constexpr const char* kKundenmail = "kunde@shop.example";

// Collects the notices instead of showing them, so that the test can compare the whole list and
// would see a second or a wrong one.
class Notices : public report::notice_port {
 public:
  void show_notice(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

class ArticleMail : public report_test::document_test<ArticleMail> {
 public:
  static void seed(TC1& c1) {
    document_company::seed(c1);
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(kKunde);
    c1.KK.FieldByName("Art").SetAsInteger(1);
    c1.KK.FieldByName("Name1").SetAsString("Online Kunde");
    c1.KK.FieldByName("Matchcode").SetAsString("ONLINE KUNDE");
    c1.KK.FieldByName("Email").SetAsString(kKundenmail);
    c1.KK.Post();
  }

 protected:
  // The order matters: the sink takes the certificate's files, the settings take the sink's port,
  // and the global Email is set last, to a mail that already has its notice port.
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
  // The global pointer is cleared first because mail_ itself lives until the fixture is destroyed.
  // The form goes before the TB1 it works with, hidden and with its pending events handled.
  void TearDown() override {
    Email = nullptr;
    if (form_) {
      form_->Hide();
      ui::test::settle();
      form_.reset();
    }
    b1_.reset();
  }

  // Members are destroyed from the bottom up, so mail_ goes before the notices_ it points to, and
  // the sink before its certificate.
  std::unique_ptr<report_test::sink_certificate> certificate_;
  std::unique_ptr<report_test::MailSink> sink_;
  Notices notices_;
  std::unique_ptr<TEmail> mail_;
  std::unique_ptr<TB1> b1_;
  std::unique_ptr<TArtikelverwaltung> form_;
};

TEST_F(ArticleMail, TheDeliveryMailGoesToThePartyChosenInThePicker) {
  b1_ = std::make_unique<TB1>();
  b1_->B1Create();
  form_ = CreateForm<TArtikelverwaltung>();
  TArtikelverwaltung& form = *form_;
  form.Show();
  ui::test::settle();
  form.BitBtn5.click();
  ui::test::type_text(form.DBEdit88, "9001");
  // Moving the focus takes it off the number field, which ends the entry of the number before the
  // name is typed.
  ui::test::focus(form.DBEdit1);
  ui::test::type_text(form.DBEdit1, "Lizenz");
  form.PageControl1.setCurrentWidget(&form.TabSheet3);
  ui::test::settle();
  form.DBCheckBox4.click();
  ui::test::settle();
  ASSERT_TRUE(form.PanelMail.isVisible());
  ASSERT_TRUE(form.BitBtn13.isEnabled());
  ui::test::type_text(form.DBMemo2, "Ihr Schluessel: A<B>");

  // The script has to be in place before the button is clicked, because the picker is answered
  // while it is open.
  ui::DialogScript script;
  script.form("F1", [&](TForm& dialog) {
    auto& picker = dynamic_cast<TF1&>(dialog);
    EXPECT_EQ(picker.EnthaltenIndex(), 0);
    EXPECT_EQ(picker.Caption(), "Kunden und Lieferanten");
    picker.Edit1.setText("Online");
    picker.suchen();
    if (!picker.Query1.Locate("nr", TVariant(kKunde), {})) {
      ADD_FAILURE() << "party " << kKunde << " not found";
      // The picker is closed on failure too; otherwise it would stay open with nobody to answer
      // it.
      dialog.SetModalResult(mrCancel);
      return;
    }
    picker.BitBtn1.click();
  });
  form.BitBtn13.click();
  ui::test::settle();
  script.verify();

  ASSERT_EQ(sink_->count(), 1);
  EXPECT_EQ(sink_->with(1, "rcpt="), std::vector<std::string>{std::string("rcpt=") + kKundenmail});
  const std::string varname = b1_->AEI.FieldByName("varname").AsString();
  EXPECT_EQ(sink_->with(1, "header=Subject:"),
            std::vector<std::string>{"header=Subject: Kunde 1000; Bereitstellung: " + varname});
  // The text may stand in any of the first four parts, so they are joined before the search.
  // "A<B>" has to appear literally; a copy written as "A&lt;B&gt;" would not match.
  std::string parts;
  for (int k = 0; k < 4; ++k) parts += sink_->part(1, k);
  EXPECT_NE(parts.find("Ihr Schluessel: A<B>"), std::string::npos) << parts;
  EXPECT_EQ(notices_.shown, std::vector<std::string>{std::string("Die Email an ") + kKundenmail + " wurde versandt."});
  // After the mail is sent the form holds no recipient any more.
  EXPECT_EQ(form.emailempfaenger, 0);
}

}  // namespace
