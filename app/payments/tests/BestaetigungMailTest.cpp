// "Bestätigung" of a new bank payment sends the confirmation to the payer
// through the session's mail client, here to a local mail sink.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/data/testing/CompanyFixture.h"
#include "app/payments/Zahlungseingang_.h"
#include "app/payments/tests/Zahlungsdaten.h"
#include "app/report/Email_.h"
#include "app/report/testing/MailSink.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/UiTest.h"

namespace {

using namespace payments_test;

// Sends a confirmation from the payment form to a mail server inside the test and reads the
// message back. The constructor points the mail settings at sink_, adds a customer with an address
// and an invoice, and sets the global Email that the destructor clears again. The test then types
// a deduction, clicks BitBtn8 and checks subject and body in the sink.
class ConfirmationMail : public ui::test::FormTest {
 protected:
  ConfirmationMail() {
    TC1& c1 = company_.c1();
    c1.seteinstellung(42, EncodeDate(2025, 1, 1), "€|1", "Währung");
    // The port is known only once sink_ is running, which holds here because members are built
    // before the constructor's body. User and password have to match the pair given to sink_.
    for (auto [number, value] : {std::pair{104, std::string("buchhaltung@firma.example")},
                                 std::pair{105, std::string("Buchhaltung")},
                                 std::pair{101, std::string("localhost")}, std::pair{102, std::string("konto")},
                                 std::pair{103, std::string("geheim")}, std::pair{168, std::to_string(sink_.port())},
                                 std::pair{report::kMailZertifikatsdatei, certificate_.certificate().string()},
                                 std::pair{report::kMailAnmeldungOhneTls, std::string("FALSE")}})
      c1.seteinstellung(number, Date(), value, "");
    add_customer(c1, kunde, 0);
    c1.KK.FindKey({TVariant(kunde)});
    c1.KK.Edit();
    c1.KK.FieldByName("Email").SetAsString("zahler@example.com");
    c1.KK.Post();
    add_invoice(c1, 2001, 100);
    mail_ = std::make_unique<TEmail>();
    Email = mail_.get();
  }
  // The form goes first, then the global pointer is cleared, and only after that does mail_ die as
  // a member.
  ~ConfirmationMail() override {
    form_.reset();
    Email = nullptr;
  }

  data::testing::company_fixture company_;
  report_test::advancing_clock clock_{data::testing::fixture_now()};
  // Has to stand before sink_, which is built from its certificate and key.
  report_test::sink_certificate certificate_;
  report_test::MailSink sink_{"starttls", certificate_.certificate(), certificate_.key(), "konto:geheim"};
  std::unique_ptr<TEmail> mail_;
  std::unique_ptr<TZahlungseingang> form_;
};

TEST_F(ConfirmationMail, ANewBankPaymentIsConfirmedToThePayer) {
  form_ = CreateForm<TZahlungseingang>();
  form_->startkunde = kunde;
  form_->Show();
  ui::test::settle();
  TZahlungseingang& form = *form_;
  ASSERT_TRUE(form.BitBtn8.isVisible());
  EXPECT_TRUE(form.BitBtn8.isEnabled());
  // This field is the bank fee: the 2,50 returns in the mail's sentence about Bankgebühren.
  form.EditAlign[3].setText("2,50");
  ui::test::settle();
  form.BitBtn8.click();
  ui::test::settle();
  // On failure the last message of the company is printed, which may tell why no mail arrived.
  ASSERT_EQ(sink_.count(), 1) << (company_.messages().empty() ? "" : company_.messages().back());
  const std::vector<std::string> subject = sink_.with(1, "header=Subject:");
  ASSERT_EQ(subject.size(), 1u);
  EXPECT_NE(subject[0].find("Bestätigung Ihrer Zahlung"), std::string::npos) << subject[0];
  // Joins parts 0 to 2, so the checks do not depend on which of them holds the HTML.
  std::string parts;
  for (int k = 0; k < 3; ++k) parts += sink_.part(1, k);
  EXPECT_NE(parts.find("nach Abzug (- = Zurechnung) von 2,50 &euro; wegen Bankgeb&uuml;hren wie folgt"),
            std::string::npos)
      << parts;
  EXPECT_NE(parts.find("charset=UTF-8"), std::string::npos);

  // A cash payment is not confirmed; a saved one neither.
  form.DBComboBox1.setCurrentText("Kasse");
  form.DBComboBox1Click();
  EXPECT_FALSE(form.BitBtn8.isVisible());
  // Back to the first kind, where the button shows again, so that its vanishing below is due to
  // saving alone.
  form.DBComboBox1.setCurrentIndex(0);
  form.DBComboBox1Click();
  EXPECT_TRUE(form.BitBtn8.isVisible());
  form.speichern();
  EXPECT_FALSE(form.BitBtn8.isVisible());
}

}  // namespace
