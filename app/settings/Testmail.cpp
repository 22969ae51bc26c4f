/*
 * Sends one mail to try out the settings on the form and reports the result as text. Both
 * addresses are checked first, then the message and connection settings are filled from the given
 * values, and the mail is sent. Every outcome comes back as a string: empty for success, otherwise
 * the text of the first problem.
 */
#include "app/settings/Testmail.h"

#include <exception>
#include <utility>

#include "platform/net/MailMessage.h"
#include "platform/net/NetError.h"
#include "platform/net/Smtp.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace settings {
namespace {

constexpr int kStandardPort = 25;
// Applies to connecting and to each read separately, so the whole attempt can take longer than two
// seconds.
constexpr net::Milliseconds kZeitlimit{2000};

// Empty when both addresses can be sent to, else what is wrong with which
// field.
std::string adressen_pruefen(const testmail_werte& w) {
  const std::pair<const char*, const std::string*> felder[] = {{"Absenderadresse", &w.absender},
                                                               {"Antwortadresse", &w.antwort}};
  for (const auto& [feld, adresse] : felder) {
    // Blank fields are caught first because they get their own hint; the sender is examined before
    // the reply address.
    if (Trim(*adresse).empty())
      return std::string("Das Feld „") + feld + "“ ist leer. Die Testmail " +
             (adresse == &w.antwort ? "geht an diese Adresse" : "kommt von dieser Adresse") +
             "; bitte tragen Sie dort eine EMail-Adresse ein.";
    try {
      net::check_mail_address(*adresse);
    } catch (const net::NetError& error) {
      return std::string(error.what()) + " Bitte prüfen Sie das Feld „" + feld + "“.";
    }
  }
  return std::string();
}

}  // namespace

std::string testmail_senden(const testmail_werte& w) {
  if (std::string fehler = adressen_pruefen(w); !fehler.empty()) return fehler;
  net::MailMessage message;
  message.html = true;
  message.from = {w.absender, w.absendername};
  message.to.push_back({w.antwort, w.antwortname});
  message.reply_to = {w.antwort, w.antwortname};
  message.bcc.push_back({w.antwort, w.antwortname});
  message.subject = kTestmailBetreff;
  message.body = "Hallo, dies ist eine Mail via ZR45 v2 von " + w.absendername + " an " + w.antwortname;

  net::SmtpSettings smtp;
  smtp.host = w.server;
  int port = 0;
  // "587" is used as 587, while an empty field or "abc" gives 25.
  smtp.port = TryStrToInt(w.port, port) ? port : kStandardPort;
  // The login is the account field, as for every other mail of the session.
  smtp.user = w.benutzer;
  smtp.password = w.passwort;
  smtp.tls.verify_peer = w.zertifikat_pruefen;
  smtp.tls.ca_file = w.zertifikatsdatei;
  // The ssl switch wins over everything else. Otherwise a login brings STARTTLS unless ohne_tls is
  // set, and without a login the connection is plain.
  if (w.ssl)
    smtp.security = net::SmtpSecurity::implicit_tls;
  else if (!smtp.user.empty() && !w.ohne_tls)
    smtp.security = net::SmtpSecurity::starttls;
  else
    smtp.security = net::SmtpSecurity::none;
  smtp.connect_timeout = kZeitlimit;
  smtp.read_timeout = kZeitlimit;
  try {
    net::send_mail(smtp, message);
  } catch (const std::exception& error) {
    return error.what();
  }
  return std::string();
}

}  // namespace settings
