// The session's mail: the module the session opens sets the global mail
// every document uses and clears it at the end; its sending notices show in
// the program's notice window.

#include <gtest/gtest.h>

#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/Formulare.h"
#include "app/report/Email_.h"
#include "app/session/Sitzungsmodule.h"
#include "app/session/Timermessage_.h"
#include "app/zr45v2/Module.h"
#include "platform/ui/UiTest.h"

namespace {

class SessionMail : public ui::test::FormTest {
 protected:
  data::testing::company_fixture company_;
  session::registrierung_sichern registry_;
};

TEST_F(SessionMail, IsSetWhileTheModuleLivesAndShowsItsNoticeInTheNoticeWindow) {
  zr45v2::module_registrieren();
  TTimermessage notice;
  Timermessage = &notice;
  EXPECT_EQ(Email, nullptr);
  {
    const auto module = session::erzeuge_modul(session::kModulEmail);
    ASSERT_NE(Email, nullptr);
    Email->versandmeldung("kunde@example.org");
    EXPECT_EQ(notice.Text(), "Die Email an kunde@example.org wurde versandt.");
    EXPECT_TRUE(notice.Visible());
  }
  EXPECT_EQ(Email, nullptr);
  Timermessage = nullptr;
}

TEST_F(SessionMail, TheInvoiceFormIsRegistered) {
  zr45v2::module_registrieren();
  EXPECT_TRUE(session::modul_registriert(mainwindow::kTN1));
  const auto form = session::erzeuge_modul(mainwindow::kTN1);
  EXPECT_NE(dynamic_cast<mainwindow::formular*>(form.get()), nullptr);
}

}  // namespace
