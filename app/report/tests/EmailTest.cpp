// Mail: the settings applied, the message built from them, and sending to
// a local SMTP server in plain, STARTTLS and implicit TLS modes, with the
// failures a user sees.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/report/Email_.h"
#include "app/report/testing/MailSink.h"
#include "platform/net/NetError.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/UiTest.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using report_test::lines_of;
using report_test::MailSink;
using report_test::read_file;

// A port nobody listens on.
int closed_port() {
  // The address is zeroed, so its port is 0 and the system picks a free one; getsockname then
  // tells which. The socket never listens and is closed again, so a connection to that port is
  // refused.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// Boxes shown, answered with OK.
class Boxes : public ui::DialogHandler {
 public:
  // Takes over all dialogs for its lifetime and hands them back to the previous handler at the
  // end. It must therefore be destroyed before any handler that was set earlier.
  Boxes() : previous_(ui::set_dialog_handler(this)) {}
  ~Boxes() override { ui::set_dialog_handler(previous_); }
  ui::DialogAnswer answer(const ui::DialogRequest& request) override {
    // Recorded before the answer is given, so a test can check text, type and buttons of each box
    // in the order shown.
    shown.push_back(request);
    return {mrOk, "", 1};
  }
  std::vector<ui::DialogRequest> shown;

 private:
  ui::DialogHandler* previous_;
};

// Collects success notices apart from the boxes, so a test can tell a notice from an error.
class Notices : public report::notice_port {
 public:
  void show_notice(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

// The company and the certificate are shared by the whole suite, while clock, boxes, notices and
// scratch folder are new for each test. Settings live in the shared company and outlast a test,
// which is why SetUp writes them again. The three settings for certificates and plain login are
// not in that list: a test that builds TEmail without email() has to set those it depends on.
class EmailTest : public ui::test::FormTest {
 protected:
  static void SetUpTestSuite() {
    company_ = new data::testing::company_fixture();
    certificates_ = new report_test::sink_certificate();
  }
  static void TearDownTestSuite() {
    // Deleted in the reverse order of their creation.
    delete certificates_;
    delete company_;
  }

  void SetUp() override {
    // What the tests show of these numbers: 1 to 9 and 109 feed the signature, 101 is the server,
    // 102 and 103 are login and password, 104 and 105 the sender, 106 and 107 the reply address
    // and its name, 168 the port and 169 implicit TLS. 99 is the test mode and 108 the blind copy;
    // both start empty, which means off.
    const std::map<int, std::string> values = {
        {1, "Muster Handel GmbH"}, {2, "Abt. Versand"},      {3, "Hauptstraße 1"},
        {4, "79098"},              {5, "Freiburg"},          {7, "0761 1234"},
        {8, "0761 1235"},          {9, "info@muster.example"}, {99, ""},
        {101, "localhost"},        {102, ""},                {103, ""},
        {104, "versand@muster.example"}, {105, "Muster Versand"}, {106, "antwort@muster.example"},
        {107, "Muster Büro"},      {108, ""},                {109, "www.muster.example"},
        {168, "25"},               {169, ""}};
    for (const auto& [number, value] : values) set(number, value);
  }

  static void set(int number, const std::string& value) { C1->seteinstellung(number, 0, value, ""); }
  static fs::path certificate() { return certificates_->certificate(); }
  static fs::path key() { return certificates_->key(); }

  // The module for a server on port, trusting the test certificate.
  std::unique_ptr<TEmail> email(int port, bool trusted = true, bool plain_login = false) {
    set(168, std::to_string(port));
    set(report::kMailZertifikatPruefen, "TRUE");
    set(report::kMailZertifikatsdatei, trusted ? certificate().string() : "");
    set(report::kMailAnmeldungOhneTls, plain_login ? "TRUE" : "FALSE");
    // Built last, after the settings are written, because the module's connection data is filled
    // from them. To try another port or password, call email() again for a new module.
    return std::make_unique<TEmail>();
  }
  fs::path pdf() const {
    const fs::path file = fs::path(scratch_.path().toStdString()) / "Rechnung 4711.pdf";
    // The stream closes at the end of the statement, so the file is complete when the path is
    // returned. Its name holds a blank, which the attachment's name has to keep.
    std::ofstream(file, std::ios::binary) << "%PDF-1.4\n% eine kleine Datei\n%%EOF\n";
    return file;
  }
  std::vector<std::string> box_texts() const {
    std::vector<std::string> out;
    for (const auto& r : boxes_.shown) out.push_back(r.text);
    return out;
  }

  // Every reading of the program's clock moves it 10 ms on, so the wait
  // after a disconnection passes without sleeping.
  // The clock function is copied on every reading: its time lives apart.
  std::shared_ptr<TDateTime> time_ = std::make_shared<TDateTime>(data::testing::fixture_now());
  // A TDateTime counts in days, so 10 ms are 0.01 / 86400. A wait of 12 seconds is over after
  // about 1200 readings. time_ has to be declared before clock_, since this initializer captures
  // it.
  rtl::scoped_clock clock_{[time = time_] { return *time += 0.01 / 86400; }};
  Boxes boxes_;
  Notices notices_;
  QTemporaryDir scratch_;
  static data::testing::company_fixture* company_;
  static report_test::sink_certificate* certificates_;
};

data::testing::company_fixture* EmailTest::company_ = nullptr;
report_test::sink_certificate* EmailTest::certificates_ = nullptr;

// The expected text for an empty body, put together from the settings of SetUp: postcode 4 and
// town 5 share a line, and empty lines part the groups. Unlike the other bodies, it is expected
// without an empty line at its end.
const std::vector<std::string> kSignature = {"",
                                             "Muster Handel GmbH",
                                             "Abt. Versand",
                                             "",
                                             "Hauptstraße 1",
                                             "79098 Freiburg",
                                             "",
                                             "Telefon  0761 1234",
                                             "Telefax  0761 1235",
                                             "",
                                             "E-Mail    info@muster.example",
                                             "",
                                             "Internet  www.muster.example"};

TEST_F(EmailTest, SettingsConfigureTheClient) {
  struct Case {
    const char* port;
    const char* tls;
    const char* login;
    bool plain_login;
    int expected_port;
    net::SmtpSecurity security;
  };
  // A port that is empty or no number falls back to 25. Only "TRUE" in capitals switches on
  // implicit TLS; "true" leaves the connection plain. A login without implicit TLS asks for
  // STARTTLS, unless plain login is allowed, and implicit TLS stays in force even when it is.
  const Case cases[] = {
      {"465", "TRUE", "", false, 465, net::SmtpSecurity::implicit_tls},
      {"25", "FALSE", "", false, 25, net::SmtpSecurity::none},
      {"", "", "", false, 25, net::SmtpSecurity::none},
      {"keine", "true", "", false, 25, net::SmtpSecurity::none},
      {"587", "", "konto", false, 587, net::SmtpSecurity::starttls},
      {"587", "", "konto", true, 587, net::SmtpSecurity::none},
      {"465", "TRUE", "konto", true, 465, net::SmtpSecurity::implicit_tls},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.port) + "/" + c.tls + "/" + c.login);
    set(168, c.port);
    set(169, c.tls);
    set(102, c.login);
    set(103, "geheim");
    set(report::kMailZertifikatsdatei, certificate().string());
    set(report::kMailAnmeldungOhneTls, c.plain_login ? "TRUE" : "FALSE");
    // Made anew for each case, after its settings are in place, so that nothing of the case before
    // is left in the client.
    TEmail module;
    EXPECT_EQ(module.smtp().host, "localhost");
    EXPECT_EQ(module.smtp().port, c.expected_port);
    EXPECT_EQ(module.smtp().security, c.security);
    EXPECT_EQ(module.smtp().user, c.login);
    EXPECT_EQ(module.smtp().password, "geheim");
    EXPECT_EQ(module.smtp().connect_timeout.count(), 2000);
    EXPECT_EQ(module.smtp().read_timeout.count(), 4000);
    EXPECT_EQ(module.smtp().tls.ca_file, certificate().string());
  }
}

TEST_F(EmailTest, AttachmentGoesInAMixedMessageBesideTheText) {
  MailSink sink("plain", certificate(), key());
  auto module = email(sink.port());
  const fs::path file = pdf();
  const auto program_start = Now();
  const auto real_start = std::chrono::steady_clock::now();
  // The body holds a single carriage return between A and B, to see how such a line break arrives.
  ASSERT_TRUE(module->sendMessage("kunde@example.org", "Kunde Eins", "A\rB", file.string(), "Rechnung 4711"));
  // The wait after the disconnection ran on the program's clock.
  EXPECT_GE((Now() - program_start) * 86400, 12.0);
  // The program's clock moved by at least 12 seconds, so staying below 10 real ones shows that the
  // wait did not sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - real_start, 10s);
  // The sink numbers messages from 1 but their parts from 0: part(1, 0) is the text and part(1, 1)
  // the PDF.
  ASSERT_EQ(sink.count(), 1);
  const auto summary = sink.summary(1);
  EXPECT_EQ(sink.with(1, "header=Content-Type: multipart/mixed").size(), 1u);
  EXPECT_EQ(sink.with(1, "header=Subject: "), std::vector<std::string>{"header=Subject: Rechnung 4711"});
  EXPECT_EQ(sink.with(1, "part="), (std::vector<std::string>{"part=text/plain|", "part=application/pdf|Rechnung 4711.pdf"}));
  EXPECT_EQ(lines_of(sink.part(1, 0)), (std::vector<std::string>{"A", "", "B", ""}));
  // Compares the bytes, so a line end changed on the way or a damaged encoding of the attachment
  // would fail.
  EXPECT_EQ(sink.part(1, 1), read_file(file));
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(EmailTest, BodyLinesAndTheSignature) {
  struct Case {
    const char* body;
    bool attachment;
    const char* type;
    std::vector<std::string> lines;
  };
  // An empty body is replaced by the signature, with or without an attachment, while a given body
  // goes out without it. A body that starts with <HTML> is sent as text/html.
  const Case cases[] = {
      {"Guten Tag\r\n\r\nanbei", false, "text/plain", {"Guten Tag", "", "anbei", ""}},
      {"", false, "text/plain", kSignature},
      {"", true, "text/plain", kSignature},
      {"<HTML><body>Hallo</body></html>", false, "text/html", {"<HTML><body>Hallo</body></html>", ""}},
  };
  MailSink sink("plain", certificate(), key());
  auto module = email(sink.port());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_TRUE(module->sendMessage("kunde@example.org", "Kunde", c.body, c.attachment ? pdf().string() : "",
                                    "Betreff"));
    // The sink keeps the earlier messages, so the raised n is both the expected count and the
    // number of the newest message.
    ASSERT_EQ(sink.count(), ++n);
    // A part line reads type, bar, file name; the body has no name, so nothing follows the bar.
    EXPECT_EQ(sink.with(n, "part=").front(), std::string("part=") + c.type + "|");
    EXPECT_EQ(sink.with(n, "part=").size(), c.attachment ? 2u : 1u);
    EXPECT_EQ(lines_of(sink.part(n, 0)), c.lines);
  }
  // A missing attachment file sends the mail without one.
  ASSERT_TRUE(module->sendMessage("kunde@example.org", "Kunde", "Text", "/nicht/da.pdf", "Betreff"));
  // The loop left n at 4, so this is the fifth message. It has just the text part: the missing
  // file neither stops the mail nor leaves an empty attachment.
  EXPECT_EQ(sink.with(n + 1, "part="), std::vector<std::string>{"part=text/plain|"});
}

TEST_F(EmailTest, SenderReplyToAndBlindCopy) {
  struct Case {
    const char* test_mode;
    const char* bcc;
    std::vector<std::string> recipients;
    const char* to;
  };
  // The blind copy goes to the reply address, and again only "TRUE" in capitals counts. In test
  // mode the mail goes to the reply address alone; the To header then shows that address but keeps
  // the customer's name.
  const Case cases[] = {
      {"", "TRUE", {"rcpt=kunde@example.org", "rcpt=antwort@muster.example"}, "header=To: Kunde Eins <kunde@example.org>"},
      {"FALSE", "true", {"rcpt=kunde@example.org"}, "header=To: Kunde Eins <kunde@example.org>"},
      {"TRUE", "", {"rcpt=antwort@muster.example"}, "header=To: Kunde Eins <antwort@muster.example>"},
  };
  MailSink sink("plain", certificate(), key());
  // One module serves all cases although test mode and blind copy change between them, so these
  // two settings must be read at each sending and not just once when the module is built.
  auto module = email(sink.port());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.test_mode) + "/" + c.bcc);
    set(99, c.test_mode);
    set(108, c.bcc);
    ASSERT_TRUE(module->sendMessage("kunde@example.org", "Kunde Eins", "Text", "", "Betreff"));
    ASSERT_EQ(sink.count(), ++n);
    EXPECT_EQ(sink.with(n, "rcpt="), c.recipients);
    EXPECT_EQ(sink.with(n, "header=To: "), std::vector<std::string>{c.to});
    EXPECT_EQ(sink.with(n, "from="), std::vector<std::string>{"from=versand@muster.example"});
    EXPECT_EQ(sink.with(n, "header=From: "), std::vector<std::string>{"header=From: Muster Versand <versand@muster.example>"});
    EXPECT_EQ(sink.with(n, "header=Reply-To: "),
              std::vector<std::string>{"header=Reply-To: Muster Büro <antwort@muster.example>"});
    // The copy may show up among the envelope's recipients only; a Bcc header would tell the
    // customer about it.
    EXPECT_TRUE(sink.with(n, "header=Bcc").empty());
  }
}

