/*
 * Sends one mail on a session of its own, with libcurl pulling the composed text through a read
 * callback. Composing comes first because it throws for a bad address, before a connection is made
 * and before the addresses are put into the envelope's angle brackets.
 */
#include "platform/net/Smtp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "platform/net/NetError.h"

namespace net {
namespace {

// Holds a reference, so the text must outlive the transfer.
struct Reader {
  const std::string& text;
  size_t offset = 0;
};

size_t read_message(char* buffer, size_t size, size_t count, void* data) {
  auto* reader = static_cast<Reader*>(data);
  // Capped by both the buffer and the rest of the text; once all is sent this gives 0, which
  // libcurl takes as the end.
  const size_t n = std::min(size * count, reader->text.size() - reader->offset);
  std::memcpy(buffer, reader->text.data() + reader->offset, n);
  reader->offset += n;
  return n;
}

}  // namespace

void send_mail(const SmtpSettings& settings, const MailMessage& message) {
  const std::string text = compose_mail(message);
  CurlList recipients;
  for (const auto& to : message.to) recipients.append("<" + to.address + ">");
  // Bcc recipients appear only here, in the envelope.
  for (const auto& bcc : message.bcc) recipients.append("<" + bcc.address + ">");
  const std::string from = "<" + message.from.address + ">";
  const bool implicit = settings.security == SmtpSecurity::implicit_tls;
  const std::string url = std::string(implicit ? "smtps://" : "smtp://") + settings.host + ":" +
                          std::to_string(settings.port);

  CurlSession session;
  CURL* h = session.handle();
  Reader reader{text};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, implicit ? "smtps" : "smtp");
  // The transfer fails if the server offers no STARTTLS, so the login is not sent in clear text.
  // With implicit TLS the "smtps" scheme starts the handshake at once.
  if (settings.security == SmtpSecurity::starttls)
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  // Without a user no login is attempted, as for a relay that needs none.
  if (!settings.user.empty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, settings.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, settings.password.c_str());
  }
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
  // libcurl does not copy the list; recipients has to live until perform() returns.
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, &read_message);
  curl_easy_setopt(h, CURLOPT_READDATA, &reader);
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
  session.set_tls(settings.tls);
  session.set_timeouts(settings.connect_timeout, settings.read_timeout);
  session.perform("SMTP on " + settings.host + ":" + std::to_string(settings.port));
}

}  // namespace net
