/*
 * Builds a mail from the company settings and hands it to the SMTP sender, trying once more when
 * the connection failed before anything was transferred. The connection data is read by setSMTP
 * and kept in IdSMTP1, so changed settings need another call of it; sender, test mode, reply
 * address and signature are read anew for each mail. sendMessage joins the steps and shows
 * failures itself, while the success notice is a separate call for the caller. C1 must be set
 * before a TEmail is made, as the constructor already reads from it.
 */
#include "app/report/Email_.h"

#include <filesystem>

#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "platform/net/NetError.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

namespace {

// Company settings of the mail.
constexpr int kName1 = 1, kName2 = 2, kStrasse = 3, kPlz = 4, kOrt = 5, kTelefon = 7, kFax = 8, kEmail = 9;
constexpr int kTestmodus = 99, kServer = 101, kAnmeldename = 102, kPasswort = 103;
constexpr int kAbsenderadresse = 104, kAbsendername = 105, kReplyToAdresse = 106, kReplyToName = 107;
constexpr int kBccAnAbsender = 108, kWebsite = 109, kPort = 168, kSslTls = 169;

constexpr int kStandardPort = 25;
constexpr net::Milliseconds kConnectTimeout{2000};
constexpr net::Milliseconds kReadTimeout{4000};
constexpr int kWartenNachTrennen = 12000;  // ms
// Mail to an unusable address goes here, under the top-level domain reserved
// for invalid names, so it can never reach a real mailbox.
constexpr const char* kPlatzhalter = "keine-adresse@empfaenger.invalid";

std::string setting(int number) { return C1->geteinstellungstr(number, 0, Date()); }

// Only the "@" is asked for; whether the mailbox exists is left to the server.
bool usable(const std::string& address) { return address.find('@') != std::string::npos; }

// Nothing of the mail has been handed over yet: trying again cannot send it
// twice.
bool before_transfer(const net::NetError& error) {
  return error.code() == net::NetErrorCode::connect || error.code() == net::NetErrorCode::tls;
}

}  // namespace

TEmail* Email = nullptr;

report::mail_trust report::read_mail_trust() {
  mail_trust trust;
  // Both switches compare with one exact word, so an empty or differently written value keeps the
  // stricter behaviour.
  trust.tls.verify_peer = setting(kMailZertifikatPruefen) != "FALSE";
  trust.tls.ca_file = setting(kMailZertifikatsdatei);
  trust.plain_login = setting(kMailAnmeldungOhneTls) == "TRUE";
  return trust;
}

TEmail::TEmail() { setSMTP(); }

void TEmail::setSMTP() {
  IdSMTP1.host = setting(kServer);
  IdSMTP1.password = setting(kPasswort);
  IdSMTP1.user = setting(kAnmeldename);
  int port = 0;
  // An empty or non-numeric port falls back to 25, also when implicit TLS is chosen below.
  IdSMTP1.port = TryStrToInt(setting(kPort), port) ? port : kStandardPort;
  const report::mail_trust trust = report::read_mail_trust();
  IdSMTP1.tls = trust.tls;
  IdSMTP1.connect_timeout = kConnectTimeout;
  IdSMTP1.read_timeout = kReadTimeout;
  // The order decides: implicit TLS wins over everything else. Otherwise a user name leads to
  // STARTTLS unless plain login is allowed, and without a user name, where no login needs
  // protecting, the connection stays plain.
  if (setting(kSslTls) == "TRUE")
    IdSMTP1.security = net::SmtpSecurity::implicit_tls;
  else if (!IdSMTP1.user.empty() && !trust.plain_login)
    // A password never travels in the clear unless that is explicitly allowed.
    IdSMTP1.security = net::SmtpSecurity::starttls;
  else
    IdSMTP1.security = net::SmtpSecurity::none;
}