TEST_F(EmailTest, SuccessIsNoticedAndAnUnusableRecipientIsNot) {
  MailSink sink("plain", certificate(), key());
  auto module = email(sink.port());
  module->SetNotice(&notices_);
  // sendMessage shows no notice of its own: the caller announces the success with versandmeldung,
  // and only after a true result. The single notice expected below confirms that.
  if (module->sendMessage("kunde@example.org", "Kunde", "Text", "", "Betreff"))
    module->versandmeldung("kunde@example.org");
  EXPECT_EQ(notices_.shown, std::vector<std::string>{"Die Email an kunde@example.org wurde versandt."});

  // Without a usable address the blind copy still arrives, but the caller
  // learns that the customer got nothing.
  set(108, "TRUE");
  // One address is empty, the other lacks the @ sign; both must be treated alike.
  for (const char* address : {"", "kunde.example.org"}) {
    SCOPED_TRACE(address);
    boxes_.shown.clear();
    // The sink already holds the mail sent above, so the count is compared with its value before
    // this sending.
    const int before = sink.count();
    EXPECT_FALSE(module->sendMessage(address, "Kunde", "Text", "", "Betreff"));
    ASSERT_EQ(sink.count(), before + 1);
    const auto recipients = sink.with(before + 1, "rcpt=");
    ASSERT_EQ(recipients.size(), 2u);
    // The customer's place is taken by an address under .invalid, a top-level domain reserved for
    // names that never exist, so that copy can reach nobody. The second recipient is the blind
    // copy, which does arrive.
    EXPECT_TRUE(recipients[0].ends_with(".invalid")) << recipients[0];
    EXPECT_EQ(recipients[1], "rcpt=antwort@muster.example");
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "Fehler: Keine gültige Empfängeradresse");
    EXPECT_EQ(boxes_.shown[0].type, mtError);
  }
}

