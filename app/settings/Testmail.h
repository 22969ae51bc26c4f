#pragma once
// The test mail of the e-mail panel: sent with the values as they stand in
// the fields, stored or not, over its own connection.

#include <string>

namespace settings {

struct testmail_werte {
  std::string server;
  std::string benutzer;  // the login field
  std::string passwort;
  std::string port;  // 25 when not a whole number
  bool ssl = false;  // implicit TLS
  std::string absender, absendername;
  std::string antwort, antwortname;
  bool zertifikat_pruefen = true;
  std::string zertifikatsdatei;
  bool ohne_tls = false;  // a login may go over plain SMTP
};

inline constexpr const char* kTestmailBetreff = "Test der ZR45v2 Einstellungen";

// Empty on success, else the error's text (never the password); nothing
// is sent while an address is missing or refused.
std::string testmail_senden(const testmail_werte& w);

}  // namespace settings
