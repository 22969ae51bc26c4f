#pragma once
// TEmail: sends every mail of the program (documents as PDF attachments,
// reminders, notices, test mails) to the company's SMTP server, configured
// from the company settings of the open company (C1).

#include <functional>
#include <string>

#include "platform/net/MailMessage.h"
#include "platform/net/Smtp.h"
#include "platform/net/TlsSettings.h"

namespace report {

// The self-hiding notice window; the session connects it.
class notice_port {
 public:
  virtual ~notice_port() = default;
  // Shows text, or restarts the display time when the notice is up.
  virtual void show_notice(const std::string& text) = 0;
};

// How the mail server is trusted, kept beside the company's TLS settings: a
// certificate to trust besides the system's, the explicit switch that turns
// the check off, and the explicit switch that lets a login go over plain
// SMTP (without it a login requires STARTTLS).
struct mail_trust {
  net::TlsSettings tls;
  bool plain_login = false;
};

// The company settings of the trust: "FALSE" in kPruefen turns the
// certificate check off (on without a row), kZertifikat names a PEM file
// trusted besides the system's, "TRUE" in kOhneTls allows a plain login.
inline constexpr int kMailZertifikatPruefen = 180;
inline constexpr int kMailZertifikatsdatei = 181;
inline constexpr int kMailAnmeldungOhneTls = 182;
mail_trust read_mail_trust();

}  // namespace report

class TEmail {
 public:
  using mail_sender = std::function<void(const net::SmtpSettings&, const net::MailMessage&)>;

  // Configures the client from the settings (setSMTP).
  TEmail();
  TEmail(const TEmail&) = delete;
  TEmail& operator=(const TEmail&) = delete;

  // Reads server, port, login, TLS mode and trust from the settings; also
  // after the settings dialog changed them.
  void setSMTP();
  // Builds and sends one mail; true when the server took it for a usable
  // recipient. Failures are shown as "Fehler: ..." and give false.
  bool sendMessage(const std::string& myRecipientAddress, const std::string& myRecipientName,
                   const std::string& myBody, const std::string& myAttachment, const std::string& mySubject);
  // "Die Email an <adr> wurde versandt." in the notice window.
  void versandmeldung(const std::string& adr);
  // After every disconnection: 12 000 ms with the message loop running.
  void IdSMTP1Disconnected();

  void SetNotice(report::notice_port* notice) { notice_ = notice; }
  // The transfer itself; net::send_mail unless a test wraps it.
  void SetSender(mail_sender sender) { sender_ = std::move(sender); }
  // The client's configuration as setSMTP left it.
  const net::SmtpSettings& smtp() const { return IdSMTP1; }

 private:
  net::MailMessage build(const std::string& recipient, const std::string& name, const std::string& body,
                         const std::string& attachment, const std::string& subject) const;
  std::string signatur() const;
  void send_with_retry(const net::MailMessage& message);

  net::SmtpSettings IdSMTP1;
  report::notice_port* notice_ = nullptr;
  mail_sender sender_ = &net::send_mail;
};

// The open session's mail; null while no company is open. Every document
// mails through it.
extern TEmail* Email;