TEST_F(EmailTest, ImplicitTlsTrustsOnlyTheNamedCertificate) {
  MailSink sink("implicit", certificate(), key());
  set(169, "TRUE");
  // The module is a temporary that lives until the end of the statement, long enough for the whole
  // sending.
  ASSERT_TRUE(email(sink.port())->sendMessage("kunde@example.org", "Kunde", "Text", "", "Betreff"));
  EXPECT_EQ(sink.count(), 1);
  EXPECT_TRUE(boxes_.shown.empty());

  // With false, no certificate file is named while checking stays on, so the sink's certificate is
  // not accepted. The count below stays at 1 because the connection ends before a mail is handed
  // over.
  EXPECT_FALSE(email(sink.port(), false)->sendMessage("kunde@example.org", "Kunde", "Text", "", "Betreff"));
  EXPECT_EQ(sink.count(), 1);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_TRUE(boxes_.shown[0].text.starts_with("Fehler: ")) << boxes_.shown[0].text;
  EXPECT_EQ(boxes_.shown[0].type, mtError);
  EXPECT_EQ(boxes_.shown[0].buttons, mbOK);
}

TEST_F(EmailTest, TheThreeTrustSettingsDecideWhetherTheMailGoesOut) {
  struct Case {
    const char* name;
    const char* sink_mode;
    const char* pruefen;  // empty: no row, the default
    bool datei;
    const char* ohne_tls;
    bool sent;
  };
  // A login is set for all cases, so each one without implicit TLS needs STARTTLS or the
  // permission for plain login. The certificate matters only where TLS comes about: it passes when
  // it is the named file or when checking is off. In plain mode the sink offers no STARTTLS, which
  // leaves the last setting to decide.
  const Case cases[] = {
      {"defaults: the self-signed certificate is refused", "starttls", "", false, "", false},
      {"checked against the named certificate", "starttls", "TRUE", true, "FALSE", true},
      {"checking switched off", "starttls", "FALSE", false, "FALSE", true},
      {"no STARTTLS and no plain login", "plain", "TRUE", false, "FALSE", false},
      {"plain login allowed", "plain", "TRUE", false, "TRUE", true},
  };
  set(102, "konto");
  set(103, "Geheim-123");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own sink because the mode differs; the last argument is the login the
    // server accepts. The new sink has a new port, which therefore has to be set again.
    MailSink sink(c.sink_mode, certificate(), key(), "konto:Geheim-123");
    set(168, std::to_string(sink.port()));
    set(report::kMailZertifikatPruefen, c.pruefen);
    set(report::kMailZertifikatsdatei, c.datei ? certificate().string() : "");
    set(report::kMailAnmeldungOhneTls, c.ohne_tls);
    boxes_.shown.clear();
    // Built directly and not through email(), which would overwrite the three settings under test.
    TEmail module;
    EXPECT_EQ(module.sendMessage("kunde@example.org", "Kunde", "Text", "", "Betreff"), c.sent);
    EXPECT_EQ(sink.count(), c.sent ? 1 : 0);
    // A failure shows exactly one box and a success none.
    EXPECT_EQ(boxes_.shown.size(), c.sent ? 0u : 1u);
  }
}

