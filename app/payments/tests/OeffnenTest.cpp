// The main window's "Zahlungseingang" opens the real payment form through
// the registry, on the selected operation's customer.

#include <gtest/gtest.h>

#include <memory>

#include "app/data/B1_.h"
#include "app/data/Sizes_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/payments/Payments.h"
#include "app/payments/Zahlungseingang_.h"
#include "app/payments/tests/Zahlungsdaten.h"
#include "app/session/Sitzungsmodule.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/UiTest.h"

namespace {

using namespace payments_test;

// Drives one click from the main window to a saved payment, over a company holding one customer
// and one invoice of 60. The constructor fills the data and sets the global Sizes before it
// creates the module and then the window, and the destructor undoes this in reverse.
class OpeningFromTheMainWindow : public ui::test::FormTest {
 protected:
  OpeningFromTheMainWindow() {
    c1().seteinstellung(42, EncodeDate(2025, 1, 1), "€|1", "Währung");
    add_customer(c1(), kunde, 0);
    add_invoice(c1(), 2001, 60);
    sizes_.SizesCreate();
    Sizes = &sizes_;
    module_ = std::make_unique<TB1>();
    module_->B1Create();
    window_ = CreateForm<TA1>();
    window_->Show();
    ui::test::settle();
  }
  ~OpeningFromTheMainWindow() override {
    window_.reset();
    module_.reset();
    Sizes = nullptr;
    sizes_.SizesDestroy();
  }
  TC1& c1() { return company_.c1(); }

  // Declared first and so destroyed last, after every other member.
  data::testing::company_fixture company_;
  session::registrierung_sichern registry_;
  TSizes sizes_;
  std::unique_ptr<TB1> module_;
  std::unique_ptr<TA1> window_;
};

TEST_F(OpeningFromTheMainWindow, TheSalesPageOpensThePaymentOfItsCustomer) {
  payments::formulare_registrieren();
  // Invoice 2001 is looked up as Nr 7001; without that row the test stops before the click.
  ASSERT_TRUE(module_->VK.Locate("Nr", TVariant(2001 + 5000), {}));
  ui::test::settle();
  ui::DialogScript script;
  script.form("Zahlungseingang", [](TForm& form) {
    // The reference cast throws std::bad_cast if a form of another class opens.
    auto& payment = dynamic_cast<TZahlungseingang&>(form);
    EXPECT_EQ(payment.Edit1.text(), QString::number(kunde));
    EXPECT_EQ(payment.EditAlign[0].text(), "60,00");
    EXPECT_TRUE(payment.neu());
    form.SetModalResult(mrOk);
  });
  window_->Zahlungseingang.click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  // Nothing typed the 60: it is the amount the form itself proposed.
  EXPECT_DOUBLE_EQ(bezahlt(2001), 60) << "closing saved the payment";
}

}  // namespace
