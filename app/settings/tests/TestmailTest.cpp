// The test mail of the e-mail panel against a local mail sink: the login
// field as user, the reply-to address as recipient and blind copy, the
// subject; the errors of an unreachable server and of an untrusted
// certificate; the trusted certificate file.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/report/Email_.h"
#include "app/report/testing/MailSink.h"
#include "app/settings/Einstell_.h"
#include "app/settings/Testmail.h"
#include "platform/rtl/Format.h"
#include "platform/ui/UiTest.h"

namespace {

using report_test::MailSink;

// Answers every message box with OK and keeps its text.
class recorder : public ui::DialogHandler {
 public:
  // Installing the handler yields the one before it, which the destructor puts back; recorders
  // must therefore end in reverse order of their making.
  recorder() : previous_(ui::set_dialog_handler(this)) {}
  ~recorder() override { ui::set_dialog_handler(previous_); }
  ui::DialogAnswer answer(const ui::DialogRequest& request) override {
    texts.push_back(request.text);
    return {mrOk, "", 1};
  }
  std::vector<std::string> texts;

 private:
  ui::DialogHandler* previous_;
};

// Drives the real settings form: fill() types into its fields, send() presses the test button and
// returns the texts of the message boxes. The tests compare these texts with what the sink
// received.
class Testmail : public ui::test::FormTest {
 protected:
  // One certificate and key serve the whole suite; the sinks present it and fill() can name it as
  // trusted.
  static void SetUpTestSuite() { certificates_ = new report_test::sink_certificate(); }
  static void TearDownTestSuite() {
    delete certificates_;
    certificates_ = nullptr;
  }
  void SetUp() override {
    b1_ = std::make_unique<TB1>();
    b1_->B1Create();
    form_ = CreateForm<TEinstell>();
    form_->Show();
    ui::test::settle();
  }
  void TearDown() override {
    // Teardown reverses SetUp: the form is hidden and its pending events are handled while the
    // module made before it still exists.
    form_->hide();
    ui::test::settle();
    form_.reset();
    b1_.reset();
  }
  // Only changes what the form shows and stores nothing itself. It sets each field the tests vary,
  // so a second call wipes out what an earlier round typed.
  void fill(int port, bool ssl, bool trusted) {
    form_->edit(101).setText("localhost");
    form_->edit(102).setText("konto");
    form_->edit(103).setText("geheim");
    // The port comes before the check box 169, because choosing port 465 ticks that box. In this
    // order the ssl argument has the last word.
    form_->combo(168).setCurrentText(QString::number(port));
    form_->check(169).setChecked(ssl);
    form_->edit(104).setText("absender@muster.example");
    form_->edit(105).setText("Muster GmbH");
    form_->edit(106).setText("antwort@muster.example");
    form_->edit(107).setText("Antwort");
    // Checking stays on in both cases; without trust only the certificate file is left empty, so a
    // self-signed server must be refused.
    form_->check(report::kMailZertifikatPruefen).setChecked(true);
    form_->edit(report::kMailZertifikatsdatei)
        .setText(trusted ? QString::fromStdString(certificates_->certificate().string()) : QString());
  }
  // The recorder lives just for this call. Events are settled before the texts are copied out, so
  // boxes opened by queued work are still caught by it.
  std::vector<std::string> send() {
    recorder seen;
    form_->Button16->click();
    ui::test::settle();
    return seen.texts;
  }

