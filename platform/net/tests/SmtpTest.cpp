/*
 * Sends mails with send_mail() to a local SMTP sink and checks what arrived, in each security mode
 * and with input or settings that must be refused. MailSink runs the server and reads back the
 * files it writes: one summary per mail, with envelope, headers and parts, and one file per
 * decoded part. The fixture's data server has to exist first, because the sink borrows its
 * certificate and key. Tests start from settings() and message() and change only what they are
 * about.
 */
#include "platform/net/Smtp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/net/NetError.h"
#include "platform/net/tests/NetTestSupport.h"

namespace {

using net::NetError;
using net::NetErrorCode;
using net::SmtpSecurity;
using namespace net_test;

// A local SMTP server that keeps what it receives; the data server of the
// tests only lends it its certificate.
class MailSink {
 public:
  // A login has the form user:password and is passed in the environment only when one is given.
  // The ready file holds nothing but the port, so it is read as a number.
  MailSink(const DataServer& server, SmtpSecurity security, const std::string& login = "") {
    const fs::path ready = dir_.path() / "ready";
    const char* mode = security == SmtpSecurity::none       ? "plain"
                       : security == SmtpSecurity::starttls ? "starttls"
                                                            : "implicit";
    std::vector<std::pair<std::string, std::string>> env;
    if (!login.empty()) env.emplace_back("ZR_SINK_LOGIN", login);
    process_ = start_and_wait({ZR_SYSTEM_PYTHON, (kTestsDir / "mail_sink.py").string(),
                               dir_.path().string(), ready.string(), mode,
                               server.certificate.string(), server.key().string()},
                              ready, dir_.path() / "sink.log", env);
    port_ = std::stoi(read_file(ready));
  }
  int port() const { return port_; }
  // Mails are counted from 1 in each sink, so received(1) asks whether anything at all was
  // delivered.
  bool received(int n) const { return fs::exists(dir_.path() / ("mail-" + std::to_string(n) + ".txt")); }
  // The summary lines of mail n: from=, rcpt=, header=Name: value, part=type|filename.
  std::vector<std::string> summary(int n) const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(dir_.path() / ("mail-" + std::to_string(n) + ".txt")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Parts are counted from 0: in a mail with one attachment, 0 is the body and 1 the attachment.
  std::string part(int n, int k) const {
    return read_file(dir_.path() / ("mail-" + std::to_string(n) + "-part-" + std::to_string(k) + ".bin"));
  }

 private:
  // The folder is declared before the process and so outlives it; the sink can still write while
  // it is being stopped.
  TempDir dir_;
  std::unique_ptr<Subprocess> process_;
  int port_ = 0;
};

// Compares whole lines, so a header with extra text at its end does not count as found.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// rfind() with position 0 can match only at the start, so a prefix further inside a line is not
// taken. The order of the lines is kept.
std::vector<std::string> starting_with(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

class SmtpTest : public ::testing::Test {
 protected:
  DataServer server;
  TempDir local;

  // The user stays empty, so no login is tried unless a test sets one.
  net::SmtpSettings settings(const MailSink& sink, SmtpSecurity security) const {
    net::SmtpSettings s;
    s.host = "localhost";
    s.port = sink.port();
    s.security = security;
    s.tls.ca_file = server.certificate.string();
    return s;
  }

  static net::MailMessage message() {
    net::MailMessage m;
    m.from = {"buero@muster.example", "Muster GmbH"};
    m.to = {{"kunde@kunde.example", "Jürgen Müller"}};
    m.subject = "Rechnung 4711";
    m.body = "Guten Tag";
    return m;
  }
};

TEST_F(SmtpTest, HtmlMailWithPdfReachesTheServerWithTheRightHeaders) {
  MailSink sink(server, SmtpSecurity::starttls, "buero:Post-Geheim");
  // Control bytes and bare LF in an attachment of about 70 kB would not survive being sent as
  // text, so this shows that the file is encoded, and put together again over many lines.
  const std::string pdf = "%PDF-1.5\n" + std::string(70000, '\x07') + "\n%%EOF\n";
  write_file(local.path() / "Rechnung 4711-1002.pdf", pdf);
  net::MailMessage m = message();
  m.html = true;
  m.body = "<html><body><p>Sehr geehrter Herr Müller,</p></body></html>";
  m.subject = "Ihre Rechnung über 12,50 €";
  m.reply_to = {"antwort@muster.example", "Muster, Büro"};
  m.bcc = {{"archiv@muster.example", "Archiv"}};
  m.attachments = {local.path() / "Rechnung 4711-1002.pdf"};
  net::SmtpSettings s = settings(sink, SmtpSecurity::starttls);
  s.user = "buero";
  s.password = "Post-Geheim";
  net::send_mail(s, m);

  ASSERT_TRUE(sink.received(1));
  const auto lines = sink.summary(1);
  EXPECT_TRUE(contains(lines, "from=buero@muster.example"));
  EXPECT_TRUE(contains(lines, "rcpt=kunde@kunde.example"));
  // The blind copy must be in the envelope, or it would not be delivered, but not in the headers,
  // where the other recipient could read it.
  EXPECT_TRUE(contains(lines, "rcpt=archiv@muster.example"));
  EXPECT_TRUE(contains(lines, "header=From: Muster GmbH <buero@muster.example>"));
  EXPECT_TRUE(contains(lines, "header=To: Jürgen Müller <kunde@kunde.example>"));
  // A comma separates addresses in a header, so a name that holds one has to be quoted.
  EXPECT_TRUE(contains(lines, "header=Reply-To: \"Muster, Büro\" <antwort@muster.example>"));
  EXPECT_TRUE(contains(lines, "header=Subject: Ihre Rechnung über 12,50 €"));
  EXPECT_TRUE(contains(lines, "header=MIME-Version: 1.0"));
  EXPECT_TRUE(starting_with(lines, "header=Bcc").empty());
  EXPECT_EQ(1u, starting_with(lines, "header=Date: ").size());
  EXPECT_EQ(1u, starting_with(lines, "header=Message-ID: <").size());
  EXPECT_EQ(1u, starting_with(lines, "header=Content-Type: multipart/mixed").size());
  // The body comes first and has no file name, hence nothing after its "|"; the PDF type and name
  // are those of the attached file.
  EXPECT_EQ((std::vector<std::string>{"part=text/html|", "part=application/pdf|Rechnung 4711-1002.pdf"}),
            starting_with(lines, "part="));
  EXPECT_EQ(m.body, sink.part(1, 0));
  EXPECT_EQ(pdf, sink.part(1, 1));
}

TEST_F(SmtpTest, LineBreaksInHeaderValuesCannotAddHeaders) {
  MailSink sink(server, SmtpSecurity::none);
  net::MailMessage m = message();
  // Subject, recipient name and reply name each try a line break, once as a bare LF, so all the
  // paths into the headers are covered that take free text here.
  m.subject = "Rechnung\r\nBcc: boese@evil.example\r\nX-Eingeschleust: ja";
  m.to[0].name = "Kunde\nX-Name: 1";
  m.reply_to = {"antwort@muster.example", "Antwort\r\nCc: boese@evil.example"};
  net::send_mail(settings(sink, SmtpSecurity::none), m);

  ASSERT_TRUE(sink.received(1));
  const auto lines = sink.summary(1);
  // CR and LF each turn into a blank, which gives the two blanks, and the rest stays as harmless
  // text in the subject.
  EXPECT_TRUE(contains(lines, "header=Subject: Rechnung  Bcc: boese@evil.example  X-Eingeschleust: ja"));
  for (const char* header : {"header=Bcc", "header=Cc", "header=X-Eingeschleust", "header=X-Name"})
    EXPECT_TRUE(starting_with(lines, header).empty()) << header;
  // The envelope is checked as well: the address in the subject and the one in the reply name must
  // not have become recipients.
  EXPECT_EQ(std::vector<std::string>{"rcpt=kunde@kunde.example"}, starting_with(lines, "rcpt="));
  EXPECT_EQ((std::vector<std::string>{"part=text/plain|"}), starting_with(lines, "part="));
  EXPECT_EQ("Guten Tag", sink.part(1, 0));
}

TEST_F(SmtpTest, EachSecurityModeDelivers) {
  for (SmtpSecurity security : {SmtpSecurity::none, SmtpSecurity::starttls, SmtpSecurity::implicit_tls}) {
    SCOPED_TRACE(static_cast<int>(security));
    // Each mode gets a sink of its own, since the mode is fixed when the helper starts and the
    // count of mails begins again at 1.
    MailSink sink(server, security);
    net::send_mail(settings(sink, security), message());
    EXPECT_TRUE(sink.received(1));
  }
}

TEST_F(SmtpTest, RefusedSendsLeaveNothingDelivered) {
  // One sink serves all the cases, so a single received(1) at the end shows that none of them
  // delivered a mail.
  MailSink sink(server, SmtpSecurity::starttls, "buero:Post-Geheim");
  struct Case {
    const char* label;
    std::function<void(net::SmtpSettings&, net::MailMessage&)> change;
    NetErrorCode code;
  };
  // Each case changes one thing and names the code that belongs to it. The certificate case sets
  // the right login, so the missing ca_file is the only reason left for it to fail.
  const std::vector<Case> cases = {
      {"address ends early", [](auto&, auto& m) { m.to[0].address = "a@b.example>\r\nRCPT TO:<boese@evil.example"; },
       NetErrorCode::bad_address},
      {"address with blank", [](auto&, auto& m) { m.from.address = "buero @muster.example"; },
       NetErrorCode::bad_address},
      {"no recipient", [](auto&, auto& m) { m.to.clear(); }, NetErrorCode::bad_address},
      {"bcc without @", [](auto&, auto& m) { m.bcc = {{"archiv", ""}}; }, NetErrorCode::bad_address},
      {"missing attachment", [this](auto&, auto& m) { m.attachments = {local.path() / "fehlt.pdf"}; },
       NetErrorCode::local_file},
      {"wrong password", [](auto& s, auto&) { s.user = "buero"; s.password = "Falsch-Geheim-42"; },
       NetErrorCode::login},
      {"untrusted certificate", [](auto& s, auto&) { s.user = "buero"; s.password = "Post-Geheim"; s.tls.ca_file.clear(); },
       NetErrorCode::tls},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Settings and message are made anew for each case, so a change does not carry over into the
    // next.
    net::SmtpSettings s = settings(sink, SmtpSecurity::starttls);
    net::MailMessage m = message();
    c.change(s, m);
    try {
      net::send_mail(s, m);
      ADD_FAILURE() << "sent";
    } catch (const NetError& e) {
      EXPECT_EQ(c.code, e.code()) << e.what();
      // "Geheim" is part of both the right and the wrong password, so one search covers either of
      // them.
      EXPECT_EQ(std::string::npos, std::string(e.what()).find("Geheim")) << e.what();
    }
  }
  EXPECT_FALSE(sink.received(1));
}

}  // namespace