std::string TEmail::signatur() const {
  TStringList lines;
  // The empty first line sets the signature off from what stands before it. Optional lines are
  // left out entirely when their setting is empty, so no label stands alone.
  lines.Add("");
  lines.Add(setting(kName1));
  if (!setting(kName2).empty()) lines.Add(setting(kName2));
  lines.Add("");
  lines.Add(setting(kStrasse));
  lines.Add(setting(kPlz) + " " + setting(kOrt));
  lines.Add("");
  lines.Add("Telefon  " + setting(kTelefon));
  if (!setting(kFax).empty()) lines.Add("Telefax  " + setting(kFax));
  lines.Add("");
  lines.Add("E-Mail    " + setting(kEmail));
  if (!setting(kWebsite).empty()) {
    lines.Add("");
    lines.Add("Internet  " + setting(kWebsite));
  }
  return lines.Text();
}

net::MailMessage TEmail::build(const std::string& recipient, const std::string& name, const std::string& body,
                               const std::string& attachment, const std::string& subject) const {
  net::MailMessage message;
  TStringList lines;
  // strToStringlist fills lines and tells whether the body is HTML. The signature is added only to
  // a plain mail whose body gave no lines; a body with text goes out as the caller wrote it.
  message.html = strToStringlist(body, lines);
  message.body = lines.Text();
  if (!message.html && lines.Count() == 0) message.body += signatur();
  std::error_code ignored;
  // With the error_code form, a path that cannot be examined counts as no file instead of
  // throwing.
  if (!attachment.empty() && std::filesystem::is_regular_file(attachment, ignored))
    message.attachments.emplace_back(attachment);
  message.from = {setting(kAbsenderadresse), setting(kAbsendername)};
  // In test mode the mail goes to the company's own reply address, but keeps the recipient's name
  // so that the tester sees whom it was meant for.
  message.to.push_back({setting(kTestmodus) == "TRUE" ? setting(kReplyToAdresse) : recipient, name});
  message.reply_to = {setting(kReplyToAdresse), setting(kReplyToName)};
  if (setting(kBccAnAbsender) == "TRUE") message.bcc.push_back(message.reply_to);
  message.subject = subject;
  return message;
}

// Only a failure while connecting or setting up TLS is tried again, and only once; a second
// failure goes to the caller, as does any later one at once.
void TEmail::send_with_retry(const net::MailMessage& message) {
  try {
    sender_(IdSMTP1, message);
  } catch (const net::NetError& error) {
    if (!before_transfer(error)) throw;
    sender_(IdSMTP1, message);
  }
}

bool TEmail::sendMessage(const std::string& myRecipientAddress, const std::string& myRecipientName,
                         const std::string& myBody, const std::string& myAttachment, const std::string& mySubject) {
  const bool recipient_ok = usable(myRecipientAddress);
  ui::HourglassCursor hourglass;
  try {
    // A recipient without "@", such as "info", does not stop the mail: it is sent to the
    // placeholder, so a blind copy to the sender still goes out. The result is false all the same,
    // with its own message further down.
    send_with_retry(build(recipient_ok ? myRecipientAddress : kPlatzhalter, myRecipientName, myBody, myAttachment,
                          mySubject));
  } catch (const std::exception& error) {
    // A failed mail is reported here and never breaks off the caller's work.
    MessageDlg(std::string("Fehler: ") + error.what(), mtError, mbOK, 0);
    return false;
  }
  // Reached only after a successful transfer, so a failed mail returns without the 12 seconds of
  // waiting. The hourglass lives until the function ends and therefore covers the wait too.
  IdSMTP1Disconnected();
  if (!recipient_ok) {
    MessageDlg("Fehler: Keine gültige Empfängeradresse", mtError, mbOK, 0);
    return false;
  }
  return true;
}

void TEmail::versandmeldung(const std::string& adr) {
  // The notice window is optional; until SetNotice connects one, the success passes without a
  // message.
  if (notice_) notice_->show_notice("Die Email an " + adr + " wurde versandt.");
}

void TEmail::IdSMTP1Disconnected() { wait(kWartenNachTrennen); }