  static report_test::sink_certificate* certificates_;
  data::testing::company_fixture company_;
  std::unique_ptr<TB1> b1_;
  std::unique_ptr<TEinstell> form_;
};

report_test::sink_certificate* Testmail::certificates_ = nullptr;

// The tests compare it with the whole list of boxes, so an additional message fails them as much
// as a wrong one.
const std::string kVersandt =
    "Eine Testmail an absender@muster.example wurde versandt. Bitte Prüfen Sie Ihren Posteingang";

TEST_F(Testmail, LogsInWithTheAccountAndReachesTheReplyAddressTwice) {
  MailSink sink("starttls", certificates_->certificate(), certificates_->key(), "konto:geheim");
  fill(sink.port(), false, true);
  EXPECT_EQ(send(), std::vector<std::string>{kVersandt});
  ASSERT_EQ(sink.count(), 1);
  // The same address is expected twice, once as recipient and once as blind copy; the sink lists
  // envelope recipients.
  EXPECT_EQ(sink.with(1, "rcpt="),
            (std::vector<std::string>{"rcpt=antwort@muster.example", "rcpt=antwort@muster.example"}));
  EXPECT_EQ(sink.with(1, "from="), std::vector<std::string>{"from=absender@muster.example"});
  EXPECT_EQ(sink.with(1, "header=Subject: "), std::vector<std::string>{"header=Subject: Test der ZR45v2 Einstellungen"});
  EXPECT_EQ(sink.with(1, "part=").front(), "part=text/html|");
  // Nothing of the test was stored.
  EXPECT_EQ(company_.c1().geteinstellungstr(101, 0, 0), "");
}

TEST_F(Testmail, ImplicitTlsOnPort465) {
  MailSink sink("implicit", certificates_->certificate(), certificates_->key(), "konto:geheim");
  fill(sink.port(), false, true);
  // The box starts unticked, 465 ticks it, and going back to the sink's own port must leave it
  // ticked: this sink speaks TLS from the first byte, so the mail below gets through only then.
  form_->combo(168).setCurrentText("465");
  EXPECT_TRUE(form_->check(169).isChecked());
  form_->combo(168).setCurrentText(QString::number(sink.port()));
  EXPECT_EQ(send(), std::vector<std::string>{kVersandt});
  EXPECT_EQ(sink.count(), 1);
}

// Runs the same sink twice and changes only the certificate file between the attempts, so the
// difference in outcome comes from trust alone.
TEST_F(Testmail, SelfSignedServerIsRefusedUnlessItsCertificateIsTrusted) {
  MailSink sink("implicit", certificates_->certificate(), certificates_->key(), "konto:geheim");
  fill(sink.port(), true, false);
  const std::vector<std::string> refused = send();
  ASSERT_EQ(refused.size(), 1u);
  // A find from the back limited to position 0 tests for a prefix.
  EXPECT_EQ(refused[0].rfind("Fehler: ", 0), 0u) << refused[0];
  // The error text must not contain the password typed into field 103.
  EXPECT_EQ(refused[0].find("geheim"), std::string::npos);
  EXPECT_EQ(sink.count(), 0);
  fill(sink.port(), true, true);
  EXPECT_EQ(send(), std::vector<std::string>{kVersandt});
  EXPECT_EQ(sink.count(), 1);
}

// An address missing or refused is named with its field, in German, and
// nothing goes out.
TEST_F(Testmail, AMissingOrRefusedAddressIsNamedWithItsField) {
  MailSink sink("starttls", certificates_->certificate(), certificates_->key(), "konto:geheim");
  struct Case {
    int edit;
    const char* typed;
    const char* message;
  };
  // The single blank in the second case shows that a field holding only white space counts as
  // empty.
  const Case cases[] = {
      {106, "", "Fehler: Das Feld „Antwortadresse“ ist leer. Die Testmail geht an diese Adresse; bitte tragen Sie dort "
                "eine EMail-Adresse ein."},
      {104, " ", "Fehler: Das Feld „Absenderadresse“ ist leer. Die Testmail kommt von dieser Adresse; bitte tragen "
                 "Sie dort eine EMail-Adresse ein."},
      {106, "antwort muster.example", "Fehler: „antwort muster.example“ ist keine gültige EMail-Adresse (etwa "
                                      "name@firma.de). Bitte prüfen Sie das Feld „Antwortadresse“."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Refilling in each round undoes the previous case. Without it the empty field 106 of the
    // first case would still be there when the second one tests field 104.
    fill(sink.port(), false, true);
    form_->edit(c.edit).setText(QString::fromUtf8(c.typed));
    EXPECT_EQ(send(), std::vector<std::string>{c.message});
  }
  EXPECT_EQ(sink.count(), 0);
}

TEST_F(Testmail, UnreachableServerIsAnError) {
  settings::testmail_werte w;
  w.server = "127.0.0.1";
  w.port = "1";
  w.absender = "absender@muster.example";
  w.antwort = "antwort@muster.example";
  // Calls the sending function without the form first: a returned text means an error, an empty
  // one would mean success.
  EXPECT_FALSE(settings::testmail_senden(w).empty());
  fill(1, false, true);
  // Replaces the host name that fill() typed, so the form uses the same address and port as the
  // direct call above.
  form_->edit(101).setText("127.0.0.1");
  const std::vector<std::string> seen = send();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].rfind("Fehler: ", 0), 0u) << seen[0];
}

}  // namespace
