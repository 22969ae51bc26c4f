/*
 * Builds the complete text of a mail in memory: headers first, then the base64 body, alone or as
 * the first part of a multipart message followed by the attachments. Addresses are checked and
 * refused whole, while names, subjects and file names are cleaned and then encoded as needed.
 * Attachments are read during composition, so one that fails ends the call by exception and no
 * partial message is returned.
 */
#include "platform/net/MailMessage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/net/NetError.h"

namespace net {
namespace {

constexpr std::string_view kCrlf = "\r\n";
// A multiple of 3, so full chunks need no padding. With the 12 characters around it a word has 72,
// below the 75 that RFC 2047 allows.
constexpr size_t kEncodedChunk = 45;  // bytes per encoded word: 60 base64 characters
// Longer plain text is turned into encoded words because those can be folded. The margin leaves
// room for the header name within the 998 characters a mail line may have.
constexpr size_t kPlainHeaderLimit = 900;

std::string base64(std::string_view data) {
  static const char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for short input. "Man" (4D 61 6E)
  // becomes "TWFu".
  for (; i + 2 < data.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                       (static_cast<unsigned char>(data[i + 1]) << 8) |
                       static_cast<unsigned char>(data[i + 2]);
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  // One or two bytes are left over: "M" gives "TQ==", "Ma" gives "TWE=".
  if (i < data.size()) {
    unsigned v = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < data.size() ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// MIME allows 76 characters a line. Each line, the last included, ends in CR LF, so a boundary
// written next starts on its own line; empty data gives no line.
std::string base64_lines(std::string_view data) {
  const std::string encoded = base64(data);
  std::string out;
  for (size_t i = 0; i < encoded.size(); i += 76) {
    out += encoded.substr(i, 76);
    out += kCrlf;
  }
  return out;
}

// Replaces byte for byte, so CR LF becomes two blanks. Bytes from 0x80 on stay, as they may belong
// to UTF-8 characters.
std::string without_control_bytes(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

bool is_plain_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c >= 0x7F) return false;
  return true;
}

// Encoded words of at most kEncodedChunk bytes, never splitting a UTF-8
// sequence, folded onto lines of their own.
std::string encoded_words(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = std::min(text.size(), start + kEncodedChunk);
    // A byte of the form 10xxxxxx at the cut means it falls inside a character, so the cut moves
    // back. With 44 letters and then "ü", end goes from 45 to 44 and "ü" opens the next word. The
    // start + 1 bound makes each round advance even on malformed text.
    while (end < text.size() && end > start + 1 &&
           (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
      --end;
    // Readers drop the line break and blank between neighbouring encoded words, so the pieces join
    // without a gap.
    if (!out.empty()) out += "\r\n ";
    out += "=?utf-8?B?" + base64(text.substr(start, end - start)) + "?=";
    start = end;
  }
  return out;
}

// A display name: as it is when it needs no quoting, quoted when it is ASCII
// with specials, encoded otherwise.
std::string display_name(std::string_view raw) {
  const std::string name = without_control_bytes(raw);
  if (!is_plain_ascii(name) || name.size() > kPlainHeaderLimit) return encoded_words(name);
  if (name.find_first_of("()<>[]:;@\\,.\"") == std::string::npos) return name;
  std::string quoted = "\"";
  for (char c : name) {
    // Inside quotes these two characters need a backslash: A "B" is written as "A \"B\"".
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string mailbox(const MailAddress& a) {
  check_mail_address(a.address);
  if (a.name.empty()) return a.address;
  return display_name(a.name) + " <" + a.address + ">";
}

std::string mailbox_list(const std::vector<MailAddress>& list) {
  std::string out;
  for (const auto& a : list) {
    // Folding after each comma keeps a long recipient list from becoming one overlong line.
    if (!out.empty()) out += ",\r\n ";
    out += mailbox(a);
  }
  return out;
}

// Gives two digits for each byte, so 16 bytes make 32 characters.
std::string random_hex(size_t bytes) {
  static const char hex[] = "0123456789abcdef";
  std::random_device device;
  std::string out;
  for (size_t i = 0; i < bytes; ++i) {
    const unsigned v = device() & 0xFF;
    out += hex[v >> 4];
    out += hex[v & 15];
  }
  return out;
}

// RFC 5322 date in UTC, with English names whatever the process locale.
std::string mail_date() {
  static const std::array<const char*, 7> days = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[utc.tm_wday],
                utc.tm_mday, months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                utc.tm_sec);
  return text;
}

std::string read_attachment(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw NetError(NetErrorCode::local_file, "attachment cannot be read: " + path.string());
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The copy stops at a read error just as at the end of the file; only bad() tells them apart.
  if (in.bad()) throw NetError(NetErrorCode::local_file, "attachment cannot be read: " + path.string());
  return data;
}

std::string media_type(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // The cast matters because tolower() is undefined for negative values. ".PDF" and ".pdf" get the
  // same type.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".pdf") return "application/pdf";
  if (ext == ".xml") return "application/xml";
  if (ext == ".zip") return "application/zip";
  return "application/octet-stream";
}

// filename="…" for plain names, the RFC 2231 form for any other.
std::string filename_parameter(const std::string& raw) {
  const std::string name = without_control_bytes(raw);
  // Quotes and backslashes also take the encoded form, so nothing has to be escaped inside the
  // quoted one. "ä.pdf" becomes filename*=utf-8''%C3%A4.pdf.
  if (is_plain_ascii(name) && name.find_first_of("\"\\") == std::string::npos)
    return "filename=\"" + name + "\"";
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "filename*=utf-8''";
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Ends after the last header line; the caller adds the blank line that starts the content.
std::string text_part_headers(bool html) {
  return std::string("Content-Type: ") + (html ? "text/html" : "text/plain") +
         "; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n";
}

std::string domain_of(const std::string& address) {
  return address.substr(address.rfind('@') + 1);
}

}  // namespace

void check_mail_address(const std::string& address) {
  const size_t at = address.rfind('@');
  // Needs text on both sides of the last "@". The short-circuit order keeps npos out of the at + 1
  // test.
  bool ok = !address.empty() && address.size() <= 254 && at != std::string::npos && at > 0 &&
            at + 1 < address.size();
  for (unsigned char c : address)
    if (c <= 0x20 || c >= 0x7F || std::string_view("<>()[]\\,;:\"").find(static_cast<char>(c)) !=
                                      std::string_view::npos)
      ok = false;
  // The text reaches the person who typed the address.
  if (!ok)
    throw NetError(NetErrorCode::bad_address,
                   "„" + without_control_bytes(address) + "“ ist keine gültige EMail-Adresse (etwa name@firma.de).");
}

std::string encode_header_text(std::string_view raw) {
  const std::string text = without_control_bytes(raw);
  if (is_plain_ascii(text) && text.size() <= kPlainHeaderLimit) return text;
  return encoded_words(text);
}

std::string compose_mail(const MailMessage& m) {
  if (m.to.empty()) throw NetError(NetErrorCode::bad_address, "Die EMail hat keinen Empfänger.");
  // The other addresses are checked in mailbox() as their headers are written. Bcc addresses get
  // no header, so they are checked here, before the envelope uses them.
  for (const auto& a : m.bcc) check_mail_address(a.address);

  std::string out;
  out += "Date: " + mail_date() + "\r\n";
  out += "From: " + mailbox(m.from) + "\r\n";
  out += "To: " + mailbox_list(m.to) + "\r\n";
  if (!m.reply_to.address.empty()) out += "Reply-To: " + mailbox(m.reply_to) + "\r\n";
  out += "Subject: " + encode_header_text(m.subject) + "\r\n";
  // domain_of() relies on the "@" that mailbox(m.from) has already insisted on above.
  out += "Message-ID: <" + random_hex(16) + "@" + domain_of(m.from.address) + ">\r\n";
  out += "MIME-Version: 1.0\r\n";

  if (m.attachments.empty()) {
    out += text_part_headers(m.html) + "\r\n" + base64_lines(m.body);
    return out;
  }
  // Base64 has no "_", so no encoded line can match the boundary, whatever the files hold.
  const std::string boundary = "=_zr45_" + random_hex(12);
  out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  out += "--" + boundary + "\r\n" + text_part_headers(m.html) + "\r\n" + base64_lines(m.body);
  for (const auto& path : m.attachments) {
    const std::string filename = filename_parameter(path.filename().string());
    out += "--" + boundary + "\r\n";
    out += "Content-Type: " + media_type(path) + "\r\n";
    out += "Content-Disposition: attachment; " + filename + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    out += base64_lines(read_attachment(path));
  }
  // The trailing "--" marks the end of the last part; without it a reader may take the mail for
  // cut off.
  out += "--" + boundary + "--\r\n";
  return out;
}

}  // namespace net
