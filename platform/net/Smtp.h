#pragma once

#include <string>

#include "platform/net/CurlSession.h"
#include "platform/net/MailMessage.h"
#include "platform/net/TlsSettings.h"

namespace net {

enum class SmtpSecurity {
  none,          // plain SMTP
  starttls,      // plain, upgraded with STARTTLS before anything else; TLS is required
  implicit_tls,  // TLS from the first byte
};

struct SmtpSettings {
  std::string host;
  int port = 25;
  SmtpSecurity security = SmtpSecurity::none;
  std::string user;  // no login when empty
  std::string password;
  TlsSettings tls;
  Milliseconds connect_timeout{2000};
  Milliseconds read_timeout{4000};
};

// Sends one mail over one connection of its own. Throws NetError; the
// message never names the password.
void send_mail(const SmtpSettings& settings, const MailMessage& message);

}  // namespace net