TEST_F(EmailTest, ALoginTravelsOnlyOverTls) {
  set(102, "konto");
  set(103, "Geheim-123");
  {
    // The server offers no STARTTLS: nothing is sent, and the box does not
    // show the password.
    MailSink sink("plain", certificate(), key(), "konto:Geheim-123");
    EXPECT_FALSE(email(sink.port())->sendMessage("kunde@example.org", "Kunde", "Text", "", "Betreff"));
    EXPECT_EQ(sink.count(), 0);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_TRUE(boxes_.shown[0].text.starts_with("Fehler: "));
    // The text of the box may come from the network layer, so this makes sure that the password is
    // not passed on to the screen.
    EXPECT_EQ(boxes_.shown[0].text.find("Geheim-123"), std::string::npos);
    // Only the explicit switch lets the login go over plain SMTP.
    EXPECT_TRUE(email(sink.port(), true, true)->sendMessage("kunde@example.org", "Kunde", "Text", "", "Betreff"));
    // One mail in total: the refused attempt before it left nothing in the sink.
    EXPECT_EQ(sink.count(), 1);
  }
  MailSink sink("starttls", certificate(), key(), "konto:Geheim-123");
  EXPECT_TRUE(email(sink.port())->sendMessage("kunde@example.org", "Kunde", "Text", "", "Betreff"));
  EXPECT_EQ(sink.count(), 1);
  // A wrong password is refused by the server.
  set(103, "falsch");
  // email() builds a new module, which picks up the wrong password. The count stays at the one
  // mail sent with the right one.
  EXPECT_FALSE(email(sink.port())->sendMessage("kunde@example.org", "Kunde", "Text", "", "Betreff"));
  EXPECT_EQ(sink.count(), 1);
}

