#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct MailAddress {
  std::string address;
  std::string name;  // may be empty
};

// One mail: a plain or HTML body in UTF-8 and files to attach. Bcc
// recipients get the mail without appearing in its headers.
struct MailMessage {
  MailAddress from;
  std::vector<MailAddress> to;
  MailAddress reply_to;  // none when the address is empty
  std::vector<MailAddress> bcc;
  std::string subject;
  std::string body;
  bool html = false;
  std::vector<std::filesystem::path> attachments;
};

// The message as it goes over the wire, lines ended by CR LF. Header values
// lose their CR and LF (and other control bytes) before they are encoded,
// so no value can start a header of its own. Throws NetError for an address
// that cannot be sent safely or an attachment that cannot be read.
std::string compose_mail(const MailMessage& message);

// A header value as it is written: control bytes become blanks; text that is
// not plain ASCII becomes folded RFC 2047 encoded words.
std::string encode_header_text(std::string_view text);

// Refuses (NetError bad_address) an address with blanks, control bytes,
// angle brackets or other characters that could end the address early.
void check_mail_address(const std::string& address);

}  // namespace net