TEST_F(EmailTest, ARefusedConnectionIsTriedTwice) {
  auto module = email(closed_port());
  int attempts = 0;
  // Counts the attempts and then calls the real sending, so the refusal comes from an actual
  // connection to the closed port.
  module->SetSender([&](const net::SmtpSettings& settings, const net::MailMessage& message) {
    ++attempts;
    net::send_mail(settings, message);
  });
  module->SetNotice(&notices_);
  const auto real_start = std::chrono::steady_clock::now();
  EXPECT_FALSE(module->sendMessage("kunde@example.org", "Kunde", "Text", "", "Betreff"));
  // The first attempt and one more; a further retry would raise the count.
  EXPECT_EQ(attempts, 2);
  // Any pause between the attempts has to run on the program's clock, or the test would take real
  // time.
  EXPECT_LT(std::chrono::steady_clock::now() - real_start, 10s);
  // Two attempts failed, but the user sees a single box.
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_TRUE(boxes_.shown[0].text.starts_with("Fehler: "));
  // The message has to name the port, so a user can tell which setting to look at.
  EXPECT_NE(boxes_.shown[0].text.find(std::to_string(module->smtp().port)), std::string::npos)
      << boxes_.shown[0].text;
  EXPECT_TRUE(notices_.shown.empty());
}

TEST_F(EmailTest, AnErrorAfterConnectingIsReportedWithoutARetry) {
  auto module = email(closed_port());
  int attempts = 0;
  // Stands in for the network altogether, so the closed port is not contacted. The error carries
  // the code for a refusal by the server, with its 554 reply, and not a failed connection; trying
  // again is meant for the latter alone.
  module->SetSender([&](const net::SmtpSettings&, const net::MailMessage&) {
    ++attempts;
    throw net::NetError(net::NetErrorCode::refused, "SMTP on localhost: 554 Transaktion fehlgeschlagen");
  });
  EXPECT_FALSE(module->sendMessage("kunde@example.org", "Kunde", "Text", "", "Betreff"));
  EXPECT_EQ(attempts, 1);
  // The server's words reach the user unchanged behind "Fehler: ", in one box.
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Fehler: SMTP on localhost: 554 Transaktion fehlgeschlagen"});
}

}  // namespace
